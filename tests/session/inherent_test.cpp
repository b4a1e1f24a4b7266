// The inherent life cycle of a top object (initialise, ask, close) against a simulated mainframe.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "libzelk/session/imp_inherent.h"
#include "libzelk/session/stand_in_top_object.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/module_requests.h"
#include "tests/session/temp_folder.h"
#include "tests/support/loopback.h"
#include "tests/support/sim_harness.h"
#include "tests/support/thrown.h"

namespace {

using session_test::ReadLines;
using session_test::TempFolder;
using testing_support::Resource;
using testing_support::SimHarness;

// A top object whose instrument part records its calls and fails on demand.
class ProbeTop : public StandInTopObject {
 public:
  using StandInTopObject::StandInTopObject;

  std::int32_t InitializeInstrument(bool reset) override {
    ++starts;
    last_reset = reset;
    if (on_start) return on_start();
    return kSuccess;
  }
  std::int32_t CloseInstrument() override {
    ++closes;
    const std::int32_t rc = StandInTopObject::CloseInstrument();
    if (on_close) return on_close();
    return rc;
  }

  // Read from the state: get_Initialized would poll the instrument when the status query is on.
  bool Initialized() const { return GetState().CheckInitialized() == kSuccess; }

  int starts = 0;
  int closes = 0;
  bool last_reset = false;
  std::function<std::int32_t()> on_start;
  std::function<std::int32_t()> on_close;
};

using testing_support::Thrown;

std::size_t CountRequests(SimHarness& harness, std::uint32_t code) {
  std::size_t n = 0;
  for (const auto& r : harness.sim().requests()) n += r.code == code;
  return n;
}

TEST(Inherent, InitializeByDiscoveryThenCloseAndAskAgain) {
  SimHarness harness;
  ProbeTop top;
  bool initialized = true;
  EXPECT_EQ(top.get_Initialized(&initialized), kSuccess);
  EXPECT_FALSE(initialized);

  // The three-argument form: no DriverSetup part, so the slots come from discovery.
  EXPECT_EQ(top.Initialize(harness.resource(), true, true), kSuccess);
  EXPECT_EQ(top.get_Initialized(&initialized), kSuccess);
  EXPECT_TRUE(initialized);
  EXPECT_EQ(top.starts, 1);
  EXPECT_TRUE(top.last_reset);
  std::vector<std::int32_t> slots;
  for (const SlotRecord& r : top.GetSlots()) slots.push_back(r.slot_number);
  EXPECT_EQ(slots, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 7, 8}));
  const SessionState& settings = top.GetSession().GetState();
  EXPECT_TRUE(settings.reset);
  EXPECT_TRUE(settings.id_query);
  EXPECT_EQ(settings.resource, harness.resource());
  EXPECT_NE(top.GetSession().GetConnectionManager().GetClient(0), nullptr);

  EXPECT_EQ(top.Close(), kSuccess);
  EXPECT_EQ(top.get_Initialized(&initialized), kSuccess);
  EXPECT_FALSE(initialized);
  EXPECT_EQ(top.closes, 1);
  EXPECT_EQ(top.GetSession().GetConnectionManager().GetClient(0), nullptr);
  EXPECT_EQ(top.GetSlots().size(), 7u);  // kept after close

  // Initialise again after a close.
  EXPECT_EQ(top.Initialize(harness.resource(), false, false, "Cache=false"), kSuccess);
  EXPECT_FALSE(top.GetSession().GetState().cache);
}

// A second initialise is refused before it changes anything: the errors queued so far, the
// connection, the settings and the status-query setting all stay.
TEST(Inherent, ASecondInitializeIsRefusedAndTouchesNothing) {
  SimHarness harness;
  ProbeTop top;
  ASSERT_EQ(top.Initialize(harness.resource(), false, false, "QueryInstrStatus=true"), kSuccess);
  EXPECT_EQ(Thrown([&] { (void)top.utility.LockObject(); }), kErrMethodNotSupported);
  const std::size_t polls = CountRequests(harness, utils::request::kErrorCount.code);

  ZELKException refused;
  EXPECT_EQ(Thrown([&] { (void)top.Initialize(harness.resource(), true, true, ""); }, &refused),
            kErrAlreadyInitialized);
  EXPECT_EQ(CountRequests(harness, utils::request::kErrorCount.code), polls);  // a refusal polls nothing
  EXPECT_EQ(refused.GetMessage(), "The driver is already initialized.");
  EXPECT_EQ(top.starts, 1);
  EXPECT_EQ(top.closes, 0);
  EXPECT_TRUE(top.Initialized());
  const SessionState& settings = top.GetSession().GetState();
  EXPECT_FALSE(settings.reset);
  EXPECT_FALSE(settings.id_query);
  EXPECT_TRUE(settings.query_instrument_status);

  // Both errors are queued, the earlier one first.
  std::int32_t code = 0;
  std::string message;
  ASSERT_EQ(top.utility.ErrorQuery(&code, &message), kSuccess);
  EXPECT_EQ(code, kErrMethodNotSupported);
  ASSERT_EQ(top.utility.ErrorQuery(&code, &message), kSuccess);
  EXPECT_EQ(code, kErrAlreadyInitialized);

  // The first connection is still in use.
  std::string model;
  EXPECT_EQ(top.identity.get_InstrumentModel(&model), kSuccess);
  EXPECT_EQ(model, "KQ5417");
}

