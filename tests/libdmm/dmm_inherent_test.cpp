// The DMM's inherent capabilities (reset, self-test, identity) and the DMM object's life cycle:
// initialise with one, none and two DMMs, with a reset and simulating; close; destruction on a
// shared session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libzelk/session/stand_in_top_object.h"
#include "libzelk/status/status.h"
#include "tests/libdmm/dmm_fixture.h"
#include "tests/support/thrown.h"

namespace libdmm_test {
namespace {

using testing_support::Thrown;

// The tests look for these codes in the recorded requests; reset and self-test are also answered
// by handlers that the tests install.
constexpr std::uint32_t kReset = 0x7FFF000F;
constexpr std::uint32_t kSelfTest = 0x7FFF0010;
constexpr std::uint32_t kOpenSlot = 0x7FFF0001;
constexpr std::uint32_t kClearScanList = 0x7FFF0013;

// ---- Reset ----

TEST_F(DmmTest, ResetCountsOnlySuccessesAndBringsTheModuleBackToPowerOn) {
  ImpDmmInherentCapabilityUtility& utility = *dmm_->Utility;
  // 101 differs from the power-on function 2, so the module's value and the cached one can be told
  // apart after the resets.
  ASSERT_EQ(dmm_->put_Function(101), kSuccess);
  ASSERT_EQ(utility.Reset(), kSuccess);
  ASSERT_EQ(utility.Reset(), kSuccess);
  EXPECT_EQ(dmm_->GetState().reset_count, 2);
  // One request per reset and nothing after it: Reset does not read the settings back, so the
  // caches may differ from the module afterwards.
  EXPECT_EQ(ReceivedCodes(), (std::vector<std::uint32_t>{0x00020003, kReset, kReset}));
  // The module is back at its power-on function; the driver's cache was left alone.
  AnswerWithoutPayload(0x00020002);
  std::int32_t function = 0;
  // The empty reply serves this get, which gives the cached 101. The next get has the module's
  // real reply and gives 2.
  ASSERT_EQ(dmm_->get_Function(&function), kSuccess);
  EXPECT_EQ(function, 101);
  ASSERT_EQ(dmm_->get_Function(&function), kSuccess);
  EXPECT_EQ(function, 2);

  // A refused reset: not counted, and the error queue holds only its own error.
  (void)Thrown([&] { dmm_->put_Range(-7.0); });
  Refuse(kReset, ToStatus(0x80028014));
  EXPECT_EQ(Thrown([&] { utility.Reset(); }), ToStatus(0x80028014));
  EXPECT_EQ(dmm_->GetState().reset_count, 2);
  // Asserted, since front() needs a queue that is not empty. One entry means that the error of the
  // put_Range above was cleared on the way.
  ASSERT_EQ(session_.GetErrorManager().Queue().size(), 1u);
  EXPECT_EQ(session_.GetErrorManager().Queue().front().GetCode(), ToStatus(0x80028014));
}

TEST_F(DmmTest, ResetWithDefaultsAppliesTheDefaultsOnlyAfterASuccessfulReset) {
  // A reference, not a copy: the checks below must see what ResetWithDefaults does to the
  // session's own settings.
  SessionState& settings = session_.GetState();
  // The marker of this test: the default is true, so false lasts only as long as the defaults are
  // not applied.
  settings.range_check = false;
  Refuse(kReset, ToStatus(0x80028014));
  EXPECT_EQ(Thrown([&] { dmm_->Utility->ResetWithDefaults(); }), ToStatus(0x80028014));
  EXPECT_FALSE(settings.range_check);

  // Replaces the refusal. The handler sets neither status nor payload, and that counts as a
  // successful reset.
  Sim().SetHandler(sim::Scope::kDmm, kReset, [](sim::Call&) {});
  EXPECT_EQ(dmm_->Utility->ResetWithDefaults(), kSuccess);
  EXPECT_TRUE(settings.range_check);
  // Two calls, one success: the refused reset was not counted.
  EXPECT_EQ(dmm_->GetState().reset_count, 1);
}

TEST(DmmUtility, AnUninitialisedDmmRefusesEverythingAndSendsNothing) {
  ImpDmm dmm;
  std::int32_t result = -1;
  std::string message;
  EXPECT_EQ(Thrown([&] { dmm.Utility->Disable(); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.Utility->Reset(); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.Utility->ResetWithDefaults(); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.Utility->SelfTest(&result, &message); }), kErrNotInitialized);
  // The outputs are preset before the state is checked, so a raise leaves 0 and the passing text
  // behind. The exception, not the outputs, tells the caller that no test ran.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message, "Self Test Passed");
  // Reset and ResetWithDefaults both raised, and neither was counted.
  EXPECT_EQ(dmm.GetState().reset_count, 0);
}

// ---- Self-test ----

struct SelfTestCase {
  const char* name;
  std::int32_t status;                 // the module's status word
  std::int32_t code;                   // its result code
  // nullopt ends the reply after the result code, which is not the same as sending an empty
  // message.
  std::optional<std::string> message;  // its message, if it sends one
  // 0 stands for no exception, which is what Thrown gives then.
  std::int32_t thrown;                 // what the self-test raises
  // When the self-test raises, the outputs hold their presets and not the module's code: the 7 of
  // the cut reply and the 9 of the refused one do not reach the caller.
  std::int32_t result;                 // and gives
  const char* text;
};

TEST_F(DmmTest, SelfTestPassesFailsAndRestoresTheLinkTimeOut) {
  const SelfTestCase cases[] = {
      {"passed", 0, 0, "DMM self-test passed", 0, 0, "DMM self-test passed"},
      {"failed with a reason", 0, 5, "Relay K3 stuck", 0, 5, "Relay K3 stuck"},
      // A reply that stops before its message is no answer.
      {"cut before its message", 0, 7, std::nullopt, kErrUnexpectedResponse, 0, "Self Test Passed"},
      {"refused", ToStatus(0x80028013), 9, "busy", ToStatus(0x80028013), 0, "Self Test Passed"},
      // A warning is no refusal: the result stands.
      {"warning", 0x00020001, 9, "odd", 0, 9, "odd"},
  };
  for (const SelfTestCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t seconds_during = 0;
    // The handler runs while SelfTest waits for its reply, which is when the longer link time-out
    // is in force, so it is read from in here.
    Sim().SetHandler(sim::Scope::kDmm, kSelfTest, [&](sim::Call& call) {
      std::int32_t ns = 0;
      (void)session_.GetConnectionManager().GetTimeout(&seconds_during, &ns);
      call.status = c.status;
      // The code goes before the message, so leaving the message out cuts the reply right after
      // the code.
      call.out.I32(c.code);
      if (c.message) call.out.Text(*c.message);
    });
    std::int32_t result = -1;
    std::string message;
    // Assigned inside the lambda, so it stays 0 when SelfTest raises.
    std::int32_t returned = 0;
    EXPECT_EQ(Thrown([&] { returned = dmm_->Utility->SelfTest(&result, &message); }), c.thrown);
    // A positive status such as 0x00020001 is returned to the caller instead of raised.
    if (c.status > 0) {
      EXPECT_EQ(returned, c.status);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(message, c.text);
    EXPECT_EQ(seconds_during, 180);
    std::int32_t seconds = 0, nanoseconds = -1;
    // The time-out is 180 s during the test and 25 s again after it, in the refused and cut cases
    // too, so restoring it must not depend on a normal return.
    ASSERT_EQ(session_.GetConnectionManager().GetTimeout(&seconds, &nanoseconds), kSuccess);
    EXPECT_EQ(seconds, 25);
    EXPECT_EQ(nanoseconds, 0);
  }
}

TEST_F(DmmTest, SelfTestMessageFromTheModuleAndMissingOutputs) {
  // Changes the simulated module's state and installs no handler, so the simulator's own self-test
  // reply carries these values.
  Sim().Modify([](sim::Instrument& instrument) {
    instrument.nodes[kDmmNode].dmm->self_test_result = 3;
    instrument.nodes[kDmmNode].dmm->self_test_message = "ADC offset out of limits";
  });
  std::int32_t result = 0;
  std::string message;
  EXPECT_EQ(dmm_->Utility->SelfTest(&result, &message), kSuccess);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(message, "ADC offset out of limits");
  (void)Received();
  EXPECT_EQ(Thrown([&] { dmm_->Utility->SelfTest(nullptr, &message); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { dmm_->Utility->SelfTest(&result, nullptr); }), kErrNullPointer);
  // Both null outputs were refused before a request went out; the earlier, successful self-test
  // was drained above.
  EXPECT_TRUE(Received().empty());
}

// ---- Identity ----

TEST_F(DmmTest, IdentityDescribesTheDmmDriverAndAsksTheModuleForItsModel) {
  ImpDmmInherentCapabilityIdentity& identity = *dmm_->Identity;
  std::string text;
  ASSERT_EQ(identity.InstrumentModel.Get(&text), kSuccess);
  EXPECT_EQ(text, "Rev C");  // the DMM slot's second identification text
  // One request without arguments: the model is asked of the module, not kept as a fixed text.
  EXPECT_EQ(Received(), (std::vector<Sent>{{0x7FFF0005, {}}}));
  ASSERT_EQ(identity.get_Description(&text), kSuccess);
  EXPECT_EQ(text, "Software driver for WYQ DMM instruments");
  ASSERT_EQ(identity.get_GroupCapabilities(&text), kSuccess);
  // rfind with position 0 matches only at the start of the text, so this is a prefix test.
  EXPECT_EQ(text.rfind("IviDmmBase,IviDmmACMeasurement,", 0), 0u);
  // 25 is the length of the expected ending, comma included. The comma shows that the last entry
  // is matched whole.
  EXPECT_EQ(text.substr(text.size() - 25), ",IviDmmPowerLineFrequency");

  AnswerWithoutPayload(0x7FFF0005);
  ASSERT_EQ(identity.get_InstrumentModel(&text), kSuccess);
  // An empty reply gives the same text as simulating does, even on a connected DMM.
  EXPECT_EQ(text, "Not available while simulating");
}

TEST(DmmIdentity, TheFixedTextsNeedNoConnection) {
  ImpDmm dmm;
  std::string text;
  std::int32_t number = -1;
  ASSERT_EQ(dmm.Identity->Identifier.Get(&text), kSuccess);
  EXPECT_EQ(text, "ZELKDmm");
  ASSERT_EQ(dmm.Identity->SupportedInstrumentModels.Get(&text), kSuccess);
  EXPECT_EQ(text, "kq5417-dmm");
  ASSERT_EQ(dmm.Identity->SpecificationMajorVersion.Get(&number), kSuccess);
  EXPECT_EQ(number, 3);
  ASSERT_EQ(dmm.Identity->SpecificationMinorVersion.Get(&number), kSuccess);
  EXPECT_EQ(number, 0);
  // Of the identity values asked here, only the model needs the module, so only it raises without
  // a connection.
  EXPECT_EQ(Thrown([&] { dmm.Identity->get_InstrumentModel(&text); }), kErrNotInitialized);
}

// ---- Life cycle ----

// The refresh after start-up, in its order.
const std::vector<std::uint32_t> kRefresh = {
    0x00020002, 0x00020004,                                      // function, option
    0x0002000C, 0x0002000A,                                      // bandwidth min, max
    0x00020014, 0x00020012, 0x00020010,                          // power line, auto zero, units
    0x00020034, 0x00020021,                                      // voltage range, range delay
    0x00020036, 0x00020038, 0x00020085, 0x00020085, 0x00020085,  // math
    0x00020040, 0x00020042, 0x00020044,                          // limit
    0x00020073, 0x00020075, 0x00020077, 0x00020023,              // trigger
    0x0002004B, 0x0002004D, 0x0002004F, 0x00020051, 0x00020053,  // multipoint
    0x0002008B,                                                  // input
};

// A mainframe with `dmms` DMM modules after a switch module.
sim::Mainframe WithDmms(int dmms) {
  sim::Mainframe m = sim::DefaultMainframe();
  // Drops all slots but the first, which is then overwritten. The DMMs follow from index 1 on and
  // answer as nodes 2 and up, one above their index.
  m.slots.resize(1);
  // Taken from a fresh default mainframe, since m no longer has its third slot.
  m.slots[0] = sim::DefaultMainframe().slots[2];  // a switch module
  for (int i = 0; i < dmms; ++i) m.slots.push_back(sim::DefaultMainframe().slots[1]);
  return m;
}

// The codes each node received, in order.
std::vector<std::uint32_t> CodesTo(sim::Simulator& sim, int node) {
  std::vector<std::uint32_t> codes;
  for (const sim::RecordedRequest& r : sim.requests()) {
    // The simulator records the requests to all nodes in one list; filtering keeps the order of
    // arrival within the node.
    if (r.node == node) codes.push_back(r.code);
  }
  return codes;
}

TEST(DmmLifeCycle, InitialiseOpensTheDmmAndRefreshesTheCachesWithOrWithoutAReset) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "with reset" : "without reset");
    // A new simulator for each pass, so the recorded requests start empty. It is declared before
    // the DMM and so destroyed after it, which keeps the instrument there while the DMM
    // disconnects.
    testing_support::SimHarness harness;
    ImpDmm dmm;
    ASSERT_EQ(dmm.Initialize("TCPIP::" + harness.address() + "::INSTR", false, reset), kSuccess);
    // Discovery asks the module type first.
    std::vector<std::uint32_t> expected = {0x7FFF0003, kOpenSlot};
    // The reset goes between opening and refresh, so the caches are filled with the settings that
    // hold after it.
    if (reset) expected.push_back(kReset);
    expected.insert(expected.end(), kRefresh.begin(), kRefresh.end());
    // The whole list is compared, so a request added to the start-up must be added to kRefresh at
    // its place.
    EXPECT_EQ(CodesTo(harness.sim(), kDmmNode), expected);
    EXPECT_EQ(dmm.GetState().dmm_node, 0);  // the DMM's record: the only slot selected
    EXPECT_EQ(dmm.GetState().reset_count, reset ? 1 : 0);
    // The caches hold the module's values: a reply without payload shows them.
    harness.sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(0x0002000C));
    double frequency_min = 0;
    ASSERT_EQ(dmm.AC->get_FrequencyMin(&frequency_min), kSuccess);
    EXPECT_EQ(frequency_min, 3.0);
  }
}

