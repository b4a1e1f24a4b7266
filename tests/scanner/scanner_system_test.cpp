// The scanner's system facade against the simulated mainframe: arming, triggering and the scan's
// event outputs in the scanner's terms, read back from the simulated system module and the scan
// engines of the switch module (slot 3) and the DMM (slot 2).
#include "libzelk/scanner/scanner_system.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "libzelk/scanner/scanner_system_items.h"
#include "sim/scan_engine.h"
#include "sim/system_module.h"
#include "tests/scanner/scanner_rig.h"
#include "tests/support/thrown.h"

namespace {

using testing_support::Thrown;

// These numbers index the simulator's node list directly, and CodesTo takes them to pick out one
// module's requests.
constexpr int kSystemNode = 1;
constexpr int kDmmNode = 2;
constexpr int kSwitchNode = 3;

// A scanner state with its sub-drivers up on the chosen slots (system, DMM and the multiplexer
// by default), and the facade on it.
struct SystemRig : scanner_test::ScannerRig {
  // With initialize false the session is connected but the sub-drivers stay down and the state is
  // not marked initialized, which is what the kErrNotInitialized cases need.
  explicit SystemRig(const std::string& slots = "slots=(1,2,3)", bool initialize = true)
      : ScannerRig(sim::DefaultMainframe(), slots) {
    if (initialize) {
      EXPECT_EQ(state_.InitializeSubDrivers(true), 0);
      state_.SetInitialized(true);
    }
    // Drops the requests of the bring-up, so that a later check for an empty request list covers
    // the call under test alone.
    Forget();
  }

  // The simulated system module's settings.
  sim::SystemSettings Settings() {
    // The settings are copied out, so the result is a snapshot. A test has to call this again
    // after each change it wants to see.
    sim::SystemSettings settings;
    sim().Inspect(
        [&](const sim::Instrument& i) { settings = i.nodes[kSystemNode].system->settings; });
    return settings;
  }
  // Edits the instrument's settings directly instead of through the driver. Tests use it to build
  // states that the facade did not create itself, such as two lists that disagree.
  void OnSystem(const std::function<void(sim::SystemSettings&)>& change) {
    sim().Modify([&](sim::Instrument& i) { change(i.nodes[kSystemNode].system->settings); });
  }
  // One trigger route (1 init, 2 complete, 5 secondary input, 6 secondary output) of the switch
  // engine and of the DMM engine.
  std::array<std::int32_t, 2> Routes(int role) {
    // Roles count from 1 and the routes from 0, so role 5 is read from routes[4]. The switch
    // engine's value comes first and the DMM's second, an order the tests rely on when they look
    // at element 0 alone.
    std::array<std::int32_t, 2> values{};
    sim().Inspect([&](const sim::Instrument& i) {
      values[0] = i.nodes[kSwitchNode].scan->routes[role - 1].value;
      values[1] = i.nodes[kDmmNode].scan->routes[role - 1].value;
    });
    return values;
  }
  // The expected result of Routes, or of the two repeat counts, when both scans hold the same
  // value.
  std::array<std::int32_t, 2> Both(std::int32_t value) { return {value, value}; }
  // A route destination's two source lists and drive mode.
  void ExpectLine(const std::string& name, const std::string& sources, const std::string& inverted,
                  std::int32_t drive) {
    // Held by value because Settings() returns a temporary that is gone after this statement. An
    // unknown name makes at() throw, which fails the test.
    const sim::RouteDestination line = Settings().destinations.at(name);
    EXPECT_EQ(line.sources, sources) << name;
    EXPECT_EQ(line.inverted_sources, inverted) << name;
    EXPECT_EQ(line.drive_mode, drive) << name;
  }

