// The instrument status poll and the error query against the simulated error queues, and the
// slot selection by discovery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/net/net.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/module_requests.h"
#include "tests/support/loopback.h"
#include "tests/support/sim_harness.h"

namespace {

using testing_support::LoopbackAddress;
using testing_support::Resource;
using testing_support::SimHarness;

// The literals are larger than 0x7FFFFFFF, the highest std::int32_t, so ToStatus turns each into
// the signed code that the driver's results are compared with.
constexpr std::int32_t kInvalidArguments = ToStatus(0x80008003);
constexpr std::int32_t kInternalError = ToStatus(0x80008002);
constexpr std::int32_t kOutOfMemory = ToStatus(0x80008005);

// A session initialised on a simulated mainframe as an inherent initialise would: options
// parsed, slots connected with their types.
class InstrumentErrorsTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here ends this helper only, and the calling test runs on with whatever was
  // set up.
  void Initialize(std::int32_t library_type, const std::string& options) {
    std::vector<SlotRecord> slots;
    const std::int32_t rc =
        session_.ParseOptions(library_type, harness_.resource(), options, &slots, false);
    ASSERT_EQ(rc, kSuccess);
    // Connect works on the slots that the parse filled in, so the parse has to come first.
    ASSERT_EQ(session_.GetConnectionManager().Connect(slots, ConnectionManager::kRecordTypes, 1),
              kSuccess);
    // Setup has already sent requests to the simulator. Dropping them lets Asked count only what
    // the test itself causes.
    harness_.sim().ClearRequests();
  }

  ErrorManager& errors() { return session_.GetErrorManager(); }

  // The error query's answer.
  std::pair<std::int32_t, std::string> Query() {
    // The -1 is a code no test expects, so an output the query left unwritten would show up in the
    // comparison.
    std::int32_t code = -1;
    std::string message;
    // Query insists on a plain success. Tests in which the query warns or is refused call
    // ErrorQuery directly instead.
    EXPECT_EQ(errors().ErrorQuery(&code, &message), kSuccess);
    return {code, message};
  }

  // Counts the requests with this code on all slots together, since setup ended; each match adds
  // one to n.
  std::size_t Asked(std::uint32_t code) {
    std::size_t n = 0;
    for (const sim::RecordedRequest& r : harness_.sim().requests()) n += r.code == code;
    return n;
  }

  // Members are destroyed in reverse order, so the session goes first, while the simulated
  // mainframe it is connected to still exists.
  SimHarness harness_;
  LibSession session_;
};

TEST_F(InstrumentErrorsTest, PollThrowsWhileErrorsArePending) {
  Initialize(kSwitchModuleType, "QueryInstrStatus=true, DriverSetup=Slots=(3,4)");
  EXPECT_EQ(errors().Check(kSuccess), kSuccess);
  // One Check asks each connected slot once: slots 3 and 4 give two requests.
  EXPECT_EQ(Asked(utils::request::kErrorCount.code), 2u);

  harness_.sim().PushError(4, kInvalidArguments);
  try {
    errors().Check(kSuccess);
    ADD_FAILURE() << "not thrown";
  } catch (const ZELKException& e) {
    // The exception says only that something is pending. The instrument's own code,
    // kInvalidArguments, has to be fetched with the error query.
    EXPECT_EQ(e.GetCode(), kErrInstrumentError);
    EXPECT_EQ(e.GetMessage(),
              "Instrument error detected.  Use ErrorQuery() to determine the error(s).");
  }
  // The instrument keeps its own errors: nothing is queued or made current.
  EXPECT_TRUE(errors().Queue().empty());
  EXPECT_EQ(errors().Current().GetCode(), kSuccess);

  EXPECT_EQ(Query(), std::make_pair(kInvalidArguments, std::string("Invalid arguments.")));
  // The query took the only pending error out of slot 4, so the same poll passes again.
  EXPECT_EQ(errors().Check(kSuccess), kSuccess);
}

TEST_F(InstrumentErrorsTest, QueryDrainsEverySlotInOrder) {
  Initialize(kSwitchModuleType, "QueryInstrStatus=true, DriverSetup=Slots=(3,4)");
  // Only the second slot has errors: the first one must not hide them.
  harness_.sim().PushError(4, kInvalidArguments);
  harness_.sim().PushError(4, kInternalError);
  harness_.sim().PushError(3, kOutOfMemory);

  // The order is by slot first and by age within a slot. Slot 3's error was pushed last but comes
  // out first, then slot 4's two errors in the order they were pushed.
  EXPECT_EQ(Query().first, kOutOfMemory);
  EXPECT_EQ(Query().first, kInvalidArguments);
  EXPECT_EQ(Query().first, kInternalError);
  EXPECT_EQ(Query(), std::make_pair(kSuccess, std::string("Success.")));
  EXPECT_EQ(errors().Check(kSuccess), kSuccess);
}

