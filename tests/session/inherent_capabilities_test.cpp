// The inherent capability objects (utility, identity, driver operation) of a top object, read and
// written through their property delegates where they have them, against simulated mainframes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libzelk/session/imp_inherent_capabilities.h"
#include "libzelk/session/stand_in_top_object.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/module_requests.h"
#include "tests/session/temp_folder.h"
#include "tests/support/sim_harness.h"
#include "tests/support/thrown.h"

namespace {

using testing_support::SimHarness;

using testing_support::Thrown;

// Differs from the default mainframe in model and firmware revision, so an answer shows which of
// the two gave it.
sim::Mainframe SecondMainframe() {
  sim::Mainframe m = sim::DefaultMainframe();
  m.chassis.model = "KQ5431";
  m.firmware_revision = "4.0.1";
  return m;
}

// Opens `top` on slot 3 of each mainframe.
std::int32_t OpenOnBoth(StandInTopObject& top, const SimHarness& first, const SimHarness& second) {
  // The resources are joined by a comma and the mainframes numbered in that order. Slot 3 of the
  // second one is written as 103, its slot number plus 100.
  return top.Initialize(first.resource() + "," + second.resource(), false, false,
                        "DriverSetup=Slots=(3,103)");
}

// ---- Identity ----

TEST(Identity, FixedTextsThroughTheDelegatesWithoutAConnection) {
  StandInTopObject top;
  // Going through the library interface as a const object shows that the delegates can be used
  // without write access to the identity.
  const LibInherentCapabilityIdentity& identity = top.identity;
  struct Case {
    const PropertyDelegate<LibInherentCapabilityIdentity, std::string>& property;
    const char* value;
  };
  const Case texts[] = {
      {identity.Description, "Software driver for WYQ instruments"},
      {identity.Revision, ""},
      {identity.Vendor, "WYQ Vezodudovid Corporation"},
      {identity.Identifier, ""},
      {identity.SupportedInstrumentModels, ""},
  };
  for (const Case& c : texts) {
    // Starts with a text that none of the properties has, so that an expected empty string proves
    // the getter wrote its output.
    std::string value = "unset";
    EXPECT_EQ(c.property.Get(&value), kSuccess);
    EXPECT_EQ(value, c.value);
    EXPECT_FALSE(c.property.IsWritable());
    // A write to a read-only property comes back as a returned status; it does not throw as the
    // failing getters further down do.
    EXPECT_EQ(c.property.Put("x"), kErrReadOnlyProperty);
  }
  for (const auto* version :
       {&identity.SpecificationMajorVersion, &identity.SpecificationMinorVersion}) {
    std::int32_t value = -1;
    EXPECT_EQ(version->Get(&value), kSuccess);
    EXPECT_EQ(value, 0);
  }
  // The rest needs an initialised object.
  for (const auto* property : {&identity.GroupCapabilities, &identity.InstrumentManufacturer,
                               &identity.InstrumentModel, &identity.InstrumentFirmwareRevision}) {
    std::string value;
    // The manufacturer is among these although its text is fixed: it is still refused until the
    // object is initialised.
    EXPECT_EQ(Thrown([&] { (void)property->Get(&value); }), kErrNotInitialized);
  }
}

TEST(Identity, AMissingOutputIsReportedWithTheOperationName) {
  StandInTopObject top;
  ZELKException e;
  // get_Vendor works without a connection, so the null output is the one thing it can complain
  // about here. The error carries the operation's full name and then the parameter's.
  EXPECT_EQ(Thrown([&] { (void)top.identity.get_Vendor(nullptr); }, &e), kErrNullPointer);
  EXPECT_EQ(e.GetParameters()[0], "ImpInherentCapabilityIdentity::get_Vendor");
  EXPECT_EQ(e.GetParameters()[1], "val");
  EXPECT_EQ(e.GetMessage(),
            "Null pointer passed for method ImpInherentCapabilityIdentity::get_Vendor, parameter "
            "val.");
}

TEST(Identity, ModelAndFirmwareOfOneAndOfTwoMainframes) {
  SimHarness first;
  SimHarness second(SecondMainframe());
  {
    // Kept in a scope of its own so that this object is gone before the next one connects to the
    // same first mainframe.
    StandInTopObject top;
    ASSERT_EQ(top.Initialize(first.resource(), false, false), kSuccess);
    std::string model, firmware, manufacturer;
    EXPECT_EQ(top.identity.get_InstrumentModel(&model), kSuccess);
    EXPECT_EQ(model, "KQ5417");
    EXPECT_EQ(top.identity.get_InstrumentFirmwareRevision(&firmware), kSuccess);
    EXPECT_EQ(firmware, "3.2.14");
    EXPECT_EQ(top.identity.get_InstrumentManufacturer(&manufacturer), kSuccess);
    EXPECT_EQ(manufacturer, "WYQ Vezodudovid Corporation");
  }
  StandInTopObject top;
  ASSERT_EQ(OpenOnBoth(top, first, second), kSuccess);
  std::string model, firmware;
  EXPECT_EQ(top.identity.InstrumentModel.Get(&model), kSuccess);
  // The models are joined by a comma in the order of the resources, unlike the firmware revision
  // below, which keeps one value.
  EXPECT_EQ(model, "KQ5417,KQ5431");
  // Each mainframe overwrites the revision: the last one asked gives it.
  EXPECT_EQ(top.identity.InstrumentFirmwareRevision.Get(&firmware), kSuccess);
  EXPECT_EQ(firmware, "4.0.1");
}

TEST(Identity, NotAvailableWhileSimulating) {
  {
    StandInTopObject top;
    ASSERT_EQ(top.Initialize("", false, false,
                             "Simulate=true, DriverSetup=Slots=(1=kq5417-7713,2=kq5417-6500)"),
              kSuccess);
    std::string model, firmware;
    EXPECT_EQ(top.identity.get_InstrumentModel(&model), kSuccess);
    // Two slots are simulated, yet the text appears once: it is repeated per mainframe and not per
    // slot.
    EXPECT_EQ(model, "Not available while simulating");
    EXPECT_EQ(top.identity.get_InstrumentFirmwareRevision(&firmware), kSuccess);
    EXPECT_EQ(firmware, "Not available while simulating");
  }
  // Simulation switched on after connecting to two mainframes: once per mainframe, no trailing
  // comma.
  SimHarness first;
  SimHarness second(SecondMainframe());
  StandInTopObject top;
  ASSERT_EQ(OpenOnBoth(top, first, second), kSuccess);
  // Both mainframes stay connected while simulation is on, so the list below still has two places,
  // now filled with the fixed text in place of KQ5417 and KQ5431.
  ASSERT_EQ(top.driver_operation.put_Simulate(true), kSuccess);
  std::string model;
  EXPECT_EQ(top.identity.get_InstrumentModel(&model), kSuccess);
  EXPECT_EQ(model, "Not available while simulating,Not available while simulating");
}

// Every mainframe has its place in the model list, also one whose model text is empty.
TEST(Identity, AnEmptyModelTextKeepsItsPlaceInTheList) {
  SimHarness first;
  SimHarness second(SecondMainframe());
  // Replaces the first mainframe's answer to the model request with an empty text; other requests
  // are answered as before.
  first.sim().SetHandler(sim::Scope::kMainframe, utils::request::kModel.code,
                         [](sim::Call& call) { call.out.Text(""); });
  StandInTopObject top;
  ASSERT_EQ(OpenOnBoth(top, first, second), kSuccess);
  std::string model;
  EXPECT_EQ(top.identity.get_InstrumentModel(&model), kSuccess);
  // The comma depends on the position in the list and not on whether text has been collected.
  // Testing for empty text instead would give "KQ5431" and hide that the first mainframe answered
  // with nothing.
  EXPECT_EQ(model, ",KQ5431");
}

TEST(Identity, ARefusedQueryStopsAtThatMainframe) {
  SimHarness first;
  SimHarness second(SecondMainframe());
  constexpr std::int32_t kRefused = ToStatus(0x80008002);
  // Set before the object is opened, which still succeeds, so opening does not depend on this
  // answer.
  first.sim().SetHandler(sim::Scope::kMainframe, utils::request::kModel.code,
                         [](sim::Call& call) { call.status = kRefused; });
  StandInTopObject top;
  ASSERT_EQ(OpenOnBoth(top, first, second), kSuccess);
  std::string model = "unset";
  // The refusal is thrown with the instrument's own status and not turned into a library code.
  EXPECT_EQ(Thrown([&] { (void)top.identity.get_InstrumentModel(&model); }), kRefused);
  std::size_t asked = 0;
  // Adds a bool per recorded request, so the sum counts the model requests that reached the second
  // mainframe. Zero shows that the loop over the mainframes ended at the first.
  for (const auto& r : second.sim().requests()) asked += r.code == utils::request::kModel.code;
  EXPECT_EQ(asked, 0u);
}

// A warned answer gives its text and the next mainframe is asked; the warning is the result.
TEST(Identity, AWarnedModelAnswerCountsAndItsWarningIsTheResult) {
  constexpr std::int32_t kWarned = 0x00010005;
  SimHarness first;
  SimHarness second(SecondMainframe());
  StandInTopObject top;
  ASSERT_EQ(OpenOnBoth(top, first, second), kSuccess);
  // Injected after opening and bound to the model request, so the warning cannot be used up by the
  // requests of Initialize.
  first.sim().Inject(
      sim::Fault(sim::FaultKind::kWarning).WithStatus(kWarned).OnCode(utils::request::kModel.code));
  std::string model;
  // The second mainframe answers with plain success, which must not overwrite the warning from the
  // first.
  EXPECT_EQ(top.identity.get_InstrumentModel(&model), kWarned);
  EXPECT_EQ(model, "KQ5417,KQ5431");
  // The warning passes through several steps on its way out but may be queued once.
  ASSERT_EQ(top.GetSession().GetErrorManager().Queue().size(), 1u);
  EXPECT_EQ(top.GetSession().GetErrorManager().Queue()[0].GetCode(), kWarned);
}

// Derived identities override the value operations; the getters and the delegates hand out the
// overrides.
TEST(Identity, ValueOperationsAreWhatDerivedClassesOverride) {
  // Overrides just the value operations. Tracing, output checks and delegates are inherited, which
  // is how a derived identity is meant to supply its own texts and numbers.
  class SwitchIdentity : public ImpInherentCapabilityIdentity {
   public:
    using ImpInherentCapabilityIdentity::ImpInherentCapabilityIdentity;
    std::string DescriptionValue() override { return "switch"; }
    std::int32_t SpecificationMajorVersionValue() override { return 4; }
  };
  // Session and state are declared before the identity, which gets pointers to them, so they are
  // destroyed after it.
  LibSession session;
  StandInState state(kSwitchModuleType);
  SwitchIdentity identity(&session, &state);
  // The delegates are reached through the base interface, so the values below can come from the
  // derived class through virtual calls alone.
  const LibInherentCapabilityIdentity& lib = identity;
  std::string description;
  std::int32_t major = 0;
  EXPECT_EQ(lib.Description.Get(&description), kSuccess);
  EXPECT_EQ(description, "switch");
  EXPECT_EQ(lib.SpecificationMajorVersion.Get(&major), kSuccess);
  EXPECT_EQ(major, 4);
}

// ---- Driver operation ----

TEST(DriverOperation, SettingsReadAndWrittenThroughTheDelegates) {
  SimHarness harness;
  StandInTopObject top;
  // Starts with the cache off and a driver setup in mixed case; the setup text is read back
  // further down.
  ASSERT_EQ(top.Initialize(harness.resource(), false, false,
                           "Cache=false, DriverSetup=IndividualRelayMode=true"),
            kSuccess);
  LibInherentCapabilityDriverOperation& operation = top.driver_operation;
  // A reference into the live session, so the checks see what a put changed and not a copy taken
  // earlier.
  SessionState& settings = top.GetSession().GetState();
  // Pairs a delegate with the session field it must act on, so a property wired to the wrong field
  // fails for its own row.
  struct Case {
    const PropertyDelegate<LibInherentCapabilityDriverOperation, bool>& property;
    bool& setting;
  };
  const Case flags[] = {
      {operation.InterchangeCheck, settings.interchange_check},
      {operation.Cache, settings.cache},
      {operation.QueryInstrumentStatus, settings.query_instrument_status},
      {operation.RangeCheck, settings.range_check},
      {operation.RecordCoercions, settings.record_coercions},
  };
  for (const Case& c : flags) {
    // Goes through both values and back, so at least two of the three puts change the field
    // whatever it held at first. A put that does nothing cannot pass.
    for (bool value : {true, false, true}) {
      EXPECT_EQ(c.property.Put(value), kSuccess);
      EXPECT_EQ(c.setting, value);
      // Preset to the opposite value, so a getter that leaves its output alone is caught.
      bool read = !value;
      EXPECT_EQ(c.property.Get(&read), kSuccess);
      EXPECT_EQ(read, value);
    }
  }
  // The loop above left the interchange check on, so there is something for this call to clear.
  EXPECT_EQ(operation.ResetInterchangeCheck(), kSuccess);
  EXPECT_FALSE(settings.interchange_check);

  std::string text;
  EXPECT_EQ(operation.DriverSetup.Get(&text), kSuccess);
  // The option string's driver setup is kept in lower case, whereas the resource below comes back
  // exactly as it was passed.
  EXPECT_EQ(text, "individualrelaymode=true");
  EXPECT_EQ(operation.IoResourceDescriptor.Get(&text), kSuccess);
  EXPECT_EQ(text, harness.resource());
  EXPECT_EQ(operation.LogicalName.Get(&text), kSuccess);
  EXPECT_EQ(text, "");
  EXPECT_EQ(operation.LogicalName.Put("name"), kErrReadOnlyProperty);

  // Nothing to clear, invalidate or hand out.
  std::string record = "untouched";
  // These two report success without writing their output, so the caller's text survives. A loop
  // that reads records must not take success as a sign that it got one.
  EXPECT_EQ(operation.GetNextCoercionRecord(&record), kSuccess);
  EXPECT_EQ(operation.GetNextInterchangeWarning(&record), kSuccess);
  EXPECT_EQ(record, "untouched");
  EXPECT_EQ(operation.ClearInterchangeWarnings(), kSuccess);
  EXPECT_EQ(operation.InvalidateAllAttributes(), kSuccess);
}

// Settings such as the cache, range check and logical name work on a fresh object. Instrument
// status, simulation, driver setup and the resource need an initialised one.
TEST(DriverOperation, WhatNeedsAConnectionAndWhatDoesNot) {
  StandInTopObject top;
  LibInherentCapabilityDriverOperation& operation = top.driver_operation;
  bool flag = false;
  std::string text;
  EXPECT_EQ(operation.Cache.Get(&flag), kSuccess);
  // The cache is on by default, before any option string has been read.
  EXPECT_TRUE(flag);
  EXPECT_EQ(operation.RangeCheck.Put(false), kSuccess);
  EXPECT_EQ(operation.LogicalName.Get(&text), kSuccess);
  for (const auto* property : {&operation.QueryInstrumentStatus, &operation.Simulate}) {
    EXPECT_EQ(Thrown([&] { (void)property->Get(&flag); }), kErrNotInitialized);
  }
  for (const auto* property : {&operation.DriverSetup, &operation.IoResourceDescriptor}) {
    EXPECT_EQ(Thrown([&] { (void)property->Get(&text); }), kErrNotInitialized);
  }
  // Simulation cannot be switched on ahead of Initialize; it has to be asked for in the option
  // string.
  EXPECT_EQ(Thrown([&] { (void)operation.put_Simulate(true); }), kErrNotInitialized);
  // This getter needs no connection, so the null output is reported and not the missing
  // initialisation.
  EXPECT_EQ(Thrown([&] { (void)operation.get_Cache(nullptr); }), kErrNullPointer);
}

TEST(DriverOperation, SimulationSetByTheOptionStringStaysOnUntilReset) {
  StandInTopObject top;
  // No resource is given: the simulated module in the slot list takes the place of an instrument.
  ASSERT_EQ(top.Initialize("", false, false, "Simulate=true, DriverSetup=Slots=(1=kq5417-7713)"),
            kSuccess);
  bool simulate = false;
  EXPECT_EQ(top.driver_operation.Simulate.Get(&simulate), kSuccess);
  EXPECT_TRUE(simulate);
  // Setting the value it already has is accepted under the lock; just the change to false is
  // refused.
  EXPECT_EQ(top.driver_operation.put_Simulate(true), kSuccess);
  ZELKException e;
  EXPECT_EQ(Thrown([&] { (void)top.driver_operation.put_Simulate(false); }, &e),
            kErrSimulationLocked);
  EXPECT_EQ(e.GetMessage(), "The simulation state cannot be changed.");

  // A reset clears the simulate option, after which simulation can be switched off.
  EXPECT_EQ(top.utility.Reset(), kSuccess);
  // The same call that threw above now succeeds, since Reset removed the option that held
  // simulation on.
  EXPECT_EQ(top.driver_operation.put_Simulate(false), kSuccess);
  EXPECT_EQ(top.driver_operation.Simulate.Get(&simulate), kSuccess);
  EXPECT_FALSE(simulate);

  // The slots were never connected: asking the instrument now fails cleanly.
  std::string model;
  // Only the sign is checked, so the test asks for a failure without fixing which one.
  EXPECT_LT(Thrown([&] { (void)top.identity.get_InstrumentModel(&model); }), 0);
  // Close must still succeed after the failed query and without a connected slot.
  EXPECT_EQ(top.Close(), kSuccess);
}

TEST(DriverOperation, SimulationSwitchedOnAfterInitializeEndsWithClose) {
  SimHarness harness;
  StandInTopObject top;
  ASSERT_EQ(top.Initialize(harness.resource(), false, false), kSuccess);
  // Switched on by the property and not by the option string, so no lock applies, and Close has to
  // turn it off again.
  ASSERT_EQ(top.driver_operation.put_Simulate(true), kSuccess);
  EXPECT_TRUE(top.GetSession().GetSimulate());
  EXPECT_EQ(top.Close(), kSuccess);
  // Without this the next Initialize on the same object would inherit the simulation.
  EXPECT_FALSE(top.GetSession().GetSimulate());
}

// ---- Utility ----

TEST(Utility, ResetRestoresTheIviDefaultsAndKeepsTheRest) {
  SimHarness harness;
  StandInTopObject top;
  // Options and the direct writes below move the settings away from their defaults, so that a
  // reset which skips one of them shows up.
  ASSERT_EQ(top.Initialize(harness.resource(), false, false,
                           "Cache=false, QueryInstrStatus=true, "
                           "DriverSetup=IndividualRelayMode=true"),
            kSuccess);
  SessionState& settings = top.GetSession().GetState();
  settings.range_check = false;
  settings.interchange_check = true;
  settings.record_coercions = true;

  // Both operations must have the same effect, so they run through one loop as member pointers of
  // the base interface.
  for (auto reset :
       {&LibInherentCapabilityUtility::Reset, &LibInherentCapabilityUtility::ResetWithDefaults}) {
    LibInherentCapabilityUtility& utility = top.utility;
    EXPECT_EQ((utility.*reset)(), kSuccess);
    EXPECT_TRUE(settings.cache);
    EXPECT_TRUE(settings.range_check);
    EXPECT_FALSE(settings.query_instrument_status);
    EXPECT_FALSE(settings.interchange_check);
    EXPECT_FALSE(settings.record_coercions);
    EXPECT_FALSE(settings.individual_relay_mode);
    // The relay mode itself was cleared, but the setup text that asked for it stays: a reset
    // restores the active settings and keeps the record of how the session was opened.
    EXPECT_EQ(settings.driver_setup, "individualrelaymode=true");
    EXPECT_EQ(settings.resource, harness.resource());
    // Spoils one setting again so that the second operation has something to restore; the others
    // are already at their defaults by then.
    settings.cache = false;
  }
}

TEST(Utility, LockAndUnlockAreNotSupported) {
  StandInTopObject top;
  // Each row pairs the member function with its name, because the error message has to name the
  // very operation that was called.
  for (auto row : {std::pair{&LibInherentCapabilityUtility::LockObject, "LockObject"},
                   std::pair{&LibInherentCapabilityUtility::UnlockObject, "UnlockObject"}}) {
    const auto call = row.first;  // named, not bound: the lambda below captures it
    const char* name = row.second;
    ZELKException e;
    LibInherentCapabilityUtility& utility = top.utility;
    // Thrown on an object that was not initialised: the missing support is reported before any
    // connection is asked for.
    EXPECT_EQ(Thrown([&] { (utility.*call)(); }, &e), kErrMethodNotSupported);
    EXPECT_EQ(e.GetMessage(), std::string("Does not support this class-compliant feature: method "
                                          "ImpInherentCapabilityUtility::") +
                                  name + ".");
  }
  // Disable, by contrast, succeeds, and needs no connection either.
  EXPECT_EQ(top.utility.Disable(), kSuccess);
}

TEST(Utility, SelfTestPassesAndLeavesTheMessage) {
  StandInTopObject top;
  std::int32_t result = -1;
  std::string message = "untouched";
  // Succeeds without a connection and writes the result 0 but not the message, so callers should
  // not read the message as the outcome of the test.
  EXPECT_EQ(top.utility.SelfTest(&result, &message), kSuccess);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message, "untouched");
  // Since the message is not written, a null pointer for it is accepted; the result pointer is
  // required and reported as "TestResult".
  EXPECT_EQ(top.utility.SelfTest(&result, nullptr), kSuccess);
  ZELKException e;
  EXPECT_EQ(Thrown([&] { (void)top.utility.SelfTest(nullptr, &message); }, &e), kErrNullPointer);
  EXPECT_EQ(e.GetParameters()[1], "TestResult");
}