TEST(DmmLifeCycle, InitialiseNeedsExactlyOneDmm) {
  // Two: both are opened, then the initialise fails and nothing is reset or read.
  testing_support::SimHarness harness(WithDmms(2));
  ImpDmm dmm;
  // A reset is asked for, so that its absence from the requests below shows where the initialise
  // stopped.
  EXPECT_EQ(Thrown([&] { dmm.Initialize("TCPIP::" + harness.address() + "::INSTR", false, true); }),
            kErrUnknownOptionValue);
  // Starts as true, so the expected false must have been written by the getter.
  bool initialized = true;
  ASSERT_EQ(dmm.get_Initialized(&initialized), kSuccess);
  EXPECT_FALSE(initialized);
  // The two DMM nodes of this mainframe. 0x00020002 is the first read of the refresh, so a count
  // of 0 means that the refresh never began.
  for (int node : {2, 3}) {
    const std::vector<std::uint32_t> codes = CodesTo(harness.sim(), node);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kOpenSlot), 1) << node;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kReset), 0) << node;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x00020002u), 0) << node;
  }

  // None, on a session that another top object connected (as the scanner brings the DMM up).
  testing_support::SimHarness without(WithDmms(0));
  LibSession session;
  StandInTopObject top(kAnyModuleType, &session);
  // The top object makes the connection; the DMM built on the session next only brings itself up
  // over it.
  ASSERT_EQ(top.Initialize("TCPIP::" + without.address() + "::INSTR", false, false), kSuccess);
  ImpDmm shared(&session);
  // Returns the failure as a status where Initialize raises it, so there is no Thrown here.
  EXPECT_EQ(shared.InitializeInstrument(false), kErrUnknownOptionValue);
  // The DMM stays uninitialised although the top object's own Initialize succeeded.
  EXPECT_EQ(shared.GetState().CheckInitialized(), kErrNotInitialized);
}

