// Scans through the scanner object against the simulated mainframe: what a start sends to the
// system module, the multiplexer and the DMM, in which order, and what is left behind when it
// fails at each point; scans run to completion, watched, triggered and aborted on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "libzelk/scanner/imp_scanner.h"
#include "libzelk/status/status.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "sim/scan_hooks.h"
#include "sim/wire.h"
#include "tests/scanner/scanner_rig.h"
#include "tests/support/sim_harness.h"
#include "tests/support/thrown.h"

namespace scanner_test {
namespace {

using testing_support::Thrown;

constexpr std::int32_t kDriven = 0;
constexpr std::int32_t kOff = 1;
// The trigger source that waits for a software arm or trigger.
constexpr std::int32_t kSoftware = 3;
// Three list steps, each routing a multiplexer channel to the DMM and measuring it.
const char* const kThreeChannels = "|3!CH1=VOLTS/|3!CH2=VOLTS/|3!CH3=VOLTS";

// A scanner on the default mainframe, reset, with the DC-volts configuration VOLTS on the DMM.
class ScanRunRig {
 public:
  ScanRunRig() {
    EXPECT_EQ(scanner_.Initialize("TCPIP::" + harness_.address() + "::INSTR", false, true, ""), 0);
    ImpScannerState& state = scanner_.GetScannerState();
    EXPECT_EQ(state.GetDmm().put_Function(1), 0);
    EXPECT_EQ(state.GetDmmConfiguration().Save("VOLTS"), 0);
    harness_.sim().ClearRequests();
  }
  ~ScanRunRig() {
    try {
      (void)scanner_.Abort();
    } catch (const ZELKException&) {
    }
  }

  ImpScannerState& state() { return scanner_.GetScannerState(); }
  // Both scans wait for a software arm at their first step, over the three-channel list: a scan
  // that, once started, does not end on its own.
  void ArmBySoftware() {
    ASSERT_EQ(state().GetSwitchScan().put_InitTrigger(kSoftware), 0);
    ASSERT_EQ(state().GetDmmScan().put_InitTrigger(kSoftware), 0);
    ASSERT_EQ(scanner_.put_List(kThreeChannels), 0);
  }

  // The drive modes the system module was told, in order, as (line, mode).
  std::vector<std::pair<std::string, std::int32_t>> DriveModes() {
    std::vector<std::pair<std::string, std::int32_t>> modes;
    for (const sim::RecordedRequest& r : harness_.sim().requests()) {
      if (r.node != kSystemNode || r.code != sim::system_code::kSetDriveMode) continue;
      sim::Reader args(r.args);
      std::string line = args.Text();
      modes.emplace_back(std::move(line), args.I32());
    }
    return modes;
  }
  // How many requests of `code` a node received.
  std::size_t Count(int node, std::uint32_t code) {
    const std::vector<sim::RecordedRequest> requests = harness_.sim().requests();
    return static_cast<std::size_t>(std::count_if(
        requests.begin(), requests.end(),
        [&](const sim::RecordedRequest& r) { return r.node == node && r.code == code; }));
  }
  // A software-armed scan started with a link time-out of `seconds`: it waits for its arm and
  // does not end on its own.
  void StartArmedScan(std::int32_t seconds) {
    ASSERT_EQ(state().GetSession().GetConnectionManager().SetTimeout(seconds, 0), 0);
    ASSERT_NO_FATAL_FAILURE(ArmBySoftware());
    ASSERT_EQ(scanner_.Initiate(), 0);
    ASSERT_TRUE(Scanning());
  }
  bool Scanning() {
    bool scanning = false;
    EXPECT_EQ(scanner_.get_IsScanning(&scanning), 0);
    return scanning;
  }
  // Asks until `done` holds, for at most a generous deadline; false when it never did. The
  // simulated scan engines have no thread: each request brings them up to the present.
  static bool AskUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
    }
    return true;
  }
  // The codes of the errors the session's queue holds, oldest first.
  std::vector<std::int32_t> Queued() {
    std::vector<std::int32_t> codes;
    for (const ZELKException& e : state().GetSession().GetErrorManager().Queue()) {
      codes.push_back(e.GetCode());
    }
    return codes;
  }
  std::int32_t Readings() {
    std::int32_t readings = -1;
    EXPECT_EQ(scanner_.get_FIFOCount(&readings), 0);
    return readings;
  }

  testing_support::SimHarness harness_;
  ImpScanner scanner_;
};

const std::vector<std::pair<std::string, std::int32_t>> kLinesOff = {{"BPL4", kOff},
                                                                     {"BPL2", kOff}};
const std::vector<std::pair<std::string, std::int32_t>> kLinesOffThenDriven = {
    {"BPL4", kOff}, {"BPL2", kOff}, {"BPL4", kDriven}, {"BPL2", kDriven}};

class ScanRunTest : public ::testing::Test, public ScanRunRig {};

