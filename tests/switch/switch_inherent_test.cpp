// The switch's utility, identity and driver operation on initialised switch sub-drivers: module
// resets, the model reset, the defaults, the self-test with its message and log, and simulation.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libzelk/net/net.h"
#include "libzelk/status/status.h"
#include "sim/handlers.h"
#include "tests/session/temp_folder.h"
#include "tests/support/thrown.h"
#include "tests/switch/switch_fixture.h"
#include "tests/switch/switch_rig.h"

namespace switch_test {
namespace {

using testing_support::Thrown;
namespace code = sim::switch_code;

// A multiplexer in slot 1 and one in slot 3.
class InherentTest : public ::testing::Test {
 protected:
  // A failed initialisation is recorded with EXPECT, since gtest's ASSERT macros cannot be used in
  // a constructor, and the test body still runs. The requests sent by the initialisation are
  // dropped afterwards, so a test counts just its own.
  explicit InherentTest(const std::string& options = "") {
    EXPECT_EQ(rig.Initialize(options), 0);
    rig.ForgetRequests();
  }
  // Reads the relay word from the simulated module instead of the driver's route table, so a test
  // can check the two against one another. Just the first word is returned: CH2 to COM shows as
  // 0x2 and CH4 to COM as 0x8, while a relay from bit 32 up would not show.
  std::uint32_t Driven(int slot) {
    std::uint32_t word = 0;
    rig.sim().Inspect([&](const sim::Instrument& i) { word = i.nodes[slot].relays->driven[0]; });
    return word;
  }
  // The slot number serves directly as the node index. The slot must hold a switch module, here 1
  // or 3, because its relays are dereferenced without a check.
  void OnModule(int slot, const std::function<void(sim::SwitchModule&)>& change) {
    rig.sim().Modify([&](sim::Instrument& i) { change(*i.nodes[slot].relays); });
  }

  SwitchRig rig{{MainframeWith({{1, "kq5417-7713"}, {3, "kq5417-7713"}})}};
  // Has to stay declared after rig: members are initialised in declaration order and this
  // reference is taken out of rig.sw. It is bound before the constructor body calls Initialize.
  ImpSwitchInherentCapabilityUtility& utility = *rig.sw.Utility;
};

TEST_F(InherentTest, ResetResetsEveryModuleThenTheModel) {
  ASSERT_EQ(rig.sw.Path->Connect("3!CH2", "3!COM"), 0);
  ASSERT_EQ(Driven(3), 0x2u);
  rig.ForgetRequests();
  ASSERT_EQ(utility.Reset(), 0);
  // Both resets go out before either reply is read; the model reset writes the reset image.
  const auto sent = Codes(rig.sim(), {code::kResetModule, code::kWriteRelayWords});
  // The number of relay writes is left open; only the first two places are fixed. With a reset at
  // both, no relay write can have gone out between the two module resets.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], (std::pair<int, std::uint32_t>{1, code::kResetModule}));
  EXPECT_EQ(sent[1], (std::pair<int, std::uint32_t>{3, code::kResetModule}));
  EXPECT_TRUE(rig.sw.GetState().routeTable.Routes().empty());
  // The route must be gone on both sides: from the table above and from the relays the module
  // drives.
  EXPECT_EQ(Driven(3), 0u);
}

TEST_F(InherentTest, AModuleThatRefusesItsResetFailsTheResetAndKeepsTheModel) {
  ASSERT_EQ(rig.sw.Path->Connect("3!CH2", "3!COM"), 0);
  // Only node 1 is refused; for node 3 the handler leaves the status as it was. The code has its
  // top bit set, so it needs the cast and becomes a negative status, which is thrown, whereas a
  // positive warning comes back as a return value.
  rig.sim().SetHandler(sim::Scope::kSwitch, code::kResetModule, [](sim::Call& call) {
    if (call.node == 1) call.status = static_cast<std::int32_t>(0x80018013);
  });
  rig.ForgetRequests();
  EXPECT_EQ(Thrown([&] { (void)utility.Reset(); }), static_cast<std::int32_t>(0x80018013));
  // Slot 3 was still reset; the model was not, so the route is still known.
  EXPECT_EQ(Codes(rig.sim(), {code::kResetModule}).size(), 2u);
  EXPECT_TRUE(Codes(rig.sim(), {code::kWriteRelayWords}).empty());
  EXPECT_EQ(rig.sw.GetState().routeTable.Routes().size(), 1u);
}

TEST_F(InherentTest, DisableDropsTheRoutesWithoutResettingAModule) {
  ASSERT_EQ(rig.sw.Path->Connect("3!CH2", "3!COM"), 0);
  rig.ForgetRequests();
  ASSERT_EQ(utility.Disable(), 0);
  EXPECT_TRUE(Codes(rig.sim(), {code::kResetModule}).empty());
  // The six default trigger routes to both slots, after the relay write.
  const auto sent = Codes(rig.sim(), {code::kWriteRelayWords, 0x7FFF0017});
  // Two reset images plus six routes for each of two slots: 2 + 6 * 2 = 14.
  ASSERT_EQ(sent.size(), 14u);  // both slots' reset images, then the routes
  // Fixes the order as well as the count: entries 0 and 1 are the relay writes, 2 to 13 the
  // routes. The index is streamed so that a failure names the entry out of place.
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].second, i < 2 ? code::kWriteRelayWords : 0x7FFF0017u) << i;
  }
  EXPECT_TRUE(rig.sw.GetState().routeTable.Routes().empty());
  EXPECT_EQ(Driven(3), 0u);
}

