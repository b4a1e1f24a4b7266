// Route destinations, sources and alarms against the simulated system module: the Configure
// sequences as the instrument receives them, the module's refusals, pulses, software state, the
// texts as they are kept, the trace lines and a simulating session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/system/routing.h"
#include "tests/support/thrown.h"
#include "tests/system/system_fixture.h"

namespace system_test {
namespace {

using testing_support::Thrown;
namespace code = sim::system_code;
namespace st = sim::system_status;

// Fixture for the route tests. A call on an item can be checked in three places: the messages the
// module received (Received()), the settings the module then holds (Module().settings) and the
// driver's cached records in state_. After a refusal these differ on purpose, so many tests look
// at more than one of them.
class RoutesTest : public SystemTest {
 public:
  // The items exist only once their lists are read from the module, and reading them sends
  // messages. Forget() drops those, so that a test can compare Received() with exactly what its
  // own calls sent.
  RoutesTest() {
    routing.routeDestinations->RefreshList();
    routing.routeSources->RefreshList();
    routing.routeAlarms->RefreshList();
    Forget();
  }

  // The lookup ignores case: "lan0" finds the item whose messages carry "LAN0".
  LibSystemInstrumentSpecificRouteDestination& Destination(const std::string& name) {
    return *routing.routeDestinations->get_Item(name);
  }
  LibSystemInstrumentSpecificRouteSource& Source(const std::string& name) {
    return *routing.routeSources->get_Item(name);
  }
  LibSystemInstrumentSpecificRouteAlarm& Alarm() { return *routing.routeAlarms->get_Item("ALARM0"); }
  // Gives the cached record behind an item. The records are kept by position and not by name, so
  // the item's own Index() picks the record. The static_cast is unchecked and relies on the
  // collection handing out Imp objects.
  lxi::RouteDestinationRecord& DestinationRecord(const std::string& name) {
    auto* item = static_cast<ImpSystemInstrumentSpecificRouteDestination*>(&Destination(name));
    return state_.routeDestinationRecords[static_cast<std::size_t>(item->Index())];
  }