TEST(Utility, ErrorQueryTakesQueuedErrorsThenAsksTheInstrument) {
  SimHarness harness;
  StandInTopObject top;
  std::int32_t code = 0;
  std::string message;
  // This failure is not among the errors read back below, where the first one out is from
  // LockObject, called after Initialize.
  EXPECT_EQ(Thrown([&] { (void)top.utility.ErrorQuery(&code, &message); }), kErrNotInitialized);

  ASSERT_EQ(top.Initialize(harness.resource(), false, false), kSuccess);
  // Puts a first known error into the queue. The two null pointer calls that follow add one each,
  // which makes three to read back.
  EXPECT_EQ(Thrown([&] { (void)top.utility.LockObject(); }), kErrMethodNotSupported);
  ZELKException e;
  // The output checks come before anything is taken from the queue, so a call with a null pointer
  // loses no error.
  EXPECT_EQ(Thrown([&] { (void)top.utility.ErrorQuery(nullptr, &message); }, &e), kErrNullPointer);
  EXPECT_EQ(e.GetParameters()[1], "ErrorCode");
  EXPECT_EQ(Thrown([&] { (void)top.utility.ErrorQuery(&code, nullptr); }, &e), kErrNullPointer);
  EXPECT_EQ(e.GetParameters()[1], "ErrorMessage");

  // The queue, oldest first.
  EXPECT_EQ(top.utility.ErrorQuery(&code, &message), kSuccess);
  // The order is that of the failures: the unsupported method, then the missing ErrorCode, then
  // the missing ErrorMessage.
  EXPECT_EQ(code, kErrMethodNotSupported);
  EXPECT_EQ(top.utility.ErrorQuery(&code, &message), kSuccess);
  EXPECT_EQ(code, kErrNullPointer);
  EXPECT_EQ(message,
            "Null pointer passed for method ImpInherentCapabilityUtility::ErrorQuery, parameter "
            "ErrorCode.");
  EXPECT_EQ(top.utility.ErrorQuery(&code, &message), kSuccess);
  // The second null pointer error has its own record although its code equals the one before it.
  EXPECT_EQ(code, kErrNullPointer);

  // With the queue empty, the instrument's own error queue answers.
  harness.sim().PushError(4, ToStatus(0x80008003));
  // The session's queue is empty after three reads, so this query goes to the instrument and
  // returns its code with the matching text.
  EXPECT_EQ(top.utility.ErrorQuery(&code, &message), kSuccess);
  EXPECT_EQ(code, ToStatus(0x80008003));
  EXPECT_EQ(message, "Invalid arguments.");
  EXPECT_EQ(top.utility.ErrorQuery(&code, &message), kSuccess);
  // The previous query removed the instrument's error, so both queues are now empty and the answer
  // is success.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(message, "Success.");
}

