// The connection manager against simulated mainframes, each test on mainframes of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "libzelk/net/net.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/module_requests.h"
#include "tests/session/temp_folder.h"
#include "tests/support/loopback.h"
#include "tests/support/sim_harness.h"

namespace {

using testing_support::AnswerModuleTypeOnce;
using testing_support::LoopbackAddress;
using testing_support::SimHarness;

// The default simulated mainframe: 1 system, 2 DMM, 3-5 switches, 6 empty, 7-8 switches.
constexpr std::int32_t kEmptySlot = 6;

// The nodes that asked a request code, in the order the mainframe received them.
std::vector<int> NodesAsked(SimHarness& harness, std::uint32_t code) {
  // The record runs from the harness's start or its last ClearRequests, so a test that wants the
  // nodes of a single call clears it before that call. A node asked twice appears twice.
  std::vector<int> nodes;
  for (const sim::RecordedRequest& r : harness.sim().requests()) {
    if (r.code == code) nodes.push_back(r.node);
  }
  return nodes;
}

// The part of a SlotRecord the tests compare. The model text is not in it, so a record given a
// model still equals its expected view; models are checked through GetSlotModel. The defaulted
// comparison lets EXPECT_EQ compare whole vectors.
struct RecordView {
  std::string address;
  std::int32_t module_type;
  std::int32_t slot_number;
  bool mainframe;
  bool operator==(const RecordView&) const = default;
};

// Keeps the order and number of the records, so comparing two views also checks where each
// mainframe record was put.
std::vector<RecordView> View(const std::vector<SlotRecord>& records) {
  std::vector<RecordView> view;
  for (const SlotRecord& r : records) {
    view.push_back({r.address, r.module_type, r.slot_number, r.mainframe});
  }
  return view;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordView. Without it a failed comparison would print the raw bytes of the record.
void PrintTo(const RecordView& r, std::ostream* os) {
  *os << "{" << r.address << ", " << r.module_type << ", " << r.slot_number << ", "
      << r.mainframe << "}";
}

// What a failed or ended connection must leave behind: no records, and no client in the first
// group. Only group 0 is looked at, so a test with more groups has to check the others itself.
bool IsEmpty(const ConnectionManager& connections) {
  return connections.GetSlotRecords().empty() && connections.GetClient(0) == nullptr;
}

// Connects slot 3 of the mainframe alone (slot index 0) and opens it.
testing::AssertionResult ConnectAndOpenSlot3(ConnectionManager& connections,
                                             const std::string& address) {
  // The type is left at -1 and the connect asks for none, so the only requests on the mainframe
  // before the open are those of the connection itself. The manager adds the mainframe's record
  // after the slot's, at index 1.
  const std::vector<SlotRecord> requested = {{address, -1, 3}};
  // Any nonzero status ends the helper, a warning as well as a failure, so a caller that gets
  // success knows that both steps ended with status 0.
  if (const std::int32_t rc = connections.Connect(requested, ConnectionManager::kConnectOnly, 1)) {
    return testing::AssertionFailure() << "connect: " << rc;
  }
  // OpenSlots takes indexes into the record list, not slot numbers: slot 3 is the first record and
  // so index 0.
  const std::int32_t slot[] = {0};
  if (const std::int32_t rc = connections.OpenSlots(slot)) {
    return testing::AssertionFailure() << "open: " << rc;
  }
  return testing::AssertionSuccess();
}

// Three requested slots become five records, because each address gains a record for its mainframe
// right after its first slot. The index queries further down all work on that list, so their
// expected numbers hold only for this request.
TEST(Connect, OrdersRecordsByAddressAndTakesReportedTypes) {
  SimHarness a;
  SimHarness b;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  // The fourth value is the model, given for the first slot alone. The -1 types are placeholders
  // that the answers replace under kRecordTypes.
  const std::vector<SlotRecord> requested = {
      {a.address(), -1, 1, "first"}, {a.address(), -1, 2}, {b.address(), -1, 101}};

  ASSERT_EQ(connections.Connect(requested, ConnectionManager::kRecordTypes, 1), kSuccess);

  // Indexes 0 to 4. Slots 1 and 2 of the first mainframe are split by its record at index 1; slot
  // 101 stands at 3 and its mainframe at 4. Both mainframe records carry slot number 0, so the
  // address is what tells them apart.
  const std::vector<RecordView> want = {{a.address(), 3, 1, false},
                                        {a.address(), 0, 0, true},
                                        {a.address(), 2, 2, false},
                                        {b.address(), 3, 101, false},
                                        {b.address(), 0, 0, true}};
  EXPECT_EQ(View(connections.GetSlotRecords()), want);
  // Recording the reported type over the requested one must not lose the model the caller gave.
  EXPECT_EQ(connections.GetSlotModel(0), "first");
  // Each record is asked on its own node: slot 101 is node 1 of the second mainframe.
  EXPECT_EQ(NodesAsked(a, utils::request::kModuleType.code), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(NodesAsked(b, utils::request::kModuleType.code), (std::vector<int>{1, 0}));

  // From slot number to record index: 101 is the fourth record, hence 3. Slot 7 exists in the
  // simulated mainframe but was not requested, so it has no record and gives -1.
  EXPECT_EQ(connections.FindSlotIndex(101), 3);
  EXPECT_EQ(connections.FindSlotIndex(7), -1);
  // From a record's index to that of its own mainframe, which may lie on either side: record 3
  // finds 4 behind it, record 2 finds 1 before it. Index 5 is one past the end and gives -1.
  EXPECT_EQ(connections.FindMainframeIndex(3), 4);
  EXPECT_EQ(connections.FindMainframeIndex(2), 1);
  EXPECT_EQ(connections.FindMainframeIndex(5), -1);
  // Both lists hold record indexes. The system modules are slots 1 and 101, at 0 and 3; the module
  // list leaves out the mainframes at 1 and 4.
  EXPECT_EQ(connections.GetSlotIndexesOfType(kSystemModuleType), (std::vector<std::int32_t>{0, 3}));
  EXPECT_EQ(connections.GetModuleSlotIndexes(), (std::vector<std::int32_t>{0, 2, 3}));
  // Past the end: an unidentified empty record, an empty model.
  EXPECT_EQ(connections.GetSlotRecord(5), SlotRecord());
  EXPECT_EQ(connections.GetSlotRecord(-1), SlotRecord());
  EXPECT_EQ(connections.GetSlotModel(5), "");

  // The prefix is the record's slot number followed by "!". Once the session's single slot is that
  // same 101, the prefix is dropped unless the last argument asks for it. An index without a
  // record, such as 9, gives an empty prefix even then.
  EXPECT_EQ(connections.GetRepCapPrefix(3, false), "101!");
  session.GetState().single_slot = 101;
  EXPECT_EQ(connections.GetRepCapPrefix(3, false), "");
  EXPECT_EQ(connections.GetRepCapPrefix(3, true), "101!");
  EXPECT_EQ(connections.GetRepCapPrefix(9, true), "");
}

// With kRequireTypes the requested type is a condition: slot 2 holds a DMM, so asking for a DMM
// connects and asking for a switch fails.
TEST(Connect, RequiredTypeMustMatchTheModule) {
  SimHarness harness;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  const std::vector<SlotRecord> dmm_at_2 = {{harness.address(), kDmmModuleType, 2}};
  EXPECT_EQ(connections.Connect(dmm_at_2, ConnectionManager::kRequireTypes, 1), kSuccess);

  // This connect runs on a manager the first one left connected. Its failure must therefore drop
  // the earlier records and client too, which the emptiness check below shows.
  const std::vector<SlotRecord> switch_at_2 = {{harness.address(), kSwitchModuleType, 2}};
  EXPECT_EQ(connections.Connect(switch_at_2, ConnectionManager::kRequireTypes, 1),
            kErrModuleNotAtSlot);
  EXPECT_TRUE(IsEmpty(connections));
}

// Recording the types, a slot the caller found a module in must still answer one, and every reply
// must carry its type; otherwise the connect fails, reported with the slot and the cause, and
// leaves nothing. A slot the caller did not type takes whatever it answers.
TEST(Connect, RecordedTypesMustBeAnsweredAndConfirmAFoundModule) {
  struct Case {
    const char* what;
    std::int32_t requested_type;  // of slot 3
    std::function<void(SimHarness&)> arrange;
    std::int32_t recorded;  // slot 3's type when the connect succeeds
    std::string cause;      // the failure's insert, "@" standing for the slot, else ""
  };
  // The fault answers with a status word and nothing after it, so the reply is well formed but has
  // no type to read. OnNode(3) leaves slot 2 and the mainframe answering as usual.
  const auto cut = [](SimHarness& harness) {
    harness.sim().Inject(
        sim::Fault(sim::FaultKind::kWithStatus).OnCode(utils::request::kModuleType.code).OnNode(3));
  };
  // The inner lambda takes the type by value because it is called from the loop, long after this
  // call and its parameter are gone.
  const auto answers = [](std::int32_t type) {
    return [type](SimHarness& harness) { AnswerModuleTypeOnce(harness.sim(), 3, type); };
  };
  // A found module need not answer the type it was found with: slot 3 requested as a DMM answers
  // switch, and switch is recorded. What fails it is an answer that names no module, here -1, -2
  // or 0. The same -1 and -2 are recorded as they come for an untyped slot. In the failing rows
  // the recorded value is not read.
  const Case cases[] = {
      {"a found module confirmed", kSwitchModuleType, nullptr, kSwitchModuleType, ""},
      {"a found module answering another module", kDmmModuleType, nullptr, kSwitchModuleType, ""},
      {"an untyped slot answering empty", kAnyModuleType, answers(-1), -1, ""},
      {"an untyped slot answering past the last slot", kAnyModuleType, answers(-2), -2, ""},
      {"a found module answering empty", kSwitchModuleType, answers(-1), 0,
       "@ answered module type -1, where discovery found type 1"},
      {"a found module answering past the last slot", kSwitchModuleType, answers(-2), 0,
       "@ answered module type -2, where discovery found type 1"},
      {"a found module answering the mainframe's type", kSwitchModuleType, answers(0), 0,
       "@ answered module type 0, where discovery found type 1"},
      {"a found module's reply cut", kSwitchModuleType, cut, 0,
       "the module-type reply of @ stopped before the type"},
      {"an untyped slot's reply cut", kAnyModuleType, cut, 0,
       "the module-type reply of @ stopped before the type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A mainframe for each row, so that a fault left over from one row cannot answer the next.
    SimHarness harness;
    if (c.arrange) c.arrange(harness);
    LibSession session;
    ConnectionManager& connections = session.GetConnectionManager();
    // Slot 2 goes first and answers normally. The records are then slot 2, the mainframe and slot
    // 3, which is why slot 3's type is read at index 2.
    const std::vector<SlotRecord> requested = {{harness.address(), kDmmModuleType, 2},
                                               {harness.address(), c.requested_type, 3}};
    const std::int32_t rc = connections.Connect(requested, ConnectionManager::kRecordTypes, 1);
    const auto& queue = session.GetErrorManager().Queue();
    if (c.cause.empty()) {
      EXPECT_EQ(rc, kSuccess);
      EXPECT_EQ(connections.GetSlotRecord(2).module_type, c.recorded);
      EXPECT_TRUE(queue.empty());
      continue;
    }
    EXPECT_EQ(rc, kErrConnectFailed);
    EXPECT_TRUE(IsEmpty(connections));
    std::string insert = c.cause;
    // Gives, for example, "slot 3 of <address> answered module type -1, where discovery found type
    // 1". A failing row needs its "@": without one, find returns npos and replace throws.
    insert.replace(insert.find('@'), 1, "slot 3 of " + harness.address());
    std::vector<std::string> messages;
    // The whole queue is compared with a single message, so a second report of the same failure
    // would fail the row as well.
    for (const ZELKException& e : queue) messages.push_back(e.GetMessage());
    EXPECT_EQ(messages, std::vector<std::string>{"Driver error code 0xffff400b : Unable to connect "
                                                 "to the specified instrument.  Error '" +
                                                 insert + "'"});
  }
}

// A warned module-type answer gives its type, a warned open opens its slot; each warning is the
// call's result unless a failure comes.
TEST(Connect, WarnedAnswersGiveTheirTypeAndOpenTheirSlot) {
  // The sign tells the two apart: a warning is a positive status, while the refusal has its top
  // bit set and so is negative once ToStatus has made it a signed number.
  constexpr std::int32_t kWarned = 0x00010005;
  constexpr std::int32_t kRefused = ToStatus(0x80008003);
  SimHarness harness;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  const std::vector<SlotRecord> requested = {{harness.address(), -1, 3},
                                             {harness.address(), -1, 4}};
  const auto warn = [&](std::uint32_t code, int node) {
    harness.sim().Inject(
        sim::Fault(sim::FaultKind::kWarning).WithStatus(kWarned).OnCode(code).OnNode(node));
  };
  warn(utils::request::kModuleType.code, 3);
  // The mainframe and slot 4 answer with plain success after the warning, and their 0 must not
  // overwrite it as the result.
  ASSERT_EQ(connections.Connect(requested, ConnectionManager::kRecordTypes, 1), kWarned);
  // The mainframe's record follows the first slot's.
  EXPECT_EQ(connections.GetSlotRecord(0).module_type, kSwitchModuleType);
  EXPECT_EQ(connections.GetSlotRecord(2).module_type, kSwitchModuleType);

  // Slots 3 and 4; index 1 between them is the mainframe.
  const std::int32_t slots[] = {0, 2};
  warn(utils::request::kOpenSlot.code, 3);
  EXPECT_EQ(connections.OpenSlots(slots), kWarned);
  EXPECT_TRUE(harness.sim().InUse(3));
  EXPECT_TRUE(harness.sim().InUse(4));

  // Slot 3 is asked first and warns, then slot 4 refuses. The failure must win although the
  // warning came earlier.
  warn(utils::request::kOpenSlot.code, 3);
  harness.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                           .WithStatus(kRefused)
                           .OnCode(utils::request::kOpenSlot.code)
                           .OnNode(4));
  EXPECT_EQ(connections.OpenSlots(slots), kRefused);
}

// With kConnectOnly the record keeps the type the caller gave, unconfirmed by the mainframe. The
// group count of 2 shows in the clients: groups 0 and 1 have one, group 2 has none.
TEST(Connect, ConnectOnlyAsksNothing) {
  SimHarness harness;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  const std::vector<SlotRecord> requested = {{harness.address(), kDmmModuleType, 2}};
  ASSERT_EQ(connections.Connect(requested, ConnectionManager::kConnectOnly, 2), kSuccess);
  EXPECT_NE(connections.GetClient(1), nullptr);
  EXPECT_EQ(connections.GetClient(2), nullptr);
  EXPECT_EQ(connections.GetSlotRecord(0).module_type, kDmmModuleType);
  EXPECT_TRUE(NodesAsked(harness, utils::request::kModuleType.code).empty());
}

struct RefusedConnect {
  const char* what;
  std::vector<SlotRecord> requested;
  std::int32_t group_count;
  std::int32_t code;
};

TEST(Connect, RefusesBadRequestsAndLeavesNothing) {
  // The suffix adds 7 characters to these 124, which makes 131; an address of 123 would just fit.
  const std::string long_address(124, 'a');  // with " 7117 1" one character too long
  // No simulator is started for these rows. The expected codes differ from the kErrConnectFailed
  // of an unreachable address, so it is the request itself that is turned down. Group counts 0 and
  // 6 fall on either side of the accepted range and share one code.
  const RefusedConnect cases[] = {
      {"no slots", {}, 1, kErrIo},
      {"slot 0 of a module", {{"127.0.0.1", kDmmModuleType, 0}}, 1, kErrSlotZero},
      {"address too long", {{long_address, -1, 1}}, 1, kErrEndpointTooLong},
      {"no group", {{"127.0.0.1", -1, 1}}, 0, kErrInternalNullPointer},
      {"six groups", {{"127.0.0.1", -1, 1}}, 6, kErrInternalNullPointer},
  };
  for (const RefusedConnect& c : cases) {
    SCOPED_TRACE(c.what);
    LibSession session;
    ConnectionManager& connections = session.GetConnectionManager();
    EXPECT_EQ(connections.Connect(c.requested, ConnectionManager::kRecordTypes, c.group_count),
              c.code);
    EXPECT_TRUE(IsEmpty(connections));
  }

  // Only the empty request is reported, with what was missing.
  LibSession session;
  (void)session.GetConnectionManager().Connect({}, ConnectionManager::kRecordTypes, 1);
  // An assertion rather than an expectation, because the next line reads the first entry and an
  // empty queue has none.
  ASSERT_EQ(session.GetErrorManager().Queue().size(), 1u);
  EXPECT_EQ(session.GetErrorManager().Queue()[0].GetMessage(),
            "Driver error code 0xffff401e : IO error: No slots specified.");
}

// The connect does not stop at the first endpoint that fails: two requested slots give three
// reports, one for each record, with the mainframe's between those of the slots.
TEST(Connect, ReportsEveryEndpointThatCannotConnect) {
  // Bound but not listening: every connect is refused.
  LoopbackAddress refusing;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  const std::vector<SlotRecord> requested = {{refusing.text(), -1, 1}, {refusing.text(), -1, 2}};

  EXPECT_EQ(connections.Connect(requested, ConnectionManager::kRecordTypes, 1), kErrConnectFailed);
  EXPECT_TRUE(IsEmpty(connections));

  const auto& queue = session.GetErrorManager().Queue();
  ASSERT_EQ(queue.size(), 3u);  // slot 1, the mainframe, slot 2
  // Each report carries the cause and, as its second parameter, the index of the record it belongs
  // to: "0" for slot 1, "1" for the mainframe, "2" for slot 2. Only the cause appears in the
  // message text, so the index is the one way to tell the three apart.
  for (std::size_t i = 0; i < queue.size(); ++i) {
    EXPECT_EQ(queue[i].GetCode(), kErrConnectFailed);
    EXPECT_EQ(queue[i].GetParameters()[0], "Remote connection was refused.");
    EXPECT_EQ(queue[i].GetParameters()[1], std::to_string(i));
    EXPECT_EQ(queue[i].GetMessage(),
              "Driver error code 0xffff400b : Unable to connect to the specified instrument.  "
              "Error 'Remote connection was refused.'");
  }
}

// Simulation comes from the option string, and the slots come from its DriverSetup part rather
// than from a mainframe: slots 1 and 2, both switches, with an empty address. There is no server
// in this test, so a call that tried to reach one could not succeed.
TEST(Connect, SimulatedSessionSendsNothing) {
  LibSession session;
  std::vector<SlotRecord> slots;
  ASSERT_EQ(session.ParseOptions(kSwitchModuleType, "", "Simulate=1, DriverSetup=Slots=(1-2=m)",
                                 &slots, false),
            kSuccess);
  ConnectionManager& connections = session.GetConnectionManager();
  ASSERT_EQ(connections.Connect(slots, ConnectionManager::kRecordTypes, 1), kSuccess);
  EXPECT_TRUE(connections.IsSimulating());
  // The mainframe's record is added here too, after the first slot, so the indexes mean the same
  // as on a real connection.
  EXPECT_EQ(View(connections.GetSlotRecords()),
            (std::vector<RecordView>{{"", 1, 1, false}, {"", 0, 0, true}, {"", 1, 2, false}}));
  const std::int32_t both[] = {0, 2};
  EXPECT_EQ(connections.OpenSlots(both), kSuccess);
  EXPECT_EQ(connections.Disconnect(), kSuccess);
}

TEST(OpenSlots, OpensAndDisconnectCloses) {
  SimHarness harness;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  // Before a connect there is no client to send through, and the open reports that instead of
  // looking for record 0.
  const std::int32_t none[] = {0};
  EXPECT_EQ(connections.OpenSlots(none), kNetInvalidClient);

  // Gives four records: slot 3 at 0, the mainframe at 1, slot 4 at 2 and the empty slot at 3. The
  // index lists below are built on this order.
  const std::vector<SlotRecord> requested = {
      {harness.address(), -1, 3}, {harness.address(), -1, 4}, {harness.address(), -1, kEmptySlot}};
  ASSERT_EQ(connections.Connect(requested, ConnectionManager::kConnectOnly, 1), kSuccess);

  const std::int32_t switches[] = {0, 2};
  EXPECT_EQ(connections.OpenSlots(switches), kSuccess);
  EXPECT_TRUE(harness.sim().InUse(3));
  EXPECT_TRUE(harness.sim().InUse(4));
  // The empty slot refuses; the slot asked after it still opens.
  harness.sim().ClearRequests();
  // The empty slot comes first on purpose: its refusal becomes the result, yet slot 3 is still
  // asked. The nodes are asked in the order of this list, not of the records, so 6 comes before 3.
  const std::int32_t with_empty[] = {3, 0};
  EXPECT_EQ(connections.OpenSlots(with_empty), kNetOperationNotSupported);
  EXPECT_EQ(NodesAsked(harness, utils::request::kOpenSlot.code), (std::vector<int>{kEmptySlot, 3}));

  harness.sim().ClearRequests();
  EXPECT_EQ(connections.Disconnect(), kSuccess);
  EXPECT_TRUE(IsEmpty(connections));
  EXPECT_FALSE(harness.sim().InUse(3));
  EXPECT_FALSE(harness.sim().InUse(4));
  // Disconnect sends a close for each record in record order, not only for the slots that were
  // opened: node 0 was never asked to open and the empty slot refused to.
  EXPECT_EQ(NodesAsked(harness, utils::request::kCloseSlot.code),
            (std::vector<int>{3, 0, 4, kEmptySlot}));
}

TEST(LibSession, EndingTheSessionClosesItsSlots) {
  SimHarness harness;
  {
    // The inner block ends the session while the harness is still alive, so the closes sent by its
    // destructor reach the mainframe and can be read afterwards. No Disconnect is called.
    LibSession session;
    ASSERT_TRUE(ConnectAndOpenSlot3(session.GetConnectionManager(), harness.address()));
    ASSERT_TRUE(harness.sim().InUse(3));
    harness.sim().ClearRequests();
  }
  // Slot 3 and then its mainframe, the same order an explicit Disconnect follows.
  EXPECT_EQ(NodesAsked(harness, utils::request::kCloseSlot.code), (std::vector<int>{3, 0}));
  EXPECT_FALSE(harness.sim().InUse(3));
}

TEST(ConnectionManager, TimeoutAndSimulationOfTheGroups) {
  SimHarness harness;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  std::int32_t seconds = 0;
  std::int32_t nanoseconds = 0;
  // Before a connect there is nothing to set; the time-out is the one a connect will set.
  EXPECT_EQ(connections.SetTimeout(1, 0), kSuccess);
  EXPECT_EQ(connections.GetTimeout(&seconds, &nanoseconds), kSuccess);
  EXPECT_EQ(seconds, 25);
  EXPECT_EQ(connections.GetTimeout(nullptr, &nanoseconds), kErrInternalNullPointer);
  EXPECT_FALSE(connections.IsSimulating());

  const std::vector<SlotRecord> requested = {{harness.address(), -1, 3}};
  ASSERT_EQ(connections.Connect(requested, ConnectionManager::kRecordTypes, 2), kSuccess);
  EXPECT_EQ(connections.GetTimeout(&seconds, &nanoseconds), kSuccess);
  EXPECT_EQ(seconds, 25);
  EXPECT_EQ(connections.SetTimeout(3, 500), kSuccess);
  // Each group has its own client with its own time-out, so the setting has to reach both. It is
  // read from the clients directly, since GetTimeout returns a single value and could not show a
  // group that was missed.
  for (std::int32_t group : {0, 1}) {
    NetTimeout timeout;
    net_get_timeout(connections.GetClient(group), &timeout);
    EXPECT_EQ(timeout.seconds, 3);
    EXPECT_EQ(timeout.nanoseconds, 500);
  }

  // Simulation can be switched on a live connection. The open then reports success without
  // reaching the mainframe, so slot 3 stays free; after switching back, the same call takes it.
  // The slot must not have been opened earlier in the test, or the first check would mean nothing.
  EXPECT_EQ(connections.SetSimulating(true), kSuccess);
  EXPECT_TRUE(connections.IsSimulating());
  harness.sim().ClearRequests();
  const std::int32_t slot[] = {0};
  EXPECT_EQ(connections.OpenSlots(slot), kSuccess);
  EXPECT_FALSE(harness.sim().InUse(3));
  EXPECT_EQ(connections.SetSimulating(false), kSuccess);
  EXPECT_FALSE(connections.IsSimulating());
  EXPECT_EQ(connections.OpenSlots(slot), kSuccess);
  EXPECT_TRUE(harness.sim().InUse(3));
}

TEST(DiscoverSlots, WalksTheNodesUntilThePastLastSlot) {
  SimHarness harness;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  const std::string& a = harness.address();

  std::vector<SlotRecord> found;
  // Starting values the walk cannot produce, so the checks below fail if DiscoverSlots leaves
  // either field unwritten.
  DiscoveryGaps gaps{99, 99};
  ASSERT_EQ(connections.DiscoverSlots(a, &found, &gaps), kSuccess);
  // Every node's type learned, the empty slot's too, up to the node past the last slot.
  EXPECT_EQ(gaps.first_untyped, -1);
  EXPECT_EQ(gaps.past_last, 9);
  // Discovery records what each node answered, the empty slot included with type -1. Node 0 has
  // type 0 here but its mainframe flag is false, unlike the mainframe record that Connect adds.
  EXPECT_EQ(View(found), (std::vector<RecordView>{{a, 0, 0, false},
                                                  {a, 3, 1, false},
                                                  {a, 2, 2, false},
                                                  {a, 1, 3, false},
                                                  {a, 1, 4, false},
                                                  {a, 1, 5, false},
                                                  {a, -1, 6, false},
                                                  {a, 1, 7, false},
                                                  {a, 1, 8, false}}));
  // Node 9 answered that it lies past the last slot: nothing further was asked.
  EXPECT_EQ(NodesAsked(harness, utils::request::kModuleType.code).back(), 9);
  // The probe used a client of its own and left the session unconnected.
  EXPECT_TRUE(IsEmpty(connections));

  // Reduces the found records to slot numbers, in the order they were found, and checks the status
  // of each search on the way.
  const auto slots_of = [&](std::int32_t type) {
    std::vector<SlotRecord> records;
    EXPECT_EQ(connections.FindSlotsOfType(a, type, &records), kSuccess);
    std::vector<std::int32_t> numbers;
    for (const SlotRecord& r : records) numbers.push_back(r.slot_number);
    return numbers;
  };
  // Any module means a real one: the mainframe at node 0 and the empty slot 6 are both left out,
  // although the walk records them. Asking for the mainframe's own type gives node 0 alone.
  EXPECT_EQ(slots_of(kAnyModuleType), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 7, 8}));
  EXPECT_EQ(slots_of(kSwitchModuleType), (std::vector<std::int32_t>{3, 4, 5, 7, 8}));
  EXPECT_EQ(slots_of(kMainframeModuleType), (std::vector<std::int32_t>{0}));
}

TEST(DiscoverSlots, StopRules) {
  SimHarness harness;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  session_test::TempFolder folder;
  const std::string log = folder.Path("driver.log");
  // Opened before the first walk, since the log is where a silent node shows: the status of that
  // walk is success.
  ASSERT_EQ(session.GetDriverLog().Open(log, "w"), kSuccess);

  // A mainframe that stops answering ends the walk without an error, after the probe time-out;
  // the driver log says where.
  harness.sim().Inject(sim::Fault(sim::FaultKind::kWithhold).OnCode(utils::request::kModuleType.code).OnNode(4));
  std::vector<SlotRecord> found;
  DiscoveryGaps gaps;
  EXPECT_EQ(connections.DiscoverSlots(harness.address(), &found, &gaps), kSuccess);
  // Nodes 0 to 3 answered. The silent node 4 is the first without a known type, and past_last
  // stays -1 because the walk ended before any node said it lay beyond the chassis.
  EXPECT_EQ(found.size(), 4u);
  EXPECT_EQ(gaps.first_untyped, 4);
  EXPECT_EQ(gaps.past_last, -1);
  const std::vector<std::string> silent = {
      "Warning:  discovery of " + harness.address() +
      " stopped at slot 4, which did not answer within 5 s: slot 4 and any after it are left out"};
  EXPECT_EQ(session_test::ReadLines(log), silent);

  // A connection that breaks is an error; what was found before stays.
  harness.sim().Inject(
      sim::Fault(sim::FaultKind::kCloseMidFrame).OnCode(utils::request::kModuleType.code).OnNode(3));
  // Cleared so that the size below counts the records of this walk alone. The gaps argument may be
  // left out, as here.
  found.clear();
  EXPECT_LT(connections.DiscoverSlots(harness.address(), &found), 0);
  // Nodes 0, 1 and 2, which answered before the connection broke at node 3.
  EXPECT_EQ(found.size(), 3u);

  // An unreachable mainframe gives the connect failure.
  LoopbackAddress refusing;
  found.clear();
  // The transport's own status comes back here, where Connect reports the same refusal as
  // kErrConnectFailed.
  EXPECT_EQ(connections.DiscoverSlots(refusing.text(), &found), kNetConnectionRefused);
  EXPECT_TRUE(found.empty());

  // Neither those failures nor a walk that ends past the last slot adds a line.
  found.clear();
  // An injected fault serves one request: nodes 3 and 4, which failed the earlier walks, now
  // answer, and all nodes from 0 to 8 are recorded.
  EXPECT_EQ(connections.DiscoverSlots(harness.address(), &found), kSuccess);
  EXPECT_EQ(found.size(), 9u);
  EXPECT_EQ(session_test::ReadLines(log), silent);
}

// A warned answer names its slot's type like any other: the slot is recorded, the walk goes on,
// and the warning is the walk's result unless a failure ends it later (its records so far stay).
TEST(DiscoverSlots, AWarnedAnswerIsRecordedAndTheWalkGoesOn) {
  constexpr std::int32_t kWarned = 0x00010005;
  constexpr std::int32_t kRefused = ToStatus(0x80008003);
  // Both runs warn at node 3; the second also has node 5 refuse, which tests the warning against a
  // later failure.
  for (const bool refused_later : {false, true}) {
    SCOPED_TRACE(refused_later ? "node 5 refuses after it" : "the warning alone");
    SimHarness harness;
    harness.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                             .WithStatus(kWarned)
                             .OnCode(utils::request::kModuleType.code)
                             .OnNode(3));
    if (refused_later) {
      harness.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                               .WithStatus(kRefused)
                               .OnCode(utils::request::kModuleType.code)
                               .OnNode(5));
    }
    LibSession session;
    std::vector<SlotRecord> found;
    EXPECT_EQ(session.GetConnectionManager().DiscoverSlots(harness.address(), &found),
              refused_later ? kRefused : kWarned);
    std::vector<std::int32_t> types;
    for (const SlotRecord& r : found) types.push_back(r.module_type);
    // With the refusal, nodes 0 to 4 remain, and the last but one is the warned slot 3 with its
    // type 1. Without it the walk covers the chassis to slot 8, the empty slot 6 giving the -1.
    EXPECT_EQ(types, refused_later ? (std::vector<std::int32_t>{0, 3, 2, 1, 1})
                                   : (std::vector<std::int32_t>{0, 3, 2, 1, 1, 1, -1, 1, 1}));
  }
}

