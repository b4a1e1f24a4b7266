// Command tables registered by model and family, the VARIANT_BOOL converter and the lookup of
// converters by enumeration name.
#include <gtest/gtest.h>

#include "driver/framework/enum_tables.h"

namespace {

// m1, m2 and m3 share the family F, while "solo" has none and can be served only by a table for
// itself or for every model.
const ModelTable kModels = MakeModelTable({{"m1", "F"}, {"m2", "F"}, {"m3", "F"}, {"solo", ""}});

std::string Command(const IEnumCommandConverter& c, const std::string& model, int value) {
  std::string out;
  return c.ValueToCommand(model, value, &out) ? out : "<none>";
}

// A table may be named after a model or a family. The model's own table wins whether it is
// registered before the family's (m1) or after it (m2); m3 has none and gets the family's.
TEST(EnumConverterTest, RegistrationRules) {
  using Table = CEnumCommand<short>;
  CEnumCommandConverter<short> converter(
      {new Table("m1", {{1, {"EARLY"}}}),           // model-specific, before the family's
       new Table("F", {{1, {"FAMILY"}}}),           // every model of F without its own
       new Table("m2", {{1, {"LATE"}}}),            // model-specific, after: replaces
       new Table("nobody", {{1, {"IGNORED_LONGEST"}}})},  // neither model nor family
      kModels);
  struct Case {
    const char* model;
    const char* command;
  };
  const Case cases[] = {
      {"m1", "EARLY"}, {"m2", "LATE"}, {"m3", "FAMILY"}, {"solo", "<none>"}, {"nobody", "<none>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(Command(converter, c.model, 1), c.command);
  }
  // "IGNORED_LONGEST" has 15 letters. Its table serves no model, yet it still counts towards the
  // maximum.
  EXPECT_EQ(converter.GetMaxCommandLength(), 15) << "counts the ignored table too";
}

// The empty name marks the fallback table, used also for an empty model. The first text, "ANY", is
// what gets sent; "ALIAS" is accepted only when reading.
TEST(EnumConverterTest, ATableForEveryModelServesTheRest) {
  CEnumCommandConverter<short> converter(
      {new CEnumCommand<short>("", {{2, {"ANY", "ALIAS"}}}), new CEnumCommand<short>("m1", {{2, {"M1"}}})},
      kModels);
  EXPECT_EQ(Command(converter, "m1", 2), "M1");
  EXPECT_EQ(Command(converter, "solo", 2), "ANY");
  EXPECT_EQ(Command(converter, "", 2), "ANY");
  std::int32_t value = 0;
  EXPECT_TRUE(converter.CommandToValue("m3", "ALIAS", &value));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(converter.CommandToValue("m3", "alias", &value)) << "exact letter case";
}

// Both -1 and 1 are written as "1", but "1" is read back as -1, the value of VARIANT_TRUE. Blanks
// around the text are ignored, and the model makes no difference.
TEST(EnumConverterTest, VariantBool) {
  const IEnumCommandConverter& c = GetVariantBoolConverter();
  EXPECT_EQ(Command(c, "kq5417-dmm", -1), "1");
  EXPECT_EQ(Command(c, "", 1), "1");
  EXPECT_EQ(Command(c, "any", 0), "0");
  EXPECT_EQ(Command(c, "", 2), "<none>");
  std::int32_t value = 5;
  EXPECT_TRUE(c.CommandToValue("", " 1 ", &value));
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(c.CommandToValue("", "0", &value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(c.CommandToValue("", "true", &value));
  EXPECT_EQ(c.GetMaxCommandLength(), 1);
}

// Only the VARIANT_BOOL converter is found by name, in any letter case; the other names tried
// here, even the empty one, give a null pointer that callers must expect.
TEST(EnumConverterTest, LookupByTypeName) {
  EXPECT_EQ(GetEnumConverter("variant_bool", nullptr), &GetVariantBoolConverter());
  for (const char* name : {"DmmFunction", "ZELKScannerDmmFunctionEnum", "scanstateenum", "Other", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetEnumConverter(name, nullptr), nullptr);
  }
}

// The first checks look at the driver's real table, where all six models belong to one family. The
// last two use `kModels`, as only that one has a model without a family.
TEST(ModelTableTest, TheDriversModelsAndFamily) {
  const ModelTable& t = GetModelTable();
  EXPECT_EQ(t.modelMap.size(), 6u);
  EXPECT_EQ(t.modelMap.at("kq5417-8152s"), "KQ5417");
  EXPECT_EQ(t.familyMap.at("KQ5417").size(), 6u);
  EXPECT_EQ(kModels.familyMap.count(""), 0u) << "an empty family enters the model map only";
  EXPECT_EQ(kModels.modelMap.count("solo"), 1u);
}

}  // namespace
