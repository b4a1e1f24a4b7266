// A run of mixed switch and DMM operations against the simulated instrument while it drops links,
// answers late and corrupts frames: every call ends with a status within the link time-out, and
// the sessions work again after each fault: at once where the link stays in step, after a
// reconnect where the fault gave the connection up or left its framing untrustworthy.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libzelk/libdmm/imp_dmm.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_state.h"
#include "sim/handlers.h"
#include "sim/switch_module.h"
#include "tests/support/sim_harness.h"
#include "tests/support/thrown.h"

namespace faults_test {
namespace {

using sim::FaultKind;
using std::chrono::milliseconds;
using testing_support::Thrown;

constexpr std::int32_t kLinkTimeoutSeconds = 1;
// A call may take the link time-out a few times over (a request and the replies it still waits
// for), never more.
constexpr milliseconds kLongestCall{4 * 1000 * kLinkTimeoutSeconds};
constexpr int kSwitchNode = 3;
constexpr int kDmmNode = 2;

class FaultRun : public ::testing::Test {
 protected:
  FaultRun() : resource_("TCPIP::" + harness_.address() + "::INSTR") {}

  void SetUp() override {
    ConnectSwitch();
    InitializeDmm();
  }

  sim::Simulator& Sim() { return harness_.sim(); }

  void ConnectSwitch() {
    std::vector<SlotRecord> slots;
    ConnectionManager& connections = switch_session_.GetConnectionManager();
    ASSERT_EQ(switch_session_.ParseOptions(kSwitchModuleType, resource_, "DriverSetup=Slots=(3)",
                                           &slots, false),
              kSuccess);
    ASSERT_EQ(connections.Connect(slots, ConnectionManager::kConnectOnly, 1), kSuccess);
    ASSERT_EQ(connections.SetTimeout(kLinkTimeoutSeconds, 0), kSuccess);
    switches_.SetInitialized(true);
  }
  void ReconnectSwitch() {
    (void)switch_session_.GetConnectionManager().Disconnect();  // always 0
    ConnectSwitch();
  }
  void InitializeDmm() {
    dmm_ = std::make_unique<ImpDmm>(&dmm_session_);
    ASSERT_EQ(dmm_->Initialize(resource_, false, false), kSuccess);
    ASSERT_EQ(dmm_session_.GetConnectionManager().SetTimeout(kLinkTimeoutSeconds, 0), kSuccess);
  }
  void ReinitializeDmm() {
    (void)Thrown([&] { (void)dmm_->Close(); });  // a lost link may fail the close
    InitializeDmm();
  }

  // One operation of the run: which session it uses and its status (a thrown one caught).
  struct Operation {
    const char* name;
    bool on_switch;
    std::function<std::int32_t()> call;
  };
  std::vector<Operation> Operations() {
    return {
        {"CheckScanning", true, [this] { return switches_.CheckScanning(false); }},
        {"ReadBackRelayStates", true, [this] { return switches_.ReadBackRelayStates(); }},
        {"get_Function", false,
         [this] {
           std::int32_t function = 0;
           return Thrown([&] { (void)dmm_->get_Function(&function); });
         }},
        {"Configure", false,
         [this] { return Thrown([&] { (void)dmm_->Configure(1, 10.0, 1e-6); }); }},
    };
  }

  // Runs every operation once; the statuses, each call timed against the longest allowed.
  std::vector<std::int32_t> RunAll() {
    std::vector<std::int32_t> statuses;
    for (const Operation& op : Operations()) {
      const auto start = std::chrono::steady_clock::now();
      statuses.push_back(op.call());
      EXPECT_LT(std::chrono::steady_clock::now() - start, kLongestCall) << op.name;
    }
    return statuses;
  }

  static bool AllWork(const std::vector<std::int32_t>& statuses) {
    return std::ranges::all_of(statuses, [](std::int32_t s) { return s == kSuccess; });
  }

