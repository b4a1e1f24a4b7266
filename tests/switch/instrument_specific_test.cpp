// Relays by name, stored states, odometers, serial numbers, exclude lists and the verification
// switch, over a small module and the built-in ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "libzelk/status/status.h"
#include "sim/handlers.h"
#include "tests/support/thrown.h"
#include "tests/switch/switch_fixture.h"
#include "tests/switch/switch_rig.h"
#include "tests/switch/test_module.h"

namespace switch_test {
namespace {

using testing_support::Thrown;
namespace code = sim::switch_code;

// Opens one test module in slot 1 of a simulated mainframe and lets the tests compare what the
// driver reports with the relay word held by the simulator. In that word K1 is bit 0, K2 bit 1, K3
// bit 2 with its complement in bit 3, and K4 bit 4.
class RelaysTest : public ::testing::Test {
 protected:
  explicit RelaysTest(const std::string& options = "DriverSetup=IndividualRelayMode=TRUE") {
    // The module senses K1 and K2, K2 inverted, as the document says.
    rig.sim().Modify([](sim::Instrument& i) {
      // Bits 0 and 1 make K1 and K2 sensed relays; the 0x2 below inverts K2 alone. K3 and K4 stay
      // out of the mask, so their state can come only from the drive bits.
      i.nodes[1].relays->read_back_available[0] = 0x3;
      i.nodes[1].relays->read_back_inverted[0] = 0x2;
    });
    // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor cannot
    // hold such a return.
    EXPECT_EQ(rig.Initialize(options), 0);
    // Drops the traffic of opening, so that a test which counts requests, or expects none, sees
    // only its own.
    rig.ForgetRequests();
  }
  // Changes the relays in the simulator without a driver call, so a state reported afterwards must
  // have been read from the module.
  void SetDriven(std::uint32_t word) {
    rig.sim().Modify([&](sim::Instrument& i) { i.nodes[1].relays->driven[0] = word; });
  }
  std::uint32_t Driven() {
    std::uint32_t word = 0;
    rig.sim().Inspect([&](const sim::Instrument& i) { word = i.nodes[1].relays->driven[0]; });
    return word;
  }

  // Must stay above specific: members are initialised in the order of declaration, and the
  // reference binds to an object the rig holds.
  SwitchRig rig{{MainframeWith({{1, "kq-test", TestModuleDocument()}})}};
  LibSwitchInstrumentSpecific& specific = *rig.sw.InstrumentSpecific;
};

// Sensed relays answer 600 or 601 and relays known only by their drive 602 or 603; 604 means that
// drive and complement contradict each other. K2 with its drive bit set senses 0, which the
// inversion turns into closed, 601.
TEST_F(RelaysTest, RelayStatesFromReadBackInversionAndComplement) {
  struct Case {
    const char* relay;
    std::uint32_t driven;
    std::int32_t state;
  };
  const Case cases[] = {
      {"K1", 0x01, 601},                     // read back closed
      {"K1", 0x00, 600}, {"K2", 0x00, 600},  // senses 1, read back inverted: open
      {"K2", 0x02, 601}, {"K3", 0x04, 603},  // drive 1, complement 0
      {"K3", 0x08, 602}, {"K3", 0x0C, 604},  // drive and complement equal
      {"K3", 0x00, 604}, {"K4", 0x10, 603},  // no complement
      {"K4", 0x00, 602},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.relay) + " " + std::to_string(c.driven));
    SetDriven(c.driven);
    EXPECT_EQ(specific.GetRelayState(c.relay), c.state);
  }
  // 0x05 sets K1 and the drive of K3 and leaves K4 clear. The answers follow the order of the
  // names in the call, not the order of the bits.
  SetDriven(0x05);
  std::vector<std::int32_t> states;
  rig.ForgetRequests();
  ASSERT_EQ(specific.GetRelayStates("K4,K3,K1", &states), 0);
  EXPECT_EQ(states, (std::vector<std::int32_t>{602, 603, 601}));
  EXPECT_EQ(Codes(rig.sim(), {code::kReadRelayWords}).size(), 1u);  // one request per slot

  // Both relays exist, so it is the list itself that the single-state query refuses.
  EXPECT_EQ(Thrown([&] { (void)specific.GetRelayState("K1,K2"); }), kErrCannotQueryRelayState);
  EXPECT_EQ(Thrown([&] { (void)specific.GetRelayState("K9"); }), kErrUnknownRelay);
}

// Closing K3 sets bit 2 and clears bit 3, which with K1 gives 0x05; opening both leaves only K3's
// complement, 0x08. The blank after the comma in the second list is accepted.
TEST_F(RelaysTest, CloseAndOpenDriveTheComplementAndCountClosures) {
  ASSERT_EQ(specific.CloseRelays("K3,K1"), 0);
  EXPECT_EQ(Driven(), 0x05u);
  ASSERT_EQ(specific.OpenRelays("K3, K1"), 0);
  EXPECT_EQ(Driven(), 0x08u);
  ASSERT_EQ(specific.CloseRelays("K1"), 0);
  std::vector<std::int32_t> counts;
  ASSERT_EQ(specific.GetOdometers("K1,K4,K3", &counts), 0);
  // K1 was closed twice and K3 once. Opening adds nothing, and K4 was not touched.
  EXPECT_EQ(counts, (std::vector<std::int32_t>{2, 0, 1}));
  EXPECT_EQ(Thrown([&] { (void)specific.CloseRelays("K1,K9"); }), kErrUnknownRelay);
}

