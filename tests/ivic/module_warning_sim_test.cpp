// A module's warning (a positive status word in its reply, its values kept) through the IVI-C
// functions against the simulated instrument: the step it answers counts as done and the value it
// carries is used, so every module starts and routes, a scanning flag counts and discovery keeps
// the slot; the call goes on to its end, and a later failure of the same call (a reply lost, a
// refusal, slots whose trigger routes differ) fails it as it would without the warning. A lost
// reply costs the link's time-out (about 25 s; no option or attribute lowers it), so those rows
// are few.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/faults.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "sim/scan_hooks.h"
#include "tests/ivic/sim_session.h"
#include "tests/support/sim_harness.h"

namespace module_warning_sim_test {
namespace {

using ivic_test::TakeError;
using sim::code::kGetTriggerRoute;
using sim::code::kIsScanning;
using sim::code::kStartScan;

constexpr std::uint32_t kClearList = sim::code::kClearScanList;
constexpr std::uint32_t kModuleType = sim::code::kModuleType;
constexpr std::int32_t kPrimaryInput = 3;     // the trigger role of the step handshake
constexpr std::int32_t kWarned = 0x00010005;  // a switch module's warning
constexpr auto kRefused = static_cast<std::int32_t>(0x8000800B);
constexpr ViStatus kFailed = ZELKSCANNER_ERROR_DRIVER_SPECIFIC;
constexpr auto kLinkTimeOut = static_cast<ViInt32>(0xBAAD001A);
constexpr auto kSlotsInconsistent = static_cast<ViInt32>(0xFFFF401D);

sim::Fault Warns(std::uint32_t code, int node) {
  return sim::Fault(sim::FaultKind::kWarning).WithStatus(kWarned).OnCode(code).OnNode(node);
}
sim::Fault Lost(std::uint32_t code, int node) {
  return sim::Fault(sim::FaultKind::kWithhold).OnCode(code).OnNode(node);
}
sim::Fault Refuses(std::uint32_t code, int node) {
  return sim::Fault(sim::FaultKind::kWithStatus).WithStatus(kRefused).OnCode(code).OnNode(node);
}

// What the session holds when the faults are set.
enum class Before {
  kOpening,            // nothing: the faults meet the session's opening
  kList,               // a list of multiplexer channels 1 and 2 measured as VOLTS, not started
  kEndedScan,          // that list run to its end
  kEndlessScan,        // that list running until aborted
  kEndedSwitchScan,    // a list of the multiplexer's relays alone run to its end
  kEndlessSwitchScan,  // that list running until aborted
};

// The call the faults meet.
enum class Call { kOpening, kInitiate, kAbort, kIsScanning, kScanState };

struct WarningCase {
  const char* name;
  std::vector<int> slots;  // the chassis's modules besides the system module
  Before before;
  std::vector<sim::Fault> faults;
  Call call;
  ViStatus status = VI_SUCCESS;
  ViInt32 error = 0;         // the failure GetError names and the queue holds once
  const char* output = "";   // what the call's output holds afterwards
  bool other_route = false;  // another program left slot 4's PrimaryInput on line 3
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

const std::vector<int> kDefault = {2, 3, 4, 5, 7, 8};
const std::vector<int> kSwitchesAlone = {3, 4, 5};

const WarningCase kCases[] = {
    {"NoFault", kDefault, Before::kList, {}, Call::kInitiate},
    // The start: the list clear, the trigger-route check and the start of every switch slot.
    {"ClearWarnsOnTheFirstSlot", kDefault, Before::kList, {Warns(kClearList, 3)}, Call::kInitiate},
    {"ClearWarnsOnALaterSlot", kDefault, Before::kList, {Warns(kClearList, 8)}, Call::kInitiate},
    {"ClearWarnsAndALaterClearIsLost",
     kDefault,
     Before::kList,
     {Warns(kClearList, 3), Lost(kClearList, 5)},
     Call::kInitiate,
     kFailed,
     kLinkTimeOut},
    {"RouteReadWarnsOnTheFirstSlot",
     kDefault,
     Before::kList,
     {Warns(kGetTriggerRoute, 3)},
     Call::kInitiate},
    {"RouteReadWarnsOnALaterSlot",
     kDefault,
     Before::kList,
     {Warns(kGetTriggerRoute, 7).Skipping(3)},
     Call::kInitiate},
    {"RouteReadWarnsAndALaterOneIsLost",
     kDefault,
     Before::kList,
     {Warns(kGetTriggerRoute, 3), Lost(kGetTriggerRoute, 5)},
     Call::kInitiate,
     kFailed,
     kLinkTimeOut},
    {"RouteReadWarnsAndAnotherSlotsRouteDiffers",
     kDefault,
     Before::kList,
     {Warns(kGetTriggerRoute, 3)},
     Call::kInitiate,
     kFailed,
     kSlotsInconsistent,
     "",
     true},
    {"RouteReadRefusedAndALaterOneWarns",
     kDefault,
     Before::kList,
     {Refuses(kGetTriggerRoute, 3), Warns(kGetTriggerRoute, 4)},
     Call::kInitiate,
     kFailed,
     kRefused},
    {"StartWarnsOnTheFirstSlot", kDefault, Before::kList, {Warns(kStartScan, 3)}, Call::kInitiate},
    // Whether a scan runs: the flag of a warned reply counts, a later lost reply still fails.
    {"AbortWhileAScanStateWarnsAndALaterOneIsLost",
     kDefault,
     Before::kEndlessScan,
     {Warns(kIsScanning, 3), Lost(kIsScanning, 5)},
     Call::kAbort,
     kFailed,
     kLinkTimeOut},
    {"IsScanningAfterTheEndWarnsAndALaterOneIsLost",
     kDefault,
     Before::kEndedScan,
     {Warns(kIsScanning, 3), Lost(kIsScanning, 5)},
     Call::kIsScanning,
     kFailed,
     kLinkTimeOut,
     "77"},
    // (While a module answers that it scans, a scan is known to run whatever another's answer.)
    {"ScanStateWithoutTheDmmAfterTheEndWarnsAndALaterOneIsLost",
     kSwitchesAlone,
     Before::kEndedSwitchScan,
     {Warns(kIsScanning, 3), Lost(kIsScanning, 5)},
     Call::kScanState,
     kFailed,
     kLinkTimeOut,
     "-12345"},
    {"IsScanningOfTheOnlyModuleWarns",
     {3},
     Before::kEndlessSwitchScan,
     {Warns(kIsScanning, 3)},
     Call::kIsScanning,
     VI_SUCCESS,
     0,
     "1"},
    // The discovery that selects the slots keeps a warned slot and the ones after it; the check
    // of the connected slots takes a warned type; a warned open opens its slot.
    {"OpeningWhileTheMultiplexersTypeWarns",
     kDefault,
     Before::kOpening,
     {Warns(kModuleType, 3)},
     Call::kOpening},
    {"OpeningWhileTheMatrixsTypeWarns",
     kDefault,
     Before::kOpening,
     {Warns(kModuleType, 4)},
     Call::kOpening},
    {"OpeningWhileTheMultiplexersCheckedTypeWarns",
     kDefault,
     Before::kOpening,
     {Warns(kModuleType, 3).Skipping(1)},
     Call::kOpening},
    {"OpeningWhileTheMultiplexersOpenWarns",
     kDefault,
     Before::kOpening,
     {Warns(sim::code::kOpenSlot, 3)},
     Call::kOpening},
    {"OpeningWhileTheDmmsOpenWarns",
     kDefault,
     Before::kOpening,
     {Warns(sim::code::kOpenSlot, kDmmNode)},
     Call::kOpening},
};

// What a call returned, and what its output holds afterwards ("" for a call without one).
struct Outcome {
  ViStatus status;
  std::string output;
};

// "0xbaad001a", as the error texts write a code.
std::string HexCode(ViInt32 code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
  return text;
}

class ModuleWarningSimTest : public ::testing::TestWithParam<WarningCase> {
 protected:
  ModuleWarningSimTest() : harness_(ivic_test::Chassis(GetParam().slots)) {}

