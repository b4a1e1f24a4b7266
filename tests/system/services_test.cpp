// The system module's other services against the simulator: the bool getters, the event log,
// the 1588 time, reset and identity, I/O ports, saved configurations, and what a simulating
// session answers.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "libzelk/system/configuration.h"
#include "libzelk/system/event_log.h"
#include "libzelk/system/events.h"
#include "libzelk/system/inherent.h"
#include "libzelk/system/io_ports.h"
#include "libzelk/system/route_destinations.h"
#include "tests/support/thrown.h"
#include "tests/system/system_fixture.h"

namespace system_test {
namespace {

using testing_support::Thrown;
namespace code = sim::system_code;

// Runs one bool getter against prepared replies. Any non-zero byte reads as true, so 0xFF counts
// like 0x01. Without a byte to read, be it an empty reply or an uninitialised driver, the caller
// gets true.
TEST_F(SystemTest, BoolGetterByReceivedByte) {
  ImpSystemTime time(session_, state_);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool initialized;
    std::int32_t status;
    bool shown;
  };
  // The literal does not fit a signed 32-bit integer, hence the cast. The result is negative,
  // which makes it a refusal that is thrown and not a warning that is returned.
  constexpr std::int32_t kRefused = static_cast<std::int32_t>(0x80038001);
  const Case cases[] = {
      {"byte 0x00", [&] { Answer(code::kIsMaster, 0, {0x00}); }, true, 0, false},
      {"byte 0x01", [&] { Answer(code::kIsMaster, 0, {0x01}); }, true, 0, true},
      {"byte 0xFF", [&] { Answer(code::kIsMaster, 0, {0xFF}); }, true, 0, true},
      {"no payload",
       [&] { sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(code::kIsMaster)); },
       true, 0, true},
      // The byte is handed out also with a refusal.
      {"negative status", [&] { Answer(code::kIsMaster, kRefused, {0x00}); }, true, kRefused, false},
      {"not initialised", [] {}, false, kErrNotInitialized, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // Set in every round, so that no case depends on the one before it.
    state_.SetInitialized(c.initialized);
    // Starts as the opposite of the expected answer; a getter that left the variable alone would
    // fail the check.
    bool master = !c.shown;
    // Thrown gives 0 when nothing is thrown, so the same line covers the successes and the errors.
    EXPECT_EQ(Thrown([&] { time.get_IsMaster(&master); }), c.status);
    EXPECT_EQ(master, c.shown);
  }
}

// Only what happens while the log is on is recorded, and GetNextEntry hands the entries out oldest
// first.
TEST_F(SystemTest, EventLogRecordsWhileOn) {
  ImpSystemEventLog log(session_, state_);
  ImpSystemInstrumentSpecificRouteDestinations destinations(session_, state_);
  destinations.RefreshList();
  (void)destinations.get_Item("LXI5")->Pulse();  // not recorded: the log is off
  EXPECT_EQ(log.put_Enabled(true), 0);
  // True travels as the byte 0xFF, not 0x01.
  EXPECT_EQ(Received().back(), (Sent{code::kSetEventLogEnabled, {0xFF}}));
  bool enabled = false;
  EXPECT_EQ(log.get_Enabled(&enabled), 0);
  EXPECT_TRUE(enabled);
  (void)destinations.get_Item("LXI5")->Pulse();
  (void)destinations.get_Item("LXI6")->put_DriveMode(0);
  std::int32_t count = -1;
  EXPECT_EQ(log.get_EntryCount(&count), 0);
  // The pulse on LXI5 and the drive mode on LXI6; the first pulse came before the log was on.
  EXPECT_EQ(count, 2);
  // An entry starts with a time that has exactly nine decimals, followed by the event and the
  // line's name.
  const std::regex entry(R"(\d+\.\d{9} pulse LXI5)");
  EXPECT_TRUE(std::regex_match(log.GetNextEntry(), entry));
  EXPECT_NE(log.GetNextEntry().find("drive mode LXI6 0"), std::string::npos);
  // Both entries have been read, and an exhausted log answers with an empty text and no error.
  EXPECT_EQ(log.GetNextEntry(), "");
  destinations.DisableAll();
  EXPECT_EQ(log.Clear(), 0);
  EXPECT_EQ(log.get_EntryCount(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Thrown([&] { log.get_EntryCount(nullptr); }), kErrNullPointer);
}

TEST_F(SystemTest, TimeIsTheHostsClock) {
  ImpSystemTime time(session_, state_);
  double seconds = -1, fraction = -1;
  // Cut down to whole seconds, so the module's time, taken later from the same clock, cannot be
  // below it. The upper bound leaves 5 seconds for a slow run.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  EXPECT_EQ(time.GetSystemTime(&seconds, &fraction), 0);
  EXPECT_GE(seconds, static_cast<double>(before));
  EXPECT_LE(seconds, static_cast<double>(before + 5));
  EXPECT_GE(fraction, 0);
  EXPECT_LT(fraction, 1);
  EXPECT_EQ(Thrown([&] { time.GetSystemTime(&seconds, nullptr); }), kErrNullPointer);
  // A reply with the status word alone is no answer; one without payload leaves the caller's
  // values.
  seconds = 7, fraction = 0.5;
  sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(code::kSystemTime));
  EXPECT_EQ(time.GetSystemTime(&seconds, &fraction), 0);
  EXPECT_EQ(seconds, 7);
  EXPECT_EQ(fraction, 0.5);
  // The reply has the status 0 and no data after it. Unlike the reply without any payload above,
  // this one is an error.
  Answer(code::kSystemTime, 0);
  EXPECT_EQ(Thrown([&] { time.GetSystemTime(&seconds, &fraction); }), kErrUnexpectedResponse);

  OnModule([](sim::SystemModule& m) { m.is_synchronized = false; });
  // Starts as true, so the false checked below must have been written by the getter.
  bool synchronized = true;
  EXPECT_EQ(time.get_IsSynchronized(&synchronized), 0);
  EXPECT_FALSE(synchronized);
}

TEST_F(SystemTest, ResetEmptiesTheErrorQueueFirst) {
  ImpSystemInherentCapabilityUtility utility(session_, state_);
  ImpSystemInstrumentSpecificRouteDestinations destinations(session_, state_);
  destinations.RefreshList();
  (void)destinations.get_Item("LXI1")->put_DriveMode(0);
  // Report queues an error without throwing, which gives Reset something to remove.
  session_.GetErrorManager().Report(kErrInvalidValue, "x", "y", "z");

  EXPECT_EQ(utility.Reset(), 0);
  EXPECT_TRUE(session_.GetErrorManager().Queue().empty());
  EXPECT_EQ(Received().back(), (Sent{code::kReset, {}}));
  // The module is back at drive mode 1, its value after a reset, although 0 was set above.
  EXPECT_EQ(Module().settings.destinations["LXI1"].drive_mode, 1);
  // The driver's cache stays.
  EXPECT_EQ(state_.routeDestinationRecords[1].DriveMode.value, 0);

  // Not initialised: nothing sent, only its own error queued.
  Forget();
  session_.GetErrorManager().Report(kErrInvalidValue, "x", "y", "z");
  state_.SetInitialized(false);
  EXPECT_EQ(Thrown([&] { utility.Reset(); }), kErrNotInitialized);
  EXPECT_TRUE(Received().empty());
  // The old error is gone even though Reset failed. The queue is thus emptied before the
  // initialised check, and only then is the new error added.
  ASSERT_EQ(session_.GetErrorManager().Queue().size(), 1u);
  EXPECT_EQ(session_.GetErrorManager().Queue().front().GetCode(), kErrNotInitialized);
}

TEST_F(SystemTest, IdentityTextsAndTheModel) {
  ImpSystemInherentCapabilityIdentity identity(session_, state_);
  struct Text {
    // A reference to the identity object's own property, so the table must not outlive that
    // object.
    const PropertyDelegate<LibInherentCapabilityIdentity, std::string>& property;
    const char* value;
  };
  const Text texts[] = {
      {identity.Description, "Software driver for WYQ LxiSync and chassis-specific capabilities"},
      {identity.Revision, ""},
      {identity.Vendor, "WYQ Vezodudovid Corporation"},
      {identity.Identifier, "ZELKSystem"},
      {identity.InstrumentManufacturer, "WYQ Vezodudovid Corporation"},
      {identity.SupportedInstrumentModels,
       "KQ9386,KQ5431,KQ5431A,KQ5435,KQ5435A,KQ5436,KQ5436A,KQ5437,KQ5437A,KQ5438,KQ5438A,"
       "KQ5471,KQ5471A,KQ5475,KQ5475A,KQ5476,KQ5477,KQ5477A,KQ5478"},
      {identity.InstrumentModel, "KQ5417"},
  };
  for (const Text& t : texts) {
    // Revision is expected to be empty; starting from "unset" shows that the getter really wrote
    // the empty text.
    std::string value = "unset";
    EXPECT_EQ(t.property.Get(&value), 0);
    EXPECT_EQ(value, t.value);
  }
  std::int32_t version = -1;
  EXPECT_EQ(identity.get_SpecificationMajorVersion(&version), 0);
  EXPECT_EQ(version, 0);
  EXPECT_EQ(Thrown([&] { identity.get_Revision(nullptr); }), kErrNullPointer);
  // The model is asked of the mainframe's node; a reply without its text.
  sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(0x0000000C).OnNode(0));
  std::string model;
  // The call succeeds and falls back to the text used in simulation, although this session is not
  // simulating.
  EXPECT_EQ(identity.get_InstrumentModel(&model), 0);
  EXPECT_EQ(model, "Not available while simulating");
  // A warned reply's model is handed out with its warning.
  constexpr std::int32_t kWarned = 0x00010005;
  sim().Inject(sim::Fault(sim::FaultKind::kWarning).WithStatus(kWarned).OnCode(0x0000000C));
  model = "unset";
  // The status is positive, so it is returned and not thrown, and the model is filled in all the
  // same.
  EXPECT_EQ(identity.get_InstrumentModel(&model), kWarned);
  EXPECT_EQ(model, "KQ5417");
}