// The stored state has three words but only the first reaches the relays: driven[1] stays 0
// although 0xFFFF was stored for it. A number with no stored state, such as 6, throws.
TEST_F(RelaysTest, LoadStateWritesTheStoredWordsUpToTheImagesSize) {
  rig.sim().Modify([](sim::Instrument& i) {
    i.nodes[1].relays->saved_states[5] = {0x11, 0xFFFF, 0x1234};
  });
  ASSERT_EQ(specific.LoadState(5), 0);
  EXPECT_EQ(Driven(), 0x11u);
  rig.sim().Inspect([](const sim::Instrument& i) { EXPECT_EQ(i.nodes[1].relays->driven[1], 0u); });
  EXPECT_EQ(Thrown([&] { (void)specific.LoadState(6); }), kErrNoSavedState);
}

// Runs the same set-up in the mode where relay writers throw kErrWrongRelayMode and where paths
// and path-level exclude lists can be used.
class PathModeTest : public RelaysTest {
 protected:
  PathModeTest() : RelaysTest("") {}
};

TEST_F(PathModeTest, RelayWritersAreRefusedAndExcludeListsChecked) {
  EXPECT_EQ(Thrown([&] { (void)specific.CloseRelays("K1"); }), kErrWrongRelayMode);
  EXPECT_EQ(Thrown([&] { (void)specific.LoadState(1); }), kErrWrongRelayMode);
  // The mode is checked before anything is sent, so a refused writer leaves no request behind.
  EXPECT_TRUE(rig.sim().requests().empty());

  ZELKException thrown;
  EXPECT_EQ(Thrown([&] { (void)specific.AddPathLevelExcludeList("CH1,CH2", ""); }, &thrown),
            kErrInvalidValue);
  // Both calls throw the same code; parameter 2 of the exception tells which argument was refused.
  EXPECT_EQ(thrown.GetParameters()[2], "name");
  EXPECT_EQ(Thrown([&] { (void)specific.AddPathLevelExcludeList("", "x"); }, &thrown),
            kErrInvalidValue);
  EXPECT_EQ(thrown.GetParameters()[2], "excludeList");
  ASSERT_EQ(specific.AddPathLevelExcludeList("CH1,CH2", "pair"), 0);
  // Thrown gives 0 when nothing is thrown, so this asks only that the listed pair cannot be
  // connected.
  EXPECT_NE(Thrown([&] { (void)rig.sw.Path->Connect("CH1", "CH2"); }), 0);
  ASSERT_EQ(specific.RemovePathLevelExcludeList("pair"), 0);
  EXPECT_EQ(Thrown([&] { (void)specific.AddRelayLevelExcludeList("K1", "r"); }),
            kErrMethodNotSupported);
}

// Switching verification off clears the fault latch before the scanning check. The refused call
// therefore still leaves the latch at 0, while the setting itself keeps its old value.
TEST_F(PathModeTest, VerifyOffReleasesTheLatchEvenWhenAScanRefusesIt) {
  ASSERT_EQ(specific.put_VerifyRelayState(true), 0);
  rig.sw.GetState().faultLatch = 1;
  rig.sim().SetHandler(sim::Scope::kSwitch, code::kIsScanning,
                       [](sim::Call& call) { call.out.U8(0xFF); });
  // Forgets what the first setter learned about scanning; otherwise the next one could rely on
  // that answer and not reach the new handler.
  rig.sw.GetState().scanSettings.Reset();
  EXPECT_EQ(Thrown([&] { (void)specific.put_VerifyRelayState(false); }), kErrScanning);
  EXPECT_TRUE(rig.sw.GetState().verifyRelayState);
  EXPECT_EQ(rig.sw.GetState().faultLatch, 0);
}

