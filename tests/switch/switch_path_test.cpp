// The path operations against the simulated mainframe: channel texts to graph channels, the route
// table's result, the relay words each change sends, and the relays' settling.
#include "libzelk/switch/switch_path.h"

#include <gtest/gtest.h>

#include "libzelk/path/route_status.h"
#include "libzelk/status/status.h"
#include "tests/support/thrown.h"
#include "tests/switch/switch_fixture.h"

namespace switch_test {
namespace {

using sim::switch_code::kRelaysSettled;
using sim::switch_code::kWaitForSettled;
using sim::switch_code::kWriteRelayWords;
using testing_support::Thrown;

// The request expected from slot 3: the index of the first word sent, then the words. Write(1,
// {0x2}) is bit 1 of the second word, that is bit 33, relay K4.
Sent Write(std::int32_t first, std::vector<std::uint32_t> words) {
  return {3, kWriteRelayWords, Args().U8(0xFF).I32(first).Words(std::move(words))};
}

class PathTest : public SwitchTest {
 protected:
  // A single slot is configured, which is what makes the slot prefix optional in these tests.
  // Requests sent while loading are dropped.
  PathTest() : SwitchTest("DriverSetup=Slots=(3)") {
    LoadModule(state_, session_, 3);
    Forget();
  }
  ImpSwitchPath path_{session_, state_};
};

TEST_F(PathTest, ConnectAndDisconnectSendTheRouteRelayWords) {
  path_.Connect("CH1", " 3!CH3\t");  // through COM; the prefix is optional with one module
  // CH1 closes K1 (bit 0) and CH3 closes K3 (bit 2), 0x1 + 0x4 = 0x5, and both go out in one
  // write.
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(0, {0x5})}));
  EXPECT_EQ(path_.GetPath("3!CH1", "CH3"), "3!CH1->3!COM,3!COM->3!CH3");
  EXPECT_EQ(path_.CanConnect("CH3", "CH1"), path::kPathExists);

  Forget();
  // The ends are given in the opposite order to the connection: a route has no direction.
  path_.Disconnect("CH3", "CH1");
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(0, {0x0})}));

  Forget();
  path_.SetPath("CH1->CH2");
  // K4 is in the second word and the first did not change, so only word 1 is sent.
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(1, {0x2})}));
  EXPECT_EQ(path_.GetPath("CH1", "CH2"), "3!CH1->3!CH2");
  Forget();
  path_.DisconnectAll();
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(1, {0x0})}));
}

TEST_F(PathTest, UnknownChannelsAndRouteFailuresSendNothing) {
  // Both names are unknown here, and the first one is the one reported.
  EXPECT_EQ(path_.CanConnect("CH9", "CH8"), path::kPathChannelOneUnknown);
  EXPECT_EQ(path_.CanConnect("CH1", "CH8"), path::kPathChannelTwoUnknown);
  EXPECT_EQ(Thrown([&] { path_.Connect("CH9", "CH1"); }), kErrUnknownChannelOne);
  // Slot 4 is not among the configured slots, so its prefix makes the name unknown although CH1
  // exists in slot 3.
  EXPECT_EQ(Thrown([&] { path_.Connect("CH1", "4!CH1"); }), kErrUnknownChannelTwo);
  EXPECT_EQ(Thrown([&] { (void)path_.GetPath("CH1", "CH2"); }), kErrNoExplicitPath);
  path_.Connect("CH1", "CH2");
  Forget();
  EXPECT_EQ(Thrown([&] { path_.Connect("CH2", "CH1"); }), kErrPathExists);
  // The first leg ends at CH3 but the second starts at CH2. The whole text is refused before a
  // relay moves, as the empty request list below shows.
  EXPECT_EQ(Thrown([&] { path_.SetPath("CH1->CH3,CH2->CH1"); }), kErrLegNotContinuous);
  EXPECT_TRUE(Received().empty());
}

TEST_F(PathTest, PathOperationsRefuseIndividualRelayModeAndARunningScan) {
  session_.GetState().individual_relay_mode = true;
  EXPECT_EQ(Thrown([&] { (void)path_.CanConnect("CH1", "CH2"); }), kErrWrongRelayMode);
  // Put back first, so that the next refusal can come only from the scan.
  session_.GetState().individual_relay_mode = false;
  Answer(sim::switch_code::kIsScanning, 0, Args().U8(0xFF));
  EXPECT_EQ(Thrown([&] { path_.Connect("CH1", "CH2"); }), kErrScanning);
  // The modules still answer that a scan runs, so getting this error instead of kErrScanning shows
  // that the initialised check comes first.
  state_.SetInitialized(false);
  EXPECT_EQ(Thrown([&] { path_.DisconnectAll(); }), kErrNotInitialized);
}