// A reply that stops before its type, and a slot that answers the mainframe's type 0, leave their
// slot out, its type unlearned; the walk goes on past either, and the driver log names the slot.
TEST(DiscoverSlots, ASlotWithoutAModuleTypeIsLoggedAndTheWalkGoesOn) {
  struct Case {
    const char* what;
    std::function<void(SimHarness&)> arrange;
    std::vector<std::int32_t> types;  // of the records, in node order from 0
    std::int32_t untyped;
    const char* line;  // after "Warning:  discovery of <address> left out slot 3, "
  };
  // Both rows expect eight records, from nodes 0, 1, 2, 4, 5, 6, 7 and 8. As slot 3 is missing,
  // positions from 3 on no longer match slot numbers: the -1 at position 5 is slot 6.
  const Case cases[] = {
      {"a cut reply",
       [](SimHarness& harness) {
         harness.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                                  .OnCode(utils::request::kModuleType.code)
                                  .OnNode(3));
       },
       {0, 3, 2, 1, 1, -1, 1, 1},
       3,
       "whose module-type reply stopped before the type"},
      {"the mainframe's type",
       [](SimHarness& harness) { AnswerModuleTypeOnce(harness.sim(), 3, 0); },
       {0, 3, 2, 1, 1, -1, 1, 1},
       3,
       "which answered module type 0, the mainframe's own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimHarness harness;
    c.arrange(harness);
    LibSession session;
    session_test::TempFolder folder;
    const std::string log = folder.Path("driver.log");
    ASSERT_EQ(session.GetDriverLog().Open(log, "w"), kSuccess);
    std::vector<SlotRecord> found;
    DiscoveryGaps gaps;
    EXPECT_EQ(session.GetConnectionManager().DiscoverSlots(harness.address(), &found, &gaps),
              kSuccess);
    std::vector<std::int32_t> types;
    for (const SlotRecord& r : found) types.push_back(r.module_type);
    EXPECT_EQ(types, c.types);
    // An untyped slot does not mean the walk ended there: slots after 3 are in the list. This is
    // unlike a silent node, where the records stop at the first untyped one.
    EXPECT_EQ(gaps.first_untyped, c.untyped);
    EXPECT_EQ(session_test::ReadLines(log),
              std::vector<std::string>{"Warning:  discovery of " + harness.address() +
                                       " left out slot 3, " + c.line});
  }
}