// A scanning query whose reply warns that no scan runs lets each setting go on, and the warning
// is what it reports.
TEST_F(PathModeTest, AWarnedScanningCheckLetsTheSettingsGoOn) {
  rig.sim().SetHandler(sim::Scope::kSwitch, code::kIsScanning, [](sim::Call& call) {
    call.status = kModuleWarning;
    call.out.U8(0);
  });
  // Runs a call that must not throw and hands back its status, so that a warning can be told from
  // plain success.
  const auto warned = [&](const std::function<std::int32_t()>& call) {
    rig.sw.GetState().scanSettings.Reset();  // asked again
    std::int32_t status = 0;
    EXPECT_EQ(Thrown([&] { status = call(); }), 0);
    return status;
  };
  EXPECT_EQ(warned([&] { return specific.AddPathLevelExcludeList("CH1,CH2", "pair"); }),
            kModuleWarning);
  // The refusal proves that the list was stored although adding it returned a warning.
  EXPECT_EQ(Thrown([&] { (void)rig.sw.Path->Connect("CH1", "CH2"); }), kErrExcludeListViolated);
  EXPECT_EQ(warned([&] { return specific.RemovePathLevelExcludeList("pair"); }), kModuleWarning);
  EXPECT_EQ(warned([&] { return rig.sw.Path->Connect("CH1", "CH2"); }), kModuleWarning);
  EXPECT_EQ(warned([&] { return specific.ExternalConnection("CH3", "CH4"); }), kModuleWarning);
  EXPECT_NE(Thrown([&] { (void)specific.ExternalConnection("CH3", "CH4"); }), 0);  // made
  EXPECT_EQ(warned([&] { return specific.put_VerifyRelayState(true); }), kModuleWarning);
  EXPECT_TRUE(rig.sw.GetState().verifyRelayState);
  EXPECT_EQ(warned([&] { return rig.sw.DriverOperation->put_Simulate(true); }), kModuleWarning);
  EXPECT_TRUE(rig.sw.GetSession().GetSimulate());
}

TEST_F(PathModeTest, ChannelTextsSubchannelsAndExternalConnections) {
  // The cast reaches the implementation class, whose name helpers are tested directly here.
  auto& imp = static_cast<ImpSwitchInstrumentSpecific&>(specific);
  EXPECT_EQ(imp.GetName(" CH1 "), "1!CH1");
  // The old entry shows that a found wire replaces the contents of the list instead of adding to
  // them.
  std::vector<std::string> wires{"kept"};
  imp.GetSubchannels("1!W1", &wires);
  EXPECT_EQ(wires, (std::vector<std::string>{"1!W1_H", "1!W1_L"}));
  imp.GetSubchannels("W1", &wires);  // no prefix is added: unknown, the list stays
  EXPECT_EQ(wires, (std::vector<std::string>{"1!W1_H", "1!W1_L"}));

  // Each end has its own error code, so the caller learns which of the two names is unknown.
  EXPECT_EQ(Thrown([&] { (void)specific.ExternalConnection("CH9", "CH1"); }),
            kErrUnknownChannelOne);
  EXPECT_EQ(Thrown([&] { (void)specific.ExternalConnection("CH1", "CH9"); }),
            kErrUnknownChannelTwo);
  ASSERT_EQ(specific.ExternalConnection("CH3", "CH4"), 0);
}

// The log has to be active before the opening call is recorded, or the first line would belong to
// a later call. Closing it first lets the test read a finished file.
TEST_F(PathModeTest, TheOpenedLogStartsWithTheOpenCall) {
  const std::string path = ::testing::TempDir() + "switch-open-log.txt";
  ASSERT_EQ(specific.OpenLogFile(path, "w"), 0);
  ASSERT_EQ(specific.CloseLogFile(), 0);
  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  std::fclose(file);
  std::remove(path.c_str());
  const std::string first = line;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(first.rfind("Function call:  ", 0), 0u) << first;
  EXPECT_NE(first.find("ImpSwitchInstrumentSpecific::OpenLogFile"), std::string::npos) << first;
}

// Each occupied slot gives one "(slot) serial" entry, and a failing slot keeps its entry with an
// empty serial. The failure comes first in slot 1 and later in slot 3, so neither position may end
// the walk over the slots.
TEST(SerialNumbers, OneEntryPerSwitchSlotAlsoWhenASlotFails) {
  SwitchRig rig({MainframeWith({{1, "kq5417-7713"}, {3, "kq5417-7713"}})});
  ASSERT_EQ(rig.Initialize(), 0);
  std::string serial;
  ASSERT_EQ(rig.sw.InstrumentSpecific->get_SerialNumber(&serial), 0);
  EXPECT_EQ(serial, "(1) SN-1, (3) SN-3");
  // The literal does not fit a signed 32-bit integer, hence the cast, which makes it a negative
  // status. As a constant it can be read in the handler without a capture.
  const std::int32_t refused = static_cast<std::int32_t>(0x80018013);
  rig.sim().SetHandler(sim::Scope::kModules, sim::code::kIdentification, [](sim::Call& call) {
    if (call.node == 1) call.status = refused;
    call.out.Text("SN-" + std::to_string(call.node)).Text("");
  });
  // Returned, not thrown.
  EXPECT_EQ(rig.sw.InstrumentSpecific->get_SerialNumber(&serial), refused);
  EXPECT_EQ(serial, "(1) , (3) SN-3");
  // The second text is not shown, and slot 1's reply may end before it; slot 3's, cut to its
  // status word, carries no serial number.
  rig.sim().SetHandler(sim::Scope::kModules, sim::code::kIdentification, [](sim::Call& call) {
    if (call.node == 1) call.out.Text("SN-1");
  });
  EXPECT_EQ(rig.sw.InstrumentSpecific->get_SerialNumber(&serial), kErrUnexpectedResponse);
  EXPECT_EQ(serial, "(1) SN-1, (3) ");
}

}  // namespace
}  // namespace switch_test
