/*
 * Holds the model-to-family table and the lookup from an enumeration name to its command
 * converter. Building the boolean converter asks for the model table through a default constructor
 * argument, so the first boolean lookup builds both.
 */
#include "driver/framework/enum_tables.h"

namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

ModelTable MakeModelTable(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  ModelTable table;
  for (const auto& [model, family] : pairs) {
    // List a model once: a repeat under another family overwrites this entry but leaves the model
    // in the first family's set.
    table.modelMap[model] = family;
    if (*family != '\0') table.familyMap[family].insert(model);
  }
  return table;
}

const ModelTable& GetModelTable() {
  static const ModelTable table = MakeModelTable({
      {"kq5417-dmm", "KQ5417"},
      {"kq5417-8152", "KQ5417"},
      {"kq5417-8152s", "KQ5417"},
      {"kq5417-8176", "KQ5417"},
      {"kq5417-8190", "KQ5417"},
      {"kq5417-8258", "KQ5417"},
  });
  return table;
}

const IEnumCommandConverter& GetVariantBoolConverter() {
  // Entry order matters: 1 and -1 both store "1" as their command, and the later entry overwrites
  // the earlier, so "1" reads back as -1, which is VARIANT_TRUE.
  static const CEnumCommandConverter<short> converter(
      {new CEnumCommand<short>("", {{1, {"1"}}, {-1, {"1"}}, {0, {"0"}}})});
  return converter;
}

// Of the driver's enumerations (the member table's ENUMS) none has command strings, so none has
// a converter; only VARIANT_BOOL has one.
const IEnumCommandConverter* GetEnumConverter(const std::string& type_name, CDriver* /*driver*/) {
  if (EqualsIgnoringCase(type_name, "VARIANT_BOOL")) return &GetVariantBoolConverter();
  return nullptr;
}