TEST_F(SystemTest, IOPortsByLowerCaseName) {
  ImpSystemInstrumentSpecificIOPorts ports(session_, state_);
  ASSERT_EQ(ports.RefreshList(), 0);
  EXPECT_EQ(ports.get_Name(2), "LAN");
  ImpSystemInstrumentSpecificRouteDestinations destinations(session_, state_);
  destinations.RefreshList();
  // A line shows in the driven state only if its drive mode lets it drive and its software state
  // is on. LXI0 and LXI3 get both; LXI5 gets the software state alone.
  for (const char* line : {"LXI0", "LXI3"}) {
    (void)destinations.get_Item(line)->put_DriveMode(0);
    (void)destinations.get_Item(line)->put_SoftwareState(1);
  }
  (void)destinations.get_Item("LXI5")->put_SoftwareState(1);  // not driven
  OnModule([](sim::SystemModule& m) { m.input_states["LXI"] = 0x42; });
  auto& lxi = *ports.get_Item("lxi");
  std::int32_t input = -1, driven = -1;
  EXPECT_EQ(lxi.get_InputState(&input), 0);
  EXPECT_EQ(lxi.get_DrivenState(&driven), 0);
  EXPECT_EQ(input, 0x42);
  // Each line is one bit: LXI0 gives 0x01 and LXI3 gives 0x08, together 0x09. LXI5 would add 0x20
  // but is not driven.
  EXPECT_EQ(driven, 0x09);
  // The port was looked up as "lxi", yet the message carries the module's own spelling.
  EXPECT_EQ(Received().back(), (Sent{code::kIOPortDrivenState, Args().Text("LXI")}));

  // A port the module does not have.
  SetList(code::kIOPortList, "LXI,LAN,AUX");
  ImpSystemInstrumentSpecificIOPorts more(session_, state_);
  more.RefreshList();
  EXPECT_EQ(Thrown([&] { (void)more.get_Item("aux")->get_InputState(&input); }),
            sim::system_status::kUnknownSource);
}