  void TearDown() override {
    if (vi_ == 0) return;
    (void)ZELKScanner_Abort(vi_);  // a running scan ends with the test, whatever it reports
    EXPECT_EQ(ZELKScanner_close(vi_), VI_SUCCESS) << TakeError(vi_).second;
  }

  ViStatus Open() {
    std::string resource = harness_.resource();
    return ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "", &vi_);
  }

  void Expect(ViStatus status) { ASSERT_EQ(status, VI_SUCCESS) << TakeError(vi_).second; }

  // Sets the session up as `before` says.
  void Prepare(Before before) {
    const bool switches_alone =
        before == Before::kEndedSwitchScan || before == Before::kEndlessSwitchScan;
    if (switches_alone) {
      for (const char* step : {"3!CH1->3!COM", "~3!CH1->3!COM"}) {
        ASSERT_NO_FATAL_FAILURE(Expect(ZELKScanner_Add(vi_, step, "")));
      }
    } else {
      ASSERT_NO_FATAL_FAILURE(Expect(ZELKScanner_SetAttributeViInt32(
          vi_, "", ZELKSCANNER_ATTR_DMM_FUNCTION, ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS)));
      ASSERT_NO_FATAL_FAILURE(Expect(ZELKScanner_DmmConfigurationSave(vi_, "VOLTS")));
      for (const char* step : {"3!CH1=VOLTS", "3!CH2=VOLTS"}) {
        ASSERT_NO_FATAL_FAILURE(Expect(ZELKScanner_Add(vi_, "", step)));
      }
    }
    if (before == Before::kEndlessScan || before == Before::kEndlessSwitchScan) {
      ASSERT_NO_FATAL_FAILURE(
          Expect(ZELKScanner_SetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT, 0)));
    }
    if (before != Before::kList) {
      ASSERT_NO_FATAL_FAILURE(Expect(ZELKScanner_Initiate(vi_)));
    }
    if (before == Before::kEndedScan || before == Before::kEndedSwitchScan) {
      ASSERT_NO_FATAL_FAILURE(Expect(ZELKScanner_WaitForScanComplete(vi_, 5000)));
    }
  }

