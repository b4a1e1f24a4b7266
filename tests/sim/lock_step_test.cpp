// The mainframe's scan engines run together: a switch module and the DMM in lock step on BPL0,
// the arm and trigger inputs that pace them, the system module's backplane lines, the step log
// and the readings that tell which relay was closed when they were taken.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "sim/scan_hooks.h"
#include "sim/system_module.h"
#include "tests/sim/engine_link.h"

namespace sim_test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kReadChunk = 0x0002003E;

constexpr std::int32_t kBpl0 = 1000, kBpl2 = 1002, kBpl5 = 1005;

// Step flags of a scan word.
constexpr std::uint32_t kA = 0x20, kB = 0x10, kD = 0x0C, kC = 0x03;

// Writes scan words: entries get the rolling tag, their data words follow untagged.
class ListWriter {
 public:
  // A relay step writing `word` at index 0.
  ListWriter& Relays(std::uint32_t word, std::uint32_t flags) {
    Entry(1u << 8 | flags);
    words_.push_back(word);
    return *this;
  }
  // A header-only step: the DMM measures.
  ListWriter& Measure(std::uint32_t flags) { return Entry(1u << 8 | 0x40 | flags); }
  const std::vector<std::uint32_t>& words() const { return words_; }

 private:
  ListWriter& Entry(std::uint32_t bits) {
    words_.push_back(std::uint32_t{tag_} << 28 | bits);
    tag_ = static_cast<std::uint8_t>(((tag_ << 1) & 15) | (((tag_ >> 2) ^ (tag_ >> 3)) & 1));
    return *this;
  }
  std::vector<std::uint32_t> words_;
  std::uint8_t tag_ = 15;
};

// `steps` relay steps closing bit 16 + n (multiplexer KMn) for n = 1..steps, list steps of
// `per` steps each (the last step of each ends it with B and D), the last step flagged A.
std::vector<std::uint32_t> SwitchList(int steps, int per = 1) {
  ListWriter list;
  for (int n = 1; n <= steps; ++n) {
    std::uint32_t flags = n % per == 0 ? kB | kD : kC;
    if (n == steps) flags |= kA;
    list.Relays(1u << (16 + n), flags);
  }
  return list.words();
}

// The DMM's list to match: measurements paced like SwitchList.
std::vector<std::uint32_t> DmmList(int steps, int per = 1) {
  ListWriter list;
  for (int n = 1; n <= steps; ++n) {
    std::uint32_t flags = n % per == 0 ? kB | kD : kC;
    if (n == steps) flags |= kA;
    list.Measure(flags);
  }
  return list.words();
}

struct LockStep : ::testing::Test, EngineLink {
  sim::Simulator& Sim() { return harness.sim(); }
  // The routes the scanner's reset leaves: PrimaryOutput BPL0, PrimaryInput routed to it.
  void OnBpl0(int node) {
    ASSERT_EQ(Route(node, 4, kBpl0), 0);
    ASSERT_EQ(Route(node, 3, kBpl0), 0);
  }
  std::size_t Steps(int node) { return sim::StepLog(Sim(), node).size(); }
  struct Reading {
    double value;
    std::int64_t stamp_ns;
  };
  // Up to 2000 readings off the DMM's memory, through the reading chunk request.
  std::vector<Reading> Read(std::int32_t n) {
    const RawReply r = link.Ask(kDmm, kReadChunk, sim::Writer().I32(n).F64(1.0).bytes());
    sim::Reader in(r.payload);
    EXPECT_EQ(in.I32(), 0);
    (void)in.F64();
    const auto values = in.Array8();
    const auto seconds = in.Array4();
    const auto nanoseconds = in.Array4();
    std::vector<Reading> out;
    for (std::size_t i = 0; i < values.size(); ++i) {
      out.push_back({std::bit_cast<double>(values[i]),
                     std::int64_t{static_cast<std::int32_t>(seconds[i])} * 1'000'000'000 +
                         static_cast<std::int32_t>(nanoseconds[i])});
    }
    return out;
  }
};

