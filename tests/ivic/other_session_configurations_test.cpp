// A scan step that routes a channel to the DMM takes its route from the configuration as the
// instrument holds it when the step is added, also when another session on the same mainframe
// saved, replaced or deleted it after this session had read the configurations' descriptions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/dmm_configurations.h"
#include "sim/faults.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "sim/scan_list.h"
#include "tests/ivic/sim_session.h"

namespace {

using ivic_test::AnyStart;
using ivic_test::DmmListIds;
using ivic_test::HeldId;
using ivic_test::kDmmNode;
using ivic_test::TakeError;

// The route relays of the multiplexer in slot 3, bits 33 to 38 of its relay register: bits 1 to
// 6 of its second word.
constexpr std::uint32_t kDcVoltsRoute = 1u << (33 - 32);
constexpr std::uint32_t kTwoWireOhmsRoute = 1u << (37 - 32);
constexpr std::uint32_t kRouteRelays = 0x7Eu;

// Two sessions on one default mainframe: this one (`vi`), opened with a reset, which saved DCV10
// (DC volts) and then read the configurations' descriptions with a step that named it; and the
// other one (`other`), opened after it without a reset, after which this one resets to scan (the
// reset keeps the descriptions).
class TwoSessions : public ivic_test::TwoPrograms {
 public:
  TwoSessions()
      : TwoPrograms([](ViSession session) {
          Saves(session, "DCV10", ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS);
          EXPECT_EQ(ZELKScanner_Add(session, "", "3!CH1=DCV10"), VI_SUCCESS)
              << TakeError(session).second;
          EXPECT_EQ(ZELKScanner_Clear(session), VI_SUCCESS) << TakeError(session).second;
        }) {}

  // The DMM set to `function` and saved under `name` by `session`.
  static void Saves(ViSession session, const char* name, ViInt32 function) {
    EXPECT_EQ(ZELKScanner_SetAttributeViInt32(session, "", ZELKSCANNER_ATTR_DMM_FUNCTION, function),
              VI_SUCCESS)
        << TakeError(session).second;
    EXPECT_EQ(ZELKScanner_DmmConfigurationSave(session, name), VI_SUCCESS)
        << TakeError(session).second;
  }

  // `session` deletes DCV10 and saves it again, set to `function`.
  static void Replaces(ViSession session, ViInt32 function) {
    EXPECT_EQ(ZELKScanner_DmmConfigurationDelete(session, "DCV10"), VI_SUCCESS);
    Saves(session, "DCV10", function);
  }

  // Runs this session's list to its end: "", or the error text of the call that failed.
  std::string Run() {
    ViStatus status = ZELKScanner_Initiate(vi);
    if (status == VI_SUCCESS) status = ZELKScanner_WaitForScanComplete(vi, 5000);
    return status == VI_SUCCESS ? "" : TakeError(vi).second;
  }

  // The route relays that the list uploaded to slot 3 closes in any of its steps.
  std::uint32_t RouteRelays() {
    std::uint32_t relays = 0;
    const sim::ScanList list = harness_.sim().ScanListOf(3);
    for (const sim::ScanEntry& entry : list.entries()) {
      for (std::size_t i = 0; i < entry.data.size(); ++i) {
        if (entry.index + i == 1) relays |= entry.data[i] & kRouteRelays;
      }
    }
    return relays;
  }

  // The chunks of the DMM's list written since the requests were last cleared.
  int ListsWritten() {
    int written = 0;
    for (const sim::RecordedRequest& r : harness_.sim().requests()) {
      if (r.node == kDmmNode && r.code == sim::code::kScanListChunk) ++written;
    }
    return written;
  }