// ---- Trace lines ----

// Every operation writes one trace line naming itself, before any state or output check fails.
TEST(TraceLines, EveryOperationNamesItselfAndItsArgument) {
  // Left uninitialised on purpose: many of the calls then fail, which shows that the trace line is
  // written first.
  StandInTopObject top;
  session_test::TempFolder folder;
  const std::string path = folder.Path("driver.log");
  // Opened directly on the session, because a trace line is written only while the log is open and
  // Initialize is not called here.
  ASSERT_EQ(top.GetSession().GetDriverLog().Open(path, "w"), kSuccess);

  LibInherentCapabilityUtility& u = top.utility;
  LibInherentCapabilityIdentity& i = top.identity;
  LibInherentCapabilityDriverOperation& d = top.driver_operation;
  // Shared outputs for the calls below; their values are not checked, they just keep the output
  // checks from failing.
  std::int32_t number = 0;
  std::string text;
  bool flag = false;
  // Holds the name without its common prefix, the call to make and the argument text that must end
  // the line.
  struct Case {
    std::string operation;  // after "ImpInherentCapability"
    std::function<void()> call;
    std::string arguments;
  };
  const Case cases[] = {
      {"Utility::Disable", [&] { (void)u.Disable(); }, ""},
      {"Utility::ErrorQuery", [&] { (void)u.ErrorQuery(&number, &text); }, ""},
      {"Utility::LockObject", [&] { (void)u.LockObject(); }, ""},
      {"Utility::Reset", [&] { (void)u.Reset(); }, ""},
      {"Utility::ResetWithDefaults", [&] { (void)u.ResetWithDefaults(); }, ""},
      {"Utility::SelfTest", [&] { (void)u.SelfTest(&number, &text); }, ""},
      {"Utility::UnlockObject", [&] { (void)u.UnlockObject(); }, ""},
      {"Identity::get_Description", [&] { (void)i.get_Description(&text); }, ""},
      {"Identity::get_Revision", [&] { (void)i.get_Revision(&text); }, ""},
      {"Identity::get_Vendor", [&] { (void)i.get_Vendor(&text); }, ""},
      {"Identity::get_GroupCapabilities", [&] { (void)i.get_GroupCapabilities(&text); }, ""},
      {"Identity::get_Identifier", [&] { (void)i.get_Identifier(&text); }, ""},
      {"Identity::get_InstrumentFirmwareRevision",
       [&] { (void)i.get_InstrumentFirmwareRevision(&text); }, ""},
      {"Identity::get_InstrumentManufacturer", [&] { (void)i.get_InstrumentManufacturer(&text); },
       ""},
      {"Identity::get_InstrumentModel", [&] { (void)i.get_InstrumentModel(&text); }, ""},
      {"Identity::get_SpecificationMajorVersion",
       [&] { (void)i.get_SpecificationMajorVersion(&number); }, ""},
      {"Identity::get_SpecificationMinorVersion",
       [&] { (void)i.get_SpecificationMinorVersion(&number); }, ""},
      {"Identity::get_SupportedInstrumentModels",
       [&] { (void)i.get_SupportedInstrumentModels(&text); }, ""},
      {"DriverOperation::ClearInterchangeWarnings", [&] { (void)d.ClearInterchangeWarnings(); },
       ""},
      {"DriverOperation::GetNextCoercionRecord", [&] { (void)d.GetNextCoercionRecord(&text); }, ""},
      {"DriverOperation::GetNextInterchangeWarning",
       [&] { (void)d.GetNextInterchangeWarning(&text); }, ""},
      {"DriverOperation::InvalidateAllAttributes", [&] { (void)d.InvalidateAllAttributes(); }, ""},
      {"DriverOperation::ResetInterchangeCheck", [&] { (void)d.ResetInterchangeCheck(); }, ""},
      {"DriverOperation::get_DriverSetup", [&] { (void)d.get_DriverSetup(&text); }, ""},
      {"DriverOperation::get_IoResourceDescriptor",
       [&] { (void)d.get_IoResourceDescriptor(&text); }, ""},
      {"DriverOperation::get_LogicalName", [&] { (void)d.get_LogicalName(&text); }, "val"},
      {"DriverOperation::get_InterchangeCheck", [&] { (void)d.get_InterchangeCheck(&flag); },
       "val"},
      {"DriverOperation::put_InterchangeCheck", [&] { (void)d.put_InterchangeCheck(true); },
       "val = true"},
      {"DriverOperation::get_Cache", [&] { (void)d.get_Cache(&flag); }, "val"},
      {"DriverOperation::put_Cache", [&] { (void)d.put_Cache(false); }, "val = false"},
      {"DriverOperation::get_QueryInstrumentStatus",
       [&] { (void)d.get_QueryInstrumentStatus(&flag); }, ""},
      {"DriverOperation::put_QueryInstrumentStatus",
       [&] { (void)d.put_QueryInstrumentStatus(true); }, "val = true"},
      {"DriverOperation::get_RangeCheck", [&] { (void)d.get_RangeCheck(&flag); }, "val"},
      {"DriverOperation::put_RangeCheck", [&] { (void)d.put_RangeCheck(true); }, "val = true"},
      {"DriverOperation::get_RecordCoercions", [&] { (void)d.get_RecordCoercions(&flag); }, "val"},
      {"DriverOperation::put_RecordCoercions", [&] { (void)d.put_RecordCoercions(true); },
       "val = true"},
      {"DriverOperation::get_Simulate", [&] { (void)d.get_Simulate(&flag); }, ""},
      {"DriverOperation::put_Simulate", [&] { (void)d.put_Simulate(false); }, "val = false"},
  };
  // Counts the calls made so far, which must equal the number of trace lines in the file.
  std::size_t traced = 0;
  for (const Case& c : cases) {
    (void)Thrown(c.call);  // those that need an initialised object fail after their trace line
    // The log stays open and its lines can be read at once, so the whole file is read again after
    // each call.
    const std::vector<std::string> lines = session_test::ReadLines(path);
    std::vector<std::string> calls;
    for (const std::string& line : lines) {
      // Failing calls also write error lines to this log; they are left out so that the count
      // covers trace lines alone.
      if (line.starts_with("Function call:")) calls.push_back(line);
    }
    // Exactly one more line than before: an operation that traces nothing, or that traces a second
    // operation it calls inside, fails here. The assertion stops the test because later counts
    // would be off as well.
    ASSERT_EQ(calls.size(), ++traced) << c.operation;
    // For put_Cache the tail is "  ImpInherentCapabilityDriverOperation::put_Cache    val =
    // false". Where no argument is expected it ends in the four blanks, so an unexpected argument
    // makes the comparison fail.
    const std::string tail = "  ImpInherentCapability" + c.operation + "    " + c.arguments;
    EXPECT_TRUE(calls.back().ends_with(tail)) << calls.back() << "\nwanted: ..." << tail;
  }
}

}  // namespace