TEST_F(LockStep, TheSwitchWaitsForTheDmmThenEachReadingNamesTheRelayOfItsStep) {
  OnBpl0(kMux);
  OnBpl0(kDmm);
  ASSERT_EQ(Upload(kMux, SwitchList(3)), 0);
  ASSERT_EQ(Upload(kDmm, DmmList(3)), 0);
  Sim().Modify([](sim::Instrument& i) {
    i.nodes[kDmm].dmm->stamp_clock_ns = 1'700'000'000'000'000'000;  // stamps near 1.7e9 s
  });

  ASSERT_EQ(Start(kMux), 0);
  EXPECT_EQ(Wait(kMux, 30), S(0x80008004));
  EXPECT_EQ(Steps(kMux), 0u);  // holding its first step for the DMM
  EXPECT_EQ(Status(kMux), (std::vector<std::int32_t>{1, 5, 0, 0, 0}));

  ASSERT_EQ(Start(kDmm), 0);
  EXPECT_EQ(Wait(kMux, 2000), 0);
  EXPECT_EQ(Wait(kDmm, 2000), 0);
  const auto relays = sim::StepLog(Sim(), kMux);
  const auto measurements = sim::StepLog(Sim(), kDmm);
  ASSERT_EQ(relays.size(), 3u);
  ASSERT_EQ(measurements.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(relays[k].step, static_cast<std::int32_t>(k));
    EXPECT_EQ(relays[k].at, measurements[k].at) << k;  // step k taken together
  }
  const auto readings = Read(-1);
  ASSERT_EQ(readings.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(readings[k].value, 30000 + 16 + (k + 1)) << k;  // node 3, KM(k+1)
    EXPECT_GE(readings[k].stamp_ns, 1'700'000'000'000'000'000);
    if (k > 0) {
      EXPECT_GT(readings[k].stamp_ns, readings[k - 1].stamp_ns);
    }
  }
  EXPECT_EQ(Status(kMux), (std::vector<std::int32_t>{0, 1, 2, 1, 0}));
}

TEST_F(LockStep, APartnerThatStopsOrHoldsNoListLetsTheOthersGoOn) {
  enum What { kRuns, kCleared, kAborted };
  const struct {
    const char* what;
    std::vector<std::uint32_t> dmm_list;
    What dmm;
  } cases[] = {
      {"the DMM's list ends first", DmmList(1), kRuns},
      {"the DMM's list is cleared before it starts", DmmList(3), kCleared},
      {"the DMM is aborted in its first step", DmmList(3), kAborted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Ask(kMux, kClearScanList), 0);
    ASSERT_EQ(Ask(kDmm, kClearScanList), 0);
    OnBpl0(kMux);
    OnBpl0(kDmm);
    ASSERT_EQ(Upload(kMux, SwitchList(3)), 0);
    ASSERT_EQ(Upload(kDmm, c.dmm_list), 0);
    ASSERT_EQ(Start(kMux), 0);
    EXPECT_EQ(Wait(kMux, 20), S(0x80008004));
    if (c.dmm == kCleared) {
      ASSERT_EQ(Ask(kDmm, kClearScanList), 0);
    } else {
      if (c.dmm == kAborted) sim::SetScanStepTime(Sim(), 200ms);
      ASSERT_EQ(Start(kDmm), 0);
      if (c.dmm == kAborted) {
        ASSERT_EQ(Ask(kDmm, kAbort), 0);
        sim::SetScanStepTime(Sim(), 1ms);
      }
      EXPECT_EQ(Steps(kDmm), 1u);  // the first step, taken with the switch
    }
    EXPECT_EQ(Wait(kMux, 3000), 0);
    EXPECT_EQ(Steps(kMux), 3u);
  }
}

TEST_F(LockStep, ALineTriggerPacesEveryListStepAndOneTriggerIsKeptWhileBusy) {
  // Both engines take their trigger from BPL2, which the system module drives from LXI0.
  sim::SetScanStepTime(Sim(), 40ms);
  for (int node : {kMux, kDmm}) {
    OnBpl0(node);
    ASSERT_EQ(Route(node, 5, kBpl2), 0);
  }
  ASSERT_EQ(Upload(kMux, SwitchList(8, 2)), 0);  // four list steps of two steps
  ASSERT_EQ(Upload(kDmm, DmmList(8, 2)), 0);
  Sim().Modify([](sim::Instrument& i) {
    i.nodes[1].system->settings.destinations["BPL2"].inverted_sources = "LXI0";
  });
  ASSERT_EQ(Start(kMux, 0, 32), 0);
  ASSERT_EQ(Start(kDmm, 0, 32), 0);

  sim::FireSource(Sim(), "LXI0");  // BPL2 is Off: nothing moves
  EXPECT_EQ(Wait(kMux, 100), S(0x80008004));
  EXPECT_EQ(Steps(kMux), 0u);

  Sim().Modify([](sim::Instrument& i) {
    i.nodes[1].system->settings.destinations["BPL2"].drive_mode = 0;  // Driven
  });
  sim::FireSource(Sim(), "LXI0");  // the first list step
  EXPECT_EQ(Wait(kMux, 300), S(0x80008004));
  EXPECT_EQ(Steps(kMux), 2u);
  EXPECT_EQ(Status(kMux)[1], 5);  // waiting for the trigger of the next list step

  // Three more while the second list step runs: one is taken, one kept, one lost.
  for (int i = 0; i < 3; ++i) sim::FireSource(Sim(), "LXI0");
  EXPECT_EQ(Wait(kMux, 500), S(0x80008004));
  EXPECT_EQ(Steps(kMux), 6u);
  EXPECT_EQ(Steps(kDmm), 6u);

  sim::FireSource(Sim(), "LXI0");
  EXPECT_EQ(Wait(kMux, 2000), 0);
  EXPECT_EQ(Wait(kDmm, 2000), 0);
  EXPECT_EQ(Steps(kDmm), 8u);
}

