// The generator refuses a broken member table, naming the row (member_table_check.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(MemberTableTest, TheGeneratorRefusesBrokenRowsByName) {
  const std::string source = ZELK_SOURCE_DIR;
  const std::string command =
      "python3 '" + source + "/tests/com/member_table_check.py' '" + source + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << "see the lines printed above";
}