TEST(DiscoverSlots, AnEmptySlotThatDoesNotKnowTheRequestIsPassedOver) {
  SimHarness harness;
  // Some chassis answer the module-type request of an empty slot with "not supported" instead
  // of type -1: discovery goes on to the next slot.
  harness.sim().SetHandler(sim::Scope::kEveryNode, utils::request::kModuleType.code, [](sim::Call& call) {
    // The handler replaces the simulator's answer on every node, so the other branch has to return
    // each node's own type. That includes the nodes past the last slot, whose answer is what ends
    // the walk.
    if (call.node == kEmptySlot) {
      call.status = sim::kStatusNotSupported;
    } else {
      call.out.I32(call.node_state.type);
    }
  });
  LibSession session;
  std::vector<SlotRecord> found;
  ASSERT_EQ(session.GetConnectionManager().DiscoverSlots(harness.address(), &found), kSuccess);
  std::vector<std::int32_t> numbers;
  for (const SlotRecord& r : found) numbers.push_back(r.slot_number);
  // Slot 6 is absent, where an answer of -1 would have recorded it as empty.
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 7, 8}));
}

TEST(GetResourceState, ListsTheAnsweringSlotsWithTheirUse) {
  SimHarness harness;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  // Opens slot 3 through the session's own connection so that one slot is in use when the state is
  // asked for.
  ASSERT_TRUE(ConnectAndOpenSlot3(connections, harness.address()));

  // Both lists start with an entry that must be gone afterwards: the call replaces their contents
  // and does not append.
  std::vector<std::int32_t> slots = {99};
  std::vector<bool> in_use = {true};
  ASSERT_EQ(connections.GetResourceState(harness.address(), &slots, &in_use), kSuccess);
  // The empty slot and the nodes past the chassis do not answer.
  EXPECT_EQ(slots, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 7, 8}));
  // The lists run in parallel: position 3 is slot 3, the open one. After the missing slot 6 the
  // position and the slot number part, so the flag of slot 7 stands at position 6.
  EXPECT_EQ(in_use, (std::vector<bool>{false, false, false, true, false, false, false, false}));
  // All questions left before the first answer was read.
  EXPECT_EQ(NodesAsked(harness, utils::request::kInUse.code).size(), 255u);

  // A reply without payload leaves the slot unused; one cut before its flag tells nothing.
  harness.sim().Inject(
      sim::Fault(sim::FaultKind::kNoPayload).OnCode(utils::request::kInUse.code).OnNode(3));
  ASSERT_EQ(connections.GetResourceState(harness.address(), &slots, &in_use), kSuccess);
  // Slot 3 is still open on the mainframe, but its reply had no flag to say so and reads as
  // unused. It stays in the list, so there are still eight entries.
  EXPECT_EQ(in_use, (std::vector<bool>(8, false)));
  // This time the reply reports success but ends before the flag. The question went unanswered, so
  // the call fails rather than guess a state.
  harness.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                           .WithStatus(0)
                           .OnCode(utils::request::kInUse.code)
                           .OnNode(3));
  EXPECT_EQ(connections.GetResourceState(harness.address(), &slots, &in_use),
            kErrUnexpectedResponse);

  LoopbackAddress refusing;
  // An unreachable address is not an error here: it gives success with empty lists, where
  // DiscoverSlots returns the connect failure. A caller has to look at the list to tell.
  EXPECT_EQ(connections.GetResourceState(refusing.text(), &slots, &in_use), kSuccess);
  EXPECT_TRUE(slots.empty());
  EXPECT_EQ(connections.GetResourceState(harness.address(), nullptr, &in_use),
            kErrInternalNullPointer);
}