  ImpSystemInstrumentSpecificRouting routing{session_, state_};
};

// Configure empties both source lists before it fills either, then sends the OR flag, the drive
// mode and the path. Blanks are taken out of the lists (" LXI1 ,\tLXI2" goes out as "LXI1,LXI2")
// but kept in the path.
TEST_F(RoutesTest, DestinationConfigureAsTheInstrumentReceivesIt) {
  EXPECT_EQ(Destination("LXI3").Configure(" LXI1 ,\tLXI2", "LAN0 ", true, 2, " path "), 0);
  const std::vector<Sent> expected = {
      {code::kSetSources, Args().Text("LXI3").Text("")},
      {code::kSetInvertedSources, Args().Text("LXI3").Text("")},
      {code::kSetSources, Args().Text("LXI3").Text("LXI1,LXI2")},
      {code::kSetInvertedSources, Args().Text("LXI3").Text("LAN0")},
      {code::kSetOrEnabled, Args().Text("LXI3").Flag(true)},
      {code::kSetDriveMode, Args().Text("LXI3").I32(2)},
      {code::kSetDestinationPath, Args().Text("LXI3").Text(" path ")},
  };
  EXPECT_EQ(Received(), expected);
  // The messages show what was sent; the module's settings show that it also took each value.
  const sim::RouteDestination d = Module().settings.destinations["LXI3"];
  EXPECT_EQ(d.sources, "LXI1,LXI2");
  EXPECT_EQ(d.inverted_sources, "LAN0");
  EXPECT_EQ(d.drive_mode, 2);
  EXPECT_TRUE(d.or_enabled);
  EXPECT_EQ(d.path, " path ");
}

TEST_F(RoutesTest, DestinationConfigureRefusedPartWayCachesEveryValue) {
  // The drive mode is refused: the path is not sent, but every value is cached.
  EXPECT_EQ(Thrown([&] { (void)Destination("LXI3").Configure("LXI1", "", false, 7, "p"); }),
            st::kBadDriveMode);
  const std::vector<Sent> received = Received();
  // Two messages that empty the lists, two that fill them, the OR flag and the drive mode make
  // six; the path would be the seventh. ASSERT stops the test here, because back() on an empty
  // vector is undefined.
  ASSERT_EQ(received.size(), 6u);
  EXPECT_EQ(received.back().first, code::kSetDriveMode);
  const lxi::RouteDestinationRecord& r = DestinationRecord("LXI3");
  EXPECT_EQ(r.SourcesList.value, "LXI1");
  // The cache keeps the refused 7, so after an error a record tells what was asked for, not what
  // the module holds.
  EXPECT_EQ(r.DriveMode.value, 7);
  EXPECT_EQ(r.DestinationPath.value, "p");
  EXPECT_TRUE(r.DestinationPath.valid);

  // Not initialised: nothing is sent, everything cached.
  Forget();
  // The second half uses LXI4, whose record the first Configure did not touch, so the cached
  // values can only come from this call.
  state_.SetInitialized(false);
  EXPECT_EQ(Thrown([&] { (void)Destination("LXI4").Configure("LXI2", "LXI5", true, 0, "q"); }),
            kErrNotInitialized);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(DestinationRecord("LXI4").InvertedSourcesList.value, "LXI5");
  EXPECT_EQ(DestinationRecord("LXI4").DestinationPath.value, "q");
}

// The alarm is switched off first and gets the requested enabled state last. The module refuses a
// new time, period or count while the alarm is enabled, so sending the enabled state any earlier
// would make the rest fail.
TEST_F(RoutesTest, AlarmConfigureAsTheInstrumentReceivesIt) {
  EXPECT_EQ(Alarm().Configure(true, 1700000000.0, 0.25, 2.5, 3), 0);
  const std::vector<Sent> expected = {
      {code::kSetAlarmEnabled, Args().Text("ALARM0").Flag(false)},
      {code::kSetAlarmSeconds, Args().Text("ALARM0").F64(1700000000.0)},
      {code::kSetAlarmFraction, Args().Text("ALARM0").F64(0.25)},
      {code::kSetAlarmPeriod, Args().Text("ALARM0").F64(2.5)},
      {code::kSetAlarmRepeat, Args().Text("ALARM0").I32(3)},
      {code::kSetAlarmEnabled, Args().Text("ALARM0").Flag(true)},
  };
  EXPECT_EQ(Received(), expected);
  const sim::RouteAlarm a = Module().settings.alarms["ALARM0"];
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.seconds, 1700000000.0);
  EXPECT_EQ(a.fraction, 0.25);
  EXPECT_EQ(a.period, 2.5);
  EXPECT_EQ(a.repeat_count, 3);
  // Configuring an enabled alarm works: it is disabled first.
  EXPECT_EQ(Alarm().Configure(false, 5, 0, 0, 1), 0);
}

TEST_F(RoutesTest, AlarmConfigureRefusedPartWayAndRefusedCounts) {
  EXPECT_EQ(Thrown([&] { (void)Alarm().Configure(true, 1, 1.5, 2, 3); }), st::kBadFraction);
  // Disable, seconds and the refused fraction: the period, the count and the final enable are not
  // sent.
  EXPECT_EQ(Received().size(), 3u);
  // A reference, not a copy: the checks further down see what each later call writes into the same
  // record.
  const lxi::RouteAlarmRecord& r = state_.routeAlarmRecords[0];
  // The cache says enabled although the module has only been told to disable the alarm.
  EXPECT_TRUE(r.Enabled.value);
  EXPECT_EQ(r.Period.value, 2);
  EXPECT_EQ(r.RepeatCount.value, 3);

  // A negative count is refused before anything is sent; every value is cached all the same.
  Forget();
  ZELKException e;
  // Thrown also hands the exception out through &e. Its parameters are, in order, the refused
  // value as text, the method and the name of the argument.
  EXPECT_EQ(Thrown([&] { (void)Alarm().Configure(false, 7, 0, 0, -1); }, &e), kErrInvalidValue);
  EXPECT_EQ(e.GetParameters()[0], "-1");
  EXPECT_EQ(e.GetParameters()[1], "ImpSystemInstrumentSpecificRouteAlarm::Configure");
  EXPECT_EQ(e.GetParameters()[2], "repeatCount");
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(r.TimeSeconds.value, 7);
  EXPECT_EQ(r.RepeatCount.value, -1);

  // The setter applies the same check as Configure but names its argument "count". It too caches
  // the value before refusing it.
  EXPECT_EQ(Thrown([&] { (void)Alarm().put_RepeatCount(-5); }, &e), kErrInvalidValue);
  EXPECT_EQ(e.GetParameters()[0], "-5");
  EXPECT_EQ(e.GetParameters()[2], "count");
  EXPECT_EQ(r.RepeatCount.value, -5);
  EXPECT_TRUE(Received().empty());
  // Zero is the lowest count accepted. The list compared next holds this one message, which also
  // shows that neither refused count was sent.
  EXPECT_EQ(Alarm().put_RepeatCount(0), 0);
  EXPECT_EQ(Received(), (std::vector<Sent>{{code::kSetAlarmRepeat, Args().Text("ALARM0").I32(0)}}));

  // Not initialised wins over the refused count, and both are queued.
  state_.SetInitialized(false);
  // The refusals above are still queued; without Clear() the size of 2 would not count the errors
  // of the next call alone.
  session_.GetErrorManager().Clear();
  EXPECT_EQ(Thrown([&] { (void)Alarm().put_RepeatCount(-1); }), kErrNotInitialized);
  EXPECT_EQ(session_.GetErrorManager().Queue().size(), 2u);
}

// The list "," gives an item with an empty name, which get_Item("") finds. Configure is called
// with a count of -1 as well, so two errors are possible: the missing name must be reported, and
// the queue must hold no complaint about the count.
TEST_F(RoutesTest, AlarmWithoutANameRefusesConfigureBeforeItsCount) {
  ImpSystemInstrumentSpecificRouteAlarms alarms(session_, state_);
  SetList(code::kRouteAlarmList, ",");
  ASSERT_EQ(alarms.RefreshList(), 0);
  session_.GetErrorManager().Clear();
  EXPECT_EQ(Thrown([&] { (void)alarms.get_Item("")->Configure(true, 1, 0, 0, -1); }),
            kErrNullPointer);
  for (const ZELKException& queued : session_.GetErrorManager().Queue()) {
    EXPECT_NE(queued.GetCode(), kErrInvalidValue);
  }
}

// The driver takes names as the module lists them, so an item called NOPE can be made; the refusal
// comes from the module once the item is used. The alarm cases use Alarm() from the fixture's
// routing, whose list was read before SetList and still has ALARM0.
TEST_F(RoutesTest, TheModulesRefusals) {
  SetList(code::kRouteDestinationList, "LXI2,NOPE");
  SetList(code::kRouteSourceList, "NOPE");
  SetList(code::kRouteAlarmList, "NOPE");
  ImpSystemInstrumentSpecificRouting other(session_, state_);
  other.routeDestinations->RefreshList();
  other.routeSources->RefreshList();
  other.routeAlarms->RefreshList();
  auto& lxi2 = *other.routeDestinations->get_Item("LXI2");
  std::int32_t mode = 0;
  std::string text;
  bool on = false;
  // The numeric cases sit just outside what is accepted: drive modes 0 to 2 are taken elsewhere in
  // these tests, a fraction must be at least 0 and below 1, and seconds must be whole and not
  // negative.
  const std::pair<const char*, std::function<std::int32_t()>> cases[] = {
      {"unknown destination", [&] { return other.routeDestinations->get_Item("NOPE")->get_DriveMode(&mode); }},
      {"unknown source", [&] { return other.routeSources->get_Item("NOPE")->get_Filter(&text); }},
      {"unknown alarm", [&] { return other.routeAlarms->get_Item("NOPE")->get_Enabled(&on); }},
      {"unknown source in a list", [&] { return lxi2.put_SourcesList("LXI1,BOGUS"); }},
      {"drive mode 3", [&] { return lxi2.put_DriveMode(3); }},
      {"drive mode -1", [&] { return lxi2.put_DriveMode(-1); }},
      {"fraction 1", [&] { return Alarm().put_TimeFraction(1); }},
      {"fraction -0.1", [&] { return Alarm().put_TimeFraction(-0.1); }},
      {"seconds -1", [&] { return Alarm().put_TimeSeconds(-1); }},
      {"seconds 1.5", [&] { return Alarm().put_TimeSeconds(1.5); }},
      {"period -1", [&] { return Alarm().put_Period(-1); }},
  };
  // Entry i belongs to cases[i]. The loop runs over the length of cases, so both arrays must grow
  // together and in the same order.
  const std::int32_t expected[] = {st::kUnknownDestination, st::kUnknownSource, st::kUnknownAlarm,
                                   st::kUnknownSource,      st::kBadDriveMode,  st::kBadDriveMode,
                                   st::kBadFraction,        st::kBadFraction,   st::kBadSeconds,
                                   st::kBadSeconds,         st::kBadPeriod};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Thrown([&] { cases[i].second(); }), expected[i]) << cases[i].first;
  }
  // Empty items of a source list are passed over.
  EXPECT_EQ(lxi2.put_SourcesList(",LXI2"), 0);
  // The module stores the list as it was sent, with the empty item before the comma still in it.
  EXPECT_EQ(Module().settings.destinations["LXI2"].sources, ",LXI2");

  // Time, period and count stay while the alarm is enabled.
  EXPECT_EQ(Alarm().put_Enabled(true), 0);
  // The unary plus turns each lambda into a plain function pointer. Every lambda has a type of its
  // own, and a braced list in a range-for needs one common type.
  for (auto set : {+[](LibSystemInstrumentSpecificRouteAlarm& a) { return a.put_TimeSeconds(9); },
                   +[](LibSystemInstrumentSpecificRouteAlarm& a) { return a.put_TimeFraction(0.5); },
                   +[](LibSystemInstrumentSpecificRouteAlarm& a) { return a.put_Period(1); },
                   +[](LibSystemInstrumentSpecificRouteAlarm& a) { return a.put_RepeatCount(2); }}) {
    EXPECT_EQ(Thrown([&] { set(Alarm()); }), st::kAlarmEnabled);
  }
  EXPECT_EQ(routing.routeAlarms->DisableAll(), 0);
  // The period is accepted again, which shows that DisableAll reached the module and not just the
  // cache.
  EXPECT_EQ(Alarm().put_Period(1), 0);
}

