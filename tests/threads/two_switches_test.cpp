// Two switch sub-drivers, each with a session of its own, used from two threads against one
// simulated mainframe: each connects, routes and disconnects over and over while the other does
// the same. They share nothing but the route search's process-wide route ids and search
// generations, so under ThreadSanitizer (scripts/test builds this folder with ZELK_TSAN) a race on
// those, or on anything else the library keeps per process, is reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "libzelk/switch/imp_switch.h"
#include "tests/support/sim_harness.h"
#include "tests/support/thrown.h"

namespace threads_test {
namespace {

using testing_support::Thrown;

// One sub-driver's life on its own thread: the status of every step that failed, with its round.
struct Worker {
  std::string options;
  std::string from;
  std::string to;
  std::vector<std::string> failures;

  void Run(const std::string& resource, int rounds) {
    ImpSwitch sw;
    const auto step = [&](int round, const char* name, auto&& call) {
      const std::int32_t status = Thrown(call);
      if (status != 0) {
        failures.push_back(std::string(name) + " in round " + std::to_string(round) + ": " +
                           std::to_string(status));
      }
      return status == 0;
    };
    for (int round = 0; round < rounds; ++round) {
      if (!step(round, "Initialize",
                [&] { (void)sw.Initialize(resource, false, false, options); })) {
        continue;
      }
      (void)step(round, "Connect", [&] { (void)sw.Path->Connect(from, to); });
      std::string path;
      (void)step(round, "GetPath", [&] { path = sw.Path->GetPath(from, to); });
      if (path.empty()) failures.push_back("no path in round " + std::to_string(round));
      (void)step(round, "DisconnectAll", [&] { (void)sw.Path->DisconnectAll(); });
      (void)step(round, "Close", [&] { (void)sw.Close(); });
    }
  }
};

TEST(TwoSwitches, ConnectAndDisconnectOnTwoThreadsAtOnce) {
  testing_support::SimHarness harness;  // a multiplexer in slot 3, a matrix in slot 4
  const std::string resource = "TCPIP::" + harness.address() + "::INSTR";
  constexpr int kRounds = 10;
  Worker multiplexer{"DriverSetup=Slots=(3)", "3!CH2", "3!COM", {}};
  Worker matrix{"DriverSetup=Slots=(4)", "4!R1", "4!C1", {}};
  std::thread first([&] { multiplexer.Run(resource, kRounds); });
  std::thread second([&] { matrix.Run(resource, kRounds); });
  first.join();
  second.join();
  EXPECT_TRUE(multiplexer.failures.empty()) << testing::PrintToString(multiplexer.failures);
  EXPECT_TRUE(matrix.failures.empty()) << testing::PrintToString(matrix.failures);
}

}  // namespace
}  // namespace threads_test
