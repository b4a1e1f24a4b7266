// The discover program run as a user runs it: its help, and what it says when nothing can answer.
#include <gtest/gtest.h>

#include <string>

#include "tests/examples/program_run.h"

namespace {

using examples_test::RunProgram;

TEST(Discover, HelpPrintsTheUsage) {
  const auto run = RunProgram("discover", "--help");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.rfind("usage: ", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("TCPIP::<address>::INSTR"), std::string::npos) << run.output;
  EXPECT_EQ(RunProgram("discover", "--timeout").exit_code, 2);
}

// Avahi's library loads, but no daemon answers on the bus it is given: the user is told so, not
// only that no instrument was found.
TEST(Discover, SaysWhenNoDaemonAnswered) {
  const auto run = RunProgram(
      "discover", "1000",
      "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/zelk-test-bus AVAHI_COMPAT_NOWARN=1");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("discover: no DNS-SD daemon answered"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("no instrument found"), std::string::npos) << run.output;
}

}  // namespace
