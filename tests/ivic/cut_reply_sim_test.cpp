// Replies that stop before their values, through the IVI-C functions against the simulated
// instrument: a reply cut to its status word (0), or to a payload frame of no bytes, is no answer.
// The call that reads it fails, says so, and takes no value the instrument did not send; the same
// call, its reply whole, is right. The opening that meets such a reply fails, naming the slot and
// the request, and leaves no slot open.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "sim/scan_hooks.h"
#include "tests/ivic/sim_session.h"
#include "tests/support/sim_harness.h"

namespace cut_reply_sim_test {
namespace {

using ivic_test::kDmmNode;
using ivic_test::QueuedErrors;
using ivic_test::TakeError;

constexpr int kMainframeNode = 0;
constexpr int kSystemNode = 1;
constexpr int kMuxNode = 3;

constexpr std::uint32_t kFifoCount = 0x00020047;
constexpr std::uint32_t kConfigurationList = 0x0002002D;
constexpr std::uint32_t kRange = 0x00020006;
constexpr std::uint32_t kFunction = 0x00020002;
constexpr std::uint32_t kEventLogOverflowMode = 0x00030045;
constexpr std::uint32_t kSystemTime = 0x00030049;
constexpr std::uint32_t kAlarmRepeatCount = 0x00030058;
constexpr std::uint32_t kRouteDestinationList = 0x0003005B;
constexpr std::uint32_t kReadRelayWords = 0x0001002B;

constexpr ViStatus kUnexpected = ZELKSCANNER_ERROR_UNEXPECTED_RESPONSE;
constexpr ViStatus kDriverSpecific = ZELKSCANNER_ERROR_DRIVER_SPECIFIC;
constexpr const char* kUnexpectedText = "Unexpected response from the instrument.";
constexpr const char* kMaxTimeText = "ZELKScanner: Max Time Exceeded.";
constexpr const char* kMapInconsistentText =
    "0x80024008 : Internal error - retrieved configuration map inconsistent";

// What a call returned, and what it handed out.
struct Answer {
  ViStatus status;
  std::string value;
};
using Call = std::function<Answer(ViSession)>;

Call Int32(ViAttr id, const char* selector = "") {
  return [=](ViSession vi) {
    ViInt32 value = -12345;
    const ViStatus status = ZELKScanner_GetAttributeViInt32(vi, selector, id, &value);
    return Answer{status, std::to_string(value)};
  };
}
Call Real64(ViAttr id) {
  return [=](ViSession vi) {
    ViReal64 value = -12345;
    const ViStatus status = ZELKScanner_GetAttributeViReal64(vi, "", id, &value);
    return Answer{status, std::to_string(value)};
  };
}
Call Text(ViAttr id) {
  return [=](ViSession vi) {
    char value[1024] = "untouched";
    const ViStatus status = ZELKScanner_GetAttributeViString(vi, "", id, sizeof value, value);
    return Answer{status, value};
  };
}

// A request's reply, cut at its `skip`-th next reply of the node, and what the call that reads
// it gives.
struct CutCase {
  const char* what;
  std::uint32_t code;
  int node;
  Call call;
  ViStatus status;                                   // of the call that reads the cut reply
  const char* text;                                  // in its error text
  sim::FaultKind cut = sim::FaultKind::kWithStatus;  // or kEmptyPayload: no status word
  // Whether the call, its reply whole, is right; null: it gives what it gave before the cut.
  std::function<bool(const std::string&)> right = nullptr;
};

sim::Fault CutFault(const CutCase& c, int skip = 0) {
  sim::Fault fault = sim::Fault(c.cut).OnCode(c.code).OnNode(c.node).Skipping(skip);
  if (c.cut == sim::FaultKind::kWithStatus) fault.WithStatus(0);
  return fault;
}

class CutReplySimTest : public ivic_test::SimSession {
 protected:
  // Each call with its reply whole, then cut, then whole again.
  void CheckCuts(const std::vector<CutCase>& cases) {
    for (const CutCase& c : cases) {
      SCOPED_TRACE(c.what);
      const Answer truth = c.call(vi_);
      ASSERT_EQ(truth.status, VI_SUCCESS) << TakeError(vi_).second;
      harness_.sim().Inject(CutFault(c));
      const Answer cut = c.call(vi_);
      EXPECT_EQ(cut.status, c.status) << cut.value;
      const std::string text = TakeError(vi_).second;
      EXPECT_NE(text.find(c.text), std::string::npos) << text;
      const Answer again = c.call(vi_);
      EXPECT_EQ(again.status, VI_SUCCESS) << TakeError(vi_).second;
      if (c.right) {
        EXPECT_TRUE(c.right(again.value)) << again.value;
      } else {
        EXPECT_EQ(again.value, truth.value);
      }
    }
  }
};

// The readers that took a cut reply for an answer, their preset for its value (0, no list, "Not
// available while simulating", a cache): the reading count, the saved configurations (and a
// start that reads them), the identification and description texts, the firmware revision, the
// time, the alarms' repeat count, the event log's overflow mode and a DMM setting.
TEST_F(CutReplySimTest, EachReaderFailsACutReplyAndItsNextCallIsRight) {
  SaveConfiguration("PRB");
  ASSERT_EQ(ZELKScanner_Add(vi_, "", "3!CH1=PRB"), VI_SUCCESS) << TakeError(vi_).second;
  sim::FillDmmReadings(harness_.sim(), 4);
  const Call exists = [](ViSession vi) {
    ViBoolean found = 77;
    const ViStatus status = ZELKScanner_DmmConfigurationExists(vi, "PRB", &found);
    return Answer{status, std::to_string(found)};
  };
  const Call revision = [](ViSession vi) {
    char driver[256] = "untouched";
    char instrument[256] = "untouched";
    const ViStatus status = ZELKScanner_revision_query(vi, driver, instrument);
    return Answer{status, instrument};
  };
  const Call time = [](ViSession vi) {
    ViReal64 seconds = -1;
    ViReal64 fraction = -1;
    const ViStatus status = ZELKScanner_SystemTimeGetSystemTime(vi, &seconds, &fraction);
    return Answer{status, seconds > 1e9 ? "the host's time" : std::to_string(seconds)};
  };
  const Call start = [](ViSession vi) {
    ViStatus status = ZELKScanner_Initiate(vi);
    if (status == VI_SUCCESS) status = ZELKScanner_WaitForScanComplete(vi, 5000);
    return Answer{status, ""};
  };
  const Call fifo_count = Int32(ZELKSCANNER_ATTR_FIFO_COUNT);
  const Call overflow_mode = Int32(ZELKSCANNER_ATTR_EVENT_LOG_OVERFLOW_MODE);
  const Call inventory = Text(ZELKSCANNER_ATTR_SYSTEM_INVENTORY);
  CheckCuts({
      {"the reading count", kFifoCount, kDmmNode, fifo_count, kUnexpected, kUnexpectedText},
      {"the reading count, a payload of no bytes", kFifoCount, kDmmNode, fifo_count, kUnexpected,
       kUnexpectedText, sim::FaultKind::kEmptyPayload},
      {"DmmConfigurationExists", kConfigurationList, kDmmNode, exists, kDriverSpecific,
       kMapInconsistentText},
      {"the configuration count", kConfigurationList, kDmmNode,
       Int32(ZELKSCANNER_ATTR_DMM_CONFIGURATION_COUNT), kDriverSpecific, kMapInconsistentText},
      {"the configuration list", kConfigurationList, kDmmNode,
       Text(ZELKSCANNER_ATTR_DMM_CONFIGURATION_LIST), kDriverSpecific, kMapInconsistentText},
      {"the serial numbers, slot 3's identification", sim::code::kIdentification, kMuxNode,
       Text(ZELKSCANNER_ATTR_SERIAL_NUMBER), kUnexpected, kUnexpectedText},
      {"the model, the DMM's identification", sim::code::kIdentification, kDmmNode,
       Text(ZELKSCANNER_ATTR_INSTRUMENT_MODEL), kUnexpected, kUnexpectedText},
      {"the inventory, slot 3's identification", sim::code::kIdentification, kMuxNode, inventory,
       kUnexpected, kUnexpectedText},
      {"the inventory, slot 3's description", sim::code::kSlotDescription, kMuxNode, inventory,
       kUnexpected, kUnexpectedText},
      {"the firmware revision", sim::code::kFirmwareRevision, kMainframeNode,
       Text(ZELKSCANNER_ATTR_INSTRUMENT_FIRMWARE_REVISION), kUnexpected, kUnexpectedText},
      {"revision_query", sim::code::kFirmwareRevision, kMainframeNode, revision, kUnexpected,
       kUnexpectedText},
      {"the system time", kSystemTime, kSystemNode, time, kUnexpected, kUnexpectedText},
      {"the arm alarm's repeat count", kAlarmRepeatCount, kSystemNode,
       Int32(ZELKSCANNER_ATTR_ARM_ALARM_REPEAT_COUNT, "ALARM0"), kUnexpected, kUnexpectedText},
      {"the trigger alarm's repeat count", kAlarmRepeatCount, kSystemNode,
       Int32(ZELKSCANNER_ATTR_TRIGGER_ALARM_REPEAT_COUNT, "ALARM0"), kUnexpected, kUnexpectedText},
      {"the event log's overflow mode", kEventLogOverflowMode, kSystemNode, overflow_mode,
       kUnexpected, kUnexpectedText},
      {"the event log's overflow mode, a payload of no bytes", kEventLogOverflowMode, kSystemNode,
       overflow_mode, kUnexpected, kUnexpectedText, sim::FaultKind::kEmptyPayload},
      {"a DMM setting", kRange, kDmmNode, Real64(ZELKSCANNER_ATTR_DMM_RANGE), kUnexpected,
       kUnexpectedText},
      // Last: the scans add readings.
      {"a start", kConfigurationList, kDmmNode, start, kDriverSpecific, kMapInconsistentText},
  });
}

// A put the DMM refuses, its reply cut to a payload of no bytes: the refusal it lost is no
// success. The put fails, queues its one failure, and the range stays the instrument's, cached or
// not.
TEST_F(CutReplySimTest, ARefusedPutWhoseReplyHasNoStatusWordFails) {
  constexpr std::uint32_t kPutRange = 0x00020007;
  constexpr ViInt32 kUnexpectedCode = static_cast<ViInt32>(0x80047059);
  const Call range = Real64(ZELKSCANNER_ATTR_DMM_RANGE);
  for (const ViBoolean cache : {VI_TRUE, VI_FALSE}) {
    SCOPED_TRACE(cache ? "cached" : "not cached");
    ASSERT_EQ(ZELKScanner_SetAttributeViBoolean(vi_, "", ZELKSCANNER_ATTR_CACHE, cache), VI_SUCCESS)
        << TakeError(vi_).second;
    const Answer before = range(vi_);
    ASSERT_EQ(before.status, VI_SUCCESS) << TakeError(vi_).second;
    harness_.sim().Inject(
        sim::Fault(sim::FaultKind::kEmptyPayload).OnCode(kPutRange).OnNode(kDmmNode));
    EXPECT_EQ(ZELKScanner_SetAttributeViReal64(vi_, "", ZELKSCANNER_ATTR_DMM_RANGE, 123456),
              kUnexpected);
    const std::string text = TakeError(vi_).second;
    EXPECT_NE(text.find(kUnexpectedText), std::string::npos) << text;
    EXPECT_EQ(QueuedErrors(vi_), std::vector<ViInt32>{kUnexpectedCode});
    const Answer after = range(vi_);
    EXPECT_EQ(after.status, VI_SUCCESS) << TakeError(vi_).second;
    EXPECT_EQ(after.value, before.value);
  }
}

// The scan status that the scan's state and arm count read while a scan runs.
TEST_F(CutReplySimTest, TheScanStatusOfARunningScan) {
  AddEndlessScan();
  ASSERT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
  const auto running = [](const std::string& state) {
    const int value = std::stoi(state);
    return value >= ZELKSCANNER_VAL_SCAN_STATE_WAITING_FOR_ARM &&
           value <= ZELKSCANNER_VAL_SCAN_STATE_WAITING_FOR_TRIGGER;
  };
  const auto counted = [](const std::string& count) { return std::stoi(count) >= 0; };
  CheckCuts({
      {"the scan state", sim::code::kScanStatus, kDmmNode, Int32(ZELKSCANNER_ATTR_SCAN_STATE),
       kUnexpected, kUnexpectedText, sim::FaultKind::kWithStatus, running},
      {"the arm count", sim::code::kScanStatus, kDmmNode, Int32(ZELKSCANNER_ATTR_CURRENT_ARM_COUNT),
       kUnexpected, kUnexpectedText, sim::FaultKind::kWithStatus, counted},
  });
  // A reply that stops before the three reserved words that end it holds all there is to read.
  harness_.sim().SetHandler(sim::Scope::kDmm, sim::code::kScanStatus, [](sim::Call& call) {
    call.out.U8(0xFF).I32(3).I32(1).I32(4).I32(0);  // scanning, its state, step, arm count, error
  });
  EXPECT_EQ(Int32(ZELKSCANNER_ATTR_SCAN_STATE)(vi_).value,
            std::to_string(ZELKSCANNER_VAL_SCAN_STATE_SCANNING));
  EXPECT_EQ(Int32(ZELKSCANNER_ATTR_CURRENT_ARM_COUNT)(vi_).value, "4");
  EXPECT_EQ(ZELKScanner_Abort(vi_), VI_SUCCESS) << TakeError(vi_).second;
}

// An identification that stops after its serial number: the serial numbers ask no more of it,
// while the model and the inventory, which show its second text, fail.
TEST_F(CutReplySimTest, AnIdentificationThatStopsAfterItsSerialNumber) {
  const Call serials = Text(ZELKSCANNER_ATTR_SERIAL_NUMBER);
  const Answer whole = serials(vi_);
  ASSERT_EQ(whole.status, VI_SUCCESS) << TakeError(vi_).second;
  harness_.sim().SetHandler(sim::Scope::kModules, sim::code::kIdentification, [](sim::Call& call) {
    call.out.Text(call.node_state.module->serial_number);
  });
  const Answer cut = serials(vi_);
  EXPECT_EQ(cut.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(cut.value, whole.value);
  for (const ViAttr shown :
       {ZELKSCANNER_ATTR_INSTRUMENT_MODEL, ZELKSCANNER_ATTR_SYSTEM_INVENTORY}) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(Text(shown)(vi_).status, kUnexpected);
    EXPECT_NE(TakeError(vi_).second.find(kUnexpectedText), std::string::npos);
  }
}

// The scan-error check of a Read that ran out of time (a Read of 1 on the empty memory, 100 ms),
// and of a Read that took no reading (a Read of 0): a scan error found explains the missing
// readings, and a check that fails, whether its reply was cut or its link was lost, leaves the
// Read no answer either. Either way the Read returns that code and queues it alone: one failed
// call, one entry. A check that finds nothing leaves the time-out, queued alone. A cut reply is no
// "no error", and it leaves nothing behind: the same Read after it is as it was without the cut.
// Each row on a mainframe of its own, whose modules stand idle; a scan error is the engine's after
// its scan.
TEST(CutReplyReadCheckTest, AReadQueuesTheCodeItReturnsAndNothingElse) {
  constexpr auto kMuxScanError = static_cast<std::int32_t>(0x80018009);
  constexpr auto kDmmScanError = static_cast<std::int32_t>(0x8002800D);
  constexpr auto kTimeOut = static_cast<ViInt32>(0x80020001);
  constexpr auto kCut = static_cast<ViInt32>(0x80047059);
  constexpr auto kLinkLost = static_cast<ViInt32>(0xBAAD0011);
  using Harness = testing_support::SimHarness;
  const auto cut = [](int node, sim::FaultKind kind) {
    return [=](Harness& h) {
      sim::Fault fault = sim::Fault(kind).OnCode(sim::code::kScanStatus).OnNode(node);
      if (kind == sim::FaultKind::kWithStatus) fault.WithStatus(0);
      h.sim().Inject(fault);
    };
  };
  const auto nothing = [](Harness&) {};
  const auto scan_error = [](int node, std::int32_t error) {
    return [=](Harness& h) {
      h.sim().Modify([&](sim::Instrument& instrument) {
        instrument.nodes[static_cast<std::size_t>(node)].scan->scan_error = error;
      });
    };
  };
  struct Case {
    const char* what;
    ViInt32 count;
    std::function<void(Harness&)> fault;
    ViStatus status;
    const char* text;
    ViInt32 queued;     // the one entry
    bool once = false;  // the fault passes: the same Read again is as without it
  };
  const Case cases[] = {
      {"out of time, nothing found", 1, nothing, kDriverSpecific, kMaxTimeText, kTimeOut, true},
      {"out of time, the DMM's scan status cut", 1, cut(kDmmNode, sim::FaultKind::kWithStatus),
       kUnexpected, kUnexpectedText, kCut, true},
      {"out of time, the DMM's scan status a payload of no bytes", 1,
       cut(kDmmNode, sim::FaultKind::kEmptyPayload), kUnexpected, kUnexpectedText, kCut, true},
      {"out of time, slot 3's scan status cut", 1, cut(kMuxNode, sim::FaultKind::kWithStatus),
       kUnexpected, kUnexpectedText, kCut, true},
      {"out of time, slot 3's scan error", 1, scan_error(kMuxNode, kMuxScanError), kDriverSpecific,
       "0x80018009", kMuxScanError},
      {"out of time, the DMM's scan error", 1, scan_error(kDmmNode, kDmmScanError), kDriverSpecific,
       "0x8002800d", kDmmScanError},
      {"out of time, the link closed in the DMM's scan status", 1,
       cut(kDmmNode, sim::FaultKind::kCloseMidFrame), kDriverSpecific,
       "0xbaad0011 : Network connection was lost.", kLinkLost},
      {"no reading, the DMM's scan status cut", 0, cut(kDmmNode, sim::FaultKind::kWithStatus),
       kUnexpected, kUnexpectedText, kCut, true},
      {"no reading, slot 3's scan error", 0, scan_error(kMuxNode, kMuxScanError), kDriverSpecific,
       "0x80018009", kMuxScanError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness harness;
    std::string resource = harness.resource();
    ViSession vi = 0;
    ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "", &vi), VI_SUCCESS)
        << TakeError(0).second;
    const auto read = [&] {
      double data[4];
      double seconds[4];
      double fractions[4];
      ViInt32 actual[3] = {-1, -1, -1};
      return ZELKScanner_Read(vi, 100, c.count, 4, data, &actual[0], 4, seconds, &actual[1], 4,
                              fractions, &actual[2]);
    };
    c.fault(harness);
    EXPECT_EQ(read(), c.status);
    const std::string text = TakeError(vi).second;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    // The whole queue: once it is empty, the error query asks the modules, which fails on a lost
    // link.
    std::vector<ViInt32> queued;
    for (ViInt32 code = -1; queued.size() < 10;) {
      char message[256] = "untouched";
      if (ZELKScanner_error_query(vi, &code, message) != VI_SUCCESS || code == 0) break;
      queued.push_back(code);
    }
    EXPECT_EQ(queued, std::vector<ViInt32>{c.queued});
    if (c.once) {
      const bool timed_out = c.count != 0;
      EXPECT_EQ(read(), timed_out ? kDriverSpecific : VI_SUCCESS);
      if (timed_out) {
        EXPECT_EQ(TakeError(vi).second, kMaxTimeText);
      }
    }
    EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS);
  }
}