  testing_support::SimHarness harness_;
  std::string resource_;
  LibSession switch_session_;
  ImpSwitchState switches_{switch_session_};
  LibSession dmm_session_;
  std::unique_ptr<ImpDmm> dmm_;
};

// Each fault on a switch request and on a DMM request, in the middle of a round of operations.
// `keeps_link`: the session goes on without a reconnect once the fault has passed, its very next
// calls answered.
TEST_F(FaultRun, EveryCallEndsAndTheSessionsWorkAgain) {
  const struct {
    const char* name;
    FaultKind kind;
    milliseconds delay;
    bool keeps_link;
  } faults[] = {
      {"late within the time-out", FaultKind::kDelay, milliseconds(200), true},
      {"late past the time-out", FaultKind::kDelay, milliseconds(1500), true},
      {"withheld", FaultKind::kWithhold, milliseconds(0), true},
      {"dropped link", FaultKind::kCloseMidFrame, milliseconds(0), false},
      {"wrong magic", FaultKind::kWrongMagic, milliseconds(0), false},
      {"wrong tag", FaultKind::kWrongTag, milliseconds(0), true},
      {"length bit 15", FaultKind::kLengthBit15, milliseconds(0), false},
      {"wrong code", FaultKind::kWrongCode, milliseconds(0), true},
      {"wrong node", FaultKind::kWrongNode, milliseconds(0), true},
      {"short header", FaultKind::kShortHeader, milliseconds(0), false},
      // Refused twice, the second an owed reply one frame off: the connection is given up.
      {"stray frame", FaultKind::kStrayFrame, milliseconds(0), false},
      {"oversized array count", FaultKind::kArrayCountTooLarge, milliseconds(0), false},
      {"no payload", FaultKind::kNoPayload, milliseconds(0), true},
  };
  const struct {
    const char* name;
    int node;
    std::uint32_t code;
  } targets[] = {
      {"switch relay words", kSwitchNode, sim::switch_code::kReadRelayWords},
      {"DMM function", kDmmNode, sim::dmm_code::kGetFunction},
  };
  for (const auto& fault : faults) {
    for (const auto& target : targets) {
      SCOPED_TRACE(std::string(fault.name) + " on " + target.name);
      Sim().Inject(
          sim::Fault(fault.kind).OnNode(target.node).OnCode(target.code).WithDelay(fault.delay));
      (void)RunAll();  // any status will do while the fault lasts
      Sim().ClearFaults();
      // A late reply still on its way is dropped when it comes, never taken for a later one: the
      // instrument answers in order, so it comes before the answer to the next request.

      // A reply that never came or came from elsewhere costs no call after its own.
      const std::vector<std::int32_t> after = RunAll();
      EXPECT_TRUE(AllWork(after) || !fault.keeps_link) << ::testing::PrintToString(after);
      if (!AllWork(after)) {
        ReconnectSwitch();
        ReinitializeDmm();
        EXPECT_TRUE(AllWork(RunAll()));
      }
    }
  }
}

// Reads of the reading memory while its chunks fail in every way that ends at once: whatever a
// read returns, also when it fails, is readings the instrument stored, none returned twice over
// the whole run. (Faults that end in the link time-out, a withheld reply or one of another code,
// would cost the 65 s the memory read allows the link each; the run above covers them.)
TEST_F(FaultRun, ReadingMemoryNeverReturnsAReadingTwiceOrOneItDidNotStore) {
  // Enough for every read below: a read that found the memory empty would wait out its budget.
  constexpr std::int32_t kTriggers = 60;
  constexpr std::int32_t kSamples = 1000;
  constexpr std::int32_t kPerRead = 2100;  // two chunks
  ASSERT_EQ(Thrown([&] {
              (void)dmm_->Trigger->Configure(1, 0.0);
              (void)dmm_->Trigger->MultiPoint->put_SampleDelay(0.0);
              (void)dmm_->Trigger->MultiPoint->Configure(kTriggers, kSamples, 1, 0.0);
              (void)dmm_->Measurement->Initiate();
            }),
            kSuccess);
  // What the memory holds: each reading's value by its stamp in nanoseconds.
  std::map<std::int64_t, double> stored;
  Sim().Inspect([&](const sim::Instrument& instrument) {
    for (const sim::DmmReading& r : instrument.nodes[kDmmNode].dmm->fifo) {
      stored[std::int64_t{r.seconds} * 1'000'000'000 + r.nanoseconds] = r.value;
    }
  });
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(kTriggers * kSamples));

  std::set<std::int64_t> returned;
  const auto fetch = [&](std::int32_t count) {
    std::vector<double> readings, seconds, fractions;
    const std::int32_t status = Thrown([&] {
      (void)dmm_->Measurement->FetchMultiPointTimeStamped(2000, count, readings, seconds,
                                                         fractions);
    });
    EXPECT_EQ(seconds.size(), readings.size());
    EXPECT_EQ(fractions.size(), readings.size());
    EXPECT_LE(readings.size(), static_cast<std::size_t>(kPerRead));
    for (std::size_t i = 0; i < readings.size() && i < seconds.size() && i < fractions.size();
         ++i) {
      const std::int64_t stamp = static_cast<std::int64_t>(seconds[i]) * 1'000'000'000 +
                                 std::llround(fractions[i] * 1e9);
      const auto found = stored.find(stamp);
      EXPECT_TRUE(found != stored.end()) << "a reading stamped " << stamp << " was invented";
      if (found != stored.end()) {
        EXPECT_EQ(readings[i], found->second);
      }
      EXPECT_TRUE(returned.insert(stamp).second) << "the reading stamped " << stamp << " came twice";
    }
    return status;
  };

  const FaultKind faults[] = {
      FaultKind::kDelay,          FaultKind::kWrongMagic,      FaultKind::kWrongTag,
      FaultKind::kLengthBit15,    FaultKind::kShortHeader,     FaultKind::kArrayCountTooLarge,
      FaultKind::kCloseMidFrame,  FaultKind::kNoPayload,       FaultKind::kUnequalArrays,
      FaultKind::kSurplusReadings, FaultKind::kEmptySuccess,   FaultKind::kPartialTimeout,
  };
  for (const FaultKind fault : faults) {
    SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(fault));
    const auto on_chunk = [&](FaultKind kind, milliseconds delay) {
      Sim().Inject(
          sim::Fault(kind).OnNode(kDmmNode).OnCode(sim::dmm_code::kReadChunk).WithDelay(delay));
    };
    // On the first chunk of one read and on the second chunk of the next.
    for (const int chunk : {1, 2}) {
      if (chunk == 2) on_chunk(FaultKind::kDelay, milliseconds(0));  // the first goes through
      on_chunk(fault, milliseconds(200));
      (void)fetch(kPerRead);  // any status will do
      Sim().ClearFaults();
      std::int32_t function = 0;
      if (Thrown([&] { (void)dmm_->get_Function(&function); }) != kSuccess) ReinitializeDmm();
    }
  }
  // What is left comes out whole, and still nothing twice.
  while (!returned.empty() && returned.size() < stored.size()) {
    const std::size_t before = returned.size();
    if (fetch(kPerRead) != kSuccess || returned.size() == before) break;
  }
}

}  // namespace
}  // namespace faults_test