TEST_F(SystemTest, SavedConfigurationAndItsDigests) {
  ImpSystemConfiguration configuration(session_, state_);
  ImpSystemEvents events(session_, state_);
  std::string saved = "unset", current;
  EXPECT_EQ(configuration.get_SavedConfigurationDigest(&saved), 0);
  EXPECT_EQ(saved, "");
  // With nothing saved, the digest is merely empty, but loading is refused.
  EXPECT_EQ(Thrown([&] { configuration.LoadSavedConfiguration(); }),
            sim::system_status::kNoSavedConfiguration);

  EXPECT_EQ(configuration.SaveConfiguration(), 0);
  EXPECT_EQ(configuration.get_SavedConfigurationDigest(&saved), 0);
  EXPECT_EQ(configuration.get_CurrentConfigurationDigest(&current), 0);
  EXPECT_EQ(saved.size(), 16u);
  EXPECT_EQ(saved, current);

  EXPECT_EQ(events.put_WiredOrBiasMode(1), 0);
  EXPECT_EQ(configuration.get_CurrentConfigurationDigest(&current), 0);
  // The saved digest was read before the change and stands for the state to return to. One changed
  // setting is enough to make the current digest differ.
  EXPECT_NE(saved, current);
  EXPECT_EQ(configuration.LoadSavedConfiguration(), 0);
  EXPECT_EQ(configuration.get_CurrentConfigurationDigest(&current), 0);
  EXPECT_EQ(saved, current);
  // Equal digests alone could hide a value that was not restored, so the bias is checked directly:
  // 1 before loading, 0 after.
  EXPECT_EQ(Module().settings.wired_or_bias, 0);

  EXPECT_EQ(configuration.ClearSavedConfiguration(), 0);
  // Clearing a second time, with nothing saved any more, succeeds as well.
  EXPECT_EQ(configuration.ClearSavedConfiguration(), 0);
  EXPECT_EQ(configuration.get_SavedConfigurationDigest(&saved), 0);
  EXPECT_EQ(saved, "");
}