TEST(Inherent, AFailedParseLeavesItUninitialisedAndAGoodInitializeFollows) {
  SimHarness harness;
  ProbeTop top;
  ZELKException failure;
  EXPECT_EQ(
      Thrown([&] { (void)top.Initialize(harness.resource(), false, false, "Foo=1"); }, &failure),
      kErrInvalidValue);
  EXPECT_EQ(failure.GetMessage(),
            "Invalid value (foo=1) for method Initialize, parameter "
            "optionsString.");
  EXPECT_FALSE(top.Initialized());
  EXPECT_EQ(top.starts, 0);
  EXPECT_EQ(top.closes, 1);
  EXPECT_TRUE(top.GetSlots().empty());

  EXPECT_EQ(top.Initialize(harness.resource(), false, false, "Simulate=false"), kSuccess);
  EXPECT_TRUE(top.Initialized());
  EXPECT_EQ(top.GetSlots().size(), 7u);
}

TEST(Inherent, CloseAndAskWithoutInitialize) {
  ProbeTop top;
  EXPECT_EQ(Thrown([&] { (void)top.Close(); }), kErrNotInitialized);
  EXPECT_EQ(top.closes, 0);

  ZELKException missing;
  EXPECT_EQ(Thrown([&] { (void)top.get_Initialized(nullptr); }, &missing), kErrNullPointer);
  EXPECT_EQ(missing.GetParameters()[0], "ImpInherent::get_Initialized");
  EXPECT_EQ(missing.GetParameters()[1], "val");
  EXPECT_EQ(missing.GetMessage(),
            "Null pointer passed for method ImpInherent::get_Initialized, parameter val.");
}

// The ways an instrument part can fail to come up or to close, and the code each ends with: a
// library exception keeps its code, any other exception becomes 0x80047056.
struct InstrumentPartFailure {
  const char* what;
  std::function<std::int32_t()> act;
  std::int32_t code;
};

std::vector<InstrumentPartFailure> InstrumentPartFailures() {
  const std::int32_t kFailure = ToStatus(0xFFFF4019);
  return {
      {"a failed status", [=] { return kFailure; }, kFailure},
      {"a library exception", [=]() -> std::int32_t { throw ZELKException(kFailure, "x"); },
       kFailure},
      {"any other exception", []() -> std::int32_t { throw std::out_of_range("slot"); },
       kErrOutOfMemory},
  };
}

// Whatever fails while the instrument part comes up, it is closed again, the object is left
// uninitialised and the failure is thrown with its code.
TEST(Inherent, AFailureWhileComingUpClosesWhatWasOpened) {
  for (const InstrumentPartFailure& c : InstrumentPartFailures()) {
    SCOPED_TRACE(c.what);
    SimHarness harness;
    ProbeTop top;
    top.on_start = c.act;
    EXPECT_EQ(Thrown([&] { (void)top.Initialize(harness.resource(), false, true); }), c.code);
    EXPECT_FALSE(top.Initialized());
    EXPECT_EQ(top.closes, 1);
    EXPECT_EQ(top.GetSession().GetConnectionManager().GetClient(0), nullptr);
    // The reset and idQuery arguments are recorded all the same.
    EXPECT_TRUE(top.GetSession().GetState().reset);
  }
}

// Whatever the instrument part's close reports, the object ends uninitialised and the close
// ends with a status.
TEST(Inherent, CloseAlwaysEndsUninitialised) {
  for (const InstrumentPartFailure& c : InstrumentPartFailures()) {
    SCOPED_TRACE(c.what);
    SimHarness harness;
    ProbeTop top;
    ASSERT_EQ(top.Initialize(harness.resource(), false, false), kSuccess);
    top.on_close = c.act;
    EXPECT_EQ(Thrown([&] { (void)top.Close(); }), c.code);
    EXPECT_FALSE(top.Initialized());
    top.on_close = nullptr;
    EXPECT_EQ(top.Initialize(harness.resource(), false, false), kSuccess);
  }
}

TEST(Inherent, AnUnreachableMainframeFailsTheConnect) {
  testing_support::LoopbackAddress refusing;  // bound, never listening
  ProbeTop top;
  EXPECT_EQ(Thrown([&] {
              (void)top.Initialize(Resource(refusing.text()), false, false,
                                   "DriverSetup=Slots=(1)");
            }),
            kErrConnectFailed);
  EXPECT_FALSE(top.Initialized());
  EXPECT_EQ(top.starts, 0);
  EXPECT_EQ(top.closes, 1);
}