  Outcome Run(Call call) {
    switch (call) {
      case Call::kInitiate:
        return {ZELKScanner_Initiate(vi_), ""};
      case Call::kAbort:
        return {ZELKScanner_Abort(vi_), ""};
      case Call::kIsScanning: {
        ViBoolean scanning = 77;
        const ViStatus status =
            ZELKScanner_GetAttributeViBoolean(vi_, "", ZELKSCANNER_ATTR_IS_SCANNING, &scanning);
        return {status, std::to_string(scanning)};
      }
      case Call::kScanState: {
        ViInt32 state = -12345;
        const ViStatus status =
            ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_SCAN_STATE, &state);
        return {status, std::to_string(state)};
      }
      case Call::kOpening:
        break;
    }
    return {Open(), ""};
  }

  // Whether a start request reached a module since the requests were cleared, or an engine runs.
  bool Started() {
    for (const sim::RecordedRequest& r : harness_.sim().requests()) {
      if (r.code == kStartScan || r.code == sim::dmm_code::kInitiate) return true;
    }
    return !sim::RunningScanEngines(harness_.sim()).empty();
  }

  // The first two readings of the running or ended scan.
  std::vector<double> ReadTwo() {
    std::vector<double> data(2), seconds(2), fractions(2);
    ViInt32 actual[3] = {-1, -1, -1};
    EXPECT_EQ(ZELKScanner_Read(vi_, 5000, 2, 2, data.data(), &actual[0], 2, seconds.data(),
                               &actual[1], 2, fractions.data(), &actual[2]),
              VI_SUCCESS)
        << TakeError(vi_).second;
    data.resize(static_cast<std::size_t>(std::max(actual[0], 0)));
    return data;
  }

