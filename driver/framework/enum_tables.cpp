#include "driver/framework/enum_tables.h"

#include <array>

namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The driver's enumeration types. None has command strings, so none has a converter.
constexpr std::array<const char*, 17> kEnumTypes = {
    "DmmFunction",          "DmmApertureTimeUnits",         "DmmAutoZero",
    "DmmFunctionOption",    "DmmTransducerType",            "DmmThermocoupleType",
    "DmmRefJunctionType",   "SystemEventDriveMode",         "SystemSourceSlope",
    "SystemTriggerSourceDetection", "SystemArmSourceDetection", "SystemEventLogOverflow",
    "DmmSampleLimitDest",   "DmmRange",                     "DmmRtdType",
    "SwitchPathCapability", "ScanState",
};

}  // namespace

ModelTable MakeModelTable(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  ModelTable table;
  for (const auto& [model, family] : pairs) {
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
  static const CEnumCommandConverter<short> converter(
      {new CEnumCommand<short>("", {{1, {"1"}}, {-1, {"1"}}, {0, {"0"}}})});
  return converter;
}

const IEnumCommandConverter* GetEnumConverter(const std::string& type_name, CDriver* /*driver*/) {
  if (EqualsIgnoringCase(type_name, "VARIANT_BOOL")) return &GetVariantBoolConverter();
  for (const char* name : kEnumTypes) {
    std::string plain = name;
    for (const std::string& spelling :
         {plain, "ZELKScanner" + plain + "Enum", "ZELKScanner" + plain, plain + "Enum"}) {
      if (EqualsIgnoringCase(type_name, spelling)) return nullptr;  // the type has no converter
    }
  }
  return nullptr;
}
