// A lost reply to the scan-state query while a scan runs, through the IVI-C functions against the
// simulated instrument. Unless another module says that it scans, whether a scan runs is then not
// known: the call that asked fails with the query's status once the link's time-out has passed
// (about 25 s; no option or attribute lowers it, so the rows are few), reads the failure neither as
// "no scan" nor as "idle", and touches nothing on the instrument. The scan runs on, and the next
// query says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/mainframe.h"
#include "sim/scan_hooks.h"
#include "tests/ivic/sim_session.h"
#include "tests/support/sim_harness.h"

namespace scan_state_sim_test {
namespace {

using ivic_test::TakeError;

constexpr std::uint32_t kScanStateQuery = 0x7FFF001A;  // whether the module's engine runs
constexpr int kMuxNode = 3;
constexpr const char* kLinkTimeOut = "Driver error code 0xbaad001a : Network timeout.";

// The default chassis cut to four slots: its system module (slot 1) and the modules of `kept`
// (its slots 2 to 4: the DMM, the 16-channel multiplexer, the 4x8 matrix); the other slots empty.
sim::Mainframe Chassis(const std::vector<int>& kept) { return ivic_test::Chassis(kept, 4); }

using Steps = std::vector<std::pair<const char*, const char*>>;  // setup and sweep phases
const Steps kSwitchSteps = {{"3!CH1->3!COM", ""}, {"~3!CH1->3!COM", ""}};
const Steps kDmmSteps = {{"", "2!MEAS"}, {"", "2!MEAS"}};

// What a call returned, and what its output holds afterwards ("" for a call without one).
struct Outcome {
  ViStatus status;
  std::string output;
};

Outcome GetIsScanning(ViSession vi) {
  ViBoolean scanning = 77;
  const ViStatus status =
      ZELKScanner_GetAttributeViBoolean(vi, "", ZELKSCANNER_ATTR_IS_SCANNING, &scanning);
  return {status, std::to_string(scanning)};
}

Outcome GetScanState(ViSession vi) {
  ViInt32 state = -12345;
  const ViStatus status =
      ZELKScanner_GetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_SCAN_STATE, &state);
  return {status, std::to_string(state)};
}

Outcome Initiate(ViSession vi) { return {ZELKScanner_Initiate(vi), ""}; }

Outcome AddStep(ViSession vi) { return {ZELKScanner_Add(vi, "3!CH2->3!COM", ""), ""}; }

struct LostReplyCase {
  const char* name;
  std::vector<int> slots;  // the chassis: the system module and the modules of these slots
  Steps steps;             // a list that runs until aborted
  int lost_node;           // the module whose reply to the scan-state query is lost
  std::function<Outcome(ViSession)> call;
  ViStatus status;     // a failure: 0xBFFA4001 naming the link's time-out
  const char* output;  // what the call's output holds afterwards
};

void PrintTo(const LostReplyCase& c, std::ostream* out) { *out << c.name; }

constexpr ViStatus kFailed = ZELKSCANNER_ERROR_DRIVER_SPECIFIC;

const LostReplyCase kCases[] = {
    // A failed get leaves its output as the caller had it.
    {"IsScanning", {3}, kSwitchSteps, kMuxNode, GetIsScanning, kFailed, "77"},
    // The scan guards refuse: no second start, no step added to the running scan's list.
    {"Initiate", {3}, kSwitchSteps, kMuxNode, Initiate, kFailed, ""},
    {"Add", {3}, kSwitchSteps, kMuxNode, AddStep, kFailed, ""},
    // Not "requires a scan to be in progress" (0x8007400e): that is what is not known.
    {"ScanState", {3}, kSwitchSteps, kMuxNode, GetScanState, kFailed, "-12345"},
    // The matrix of slot 4 scans with the multiplexer and answers: a scan runs.
    {"AnotherModuleScans", {3, 4}, kSwitchSteps, kMuxNode, GetIsScanning, VI_SUCCESS, "1"},
    // The DMM's engine is asked as the switch modules' are.
    {"DmmIsScanning", {2}, kDmmSteps, ivic_test::kDmmNode, GetIsScanning, kFailed, "77"},
};

ViBoolean IsScanning(ViSession vi) {
  ViBoolean scanning = 77;
  EXPECT_EQ(ZELKScanner_GetAttributeViBoolean(vi, "", ZELKSCANNER_ATTR_IS_SCANNING, &scanning),
            VI_SUCCESS)
      << TakeError(vi).second;
  return scanning;
}

std::string List(ViSession vi) {
  char list[256] = "untouched";
  EXPECT_EQ(ZELKScanner_GetAttributeViString(vi, "", ZELKSCANNER_ATTR_LIST, sizeof list, list),
            VI_SUCCESS)
      << TakeError(vi).second;
  return list;
}

class ScanStateSimTest : public ::testing::TestWithParam<LostReplyCase> {
 protected:
  ScanStateSimTest() : harness_(Chassis(GetParam().slots)) {}

  void SetUp() override {
    std::string resource = harness_.resource();
    ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "", &vi_), VI_SUCCESS)
        << TakeError(0).second;
  }
  void TearDown() override {
    EXPECT_EQ(ZELKScanner_Abort(vi_), VI_SUCCESS) << TakeError(vi_).second;
    EXPECT_EQ(ZELKScanner_close(vi_), VI_SUCCESS) << TakeError(vi_).second;
  }

  testing_support::SimHarness harness_;
  ViSession vi_ = 0;
};

TEST_P(ScanStateSimTest, WhatTheCallReportsAndTheScanRunsOn) {
  const LostReplyCase& c = GetParam();
  for (const auto& [setup, sweep] : c.steps) {
    ASSERT_EQ(ZELKScanner_Add(vi_, setup, sweep), VI_SUCCESS) << TakeError(vi_).second;
  }
  ASSERT_EQ(ZELKScanner_SetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT, 0),
            VI_SUCCESS)
      << TakeError(vi_).second;
  ASSERT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
  ASSERT_EQ(IsScanning(vi_), VI_TRUE);
  const std::string list = List(vi_);
  const std::vector<int> running = sim::RunningScanEngines(harness_.sim());
  ASSERT_FALSE(running.empty());

  harness_.sim().ClearRequests();
  harness_.sim().Inject(
      sim::Fault(sim::FaultKind::kWithhold).OnCode(kScanStateQuery).OnNode(c.lost_node));
  const Outcome got = c.call(vi_);
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.output, c.output);
  if (c.status < VI_SUCCESS) {
    const auto [code, text] = TakeError(vi_);
    EXPECT_EQ(code, c.status);
    EXPECT_NE(text.find(kLinkTimeOut), std::string::npos) << text;
  }
  // Nothing but the query reached the instrument: no list, no start, no abort.
  for (const sim::RecordedRequest& r : harness_.sim().requests()) {
    EXPECT_EQ(r.code, kScanStateQuery)
        << "a request of code 0x" << std::hex << r.code << " to node " << std::dec << int{r.node};
  }

  EXPECT_EQ(IsScanning(vi_), VI_TRUE);
  EXPECT_EQ(sim::RunningScanEngines(harness_.sim()), running);
  EXPECT_EQ(List(vi_), list);
}

INSTANTIATE_TEST_SUITE_P(LostScanStateReply, ScanStateSimTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LostReplyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace scan_state_sim_test
