/*
 * Pins the exact results of the string helpers: case-blind comparison gives -1, 0 or 1, the edits
 * change their argument in place, and number texts must match character for character.
 */
#include <gtest/gtest.h>

#include <string>

#include "libzelk/utils/string_utils.h"

namespace {

TEST(StringUtils, CompareNoCase) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  const Case cases[] = {
      {"Slots", "sLOTS", 0}, {"", "", 0},     {"abc", "abd", -1}, {"b", "A", 1},
      {"ab", "abc", -1},     {"abc", "AB", 1}, {"", "a", -1},
      // Bytes above 0x7F sort after ASCII and are never folded.
      {"\xC4", "z", 1},      {"\xE4", "\xC4", 1},
      // '_' lies between the upper- and lower-case letters: comparing upper case puts it after.
      {"_", "a", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utils::compareNoCase(c.a, c.b), c.result) << c.a << " / " << c.b;
  }
}

TEST(StringUtils, InPlaceEdits) {
  std::string text = " Log File = C:\\A B ";
  utils::removeBlanks(text);
  EXPECT_EQ(text, "LogFile=C:\\AB");
  utils::toLower(text);
  EXPECT_EQ(text, "logfile=c:\\ab");
  // The same string runs through all three edits, so the backslash had to survive the first two.
  utils::removeChar(text, '\\');
  EXPECT_EQ(text, "logfile=c:ab");

  std::string tabs = "a\tb \xC4";
  utils::removeBlanks(tabs);  // the space only
  utils::toLower(tabs);
  EXPECT_EQ(tabs, "a\tb\xC4");
}

TEST(StringUtils, NumberTexts) {
  // The lowest 32-bit int is built by subtraction because 2147483648 itself does not fit in one.
  EXPECT_EQ(utils::intToString(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(utils::intToString(0), "0");
  EXPECT_EQ(utils::doubleToString(0.1), "0.1");
  // Six significant digits are kept and trailing zeros dropped: 123456 just fits, while 1e6 would
  // need seven digits and switches to exponent form.
  EXPECT_EQ(utils::doubleToString(3.14159265), "3.14159");
  EXPECT_EQ(utils::doubleToString(1e6), "1e+06");
  EXPECT_EQ(utils::doubleToString(123456.0), "123456");
  EXPECT_EQ(utils::doubleToString(-2.5e-7), "-2.5e-07");
  EXPECT_EQ(utils::slotPrefix(101), "101!");
  EXPECT_EQ(utils::slotPrefix(3), "3!");
}

}  // namespace