TEST(Inherent, WithTheStatusQueryOnASuccessfulInitializePollsOnce) {
  SimHarness harness;
  harness.sim().PushError(3, ToStatus(0x80010003));
  ProbeTop top;
  // The poll finds the pending error and reports it; the object is initialised all the same.
  EXPECT_EQ(
      Thrown([&] { (void)top.Initialize(harness.resource(), false, false, "QueryInstrStatus=1"); }),
      kErrInstrumentError);
  EXPECT_TRUE(top.Initialized());
  // Each module slot of the table was asked once for its error count.
  std::vector<int> asked;
  for (const auto& r : harness.sim().requests()) {
    if (r.code == utils::request::kErrorCount.code) asked.push_back(r.node);
  }
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4, 5, 7, 8}));

  // A failed initialise does not poll.
  SimHarness other;
  other.sim().PushError(3, ToStatus(0x80010003));
  ProbeTop failing;
  failing.on_start = [] { return kErrIo; };
  EXPECT_EQ(Thrown([&] {
              (void)failing.Initialize(other.resource(), false, false, "QueryInstrStatus=1");
            }),
            kErrIo);
  EXPECT_EQ(CountRequests(other, utils::request::kErrorCount.code), 0u);
}

// A warning of the instrument part is returned, queued once and written to the log twice (once
// without the status poll, once with it).
TEST(Inherent, AWarningIsReturnedQueuedOnceAndLoggedTwice) {
  SimHarness harness;
  TempFolder folder;
  const std::string log = folder.Path("driver.log");
  constexpr std::int32_t kWarning = 0x00010001;
  ProbeTop top;
  top.on_start = [] { return kWarning; };
  EXPECT_EQ(top.Initialize(harness.resource(), false, false, "DriverSetup=LogFile=" + log),
            kWarning);
  EXPECT_TRUE(top.Initialized());
  EXPECT_EQ(top.GetSession().GetErrorManager().Queue().size(), 1u);

  // The second initialise is traced: the log is open by now.
  EXPECT_EQ(Thrown([&] { (void)top.Initialize("TCPIP::x::INSTR", true, false, "a b"); }),
            kErrAlreadyInitialized);
  const std::vector<std::string> lines = ReadLines(log);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Warning:  Some connections remain after disconnecting.");
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_EQ(lines[2].rfind("Function call:  ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("  ImpInherent::Initialize    resourceName = TCPIP::x::INSTR, "
                          "idQuery = true, reset = false, optionString = a b"),
            std::string::npos)
      << lines[2];
  EXPECT_EQ(lines[3], "Error:  The driver is already initialized.");
}

// A warned answer of the discovery keeps its module; its warning is the initialise's result,
// queued once, unless the instrument part warns after it.
TEST(Inherent, ADiscoveryWarningIsTheResultUnlessTheInstrumentPartWarns) {
  constexpr std::int32_t kDiscoveryWarning = 0x00010005;
  constexpr std::int32_t kStartWarning = 0x00010001;
  for (const std::int32_t start : {kSuccess, kStartWarning}) {
    SCOPED_TRACE(start);
    SimHarness harness;
    harness.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                             .WithStatus(kDiscoveryWarning)
                             .OnCode(utils::request::kModuleType.code)
                             .OnNode(3));
    ProbeTop top;
    top.on_start = [start] { return start; };
    EXPECT_EQ(top.Initialize(harness.resource(), false, false),
              start == kSuccess ? kDiscoveryWarning : kStartWarning);
    EXPECT_EQ(top.GetSession().GetConnectionManager().GetModuleSlotIndexes().size(), 7u);
    std::vector<std::int32_t> queued;
    for (const ZELKException& e : top.GetSession().GetErrorManager().Queue()) {
      queued.push_back(e.GetCode());
    }
    EXPECT_EQ(queued, std::vector<std::int32_t>{start == kSuccess ? kDiscoveryWarning : start});
  }
}

TEST(Inherent, ATopObjectCreatedOnASessionSharesIt) {
  SimHarness harness;
  ProbeTop owner;
  {
    ProbeTop sharer(kSwitchModuleType, &owner.GetSession());
    EXPECT_EQ(&sharer.GetSession(), &owner.GetSession());
    EXPECT_EQ(sharer.Initialize(harness.resource(), false, false), kSuccess);
    std::vector<std::int32_t> slots;
    for (const SlotRecord& r : sharer.GetSlots()) slots.push_back(r.slot_number);
    EXPECT_EQ(slots, (std::vector<std::int32_t>{3, 4, 5, 7, 8}));  // the switch modules alone
  }
  // The session outlives the sub-driver that shared it.
  EXPECT_EQ(owner.Initialize(harness.resource(), false, false), kSuccess);
}

}  // namespace
