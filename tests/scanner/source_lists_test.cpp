#include "libzelk/scanner/source_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace scanner;  // the helpers under test

// Each row: a list, a name, whether the list holds it, and the list once it is taken out.
TEST(SourceListsTest, NamesAreFoundAndTakenOutWhole) {
  struct Case {
    std::string list;
    std::string name;
    bool found;
    std::string without;
  };
  const std::vector<Case> cases = {
      {",LXI2", "LXI2", true, ""},  // as the scanner appends it
      {"LXI2", "LXI2", true, ""},
      {"LXI1,LXI2", "LXI1", true, "LXI2"},  // the first item takes the comma after it
      {"LXI1,LXI2", "LXI2", true, "LXI1"},
      {",LXI2,LXI3", "LXI2", true, ",LXI3"},    // the comma before it, nothing else
      {",LXI10,LXI1", "LXI1", true, ",LXI10"},  // a longer name is another name
      {",LXI10", "LXI1", false, ",LXI10"},
      {",LXI1", "LXI10", false, ",LXI1"},
      {",LXI2,ALARM0", "ALARM0", true, ",LXI2"},  // a six-letter name goes whole
      {"ALARM0,LXI2", "ALARM0", true, "LXI2"},
      {",LXI2, LAN3", "LAN3", true, ",LXI2"},  // blanks around a name are not part of it
      {",LXI2,LXI2", "LXI2", true, ",LXI2"},   // only the first of two
      {"", "LXI2", false, ""},
      {",", "", false, ","},            // an empty name is never found
      {"lxi2", "LXI2", false, "lxi2"},  // case counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListHasItem(c.list, c.name), c.found) << '"' << c.list << "\" " << c.name;
    EXPECT_EQ(ListWithoutItem(c.list, c.name), c.without) << '"' << c.list << "\" " << c.name;
  }
}

TEST(SourceListsTest, AppendingKeepsTheLeadingComma) {
  EXPECT_EQ(ListWithItem("", "LXI2"), ",LXI2");
  EXPECT_EQ(ListWithItem(",LXI2", "ALARM0"), ",LXI2,ALARM0");
  EXPECT_EQ(ListWithoutItem(ListWithItem(",LXI2", "ALARM0"), "ALARM0"), ",LXI2");
}

TEST(SourceListsTest, BackplaneNamesBeginWithBpl) {
  EXPECT_TRUE(IsBackplaneName("BPL2"));
  EXPECT_TRUE(IsBackplaneName("BPLX"));
  EXPECT_FALSE(IsBackplaneName("bpl2"));
  EXPECT_FALSE(IsBackplaneName("LXI0"));
  EXPECT_FALSE(IsBackplaneName("BP"));
}

}  // namespace