TEST_F(RoutesTest, PulseAndSoftwareStateUnderSoftwareControlOnly) {
  auto& lxi5 = Destination("LXI5");
  EXPECT_EQ(lxi5.Pulse(), 0);
  EXPECT_EQ(Received(), (std::vector<Sent>{{code::kPulse, Args().Text("LXI5")}}));
  EXPECT_EQ(Module().settings.destinations["LXI5"].pulses, 1);

  // Any non-zero state is sent as on and cached as given; it reads back as 1.
  EXPECT_EQ(lxi5.put_SoftwareState(5), 0);
  // The message holds a flag, so 5 and 1 look the same to the module; the 5 survives only in the
  // cached record.
  EXPECT_EQ(Received().back(), (Sent{code::kSetSoftwareState, Args().Text("LXI5").Flag(true)}));
  EXPECT_EQ(DestinationRecord("LXI5").SoftwareState.value, 5);
  std::int32_t state = -1;
  EXPECT_EQ(lxi5.get_SoftwareState(&state), 0);
  EXPECT_EQ(state, 1);

  // A source list drives the line: a pulse is refused, a software state taken with a warning.
  EXPECT_EQ(lxi5.put_InvertedSourcesList("LAN1"), 0);
  EXPECT_EQ(Thrown([&] { (void)lxi5.Pulse(); }), st::kNotUnderSoftwareControl);
  // A warning comes back as the return value, while a refusal is thrown. The state is stored in
  // spite of the warning: it was on since put_SoftwareState(5) and is off afterwards.
  EXPECT_EQ(lxi5.put_SoftwareState(0), st::kSourcesOverrideSoftware);
  EXPECT_FALSE(Module().settings.destinations["LXI5"].software_state);
  // Still the one pulse from the start; the refused one is not counted.
  EXPECT_EQ(Module().settings.destinations["LXI5"].pulses, 1);
}

