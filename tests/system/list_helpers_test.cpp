// The comma-list helpers with which the system sub-driver takes the instrument's name lists apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/system/list_helpers.h"
#include "libzelk/system/system_state.h"

namespace {

using lxi::CountListItems;
using lxi::SplitCommaList;

// The cases pin how a list text is taken apart into pieces, and that counting agrees with
// splitting for the same text. Blanks go wherever they stand, even inside an item, so "LX I1"
// becomes "LXI1". A blank text has no pieces at all, while each comma adds one, so "," gives two
// empty pieces.
TEST(CommaList, PiecesAndCounts) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
    std::int32_t count;
  };
  const Case cases[] = {
      {"", {}, 0},
      {" ", {}, 0},
      {"\t\n ", {}, 0},
      {"ALARM0", {"ALARM0"}, 1},
      {"LXI0, LXI1", {"LXI0", "LXI1"}, 2},
      {" LXI0 ,\tLX I1\n", {"LXI0", "LXI1"}, 2},
      {"LXI7,", {"LXI7", ""}, 2},
      {",LXI1", {"", "LXI1"}, 2},
      {"A,,B", {"A", "", "B"}, 3},
      {",", {"", ""}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommaList(c.text), c.pieces) << '"' << c.text << '"';
    EXPECT_EQ(CountListItems(c.text), c.count) << '"' << c.text << '"';
  }
  EXPECT_EQ(CountListItems(lxi::kLxiLanNames), 16);
}

TEST(CommaList, CaseAndBlanks) {
  // Letters outside ASCII pass through unchanged, here the byte 0xE9.
  EXPECT_EQ(lxi::ToUpperCopy("bpl0 Lxi\xe9"), "BPL0 LXI\xe9");
  EXPECT_EQ(lxi::RemoveBlanks(" LXI0 ,\tLXI1\n"), "LXI0,LXI1");
}

TEST(CommaList, SingleItemChecks) {
  EXPECT_EQ(lxi::CheckSingleItem("LXI0"), 0);
  // An empty text passes too: the check refuses several items, not a missing one.
  EXPECT_EQ(lxi::CheckSingleItem(""), 0);
  EXPECT_EQ(lxi::CheckSingleItem("LXI0,LXI1"), kErrMultipleSources);
  EXPECT_EQ(lxi::CheckNotRouted("LXI0"), 0);
  EXPECT_EQ(lxi::CheckNotRouted("LXI0,LXI1"), kErrRoutedSource);
  EXPECT_EQ(kErrMultipleSources, static_cast<std::int32_t>(0x80034001));
  EXPECT_EQ(kErrRoutedSource, static_cast<std::int32_t>(0x80034002));
}

}  // namespace
