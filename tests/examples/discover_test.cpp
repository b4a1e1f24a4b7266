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
  EXPECT_NE(run.output.find("in milliseconds counted in whole"), std::string::npos) << run.output;
}

// What is not a number of milliseconds is refused before anything is browsed, as are options and
// extra arguments.
TEST(Discover, RefusesATimeOutThatIsNoNumber) {
  for (const char* arguments : {"abc", "12x", "-5", "''", "99999999999", "--timeout", "1 2 3"}) {
    const auto run = RunProgram("discover", arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments << ": " << run.output;
    // The refusal and the usage, nothing browsed.
    const std::size_t usage = run.output.find("usage: ");
    EXPECT_TRUE(usage == 0 ||
                (usage != std::string::npos && run.output.rfind("discover: TIMEOUT_MS ", 0) == 0 &&
                 run.output.find('\n') + 1 == usage))
        << arguments << ": " << run.output;
    EXPECT_EQ(run.output.find('\n', usage) + 1, run.output.size()) << run.output;
  }
  EXPECT_NE(RunProgram("discover", "abc")
                .output.find("discover: TIMEOUT_MS must be a number of milliseconds, not \"abc\""),
            std::string::npos);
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