TEST_F(RoutesTest, TextsAsTheyAreKept) {
  // Source lists lose their blanks both ways; a filter and an event id keep them.
  auto& lan0 = Destination("lan0");
  EXPECT_EQ(lan0.put_SourcesList(" LXI1 ,\tLXI2\n"), 0);
  EXPECT_EQ(Received().back(), (Sent{code::kSetSources, Args().Text("LAN0").Text("LXI1,LXI2")}));
  // The blanks are written straight into the module, because the setter would strip them on the
  // way. This tests the stripping done by the getter itself.
  OnModule([](sim::SystemModule& m) { m.settings.destinations["LAN0"].inverted_sources = " LXI3 "; });
  std::string list;
  EXPECT_EQ(lan0.get_InvertedSourcesList(&list), 0);
  EXPECT_EQ(list, "LXI3");

  auto& lan1 = Source("LAN1");
  EXPECT_EQ(lan1.put_Filter(" 10.0.0.2 , host "), 0);
  EXPECT_EQ(lan1.put_EventId(" start "), 0);
  std::string filter, id;
  EXPECT_EQ(lan1.get_Filter(&filter), 0);
  EXPECT_EQ(lan1.get_EventId(&id), 0);
  EXPECT_EQ(filter, " 10.0.0.2 , host ");
  EXPECT_EQ(id, " start ");
  // The module holds the same text, so the blanks were not lost on the way out and put back on
  // reading.
  EXPECT_EQ(Module().settings.sources["LAN1"].filter, " 10.0.0.2 , host ");
}

