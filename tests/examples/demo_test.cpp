// The demo program run as a user runs it, against a simulated mainframe of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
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

// The scan: three list steps, each routing a multiplexer channel to the DMM and measuring it,
// read back one reading per step in list order with increasing stamps.
TEST(Demo, PrintsTheScanStepByStep) {
  testing_support::SimHarness harness;
  const ProgramRun run = RunDemo(harness.address());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string list = "Scan\n  |3!CH1=DCVOLTS/|3!CH2=DCVOLTS/|3!CH3=DCVOLTS\n";
  const std::size_t scan = run.output.find(list);
  ASSERT_NE(scan, std::string::npos) << run.output;

  std::istringstream lines(run.output.substr(scan + list.size()));
  double previous_stamp = 0;
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    std::string word, channel, volts, at, unit;
    int printed_step = -1;
    double value = 0, stamp = 0;
    lines >> word >> printed_step >> channel >> value >> volts >> at >> stamp >> unit;
    EXPECT_EQ(word, "step");
    EXPECT_EQ(printed_step, step);
    EXPECT_EQ(channel, "3!CH" + std::to_string(step + 1));
    EXPECT_EQ(volts + at + unit, "Vats");
    EXPECT_GT(stamp, previous_stamp);
    previous_stamp = stamp;
  }
  std::string rest;
  EXPECT_FALSE(lines >> rest) << "a reading beyond the list: " << rest;
}

TEST(Demo, AnUnreachableMainframeIsAClearFailure) {
  testing_support::LoopbackAddress refusing;
  const ProgramRun run = RunDemo(refusing.text());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("demo: "), std::string::npos) << run.output;
}

}  // namespace