TEST(GetSystemInventory, DescribesEveryNode) {
  SimHarness harness;
  LibSession session;
  ConnectionManager& connections = session.GetConnectionManager();
  // Slot 3 refuses its identification, slot 4's reply carries no payload: each entry is the
  // description alone.
  const std::uint32_t identification = utils::request::kIdentification.code;
  harness.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                           .WithStatus(static_cast<std::int32_t>(0x8000800B))
                           .OnCode(identification)
                           .OnNode(3));
  harness.sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(identification).OnNode(4));

  // Node 9 lies past the chassis: the list ends with the last slot.
  std::vector<std::string> inventory;
  ASSERT_EQ(connections.GetSystemInventory(harness.address(), &inventory), kSuccess);
  // Nodes 0 to 8, one entry each, so an entry's index is its slot number. Asserted because the
  // lines below index the list.
  ASSERT_EQ(inventory.size(), 9u);
  // An entry is description, revision and serial joined by colons. When the identification is
  // refused or empty, as for slots 3 and 4, the colons go with it.
  EXPECT_EQ(inventory[0], "KQ5417 8-Slot LXI Switching Mainframe:Rev D:KQ17A00412");
  EXPECT_EQ(inventory[2], "6.5 Digit DMM Module:Rev C:D6500-10877");
  EXPECT_EQ(inventory[3], "16-Channel Multiplexer");
  EXPECT_EQ(inventory[4], "4x8 Matrix");
  EXPECT_EQ(inventory[5], "General Purpose Relays:Rev A:M7740-11873");
  EXPECT_EQ(inventory[kEmptySlot], "NOT POPULATED");
}