// The module's next error and its error count, with an error queued on the multiplexer: a cut
// reply fails the error query and the status poll, and the error stays queued for the next.
TEST_F(CutReplySimTest, TheErrorReadersKeepTheModulesError) {
  constexpr std::int32_t kModuleError = static_cast<std::int32_t>(0x80010002);
  constexpr ViInt32 kUnexpectedCode = static_cast<ViInt32>(0x80047059);

  harness_.sim().PushError(kMuxNode, kModuleError);
  harness_.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                            .WithStatus(0)
                            .OnCode(sim::code::kNextError)
                            .OnNode(kMuxNode));
  ViInt32 code = -1;
  char message[256] = "untouched";
  EXPECT_EQ(ZELKScanner_error_query(vi_, &code, message), kUnexpected);
  EXPECT_NE(TakeError(vi_).second.find(kUnexpectedText), std::string::npos);
  EXPECT_EQ(QueuedErrors(vi_), (std::vector<ViInt32>{kUnexpectedCode, kModuleError}));

  ASSERT_EQ(
      ZELKScanner_SetAttributeViBoolean(vi_, "", ZELKSCANNER_ATTR_QUERY_INSTRUMENT_STATUS, VI_TRUE),
      VI_SUCCESS)
      << TakeError(vi_).second;
  harness_.sim().PushError(kMuxNode, kModuleError);
  harness_.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                            .WithStatus(0)
                            .OnCode(sim::code::kErrorCount)
                            .OnNode(kMuxNode));
  const Call range = Real64(ZELKSCANNER_ATTR_DMM_RANGE);
  EXPECT_EQ(range(vi_).status, kUnexpected);
  EXPECT_NE(TakeError(vi_).second.find(kUnexpectedText), std::string::npos);
  EXPECT_EQ(range(vi_).status, ZELKSCANNER_ERROR_INSTRUMENT_STATUS);
  ASSERT_EQ(ZELKScanner_SetAttributeViBoolean(vi_, "", ZELKSCANNER_ATTR_QUERY_INSTRUMENT_STATUS,
                                              VI_FALSE),
            VI_SUCCESS)
      << TakeError(vi_).second;
  EXPECT_EQ(QueuedErrors(vi_), (std::vector<ViInt32>{kUnexpectedCode, kModuleError}));
}