// The refresh's read of the high limit refused, or its reply cut before the value: the opening
// fails, the cut naming the request and the DMM's slot.
TEST(DmmLifeCycle, AFailingRefreshFailsTheInitialiseAndClosesAgain) {
  const struct {
    const char* what;
    sim::Fault fault;
    // A refusal keeps the module's own status; a reply cut after a good status word becomes
    // kErrConnectFailed.
    std::int32_t raised;
    const char* text;  // in the message
  } cases[] = {
      {"refused",
       sim::Fault(sim::FaultKind::kWithStatus).WithStatus(ToStatus(0x80028014)).OnCode(0x00020040),
       ToStatus(0x80028014), ""},
      {"cut to its status word",
       sim::Fault(sim::FaultKind::kWithStatus).WithStatus(0).OnCode(0x00020040), kErrConnectFailed,
       "Error 'the High reply of slot 2 of "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::SimHarness harness;
    // Injected before Initialize, because the refresh runs inside it.
    harness.sim().Inject(c.fault);
    ImpDmm dmm;
    ZELKException e;
    EXPECT_EQ(
        Thrown([&] { dmm.Initialize("TCPIP::" + harness.address() + "::INSTR", false, false); },
               &e),
        c.raised);
    EXPECT_NE(e.GetMessage().find(c.text), std::string::npos) << e.GetMessage();
    bool initialized = true;
    ASSERT_EQ(dmm.get_Initialized(&initialized), kSuccess);
    EXPECT_FALSE(initialized);
    const std::vector<std::uint32_t> codes = CodesTo(harness.sim(), kDmmNode);
    // 0x00020042 follows 0x00020040 directly in kRefresh, so its absence shows that nothing was
    // read past the failure.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x00020042u), 0);  // the refresh stopped
    // The failed initialise cleans up behind itself: the scan list is cleared once and the module
    // is free for the next connection.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kClearScanList), 1);
    EXPECT_FALSE(harness.sim().InUse(kDmmNode));
  }
}

TEST(DmmLifeCycle, SimulatingSendsNothingAndKeepsTheInitialCaches) {
  ImpDmm dmm;
  ASSERT_EQ(dmm.Initialize("", false, true, "Simulate=true"), kSuccess);
  EXPECT_EQ(dmm.GetState().reset_count, 1);  // a reply without payload is a success
  double value = 0;
  std::int32_t number = -1;
  ASSERT_EQ(dmm.AC->get_FrequencyMin(&value), kSuccess);
  // The initial value, not the 3.0 that a refresh reads from the simulated module.
  EXPECT_EQ(value, 20.0);
  ASSERT_EQ(dmm.Limit->get_High(&value), kSuccess);
  EXPECT_EQ(value, 400.0);
  ASSERT_EQ(dmm.Advanced->get_AutoZero(&number), kSuccess);
  EXPECT_EQ(number, 1);
  std::string message;
  ASSERT_EQ(dmm.Utility->SelfTest(&number, &message), kSuccess);
  EXPECT_EQ(number, 0);
  // With no reply to replace them, the self-test's presets are what comes back: 0 and this text.
  EXPECT_EQ(message, "Self Test Passed");
  ASSERT_EQ(dmm.Identity->get_InstrumentModel(&message), kSuccess);
  EXPECT_EQ(message, "Not available while simulating");
}

TEST_F(DmmTest, CloseClearsTheScanListAndTheSettingsAndDisconnects) {
  ASSERT_EQ(dmm_->Close(), kSuccess);
  const std::vector<std::uint32_t> codes = ReceivedCodes();
  // Stops the test here on an empty list, on which front() would be undefined.
  ASSERT_FALSE(codes.empty());
  // Clearing the scan list must be the first request of the close, while the connection still
  // stands.
  EXPECT_EQ(codes.front(), kClearScanList);
  EXPECT_TRUE(session_.GetState().resource.empty());
  EXPECT_FALSE(Sim().InUse(kDmmNode));
  bool initialized = true;
  ASSERT_EQ(dmm_->get_Initialized(&initialized), kSuccess);
  EXPECT_FALSE(initialized);
}

TEST(DmmLifeCycle, DestroyingTheDmmDisconnectsTheSharedSession) {
  testing_support::SimHarness harness;
  LibSession session;
  // Held by pointer, so the DMM can be destroyed while the session and the simulator live on to be
  // examined.
  auto dmm = std::make_unique<ImpDmm>(&session);
  ASSERT_EQ(dmm->Initialize("TCPIP::" + harness.address() + "::INSTR", false, false), kSuccess);
  ASSERT_TRUE(harness.sim().InUse(kDmmNode));
  // The client exists before the destruction, so the nullptr found afterwards is the destructor's
  // doing.
  ASSERT_NE(session.GetConnectionManager().GetClient(0), nullptr);
  // No Close() before this: the destructor alone has to release the module.
  dmm.reset();
  EXPECT_FALSE(harness.sim().InUse(kDmmNode));
  EXPECT_EQ(session.GetConnectionManager().GetClient(0), nullptr);
  // The shared session loses its settings along with its connection, so other objects on that
  // session cannot go on using it after the DMM is gone.
  EXPECT_TRUE(session.GetState().resource.empty());
}

}  // namespace
}  // namespace libdmm_test
