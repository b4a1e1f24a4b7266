// The arm and trigger stages against the simulated system module: the alarm twins and the source
// twins (each table runs both kinds through the same checks under their own request codes), the
// Configure sequences as the module receives them, the collections' lookups, counts and
// DisableAll, and the stages' own properties.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libzelk/system/arm.h"
#include "libzelk/system/console.h"
#include "libzelk/system/inherent.h"
#include "libzelk/system/trigger.h"
#include "tests/support/thrown.h"
#include "tests/system/system_fixture.h"

namespace system_test {
namespace {

using testing_support::Thrown;
namespace code = sim::system_code;
namespace st = sim::system_status;

// Drives the driver's arm and trigger objects and compares up to three places after a call: the
// requests the simulated module received, the settings it now holds, and the cached records in
// `state_`. The six objects are built on one `session_` and one `state_`, so a value put through
// an item shows up in the shared records. Forget() empties the list of received requests, so a
// check of Received() covers what was sent since the last Forget(). The Check functions run one
// kind of item through a series of steps in which later steps rely on values left by earlier ones,
// so their order matters.
class ArmTriggerTest : public SystemTest {
 public:
  // Items are looked up by name, so the four lists are read here before a test calls get_Item.
  ArmTriggerTest() {
    (void)armAlarms.RefreshList();
    (void)armSources.RefreshList();
    (void)triggerAlarms.RefreshList();
    (void)triggerSources.RefreshList();
    // Drops the requests made by the refreshes. AlarmConfigureSequencesAsTheModuleReceivesThem
    // compares the whole of Received() without a Forget() of its own and would fail on leftovers.
    Forget();
  }