TEST_F(InstrumentErrorsTest, QueuedErrorsComeBeforeTheInstrument) {
  Initialize(kSwitchModuleType, "DriverSetup=Slots=(3)");
  harness_.sim().PushError(3, kInvalidArguments);
  // Check is given a failing status here, so it throws that code and queues it on the driver's
  // side. The status poll is off in this test.
  EXPECT_THROW(errors().Check(kErrIo), ZELKException);
  EXPECT_EQ(Query().first, kErrIo);
  // The driver's own queue answered the first query, so no slot was asked. Only the second query,
  // with that queue empty, goes on to slot 3.
  EXPECT_EQ(Asked(utils::request::kNextError.code), 0u);
  EXPECT_EQ(Query().first, kInvalidArguments);
}

TEST_F(InstrumentErrorsTest, AnyModuleSessionAsksEveryModuleSlot) {
  Initialize(kAnyModuleType, "QueryInstrStatus=1");
  // The DMM in slot 2 is one of the modules discovery found.
  harness_.sim().PushError(2, kInternalError);
  EXPECT_THROW(errors().Check(kSuccess), ZELKException);
  // The poll does not stop at the first slot that reports an error: slot 2 has one pending, yet
  // all seven modules are asked.
  EXPECT_EQ(Asked(utils::request::kErrorCount.code), 7u);
  EXPECT_EQ(Query().first, kInternalError);
  EXPECT_EQ(errors().Check(kSuccess), kSuccess);
}

TEST_F(InstrumentErrorsTest, SlotWithoutErrorQueueHasNothingPending) {
  Initialize(kSwitchModuleType, "QueryInstrStatus=true, DriverSetup=Slots=(3)");
  // The empty slot, taken for a switch, answers that it has no error queue.
  const std::vector<SlotRecord> slots = {{harness_.address(), kSwitchModuleType, 6},
                                         {harness_.address(), kSwitchModuleType, 3}};
  // Discovery would not list slot 6, so the table is given by hand, with a module type already
  // filled in for it.
  ASSERT_EQ(session_.GetConnectionManager().Connect(slots, ConnectionManager::kConnectOnly, 1),
            kSuccess);
  EXPECT_EQ(errors().Check(kSuccess), kSuccess);

  harness_.sim().PushError(3, kInvalidArguments);
  // Having slot 6 in the table must not hide slot 3's error, neither from the poll nor from the
  // query after it.
  EXPECT_THROW(errors().Check(kSuccess), ZELKException);
  EXPECT_EQ(Query().first, kInvalidArguments);
}

TEST_F(InstrumentErrorsTest, AQueryTheInstrumentRefusesReturnsItsStatusAndReportsNothing) {
  Initialize(kSwitchModuleType, "DriverSetup=Slots=(3)");
  harness_.sim().PushError(3, kInvalidArguments);
  // The handler fails every next-error request to a switch, so the error waiting in slot 3 cannot
  // be fetched.
  harness_.sim().SetHandler(sim::Scope::kSwitch, utils::request::kNextError.code,
                            [](sim::Call& call) { call.status = kInternalError; });
  std::int32_t code = -1;
  std::string message;
  // The refusal comes back as the return value, not as an exception. The outputs are still
  // written: code goes from -1 to kSuccess, so a caller must look at the return value to tell this
  // from an empty queue.
  EXPECT_EQ(errors().ErrorQuery(&code, &message), kInternalError);
  EXPECT_EQ(code, kSuccess);
  EXPECT_EQ(message, "Success.");
}

TEST_F(InstrumentErrorsTest, PollIsOffUnlessAskedFor) {
  Initialize(kSwitchModuleType, "DriverSetup=Slots=(3)");
  harness_.sim().PushError(3, kInvalidArguments);
  EXPECT_EQ(errors().Check(kSuccess), kSuccess);
  // The pending error is not fetched and ignored: with the option absent, no count request is sent
  // at all.
  EXPECT_EQ(Asked(utils::request::kErrorCount.code), 0u);
}