TEST_F(InherentTest, ResetAndDisableReportAFailedRelayWrite) {
  ASSERT_EQ(rig.sw.Path->Connect("3!CH2", "3!COM"), 0);
  const std::int32_t refused = static_cast<std::int32_t>(0x80018009);
  // Stays in force for the rest of the test and refuses the relay writes of both slots, so the
  // connect and the reset further down meet the same refusal.
  rig.sim().SetHandler(sim::Scope::kSwitch, code::kWriteRelayWords,
                       [](sim::Call& call) { call.status = refused; });
  EXPECT_EQ(Thrown([&] { (void)utility.Disable(); }), refused);
  // The model is reset all the same.
  EXPECT_TRUE(rig.sw.GetState().routeTable.Routes().empty());
  EXPECT_EQ(Thrown([&] { (void)rig.sw.Path->Connect("3!CH3", "3!COM"); }), refused);
  rig.ForgetRequests();
  EXPECT_EQ(Thrown([&] { (void)utility.Reset(); }), refused);
  // The refused write comes after the module resets, so both resets are still sent before Reset
  // throws.
  EXPECT_EQ(Codes(rig.sim(), {code::kResetModule}).size(), 2u);
}

// Both settings are switched on by different ways first, relay mode by the option string and
// verification by its setter. The reset has to turn off even the one the options asked for.
TEST(InherentDefaults, ResetWithDefaultsTurnsVerificationAndRelayModeOff) {
  SwitchRig rig({MainframeWith({{3, "kq5417-7713"}})});
  ASSERT_EQ(rig.Initialize("DriverSetup=IndividualRelayMode=TRUE"), 0);
  ASSERT_EQ(rig.sw.InstrumentSpecific->put_VerifyRelayState(true), 0);
  ASSERT_EQ(rig.sw.Utility->ResetWithDefaults(), 0);
  EXPECT_FALSE(rig.sw.GetState().verifyRelayState);
  EXPECT_FALSE(rig.sw.GetSession().GetState().individual_relay_mode);
  // Closing a single relay needs individual relay mode, so the refusal shows that the mode is off
  // in effect and not just in the stored flag.
  EXPECT_EQ(Thrown([&] { (void)rig.sw.InstrumentSpecific->CloseRelays("K1"); }),
            kErrWrongRelayMode);
}