TEST_F(SystemTest, ASimulatingSessionAnswersWithoutTheInstrument) {
  ImpSystemEvents events(session_, state_);
  ImpSystemEventLog log(session_, state_);
  ImpSystemTime time(session_, state_);
  ImpSystemInstrumentSpecificIOPorts ports(session_, state_);
  ImpSystemConfiguration configuration(session_, state_);
  ImpSystemInherentCapabilityIdentity identity(session_, state_);
  ImpSystemInherentCapabilityDriverOperation operation(session_, state_);
  bool simulating = true;
  EXPECT_EQ(operation.get_Simulate(&simulating), 0);
  EXPECT_FALSE(simulating);
  EXPECT_EQ(operation.put_Simulate(true), 0);
  events.RefreshList();
  ports.RefreshList();
  events.put_WiredOrBiasMode(7);
  (void)events.get_Item("LXI1")->put_Slope(1);

  // The starting values differ from the expected answers, so each check shows that its getter
  // wrote something: entries goes from 0 to -1, the seconds from 5 to 0.
  std::int32_t bias = -1, slope = -1, entries = 0, input = -1;
  double seconds = 5, fraction = 5;
  bool master = false;
  std::string digest = "unset", model;
  EXPECT_EQ(events.get_WiredOrBiasMode(&bias), 0);
  EXPECT_EQ(events.get_Item("LXI1")->get_Slope(&slope), 0);
  EXPECT_EQ(log.get_EntryCount(&entries), 0);
  EXPECT_EQ(time.GetSystemTime(&seconds, &fraction), 0);
  EXPECT_EQ(time.get_IsMaster(&master), 0);
  EXPECT_EQ(ports.get_Item("LXI")->get_InputState(&input), 0);
  EXPECT_EQ(configuration.get_CurrentConfigurationDigest(&digest), 0);
  EXPECT_EQ(identity.get_InstrumentModel(&model), 0);
  EXPECT_EQ(operation.get_Simulate(&simulating), 0);
  EXPECT_EQ(bias, 7);
  EXPECT_EQ(slope, 1);
  // The entry count is -1 when simulating, while GetNextEntry still returns a fixed text; a loop
  // up to the count would read nothing.
  EXPECT_EQ(entries, -1);
  EXPECT_EQ(log.GetNextEntry(), "This is a simulation of an event log entry");
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(fraction, 0);
  EXPECT_TRUE(master);
  EXPECT_EQ(input, 0);
  EXPECT_EQ(digest, "");
  EXPECT_EQ(model, "Not available while simulating");
  EXPECT_TRUE(simulating);
  // Nothing reached the instrument, not even for switching simulation on or asking for its state.
  EXPECT_TRUE(Received().empty());
}

}  // namespace
}  // namespace system_test
