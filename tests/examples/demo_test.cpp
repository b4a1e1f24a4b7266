// The demo program run as a user runs it, against a simulated mainframe of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/sim_harness.h"

namespace {

struct ProgramRun {
  int exit_code = -1;
  std::string output;
};

ProgramRun RunDemo(const std::string& arguments) {
  ProgramRun run;
  const std::string command = std::string(ZELK_BIN_DIR) + "/demo " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(Demo, PrintsTheMainframesIdentityAndSlots) {
  testing_support::SimHarness harness;
  const ProgramRun run = RunDemo(harness.address());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* line : {"  model              KQ5417\n",
                           "  firmware revision  3.2.14\n",
                           "   2  DMM      6.5 Digit DMM Module:Rev C:D6500-10877\n",
                           "   6           NOT POPULATED\n",
                           "LXI domain 0\n",
                           "  LXI0   off       -\n",
                           "Instrument time ",
                           "Connected 3!CH1 to 3!COM\n  path  3!CH1->3!COM\n  relays\n"
                           "    3!K1     closed\n    3!K2     open\n",
                           "Disconnected\n  relays\n    3!K1     open\n    3!K2     open\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\nin:\n" << run.output;
  }
  // Five DC readings of the DMM, time-stamped 10 ms apart from the start of the acquisition.
  for (const char* line : {"DMM readings\n", "    1.250000 V  at 1000.000000 s\n",
                           "    1.250000 V  at 1000.040000 s\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\nin:\n" << run.output;
  }
  // The session was closed: no slot is left open on the mainframe.
  for (int node = 0; node < 9; ++node) EXPECT_FALSE(harness.sim().InUse(node)) << node;
}

TEST(Demo, AnUnreachableMainframeIsAClearFailure) {
  testing_support::LoopbackAddress refusing;
  const ProgramRun run = RunDemo(refusing.text());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("demo: "), std::string::npos) << run.output;
}

}  // namespace
