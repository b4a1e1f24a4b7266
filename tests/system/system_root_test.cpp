// The system sub-driver's root against the simulated instrument: creation without traffic, the
// start-up on a scanner's session (the nine list reads in order, the reset, a missing module, a
// failed read and its retry, a second start-up, two mainframes), the stand-alone road with its
// own session, live and simulated, and the LXI domain.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "libzelk/system/console.h"
#include "libzelk/system/imp_system.h"
#include "tests/support/thrown.h"
#include "tests/system/system_fixture.h"

namespace system_test {
namespace {

using testing_support::Thrown;
namespace code = sim::system_code;
namespace st = sim::system_status;

// The list reads of a start-up, in their order.
const std::vector<std::uint32_t> kStartUp = {
    code::kTriggerAlarmList, code::kTriggerSourceList,    code::kArmSourceList,
    code::kArmAlarmList,     code::kRouteDestinationList, code::kRouteDestinationList,
    code::kRouteSourceList,  code::kRouteAlarmList,       code::kIOPortList};

// The codes of the system module's own requests (not the session's slot requests).
std::vector<std::uint32_t> Codes(const std::vector<Sent>& sent) {
  std::vector<std::uint32_t> codes;
  for (const Sent& s : sent) {
    if (s.first >> 16 == 3) codes.push_back(s.first);
  }
  return codes;
}

// The number of records of each collection, in the start-up's order.
std::vector<std::size_t> RecordCounts(const ImpSystemState& s) {
  return {
      s.triggerAlarmRecords.size(), s.triggerSourceRecords.size(), s.armSourceRecords.size(),
      s.armAlarmRecords.size(),     s.eventRecords.size(),         s.routeDestinationRecords.size(),
      s.routeSourceRecords.size(),  s.routeAlarmRecords.size(),    s.ioPortRecords.size()};
}

// What the simulated module lists: LXI, LAN and BPL lines as route destinations and sources.
const std::vector<std::size_t> kModuleCounts = {1, 16, 16, 1, 22, 22, 22, 1, 2};

bool Initialized(LibSystem& system) {
  bool up = true;
  EXPECT_EQ(system.Initialized.Get(&up), 0);
  return up;
}

class SystemRootTest : public SystemTest {
 public:
  ImpSystem system{&session_};
  ImpSystemState& state() { return *system.GetState(); }
};

TEST_F(SystemRootTest, StartUpReadsTheNineListsInOrderAndResetsOnlyWhenAsked) {
  // Creation sends nothing.
  EXPECT_TRUE(Received().empty());
  EXPECT_FALSE(Initialized(system));

  EXPECT_EQ(system.InitializeOnSharedSession(false), 0);
  EXPECT_EQ(Codes(Received()), kStartUp);
  EXPECT_TRUE(Initialized(system));
  EXPECT_EQ(RecordCounts(state()), kModuleCounts);
  EXPECT_EQ(session_.GetConnectionManager().GetSlotRecord(state().slotIndex).slot_number,
            kSystemNode);
  EXPECT_NE(system.Arm()->Sources()->get_Item("LAN7"), nullptr);
  EXPECT_NE(system.Trigger()->Alarms()->get_Item("ALARM0"), nullptr);
  // The chassis functions hold the root's route collections and I/O ports, and work on its state.
  ImpSystemInstrumentSpecific* specific = system.InstrumentSpecific();
  EXPECT_EQ(specific->GetRouting(), system.Routing());
  EXPECT_EQ(specific->GetIOPorts(), system.IOPorts());
  std::string serial;
  EXPECT_EQ(specific->get_SerialNumber(&serial), 0);
  EXPECT_EQ(serial, "KQ17A00412");

  // Again, now with a reset: the collections are not doubled, and the reset follows the lists.
  Forget();
  std::ostringstream console;
  lxi::SetConsole(&console);
  EXPECT_EQ(system.InitializeOnSharedSession(true), 0);
  lxi::SetConsole(nullptr);
  EXPECT_EQ(console.str(), "Preparing to reset\n");
  std::vector<std::uint32_t> with_reset = kStartUp;
  with_reset.push_back(code::kReset);
  EXPECT_EQ(Codes(Received()), with_reset);
  EXPECT_EQ(RecordCounts(state()), kModuleCounts);
}

TEST_F(SystemRootTest, WithoutASystemModuleNothingIsSentOrChanged) {
  LibSession switches_only;
  std::vector<SlotRecord> slots;
  ASSERT_EQ(switches_only.ParseOptions(
                kSwitchModuleType, "TCPIP::" + harness_.address() + "::INSTR", "", &slots, false),
            0);
  ASSERT_EQ(switches_only.GetConnectionManager().Connect(slots, ConnectionManager::kConnectOnly, 1),
            0);
  ImpSystem lonely(&switches_only);
  Forget();
  EXPECT_EQ(lonely.InitializeOnSharedSession(true), kErrModuleNotFound);
  EXPECT_TRUE(sim().requests().empty());
  EXPECT_FALSE(Initialized(lonely));

  // Two system modules on the first mainframe are as good as none.
  LibSession two;
  const std::vector<SlotRecord> twice = {{harness_.address(), kSystemModuleType, 1},
                                         {harness_.address(), kSystemModuleType, 2}};
  ASSERT_EQ(two.GetConnectionManager().Connect(twice, ConnectionManager::kConnectOnly, 1), 0);
  ImpSystem doubled(&two);
  Forget();
  EXPECT_EQ(doubled.InitializeOnSharedSession(false), kErrModuleNotFound);
  EXPECT_TRUE(Received().empty());
}

// A list read refused, or its reply cut before the list: the start-up fails (the cut naming the
// request and the system module's slot), leaves nothing up, and a retry works.
TEST_F(SystemRootTest, AFailedListReadLeavesNothingUpAndARetryWorks) {
  const struct {
    const char* what;
    std::int32_t status;  // the reply's status word, alone
    std::int32_t raised;
    std::string text;  // in the message
  } cases[] = {
      {"refused", st::kUnknownSource, st::kUnknownSource, ""},
      {"cut to its status word", 0, kErrConnectFailed,
       "Error 'the route source list reply of slot 1 of " + harness_.address() +
           " stopped before its value'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Forget();
    Answer(code::kRouteSourceList, c.status);
    ZELKException e;
    EXPECT_EQ(Thrown([&] { (void)system.InitializeOnSharedSession(true); }, &e), c.raised);
    EXPECT_NE(e.GetMessage().find(c.text), std::string::npos) << e.GetMessage();
    EXPECT_FALSE(Initialized(system));
    EXPECT_EQ(RecordCounts(state()), std::vector<std::size_t>(9, 0));
    // No reset after the failure.
    for (const Sent& s : Received()) EXPECT_NE(s.first, code::kReset);

    Answer(code::kRouteSourceList, 0, Args().Text("LXI0,LXI1"));
    EXPECT_EQ(system.InitializeOnSharedSession(false), 0);
    EXPECT_TRUE(Initialized(system));
    EXPECT_EQ(state().routeSourceRecords.size(), 2u);
    EXPECT_EQ(state().ioPortRecords.size(), 2u);
  }
}

TEST_F(SystemRootTest, TheFirstMainframesSystemModuleIsTheOne) {
  testing_support::SimHarness second;
  LibSession both;
  std::vector<SlotRecord> slots;
  ASSERT_EQ(both.ParseOptions(
                kSystemModuleType,
                "TCPIP::" + harness_.address() + "::INSTR,TCPIP::" + second.address() + "::INSTR",
                "", &slots, false),
            0);
  ASSERT_EQ(both.GetConnectionManager().Connect(slots, ConnectionManager::kConnectOnly, 1), 0);
  ASSERT_EQ(both.GetConnectionManager().GetSlotIndexesOfType(kSystemModuleType).size(), 2u);
  ImpSystem system_of_both(&both);
  Forget();
  second.sim().ClearRequests();
  EXPECT_EQ(system_of_both.InitializeOnSharedSession(false), 0);
  EXPECT_EQ(Codes(Received()), kStartUp);
  EXPECT_TRUE(second.sim().requests().empty());
  const ImpSystemState& s = *system_of_both.GetState();
  EXPECT_EQ(both.GetConnectionManager().GetSlotRecord(s.slotIndex).address, harness_.address());
  EXPECT_TRUE(both.GetConnectionManager().GetSlotRecord(s.mainframeIndex).mainframe);
  EXPECT_EQ(s.specificMainframeIndex, s.mainframeIndex);
}

TEST_F(SystemRootTest, StandAloneInitializeCloseAndInitializeAgain) {
  std::unique_ptr<ImpSystem> alone = CreateStandaloneSystem();
  ASSERT_NE(alone, nullptr);
  const std::string resource = "TCPIP::" + harness_.address() + "::INSTR";
  EXPECT_EQ(alone->Initialize(resource, false, true), 0);
  EXPECT_TRUE(Initialized(*alone));
  EXPECT_EQ(RecordCounts(*alone->GetState()), kModuleCounts);
  EXPECT_EQ(alone->GetState()->resourceName, resource);
  EXPECT_EQ(Codes(Received()).back(), code::kReset);

  // Up already: refused, after the new resource name is kept.
  EXPECT_EQ(Thrown([&] { (void)alone->Initialize("TCPIP::other::INSTR", false, false, ""); }),
            kErrAlreadyInitialized);
  EXPECT_EQ(alone->GetState()->resourceName, "TCPIP::other::INSTR");

  EXPECT_EQ(alone->Close(), 0);
  EXPECT_FALSE(Initialized(*alone));
  EXPECT_EQ(RecordCounts(*alone->GetState()), std::vector<std::size_t>(9, 0));
  EXPECT_EQ(alone->GetState()->resourceName, "");
  EXPECT_TRUE(alone->Session().GetConnectionManager().GetSlotRecords().empty());
  EXPECT_EQ(Thrown([&] { (void)alone->Close(); }), kErrNotInitialized);

  Forget();
  EXPECT_EQ(alone->Initialize(resource, false, false), 0);
  EXPECT_EQ(RecordCounts(*alone->GetState()), kModuleCounts);
  EXPECT_EQ(Codes(Received()), kStartUp);
}

// A warned answer of the discovery that finds the system module is the start-up's result; the
// module is found and brought up all the same.
TEST_F(SystemRootTest, StandAloneStartUpKeepsADiscoveryWarning) {
  constexpr std::int32_t kWarned = 0x00010005;
  sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                   .WithStatus(kWarned)
                   .OnCode(sim::code::kModuleType)
                   .OnNode(kSystemNode));
  ImpSystem alone(nullptr);
  EXPECT_EQ(alone.Initialize("TCPIP::" + harness_.address() + "::INSTR", false, false, ""),
            kWarned);
  EXPECT_TRUE(Initialized(alone));
  EXPECT_EQ(RecordCounts(*alone.GetState()), kModuleCounts);
  ASSERT_EQ(alone.Session().GetErrorManager().Queue().size(), 1u);
  EXPECT_EQ(alone.Session().GetErrorManager().Queue()[0].GetCode(), kWarned);
}

TEST_F(SystemRootTest, StandAloneSimulatedStartUpHasTheDefaultListsAndNoTraffic) {
  ImpSystem alone(nullptr);
  EXPECT_EQ(alone.Initialize("TCPIP::" + harness_.address() + "::INSTR", false, false,
                             "Simulate=true,DriverSetup=Slots=(1=KQ9386)"),
            0);
  EXPECT_TRUE(Initialized(alone));
  EXPECT_EQ(RecordCounts(*alone.GetState()),
            (std::vector<std::size_t>{1, 16, 16, 1, 16, 16, 16, 1, 2}));
  std::int32_t domain = -1;
  EXPECT_EQ(alone.put_LXIDomain(3), 0);
  EXPECT_EQ(alone.get_LXIDomain(&domain), 0);
  EXPECT_EQ(domain, 3);
  EXPECT_TRUE(sim().requests().empty());
}

TEST_F(SystemRootTest, TheLxiDomainIsOneByteReadUnsigned) {
  std::int32_t domain = -1;
  EXPECT_EQ(Thrown([&] { (void)system.put_LXIDomain(7); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)system.get_LXIDomain(&domain); }), kErrNotInitialized);
  EXPECT_EQ(domain, -1);
  EXPECT_TRUE(Received().empty());