TEST_F(InstrumentErrorsTest, FailedPollIsAFailure) {
  Initialize(kSwitchModuleType, "QueryInstrStatus=true, DriverSetup=Slots=(3)");
  // The fault hits the count request itself, so the poll cannot learn whether errors are pending.
  harness_.sim().Inject(
      sim::Fault(sim::FaultKind::kCloseMidFrame).OnCode(utils::request::kErrorCount.code));
  std::int32_t thrown = kSuccess;
  try {
    errors().Check(kSuccess);
  } catch (const ZELKException& e) {
    thrown = e.GetCode();
  }
  // The exact code is left open. It has to be a failure, and not the one that means errors were
  // found.
  EXPECT_LT(thrown, 0);
  EXPECT_NE(thrown, kErrInstrumentError);
  // Unlike errors pending in the instrument, a poll that fails is the driver's own error, so it
  // becomes current and is queued once.
  EXPECT_EQ(errors().Current().GetCode(), thrown);
  ASSERT_EQ(errors().Queue().size(), 1u);
  EXPECT_EQ(errors().Queue()[0].GetCode(), thrown);
}

// A warned count reply is counted; its warning is queued and logged, unless errors are pending.
TEST_F(InstrumentErrorsTest, AWarnedCountIsCountedAndItsWarningKept) {
  constexpr std::int32_t kWarned = 0x00010005;
  Initialize(kSwitchModuleType, "QueryInstrStatus=true, DriverSetup=Slots=(3,4)");
  // The 0 stands for no pushed error. In the second round slot 3 both warns and holds the error,
  // so Check can throw only if the count in the warned reply is read.
  for (const int pending_on : {0, 3}) {
    SCOPED_TRACE(pending_on == 0 ? "nothing pending" : "an error pending on the warned slot");
    harness_.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                              .WithStatus(kWarned)
                              .OnCode(utils::request::kErrorCount.code)
                              .OnNode(3));
    if (pending_on != 0) harness_.sim().PushError(pending_on, kInvalidArguments);
    // The first round leaves kWarned in the queue, which would otherwise be taken for a result of
    // the second.
    errors().Clear();
    std::int32_t returned = 0;
    std::int32_t thrown = 0;
    try {
      returned = errors().Check(kSuccess);
    } catch (const ZELKException& e) {
      thrown = e.GetCode();
    }
    std::vector<std::int32_t> queued;
    for (const ZELKException& e : errors().Queue()) queued.push_back(e.GetCode());
    if (pending_on == 0) {
      // The warning does not become Check's result; it is found in the queue only.
      EXPECT_EQ(returned, kSuccess);
      EXPECT_EQ(queued, std::vector<std::int32_t>{kWarned});
    } else {
      // A pending error takes precedence: kErrInstrumentError is thrown and the warning is not
      // queued.
      EXPECT_EQ(thrown, kErrInstrumentError);
      EXPECT_TRUE(queued.empty());
    }
  }
}

// A warned answer of the error query carries its error; the warning is the query's result.
TEST_F(InstrumentErrorsTest, AWarnedErrorAnswerIsTakenAndItsWarningReturned) {
  constexpr std::int32_t kWarned = 0x00010005;
  Initialize(kSwitchModuleType, "DriverSetup=Slots=(3,4)");
  // Slot 3 has nothing to give but warns; slot 4 holds the error.
  harness_.sim().PushError(4, kInvalidArguments);
  harness_.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                            .WithStatus(kWarned)
                            .OnCode(utils::request::kNextError.code)
                            .OnNode(3));
  std::int32_t code = -1;
  std::string message;
  // The two results come from different slots: the return value is slot 3's warning, the code is
  // slot 4's error. The search goes on past a slot that warns without an error.
  EXPECT_EQ(errors().ErrorQuery(&code, &message), kWarned);
  EXPECT_EQ(code, kInvalidArguments);
  // The error itself warned.
  harness_.sim().PushError(3, kInternalError);
  harness_.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                            .WithStatus(kWarned)
                            .OnCode(utils::request::kNextError.code)
                            .OnNode(3));
  EXPECT_EQ(errors().ErrorQuery(&code, &message), kWarned);
  EXPECT_EQ(code, kInternalError);
  // Each injected warning serves one request, so this last query finds both slots empty and
  // returns a plain success.
  EXPECT_EQ(Query(), std::make_pair(kSuccess, std::string("Success.")));
}

// Slot selection by discovery, through the option parser.
struct Selected {
  std::string address;
  std::int32_t module_type;
  std::int32_t slot_number;
  // Compares address, type and slot number, which lets EXPECT_EQ check whole lists, order
  // included.
  bool operator==(const Selected&) const = default;
};