// The opening meets a cut reply: the route destination list, which the system module answers
// twice (for its LXI events, then for its route destinations), a DMM setting that the opening
// reads into its cache and the relay words that the switch reads back; or a reply of a request
// that reads no value (the DMM's slot opening, a switch module's trigger route, its file open)
// cut to a payload of no bytes, without its status word. The opening fails naming the request and
// the slot, leaves no slot open, and opens and scans with the reply whole. The firmware revision
// that the driver object reads once the library's opening is done fails it as the attribute's get
// does.
TEST(CutReplyOpeningTest, TheOpeningFailsNamingTheSlotAndTheRequest) {
  struct Case {
    const char* what;
    std::uint32_t code;
    int node;
    int skip;
    const char* request;  // named in the failure; null: a failure of its own
    sim::FaultKind cut = sim::FaultKind::kWithStatus;  // or kEmptyPayload: no status word
  };
  const Case cases[] = {
      {"the route destination list, 1st reply", kRouteDestinationList, kSystemNode, 0,
       "route destination list"},
      {"the route destination list, 2nd reply", kRouteDestinationList, kSystemNode, 1,
       "route destination list"},
      {"a DMM setting", kFunction, kDmmNode, 0, "Function"},
      {"the relay words", kReadRelayWords, kMuxNode, 0, "read relay words"},
      {"the firmware revision", sim::code::kFirmwareRevision, kMainframeNode, 0, nullptr},
      {"the DMM's slot opening, a payload of no bytes", sim::code::kOpenSlot, kDmmNode, 0,
       "open slot", sim::FaultKind::kEmptyPayload},
      {"a trigger route, a payload of no bytes", sim::code::kSetTriggerRoute, kMuxNode, 0,
       "set trigger route", sim::FaultKind::kEmptyPayload},
      {"a switch module's file open, a payload of no bytes", sim::code::kFileOpen, kMainframeNode,
       0, "file open", sim::FaultKind::kEmptyPayload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::SimHarness harness;
    std::string resource = harness.resource();
    harness.sim().Inject(
        sim::Fault(c.cut).WithStatus(0).OnCode(c.code).OnNode(c.node).Skipping(c.skip));
    ViSession vi = 0;
    EXPECT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "", &vi),
              c.request != nullptr ? kDriverSpecific : kUnexpected);
    const std::string expected = c.request == nullptr
                                     ? kUnexpectedText
                                     : std::string("Error 'the ") + c.request + " reply of slot " +
                                           std::to_string(c.node) + " of " + harness.address() +
                                           " stopped before its value'";
    const std::string text = TakeError(0).second;
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    for (int node = 0; node <= 8; ++node) EXPECT_FALSE(harness.sim().InUse(node)) << node;

    ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "", &vi), VI_SUCCESS)
        << TakeError(0).second;
    EXPECT_EQ(ZELKScanner_Add(vi, "3!CH1->3!COM", ""), VI_SUCCESS) << TakeError(vi).second;
    EXPECT_EQ(ZELKScanner_Initiate(vi), VI_SUCCESS) << TakeError(vi).second;
    EXPECT_EQ(ZELKScanner_WaitForScanComplete(vi, 5000), VI_SUCCESS) << TakeError(vi).second;
    EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS);
  }
}

// A route destination list without payload is the default list, as every reader of a list takes
// it: the opening keeps it. The instrument's own lines are then unknown, so a start fails.
TEST(CutReplyOpeningTest, ARouteDestinationListWithoutPayloadGivesTheDefaultList) {
  testing_support::SimHarness harness;
  std::string resource = harness.resource();
  harness.sim().Inject(
      sim::Fault(sim::FaultKind::kNoPayload).OnCode(kRouteDestinationList).Skipping(1));
  ViSession vi = 0;
  ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "", &vi), VI_SUCCESS)
      << TakeError(0).second;
  EXPECT_EQ(ZELKScanner_Add(vi, "3!CH1->3!COM", ""), VI_SUCCESS) << TakeError(vi).second;
  EXPECT_EQ(ZELKScanner_Initiate(vi), ZELKSCANNER_ERROR_UNKNOWN_NAME_IN_SELECTOR);
  EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS);
}

}  // namespace
}  // namespace cut_reply_sim_test