TEST_F(RoutesTest, TraceLinesWithTheirArgumentNames) {
  const std::string text = TraceOf(session_, "zelk-system-trace-" + harness_.address(), [&] {
    // The trace shows the argument as the caller spelled it, "lxi2", and not the item's name LXI2.
    routing.routeDestinations->get_Item("lxi2");
    (void)Source("LAN1").put_EventId("go");
    (void)Alarm().Configure(true, 1, 0.5, 2, 3);
    (void)Destination("LXI2").Configure("LXI1", "", false, 0, "p");
    std::int32_t count = 0;
    routing.routeAlarms->get_Count(&count);
  });
  // Each line is the method, four blanks and the input arguments by name. Doubles have six
  // decimals, an empty text leaves nothing after its equals sign, and a method with only an output
  // argument, such as get_Count, keeps the four blanks.
  for (const char* line : {
           "ImpSystemInstrumentSpecificRouteDestinations::get_Item    destination = lxi2\n",
           "ImpSystemInstrumentSpecificRouteSource::put_EventId    eventID = go\n",
           "ImpSystemInstrumentSpecificRouteAlarm::Configure    enabled = true, seconds = 1.000000, "
           "fractionalSeconds = 0.500000, period = 2.000000, repeatCount = 3\n",
           "ImpSystemInstrumentSpecificRouteDestination::Configure    sources = LXI1, invSources = , "
           "enabled = false, mode = 0, path = p\n",
           "ImpSystemInstrumentSpecificRouteAlarms::get_Count    \n",
       }) {
    // Other lines may stand between the expected ones, so each is searched for alone; a failure
    // prints the whole trace.
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
}

using SimulatingTest = SystemTest;

// Runs on the plain SystemTest fixture, because RoutesTest would read its lists from the module
// before simulation could be switched on.
TEST_F(SimulatingTest, RouteItemsAnswerFromTheCache) {
  ASSERT_EQ(session_.SetSimulate(true), 0);
  ImpSystemInstrumentSpecificRouting simulated(session_, state_);
  simulated.routeDestinations->RefreshList();
  simulated.routeAlarms->RefreshList();
  auto& lxi0 = *simulated.routeDestinations->get_Item("LXI0");
  // An untouched record holds a single blank as its source list; the getter strips it, so the
  // caller gets an empty text.
  EXPECT_EQ(state_.routeDestinationRecords[0].SourcesList.value, " ");
  std::string sources = "unset";
  EXPECT_EQ(lxi0.get_SourcesList(&sources), 0);
  EXPECT_EQ(sources, "");
  std::int32_t mode = -1, state = -1, count = -1;
  EXPECT_EQ(lxi0.put_DriveMode(2), 0);
  EXPECT_EQ(lxi0.get_DriveMode(&mode), 0);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(simulated.routeDestinations->DisableAll(), 0);
  // DisableAll must update the cache too when simulating: the 2 set above becomes 1.
  EXPECT_EQ(lxi0.get_DriveMode(&mode), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(lxi0.put_SoftwareState(1), 0);
  EXPECT_EQ(lxi0.get_SoftwareState(&state), 0);
  EXPECT_EQ(state, 1);
  auto& alarm = *simulated.routeAlarms->get_Item("alarm0");
  EXPECT_EQ(alarm.put_Period(2.5), 0);
  double period = 0;
  EXPECT_EQ(alarm.get_Period(&period), 0);
  EXPECT_EQ(period, 2.5);
  // The count has not been set in this test, so this is the record's starting value.
  EXPECT_EQ(alarm.get_RepeatCount(&count), 0);
  EXPECT_EQ(count, 0);
  // Covers the whole test, including both RefreshList calls: there was no Forget() in between.
  EXPECT_TRUE(Received().empty());
}

}  // namespace
}  // namespace system_test