  // These stay public because the Check functions are free functions, and the lambdas in the
  // `counts` table reach the collections through an ArmTriggerTest&, which protected access would
  // not allow from a derived test class.
  ImpSystemArmAlarms armAlarms{session_, state_};
  ImpSystemArmSources armSources{session_, state_};
  ImpSystemTriggerAlarms triggerAlarms{session_, state_};
  ImpSystemTriggerSources triggerSources{session_, state_};
  ImpSystemArm arm{session_, state_};
  ImpSystemTrigger trigger{session_, state_};
};

// What sets one kind of alarm apart: its write and read requests and where its values live.
struct AlarmTwin {
  const char* label;
  // The twins are filled by position and these fields share one type, so two codes in the wrong
  // order would still compile. The order is enabled, seconds, fraction, period, repeat, for
  // writing and then for reading.
  std::uint32_t set_enabled, set_seconds, set_fraction, set_period, set_repeat;
  std::uint32_t get_enabled, get_seconds, get_fraction, get_period, get_repeat;
  // A pointer to member that picks the map of this kind inside the module's settings. It is
  // applied as `settings.*twin.alarms`, which lets one check look into either map.
  std::map<std::string, sim::RouteAlarm, std::less<>> sim::SystemSettings::*alarms;
};

const AlarmTwin kArmAlarm{"arm alarm",
                          code::kSetArmAlarmEnabled,
                          code::kSetArmAlarmSeconds,
                          code::kSetArmAlarmFraction,
                          code::kSetArmAlarmPeriod,
                          code::kSetArmAlarmRepeat,
                          code::kGetArmAlarmEnabled,
                          code::kGetArmAlarmSeconds,
                          code::kGetArmAlarmFraction,
                          code::kGetArmAlarmPeriod,
                          code::kGetArmAlarmRepeat,
                          &sim::SystemSettings::arm_alarms};
const AlarmTwin kTriggerAlarm{"trigger alarm",
                              code::kSetTriggerAlarmEnabled,
                              code::kSetTriggerAlarmSeconds,
                              code::kSetTriggerAlarmFraction,
                              code::kSetTriggerAlarmPeriod,
                              code::kSetTriggerAlarmRepeat,
                              code::kGetTriggerAlarmEnabled,
                              code::kGetTriggerAlarmSeconds,
                              code::kGetTriggerAlarmFraction,
                              code::kGetTriggerAlarmPeriod,
                              code::kGetTriggerAlarmRepeat,
                              &sim::SystemSettings::trigger_alarms};

// Expects ALARM0 to be the first entry of `records`, since the cache is checked through
// records[0]. It leaves the state initialised and the session not simulating, as the next twin
// uses the same ones. A failed ASSERT returns from this function alone, so the calling test still
// goes on to its next twin.
template <typename Alarms>
void CheckAlarmTwin(ArmTriggerTest& t, Alarms& alarms, std::vector<lxi::AlarmRecord>& records,
                    const AlarmTwin& twin) {
  SCOPED_TRACE(twin.label);
  auto& a = *alarms.get_Item("ALARM0");
  // Builds new arguments on each call, so a value appended for one request does not end up in the
  // next.
  const auto name = [] { return Args().Text("ALARM0"); };

  // Every setter sends its own code with the name and the value.
  t.Forget();
  // Enabled is put last on purpose: the module refuses to change the seconds of a trigger alarm
  // that is already enabled, as the Configure test below shows with kAlarmEnabled.
  EXPECT_EQ(a.TimeSeconds.Put(100.0), 0);
  EXPECT_EQ(a.TimeFraction.Put(0.5), 0);
  EXPECT_EQ(a.Period.Put(2.0), 0);
  EXPECT_EQ(a.RepeatCount.Put(4), 0);
  EXPECT_EQ(a.Enabled.Put(true), 0);
  // Comparing whole vectors checks the order of the requests and also that no extra one was sent.
  const std::vector<Sent> puts = {{twin.set_seconds, name().F64(100.0)},
                                  {twin.set_fraction, name().F64(0.5)},
                                  {twin.set_period, name().F64(2.0)},
                                  {twin.set_repeat, name().I32(4)},
                                  {twin.set_enabled, name().Flag(true)}};
  EXPECT_EQ(t.Received(), puts);
  // A copy of the module's side. The [] of a map adds an entry for a missing name instead of
  // failing, so it is the values checked next that show the writes arrived.
  const sim::RouteAlarm held = (t.Module().settings.*twin.alarms)["ALARM0"];
  EXPECT_TRUE(held.enabled);
  EXPECT_EQ(held.repeat_count, 4);

  // Getters ask the instrument, whatever the cache says, and leave the cache alone.
  records[0].Period.value = 99;
  t.Forget();
  bool on = false;
  double seconds = 0, fraction = 0, period = 0;
  std::int32_t count = 0;
  EXPECT_EQ(a.Enabled.Get(&on), 0);
  EXPECT_EQ(a.TimeSeconds.Get(&seconds), 0);
  EXPECT_EQ(a.TimeFraction.Get(&fraction), 0);
  EXPECT_EQ(a.Period.Get(&period), 0);
  EXPECT_EQ(a.RepeatCount.Get(&count), 0);
  EXPECT_TRUE(on);
  EXPECT_EQ(seconds, 100.0);
  EXPECT_EQ(fraction, 0.5);
  EXPECT_EQ(period, 2.0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(records[0].Period.value, 99);
  // Only the request codes are compared here; the values returned above already show that the
  // right alarm was read.
  std::vector<std::uint32_t> gets;
  for (const Sent& s : t.Received()) gets.push_back(s.first);
  EXPECT_EQ(gets, (std::vector<std::uint32_t>{twin.get_enabled, twin.get_seconds, twin.get_fraction,
                                              twin.get_period, twin.get_repeat}));

  // A missing output is refused without asking, every getter alike.
  t.Forget();
  EXPECT_EQ(Thrown([&] { (void)a.get_Enabled(nullptr); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { (void)a.get_TimeSeconds(nullptr); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { (void)a.get_TimeFraction(nullptr); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { (void)a.get_Period(nullptr); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { (void)a.get_RepeatCount(nullptr); }), kErrNullPointer);
  EXPECT_TRUE(t.Received().empty());

  // Not initialised: nothing is sent, the setter has cached its value.
  t.state_.SetInitialized(false);
  // The setter stores 7.0 first and checks for initialisation afterwards, so the call throws and
  // the cache still changes from 99 to 7.0. A caller that catches the error finds the new value in
  // the cache although the module has not seen it.
  EXPECT_EQ(Thrown([&] { (void)a.put_Period(7.0); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)a.get_Period(&period); }), kErrNotInitialized);
  EXPECT_EQ(records[0].Period.value, 7.0);
  EXPECT_TRUE(t.Received().empty());
  // Needed before going on, since the state is shared with the steps below and with the next twin.
  t.state_.SetInitialized(true);

  // Simulating: the getters give what the driver last wrote.
  ASSERT_EQ(t.session_.GetConnectionManager().SetSimulating(true), 0);
  // The module still holds 2.0 from the first step, so reading 2.5 back shows that the value came
  // from the cache. The count of 4 was cached by the very first Put.
  EXPECT_EQ(a.Period.Put(2.5), 0);
  EXPECT_EQ(a.Period.Get(&period), 0);
  EXPECT_EQ(period, 2.5);
  EXPECT_EQ(a.RepeatCount.Get(&count), 0);
  EXPECT_EQ(count, 4);
  ASSERT_EQ(t.session_.GetConnectionManager().SetSimulating(false), 0);
  // The last Forget() was before the null outputs, so this also covers both changes of the
  // simulating mode and the calls between them.
  EXPECT_TRUE(t.Received().empty());
}

TEST_F(ArmTriggerTest, AlarmTwinsReadAndWriteEveryValueUnderTheirOwnCodes) {
  CheckAlarmTwin(*this, armAlarms, state_.armAlarmRecords, kArmAlarm);
  CheckAlarmTwin(*this, triggerAlarms, state_.triggerAlarmRecords, kTriggerAlarm);
}

TEST_F(ArmTriggerTest, AlarmsWithoutANameRefuseOnlyTheirSecondsAndConfigure) {
  // A list of a single comma has nothing between its separators, so it gives an entry with an
  // empty name, which get_Item("") then finds.
  SetList(code::kArmAlarmList, ",");
  SetList(code::kTriggerAlarmList, ",");
  ImpSystemArmAlarms arm_alarms(session_, state_);
  ImpSystemTriggerAlarms trigger_alarms(session_, state_);
  // The fixture has already filled these records with ALARM0. They are emptied so that the refresh
  // starts from nothing and takes its entries from the new list.
  state_.armAlarmRecords.clear();
  state_.triggerAlarmRecords.clear();
  ASSERT_EQ(arm_alarms.RefreshList(), 0);
  ASSERT_EQ(trigger_alarms.RefreshList(), 0);
  Forget();
  auto& arm_alarm = *arm_alarms.get_Item("");
  auto& trigger_alarm = *trigger_alarms.get_Item("");
  double seconds = 0;
  EXPECT_EQ(Thrown([&] { (void)arm_alarm.put_TimeSeconds(1); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { (void)trigger_alarm.get_TimeSeconds(&seconds); }), kErrNullPointer);
  EXPECT_TRUE(Received().empty());
  // The others send the empty name: a count of 1 and the zero byte. The module knows no such
  // alarm.
  EXPECT_EQ(Thrown([&] { (void)trigger_alarm.put_Period(1); }), st::kUnknownAlarm);
  EXPECT_EQ(Received(),
            (std::vector<Sent>{{code::kSetTriggerAlarmPeriod, Args().Text("").F64(1)}}));

  // An empty name wins over a negative count in Configure: no invalid-value report.
  session_.GetErrorManager().Clear();
  EXPECT_EQ(Thrown([&] { (void)arm_alarm.Configure(true, 1, 0, 0, -1); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { (void)trigger_alarm.Configure(1, 0, 0, -1); }), kErrNullPointer);
  for (const ZELKException& queued : session_.GetErrorManager().Queue()) {
    EXPECT_NE(queued.GetCode(), kErrInvalidValue);
  }
}

TEST_F(ArmTriggerTest, AlarmConfigureSequencesAsTheModuleReceivesThem) {
  const auto name = [] { return Args().Text("ALARM0"); };
  // The arm alarm is switched off first and gets its requested state last, so it is not running
  // while its values change. The trigger alarm's Configure takes no enabled argument and sends
  // four writes with no switching, which gives 6 + 4 = 10 requests in one list.
  EXPECT_EQ(armAlarms.get_Item("ALARM0")->Configure(true, 1700000000.0, 0.25, 2.5, 3), 0);
  EXPECT_EQ(triggerAlarms.get_Item("ALARM0")->Configure(1700000001.0, 0.75, 1.5, 2), 0);
  const std::vector<Sent> whole = {
      {code::kSetArmAlarmEnabled, name().Flag(false)},
      {code::kSetArmAlarmSeconds, name().F64(1700000000.0)},
      {code::kSetArmAlarmFraction, name().F64(0.25)},
      {code::kSetArmAlarmPeriod, name().F64(2.5)},
      {code::kSetArmAlarmRepeat, name().I32(3)},
      {code::kSetArmAlarmEnabled, name().Flag(true)},
      {code::kSetTriggerAlarmSeconds, name().F64(1700000001.0)},
      {code::kSetTriggerAlarmFraction, name().F64(0.75)},
      {code::kSetTriggerAlarmPeriod, name().F64(1.5)},
      {code::kSetTriggerAlarmRepeat, name().I32(2)},
  };
  EXPECT_EQ(Received(), whole);
  EXPECT_EQ(Module().settings.trigger_alarms["ALARM0"].fraction, 0.75);

  // Refused part way: the arm alarm's seconds; nothing after is sent, every value is cached.
  Forget();
  // The module takes whole seconds such as 1700000000.0 but refuses 1.5. By then the alarm has
  // been told to switch off, and the final enabling write is not reached.
  EXPECT_EQ(Thrown([&] { (void)armAlarms.get_Item("ALARM0")->Configure(true, 1.5, 0.5, 9, 8); }),
            st::kBadSeconds);
  EXPECT_EQ(Received(), (std::vector<Sent>{{code::kSetArmAlarmEnabled, name().Flag(false)},
                                           {code::kSetArmAlarmSeconds, name().F64(1.5)}}));
  const lxi::AlarmRecord& r = state_.armAlarmRecords[0];
  // Cache and module differ after such a failure: the cache says enabled, while the last state
  // sent to the module was false. The values behind the refused one are cached too, so all caching
  // comes before the first request.
  EXPECT_TRUE(r.Enabled.value);
  EXPECT_EQ(r.TimeFraction.value, 0.5);
  EXPECT_EQ(r.Period.value, 9);
  EXPECT_EQ(r.RepeatCount.value, 8);

  // The trigger alarm is not disabled first: while it is enabled the module refuses its first
  // write.
  ASSERT_EQ(triggerAlarms.get_Item("ALARM0")->put_Enabled(true), 0);
  Forget();
  EXPECT_EQ(Thrown([&] { (void)triggerAlarms.get_Item("ALARM0")->Configure(5, 0, 0, 1); }),
            st::kAlarmEnabled);
  EXPECT_EQ(Received().size(), 1u);

  // A negative count: nothing sent, every value cached, the count named in the report.
  Forget();
  ZELKException e;
  // The count is checked by the driver before anything is sent, but after the values are cached:
  // the seconds become 6 and the count -1 although the call fails. The second argument of Thrown
  // hands out the exception so that its parameters can be read: the value, the method, the
  // argument's name.
  EXPECT_EQ(Thrown([&] { (void)triggerAlarms.get_Item("ALARM0")->Configure(6, 0.1, 0.2, -1); }, &e),
            kErrInvalidValue);
  EXPECT_EQ(e.GetParameters()[0], "-1");
  EXPECT_EQ(e.GetParameters()[1], "ImpSystemTriggerAlarm::Configure");
  EXPECT_EQ(e.GetParameters()[2], "repeatCount");
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(state_.triggerAlarmRecords[0].TimeSeconds.value, 6);
  EXPECT_EQ(state_.triggerAlarmRecords[0].RepeatCount.value, -1);
  // The same rule under another argument name: the setter reports `count` where Configure reports
  // `repeatCount`.
  EXPECT_EQ(Thrown([&] { (void)armAlarms.get_Item("ALARM0")->put_RepeatCount(-5); }, &e),
            kErrInvalidValue);
  EXPECT_EQ(e.GetParameters()[1], "ImpSystemArmAlarm::put_RepeatCount");
  EXPECT_EQ(e.GetParameters()[2], "count");
}

TEST_F(ArmTriggerTest, TriggerAlarmConfigurePrintsTheTextOfAWarning) {
  std::ostringstream console;
  lxi::SetConsole(&console);
  constexpr std::int32_t kWarning = 0x00038001;
  // Makes the module answer the repeat count, the last of the four writes, with a warning. The
  // three before it succeed, so the status that Configure returns is that of the last write. A
  // warning comes back as the return value and is not thrown.
  Answer(code::kSetTriggerAlarmRepeat, kWarning);
  EXPECT_EQ(triggerAlarms.get_Item("ALARM0")->Configure(1, 0, 0, 1), kWarning);
  // `console` is a local stream, so it has to be detached before the test ends, or later output
  // would go to a destroyed object.
  lxi::SetConsole(nullptr);
  EXPECT_EQ(console.str(), std::string(LookupErrorText(kWarning)) + "\n");
  EXPECT_EQ(Received().size(), 4u);
}

// What sets one kind of source apart.
struct SourceTwin {
  const char* label;
  // The `first` codes belong to the value that only one kind has: Enabled for arm sources, Delay
  // for trigger sources. As with the alarms, the fields are filled by position and a swap would
  // compile.
  std::uint32_t set_first, set_detection, set_event_id, set_filter;
  std::uint32_t get_first, get_detection, get_event_id, get_filter;
  // The largest detection the module accepts for this kind: 3 for arm sources and 1 for trigger
  // sources. The check sends one more, 4 or 2, and expects kBadDetection.
  std::int32_t highest_detection;
  std::map<std::string, sim::LxiSource, std::less<>> sim::SystemSettings::*sources;
};

const SourceTwin kArmSource{"arm source",
                            code::kSetArmSourceEnabled,
                            code::kSetArmSourceDetection,
                            code::kSetArmSourceEventId,
                            code::kSetArmSourceFilter,
                            code::kGetArmSourceEnabled,
                            code::kGetArmSourceDetection,
                            code::kGetArmSourceEventId,
                            code::kGetArmSourceFilter,
                            3,
                            &sim::SystemSettings::arm_sources};
const SourceTwin kTriggerSource{"trigger source",
                                code::kSetTriggerSourceDelay,
                                code::kSetTriggerSourceDetection,
                                code::kSetTriggerSourceEventId,
                                code::kSetTriggerSourceFilter,
                                code::kGetTriggerSourceDelay,
                                code::kGetTriggerSourceDetection,
                                code::kGetTriggerSourceEventId,
                                code::kGetTriggerSourceFilter,
                                1,
                                &sim::SystemSettings::trigger_sources};

// `first` is the kind's own value (Enabled or Delay) of the item; `value` a value for it and
// `wire` the same as the module receives it.
template <typename Sources, typename First, typename Value>
void CheckSourceTwin(ArmTriggerTest& t, Sources& sources, const SourceTwin& twin, First first,
                     Value value, const sim::Bytes& wire) {
  SCOPED_TRACE(twin.label);
  auto& s = *sources.get_Item("LAN3");
  t.Forget();
  // The parentheses are needed because .* binds more loosely than the member access and the call
  // that follow it.
  EXPECT_EQ((s.*first).Put(value), 0);
  EXPECT_EQ(s.Detection.Put(twin.highest_detection), 0);
  EXPECT_EQ(s.Filter.Put(""), 0);
  // The blanks at both ends are deliberate: the text must reach the module and come back
  // untrimmed.
  EXPECT_EQ(s.EventId.Put(" LAN3 "), 0);
  // The type of the first value differs between the kinds, so its bytes come from the caller and
  // are appended to those of the name. For the arm source this equals the name followed by
  // Flag(true), for the trigger source the name followed by F64(0.25).
  sim::Bytes first_args = Args().Text("LAN3");
  first_args.insert(first_args.end(), wire.begin(), wire.end());
  const std::vector<Sent> puts = {
      {twin.set_first, first_args},
      {twin.set_detection, Args().Text("LAN3").I32(twin.highest_detection)},
      {twin.set_filter, Args().Text("LAN3").Text("")},
      {twin.set_event_id, Args().Text("LAN3").Text(" LAN3 ")}};
  EXPECT_EQ(t.Received(), puts);
  EXPECT_EQ((t.Module().settings.*twin.sources)["LAN3"].event_id, " LAN3 ");

  // The module's range of detections.
  EXPECT_EQ(Thrown([&] { (void)s.put_Detection(twin.highest_detection + 1); }), st::kBadDetection);

  // Getters ask the module; a text getter leaves the cached text as it was.
  t.Forget();
  std::int32_t detection = -1;
  std::string event_id;
  EXPECT_EQ(s.Detection.Get(&detection), 0);
  EXPECT_EQ(s.EventId.Get(&event_id), 0);
  // The refused write just above did not change the module, so the highest accepted detection is
  // still what it reports.
  EXPECT_EQ(detection, twin.highest_detection);
  EXPECT_EQ(event_id, " LAN3 ");
  EXPECT_EQ(t.Received().size(), 2u);
  EXPECT_EQ(t.Received()[0].first, twin.get_detection);
  EXPECT_EQ(t.Received()[1].first, twin.get_event_id);

  // Missing outputs and not initialised: nothing sent.
  t.Forget();
  EXPECT_EQ(Thrown([&] { (void)s.get_Filter(nullptr); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { (void)s.get_Detection(nullptr); }), kErrNullPointer);
  t.state_.SetInitialized(false);
  EXPECT_EQ(Thrown([&] { (void)s.Configure(value, 1); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)s.get_EventId(&event_id); }), kErrNotInitialized);
  EXPECT_TRUE(t.Received().empty());
  t.state_.SetInitialized(true);

  // Configure: the kind's own value, then the detection.
  EXPECT_EQ(s.Configure(value, 0), 0);
  sim::Bytes detection_args = Args().Text("LAN3").I32(0);
  EXPECT_EQ(t.Received(), (std::vector<Sent>{{twin.set_first, first_args},
                                             {twin.set_detection, detection_args}}));

  // Simulating: what the driver last wrote.
  ASSERT_EQ(t.session_.GetConnectionManager().SetSimulating(true), 0);
  t.Forget();
  // The module still holds " LAN3 ", so reading "7" shows that the answer came from the cache. The
  // detection of 0 is the one given to the last Configure.
  EXPECT_EQ(s.EventId.Put("7"), 0);
  EXPECT_EQ(s.EventId.Get(&event_id), 0);
  EXPECT_EQ(event_id, "7");
  EXPECT_EQ(s.Detection.Get(&detection), 0);
  EXPECT_EQ(detection, 0);
  ASSERT_EQ(t.session_.GetConnectionManager().SetSimulating(false), 0);
  EXPECT_TRUE(t.Received().empty());
}

TEST_F(ArmTriggerTest, SourceTwinsReadAndWriteEveryValueUnderTheirOwnCodes) {
  // The pointer to member names the kind's own property, and the last argument is the same value
  // in the form the module receives.
  CheckSourceTwin(*this, armSources, kArmSource, &LibSystemArmSource::Enabled, true,
                  Args().Flag(true));
  CheckSourceTwin(*this, triggerSources, kTriggerSource, &LibSystemTriggerSource::Delay, 0.25,
                  Args().F64(0.25));
  // The trigger source's delay is refused when negative.
  EXPECT_EQ(Thrown([&] { (void)triggerSources.get_Item("LXI0")->put_Delay(-1); }), st::kBadDelay);
}

TEST_F(ArmTriggerTest, SourcesRefuseEveryOperationOnAnEmptyName) {
  SetList(code::kArmSourceList, "LXI0,,LAN3");
  ImpSystemArmSources sources(session_, state_);
  state_.armSourceRecords.clear();
  std::int32_t count = 0;
  // Asked before the refresh while the records are empty, so the 3 cannot be the size of the
  // cache. "LXI0,,LAN3" counts as three entries, the empty one between the commas included.
  ASSERT_EQ(sources.get_Count(&count), 0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(sources.RefreshList(), 0);
  // Names are numbered from 1 and records from 0, so name 2 belongs to armSourceRecords[1], used
  // below.
  EXPECT_EQ(sources.get_Name(2), "");
  Forget();
  auto& empty = *sources.get_Item("");
  bool on = false;
  EXPECT_EQ(Thrown([&] { (void)empty.put_Filter("x"); }), kErrNullPointer);
  // Stricter than the alarms, where an empty name stops the seconds and Configure but lets the
  // period through to the module. Here the setter, the getter and Configure all throw before
  // sending.
  EXPECT_EQ(Thrown([&] { (void)empty.get_Enabled(&on); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { (void)empty.Configure(true, 2); }), kErrNullPointer);
  EXPECT_TRUE(Received().empty());
  // The setters have cached their values all the same.
  EXPECT_EQ(state_.armSourceRecords[1].Filter.value, "x");
  EXPECT_TRUE(state_.armSourceRecords[1].Enabled.value);
  EXPECT_EQ(state_.armSourceRecords[1].Detection.value, 2);

  // A refused first write of Configure sends nothing more; both values are cached.
  Answer(code::kSetArmSourceEnabled, st::kUnknownSource);
  EXPECT_EQ(Thrown([&] { (void)sources.get_Item("LAN3")->Configure(true, 3); }),
            st::kUnknownSource);
  EXPECT_EQ(Received(),
            (std::vector<Sent>{{code::kSetArmSourceEnabled, Args().Text("LAN3").Flag(true)}}));
  EXPECT_EQ(state_.armSourceRecords[2].Detection.value, 3);
}

TEST_F(ArmTriggerTest, CollectionsLookUpExactNamesCountWithAnOutputAndDisableAfterARefusal) {
  // Lookup respects case: "alarm0" is not found although ALARM0 exists.
  EXPECT_EQ(Thrown([&] { armAlarms.get_Item("alarm0"); }), kErrUnknownName);
  EXPECT_EQ(Thrown([&] { triggerSources.get_Item("lan0"); }), kErrUnknownName);
  EXPECT_NE(triggerAlarms.get_Item("ALARM0"), nullptr);
  EXPECT_EQ(armSources.get_Name(16), "LAN7");

  std::int32_t count = 0;
  // The four collections have different types, so each get_Count is wrapped in a lambda without
  // captures, which converts to a plain function pointer and fits into one table.
  const std::pair<std::int32_t (*)(ArmTriggerTest&, std::int32_t*), std::int32_t> counts[] = {
      {[](ArmTriggerTest& t, std::int32_t* v) { return t.armAlarms.get_Count(v); }, 1},
      {[](ArmTriggerTest& t, std::int32_t* v) { return t.armSources.get_Count(v); }, 16},
      {[](ArmTriggerTest& t, std::int32_t* v) { return t.triggerAlarms.get_Count(v); }, 1},
      {[](ArmTriggerTest& t, std::int32_t* v) { return t.triggerSources.get_Count(v); }, 16},
  };
  for (const auto& row : counts) {
    EXPECT_EQ(row.first(*this, &count), 0);
    EXPECT_EQ(count, row.second);
    // Removes the request of the successful count, so the check below shows that a null output is
    // refused before the module is asked.
    Forget();
    EXPECT_EQ(Thrown([&] { (void)row.first(*this, nullptr); }), kErrNullPointer);
    EXPECT_TRUE(Received().empty());
  }
  EXPECT_EQ(Thrown([&] { (void)triggerAlarms.Add("ALARM1"); }), kErrMethodNotSupported);
  EXPECT_EQ(Thrown([&] { (void)armSources.RemoveAllCustomArmSources(); }), kErrMethodNotSupported);

  // DisableAll: the module turns everything off; the cache shows it even after a refusal.
  ASSERT_EQ(armSources.get_Item("LXI2")->put_Enabled(true), 0);
  ASSERT_EQ(triggerAlarms.get_Item("ALARM0")->put_Enabled(true), 0);
  EXPECT_EQ(triggerAlarms.DisableAll(), 0);
  EXPECT_FALSE(Module().settings.trigger_alarms["ALARM0"].enabled);
  EXPECT_FALSE(state_.triggerAlarmRecords[0].Enabled.value);
  // The refusal is still thrown, yet the cached Enabled values all become false. They stay marked
  // valid, so the cache holds a known false and not a missing value.
  Answer(code::kDisableArmSources, st::kUnknownSource);
  EXPECT_EQ(Thrown([&] { (void)armSources.DisableAll(); }), st::kUnknownSource);
  for (const lxi::ArmSourceRecord& r : state_.armSourceRecords) EXPECT_FALSE(r.Enabled.value);
  EXPECT_TRUE(state_.armSourceRecords[2].Enabled.valid);
  EXPECT_EQ(armAlarms.DisableAll(), 0);
}

TEST_F(ArmTriggerTest, TheStagesOwnValues) {
  std::int32_t count = 0;
  double delay = -1;
  bool or_enabled = false;
  std::string source = "x";
  EXPECT_EQ(arm.get_ArmCount(&count), 0);
  EXPECT_EQ(count, 1);
  // A negative arm count is accepted and read back as -1 further down; the driver's check for
  // negative counts applies to the alarms' repeat count.
  EXPECT_EQ(arm.put_ArmCount(-1), 0);
  EXPECT_EQ(arm.put_Delay(0.5), 0);
  EXPECT_EQ(Thrown([&] { (void)arm.put_Delay(-0.5); }), st::kBadDelay);
  EXPECT_EQ(armSources.put_OrEnabled(true), 0);
  EXPECT_EQ(trigger.put_TriggerSource("LAN3"), 0);
  EXPECT_EQ(Thrown([&] { (void)trigger.put_TriggerSource("BOGUS"); }), st::kUnknownSource);
  EXPECT_EQ(Thrown([&] { (void)trigger.put_TriggerCount(5); }), st::kTriggerCountFixed);
  // The refused values -0.5, "BOGUS" and 5 are in this list as well: the driver sends them
  // unchecked and leaves the decision to the module.
  const std::vector<Sent> sent = {
      {code::kGetArmCount, Args()},
      {code::kSetArmCount, Args().I32(-1)},
      {code::kSetArmDelay, Args().F64(0.5)},
      {code::kSetArmDelay, Args().F64(-0.5)},
      {code::kSetArmSourcesOr, Args().Flag(true)},
      {code::kSetTriggerSource, Args().Text("LAN3")},
      {code::kSetTriggerSource, Args().Text("BOGUS")},
      {code::kSetTriggerCount, Args().I32(5)},
  };
  EXPECT_EQ(Received(), sent);
  // Read back from the module, not the cache (which holds the refused values).
  EXPECT_EQ(arm.get_ArmCount(&count), 0);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(arm.get_Delay(&delay), 0);
  EXPECT_EQ(delay, 0.5);
  // A refused value is not taken back out of the cache. The module answers 0.5 for the delay while
  // the cache keeps -0.5, and the trigger count is 1 against 5 in the same way.
  EXPECT_EQ(state_.armDelay.value, -0.5);
  EXPECT_EQ(armSources.get_OrEnabled(&or_enabled), 0);
  EXPECT_TRUE(or_enabled);
  EXPECT_EQ(trigger.get_TriggerSource(&source), 0);
  EXPECT_EQ(source, "LAN3");
  EXPECT_EQ(trigger.get_TriggerCount(&count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(state_.triggerCount.value, 5);

  // Null outputs, ArmCount's too; then without a connection, the last values set.
  Forget();
  EXPECT_EQ(Thrown([&] { (void)arm.get_ArmCount(nullptr); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { (void)trigger.get_TriggerSource(nullptr); }), kErrNullPointer);
  EXPECT_TRUE(Received().empty());
  // Without the module the getters answer from the cache, so the refused "BOGUS" and 5 now come
  // back as if they had been accepted.
  ASSERT_EQ(session_.GetConnectionManager().SetSimulating(true), 0);
  EXPECT_EQ(trigger.get_TriggerSource(&source), 0);
  EXPECT_EQ(source, "BOGUS");
  EXPECT_EQ(trigger.get_TriggerCount(&count), 0);
  EXPECT_EQ(count, 5);

  // A reset restores the module's power-on arm and trigger.
  ASSERT_EQ(session_.GetConnectionManager().SetSimulating(false), 0);
  ImpSystemInherentCapabilityUtility utility(session_, state_);
  EXPECT_EQ(utility.Reset(), 0);
  EXPECT_EQ(arm.get_ArmCount(&count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(trigger.get_TriggerSource(&source), 0);
  EXPECT_EQ(source, "");
}

TEST_F(ArmTriggerTest, TraceLinesNameTheirOwnClassAndArguments) {
  // Add and Remove are refused with an exception, so Thrown catches it and the remaining calls
  // still run. Their trace lines are expected too, which means the call is traced before it is
  // refused.
  const std::string text = TraceOf(session_, "zelk-arm-trigger-trace-" + harness_.address(), [&] {
    (void)armAlarms.get_Item("ALARM0")->put_TimeSeconds(4);
    (void)triggerAlarms.get_Item("ALARM0")->Configure(1, 0.5, 2, 3);
    (void)armSources.get_Item("LXI1")->put_EventId("go");
    (void)triggerSources.get_Item("LAN1")->Configure(0.25, 1);
    (void)Thrown([&] { (void)triggerAlarms.Remove("A"); });
    (void)Thrown([&] { (void)triggerAlarms.Add("B"); });
    (void)armSources.put_OrEnabled(false);
    (void)trigger.put_TriggerSource("LAN2");
  });
  // Doubles are printed with six decimals and flags as words. The line break at the end of each
  // text makes sure that no further argument follows.
  for (const char* line : {
           "ImpSystemArmAlarm::put_TimeSeconds    seconds = 4.000000\n",
           "ImpSystemTriggerAlarm::Configure    seconds = 1.000000, fractionalSeconds = 0.500000, "
           "period = 2.000000, repeatCount = 3\n",
           "ImpSystemArmSource::put_EventId    eventId = go\n",
           "ImpSystemTriggerSource::Configure    delay = 0.250000, detection = 1\n",
           "ImpSystemTriggerAlarms::Remove    alarm = A\n",
           "ImpSystemTriggerAlarms::Add    AlarmName = B\n",
           "ImpSystemArmSources::put_OrEnabled    enabled = false\n",
           "ImpSystemTrigger::put_TriggerSource    source = LAN2\n",
       }) {
    // Searching for each line leaves room for other trace output and does not check the order. On
    // failure the whole trace is printed, to show what was written in its place.
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
}

}  // namespace
}  // namespace system_test