// Runs the parser without a Slots part, so the slots come from discovery. The parse result goes to
// status, apart from the list, because a warned parse still yields slots.
std::vector<Selected> Select(LibSession& session, std::int32_t library_type,
                             const std::string& resource, std::int32_t* status) {
  std::vector<SlotRecord> slots;
  *status = session.ParseOptions(library_type, resource, "", &slots, false);
  std::vector<Selected> selected;
  for (const SlotRecord& s : slots) selected.push_back({s.address, s.module_type, s.slot_number});
  return selected;
}

TEST(SelectSlots, DiscoveryFindsTheModulesOfTheLibraryType) {
  SimHarness a;
  SimHarness b;
  const std::string& x = a.address();
  const std::string& y = b.address();
  LibSession session;
  std::int32_t status = 0;

  EXPECT_EQ(Select(session, kSwitchModuleType, Resource(x), &status),
            (std::vector<Selected>{{x, 1, 3}, {x, 1, 4}, {x, 1, 5}, {x, 1, 7}, {x, 1, 8}}));
  EXPECT_EQ(status, kSuccess);
  // single_slot holds a slot number only when exactly one slot was selected. Five switches leave
  // it at -1.
  EXPECT_EQ(session.GetState().single_slot, -1);

  // Every module, each with its own type.
  EXPECT_EQ(Select(session, kAnyModuleType, Resource(x), &status),
            (std::vector<Selected>{
                {x, 3, 1}, {x, 2, 2}, {x, 1, 3}, {x, 1, 4}, {x, 1, 5}, {x, 1, 7}, {x, 1, 8}}));

  // The second mainframe's slots are numbered from 101.
  EXPECT_EQ(Select(session, kDmmModuleType, Resource(x) + "," + Resource(y), &status),
            (std::vector<Selected>{{x, 2, 2}, {y, 2, 102}}));
  EXPECT_EQ(status, kSuccess);
  EXPECT_EQ(session.GetState().single_slot, -1);
  EXPECT_EQ(Select(session, kDmmModuleType, Resource(y), &status),
            (std::vector<Selected>{{y, 2, 2}}));
  // With y as the only mainframe its DMM is slot 2, not 102, and as the sole match it sets
  // single_slot. The session is reused, so each parse has to replace what the one before it left.
  EXPECT_EQ(session.GetState().single_slot, 2);
}

// A warned module-type answer keeps its module and every later one; the warning is the parse's
// result.
TEST(SelectSlots, AWarnedDiscoveryAnswerKeepsItsModuleAndIsTheResult) {
  constexpr std::int32_t kWarned = 0x00010005;
  SimHarness harness;
  const std::string& x = harness.address();
  harness.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                           .WithStatus(kWarned)
                           .OnCode(utils::request::kModuleType.code)
                           .OnNode(3));
  LibSession session;
  std::int32_t status = 0;
  // The same seven modules as without the fault: slot 3 keeps its type, and slots 4 to 8 are still
  // looked at.
  EXPECT_EQ(Select(session, kAnyModuleType, Resource(x), &status),
            (std::vector<Selected>{
                {x, 3, 1}, {x, 2, 2}, {x, 1, 3}, {x, 1, 4}, {x, 1, 5}, {x, 1, 7}, {x, 1, 8}}));
  EXPECT_EQ(status, kWarned);
}

TEST(SelectSlots, DiscoveryFailures) {
  SimHarness harness;
  LibSession session;
  std::int32_t status = 0;
  // No module of the type.
  EXPECT_TRUE(Select(session, 7, harness.resource(), &status).empty());
  EXPECT_EQ(status, kErrConnectFailed);
  try {
    // The parse only returned a status. Check turns it into an exception, whose message also
    // carries the detail about the missing slots.
    session.GetErrorManager().Check(status);
  } catch (const ZELKException& e) {
    EXPECT_EQ(e.GetMessage(),
              "Driver error code 0xffff400b : Unable to connect to the specified instrument.  "
              "Error 'No slots to connect to'");
  }

  LoopbackAddress refusing;
  EXPECT_TRUE(Select(session, kSwitchModuleType, Resource(refusing.text()), &status).empty());
  // When the mainframe cannot be reached during discovery, the network layer's own code comes
  // through, not the kErrConnectFailed of an empty selection.
  EXPECT_EQ(status, kNetConnectionRefused);
}

}  // namespace