  // The names whose descriptions the DMM was asked for since the last call.
  std::vector<std::string> DescriptionsAsked() {
    std::vector<std::string> names;
    for (const sim::RecordedRequest& r : harness_.sim().requests()) {
      if (r.node != kDmmNode || r.code != sim::dmm_code::kConfigurationText) continue;
      sim::Reader args(r.args);
      names.push_back(args.Text());
    }
    harness_.sim().ClearRequests();
    return names;
  }
};

// What a call of this session gave: "" for success, else the text of its error.
std::string Outcome(ViSession vi, ViStatus status) {
  return status == VI_SUCCESS ? "" : TakeError(vi).second;
}

TEST(OtherSessionConfigurationsTest, AStepRoutesByTheConfigurationTheInstrumentHoldsNow) {
  const std::string kMissing = "0x80024007 : Named Configuration does not exist";
  struct Case {
    const char* what;
    std::function<void(TwoSessions&)> meanwhile;  // what happens after this session's read
    std::string sweep;        // a step added, or (with a leading "|") a list written whole
    std::string error;        // a part of the error text; "" for success
    std::uint32_t route = 0;  // the route relay a run of the list closes, for success
  };
  const auto other_saves_new = [](TwoSessions& s) {
    TwoSessions::Saves(s.other, "NEWCFG", ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS);
  };
  const auto other_replaces = [](TwoSessions& s) {
    TwoSessions::Replaces(s.other, ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES);
  };
  const auto other_deletes = [](TwoSessions& s) {
    EXPECT_EQ(ZELKScanner_DmmConfigurationDelete(s.other, "DCV10"), VI_SUCCESS);
  };
  const auto nothing = [](TwoSessions&) {};
  const std::vector<Case> cases = {
      {"saved since", other_saves_new, "3!CH1=NEWCFG", "", kDcVoltsRoute},
      {"saved since, in a list", other_saves_new, "|3!CH1=NEWCFG/|3!CH2=NEWCFG", "", kDcVoltsRoute},
      {"saved by no one", nothing, "3!CH1=NOPE", kMissing},
      {"replaced by two-wire ohms", other_replaces, "3!CH1=DCV10", "", kTwoWireOhmsRoute},
      {"deleted", other_deletes, "3!CH1=DCV10", kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoSessions s;
    c.meanwhile(s);
    const bool list = c.sweep.front() == '|';
    const ViStatus added =
        list ? ZELKScanner_SetAttributeViString(s.vi, "", ZELKSCANNER_ATTR_LIST, c.sweep.c_str())
             : ZELKScanner_Add(s.vi, "", c.sweep.c_str());
    const std::string outcome = Outcome(s.vi, added);
    if (!c.error.empty()) {
      EXPECT_NE(outcome.find(c.error), std::string::npos) << outcome;
      char text[128] = "untouched";
      EXPECT_EQ(
          ZELKScanner_GetAttributeViString(s.vi, "", ZELKSCANNER_ATTR_LIST, sizeof text, text),
          VI_SUCCESS);
      EXPECT_STREQ(text, "") << "nothing of the failed step or list is kept";
      continue;
    }
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(s.Run(), "");
    EXPECT_EQ(s.RouteRelays(), c.route);
  }
}

// A description that cannot be read again fails its step with the read's own failure, also for a
// name whose description is held; what is held stays for later steps. Each step that names
// another configuration than the last step routed asks for its description once.
TEST(OtherSessionConfigurationsTest, ADescriptionThatCannotBeReadAgainFailsItsStep) {
  TwoSessions s;
  TwoSessions::Saves(s.other, "NEWCFG", ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES);
  s.harness_.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                              .WithStatus(static_cast<std::int32_t>(0x80028069))
                              .OnNode(kDmmNode)
                              .OnCode(sim::dmm_code::kConfigurationText)
                              .Times(2));
  (void)s.DescriptionsAsked();
  for (const char* step : {"3!CH1=DCV10", "3!CH2=NEWCFG"}) {
    const std::string failed = Outcome(s.vi, ZELKScanner_Add(s.vi, "", step));
    EXPECT_NE(failed.find("0x80028069"), std::string::npos) << step << ": " << failed;
  }
  EXPECT_EQ(s.DescriptionsAsked(), (std::vector<std::string>{"DCV10", "NEWCFG"}));

  // The descriptions read again: the configuration saved since is found. A step that names the
  // configuration of the step before asks nothing.
  ASSERT_EQ(ZELKScanner_Add(s.vi, "", "3!CH1=DCV10"), VI_SUCCESS) << TakeError(s.vi).second;
  ASSERT_EQ(ZELKScanner_Add(s.vi, "", "3!CH2=NEWCFG"), VI_SUCCESS) << TakeError(s.vi).second;
  ASSERT_EQ(ZELKScanner_Add(s.vi, "", "3!CH3=NEWCFG"), VI_SUCCESS) << TakeError(s.vi).second;
  EXPECT_EQ(s.DescriptionsAsked(), (std::vector<std::string>{"DCV10", "NEWCFG"}));
  ASSERT_EQ(s.Run(), "");
  EXPECT_EQ(s.RouteRelays(), kDcVoltsRoute | kTwoWireOhmsRoute);
}

// The text of a start that DCV10's change fails.
constexpr const char* kDcv10Changed =
    "0x8007400f : DMM configuration DCV10 was deleted or now measures through another route";

// This session's start fails naming DCV10 as changed, and starts nothing.
void ExpectStartFailsAsDcv10Changed(TwoSessions& s) {
  EXPECT_EQ(ZELKScanner_Initiate(s.vi), static_cast<ViStatus>(0xBFFA4001));
  const std::string error = TakeError(s.vi).second;
  EXPECT_NE(error.find(kDcv10Changed), std::string::npos) << error;
  EXPECT_FALSE(AnyStart(s.harness_));
}

// A description that cannot be read when the scan starts fails the start with the read's own
// failure: what is held does not stand in for it, nothing starts, and the next start reads it
// again.
TEST(OtherSessionConfigurationsTest, ADescriptionThatCannotBeReadAtTheStartFailsTheStart) {
  TwoSessions s;
  ASSERT_EQ(ZELKScanner_Add(s.vi, "", "3!CH1=DCV10"), VI_SUCCESS) << TakeError(s.vi).second;
  s.harness_.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                              .WithStatus(static_cast<std::int32_t>(0x80028069))
                              .OnNode(kDmmNode)
                              .OnCode(sim::dmm_code::kConfigurationText));
  s.harness_.sim().ClearRequests();
  const std::string failed = Outcome(s.vi, ZELKScanner_Initiate(s.vi));
  EXPECT_NE(failed.find("0x80028069"), std::string::npos) << failed;
  EXPECT_FALSE(AnyStart(s.harness_));
  EXPECT_EQ(s.Run(), "");
  EXPECT_EQ(s.RouteRelays(), kDcVoltsRoute);
}

