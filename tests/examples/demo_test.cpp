// The demo program run as a user runs it, against a simulated mainframe of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/dmm_configurations.h"
#include "tests/examples/program_run.h"
#include "tests/support/sim_harness.h"

namespace {

using examples_test::ProgramRun;

ProgramRun RunDemo(const std::string& arguments) {
  return examples_test::RunProgram("demo", arguments);
}

TEST(Demo, PrintsTheMainframesIdentitySlotsAndTheScanStepByStep) {
  testing_support::SimHarness harness;
  const ProgramRun run = RunDemo(harness.address());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* line :
       {"  manufacturer       WYQ Vezodudovid Corporation\n", "  firmware revision  3.2.14\n",
        "Slots\n", "   2  6.5 Digit DMM Module:Rev C:D6500-10877\n", "   6  NOT POPULATED\n",
        "DMM\n  DC volts, 10 V range, saved as DCVOLTS\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\nin:\n" << run.output;
  }

  // Three list steps, each routing a multiplexer channel to the DMM and measuring it, read back
  // one reading per step in list order with increasing stamps.
  const std::string list = "Scan\n  |3!CH1=DCVOLTS/|3!CH2=DCVOLTS/|3!CH3=DCVOLTS\n";
  const std::size_t scan = run.output.find(list);
  ASSERT_NE(scan, std::string::npos) << run.output;
  std::istringstream lines(run.output.substr(scan + list.size()));
  double previous_stamp = 0;
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    std::string word, channel, volts, at, s, plus;
    int printed_step = -1;
    double value = 0, seconds = 0, fraction = -1;
    lines >> word >> printed_step >> channel >> value >> volts >> at >> seconds >> s >> plus >>
        fraction;
    EXPECT_EQ(word, "step");
    EXPECT_EQ(printed_step, step);
    EXPECT_EQ(channel, "3!CH" + std::to_string(step + 1));
    // The simulated DMM's scan reading names the relay closed when it was taken: multiplexer
    // channel n closes bit 16 + n of node 3.
    EXPECT_EQ(value, 30016 + step + 1);
    EXPECT_EQ(volts + at + s + plus, "Vats+");
    EXPECT_GE(fraction, 0);
    EXPECT_LT(fraction, 1);
    EXPECT_GT(seconds + fraction, previous_stamp);
    previous_stamp = seconds + fraction;
  }
  std::string rest;
  EXPECT_FALSE(lines >> rest) << "a reading beyond the list: " << rest;
  // The session was closed: no slot is left open on the mainframe.
  for (int node = 0; node < 9; ++node) EXPECT_FALSE(harness.sim().InUse(node)) << node;
}

// A second run replaces the DMM configuration that the first saved under its name, so that a copy
// of the demo with other settings never scans with those of a run before: the configuration gets
// a new id (the module never gives one twice).
TEST(Demo, ASecondRunReplacesTheConfigurationTheFirstSaved) {
  testing_support::SimHarness harness;
  constexpr int kDmmNode = 2;
  std::vector<std::int32_t> ids;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const ProgramRun demo = RunDemo(harness.address());
    ASSERT_EQ(demo.exit_code, 0) << demo.output;
    harness.sim().Modify([&](sim::Instrument& instrument) {
      const sim::DmmConfiguration* saved =
          sim::DmmConfigurations(instrument.nodes[kDmmNode]).Find("DCVOLTS");
      ids.push_back(saved != nullptr ? saved->id : -1);
    });
  }
  EXPECT_NE(ids[0], -1);
  EXPECT_NE(ids[1], -1);
  EXPECT_NE(ids[0], ids[1]);
}

TEST(Demo, HelpPrintsTheUsageAndAnythingElseIsRefused) {
  for (const char* help : {"--help", "-h"}) {
    const ProgramRun run = RunDemo(help);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.rfind("usage: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("demo ADDRESS\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("zelk-sim --address 127.0.0.2 &\n"), std::string::npos) << run.output;
  }
  // An option it does not know is not taken as an address, nor are missing or extra arguments.
  for (const char* arguments : {"--address", "", "127.0.0.2 127.0.0.3"}) {
    const ProgramRun run = RunDemo(arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments << ": " << run.output;
    EXPECT_NE(run.output.find("usage: "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("opening the session"), std::string::npos) << run.output;
  }
}

// scripts/demo prints its usage and does nothing else (no set-up, build or simulator), and
// refuses an argument it does not know.
TEST(Demo, TheScriptsHelpDoesNothingElseAndAnythingElseIsRefused) {
  const std::string script = std::string(ZELK_SOURCE_DIR) + "/scripts/demo";
  for (const char* help : {"--help", "-h"}) {
    const ProgramRun run = examples_test::RunCommand(script, help);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.rfind("usage: scripts/demo [--help]\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("cmake --install"), std::string::npos) << run.output;
  }
  for (const char* arguments : {"127.0.0.2", "--help 127.0.0.2", "--bogus"}) {
    const ProgramRun run = examples_test::RunCommand(script, arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments << ": " << run.output;
    EXPECT_EQ(run.output.rfind("scripts/demo: it takes no argument but --help", 0), 0u)
        << run.output;
    EXPECT_NE(run.output.find("\nusage: scripts/demo [--help]\n"), std::string::npos) << run.output;
  }
}

// The failure is told with the session's error text.
TEST(Demo, AnUnreachableMainframeIsAClearFailure) {
  testing_support::LoopbackAddress refusing;
  const ProgramRun run = RunDemo(refusing.text());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("demo: opening the session failed (status 0x"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("ZELKScanner: "), std::string::npos) << run.output;
}

}  // namespace