  // Another program's trigger route on the matrix of slot 4, in place of the one returned.
  sim::TriggerRoute SetSlot4PrimaryInput(sim::TriggerRoute route) {
    sim::TriggerRoute held;
    harness_.sim().Modify([&](sim::Instrument& instrument) {
      held = std::exchange(instrument.nodes[4].scan->routes[kPrimaryInput - 1], route);
    });
    return held;
  }

  testing_support::SimHarness harness_;
  ViSession vi_ = 0;
  sim::TriggerRoute held_route_;
};

TEST_P(ModuleWarningSimTest, TheStepGoesOnAndALaterFailureStillFailsTheCall) {
  const WarningCase& c = GetParam();
  Outcome got{VI_SUCCESS, ""};
  if (c.call == Call::kOpening) {
    for (const sim::Fault& fault : c.faults) harness_.sim().Inject(fault);
    got.status = Open();
    ASSERT_EQ(got.status, VI_SUCCESS) << TakeError(0).second;
    // Every switch module was kept: the model text names the first and the last.
    char model[512] = "";
    Expect(ZELKScanner_GetAttributeViString(vi_, "", ZELKSCANNER_ATTR_INSTRUMENT_MODEL,
                                            sizeof model, model));
    EXPECT_NE(std::string(model).find("(3) KQ5417-7713"), std::string::npos) << model;
    EXPECT_NE(std::string(model).find("(8) KQ5417-7760"), std::string::npos) << model;
    ASSERT_NO_FATAL_FAILURE(Prepare(Before::kList));
  } else {
    ASSERT_EQ(Open(), VI_SUCCESS) << TakeError(0).second;
    ASSERT_NO_FATAL_FAILURE(Prepare(c.before));
    if (c.other_route) held_route_ = SetSlot4PrimaryInput(sim::TriggerRoute{1003, 0});
    harness_.sim().ClearRequests();
    for (const sim::Fault& fault : c.faults) harness_.sim().Inject(fault);
    got = Run(c.call);
  }

  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.output, c.output);
  const std::vector<ViInt32> queued = ivic_test::QueuedErrors(vi_);
  if (c.status < VI_SUCCESS) {
    const auto [code, text] = TakeError(vi_);
    EXPECT_EQ(code, c.status);
    EXPECT_NE(text.find(HexCode(c.error)), std::string::npos) << text;
    EXPECT_EQ(std::count(queued.begin(), queued.end(), c.error), 1)
        << testing::PrintToString(queued);
    // A start that failed started nothing.
    if (c.call == Call::kInitiate) {
      EXPECT_FALSE(Started());
    }
  } else if (!c.faults.empty()) {
    // The warning is the call's note: queued once, the call itself a success.
    EXPECT_EQ(queued, std::vector<ViInt32>{kWarned});
  }

  // The scan measures through the multiplexer's channels: the relays were routed (unrouted, the
  // DMM reads 1.25).
  if (c.slots != kDefault) return;
  if (c.call != Call::kInitiate || c.status < VI_SUCCESS) {
    (void)ZELKScanner_Abort(vi_);  // whatever ran before
    harness_.sim().ClearFaults();
    if (c.other_route) SetSlot4PrimaryInput(held_route_);
    ASSERT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
  }
  EXPECT_EQ(ReadTwo(), (std::vector<double>{30017, 30018}));
}

INSTANTIATE_TEST_SUITE_P(ModuleWarnings, ModuleWarningSimTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WarningCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace module_warning_sim_test