// A scanning query whose reply warns that no scan runs lets each operation do its work, and the
// warning is what it reports.
TEST_F(PathTest, AWarnedScanningCheckLetsThePathOperationsGoOn) {
  Answer(sim::switch_code::kIsScanning, kModuleWarning, Args().U8(0));
  // Run before each operation: the scan state is asked for again, so the warning comes up anew,
  // and the error manager and requests are emptied, so what is read afterwards belongs to that
  // operation.
  const auto warned = [&] {
    state_.scanSettings.Reset();  // asked again
    session_.GetErrorManager().Clear();
    Forget();
  };
  // GetPath and CanConnect return a text and a path status, leaving no room for a warning, so it
  // is read from the error manager.
  const auto reported = [&] { return session_.GetErrorManager().Current().GetCode(); };
  warned();
  EXPECT_EQ(path_.Connect("CH1", "CH3"), kModuleWarning);
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(0, {0x5})}));
  warned();
  EXPECT_EQ(path_.GetPath("CH1", "CH3"), "3!CH1->3!COM,3!COM->3!CH3");
  EXPECT_EQ(reported(), kModuleWarning);
  warned();
  EXPECT_EQ(path_.CanConnect("CH1", "CH3"), path::kPathExists);
  EXPECT_EQ(reported(), kModuleWarning);
  warned();
  EXPECT_EQ(path_.DisconnectAll(), kModuleWarning);
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(0, {0x0})}));
  warned();
  EXPECT_EQ(path_.WaitForDebounce(10), kModuleWarning);
  EXPECT_EQ(Received(), (std::vector<Sent>{{3, kWaitForSettled, Args().I32(10)}}));
}

TEST_F(PathTest, WaitForDebounceSendsItsLimitWithinTheModulesRange) {
  struct Case {
    std::int32_t asked;
    std::int32_t sent;
  };
  // A negative limit and one above the range both become 20000. Zero is passed on as it is and
  // does not mean "no limit".
  for (const Case c : {Case{-5, 20000}, Case{60000, 20000}, Case{500, 500}, Case{0, 0}}) {
    Forget();
    path_.WaitForDebounce(c.asked);
    EXPECT_EQ(Received(), (std::vector<Sent>{{3, kWaitForSettled, Args().I32(c.sent)}})) << c.asked;
  }
  // A flag of 0 says that the relays had not settled within the limit. The reply itself succeeds,
  // so the error is raised from the flag alone.
  Answer(kWaitForSettled, 0, Args().I32(0));
  EXPECT_EQ(Thrown([&] { path_.WaitForDebounce(10); }), kErrMaxTimeExceeded);
  // A warned reply's flag counts too.
  Answer(kWaitForSettled, kModuleWarning, Args().I32(0));
  EXPECT_EQ(Thrown([&] { path_.WaitForDebounce(10); }), kErrMaxTimeExceeded);
  Answer(kWaitForSettled, kModuleWarning, Args().I32(1));
  // With the flag at 1 the wait has succeeded and only the warning is left to return.
  EXPECT_EQ(path_.WaitForDebounce(10), kModuleWarning);
  // Individual relay mode does not matter here.
  session_.GetState().individual_relay_mode = true;
  // A reply without payload carries no flag: settled. One that stops before its flag is no answer.
  sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(kWaitForSettled));
  path_.WaitForDebounce(10);
  Answer(kWaitForSettled, 0);
  EXPECT_EQ(Thrown([&] { path_.WaitForDebounce(10); }), kErrUnexpectedResponse);
}

class TwoModulePathTest : public SwitchTest {
 protected:
  TwoModulePathTest() : SwitchTest("DriverSetup=Slots=(3,4)") {
    LoadModule(state_, session_, 3);
    LoadModule(state_, session_, 4);
    Forget();
  }
  ImpSwitchPath path_{session_, state_};
};

TEST_F(TwoModulePathTest, IsDebouncedAndsTheFlagsOfEverySlot) {
  bool debounced = false;
  path_.get_IsDebounced(&debounced);
  EXPECT_TRUE(debounced);
  // One slot that has not settled is enough to make the answer false.
  sim().SetHandler(sim::Scope::kSwitch, kRelaysSettled,
                   [](sim::Call& call) { call.out.I32(call.node == 4 ? 0 : 1); });
  path_.get_IsDebounced(&debounced);
  EXPECT_FALSE(debounced);
  sim().SetHandler(sim::Scope::kSwitch, kRelaysSettled, [](sim::Call& call) {
    if (call.node == 3) call.status = sim::kStatusInternalError;  // no flag
  });
  EXPECT_EQ(Thrown([&] { path_.get_IsDebounced(&debounced); }), sim::kStatusInternalError);
  // The flag was false after the call before, so true shows that the value is stored even though
  // the call throws. A slot that sends no flag does not count as unsettled.
  EXPECT_TRUE(debounced);
  // A warned reply's flag counts; a later slot's failure is the result.
  sim().SetHandler(sim::Scope::kSwitch, kRelaysSettled, [](sim::Call& call) {
    call.status = kModuleWarning;
    call.out.I32(call.node == 3 ? 0 : 1);
  });
  EXPECT_EQ(path_.get_IsDebounced(&debounced), kModuleWarning);
  EXPECT_FALSE(debounced);
  sim().SetHandler(sim::Scope::kSwitch, kRelaysSettled, [](sim::Call& call) {
    // Slot 3's warning is met first, and the failure of slot 4 must still replace it.
    call.status = call.node == 3 ? kModuleWarning : sim::kStatusInternalError;
    call.out.I32(1);
  });
  EXPECT_EQ(Thrown([&] { path_.get_IsDebounced(&debounced); }), sim::kStatusInternalError);
}

TEST_F(TwoModulePathTest, NamesNeedTheirPrefixWithTwoModules) {
  // Both modules have a CH1, so the bare name picks neither and counts as unknown.
  EXPECT_EQ(path_.CanConnect("CH1", "4!CH2"), path::kPathChannelOneUnknown);
  // Only node 4 gets a write: K4 of that module, bit 33, sent as word 1 with 0x2.
  path_.Connect("4!CH1", "4!CH2");
  EXPECT_EQ(Received(),
            (std::vector<Sent>{{4, kWriteRelayWords, Args().U8(0xFF).I32(1).Words({0x2})}}));
}

}  // namespace
}  // namespace switch_test