  // Built after the base class, so the session and state it points to already exist, and destroyed
  // before the base destructor closes the sub-drivers.
  ImpScannerSystem system_{&session_, &state_};
};

// ---- Arming ----

// One step of arming after another, from the reset state (armed "Immediate"): the refusal, or
// both scans' InitTrigger and the arm line's lists and drive mode afterwards.
TEST(ScannerSystemArmTest, ImmediateSoftwareLineSourcesAndAlarmsExcludeOneAnother) {
  // The references stay valid for the whole test because the facade in the rig owns the path to
  // them; each step then looks its item up by name again.
  SystemRig rig;
  LibScannerSystemArmSources& sources = *rig.system_.Arm->Sources;
  LibScannerSystemArmAlarms& alarms = *rig.system_.Arm->Alarms;
  struct Step {
    const char* what;
    bool alarm;
    std::string name;
    bool enable;
    std::int32_t refusal;
    std::int32_t init;
    std::string inverted;
    std::int32_t drive;
  };
  // The order matters, since each step starts from what the one before left. In the init column 1
  // is Immediate, 3 Software and 1004 the arm line BPL4. Enabling LXI2 while Software arms moves
  // both scans from 3 to 1004 and appends to the inverted list with a leading comma, giving
  // ",LXI2"; ALARM0 makes it ",LXI2,ALARM0", and taking LXI2 out leaves ",ALARM0". A line source
  // may thus replace Software, but Software is refused while the line lists anything.
  const std::vector<Step> steps = {
      {"a line source while Immediate arms", false, "LXI2", true, kErrArmSourcesExclusive, 1, "",
       1},
      {"Software while Immediate arms", false, "Software", true, kErrArmSourcesExclusive, 1, "", 1},
      {"an alarm while Immediate arms", true, "ALARM0", true, kErrArmSourcesExclusive, 1, "", 1},
      {"Immediate off: the arm line arms", false, "Immediate", false, 0, 1004, "", 0},
      {"Software on", false, "Software", true, 0, 3, "", 0},
      {"Immediate while Software arms", false, "Immediate", true, kErrArmSourcesExclusive, 3, "",
       0},
      {"a line source while Software arms", false, "LXI2", true, 0, 1004, ",LXI2", 0},
      {"an alarm beside it", true, "ALARM0", true, 0, 1004, ",LXI2,ALARM0", 0},
      {"the same source again", false, "LXI2", true, 0, 1004, ",LXI2,ALARM0", 0},
      {"Software while the line lists sources", false, "Software", true, kErrArmSourcesExclusive,
       1004, ",LXI2,ALARM0", 0},
      {"the line source off", false, "LXI2", false, 0, 1004, ",ALARM0", 0},
      {"the alarm off", true, "ALARM0", false, 0, 1004, "", 0},
      {"Immediate on", false, "Immediate", true, 0, 1, "", 0},
      {"Software off while Immediate arms", false, "Software", false, 0, 1, "", 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Yields the code of the exception, or 0 if none was raised, so a refusal of 0 in the table
    // means the step is accepted.
    const std::int32_t thrown = Thrown([&] {
      if (s.alarm) {
        (void)alarms.get_Item(s.name)->put_Enabled(s.enable);
      } else {
        (void)sources.get_Item(s.name)->put_Enabled(s.enable);
      }
    });
    EXPECT_EQ(thrown, s.refusal);
    // Checked after refused steps too: a refusal must leave the routes, the lists and the drive
    // mode as the previous step left them.
    EXPECT_EQ(rig.Routes(sim::kRoleInit), rig.Both(s.init));
    rig.ExpectLine("BPL4", "", s.inverted, s.drive);
    if (s.refusal != 0) continue;
    // Starts at the opposite of the expected value, so a getter that returns 0 without writing its
    // output fails the check below.
    bool enabled = !s.enable;
    if (s.alarm) {
      EXPECT_EQ(alarms.get_Item(s.name)->get_Enabled(&enabled), 0);
      // An alarm's state lives on the alarm itself as well as in the arm line's list, so the
      // instrument's own flag is compared too.
      EXPECT_EQ(rig.Settings().alarms.at(s.name).enabled, s.enable);
    } else {
      EXPECT_EQ(sources.get_Item(s.name)->get_Enabled(&enabled), 0);
    }
    EXPECT_EQ(enabled, s.enable);
  }
}

// put_Enabled(true) adds to the arm line's inverted list, but sources found on the plain list
// count as enabled as well and can be removed. The separator must go with the name: "LXI1,LXI3"
// becomes "LXI3" and then an empty list, with no stray comma.
TEST(ScannerSystemArmTest, SourcesListedDirectlyCountAndAreTakenOutWhole) {
  SystemRig rig;
  LibScannerSystemArmSources& sources = *rig.system_.Arm->Sources;
  (void)sources.get_Item("Immediate")->put_Enabled(false);  // armed by the line
  rig.OnSystem([](sim::SystemSettings& s) { s.destinations.at("BPL4").sources = "LXI1,LXI3"; });
  bool enabled = false;
  EXPECT_EQ(sources.get_Item("LXI3")->get_Enabled(&enabled), 0);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(sources.get_Item("LXI0")->get_Enabled(&enabled), 0);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(sources.get_Item("LXI1")->put_Enabled(false), 0);
  EXPECT_EQ(rig.Settings().destinations.at("BPL4").sources, "LXI3");
  EXPECT_EQ(sources.get_Item("LXI3")->put_Enabled(false), 0);
  EXPECT_EQ(rig.Settings().destinations.at("BPL4").sources, "");
}

// Arming is stored twice over: an alarm in its own flag and in the arm line's list, and the
// trigger route in both scans. Where the copies disagree the facade raises kErrScannerInconsistent
// instead of choosing one of them.
TEST(ScannerSystemArmTest, InconsistentArmingIsReported) {
  SystemRig rig;
  LibScannerSystemArmAlarm& alarm = *rig.system_.Arm->Alarms->get_Item("ALARM0");
  LibScannerSystemArmSource& immediate = *rig.system_.Arm->Sources->get_Item("Immediate");
  bool enabled = true;
  // An alarm running on the instrument that the arm line does not list.
  rig.OnSystem([](sim::SystemSettings& s) { s.alarms.at("ALARM0").enabled = true; });
  EXPECT_EQ(Thrown([&] { (void)alarm.get_Enabled(&enabled); }), kErrScannerInconsistent);
  // The scans armed differently.
  ASSERT_EQ(rig.state_.GetDmmScan().put_InitTrigger(1004), 0);
  EXPECT_EQ(Thrown([&] { (void)immediate.get_Enabled(&enabled); }), kErrScannerInconsistent);
  EXPECT_EQ(Thrown([&] { (void)immediate.put_Enabled(false); }), kErrScannerInconsistent);
  // The refused put wrote to neither scan: the switch still holds 1 and the DMM the 1004 set
  // above.
  EXPECT_EQ(rig.Routes(sim::kRoleInit), (std::array<std::int32_t, 2>{1, 1004}));
}

TEST(ScannerSystemArmTest, NothingChangesWhileAScanRuns) {
  SystemRig rig;
  // The engine is put into its arming state by hand, and on the DMM only. One busy scan is enough
  // to refuse a change that would touch both.
  rig.sim().Modify([](sim::Instrument& i) {
    sim::ScanEngine& engine = *i.nodes[kDmmNode].scan;
    engine.routes[sim::kRoleInit - 1].value = 1007;  // waits for a line nobody drives
    engine.running = true;
    engine.state = sim::kScanArming;
    engine.awaited = {sim::kRoleInit};  // armed by that line alone, so it stays armed
  });
  EXPECT_EQ(
      Thrown([&] { (void)rig.system_.Arm->Sources->get_Item("Software")->put_Enabled(true); }),
      kErrScanInProgress);
  EXPECT_EQ(Thrown([&] { (void)rig.system_.Arm->Alarms->DisableAll(); }), kErrScanInProgress);
  // Only the switch's route is compared, because the DMM's was set to 1007 above. The 1 shows that
  // the refusal came before the first scan was written.
  EXPECT_EQ(rig.Routes(sim::kRoleInit)[0], 1);
}

TEST(ScannerSystemArmTest, DisableAllEmptiesTheArmLineAndArmsByIt) {
  SystemRig rig;
  // Fills both lists, since DisableAll has to empty the plain one as well as the inverted one that
  // put_Enabled writes to.
  rig.OnSystem([](sim::SystemSettings& s) {
    s.destinations.at("BPL4").sources = "LXI1";
    s.destinations.at("BPL4").inverted_sources = ",LXI2";
  });
  EXPECT_EQ(rig.system_.Arm->Sources->DisableAll(), 0);
  rig.ExpectLine("BPL4", "", "", 0);
  // The test started with Immediate arming, so the move from 1 to 1004 shows that DisableAll ends
  // that too.
  EXPECT_EQ(rig.Routes(sim::kRoleInit), rig.Both(1004));
}

// A facade that never looked at its alarms still disables every one the instrument has.
TEST(ScannerSystemArmTest, AlarmsDisableAllFillsItsListFirst) {
  SystemRig rig;
  (void)rig.system_.Arm->Sources->get_Item("Immediate")->put_Enabled(false);
  (void)rig.system_.Arm->Alarms->get_Item("ALARM0")->put_Enabled(true);
  // A precondition for the rest: with the alarm not listed here, the empty list expected at the
  // end would prove nothing.
  ASSERT_EQ(rig.Settings().destinations.at("BPL4").inverted_sources, ",ALARM0");
  // A second facade on the same session and state. The rig's own one has already looked ALARM0 up,
  // so it could not show that DisableAll works without an earlier lookup.
  ImpScannerSystem fresh(&rig.session_, &rig.state_);
  EXPECT_EQ(fresh.Arm->Alarms->DisableAll(), 0);
  EXPECT_FALSE(rig.Settings().alarms.at("ALARM0").enabled);
  EXPECT_EQ(rig.Settings().destinations.at("BPL4").inverted_sources, "");
}

TEST(ScannerSystemArmTest, AlarmsConfigureAndTheTriggerAlarmKeepsItsState) {
  SystemRig rig;
  (void)rig.system_.Arm->Sources->get_Item("Immediate")->put_Enabled(false);
  // The arm alarm's Configure takes the enabled flag first and, like put_Enabled, also lists the
  // alarm on the arm line. Immediate is switched off beforehand because enabling an alarm is
  // refused while it arms.
  EXPECT_EQ(rig.system_.Arm->Alarms->get_Item("ALARM0")->Configure(true, 7, 0.5, 2, 4), 0);
  sim::RouteAlarm alarm = rig.Settings().alarms.at("ALARM0");
  EXPECT_TRUE(alarm.enabled);
  EXPECT_EQ(alarm.seconds, 7);
  EXPECT_EQ(alarm.fraction, 0.5);
  EXPECT_EQ(alarm.period, 2);
  EXPECT_EQ(alarm.repeat_count, 4);
  EXPECT_EQ(rig.Settings().destinations.at("BPL4").inverted_sources, ",ALARM0");

  // The trigger alarm's Configure has no enabled flag, so it must carry over what the instrument
  // holds. Both states are tried, as code that forced a fixed value would pass with one of them.
  for (const bool enabled : {true, false}) {
    rig.OnSystem([&](sim::SystemSettings& s) { s.alarms.at("ALARM0").enabled = enabled; });
    EXPECT_EQ(rig.system_.Trigger->Alarms->get_Item("ALARM0")->Configure(5, 0.25, 1, 3), 0);
    alarm = rig.Settings().alarms.at("ALARM0");
    EXPECT_EQ(alarm.enabled, enabled);
    EXPECT_EQ(alarm.seconds, 5);
    EXPECT_EQ(alarm.repeat_count, 3);
  }
  EXPECT_EQ(rig.system_.Trigger->Alarms->DisableAll(), 0);
  EXPECT_FALSE(rig.Settings().alarms.at("ALARM0").enabled);
}

TEST(ScannerSystemArmTest, OrEnabledIsTheArmLinesNegated) {
  SystemRig rig;
  LibScannerSystemArmSources& sources = *rig.system_.Arm->Sources;
  // Put(true) has to leave or_enabled false on BPL4, and Put(false) true. Get negates again, so
  // the caller reads back the value it put.
  for (const bool on : {true, false}) {
    EXPECT_EQ(sources.OrEnabled.Put(on), 0);
    EXPECT_EQ(rig.Settings().destinations.at("BPL4").or_enabled, !on);
    bool read = !on;
    EXPECT_EQ(sources.OrEnabled.Get(&read), 0);
    EXPECT_EQ(read, on);
  }
}

// ---- Arm count ----

TEST(ScannerSystemArmTest, ArmCountIsTheRepeatCountPlusOne) {
  SystemRig rig;
  LibScannerSystemArm& arm = *rig.system_.Arm;
  // Reads the repeat counts from the two scans themselves, so that the facade's arithmetic is not
  // checked against itself.
  const auto repeats = [&] {
    std::array<std::int32_t, 2> values{};
    EXPECT_EQ(rig.state_.GetSwitchScan().get_Repeat(&values[0]), 0);
    EXPECT_EQ(rig.state_.GetDmmScan().get_Repeat(&values[1]), 0);
    return values;
  };
  // A value that none of the reads below expects, so an output left unwritten would show.
  std::int32_t count = -5;
  // Both forms of access are used in this test, the ArmCount property here and the put_ and get_
  // methods further down. A count of 3 is stored as repeat 2 and read back as 2 + 1 = 3.
  EXPECT_EQ(arm.ArmCount.Put(3), 0);
  EXPECT_EQ(repeats(), rig.Both(2));
  EXPECT_EQ(arm.ArmCount.Get(&count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(arm.put_ArmCount(0), 0);  // until aborted
  // The same subtraction covers the endless case: 0 becomes -1, and -1 + 1 reads back as 0.
  EXPECT_EQ(repeats(), rig.Both(-1));
  EXPECT_EQ(arm.get_ArmCount(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Thrown([&] { (void)arm.put_ArmCount(-1); }), kErrInvalidValue);
  // The invalid count was refused before either scan was written, so both still hold -1 from the
  // put before.
  EXPECT_EQ(repeats(), rig.Both(-1));
  // The switch scan's count rules when the scans differ.
  ASSERT_EQ(rig.state_.GetSwitchScan().put_Repeat(2), 0);
  ASSERT_EQ(rig.state_.GetDmmScan().put_Repeat(4), 0);
  // Differing counts raise nothing here, unlike differing InitTrigger values: the switch's 2 gives
  // 3, and the DMM's 4, which would give 5, is ignored.
  EXPECT_EQ(arm.get_ArmCount(&count), 0);
  EXPECT_EQ(count, 3);
}

TEST(ScannerSystemArmTest, ArmCountWithoutTheSwitchOrWithoutAnyScan) {
  {
    // With slots 1 and 2 the DMM scan is the only one, so its repeat of 4 supplies the count of 5.
    SystemRig rig("slots=(1,2)");
    ASSERT_EQ(rig.state_.GetDmmScan().put_Repeat(4), 0);
    std::int32_t count = 0;
    EXPECT_EQ(rig.system_.Arm->get_ArmCount(&count), 0);
    EXPECT_EQ(count, 5);
  }
  {
    // With no scan at all the count reads as 1, and a put succeeds without effect.
    SystemRig rig("slots=(1)");
    std::int32_t count = 0;
    EXPECT_EQ(rig.system_.Arm->get_ArmCount(&count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rig.system_.Arm->put_ArmCount(2), 0);  // no scan to write to
  }
  {
    // Sub-drivers that are down differ from having no scan: here both the read and the write are
    // refused.
    SystemRig rig("slots=(1,2,3)", false);
    std::int32_t count = 0;
    EXPECT_EQ(Thrown([&] { (void)rig.system_.Arm->get_ArmCount(&count); }), kErrNotInitialized);
    EXPECT_EQ(Thrown([&] { (void)rig.system_.Arm->put_ArmCount(2); }), kErrNotInitialized);
  }
}

// ---- Trigger source ----

// One choice after another: the refusal, or both scans' SecondaryInput, the trigger line's lists
// and drive mode, and the source read back.
TEST(ScannerSystemTriggerTest, TheSourceRoutesTheTriggerLine) {
  SystemRig rig;
  LibScannerSystemTrigger& trigger = *rig.system_.Trigger;
  struct Step {
    std::string source;
    std::int32_t refusal;
    std::int32_t input;
    std::string inverted;
    std::int32_t drive;
    std::string read;
  };
  // Input 1002 is the trigger line BPL2, 3 is Software and 1 is Immediate. Choosing a line
  // replaces the one listed, so LAN0 takes the place of LXI3 and no comma is stored, unlike on the
  // arm line. Case does not matter for Software and Immediate, which read back in their usual
  // spelling. A backplane name is refused and changes nothing.
  const std::vector<Step> steps = {
      {"LXI3", 0, 1002, "LXI3", 0, "LXI3"},
      {"software", 0, 3, "LXI3", 0, "Software"},  // the line is left as it is
      {"IMMEDIATE", 0, 1, "LXI3", 0, "Immediate"},
      {"BPL2", kErrInvalidEventSource, 1, "LXI3", 0, "Immediate"},
      {"LAN0", 0, 1002, "LAN0", 0, "LAN0"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.source);
    EXPECT_EQ(Thrown([&] { (void)trigger.TriggerSource.Put(s.source); }), s.refusal);
    EXPECT_EQ(rig.Routes(sim::kRoleSecondaryInput), rig.Both(s.input));
    rig.ExpectLine("BPL2", "", s.inverted, s.drive);
    std::string read;
    // The source is read back after the refused BPL2 as well, which must still give Immediate.
    EXPECT_EQ(trigger.TriggerSource.Get(&read), 0);
    EXPECT_EQ(read, s.read);
  }
}

TEST(ScannerSystemTriggerTest, UnreadableSourcesAndRefusals) {
  SystemRig rig;
  LibScannerSystemTrigger& trigger = *rig.system_.Trigger;
  ASSERT_EQ(trigger.put_TriggerSource("LXI3"), 0);
  std::string read;
  // LXI3 is on the inverted list from the put above, so LXI0 on the plain list makes two sources,
  // which cannot be returned as one name.
  rig.OnSystem([](sim::SystemSettings& s) { s.destinations.at("BPL2").sources = "LXI0"; });
  EXPECT_EQ(Thrown([&] { (void)trigger.get_TriggerSource(&read); }), kErrScannerInconsistent);
  // Brings the line back to a single source. The read that follows must succeed, so that the next
  // failures come from the scans alone.
  rig.OnSystem([](sim::SystemSettings& s) { s.destinations.at("BPL2").sources = ""; });
  ASSERT_EQ(trigger.get_TriggerSource(&read), 0);
  // The DMM now holds 1 while the switch still holds 1002.
  ASSERT_EQ(rig.state_.GetDmmScan().put_SecondaryInput(1), 0);  // the scans differ
  EXPECT_EQ(Thrown([&] { (void)trigger.get_TriggerSource(&read); }), kErrScannerInconsistent);
  // Here both scans agree, but 1001 is none of the values that TriggerSource writes, which are 1,
  // 3 and 1002.
  ASSERT_EQ(rig.state_.GetDmmScan().put_SecondaryInput(1001), 0);  // a line never routed here
  ASSERT_EQ(rig.state_.GetSwitchScan().put_SecondaryInput(1001), 0);
  EXPECT_EQ(Thrown([&] { (void)trigger.get_TriggerSource(&read); }), kErrScannerInconsistent);
  std::int32_t count = 0;
  EXPECT_EQ(Thrown([&] { (void)trigger.get_TriggerCount(&count); }), kErrMethodNotSupported);
  EXPECT_EQ(Thrown([&] { (void)trigger.put_TriggerCount(1); }), kErrMethodNotSupported);
  {
    // Without a scan there is no trigger input to read, so this raises, whereas the arm count on
    // the same slots answers 1.
    SystemRig no_scan("slots=(1)");
    EXPECT_EQ(Thrown([&] { (void)no_scan.system_.Trigger->get_TriggerSource(&read); }),
              kErrNoAddInCard);
  }
  {
    SystemRig closed("slots=(1,2,3)", false);
    EXPECT_EQ(Thrown([&] { (void)closed.system_.Trigger->put_TriggerSource("LXI3"); }),
              kErrNotInitialized);
    // The refusal has to come before the trigger line is touched: the system module received no
    // request.
    EXPECT_TRUE(closed.CodesTo(kSystemNode).empty());
  }
}

// The DMM scan takes the trigger input last: a warning it answers is the result, the input set.
TEST(ScannerSystemTriggerTest, TheDmmScansWarningIsTheResult) {
  SystemRig rig;
  // Gives a warning status to the DMM's route writes only; the handler's scope leaves the switch
  // module out. The warning must arrive as the return value, since an exception would escape the
  // check below and fail the test.
  rig.sim().SetHandler(sim::Scope::kDmm, sim::code::kSetTriggerRoute,
                       [](sim::Call& call) { call.status = kDmmOverRange; });
  EXPECT_EQ(rig.system_.Trigger->put_TriggerSource("Software"), kDmmOverRange);
  EXPECT_EQ(rig.Routes(sim::kRoleSecondaryInput)[0], 3) << "the switch scan took it first";
}

// ---- Events ----

// One event source after another: both scans' CompleteTrigger and SecondaryOutput afterwards. A
// scan output stays routed while any event still takes its line.
TEST(ScannerSystemEventTest, ScanOutputsFollowTheEventsThatTakeThem) {
  SystemRig rig;
  LibScannerSystemEvents& events = *rig.system_.Events;
  struct Step {
    std::string event;
    std::string source;
    std::int32_t refusal;
    std::int32_t complete;
    std::int32_t step_output;
    std::string line;  // what the event's route destination takes as its source
  };
  // The end of the scan list appears as 1005 on the scans and BPL5 on the events, the end of a
  // step as 1003 and BPL3. When LXI0 moves to LXI5 the scans keep 1005 because LXI1 still takes
  // BPL5; when LXI1 moves to LAN0 too, they drop to 0. BPL3 is refused as a source by name even
  // though LXI2 holds it at that moment through ScanStepComplete.
  const std::vector<Step> steps = {
      {"LXI0", "ScanListComplete", 0, 1005, 0, "BPL5"},
      {"LXI1", "ScanListComplete", 0, 1005, 0, "BPL5"},
      {"LXI0", "LXI5", 0, 1005, 0, "LXI5"},  // LXI1 still takes the list's end
      {"LXI2", "ScanStepComplete", 0, 1005, 1003, "BPL3"},
      {"LXI1", "LAN0", 0, 0, 1003, "LAN0"},  // the last one gone
      {"LXI2", "BPL3", kErrBackplaneSource, 0, 1003, "BPL3"},
      {"LXI2", "LAN1", 0, 0, 0, "LAN1"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.event + " " + s.source);
    LibScannerSystemEvent& event = *events.Item.Get(s.event);
    EXPECT_EQ(Thrown([&] { (void)event.Source.Put(s.source); }), s.refusal);
    EXPECT_EQ(rig.Routes(sim::kRoleComplete), rig.Both(s.complete));
    EXPECT_EQ(rig.Routes(sim::kRoleSecondaryOutput), rig.Both(s.step_output));
    EXPECT_EQ(rig.Settings().destinations.at(s.event).sources, s.line);
    std::string read;
    EXPECT_EQ(event.Source.Get(&read), 0);
    // After the refused step the event still reads as ScanStepComplete, not as the name that was
    // asked for, so only the success of the read is checked.
    if (s.refusal == 0) {
      EXPECT_EQ(read, s.source);
    }
  }
}

TEST(ScannerSystemEventTest, ScanEventsReadBackInvertedAndOtherLinesAreRefused) {
  SystemRig rig;
  LibScannerSystemEvents& events = *rig.system_.Events;
  // Three cases set on the instrument: LXI0 takes the line of a scan event, LXI4 a backplane line
  // that stands for none, and LXI5 an ordinary LXI line.
  rig.OnSystem([](sim::SystemSettings& s) {
    s.destinations.at("LXI0").sources = "BPL3";
    s.destinations.at("LXI4").sources = "BPL1";
    s.destinations.at("LXI5").sources = "LXI6";
  });
  LibScannerSystemEvent& step = *events.get_Item("LXI0");
  std::string source;
  std::int32_t slope = -1;
  EXPECT_EQ(step.get_Source(&source), 0);
  EXPECT_EQ(source, "ScanStepComplete");
  EXPECT_EQ(step.get_Slope(&slope), 0);
  EXPECT_EQ(slope, 1);  // a rising line is a falling event
  EXPECT_EQ(step.put_Slope(0), 0);
  // For a scan event, slope 0 means the inverted list, so the put moves BPL3 over from the plain
  // one.
  EXPECT_EQ(rig.Settings().destinations.at("LXI0").inverted_sources, "BPL3");
  EXPECT_EQ(step.get_Slope(&slope), 0);
  EXPECT_EQ(slope, 0);
  // LXI6 is on the plain list just as BPL3 was for LXI0 at first, yet the slope reads 0 instead of
  // 1: the inversion applies to scan events only.
  EXPECT_EQ(events.get_Item("LXI5")->get_Slope(&slope), 0);
  EXPECT_EQ(slope, 0);  // an LXI source as it is
  EXPECT_EQ(Thrown([&] { (void)events.get_Item("LXI4")->get_Source(&source); }),
            kErrBackplaneSource);

  // Configure inverts the slope of a scan event.
  EXPECT_EQ(events.get_Item("LXI6")->Configure(0, "ScanListComplete", "", 0), 0);
  // Slope 0 places BPL5 on the inverted list. Configure also routes the scans, as the 1005 below
  // shows, just as setting the source would.
  rig.ExpectLine("LXI6", "", "BPL5", 0);
  EXPECT_EQ(rig.Routes(sim::kRoleComplete), rig.Both(1005));
}

// The event collection leaves the backplane lines out and keeps its items.
TEST(ScannerSystemEventTest, TheEventListHoldsTheLxiAndLanLines) {
  SystemRig rig;
  LibScannerSystemEvents& events = *rig.system_.Events;
  std::int32_t count = 0;
  EXPECT_EQ(events.Count.Get(&count), 0);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(events.Name.Get(1), "LXI0");
  EXPECT_EQ(events.Name.Get(16), "LAN7");
  // Indexes count from 1, so 0 and 17 are the first ones outside the list on either side.
  for (const std::int32_t index : {0, 17}) {
    EXPECT_EQ(Thrown([&] { (void)events.get_Name(index); }), kErrUnknownName) << index;
  }
  // A backplane line, a name in the wrong case and an empty name: the lookup needs an exact match
  // with a listed line.
  for (const char* name : {"BPL0", "lxi0", ""}) {
    EXPECT_EQ(Thrown([&] { (void)events.get_Item(name); }), kErrUnknownName) << name;
  }
  EXPECT_EQ(events.get_Item("LXI3"), events.get_Item("LXI3"));
}

TEST(ScannerSystemEventTest, DisableAllTurnsOffEveryEventButNoBackplaneLine) {
  SystemRig rig;
  // Sets every line to 0 first, so that a line turned off, which reads 1, can be told from one
  // that was left alone.
  rig.OnSystem([](sim::SystemSettings& s) {
    for (auto& [name, line] : s.destinations) line.drive_mode = 0;
  });
  EXPECT_EQ(rig.system_.Events->DisableAll(), 0);  // fills the list first
  // The loop refers to a member of the temporary that Settings() returns, which keeps the whole
  // copy alive until the loop ends.
  for (const auto& [name, line] : rig.Settings().destinations) {
    // The backplane lines have to stay as they are because arming and triggering run over BPL4 and
    // BPL2.
    EXPECT_EQ(line.drive_mode, name.starts_with("BPL") ? 0 : 1) << name;
  }
}

// ---- Sources and alarms as collections ----

TEST(ScannerSystemCollectionsTest, SourcesEndWithImmediateAndSoftware) {
  SystemRig rig;
  // Generic because the arm and trigger collections are separate classes that share only the Count
  // and Name properties used here. Names are fetched from 1 up to and including the count.
  const auto names = [](auto& collection) {
    std::int32_t count = 0;
    EXPECT_EQ(collection.Count.Get(&count), 0);
    std::vector<std::string> all;
    for (std::int32_t i = 1; i <= count; ++i) all.push_back(collection.Name.Get(i));
    return all;
  };
  for (const std::vector<std::string>& list :
       {names(*rig.system_.Arm->Sources), names(*rig.system_.Trigger->Sources)}) {
    // An ASSERT, since the indexing below would read past the end of a shorter list. The 18 names
    // are the 16 lines followed by Immediate and Software.
    ASSERT_EQ(list.size(), 18u);
    EXPECT_EQ(list[0], "LXI0");
    EXPECT_EQ(list[15], "LAN7");
    EXPECT_EQ(list[16], "Immediate");
    EXPECT_EQ(list[17], "Software");
  }
  EXPECT_EQ(names(*rig.system_.Arm->Alarms), std::vector<std::string>{"ALARM0"});
  EXPECT_EQ(names(*rig.system_.Trigger->Alarms), std::vector<std::string>{"ALARM0"});
  // Lookup in the collection is case-sensitive, although put_TriggerSource accepts IMMEDIATE.
  EXPECT_EQ(Thrown([&] { (void)rig.system_.Arm->Sources->get_Item("immediate"); }),
            kErrUnknownName);
  EXPECT_EQ(Thrown([&] { (void)rig.system_.Trigger->Alarms->get_Item("ALARM1"); }),
            kErrUnknownName);
}

TEST(ScannerSystemCollectionsTest, SourcePropertiesReachTheRouteSourceOrAreRefused) {
  SystemRig rig;
  LibScannerSystemArmSource& lxi0 = *rig.system_.Arm->Sources->get_Item("LXI0");
  EXPECT_EQ(lxi0.EventId.Put("LXI0_EVENT"), 0);
  EXPECT_EQ(rig.Settings().sources.at("LXI0").event_id, "LXI0_EVENT");
  // Written through the trigger's item and read back through the arm's: both reach the same route
  // source on the instrument, so a change on one side shows on the other.
  EXPECT_EQ(rig.system_.Trigger->Sources->get_Item("LXI0")->Filter.Put("F1"), 0);
  std::string filter;
  EXPECT_EQ(lxi0.Filter.Get(&filter), 0);
  EXPECT_EQ(filter, "F1");

  // Immediate and Software are not lines and have no route source behind them. Their Filter and
  // EventId are refused, with a different code on the arm side than on the trigger side.
  LibScannerSystemArmSource& immediate = *rig.system_.Arm->Sources->get_Item("Immediate");
  LibScannerSystemTriggerSource& software = *rig.system_.Trigger->Sources->get_Item("Software");
  std::int32_t number = 0;
  double delay = 0;
  struct Refusal {
    const char* what;
    std::function<void()> call;
    std::int32_t code;
  };
  // Two kinds of refusal: the first four rows depend on the item, while the rest concern
  // properties that are not supported, even on a real line such as LXI0.
  const std::vector<Refusal> refusals = {
      {"arm Filter", [&] { (void)immediate.get_Filter(&filter); }, kErrArmSourcesExclusive},
      {"arm EventId", [&] { (void)immediate.put_EventId("X"); }, kErrArmSourcesExclusive},
      {"trigger Filter", [&] { (void)software.put_Filter("X"); }, kErrInvalidEventSource},
      {"trigger EventId", [&] { (void)software.get_EventId(&filter); }, kErrInvalidEventSource},
      {"arm Detection", [&] { (void)lxi0.get_Detection(&number); }, kErrMethodNotSupported},
      {"arm Detection put", [&] { (void)lxi0.put_Detection(1); }, kErrMethodNotSupported},
      {"trigger Configure", [&] { (void)software.Configure(0, 0); }, kErrMethodNotSupported},
      {"trigger Delay", [&] { (void)software.get_Delay(&delay); }, kErrMethodNotSupported},
      {"trigger Delay put", [&] { (void)software.put_Delay(1); }, kErrMethodNotSupported},
      {"trigger Detection", [&] { (void)software.put_Detection(0); }, kErrMethodNotSupported},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(Thrown(r.call), r.code) << r.what;

  // Configure enables, then fails on the detection.
  ASSERT_EQ(rig.system_.Arm->Sources->get_Item("Immediate")->put_Enabled(false), 0);
  ZELKException thrown;
  EXPECT_EQ(
      Thrown([&] { (void)rig.system_.Arm->Sources->get_Item("Software")->Configure(true, 0); },
             &thrown),
      kErrMethodNotSupported);
  // The message must name put_Detection, which shows that the failure came from the second half of
  // Configure.
  EXPECT_NE(thrown.GetMessage().find("ImpScannerSystemArmSource::put_Detection"), std::string::npos)
      << thrown.GetMessage();
  // The enabling is not undone when the detection fails: both scans stay armed by Software, value
  // 3.
  EXPECT_EQ(rig.Routes(sim::kRoleInit), rig.Both(3));
}

// The getters that compute their own result refuse a missing output and send nothing.
TEST(ScannerSystemTest, MissingOutputsAreRefused) {
  SystemRig rig;
  LibScannerSystem& system = rig.system_;
  // The items are looked up before the table runs, so that requests caused by the lookups cannot
  // be counted against the getters.
  LibScannerSystemArmSource& source = *system.Arm->Sources->get_Item("LXI0");
  LibScannerSystemArmAlarm& alarm = *system.Arm->Alarms->get_Item("ALARM0");
  LibScannerSystemEvent& event = *system.Events->get_Item("LXI0");
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"ArmCount", [&] { (void)system.Arm->get_ArmCount(nullptr); }},
      {"OrEnabled", [&] { (void)system.Arm->Sources->get_OrEnabled(nullptr); }},
      {"source Enabled", [&] { (void)source.get_Enabled(nullptr); }},
      {"alarm Enabled", [&] { (void)alarm.get_Enabled(nullptr); }},
      {"TriggerSource", [&] { (void)system.Trigger->get_TriggerSource(nullptr); }},
      {"event Source", [&] { (void)event.get_Source(nullptr); }},
      {"event Slope", [&] { (void)event.get_Slope(nullptr); }},
      {"events Count", [&] { (void)system.Events->get_Count(nullptr); }},
  };
  for (const auto& [what, call] : calls) {
    // Cleared before each call, so the check for an empty list speaks for this getter alone.
    rig.Forget();
    EXPECT_EQ(Thrown(call), kErrNullPointer) << what;
    EXPECT_TRUE(rig.CodesTo(kSystemNode).empty()) << what;
  }
}

// A collection's refusal names the collection's own class.
TEST(ScannerSystemTest, CollectionsReportUnderTheirOwnClassNames) {
  SystemRig rig;
  LibScannerSystem& system = rig.system_;
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"ImpScannerSystemEvents::get_Count", [&] { (void)system.Events->get_Count(nullptr); }},
      {"ImpScannerSystemArmSources::get_Count",
       [&] { (void)system.Arm->Sources->get_Count(nullptr); }},
      {"ImpScannerSystemTriggerSources::get_Count",
       [&] { (void)system.Trigger->Sources->get_Count(nullptr); }},
  };
  for (const auto& [name, call] : calls) {
    ZELKException thrown;
    EXPECT_EQ(Thrown(call, &thrown), kErrNullPointer) << name;
    // Guards the element access below, which has no valid target if the exception carries no
    // parameters.
    ASSERT_FALSE(thrown.GetParameters().empty()) << name;
    EXPECT_EQ(thrown.GetParameters()[0], name);
  }
}

// ---- The root ----

TEST(ScannerSystemTest, RootForwardsAndBuildsItsChildrenOnce) {
  SystemRig rig;
  // Only the low byte is kept: 0x1207 is cut to 0x07, so 7 is read back.
  EXPECT_EQ(rig.system_.LXIDomain.Put(0x1207), 0);
  std::int32_t domain = 0;
  EXPECT_EQ(rig.system_.LXIDomain.Get(&domain), 0);
  EXPECT_EQ(domain, 7);  // one byte on the wire
  bool master = false;
  EXPECT_EQ(rig.system_.Time->IsMaster.Get(&master), 0);
  EXPECT_TRUE(master);
  EXPECT_EQ(rig.system_.EventLog->put_OverflowMode(1001), 0);
  EXPECT_EQ(rig.Settings().event_log_overflow, 1001);
  EXPECT_NE(rig.system_.Arm->Sources, nullptr);
  EXPECT_NE(rig.system_.Trigger->Sources, nullptr);
  // The two alarm collections are different classes, so their addresses are compared as plain
  // pointers to show that they are separate objects.
  EXPECT_NE(static_cast<void*>(rig.system_.Arm->Alarms),
            static_cast<void*>(rig.system_.Trigger->Alarms));
}

}  // namespace
