/*
 * Checks the parsers that turn option text into numbers, words and flags, through tables of text
 * and expected result. The number parsers skip leading blanks, take one sign and stop at the first
 * character that does not fit, so trailing text is no error; text without a leading number gives
 * nullopt.
 */
#include "libzelk/dcf/value_forms.h"

#include <gtest/gtest.h>

#include <optional>

namespace dcf {
namespace {

// nullopt stands for refused text, kept apart from a valid 0.
struct IntCase {
  const char* text;
  std::optional<int32_t> expected;
};

TEST(ValueForms, HexadecimalReadsSigned32BitValuesAndStopsAtTheFirstOtherCharacter) {
  // Range is judged on the signed value: "80000000" is 2147483648, one past INT32_MAX, so it is
  // refused rather than wrapped to INT32_MIN. "0xG" gives 0 because its zero still counts as a
  // digit.
  const IntCase cases[] = {
      {"10", 16},         {"0x1F", 31},           {"0X1f", 31},        {"-1", -1},
      {" \t2a", 42},      {"1G", 1},              {"+7", 7},           {"7FFFFFFF", 0x7FFFFFFF},
      {"-80000000", INT32_MIN},                   {"80000000", std::nullopt},
      {"FFFFFFFF", std::nullopt},                 {"123456789ABC", std::nullopt},
      {"", std::nullopt}, {"G1", std::nullopt},   {"0xG", 0},          {"-", std::nullopt},
      {"A", 10},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHex(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ValueForms, DecimalReadsLeadingDigitsOnly) {
  const IntCase cases[] = {
      {"0x10", 0},       {"12ab", 12},        {"  -7", -7},          {"+3", 3},
      {"", std::nullopt}, {"ab", std::nullopt}, {"2147483647", INT32_MAX},
      {"2147483648", std::nullopt},            {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.expected) << '"' << c.text << '"';
  // Callers that bound a number see how large it really was.
  EXPECT_EQ(ParseDecimalWide("99999999999"), 99999999999);
}

TEST(ValueForms, RealReadsDecimalNotationWhateverTheLocale) {
  // These values are exact in binary, so EXPECT_EQ needs no tolerance.
  struct {
    const char* text;
    std::optional<double> expected;
  } const cases[] = {
      {"1.5", 1.5}, {" -2e3", -2000.0}, {"+.25", 0.25}, {"10dB", 10.0}, {"3,5", 3.0},
      {"", std::nullopt}, {"dB", std::nullopt}, {"+-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseReal(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ValueForms, WordsAndFlags) {
  EXPECT_EQ(FirstWord("  COM  extra"), "COM");
  EXPECT_EQ(FirstWord(" \n "), "");

  EXPECT_TRUE(TrueFlag("true"));
  EXPECT_FALSE(TrueFlag("TRUE"));
  EXPECT_FALSE(TrueFlag("1"));
  EXPECT_FALSE(TrueFlag(nullptr));

  // Not TrueFlag's opposite: only the exact "false" clears it here, and null leaves it true.
  EXPECT_FALSE(FalseFlag("false"));
  EXPECT_TRUE(FalseFlag("False"));
  EXPECT_TRUE(FalseFlag("0"));
  EXPECT_TRUE(FalseFlag(nullptr));
}

}  // namespace
}  // namespace dcf