TEST_F(InherentTest, SelfTestReportsEverySlotAndRestoresTheTimeOut) {
  struct Case {
    const char* name;
    sim::SwitchModule first, second;  // slots 1 and 3
    std::int32_t result;
    const char* message;
  };
  // Builds a module that serves only to carry a code and a message; its other fields keep their
  // defaults and are not used. A nullopt message stands for a module that gives no text with its
  // code.
  auto module = [](std::int32_t code, std::optional<std::string> message) {
    sim::SwitchModule m;
    m.self_test_code = code;
    m.self_test_message = std::move(message);
    return m;
  };
  // With codes 7 and 9 the result is 7, the first failing slot's, while the message lists both
  // slots in slot order. With 0 and 5 the passing slot is left out of the text, and the missing
  // message is replaced by one built from the code.
  const Case cases[] = {
      {"both pass", module(0, std::nullopt), module(0, std::nullopt), 0, "Self Test Passed"},
      {"both fail", module(7, "relay K2 stuck"), module(9, "no supply"), 7,
       "Slot 1: relay K2 stuck, Slot 3: no supply"},
      {"code without message", module(0, std::nullopt), module(5, std::nullopt), 5,
       "Slot 3: Self test failed with code 5"},
  };
  ConnectionManager& connections = rig.sw.GetSession().GetConnectionManager();
  NetTimeout before;
  // Read before the first run and compared after the last, so a time-out changed for the length of
  // a self-test has to be put back by the end, after failing results too.
  net_get_timeout(connections.GetClient(0), &before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies just the two self-test fields, so the relays and the rest of the simulated module
    // keep their state from case to case.
    OnModule(1, [&](sim::SwitchModule& m) {
      m.self_test_code = c.first.self_test_code;
      m.self_test_message = c.first.self_test_message;
    });
    OnModule(3, [&](sim::SwitchModule& m) {
      m.self_test_code = c.second.self_test_code;
      m.self_test_message = c.second.self_test_message;
    });
    rig.ForgetRequests();
    // Starts at -1, a value none of the cases expects, so a result that is not written shows up.
    std::int32_t result = -1;
    std::string message;
    // The call succeeds even when a module fails its test: the failure is told by the result and
    // the message, not by the status.
    ASSERT_EQ(utility.SelfTest(&result, &message), 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(message, c.message);
    // Both requests to both slots before any reply is read.
    EXPECT_EQ(Codes(rig.sim(), {code::kSelfTest, code::kSelfTestLog}),
              (std::vector<std::pair<int, std::uint32_t>>{{1, code::kSelfTest},
                                                          {1, code::kSelfTestLog},
                                                          {3, code::kSelfTest},
                                                          {3, code::kSelfTestLog}}));
  }
  NetTimeout after;
  net_get_timeout(connections.GetClient(0), &after);
  EXPECT_EQ(after.seconds, before.seconds);
  EXPECT_EQ(after.nanoseconds, before.nanoseconds);
}

// A slot whose test reply warns and whose log reply is refused fails the self-test.
TEST_F(InherentTest, ASelfTestsWarningNeverHidesItsLogsFailure) {
  const auto refused = static_cast<std::int32_t>(0x80018013);
  // Both faults sit on node 1, and the warning belongs to the earlier request. If the first status
  // that is not zero were kept, the warning would be returned and the refusal of the log lost.
  rig.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                       .WithStatus(kModuleWarning)
                       .OnCode(code::kSelfTest)
                       .OnNode(1));
  rig.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                       .WithStatus(refused)
                       .OnCode(code::kSelfTestLog)
                       .OnNode(1));
  std::int32_t result = -1;
  std::string message;
  EXPECT_EQ(Thrown([&] { (void)utility.SelfTest(&result, &message); }), refused);
}