TEST_F(ScanRunTest, StartHoldsTheArmAndTriggerLinesOffWhileBothEnginesStart) {
  ASSERT_EQ(scanner_.put_List("|3!CH1=VOLTS/|3!CH2=VOLTS"), 0);
  ASSERT_EQ(scanner_.Initiate(), 0);
  EXPECT_EQ(DriveModes(), kLinesOffThenDriven);

  // Both lists went down and both engines started, the switch first, while the lines were off.
  const std::vector<sim::RecordedRequest> requests = harness_.sim().requests();
  const auto at = [&](int node, std::uint32_t code) {
    return std::find_if(
               requests.begin(), requests.end(),
               [&](const sim::RecordedRequest& r) { return r.node == node && r.code == code; }) -
           requests.begin();
  };
  std::vector<std::ptrdiff_t> drive_modes;  // where the four drive modes went
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].code == sim::system_code::kSetDriveMode) {
      drive_modes.push_back(static_cast<std::ptrdiff_t>(i));
    }
  }
  ASSERT_EQ(drive_modes.size(), 4u);
  const std::ptrdiff_t last_off = drive_modes[1], first_driven = drive_modes[2];
  for (const int node : {kMuxNode, kDmmNode}) {
    SCOPED_TRACE(node);
    EXPECT_GT(at(node, sim::code::kScanListChunk), last_off);
    EXPECT_LT(at(node, sim::code::kStartScan), first_driven);
  }
  EXPECT_LT(at(kMuxNode, sim::code::kStartScan), at(kDmmNode, sim::code::kStartScan));
}