  ASSERT_EQ(system.InitializeOnSharedSession(false), 0);
  Forget();
  EXPECT_EQ(system.LXIDomain.Get(&domain), 0);
  EXPECT_EQ(domain, 0);
  EXPECT_EQ(system.LXIDomain.Put(0x1FF), 0);
  EXPECT_EQ(system.LXIDomain.Get(&domain), 0);
  EXPECT_EQ(domain, 255);
  EXPECT_EQ(Received(), (std::vector<Sent>{{code::kGetLxiDomain, Args()},
                                           {code::kSetLxiDomain, sim::Bytes{0xFF}},
                                           {code::kGetLxiDomain, Args()}}));
  EXPECT_EQ(Thrown([&] { (void)system.get_LXIDomain(nullptr); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { (void)system.get_Initialized(nullptr); }), kErrNullPointer);
}

TEST_F(SystemRootTest, TraceLines) {
  ImpSystem alone(nullptr);
  const std::string resource = "TCPIP::" + harness_.address() + "::INSTR";
  const std::string text = TraceOf(alone.Session(), "zelk-system-root-" + harness_.address(), [&] {
    (void)alone.Initialize(resource, true, false, "QueryInstrStatus=false");
    (void)alone.put_LXIDomain(0x1FF);
    (void)alone.Close();
  });
  for (const std::string& line : {
           "ImpSystem::Initialize    resourceName = " + resource +
               ", idQuery = true, reset = false, optionString = QueryInstrStatus=false\n",
           std::string("ImpSystem::put_LXIDomain    domain = 511\n"),
           std::string("ImpSystem::Close    \n"),
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
}

}  // namespace
}  // namespace system_test