// A link that fails ends the list with the transport's status, a reply that stops before its
// texts with kErrUnexpectedResponse; the entries before it stay.
TEST(GetSystemInventory, ALinkFailureOrACutReplyIsReportedWithItsStatus) {
  using sim::FaultKind;
  // Two requests build one entry, so faults are set on each in turn. A refusal with an error
  // status costs an entry only its revision and serial, but a success status without the texts
  // ends the list.
  const std::uint32_t description = utils::request::kSlotDescription.code;
  const std::uint32_t identification = utils::request::kIdentification.code;
  struct {
    const char* what;
    sim::Fault fault;
    std::int32_t status;
    std::size_t entries;  // at least
  } const cases[] = {
      {"at the first reply", sim::Fault(FaultKind::kCloseMidFrame).OnCode(description).OnNode(0),
       kNetConnectionLost, 0},
      {"part way", sim::Fault(FaultKind::kCloseMidFrame).OnCode(description).OnNode(4),
       kNetConnectionLost, 4},
      {"in an identification reply",
       sim::Fault(FaultKind::kCloseMidFrame).OnCode(identification).OnNode(4), kNetConnectionLost,
       4},
      {"an unreadable description",
       sim::Fault(FaultKind::kWrongMagic).OnCode(description).OnNode(2), kNetUndecodable, 2},
      {"an unreadable identification",
       sim::Fault(FaultKind::kArrayCountTooLarge).OnCode(identification).OnNode(3), kNetUndecodable,
       3},
      {"a description cut to its status word",
       sim::Fault(FaultKind::kWithStatus).WithStatus(0).OnCode(description).OnNode(4),
       kErrUnexpectedResponse, 4},
      {"an identification cut to its status word",
       sim::Fault(FaultKind::kWithStatus).WithStatus(0).OnCode(identification).OnNode(4),
       kErrUnexpectedResponse, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed for each row because a fault may break the connection or stay unused, and neither may
    // carry over.
    SimHarness harness;
    LibSession session;
    harness.sim().Inject(c.fault);
    std::vector<std::string> inventory;
    EXPECT_EQ(session.GetConnectionManager().GetSystemInventory(harness.address(), &inventory),
              c.status);
    EXPECT_GE(inventory.size(), c.entries);
    // A full list has nine entries, so fewer than nine shows that the failure ended it and was not
    // passed over.
    EXPECT_LT(inventory.size(), 9u);
    // The first row may leave the list empty, and reading its first entry would then be out of
    // bounds.
    if (c.entries > 0) {
      EXPECT_EQ(inventory[0], "KQ5417 8-Slot LXI Switching Mainframe:Rev D:KQ17A00412");
    }
  }

  LibSession session;
  LoopbackAddress refusing;
  std::vector<std::string> inventory;
  EXPECT_EQ(session.GetConnectionManager().GetSystemInventory(refusing.text(), &inventory),
            kNetConnectionRefused);
  EXPECT_TRUE(inventory.empty());
  // The address is the one that refuses connections, yet the result is the null-pointer error: the
  // missing output is noticed before the connection failure can be reported.
  EXPECT_EQ(session.GetConnectionManager().GetSystemInventory(refusing.text(), nullptr),
            kErrInternalNullPointer);
}

TEST(GetSystemInventory, TextsWithoutTerminatorEndAtTheirCount) {
  SimHarness harness;
  // A module that sends its texts without the terminating NUL: each text ends with its array.
  harness.sim().SetHandler(sim::Scope::kModules, utils::request::kIdentification.code, [](sim::Call& call) {
    // Sized by their initializers, so no NUL follows the last character, and reading on to find
    // one would run into the next array. The serial is sent first although it comes last in the
    // entry.
    const std::uint8_t serial[] = {'S', 'N', '1'};
    const std::uint8_t revision[] = {'R', 'e', 'v', ' ', 'Z'};
    call.out.Bytes1(serial).Bytes1(revision);
  });
  harness.sim().SetHandler(sim::Scope::kModules, utils::request::kSlotDescription.code, [](sim::Call& call) {
    const std::uint8_t description[] = {'M', 'u', 'x'};
    call.out.Bytes1(description);
  });
  LibSession session;
  std::vector<std::string> inventory;
  ASSERT_EQ(session.GetConnectionManager().GetSystemInventory(harness.address(), &inventory),
            kSuccess);
  ASSERT_EQ(inventory.size(), 9u);
  // Revision and serial are swapped from the order they were sent in, and each text has exactly
  // the length of its array: 3, 5 and 3 characters.
  EXPECT_EQ(inventory[3], "Mux:Rev Z:SN1");
  EXPECT_EQ(inventory[kEmptySlot], "NOT POPULATED");
}

}  // namespace
