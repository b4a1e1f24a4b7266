// The scan engine of the simulated modules, poked through raw requests: its trigger routes, the
// refusals of the start, the pacing by trigger lines between two modules, passes, the status and
// scan errors.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sim/scan_hooks.h"
#include "tests/sim/engine_link.h"

namespace sim_test {
namespace {

constexpr std::uint32_t kReadRelays = 0x0001002B;

// A tagged entry word with data (flags B, C and D as given), then its data words.
std::vector<std::uint32_t> List(const std::vector<std::uint32_t>& steps, bool b, bool c,
                                std::uint8_t index = 0, bool d = false) {
  std::vector<std::uint32_t> words;
  std::uint8_t tag = 15;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool last = i + 1 == steps.size();
    words.push_back(std::uint32_t{tag} << 28 | std::uint32_t{index} << 16 | 1u << 8 |
                    (last ? 0x20u : 0u) | (b ? 0x10u : 0u) | (c ? 0x03u : 0u) | (d ? 0x0Cu : 0u));
    words.push_back(steps[i]);
    tag = static_cast<std::uint8_t>(((tag << 1) & 15) | (((tag >> 2) ^ (tag >> 3)) & 1));
  }
  return words;
}

struct EngineFixture : EngineLink {
  std::uint32_t Relays(int node) {
    const RawReply r = link.Ask(static_cast<std::uint8_t>(node), kReadRelays,
                                sim::Writer().U8(0xFF).I32(0).I32(1).U8(0).bytes());
    sim::Reader in(r.payload);
    (void)in.I32();
    return in.Array4().at(0);
  }
};

TEST(SimScanEngine, RoutesStartAtTheirResetValuesAndRefuseUnknownRoles) {
  EngineFixture f;
  const std::int32_t reset[] = {1, 0, 1, 0, 1, 0};
  for (std::int32_t role = 1; role <= 6; ++role) {
    const RawReply r = f.link.Ask(kMux, kGetRoute, sim::Writer().I32(role).bytes());
    EXPECT_EQ(r.status(), 0);
    EXPECT_EQ(WordAt(r.payload, 1), reset[role - 1]) << role;
  }
  EXPECT_EQ(f.Route(kMux, 7, 1), S(0x80008003));
  EXPECT_EQ(f.Route(kMux, 4, 1003), 0);
  EXPECT_EQ(WordAt(f.link.Ask(kMux, kGetRoute, sim::Writer().I32(4).bytes()).payload, 1), 1003);
}

TEST(SimScanEngine, TheStartRefusesWhatItCannotRun) {
  EngineFixture f;
  EXPECT_EQ(f.Start(kMux), S(0x80008009));  // no list
  ASSERT_EQ(f.Upload(kMux, {List({0x1}, false, true)[0]}), 0);
  EXPECT_EQ(f.Start(kMux), S(0x80008014));  // its data word still due
  ASSERT_EQ(f.Ask(kMux, kClearScanList), 0);
  ASSERT_EQ(f.Upload(kMux, List({0x1, 0x2}, true, true)), 0);
  EXPECT_EQ(f.Start(kMux, -2), S(0x80008003));
  EXPECT_EQ(f.Start(kMux, 0, 0, 1000000000), S(0x80008003));
  ASSERT_EQ(f.Route(kMux, 3, 3), 0);  // waits for the software trigger after the first step
  EXPECT_EQ(f.Start(kMux), 0);
  EXPECT_EQ(f.Start(kMux), S(0x8000800B));
  EXPECT_EQ(f.Relays(kMux), 0x1u);
  EXPECT_EQ(f.Wait(kMux, 20), S(0x80008004));
  EXPECT_EQ(f.Status(kMux), (std::vector<std::int32_t>{1, 5, 0, 0, 0}));
  EXPECT_EQ(f.Ask(kMux, kTrigger), 0);
  EXPECT_EQ(f.Wait(kMux, 2000), 0);
  EXPECT_EQ(f.Relays(kMux), 0x2u);
  EXPECT_EQ(f.Status(kMux), (std::vector<std::int32_t>{0, 1, 1, 1, 0}));
  EXPECT_EQ(f.Ask(kMux, kTrigger), S(0x80008014));  // nothing runs
  EXPECT_EQ(f.Ask(kMux, kAbort), 0);                // also when idle
}

// The status numbers the states as the drivers do (5 waiting for a step's trigger, 3 in a step, 1
// once stopped) and counts the passes complete.
TEST(SimScanEngine, TheStatusGivesTheStateAndThePassesComplete) {
  EngineFixture f;
  // Each step after the first waits for a software trigger; two passes.
  ASSERT_EQ(f.Upload(kMux, List({0x1, 0x2}, true, true)), 0);
  ASSERT_EQ(f.Route(kMux, 3, 3), 0);
  ASSERT_EQ(f.Start(kMux, 1), 0);
  EXPECT_EQ(f.Wait(kMux, 20), S(0x80008004));
  EXPECT_EQ(f.Status(kMux), (std::vector<std::int32_t>{1, 5, 0, 0, 0}));
  EXPECT_EQ(f.Ask(kMux, kTrigger), 0);  // the second step ends the first pass
  EXPECT_EQ(f.Wait(kMux, 20), S(0x80008004));
  EXPECT_EQ(f.Status(kMux), (std::vector<std::int32_t>{1, 5, 1, 1, 0}));
  sim::SetScanStepTime(f.harness.sim(), std::chrono::hours(1));
  EXPECT_EQ(f.Ask(kMux, kTrigger), 0);  // the second pass's first step, which lasts
  EXPECT_EQ(f.Status(kMux), (std::vector<std::int32_t>{1, 3, 2, 1, 0}));
  EXPECT_EQ(f.Ask(kMux, kAbort), 0);
  EXPECT_EQ(f.Status(kMux), (std::vector<std::int32_t>{0, 1, 2, 1, 0}));
}

TEST(SimScanEngine, AnOutputLinePacesTheEngineOfAnotherModule) {
  EngineFixture f;
  // The multiplexer steps on software triggers and pulses line 2 after each step; the matrix
  // waits for line 2 before each of its steps after the first.
  ASSERT_EQ(f.Upload(kMux, List({0x1, 0x2, 0x4}, true, true)), 0);
  ASSERT_EQ(f.Upload(kMatrix, List({0x10, 0x20, 0x40}, true, true)), 0);
  ASSERT_EQ(f.Route(kMux, 3, 3), 0);
  ASSERT_EQ(f.Route(kMux, 4, 1002), 0);
  ASSERT_EQ(f.Route(kMatrix, 3, 1002), 0);
  ASSERT_EQ(f.Start(kMatrix), 0);
  ASSERT_EQ(f.Start(kMux), 0);
  EXPECT_EQ(f.Wait(kMatrix, 30), S(0x80008004));
  EXPECT_EQ(f.Relays(kMatrix), 0x20u);  // the mux's first step has pulsed the line once
  EXPECT_EQ(f.Ask(kMux, kTrigger), 0);
  EXPECT_EQ(f.Ask(kMux, kTrigger), 0);
  EXPECT_EQ(f.Wait(kMux, 2000), 0);
  EXPECT_EQ(f.Wait(kMatrix, 2000), 0);
  EXPECT_EQ(f.Relays(kMatrix), 0x40u);
}

TEST(SimScanEngine, PassesRepeatAndAStepPastTheRegisterEndsTheScan) {
  EngineFixture f;
  ASSERT_EQ(f.Upload(kMux, List({0x1, 0x2}, false, true)), 0);
  ASSERT_EQ(f.Start(kMux, 2), 0);  // repeat 2: three passes
  EXPECT_EQ(f.Wait(kMux, 2000), 0);
  EXPECT_EQ(f.Status(kMux), (std::vector<std::int32_t>{0, 1, 5, 3, 0}));

  ASSERT_EQ(f.Ask(kMux, kClearScanList), 0);
  ASSERT_EQ(f.Upload(kMux, List({0x1}, false, true, 64)), 0);  // the register has 64 words
  ASSERT_EQ(f.Start(kMux), 0);
  // Stopped in the first pass: no pass complete.
  EXPECT_EQ(f.Status(kMux), (std::vector<std::int32_t>{0, 1, 0, 0, S(0x80018009)}));
  const RawReply r = f.link.Ask(kMux, kIsScanning);
  EXPECT_EQ(r.payload.at(4), 0);
}

TEST(SimScanEngine, AnInputOnItsOwnOutputsLineDoesNotWaitForAnotherEngine) {
  // The driver routes an immediate input to the line of its partner output.
  const struct {
    const char* what;
    std::int32_t input_role, input, output;
    bool b, d;
    std::int32_t repeat;
    bool finishes;
  } cases[] = {
      {"arm on the complete line", 1, 1005, 1005, false, false, 2, true},
      {"primary input on the primary output line", 3, 1000, 1000, true, false, 1, true},
      {"secondary input on the secondary output line", 5, 1003, 1003, true, true, 1, true},
      {"secondary input on a line nobody pulses", 5, 1003, 0, true, true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture f;
    ASSERT_EQ(f.Upload(kMux, List({0x1, 0x2, 0x4}, c.b, true, 0, c.d)), 0);
    ASSERT_EQ(f.Route(kMux, c.input_role, c.input), 0);
    ASSERT_EQ(f.Route(kMux, c.input_role + 1, c.output), 0);
    ASSERT_EQ(f.Start(kMux, c.repeat, 2 | 8 | 32), 0);
    EXPECT_EQ(f.Wait(kMux, c.finishes ? 2000 : 30), c.finishes ? 0 : S(0x80008004));
    EXPECT_EQ(f.Relays(kMux), c.finishes ? 0x4u : 0x1u);
  }
}

}  // namespace
}  // namespace sim_test