TEST_F(LockStep, TheSoftwareArmStartsEachPassAndStepsCountOnAcrossPasses) {
  // The matrix, not in lock step, runs one pass for every pass the pair completes (BPL5).
  for (int node : {kMux, kDmm}) {
    OnBpl0(node);
    ASSERT_EQ(Route(node, 1, 3), 0);
    ASSERT_EQ(Route(node, 2, kBpl5), 0);
  }
  ASSERT_EQ(Upload(kMux, SwitchList(3)), 0);
  ASSERT_EQ(Upload(kDmm, DmmList(3)), 0);
  ASSERT_EQ(Route(kMatrix, 1, kBpl5), 0);
  ASSERT_EQ(Upload(kMatrix, ListWriter().Relays(0x1, kA | kC).words()), 0);
  ASSERT_EQ(Start(kMatrix, 1), 0);  // repeat 1: two passes
  ASSERT_EQ(Start(kMux, 1, 2), 0);
  ASSERT_EQ(Start(kDmm, 1, 2), 0);
  EXPECT_EQ(Wait(kMux, 30), S(0x80008004));
  EXPECT_EQ(Status(kMux), (std::vector<std::int32_t>{1, 2, 0, 0, 0}));  // waiting for the arm

  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    // The arm reaches the switch first; the DMM's comes a little later.
    ASSERT_EQ(Ask(kMux, kTrigger), 0);
    EXPECT_EQ(Wait(kMux, 20), S(0x80008004));
    EXPECT_EQ(Steps(kMux), 3u * (pass - 1));
    ASSERT_EQ(Ask(kDmm, kTrigger), 0);
    EXPECT_EQ(Wait(kMatrix, pass == 2 ? 2000 : 200), pass == 2 ? 0 : S(0x80008004));
    EXPECT_EQ(Steps(kMatrix), static_cast<std::size_t>(pass));
    EXPECT_EQ(Status(kMux)[2], 3 * pass - 1);  // the last step so far, counted across passes
    EXPECT_EQ(Status(kMux)[3], pass);
  }
  EXPECT_EQ(Wait(kMux, 2000), 0);
  const auto log = sim::StepLog(Sim(), kDmm);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[4].step, 4);
  EXPECT_EQ(log[4].pass, 1);
  EXPECT_EQ(log[4].entry, 1u);
}

TEST_F(LockStep, OnlyADrivenLineThatListsTheSourcePulses) {
  const struct {
    const char* what;
    std::int32_t drive_mode;
    std::string sources, inverted_sources;
    bool pulses;
  } cases[] = {
      {"driven, inverted sources", 0, "", "LXI1,LXI0", true},
      {"driven, sources", 0, "LXI0", "", true},
      {"off", 1, "", "LXI0", false},
      {"wired-OR", 2, "", "LXI0", false},
      {"driven, another source", 0, "", "LXI1", false},
  };
  ASSERT_EQ(Upload(kMux, SwitchList(1)), 0);
  ASSERT_EQ(Route(kMux, 1, 1004), 0);  // armed from BPL4
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sim().Modify([&](sim::Instrument& i) {
      sim::RouteDestination& d = i.nodes[1].system->settings.destinations["BPL4"];
      d.drive_mode = c.drive_mode;
      d.sources = c.sources;
      d.inverted_sources = c.inverted_sources;
    });
    ASSERT_EQ(Start(kMux, 0, 2), 0);
    sim::FireSource(Sim(), "LXI0");
    EXPECT_EQ(Wait(kMux, c.pulses ? 2000 : 20), c.pulses ? 0 : S(0x80008004));
    ASSERT_EQ(Ask(kMux, kAbort), 0);
  }
}

TEST_F(LockStep, TheFillHookPutsReadingsInTheMemoryAtOnce) {
  Sim().Modify([](sim::Instrument& i) { i.nodes[kDmm].dmm->stamp_clock_ns = 5'000'000'000; });
  sim::FillDmmReadings(Sim(), 4500, 250'000);
  std::vector<Reading> all;
  for (std::int32_t n : {2000, 2000, 500}) {
    const auto chunk = Read(n);
    EXPECT_EQ(chunk.size(), static_cast<std::size_t>(n));
    all.insert(all.end(), chunk.begin(), chunk.end());
  }
  ASSERT_EQ(all.size(), 4500u);
  EXPECT_EQ(all.front().stamp_ns, 5'000'000'000);
  for (std::size_t i = 1; i < all.size(); ++i) {
    ASSERT_EQ(all[i].stamp_ns - all[i - 1].stamp_ns, 250'000) << i;
    ASSERT_EQ(all[i].value, static_cast<double>(i));
  }
}

}  // namespace
}  // namespace sim_test