// A description reply that the link gives twice, the copy with a tag of its own, is taken by the
// session's next description read, of another configuration: that read reads past its own reply
// and asks again, so neither the call that meets the copy nor a call after it fails. The copy
// comes at the start's first read of a two-name list, or held behind the list of configurations
// that a step added reads, before a step that names a configuration new to the session.
TEST(OtherSessionConfigurationsTest, ADescriptionReplyGivenTwiceFailsNoCall) {
  const auto text = sim::dmm_code::kConfigurationText;
  const struct {
    const char* what;
    sim::Fault copy;  // on the first description read after it is given
    bool at_start;    // given once the steps are added, else before
  } cases[] = {
      {"at the start", sim::Fault(sim::FaultKind::kDuplicate).OnNode(kDmmNode).OnCode(text), true},
      {"before a step of a new name",
       sim::Fault(sim::FaultKind::kLateCopy).AfterReplies(1).OnNode(kDmmNode).OnCode(text), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TwoSessions s;
    TwoSessions::Saves(s.other, "OHMS", ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES);
    if (!c.at_start) s.harness_.sim().Inject(c.copy);
    for (const char* step : {"3!CH1=DCV10", "3!CH2=OHMS"}) {
      EXPECT_EQ(Outcome(s.vi, ZELKScanner_Add(s.vi, "", step)), "") << step;
    }
    if (c.at_start) s.harness_.sim().Inject(c.copy);
    EXPECT_EQ(s.Run(), "");
    EXPECT_EQ(s.RouteRelays(), kDcVoltsRoute | kTwoWireOhmsRoute);
    EXPECT_EQ(s.Run(), "") << "the start after it";
  }
}

// Another program that replaces a configuration while this session's start runs, after the
// start read its description and before the DMM's list is written, does not make the scan measure
// through the route of the configuration replaced: the DMM's list loads the configuration by the
// id the start read before the description, which the replacement gave up, so the start or the
// scan fails. The next start finds the configuration changed.
TEST(OtherSessionConfigurationsTest, AReplacementDuringTheStartIsNeverMeasuredThroughTheOldRoute) {
  TwoSessions s;
  ASSERT_EQ(ZELKScanner_Add(s.vi, "", "3!CH1=DCV10"), VI_SUCCESS) << TakeError(s.vi).second;
  const std::int32_t replaced_id = HeldId(s.harness_);
  // The DMM describes DCV10 as it holds it when asked, and answers once it holds another.
  s.harness_.sim().SetHandler(
      sim::Scope::kDmm, sim::dmm_code::kConfigurationText, [replaced_id](sim::Call& call) {
        sim::DmmConfigurationStore& store = sim::DmmConfigurations(call.node_state);
        const sim::DmmConfiguration* found = store.Find(call.args.Text());
        if (found == nullptr) {
          call.status = sim::dmm_configuration_status::kUnknown;
          return;
        }
        call.out.Text(sim::DmmConfigurationText(*found));
        (void)call.WaitUntil(std::chrono::seconds(30), [&] {
          const sim::DmmConfiguration* now = store.Find("DCV10");
          return now != nullptr && now->id != replaced_id;
        });
      });
  s.harness_.sim().ClearRequests();
  ViStatus initiated = VI_SUCCESS;
  std::thread start([&] { initiated = ZELKScanner_Initiate(s.vi); });
  const bool asked = s.harness_.sim().WaitForRequest(std::chrono::seconds(30), kDmmNode,
                                                     sim::dmm_code::kConfigurationText);
  if (asked) TwoSessions::Replaces(s.other, ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES);
  start.join();
  ASSERT_TRUE(asked) << "the start read no description";

  ViStatus scanned = initiated;
  if (scanned == VI_SUCCESS) scanned = ZELKScanner_WaitForScanComplete(s.vi, 5000);
  ViReal64 data[8], seconds[8], fractions[8];
  ViInt32 taken[3] = {0, 0, 0};
  if (scanned == VI_SUCCESS) {
    scanned = ZELKScanner_Read(s.vi, 100, -1, 8, data, &taken[0], 8, seconds, &taken[1], 8,
                               fractions, &taken[2]);
  }
  EXPECT_NE(scanned, VI_SUCCESS) << taken[0] << " readings through the DC volts route";
  (void)TakeError(s.vi);

  EXPECT_NE(s.Run().find("0x8007400f : DMM configuration DCV10 was deleted"), std::string::npos);
}

// Another program that replaces a configuration while an endless scan runs stops the DMM at its
// next load of it (the replacement has another id), and the Read that waits for more readings
// reports why; the switch modules scan on until the abort. The next start checks the replacement
// as any other: one that routes the same way scans, its id in the DMM's list sent again, and one
// of another route fails the start.
TEST(OtherSessionConfigurationsTest, AReplacementWhileTheScanRunsStopsTheDmmUntilTheNextStart) {
  struct Case {
    const char* what;
    ViInt32 function;  // of the replacement
    bool scans;        // the next start scans; else it fails as DCV10 changed
  };
  const Case cases[] = {
      {"replaced alike", ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS, true},
      {"replaced by two-wire ohms", ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoSessions s;
    for (const char* step : {"3!CH1=DCV10", "3!CH2=DCV10"}) {
      ASSERT_EQ(ZELKScanner_Add(s.vi, "", step), VI_SUCCESS) << TakeError(s.vi).second;
    }
    ASSERT_EQ(ZELKScanner_SetAttributeViInt32(s.vi, "", ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT, 0),
              VI_SUCCESS);
    ASSERT_EQ(ZELKScanner_Initiate(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
    // A pass has measured: the DMM has loaded DCV10 by the id the start read.
    ViInt32 taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (taken < 2 && std::chrono::steady_clock::now() < deadline) {
      ASSERT_EQ(ZELKScanner_GetAttributeViInt32(s.vi, "", ZELKSCANNER_ATTR_FIFO_COUNT, &taken),
                VI_SUCCESS);
    }
    ASSERT_GE(taken, 2);
    TwoSessions::Replaces(s.other, c.function);

    constexpr ViInt32 kAsked = 2000;  // far more than the passes before the replacement take
    std::vector<ViReal64> data(kAsked), seconds(kAsked), fractions(kAsked);
    ViInt32 counts[3] = {0, 0, 0};
    EXPECT_EQ(ZELKScanner_Read(s.vi, 500, kAsked, kAsked, data.data(), &counts[0], kAsked,
                               seconds.data(), &counts[1], kAsked, fractions.data(), &counts[2]),
              static_cast<ViStatus>(0xBFFA4001));
    const std::string error = TakeError(s.vi).second;
    EXPECT_NE(error.find("0x8002806b : Requested DMM Configuration does not exist"),
              std::string::npos)
        << error;
    ViBoolean scanning = VI_FALSE;
    EXPECT_EQ(ZELKScanner_GetAttributeViBoolean(s.vi, "", ZELKSCANNER_ATTR_IS_SCANNING, &scanning),
              VI_SUCCESS);
    EXPECT_EQ(scanning, VI_TRUE);
    ASSERT_EQ(ZELKScanner_Abort(s.vi), VI_SUCCESS) << TakeError(s.vi).second;

    ASSERT_EQ(ZELKScanner_SetAttributeViInt32(s.vi, "", ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT, 1),
              VI_SUCCESS);
    s.harness_.sim().ClearRequests();
    if (!c.scans) {
      ExpectStartFailsAsDcv10Changed(s);
      continue;
    }
    ASSERT_EQ(s.Run(), "");
    EXPECT_EQ(DmmListIds(s.harness_),
              std::vector<std::uint32_t>{static_cast<std::uint32_t>(HeldId(s.harness_))});
    ASSERT_EQ(ZELKScanner_Read(s.vi, 1000, -1, kAsked, data.data(), &counts[0], kAsked,
                               seconds.data(), &counts[1], kAsked, fractions.data(), &counts[2]),
              VI_SUCCESS)
        << TakeError(s.vi).second;
    EXPECT_EQ(std::vector<ViReal64>(data.begin(), data.begin() + counts[0]),
              (std::vector<ViReal64>{30017, 30018}));
  }
}

// A scan never measures through the route of a configuration that changed after its step was
// added. The start reads each configuration the list names again: one that is gone or measures
// through another route now fails the start, which starts nothing and keeps the list, and the
// steps added again are routed by the configuration as it is. A replacement that the route still
// fits scans, with the DMM's list loading the configuration by its new id, written again for a
// list run again; a change to a configuration that the list does not name changes nothing.
TEST(OtherSessionConfigurationsTest, AScanNeverMeasuresThroughTheRouteOfAChangedConfiguration) {
  using Steps = std::vector<const char*>;
  const auto other_replaces = [](TwoSessions& s) {
    TwoSessions::Replaces(s.other, ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES);
  };
  const auto this_replaces = [](TwoSessions& s) {
    TwoSessions::Replaces(s.vi, ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES);
  };
  const auto other_deletes = [](TwoSessions& s) {
    EXPECT_EQ(ZELKScanner_DmmConfigurationDelete(s.other, "DCV10"), VI_SUCCESS);
  };
  const auto other_replaces_alike = [](TwoSessions& s) {
    TwoSessions::Replaces(s.other, ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS);
  };
  const auto this_saves_another = [](TwoSessions& s) {
    TwoSessions::Saves(s.vi, "OTHER", ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES);
  };
  const auto other_replaces_another = [](TwoSessions& s) {
    TwoSessions::Saves(s.other, "OTHER", ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS);
    EXPECT_EQ(ZELKScanner_DmmConfigurationDelete(s.other, "OTHER"), VI_SUCCESS);
    TwoSessions::Saves(s.other, "OTHER", ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES);
  };
  struct Case {
    const char* what;
    Steps before;  // steps added before the change
    bool run_before;
    std::function<void(TwoSessions&)> change;
    Steps after;              // steps added after it
    bool fails;               // the start fails naming DCV10 as changed
    std::uint32_t route = 0;  // the route relays of the list that runs: as added, or added again
    bool sent_again = true;   // a list run before is written to the DMM again
  };
  const std::vector<Case> cases = {
      {"replaced between two steps",
       {"3!CH1=DCV10"},
       false,
       other_replaces,
       {"3!CH2=DCV10"},
       true,
       kTwoWireOhmsRoute},
      {"replaced after the step",
       {"3!CH1=DCV10"},
       false,
       other_replaces,
       {},
       true,
       kTwoWireOhmsRoute},
      {"replaced by this session",
       {"3!CH1=DCV10"},
       false,
       this_replaces,
       {},
       true,
       kTwoWireOhmsRoute},
      {"deleted after the step", {"3!CH1=DCV10"}, false, other_deletes, {}, true, 0},
      // The session's own save drops the descriptions it held: the start reads DCV10 alone.
      {"another one saved by this session",
       {"3!CH1=DCV10"},
       false,
       this_saves_another,
       {},
       false,
       kDcVoltsRoute},
      {"replaced after a run", {"3!CH1=DCV10"}, true, other_replaces, {}, true, kTwoWireOhmsRoute},
      // A step of the DMM's own slot reads no description: the routed step after it does.
      {"replaced after a step of the DMM's slot",
       {"2!DCV10"},
       false,
       other_replaces,
       {"3!CH1=DCV10"},
       false,
       kTwoWireOhmsRoute},
      {"replaced before the steps",
       {},
       false,
       other_replaces,
       {"2!DCV10", "3!CH1=DCV10"},
       false,
       kTwoWireOhmsRoute},
      {"replaced alike after the step",
       {"3!CH1=DCV10"},
       false,
       other_replaces_alike,
       {},
       false,
       kDcVoltsRoute},
      {"replaced alike after a run",
       {"3!CH1=DCV10"},
       true,
       other_replaces_alike,
       {},
       false,
       kDcVoltsRoute},
      {"another one replaced after a run",
       {"3!CH1=DCV10"},
       true,
       other_replaces_another,
       {},
       false,
       kDcVoltsRoute,
       false},
  };
  // One row; a failed assertion ends the row alone.
  const auto check = [&](const Case& c) {
    TwoSessions s;
    for (const char* step : c.before) {
      ASSERT_EQ(ZELKScanner_Add(s.vi, "", step), VI_SUCCESS) << TakeError(s.vi).second;
    }
    if (c.run_before) {
      ASSERT_EQ(s.Run(), "");
    }
    c.change(s);
    for (const char* step : c.after) {
      ASSERT_EQ(ZELKScanner_Add(s.vi, "", step), VI_SUCCESS) << TakeError(s.vi).second;
    }
    char list[256] = "";
    ASSERT_EQ(ZELKScanner_GetAttributeViString(s.vi, "", ZELKSCANNER_ATTR_LIST, sizeof list, list),
              VI_SUCCESS);
    s.harness_.sim().ClearRequests();

    if (c.fails) {
      ExpectStartFailsAsDcv10Changed(s);
      ViInt32 code = 0;
      ViChar message[256] = "";
      ASSERT_EQ(ZELKScanner_error_query(s.vi, &code, message), VI_SUCCESS);
      EXPECT_EQ(static_cast<std::uint32_t>(code), 0x8007400Fu) << message;
      ASSERT_EQ(ZELKScanner_error_query(s.vi, &code, message), VI_SUCCESS);
      EXPECT_EQ(code, 0) << "queued once: " << message;
      char kept[256] = "";
      ASSERT_EQ(
          ZELKScanner_GetAttributeViString(s.vi, "", ZELKSCANNER_ATTR_LIST, sizeof kept, kept),
          VI_SUCCESS);
      EXPECT_STREQ(kept, list);
      if (c.route == 0) return;  // a deleted configuration: nothing to add again
      // Added again, the steps are routed as the instrument holds the configuration now, the
      // first time.
      ASSERT_EQ(ZELKScanner_Clear(s.vi), VI_SUCCESS);
      for (const Steps* steps : {&c.before, &c.after}) {
        for (const char* step : *steps) {
          ASSERT_EQ(ZELKScanner_Add(s.vi, "", step), VI_SUCCESS) << TakeError(s.vi).second;
        }
      }
    }
    (void)s.DescriptionsAsked();
    EXPECT_EQ(s.Run(), "");
    EXPECT_EQ(s.RouteRelays(), c.route);
    EXPECT_EQ(DmmListIds(s.harness_),
              std::vector<std::uint32_t>{static_cast<std::uint32_t>(HeldId(s.harness_))});
    if (c.run_before && !c.fails) {
      EXPECT_EQ(s.ListsWritten() > 0, c.sent_again);
    }
    // The start asks for each configuration the list names once.
    EXPECT_EQ(s.DescriptionsAsked(), std::vector<std::string>{"DCV10"});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check(c);
  }
}

// The start holds a list to the routes its steps took, each of them, and to nothing else: a
// configuration whose steps took two routes fails it whichever route the configuration has now; a
// replacement that keeps the route scans, whatever the function; and a step that failed and was
// taken back leaves no configuration for the start to check.
TEST(OtherSessionConfigurationsTest, TheStartChecksEachRouteTheListsStepsTookAndNoOther) {
  struct Case {
    const char* what;
    // The steps added, and what happens around them.
    std::function<void(TwoSessions&)> arrange;
    bool fails;               // the start fails naming DCV10, starting nothing
    std::uint32_t route = 0;  // else the route relays the run closes
  };
  const auto add = [](TwoSessions& s, const char* step) {
    EXPECT_EQ(ZELKScanner_Add(s.vi, "", step), VI_SUCCESS)
        << step << ": " << TakeError(s.vi).second;
  };
  const std::vector<Case> cases = {
      // The list downloaded, the step after the run reads DCV10 again: CH1 is routed DC volts,
      // CH2 two-wire ohms, while the DMM would measure two-wire ohms at both.
      {"routed DC volts, then two-wire ohms after a run",
       [&](TwoSessions& s) {
         add(s, "3!CH1=DCV10");
         EXPECT_EQ(s.Run(), "");
         TwoSessions::Replaces(s.other, ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES);
         add(s, "3!CH2=DCV10");
       },
       true},
      // A thermocouple is measured through the DC-volts route, as DC volts are.
      {"replaced by a thermocouple configuration",
       [&](TwoSessions& s) {
         add(s, "3!CH1=DCV10");
         EXPECT_EQ(ZELKScanner_DmmConfigurationDelete(s.other, "DCV10"), VI_SUCCESS);
         EXPECT_EQ(ZELKScanner_SetAttributeViInt32(
                       s.other, "", ZELKSCANNER_ATTR_DMM_TEMPERATURE_TRANSDUCER_TYPE,
                       ZELKSCANNER_VAL_DMM_TRANSDUCER_TYPE_THERMOCOUPLE),
                   VI_SUCCESS);
         TwoSessions::Saves(s.other, "DCV10", ZELKSCANNER_VAL_DMM_FUNCTION_TEMPERATURE);
       },
       false, kDcVoltsRoute},
      // The step's read of the saved configurations refused after its route was found: the step
      // fails and is taken back whole. DCV10 is deleted after it; the list never named it.
      {"a step taken back, its configuration deleted since",
       [&](TwoSessions& s) {
         s.harness_.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                                     .WithStatus(static_cast<std::int32_t>(0x80028069))
                                     .OnNode(kDmmNode)
                                     .OnCode(sim::dmm_code::kConfigurationList));
         const std::string failed = Outcome(s.vi, ZELKScanner_Add(s.vi, "", "3!CH1=DCV10"));
         EXPECT_NE(failed.find("0x80028069"), std::string::npos) << failed;
         TwoSessions::Saves(s.other, "NEWCFG", ZELKSCANNER_VAL_DMM_FUNCTION_2_WIRE_RES);
         EXPECT_EQ(ZELKScanner_DmmConfigurationDelete(s.other, "DCV10"), VI_SUCCESS);
         add(s, "3!CH2=NEWCFG");
       },
       false, kTwoWireOhmsRoute},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoSessions s;
    c.arrange(s);
    s.harness_.sim().ClearRequests();
    if (c.fails) {
      ExpectStartFailsAsDcv10Changed(s);
      continue;
    }
    EXPECT_EQ(s.Run(), "");
    EXPECT_EQ(s.RouteRelays(), c.route);
  }
}

}  // namespace