TEST(InherentSelfTestLog, OneLineOfEntriesWithoutSeparator) {
  // Declared before the rig so that it is destroyed after it: the folder outlives the driver that
  // writes its log there.
  session_test::TempFolder folder;
  const std::string log = folder.Path("selftest.log");
  SwitchRig rig({MainframeWith({{1, "kq5417-7713"}, {3, "kq5417-7713"}})});
  ASSERT_EQ(rig.Initialize("DriverSetup=SelfTestLog=" + log), 0);
  // Only slot 3 is given a log text. Slot 1 has none and is entered as "Passed".
  rig.sim().Modify([](sim::Instrument& i) { i.nodes[3].relays->self_test_log = "K1..K16 ok"; });
  std::int32_t result = -1;
  std::string message;
  ASSERT_EQ(rig.sw.Utility->SelfTest(&result, &message), 0);
  // A scan in progress refuses the test, stores an empty message and writes an empty line.
  rig.sim().SetHandler(sim::Scope::kSwitch, code::kIsScanning,
                       [](sim::Call& call) { call.out.U8(0xFF); });
  // Makes the driver ask the modules again. With the scan already known to be idle, the query and
  // its new answer would not be reached.
  rig.sw.GetState().scanSettings.Reset();
  message = "kept?";
  EXPECT_EQ(Thrown([&] { (void)rig.sw.Utility->SelfTest(&result, &message); }), kErrScanning);
  EXPECT_EQ(message, "");
  // Closed before the log is read back, so that no output still held by the driver can be missed.
  ASSERT_EQ(rig.sw.Close(), 0);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The first run's line ends at the first line break; the second break is the whole line of the
  // refused run. Entries follow one another directly, hence "PassedSlot 3".
  EXPECT_EQ(text.str(), "Slot 1: PassedSlot 3: K1..K16 ok\n\n");
}

TEST_F(InherentTest, IdentityDescribesTheSwitchDriver) {
  std::string text;
  ASSERT_EQ(rig.sw.Identity->get_Description(&text), 0);
  EXPECT_EQ(text, "Software driver for WYQ Switching instruments");
  ASSERT_EQ(rig.sw.Identity->get_Identifier(&text), 0);
  EXPECT_EQ(text, "ZELKSwitch");
  ASSERT_EQ(rig.sw.Identity->get_InstrumentManufacturer(&text), 0);
  // Slot 3 is named before slot 1, so the list does not run in ascending slot order.
  EXPECT_EQ(text, "(3) Zelk Instruments, (1) Zelk Instruments");
  std::int32_t major = 0;
  ASSERT_EQ(rig.sw.Identity->get_SpecificationMajorVersion(&major), 0);
  EXPECT_EQ(major, 3);
  // The model comes from the definitions: nothing is sent.
  rig.ForgetRequests();
  ASSERT_EQ(rig.sw.Identity->get_InstrumentModel(&text), 0);
  EXPECT_TRUE(rig.sim().requests().empty());
}

TEST_F(InherentTest, SimulationOffSendsWhatTheModelBuiltMeanwhile) {
  ASSERT_EQ(rig.sw.DriverOperation->put_Simulate(true), 0);
  ASSERT_EQ(rig.sw.Path->Connect("3!CH4", "3!COM"), 0);
  // While simulating, the connection changes the model alone and the module's relays stay open.
  // Switching simulation off then sends the image, and CH4 appears as bit 3, 0x8.
  EXPECT_EQ(Driven(3), 0u);
  ASSERT_EQ(rig.sw.DriverOperation->put_Simulate(false), 0);
  EXPECT_EQ(Driven(3), 0x8u);
}

// A warned relay write is taken: the hard ports are written after it, and the warning reported.
TEST(InherentSimulation, SimulationOffWritesThePortsAfterAWarnedRelayWrite) {
  SwitchRig rig({MainframeWith({{1, "kq5417-7713"}, {2, "kq5417-7750"}})});
  rig.sim().Modify([](sim::Instrument& i) { i.nodes[2].relays->boards[1] = {}; });
  ASSERT_EQ(rig.Initialize(), 0);
  ASSERT_EQ(rig.sw.DriverOperation->put_Simulate(true), 0);
  ASSERT_EQ(rig.sw.Path->Connect("1!CH4", "1!COM"), 0);
  rig.ForgetRequests();
  rig.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                       .WithStatus(kModuleWarning)
                       .OnCode(code::kWriteRelayWords)
                       .OnNode(1));
  std::int32_t status = 0;
  // Two checks are needed: Thrown answers 0 when nothing was thrown, and the warning itself
  // arrives as the return value kept in status.
  EXPECT_EQ(Thrown([&] { status = rig.sw.DriverOperation->put_Simulate(false); }), 0);
  EXPECT_EQ(status, kModuleWarning);
  // The requests were forgotten after the connection, so a port write found here was sent by
  // switching simulation off.
  EXPECT_FALSE(Codes(rig.sim(), {code::kWritePortData}).empty());
}

}  // namespace
}  // namespace switch_test