TEST(ScanRunStartFailureTest, StartFailuresAndWhatTheyLeaveBehind) {
  struct Case {
    const char* name;
    std::string list;
    std::function<void(ScanRunRig&)> arrange;
    std::int32_t expected;
    bool downloads;  // lists went down before the failure
    bool aborts;     // both engines were told to stop
    std::vector<std::pair<std::string, std::int32_t>> modes;
    std::vector<std::int32_t> queued_after = {};  // what the aborts queued after the failure
  };
  const std::int32_t refused = static_cast<std::int32_t>(0x8000800F);
  const std::vector<Case> cases = {
      {"empty list", "", [](ScanRunRig&) {}, kErrNoScanList, false, false, {}},
      {"routing not reset",
       "|3!CH1=VOLTS",
       [](ScanRunRig& t) {
         ASSERT_EQ(t.state().GetSwitchScan().put_PrimaryOutput(0), 0);
         ASSERT_EQ(t.state().GetDmmScan().put_PrimaryOutput(0), 0);
       },
       kErrNotSetUpForScanning,
       false,
       false,
       {}},
      {"trigger line without an inverted source",
       "|3!CH1=VOLTS",
       [](ScanRunRig& t) {
         ASSERT_EQ(t.state().GetSwitchScan().put_SecondaryInput(1002), 0);
         ASSERT_EQ(t.state().GetDmmScan().put_SecondaryInput(1002), 0);
       },
       kErrNoLineSource,
       false,
       false,
       {}},
      {"DMM refuses to start", "|3!CH1=VOLTS",
       [&](ScanRunRig& t) {
         t.harness_.sim().SetHandler(sim::Scope::kDmm, sim::code::kStartScan,
                                     [&](sim::Call& call) { call.status = refused; });
       },
       refused, true, true, kLinesOff},
      // The start's failure is the one reported; the abort's is queued after it.
      {"DMM refuses to start, the multiplexer's abort answer withheld",
       "|3!CH1=VOLTS",
       [&](ScanRunRig& t) {
         ASSERT_EQ(t.state().GetSession().GetConnectionManager().SetTimeout(1, 0), 0);
         t.harness_.sim().SetHandler(sim::Scope::kDmm, sim::code::kStartScan,
                                     [&](sim::Call& call) { call.status = refused; });
         t.harness_.sim().Inject(
             sim::Fault(sim::FaultKind::kWithhold).OnNode(kMuxNode).OnCode(sim::code::kAbortScan));
       },
       refused,
       true,
       true,
       kLinesOff,
       {kNetTimeout}},
      {"a line cannot be driven again",
       "|3!CH1=VOLTS",
       [&](ScanRunRig& t) {
         t.harness_.sim().SetHandler(sim::Scope::kSystem, sim::system_code::kSetDriveMode,
                                     [&](sim::Call& call) {
                                       (void)call.args.Text();
                                       if (call.args.I32() == kDriven) call.status = refused;
                                     });
       },
       refused,
       true,
       true,
       {{"BPL4", kOff}, {"BPL2", kOff}, {"BPL4", kDriven}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRunRig t;
    if (!c.list.empty()) {
      ASSERT_EQ(t.scanner_.put_List(c.list), 0);
    }
    c.arrange(t);
    t.harness_.sim().ClearRequests();
    ErrorManager& errors = t.state().GetSession().GetErrorManager();
    errors.Clear();

    EXPECT_EQ(Thrown([&] { (void)t.scanner_.Initiate(); }), c.expected);
    // Queued once, also when the aborts after it made their own results current.
    std::vector<std::int32_t> queued = {c.expected};
    queued.insert(queued.end(), c.queued_after.begin(), c.queued_after.end());
    EXPECT_EQ(t.Queued(), queued);
    EXPECT_EQ(t.DriveModes(), c.modes);
    EXPECT_EQ(t.Count(kDmmNode, sim::code::kScanListChunk) > 0, c.downloads);
    EXPECT_EQ(t.Count(kMuxNode, sim::code::kAbortScan) > 0, c.aborts);
    EXPECT_EQ(t.Count(kDmmNode, sim::code::kAbortScan) > 0, c.aborts);
    EXPECT_FALSE(t.Scanning());
  }
}

// A reset empties the lists the modules hold: the next start sends both again, unchanged or not.
TEST_F(ScanRunTest, StartAfterAResetSendsBothListsAgain) {
  ASSERT_EQ(scanner_.put_List("|3!CH1=VOLTS"), 0);
  ASSERT_EQ(scanner_.Initiate(), 0);
  ASSERT_EQ(scanner_.Abort(), 0);
  ASSERT_EQ(state().Reset(), 0);
  harness_.sim().ClearRequests();

  EXPECT_EQ(scanner_.Initiate(), 0);
  EXPECT_GT(Count(kMuxNode, sim::code::kStartScan), 0u);
  EXPECT_GT(Count(kDmmNode, sim::code::kScanListChunk), 0u);

  // Without a reset an unchanged list stays where it is.
  ASSERT_EQ(scanner_.Abort(), 0);
  harness_.sim().ClearRequests();
  EXPECT_EQ(scanner_.Initiate(), 0);
  EXPECT_EQ(Count(kDmmNode, sim::code::kScanListChunk), 0u);
}

struct ScanReadings {
  std::vector<double> values, seconds, fractions;
};

ScanReadings ReadAll(ImpScanner& scanner) {
  ScanReadings r;
  EXPECT_EQ(scanner.Read(2000, -1, &r.values, &r.seconds, &r.fractions), 0);
  return r;
}

void ExpectIncreasingStamps(const ScanReadings& r) {
  for (std::size_t i = 1; i < r.values.size(); ++i) {
    EXPECT_TRUE(r.seconds[i] > r.seconds[i - 1] ||
                (r.seconds[i] == r.seconds[i - 1] && r.fractions[i] > r.fractions[i - 1]))
        << i;
  }
}

// One reply that never comes, or comes past the link time-out, costs a start one time-out: the
// replies of the other modules that arrive while it is waited for are kept for their own
// receives, and the late reply gives up no other.
TEST(ScanRunLinkFaultTest, OneFaultyReplyCostsTheStartOneTimeOut) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    sim::FaultKind kind;
    std::uint32_t code;
    milliseconds delay;
  };
  const Case cases[] = {
      {"the multiplexer's start reply withheld", sim::FaultKind::kWithhold, sim::code::kStartScan,
       milliseconds(0)},
      {"the multiplexer's list chunk reply past the time-out", sim::FaultKind::kDelay,
       sim::code::kScanListChunk, milliseconds(1050)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRunRig rig;
    ASSERT_EQ(rig.state().GetSession().GetConnectionManager().SetTimeout(1, 0), 0);
    ASSERT_EQ(rig.scanner_.put_List(kThreeChannels), 0);
    rig.harness_.sim().Inject(
        sim::Fault(c.kind).OnNode(kMuxNode).OnCode(c.code).WithDelay(c.delay));
    const auto start = std::chrono::steady_clock::now();
    (void)Thrown([&] { (void)rig.scanner_.Initiate(); });  // a lost reply may fail it
    // A second time-out would end past 2 s: each reply given up with the late one, or taken by
    // another module's wait, would cost one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000));
  }
}

// A mainframe that stops answering while a scan runs (its power lost, its cable pulled, its
// firmware frozen): a call costs one link time-out for each of its steps that waits for answers,
// the answers of the modules one step asks waited for together, each step sent once the one
// before has ended. A time-out for each of the five switch modules of the default mainframe would
// cost every call 10 s or more with the 2 s time-out here.
TEST(ScanRunLinkFaultTest, AMainframeThatStopsAnsweringCostsACallOneTimeOutPerStep) {
  using std::chrono::milliseconds;
  constexpr milliseconds kTimeOut(2000);
  struct Case {
    const char* name;
    int steps;  // the switch modules' requests count as one step
    std::function<void(ImpScanner&)> call;
  };
  const Case cases[] = {
      {"whether a scan runs: the switch modules, then the DMM", 2,
       [](ImpScanner& s) {
         bool scanning = false;
         (void)s.get_IsScanning(&scanning);
       }},
      {"a start, which asks the same first", 2, [](ImpScanner& s) { (void)s.Initiate(); }},
      {"an abort: the DMM's abort, whether they scan, their abort, their list clear", 4,
       [](ImpScanner& s) { (void)s.Abort(); }},
      {"a reset of every module", 1, [](ImpScanner& s) { (void)s.Utility->Reset(); }},
      {"a close: the DMM's list clear, the switch modules' list clear, then the slots", 3,
       [](ImpScanner& s) { (void)s.Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRunRig t;
    ASSERT_NO_FATAL_FAILURE(t.StartArmedScan(2));
    t.harness_.sim().Inject(sim::Fault(sim::FaultKind::kWithhold).Times(1 << 20));

    const auto start = std::chrono::steady_clock::now();
    (void)Thrown([&] { c.call(t.scanner_); });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, kTimeOut * c.steps - milliseconds(100));
    EXPECT_LT(took, kTimeOut * c.steps + milliseconds(1500));
    t.harness_.sim().ClearFaults();  // the rig's abort at its end is answered
  }
}

// A mainframe that answers slowly but keeps answering is waited for: a reset whose modules each
// answer 1.5 s after the one before, the last long after the 2 s link time-out has passed since
// the requests went out, succeeds, and took every answer's time.
TEST(ScanRunLinkFaultTest, AMainframeThatAnswersSlowlyIsWaitedFor) {
  using std::chrono::milliseconds;
  constexpr std::uint32_t kResetModule = 0x7FFF000F;  // every module's
  ScanRunRig t;
  ASSERT_EQ(t.state().GetSession().GetConnectionManager().SetTimeout(2, 0), 0);
  t.harness_.sim().Inject(sim::Fault(sim::FaultKind::kDelay)
                              .OnCode(kResetModule)
                              .WithDelay(milliseconds(1500))
                              .Times(100));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(t.scanner_.Utility->Reset(), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  std::size_t resets = 0;
  for (int node = 1; node <= 8; ++node) resets += t.Count(node, kResetModule);
  EXPECT_GE(resets, 3u);
  EXPECT_GE(took, milliseconds(1500) * static_cast<int>(resets) - milliseconds(100));
}

// A reply that is not a frame fails the call that meets it with kNetUndecodable, also where that
// call goes on to other slots' replies, or to an abort, on the connection it gave up; only the
// calls after it fail with kNetConnectionLost, and they send nothing. A stray frame ahead of a
// reply gives the connection up at the refusal after it: the call fails with kNetBadResponse.
TEST(ScanRunLinkFaultTest, AReplyThatIsNotAFrameFailsTheCallThatMeetsIt) {
  struct Case {
    const char* name;
    int node;
    std::uint32_t code;
    bool started;  // the fault meets the Abort of a started scan, else the start
    sim::FaultKind kind = sim::FaultKind::kWrongMagic;
    std::int32_t status = kNetUndecodable;
  };
  const Case cases[] = {
      {"the DMM's list", kDmmNode, sim::code::kScanListChunk, false},
      {"the multiplexer's list, before the other slots' replies", kMuxNode,
       sim::code::kScanListChunk, false},
      {"the multiplexer's list clear", kMuxNode, sim::code::kClearScanList, false},
      {"the multiplexer's route read", kMuxNode, sim::code::kGetTriggerRoute, false},
      {"the multiplexer's start", kMuxNode, sim::code::kStartScan, false},
      {"the multiplexer's abort, before the DMM's", kMuxNode, sim::code::kAbortScan, true},
      {"a stray frame ahead of the multiplexer's list", kMuxNode, sim::code::kScanListChunk, false,
       sim::FaultKind::kStrayFrame, kNetBadResponse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRunRig t;
    ASSERT_NO_FATAL_FAILURE(t.ArmBySoftware());
    if (c.started) {
      ASSERT_EQ(t.scanner_.Initiate(), 0);
    }
    t.harness_.sim().Inject(sim::Fault(c.kind).OnNode(c.node).OnCode(c.code));

    const auto met = [&] { return c.started ? t.scanner_.Abort() : t.scanner_.Initiate(); };
    EXPECT_EQ(Thrown([&] { (void)met(); }), c.status);
    t.harness_.sim().ClearRequests();
    EXPECT_EQ(Thrown([&] { (void)t.scanner_.Abort(); }), kNetConnectionLost);
    EXPECT_TRUE(t.harness_.sim().requests().empty());
  }
}

// A switch slot before the last that does not start, whether it refuses or its reply never comes,
// fails the start as the last one would: both scans are aborted (the slots that started wait for
// a software arm, so none would end on its own), the arm and trigger lines stay Off, an Abort
// finds nothing to stop, and once the fault is gone the next start runs and reads.
TEST(ScanRunStartFailureTest, ASwitchSlotBeforeTheLastThatDoesNotStartFailsTheStart) {
  const auto busy = static_cast<std::int32_t>(0x8000800B);
  struct Case {
    const char* name;
    sim::Fault fault;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"refused", sim::Fault(sim::FaultKind::kWithStatus).WithStatus(busy), busy},
      {"reply withheld", sim::Fault(sim::FaultKind::kWithhold), kNetTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRunRig t;
    ASSERT_EQ(t.state().GetSession().GetConnectionManager().SetTimeout(1, 0), 0);
    ASSERT_NO_FATAL_FAILURE(t.ArmBySoftware());
    // The multiplexer is the first of the five switch slots (3, 4, 5, 7, 8).
    t.harness_.sim().Inject(sim::Fault(c.fault).OnNode(kMuxNode).OnCode(sim::code::kStartScan));

    EXPECT_EQ(Thrown([&] { (void)t.scanner_.Initiate(); }), c.expected);
    EXPECT_EQ(t.DriveModes(), kLinesOff);
    EXPECT_EQ(sim::RunningScanEngines(t.harness_.sim()), std::vector<int>{});
    EXPECT_EQ(t.scanner_.Abort(), 0);

    t.harness_.sim().ClearRequests();
    ASSERT_EQ(t.scanner_.Initiate(), 0);
    EXPECT_EQ(t.DriveModes(), kLinesOffThenDriven);
    ASSERT_EQ(t.scanner_.SendSoftwareTrigger(), 0);
    ASSERT_EQ(t.scanner_.WaitForScanComplete(5000), 0);
    EXPECT_EQ(ReadAll(t.scanner_).values, (std::vector<double>{30017, 30018, 30019}));
  }
}

// An abort of a running scan runs every one of its steps, whatever the steps before gave, and
// reports the failure of a step that failed, queued once: a program that aborts learns that a
// module may not have stopped. The steps after the failure still go out (the list clear, which
// stops the engines of zelk-sim's switch modules too, and the DMM's abort), and the session scans
// again. Where both the DMM's step and the switch modules' fail, the abort returns the switch
// modules' failure, the later step's, the DMM's queued before it.
TEST(ScanRunLinkFaultTest, AnAbortReportsTheFailureOfTheStepThatFailed) {
  const auto busy = static_cast<std::int32_t>(0x8000800B);
  const sim::Fault withheld(sim::FaultKind::kWithhold);
  const sim::Fault refused = sim::Fault(sim::FaultKind::kWithStatus).WithStatus(busy);
  const sim::Fault dmm_withheld =
      sim::Fault(withheld).OnNode(kDmmNode).OnCode(sim::code::kAbortScan);
  const sim::Fault mux_refuses = sim::Fault(refused).OnNode(kMuxNode).OnCode(sim::code::kAbortScan);
  struct Case {
    const char* name;
    std::vector<sim::Fault> faults;
    std::vector<std::int32_t> queued;  // oldest first; the abort returns the last
  };
  const Case cases[] = {
      {"the multiplexer's scan-state answer withheld",
       {sim::Fault(withheld).OnNode(kMuxNode).OnCode(sim::code::kIsScanning)},
       {kNetTimeout}},
      {"the multiplexer's abort answer withheld",
       {sim::Fault(withheld).OnNode(kMuxNode).OnCode(sim::code::kAbortScan)},
       {kNetTimeout}},
      {"the multiplexer refuses the abort", {mux_refuses}, {busy}},
      {"the DMM's abort answer withheld", {dmm_withheld}, {kNetTimeout}},
      {"the DMM's abort answer withheld, and the multiplexer refuses the abort",
       {dmm_withheld, mux_refuses},
       {kNetTimeout, busy}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRunRig t;
    ASSERT_NO_FATAL_FAILURE(t.StartArmedScan(1));
    ErrorManager& errors = t.state().GetSession().GetErrorManager();
    errors.Clear();
    t.harness_.sim().ClearRequests();
    for (const sim::Fault& fault : c.faults) t.harness_.sim().Inject(fault);

    EXPECT_EQ(Thrown([&] { (void)t.scanner_.Abort(); }), c.queued.back());
    EXPECT_EQ(t.Queued(), c.queued);
    EXPECT_EQ(errors.Current().GetCode(), c.queued.back());  // the error the caller is given
    EXPECT_EQ(t.Count(kDmmNode, sim::code::kAbortScan), 1u);
    EXPECT_EQ(sim::RunningScanEngines(t.harness_.sim()), std::vector<int>{});

    ASSERT_EQ(t.scanner_.Initiate(), 0);
    ASSERT_EQ(t.scanner_.SendSoftwareTrigger(), 0);
    ASSERT_EQ(t.scanner_.WaitForScanComplete(5000), 0);
    EXPECT_EQ(ReadAll(t.scanner_).values, (std::vector<double>{30017, 30018, 30019}));
  }
}

// A reset tells a DMM scan that may run to stop before it resets the DMM, whose reset stops the
// scan too: a failure of that abort does not fail the reset, which stops every scan and leaves
// nothing queued, and the session scans again. (A link that fails for good fails the reset
// itself: AMainframeThatStopsAnsweringCostsACallOneTimeOutPerStep.)
TEST(ScanRunLinkFaultTest, AFailedAbortOfTheDmmScanDoesNotFailTheResetAfterIt) {
  const auto busy = static_cast<std::int32_t>(0x8000800B);
  const sim::Fault cases[] = {
      sim::Fault(sim::FaultKind::kWithhold),
      sim::Fault(sim::FaultKind::kWithStatus).WithStatus(busy),
  };
  for (const sim::Fault& fault : cases) {
    SCOPED_TRACE(fault.kind == sim::FaultKind::kWithhold ? "answer withheld" : "refused");
    ScanRunRig t;
    ASSERT_NO_FATAL_FAILURE(t.StartArmedScan(1));
    t.harness_.sim().ClearRequests();
    t.harness_.sim().Inject(sim::Fault(fault).OnNode(kDmmNode).OnCode(sim::code::kAbortScan));

    EXPECT_EQ(Thrown([&] { (void)t.scanner_.Utility->Reset(); }), 0);
    EXPECT_EQ(t.Count(kDmmNode, sim::code::kAbortScan), 1u);
    EXPECT_EQ(sim::RunningScanEngines(t.harness_.sim()), std::vector<int>{});
    EXPECT_EQ(t.Queued(), std::vector<std::int32_t>{});

    ASSERT_EQ(t.scanner_.put_List(kThreeChannels), 0);
    ASSERT_EQ(t.scanner_.Initiate(), 0);
    ASSERT_EQ(t.scanner_.WaitForScanComplete(5000), 0);
    EXPECT_EQ(ReadAll(t.scanner_).values, (std::vector<double>{30017, 30018, 30019}));
  }
}

// Armed by software: the scan waits for the arm at its first step, then runs through.
TEST_F(ScanRunTest, SoftwareArmedScanWaitsThenRunsToCompletion) {
  ASSERT_NO_FATAL_FAILURE(ArmBySoftware());
  ASSERT_EQ(scanner_.Initiate(), 0);

  EXPECT_TRUE(Scanning());
  std::int32_t scan_state = 0, step = -2, arms = -1;
  std::string step_text;
  EXPECT_EQ(scanner_.get_ScanState(&scan_state), 0);
  EXPECT_EQ(scan_state, 1002);  // waiting for the arm
  EXPECT_EQ(scanner_.get_CurrentScanStep(&step), 0);
  EXPECT_EQ(step, 0);
  EXPECT_EQ(scanner_.get_CurrentScanStepString(&step_text), 0);
  EXPECT_EQ(step_text, "|3!CH1=VOLTS");
  EXPECT_EQ(scanner_.get_CurrentArmCount(&arms), 0);
  EXPECT_EQ(arms, 0);
  EXPECT_EQ(Thrown([&] { (void)scanner_.WaitForScanComplete(50); }), kErrMaxTimeExceeded);

  EXPECT_EQ(scanner_.SendSoftwareTrigger(), 0);
  EXPECT_EQ(scanner_.WaitForScanComplete(5000), 0);
  EXPECT_FALSE(Scanning());
  const ScanReadings r = ReadAll(scanner_);
  EXPECT_EQ(r.values.size(), 3u);
  ExpectIncreasingStamps(r);
  // Nothing left behind for the next read.
  std::int32_t left = -1;
  EXPECT_EQ(scanner_.get_FIFOCount(&left), 0);
  EXPECT_EQ(left, 0);
}

TEST_F(ScanRunTest, AbortStopsAnEndlessScanMidway) {
  ASSERT_EQ(state().GetSwitchScan().put_Repeat(-1), 0);
  ASSERT_EQ(state().GetDmmScan().put_Repeat(-1), 0);
  ASSERT_EQ(scanner_.put_Delay(0.002), 0);
  ASSERT_EQ(scanner_.put_List(kThreeChannels), 0);
  ASSERT_EQ(scanner_.Initiate(), 0);
  EXPECT_EQ(Thrown([&] { (void)scanner_.WaitForScanComplete(100); }), kErrMaxTimeExceeded);
  EXPECT_TRUE(Scanning());
  // A running scan refuses a new list and a new start.
  EXPECT_EQ(Thrown([&] { (void)scanner_.put_List(kThreeChannels); }), kErrScanInProgress);
  EXPECT_EQ(Thrown([&] { (void)scanner_.Initiate(); }), kErrScanInProgress);

  EXPECT_EQ(scanner_.Abort(), 0);
  EXPECT_FALSE(Scanning());
  const ScanReadings r = ReadAll(scanner_);
  EXPECT_GT(r.values.size(), 3u);  // more than one pass
  ExpectIncreasingStamps(r);
  // The next start (one pass) empties the memory: no reading of this scan comes back after it.
  ASSERT_EQ(state().GetSwitchScan().put_Repeat(0), 0);
  ASSERT_EQ(state().GetDmmScan().put_Repeat(0), 0);
  ASSERT_EQ(scanner_.Initiate(), 0);
  ASSERT_EQ(scanner_.WaitForScanComplete(5000), 0);
  EXPECT_EQ(ReadAll(scanner_).values.size(), 3u);
}

// Each list step routes one channel to the DMM and measures it: the relays step in list order, in
// lock step with the DMM, so each reading tells the channel it was taken on.
TEST_F(ScanRunTest, EachReadingNamesItsChannel) {
  ASSERT_EQ(scanner_.put_List(kThreeChannels), 0);
  ASSERT_EQ(scanner_.Initiate(), 0);
  ASSERT_EQ(scanner_.WaitForScanComplete(5000), 0);
  const ScanReadings r = ReadAll(scanner_);
  // Channel n of the multiplexer in slot 3 closes its relay KMn, bit 16 + n of node 3.
  EXPECT_EQ(r.values, (std::vector<double>{30017, 30018, 30019}));
  ExpectIncreasingStamps(r);
}

// A scan that waits for a trigger before each list step, and what the status properties say while
// it waits: the list step last carried out (later passes mapped onto the first), the passes
// complete and the readings taken.
TEST_F(ScanRunTest, RepeatedScanReportsItsListStepInEveryPass) {
  ASSERT_EQ(state().GetSwitchScan().put_SecondaryInput(kSoftware), 0);
  ASSERT_EQ(state().GetDmmScan().put_SecondaryInput(kSoftware), 0);
  ASSERT_EQ(state().GetSwitchScan().put_Repeat(1), 0);  // two passes
  ASSERT_EQ(state().GetDmmScan().put_Repeat(1), 0);
  ASSERT_EQ(scanner_.put_List(kThreeChannels), 0);
  ASSERT_EQ(scanner_.Initiate(), 0);

  const std::vector<std::string> steps = {"|3!CH1=VOLTS", "|3!CH2=VOLTS", "|3!CH3=VOLTS"};
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("pass " + std::to_string(pass) + " step " + std::to_string(k));
      // Waiting for the trigger of list step k.
      std::int32_t scan_state = 0, step = -2, arms = -1;
      std::string text;
      EXPECT_EQ(scanner_.get_ScanState(&scan_state), 0);
      EXPECT_EQ(scan_state, 1005);  // waiting for a trigger
      // The engine reports the step it carried out last: the end of the list step before
      // (of the previous pass for the first), the first step before any.
      const int last = pass == 0 && k == 0 ? 0 : (k + 2) % 3;
      EXPECT_EQ(scanner_.get_CurrentScanStep(&step), 0);
      EXPECT_EQ(step, last);
      EXPECT_EQ(scanner_.get_CurrentScanStepString(&text), 0);
      EXPECT_EQ(text, steps[static_cast<std::size_t>(last)]);
      EXPECT_EQ(scanner_.get_CurrentArmCount(&arms), 0);
      EXPECT_EQ(arms, pass);  // the passes complete
      std::int32_t readings = -1;
      EXPECT_EQ(scanner_.get_FIFOCount(&readings), 0);
      EXPECT_EQ(readings, 3 * pass + k);

      EXPECT_EQ(scanner_.SendSoftwareTrigger(), 0);
      // The list step runs, measuring once; then the next trigger is awaited (or the scan ends).
      EXPECT_TRUE(AskUntil([&] {
        if (!Scanning()) return true;
        // The last step ends the scan, which may happen between the two queries: a state
        // read refused as "not scanning" then means the step is done as well.
        return Readings() > 3 * pass + k &&
               (Thrown([&] { (void)scanner_.get_ScanState(&scan_state); }) != 0 ||
                scan_state == 1005);
      }));
    }
  }
  EXPECT_EQ(scanner_.WaitForScanComplete(5000), 0);
  EXPECT_EQ(ReadAll(scanner_).values,
            (std::vector<double>{30017, 30018, 30019, 30017, 30018, 30019}));
}

// Triggered over the backplane: an LXI source drives BPL2, which the scan takes as its trigger.
TEST_F(ScanRunTest, LxiTriggerPacesTheScanOverTheBackplane) {
  ASSERT_EQ(state().GetSwitchScan().put_SecondaryInput(1002), 0);
  ASSERT_EQ(state().GetDmmScan().put_SecondaryInput(1002), 0);
  auto& destinations = *state().GetSystem().Routing()->routeDestinations;
  ASSERT_EQ(destinations.get_Item("BPL2")->put_InvertedSourcesList("LXI0"), 0);
  ASSERT_EQ(scanner_.put_List(kThreeChannels), 0);
  ASSERT_EQ(scanner_.Initiate(), 0);
  EXPECT_EQ(DriveModes(), kLinesOffThenDriven);

  // Nothing moves without the trigger.
  EXPECT_EQ(Thrown([&] { (void)scanner_.WaitForScanComplete(50); }), kErrMaxTimeExceeded);
  std::int32_t taken = -1;
  EXPECT_EQ(scanner_.get_FIFOCount(&taken), 0);
  EXPECT_EQ(taken, 0);

  // Each firing paces one list step; the next is fired once the step has measured (one more
  // while the step still runs would be latched, but a third lost).
  for (std::int32_t step = 1; step <= 3; ++step) {
    sim::FireSource(harness_.sim(), "LXI0");
    EXPECT_TRUE(AskUntil([&] { return Readings() >= step; })) << "step " << step;
  }
  EXPECT_EQ(scanner_.WaitForScanComplete(5000), 0);
  EXPECT_EQ(ReadAll(scanner_).values, (std::vector<double>{30017, 30018, 30019}));
}

// The scan delay holds every step: readings a list step apart are at least its steps' delays
// apart.
TEST_F(ScanRunTest, DelayStretchesEveryStep) {
  constexpr double kDelay = 0.01;
  ASSERT_EQ(scanner_.put_Delay(kDelay), 0);
  ASSERT_EQ(scanner_.put_List(kThreeChannels), 0);
  ASSERT_EQ(scanner_.Initiate(), 0);
  ASSERT_EQ(scanner_.WaitForScanComplete(5000), 0);
  const ScanReadings r = ReadAll(scanner_);
  ASSERT_EQ(r.values.size(), 3u);
  for (std::size_t i = 1; i < r.values.size(); ++i) {
    const double apart = (r.seconds[i] - r.seconds[i - 1]) + (r.fractions[i] - r.fractions[i - 1]);
    // A list step here is five hardware steps: three for the entry, its end, and the gap.
    EXPECT_GE(apart, 5 * kDelay - 1e-9) << i;
  }
}

// A start that its configuration check fails starts nothing, so the readings waiting are kept,
// those a read that ran out of time holds and those still in the DMM's memory alike: counted, and
// handed out by the next read.
TEST_F(ScanRunTest, AStartThatItsConfigurationCheckFailsKeepsTheReadingsWaiting) {
  ASSERT_EQ(scanner_.put_List(kThreeChannels), 0);
  ASSERT_EQ(scanner_.Initiate(), 0);
  ASSERT_EQ(scanner_.WaitForScanComplete(5000), 0);
  // The memory hands over one of the three before the read's time runs out: that one is held.
  harness_.sim().Inject(sim::Fault(sim::FaultKind::kPartialTimeout)
                            .OnNode(kDmmNode)
                            .OnCode(sim::dmm_code::kReadChunk));
  ScanReadings r;
  EXPECT_EQ(Thrown([&] { (void)scanner_.Read(200, 3, &r.values, &r.seconds, &r.fractions); }),
            kDmmMaxTimeExceeded);
  ASSERT_EQ(Readings(), 3);
  // VOLTS replaced by a two-wire ohms configuration.
  ImpDmmConfiguration& configurations = state().GetDmmConfiguration();
  ASSERT_EQ(configurations.Delete("VOLTS"), 0);
  ASSERT_EQ(state().GetDmm().put_Function(5), 0);
  ASSERT_EQ(configurations.Save("VOLTS"), 0);

  EXPECT_EQ(Thrown([&] { (void)scanner_.Initiate(); }), kErrDmmConfigurationChanged);
  EXPECT_EQ(Readings(), 3);
  EXPECT_EQ(ReadAll(scanner_).values, (std::vector<double>{30017, 30018, 30019}));
}

// A module's warned reply is an answer: each call below goes on as without the warning, which is
// queued once and is the call's result (the system facade hands it over at once and returns 0).
// The rows start after a scan of the three channels ended, so the switch modules are asked again
// whether they scan.
TEST(ScanRunWarningTest, AWarnedReplyIsAnAnswerAndItsWarningIsQueued) {
  constexpr std::int32_t kWarned = 0x00010005;
  struct Case {
    const char* name;
    std::uint32_t code;  // the multiplexer's reply to this request warns
    std::function<std::int32_t(ScanRunRig&)> call;
    std::function<void(ScanRunRig&)> then;
    std::int32_t returned = kWarned;
  };
  const auto three_readings = [](ScanRunRig& t) {
    EXPECT_EQ(ReadAll(t.scanner_).values, (std::vector<double>{30017, 30018, 30019}));
  };
  const Case cases[] = {
      {"the scan query", sim::code::kIsScanning,
       [](ScanRunRig& t) {
         bool scanning = true;
         const std::int32_t rc = t.scanner_.get_IsScanning(&scanning);
         EXPECT_FALSE(scanning);
         return rc;
       },
       [](ScanRunRig&) {}},
      {"a new list after the scan query", sim::code::kIsScanning,
       [](ScanRunRig& t) { return t.scanner_.put_List("|3!CH2=VOLTS"); },
       [](ScanRunRig& t) {
         std::string list;
         EXPECT_EQ(t.scanner_.get_List(&list), 0);
         EXPECT_EQ(list, "|3!CH2=VOLTS");
       }},
      {"a start after the scan query", sim::code::kIsScanning,
       [](ScanRunRig& t) { return t.scanner_.Initiate(); },
       [&](ScanRunRig& t) {
         EXPECT_EQ(t.scanner_.WaitForScanComplete(5000), 0);
         three_readings(t);
       }},
      {"the arm changed after the scan query", sim::code::kIsScanning,
       [](ScanRunRig& t) {
         return t.scanner_.System->Arm->Sources->get_Item("Immediate")->put_Enabled(false);
       },
       [](ScanRunRig& t) {
         std::int32_t routed = 0;  // armed by the arm line now
         t.harness_.sim().Inspect([&](const sim::Instrument& i) {
           routed = i.nodes[kMuxNode].scan->routes[sim::kRoleInit - 1].value;
         });
         EXPECT_EQ(routed, 1004);
       },
       kSuccess},
      {"the wait for the end of a scan", sim::code::kWaitScan,
       [](ScanRunRig& t) {
         EXPECT_EQ(t.scanner_.Initiate(), 0);
         return t.scanner_.WaitForScanComplete(5000);
       },
       three_readings},
      {"the serial numbers", sim::code::kIdentification,
       [](ScanRunRig& t) {
         std::string serials;
         const std::int32_t rc = t.scanner_.get_SerialNumber(&serials);
         EXPECT_EQ(std::count(serials.begin(), serials.end(), ','), 6) << serials;
         return rc;
       },
       [](ScanRunRig&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRunRig t;
    ASSERT_EQ(t.scanner_.put_List(kThreeChannels), 0);
    ASSERT_EQ(t.scanner_.Initiate(), 0);
    ASSERT_EQ(t.scanner_.WaitForScanComplete(5000), 0);
    three_readings(t);
    t.harness_.sim().Inject(
        sim::Fault(sim::FaultKind::kWarning).WithStatus(kWarned).OnCode(c.code).OnNode(kMuxNode));
    t.state().GetSession().GetErrorManager().Clear();
    std::int32_t rc = 0;
    ZELKException thrown;
    ASSERT_EQ(Thrown([&] { rc = c.call(t); }, &thrown), 0) << thrown.GetMessage();
    EXPECT_EQ(rc, c.returned);
    EXPECT_EQ(t.Queued(), std::vector<std::int32_t>{kWarned});
    c.then(t);
  }
}

// The status of a running scan after a warned answer to whether one runs: the engine is asked,
// its state handed out, and the warning is the result.
TEST_F(ScanRunTest, AWarnedScanQueryStillReadsTheRunningScansState) {
  constexpr std::int32_t kWarned = 0x00010005;
  ASSERT_NO_FATAL_FAILURE(StartArmedScan(25));
  std::int32_t unwarned = 0;
  ASSERT_EQ(scanner_.get_ScanState(&unwarned), 0);
  harness_.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                            .WithStatus(kWarned)
                            .OnCode(sim::code::kIsScanning)
                            .OnNode(kMuxNode));
  std::int32_t warned = 0;
  EXPECT_EQ(scanner_.get_ScanState(&warned), kWarned);
  EXPECT_EQ(warned, unwarned);
}

}  // namespace
}  // namespace scanner_test
