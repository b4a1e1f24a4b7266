// The scanner object against simulated mainframes: initialise (the modules found, the handlers
// keyed by slot, every refusal leaving an object that can be initialised again, the discovery
// that waits for a silent slot), the scan-list front, close on the wire, and the instrument error
// poll on the scanner's session.
#include "libzelk/scanner/imp_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "libzelk/status/status.h"
#include "sim/faults.h"
#include "sim/handlers.h"
#include "sim/mainframe.h"
#include "tests/session/temp_folder.h"
#include "tests/support/sim_harness.h"
#include "tests/support/thrown.h"

namespace scanner_test {
namespace {

using testing_support::AnswerModuleTypeOnce;
using testing_support::SimHarness;
using testing_support::Thrown;

std::string Resource(const std::string& address) { return "TCPIP::" + address + "::INSTR"; }

sim::Mainframe FromJson(const std::string& json) {
  return sim::ParseMainframe(json, "test mainframe", ZELK_SOURCE_DIR);
}

// System, DMM, multiplexer, digital I/O (type 5), comparator (type 4), an empty slot that does
// not even answer the module-type request, and the current-sense fixture.
sim::Mainframe MixedMainframe() {
  return FromJson(R"({"model": "KQ5417", "slots": [
      {"type": "system", "model": "kq5417-9100"},
      {"type": "dmm", "model": "kq5417-6500"},
      {"type": "switch", "model": "kq5417-7713"},
      {"type": 5, "model": "kq5417-7751"},
      {"type": 4, "model": "kq5417-7770"},
      null,
      {"type": "switch", "model": "kq5417-7715"}]})");
}

// Node 6 answers the module-type request as unsupported: discovery passes over it.
void SilenceSlotSix(sim::Simulator& simulator) {
  simulator.SetHandler(sim::Scope::kEveryNode, sim::code::kModuleType, [](sim::Call& call) {
    if (call.node == 6) {
      call.status = static_cast<std::int32_t>(0xBAADF00D);
    } else {
      call.out.I32(call.node_state.type);
    }
  });
}

sim::Mainframe SystemOnlyMainframe() {
  return FromJson(R"({"model": "KQ5417", "slots": [{"type": "system", "model": "kq5417-9100"},
                                                   null]})");
}

sim::Mainframe EmptyMainframe() {
  return FromJson(R"({"model": "KQ5417", "slots": [null, null]})");
}

// What the handler map holds, by slot: 'S' the shared switch handler, 'D' the shared DMM
// handler, 'O' a handler of the slot's own.
std::map<std::int32_t, char> HandlerKinds(const ImpScanner& scanner) {
  std::map<std::int32_t, char> kinds;
  for (const auto& [slot, handler] : scanner.GetHandlers()) {
    kinds[slot] = dynamic_cast<scanner::switchDmmScanHandler*>(handler) ? 'S'
                  : dynamic_cast<scanner::dmmScanHandler*>(handler)     ? 'D'
                                                                        : 'O';
  }
  return kinds;
}

bool IsInitialized(ImpScanner& scanner) {
  bool initialized = true;
  EXPECT_EQ(scanner.get_Initialized(&initialized), 0);
  return initialized;
}

TEST(ImpScannerTest, InitializeKeysHandlersBySlotOrRefuses) {
  struct Case {
    std::string name;
    sim::Mainframe mainframe;
    std::string options;
    std::int32_t status;
    std::map<std::int32_t, char> handlers;  // when it succeeds
    bool system_in_use;
    // After a refusal: options with which the same object then initialises, if any.
    std::optional<std::string> retry;
  };
  const std::vector<Case> cases = {
      {"default chassis",
       sim::DefaultMainframe(),
       "",
       0,
       {{2, 'D'}, {3, 'S'}, {4, 'S'}, {5, 'S'}, {7, 'S'}, {8, 'S'}},
       true,
       {}},
      {"discovered kinds",
       MixedMainframe(),
       "",
       0,
       {{2, 'D'}, {3, 'S'}, {4, 'O'}, {7, 'S'}},
       true,
       {}},
      {"slot list",
       MixedMainframe(),
       "DriverSetup=slots=(2,3,7)",
       0,
       {{2, 'D'}, {3, 'S'}, {7, 'S'}},
       true,
       {}},
      {"slot list backwards",
       MixedMainframe(),
       "DriverSetup=slots=(7,3,2)",
       0,
       {{2, 'D'}, {3, 'S'}, {7, 'S'}},
       true,
       {}},
      {"system slot named", MixedMainframe(), "DriverSetup=slots=(1,3)", 0, {{3, 'S'}}, true, {}},
      {"switch alone", MixedMainframe(), "DriverSetup=slots=(7)", 0, {{7, 'S'}}, true, {}},
      {"system slot alone",
       MixedMainframe(),
       "DriverSetup=slots=(1)",
       kErrNoModulesInitialized,
       {},
       false,
       ""},
      {"only system modules", SystemOnlyMainframe(), "", kErrNoModulesInitialized, {}, false, {}},
      {"only empty slots", EmptyMainframe(), "", kErrConnectFailed, {}, false, {}},
      {"simulation",
       MixedMainframe(),
       "Simulate=true, DriverSetup=slots=(3=kq5417-7713)",
       kErrSimulationRefused,
       {},
       false,
       ""},
      {"bad option", MixedMainframe(), "Colour=red", kErrInvalidValue, {}, false, ""},
  };
  for (const Case& c : cases) {
    SimHarness harness(c.mainframe);
    SilenceSlotSix(harness.sim());
    ImpScanner scanner;
    const std::int32_t status = Thrown(
        [&] { (void)scanner.Initialize(Resource(harness.address()), false, false, c.options); });
    EXPECT_EQ(status, c.status) << c.name;
    if (status == 0) {
      EXPECT_EQ(HandlerKinds(scanner), c.handlers) << c.name;
      EXPECT_EQ(scanner.GetScannerState().IsSystemInUse(), c.system_in_use) << c.name;
      EXPECT_NE(scanner.GetEngine(), nullptr) << c.name;
      EXPECT_EQ(scanner.Close(), 0) << c.name;
      continue;
    }
    // A refusal leaves nothing behind.
    EXPECT_FALSE(IsInitialized(scanner)) << c.name;
    EXPECT_EQ(scanner.GetEngine(), nullptr) << c.name;
    EXPECT_TRUE(scanner.GetHandlers().empty()) << c.name;
    EXPECT_TRUE(scanner.GetSession().GetConnectionManager().GetSlotRecords().empty()) << c.name;
    EXPECT_FALSE(scanner.GetScannerState().IsSwitchInUse()) << c.name;
    EXPECT_FALSE(scanner.GetScannerState().IsDmmInUse()) << c.name;
    if (c.retry) {
      EXPECT_EQ(Thrown([&] {
                  (void)scanner.Initialize(Resource(harness.address()), false, false, *c.retry);
                }),
                0)
          << c.name;
      EXPECT_TRUE(IsInitialized(scanner)) << c.name;
    } else {
      EXPECT_EQ(Thrown([&] {
                  (void)scanner.Initialize(Resource(harness.address()), false, false, c.options);
                }),
                c.status)
          << c.name << ": again";
    }
  }
}

// Only the first mainframe's modules are scanned: a slot the second fills and the first leaves
// empty (6) is no slot of a scan list, whatever the second holds there, with or without a slot
// list that names it; nor is the slot of the second's multiplexer (103).
TEST(ImpScannerTest, TwoMainframesInitialiseButOnlyTheFirstIsScanned) {
  // The first mainframe's handlers, opened on every module and on the slot list's.
  const std::map<std::int32_t, char> every = {{2, 'D'}, {3, 'S'}, {4, 'O'}, {7, 'S'}};
  const std::map<std::int32_t, char> listed = {{2, 'D'}, {3, 'S'}};
  struct Case {
    const char* what;
    const char* slot_six;  // what the second mainframe holds in slot 6
    std::string options;
    std::map<std::int32_t, char> handlers;
  };
  const char* const kNothing = "null";
  const char* const kTypeFive = R"({"type": 5, "model": "kq5417-7751"})";
  const char* const kMultiplexer = R"({"type": "switch", "model": "kq5417-7713"})";
  // Both system modules are added with a slot list, each numbered on its own mainframe.
  const Case cases[] = {
      {"nothing in slot 6", kNothing, "", every},
      {"nothing in slot 6, a slot list", kNothing, "DriverSetup=slots=(2,3,103)", listed},
      {"type 5 in slot 6", kTypeFive, "", every},
      {"type 5 in slot 6, a slot list", kTypeFive, "DriverSetup=slots=(2,3,103,106)", listed},
      {"a multiplexer in slot 6", kMultiplexer, "", every},
      {"a multiplexer in slot 6, a slot list", kMultiplexer, "DriverSetup=slots=(2,3,103,106)",
       listed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimHarness first(MixedMainframe());
    // A system module of its own and a multiplexer; no second DMM (the scanner drives one).
    SimHarness second(FromJson(std::string(R"({"model": "KQ5417", "slots": [
        {"type": "system", "model": "kq5417-9100"}, null,
        {"type": "switch", "model": "kq5417-7713"}, null, null, )") +
                               c.slot_six + "]}"));
    SilenceSlotSix(first.sim());
    const std::string resource = Resource(first.address()) + "," + Resource(second.address());
    ImpScanner scanner;
    ZELKException thrown;
    ASSERT_EQ(Thrown([&] { (void)scanner.Initialize(resource, false, false, c.options); }, &thrown),
              0)
        << thrown.GetMessage();
    EXPECT_EQ(HandlerKinds(scanner), c.handlers);
    EXPECT_TRUE(scanner.GetScannerState().IsSystemInUse());
    for (const char* setup : {"103!CH1->103!COM", "6!CH1->6!COM"}) {
      EXPECT_EQ(Thrown([&] { (void)scanner.Add(setup, ""); }), kErrSlotNotPopulated) << setup;
    }
    EXPECT_EQ(scanner.Close(), 0);
  }
}

// A slot that does not answer the module-type request ends discovery there, after the probe's
// time-out. Discovery walks the mainframe once while the scanner opens: to find the modules, or
// with a slot list, to find the system module that comes along (the named slots carry no type
// yet). Either way the silent slot costs one wait and one log line.
TEST(ImpScannerTest, DiscoveryWaitsOnceForASilentSlotWithOrWithoutASlotList) {
  for (const std::string slots : {"", ", Slots=(1-2)"}) {
    SimHarness harness;
    harness.sim().Inject(
        sim::Fault(sim::FaultKind::kWithhold).OnCode(sim::code::kModuleType).OnNode(3).Times(10));
    session_test::TempFolder folder;
    const std::string log = folder.Path("driver.log");
    ImpScanner scanner;
    ZELKException thrown;
    ASSERT_EQ(Thrown(
                  [&] {
                    (void)scanner.Initialize(Resource(harness.address()), false, false,
                                             "DriverSetup=LogFile=" + log + slots);
                  },
                  &thrown),
              0)
        << slots << ": " << thrown.GetMessage();
    EXPECT_EQ(HandlerKinds(scanner), (std::map<std::int32_t, char>{{2, 'D'}})) << slots;
    EXPECT_EQ(scanner.Close(), 0) << slots;
    std::size_t asked = 0;
    for (const sim::RecordedRequest& request : harness.sim().requests()) {
      if (request.code == sim::code::kModuleType && request.node == 3) ++asked;
    }
    EXPECT_EQ(asked, 1u) << slots;
    const std::string silent = "Warning:  discovery of " + harness.address() +
                               " stopped at slot 3, which did not answer within 5 s: slot 3 and "
                               "any after it are left out";
    const std::vector<std::string> lines = session_test::ReadLines(log);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), silent), 1) << slots;
  }
}

// "@" in `text` replaced by `address`.
std::string At(std::string text, const std::string& address) {
  const std::size_t at = text.find('@');
  if (at != std::string::npos) text.replace(at, 1, address);
  return text;
}

// An opening that returns holds every module it connected and scans with them, whatever the
// discoveries at the start met: a warned answer in the first keeps its module and every later
// one, and the warning is the start's result, queued once; a reply cut before its type in the
// first leaves its slot out with a log line, and the system module is looked for again. Where the
// opening cannot know that it holds them (the check of a connected slot is cut short or finds no
// module where discovery found one; the discovery that brings the system module along found
// none and did not learn every slot's type) it fails naming the slot, queues that once, writes it
// to the driver log once and leaves nothing open. Each session that opens scans slot 3 through the
// DMM.
TEST(ImpScannerTest, EveryConnectedModuleIsScannedWhateverTheDiscoveriesMet) {
  constexpr std::int32_t kWarned = 0x00010005;
  using Arrange = std::function<void(sim::Simulator&)>;
  // Node n is asked its type first by discovery (by the one that looks for the system module,
  // with a slot list), then by the check of the connected slots: `skip` 1 reaches the check.
  const auto type_fault = [](sim::FaultKind kind, int node, int skip) -> Arrange {
    sim::Fault fault = sim::Fault(kind).OnCode(sim::code::kModuleType).OnNode(node).Skipping(skip);
    if (kind == sim::FaultKind::kWarning) fault.WithStatus(kWarned);
    return [fault](sim::Simulator& simulator) { simulator.Inject(fault); };
  };
  const auto warned = [&](int node) { return type_fault(sim::FaultKind::kWarning, node, 0); };
  // The reply carries its status word (0) alone: the type is cut off.
  const auto cut = [&](int node, int skip) {
    return type_fault(sim::FaultKind::kWithStatus, node, skip);
  };
  // The answer -2, "past the last slot", and 0, the mainframe's own type.
  const auto past_last = [](int node, int skip) -> Arrange {
    return [=](sim::Simulator& simulator) { AnswerModuleTypeOnce(simulator, node, -2, skip); };
  };
  const auto mainframes_type = [](int node, int skip) -> Arrange {
    return [=](sim::Simulator& simulator) { AnswerModuleTypeOnce(simulator, node, 0, skip); };
  };
  struct Case {
    const char* what;
    Arrange arrange;
    std::string slots;  // the slot list, if any
    std::int32_t status;
    // A failure's insert, or a line the driver log holds once; "@" is the mainframe's address.
    std::string text;
  };
  const Case cases[] = {
      {"no fault", nullptr, "", kSuccess, ""},
      {"the first discovery warned", warned(3), "", kWarned, ""},
      {"the first discovery of a slot list warned", warned(3), "(2-4)", kWarned, ""},
      {"the first discovery cut the system module's reply", cut(1, 0), "", kSuccess,
       "Warning:  discovery of @ left out slot 1, whose module-type reply stopped before the type"},
      {"a slot list naming an empty slot", nullptr, "(2-6)", kSuccess, ""},
      {"the check cut the multiplexer's reply", cut(3, 1), "", kErrConnectFailed,
       "the module-type reply of slot 3 of @ stopped before the type"},
      {"the check cut the DMM's reply", cut(2, 1), "", kErrConnectFailed,
       "the module-type reply of slot 2 of @ stopped before the type"},
      {"the check cut the system module's reply", cut(1, 1), "", kErrConnectFailed,
       "the module-type reply of slot 1 of @ stopped before the type"},
      {"the check of a slot list cut the system module's reply", cut(1, 1), "(2-4)",
       kErrConnectFailed, "the module-type reply of slot 1 of @ stopped before the type"},
      {"the check found the multiplexer past the last slot", past_last(3, 1), "", kErrConnectFailed,
       "slot 3 of @ answered module type -2, where discovery found type 1"},
      {"the check of a slot list found the multiplexer past the last slot", past_last(3, 1),
       "(2-4)", kErrConnectFailed,
       "slot 3 of @ answered module type -2, where discovery found type 1"},
      {"a slot list's discovery lost the system module's reply",
       type_fault(sim::FaultKind::kWithhold, 1, 0), "(2-5,7-8)", kErrConnectFailed,
       "discovery of @ found no system module and learned no module type of slot 1"},
      {"a slot list's discovery cut the system module's reply", cut(1, 0), "(2-5,7-8)",
       kErrConnectFailed,
       "discovery of @ found no system module and learned no module type of slot 1"},
      {"a slot list's discovery met the mainframe's type at the system module",
       mainframes_type(1, 0), "(2-5,7-8)", kErrConnectFailed,
       "discovery of @ found no system module and learned no module type of slot 1"},
      {"a slot list's discovery ended at the system module", past_last(1, 0), "(2-5,7-8)",
       kErrConnectFailed,
       "discovery of @ found no system module: slot 1 answered that it lies past the last slot, "
       "before slot 2 that the slot list names"},
      {"a slot list's discovery ended at the mainframe", past_last(0, 0), "(2-6)",
       kErrConnectFailed,
       "discovery of @ found no system module: slot 0 answered that it lies past the last slot, "
       "before slot 2 that the slot list names"},
  };
  // Each row on its own: a failed assertion ends its row only.
  const auto run = [&](const Case& c) {
    SimHarness harness;
    if (c.arrange) c.arrange(harness.sim());
    const std::string text = At(c.text, harness.address());
    session_test::TempFolder folder;
    const std::string log = folder.Path("driver.log");
    std::string options = "DriverSetup=LogFile=" + log;
    if (!c.slots.empty()) options += ", Slots=" + c.slots;
    ImpScanner scanner;
    std::int32_t status = -1;
    ZELKException thrown;
    const std::int32_t raised = Thrown(
        [&] { status = scanner.Initialize(Resource(harness.address()), false, true, options); },
        &thrown);
    std::vector<std::int32_t> queued;
    for (const ZELKException& e : scanner.GetSession().GetErrorManager().Queue()) {
      queued.push_back(e.GetCode());
    }
    if (c.status < 0) {
      EXPECT_EQ(raised, c.status) << thrown.GetMessage();
      EXPECT_NE(thrown.GetMessage().find("Error '" + text + "'"), std::string::npos)
          << thrown.GetMessage();
      EXPECT_EQ(queued, std::vector<std::int32_t>{c.status});
      // The failure is in the driver log, once.
      const std::vector<std::string> lines = session_test::ReadLines(log);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error:  " + thrown.GetMessage()), 1);
      EXPECT_FALSE(IsInitialized(scanner));
      EXPECT_EQ(scanner.GetEngine(), nullptr);
      EXPECT_TRUE(scanner.GetSession().GetConnectionManager().GetSlotRecords().empty());
      for (int node = 1; node <= 8; ++node) EXPECT_FALSE(harness.sim().InUse(node)) << node;
      return;
    }
    ASSERT_EQ(raised, 0) << thrown.GetMessage();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(queued, c.status == kSuccess ? std::vector<std::int32_t>{}
                                           : std::vector<std::int32_t>{c.status});
    const std::map<std::int32_t, char> kinds = HandlerKinds(scanner);
    EXPECT_EQ(kinds.count(3), 1u);
    EXPECT_EQ(kinds.count(4), 1u);

    ImpScannerState& state = scanner.GetScannerState();
    ASSERT_EQ(Thrown(
                  [&] {
                    (void)state.GetDmm().put_Function(1);
                    (void)state.GetDmmConfiguration().Save("VOLTS");
                    (void)scanner.Add("", "3!CH1=VOLTS");
                    (void)scanner.Initiate();
                    (void)scanner.WaitForScanComplete(5000);
                  },
                  &thrown),
              0)
        << thrown.GetMessage();
    std::vector<double> values, seconds, fractions;
    ASSERT_EQ(scanner.Read(2000, -1, &values, &seconds, &fractions), 0);
    // Channel 1 of the multiplexer in slot 3 closes its relay KM1, bit 17 of node 3.
    EXPECT_EQ(values, std::vector<double>{30017});
    EXPECT_EQ(scanner.Close(), 0);
    // The row's line, and a warning of the start logged once.
    const std::vector<std::string> lines = session_test::ReadLines(log);
    if (!text.empty()) {
      EXPECT_EQ(std::count(lines.begin(), lines.end(), text), 1);
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Warning:", 0) == 0; }),
              (text.empty() ? 0 : 1) + (c.status > 0 ? 1 : 0));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(c);
  }
}

// A slot that the walk looking for the system module took for it must answer the system module's
// type again when the opening checks its connected slots, else the opening fails there, naming
// the slot, before any module is reset: a slot the list leaves out (the DMM in slot 2, here) is
// never brought up for the system module, and another program's scan on it runs on. So is a slot
// the list names, whose type the walk gave. Nothing stays open: the next opening works.
TEST(ImpScannerTest, ASlotTakenForTheSystemModuleMustAnswerItsTypeAgain) {
  for (const char* slots : {"(3)", "(3-5)", "(1,3)", "(3,7-8)", "(2-3)"}) {
    SCOPED_TRACE(slots);
    SimHarness harness;
    const std::string resource = Resource(harness.address());
    // Another program scans the multiplexer through the DMM until it aborts.
    ImpScanner other;
    ZELKException thrown;
    ASSERT_EQ(Thrown(
                  [&] {
                    (void)other.Initialize(resource, false, true, "");
                    ImpScannerState& state = other.GetScannerState();
                    (void)state.GetDmm().put_Function(1);
                    (void)state.GetDmmConfiguration().Save("VOLTS");
                    (void)state.GetSwitchScan().put_Repeat(-1);
                    (void)state.GetDmmScan().put_Repeat(-1);
                    (void)other.Add("", "3!CH1=VOLTS");
                    (void)other.Initiate();
                  },
                  &thrown),
              0)
        << thrown.GetMessage();
    const auto open_slots = [&] {
      std::vector<std::set<int>> opened;
      harness.sim().Inspect([&](const sim::Instrument& instrument) {
        for (int node = 0; node <= 8; ++node) opened.push_back(instrument.nodes[node].opened_by);
      });
      return opened;
    };
    const std::vector<std::set<int>> opened_before = open_slots();
    harness.sim().ClearRequests();
    // The DMM answers the walk's module-type request as a system module, and the check's as
    // itself.
    AnswerModuleTypeOnce(harness.sim(), 2, kSystemModuleType);

    const std::string options = std::string("DriverSetup=Slots=") + slots;
    ImpScanner scanner;
    EXPECT_EQ(Thrown([&] { (void)scanner.Initialize(resource, false, true, options); }, &thrown),
              kErrConnectFailed);
    EXPECT_NE(thrown.GetMessage().find("Error 'slot 2 of " + harness.address() +
                                       " answered module type 2, where discovery found type 3'"),
              std::string::npos)
        << thrown.GetMessage();
    std::vector<std::int32_t> queued;
    for (const ZELKException& e : scanner.GetSession().GetErrorManager().Queue()) {
      queued.push_back(e.GetCode());
    }
    EXPECT_EQ(queued, std::vector<std::int32_t>{kErrConnectFailed});
    EXPECT_FALSE(IsInitialized(scanner));
    EXPECT_TRUE(scanner.GetSession().GetConnectionManager().GetSlotRecords().empty());
    // The slots were asked their types and closed again, nothing more: (node, code) of the rest.
    std::set<std::pair<int, std::uint32_t>> more;
    for (const sim::RecordedRequest& request : harness.sim().requests()) {
      if (request.code != sim::code::kModuleType && request.code != sim::code::kCloseSlot) {
        more.emplace(request.node, request.code);
      }
    }
    EXPECT_EQ(more, (std::set<std::pair<int, std::uint32_t>>{}));
    EXPECT_EQ(open_slots(), opened_before);
    bool dmm_scans = false;
    harness.sim().Inspect([&](const sim::Instrument& instrument) {
      const auto& scan = instrument.nodes[2].scan;
      dmm_scans = scan && scan->running;
    });
    EXPECT_TRUE(dmm_scans);
    EXPECT_EQ(Thrown([&] { (void)other.Abort(); }), 0);
    EXPECT_EQ(Thrown([&] { (void)other.Close(); }), 0);

    ImpScanner next;
    EXPECT_EQ(Thrown([&] { (void)next.Initialize(resource, false, true, options); }, &thrown), 0)
        << thrown.GetMessage();
    EXPECT_EQ(Thrown([&] { (void)next.Close(); }), 0);
  }
}

// An opening that meets a cut reply of a DMM, a switch module or the system module fails with a
// failure of its own that names the request and the slot: that failure is the one error queued
// (the step's 0x80047059 taken back) and the driver log holds it once, after the step's own line
// where the step was a call that wrote one (a DMM setting read).
TEST(ImpScannerTest, AnOpeningThatMeetsACutReplyQueuesAndLogsItsOwnFailureOnce) {
  const std::string unexpected = "Error:  Unexpected response from instrument.";
  const struct {
    const char* what;
    std::uint32_t code;
    int node;
    const char* request;
    sim::FaultKind cut;
    bool step_line;  // whether the step wrote its own line first
  } cases[] = {
      {"a DMM setting", 0x00020002, 2, "Function", sim::FaultKind::kWithStatus, true},
      {"the DMM's slot opening, no status word", sim::code::kOpenSlot, 2, "open slot",
       sim::FaultKind::kEmptyPayload, false},
      {"a switch module's relay words", 0x0001002B, 3, "read relay words",
       sim::FaultKind::kWithStatus, false},
      {"the system module's route destination list", 0x0003005B, 1, "route destination list",
       sim::FaultKind::kWithStatus, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimHarness harness;
    harness.sim().Inject(sim::Fault(c.cut).WithStatus(0).OnCode(c.code).OnNode(c.node));
    session_test::TempFolder folder;
    const std::string log = folder.Path("driver.log");
    ImpScanner scanner;
    ZELKException thrown;
    EXPECT_EQ(Thrown(
                  [&] {
                    (void)scanner.Initialize(Resource(harness.address()), false, true,
                                             "DriverSetup=LogFile=" + log);
                  },
                  &thrown),
              kErrConnectFailed);
    const std::string failure =
        "Driver error code 0xffff400b : Unable to connect to the specified "
        "instrument.  Error 'the " +
        std::string(c.request) + " reply of slot " + std::to_string(c.node) + " of " +
        harness.address() + " stopped before its value'";
    EXPECT_EQ(thrown.GetMessage(), failure);
    std::vector<std::string> queued;
    for (const ZELKException& e : scanner.GetSession().GetErrorManager().Queue()) {
      queued.push_back(e.GetMessage());
    }
    EXPECT_EQ(queued, std::vector<std::string>{failure});
    std::vector<std::string> written;
    for (const std::string& line : session_test::ReadLines(log)) {
      if (line.rfind("Error:", 0) == 0 || line.rfind("Warning:", 0) == 0) written.push_back(line);
    }
    std::vector<std::string> expected;
    if (c.step_line) expected.push_back(unexpected);
    expected.push_back("Error:  " + failure);
    EXPECT_EQ(written, expected);
  }
}

TEST(ImpScannerTest, SecondInitializeClosesAndFailsThirdStartsAfresh) {
  SimHarness harness;
  ImpScanner scanner;
  const std::string resource = Resource(harness.address());
  ASSERT_EQ(scanner.Initialize(resource, false, true, ""), 0);
  ASSERT_EQ(scanner.Add("3!CH1->3!COM", ""), 0);
  EXPECT_EQ(Thrown([&] { (void)scanner.Initialize(resource, false, false, ""); }),
            kErrAlreadyInitialized);
  EXPECT_FALSE(IsInitialized(scanner));
  EXPECT_TRUE(scanner.GetSession().GetConnectionManager().GetSlotRecords().empty());
  EXPECT_EQ(Thrown([&] { (void)scanner.Close(); }), kErrNotInitialized);
  ASSERT_EQ(scanner.Initialize(resource, false, false, ""), 0);
  std::string list = "?";
  EXPECT_EQ(scanner.get_List(&list), 0);
  EXPECT_EQ(list, "");
  EXPECT_EQ(scanner.Close(), 0);
}

TEST(ImpScannerTest, ScanConfigurationChannelsBecomeConfigurationChannels) {
  SimHarness harness(MixedMainframe());
  SilenceSlotSix(harness.sim());
  ImpScanner scanner;
  ASSERT_EQ(scanner.Initialize(Resource(harness.address()), false, false, ""), 0);
  ImpSwitchChannels& channels = scanner.GetScannerState().GetSwitchChannels();
  bool configuration = false;
  auto* bus = static_cast<ImpSwitchChannel*>(channels.get_Item("7!SBUS"));
  ASSERT_EQ(bus->get_IsConfigurationChannel(&configuration), 0);
  EXPECT_TRUE(configuration);
  auto* plain = static_cast<ImpSwitchChannel*>(channels.get_Item("7!CH1"));
  ASSERT_EQ(plain->get_IsConfigurationChannel(&configuration), 0);
  EXPECT_FALSE(configuration);
  EXPECT_EQ(scanner.Close(), 0);
}

TEST(ImpScannerTest, ListFrontChecksStateOutputAndText) {
  SimHarness harness;
  ImpScanner scanner;
  std::string list;
  // Not initialised: every list operation refuses.
  EXPECT_EQ(Thrown([&] { (void)scanner.get_List(&list); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)scanner.put_List("|3!CH1->3!COM"); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)scanner.Add("3!CH1->3!COM", ""); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)scanner.Clear(); }), kErrNotInitialized);

  ASSERT_EQ(scanner.Initialize(Resource(harness.address()), false, false, ""), 0);
  ZELKException thrown;
  EXPECT_EQ(Thrown([&] { (void)scanner.get_List(nullptr); }, &thrown), kErrNullPointer);
  EXPECT_EQ(thrown.GetParameters()[0], "ImpScanner::get_List");
  EXPECT_EQ(thrown.GetParameters()[1], "_val");

  ASSERT_EQ(scanner.put_List("/3!CH1->3!COM|/3!CH2->3!COM|"), 0);
  EXPECT_EQ(scanner.get_List(&list), 0);
  EXPECT_EQ(list, "3!CH1->3!COM|/3!CH2->3!COM|");
  ASSERT_EQ(scanner.Add("3!CH3 -> 3!COM", ""), 0);
  EXPECT_EQ(scanner.get_List(&list), 0);
  EXPECT_EQ(list, "3!CH1->3!COM|/3!CH2->3!COM|/3!CH3 -> 3!COM|");
  EXPECT_EQ(Thrown([&] { (void)scanner.put_List(""); }), kErrInvalidValue);
  EXPECT_EQ(scanner.get_List(&list), 0);
  EXPECT_EQ(list, "");
  ASSERT_EQ(scanner.Add("3!CH1->3!COM", ""), 0);
  EXPECT_EQ(scanner.Clear(), 0);
  EXPECT_EQ(scanner.get_List(&list), 0);
  EXPECT_EQ(list, "");

  // While the DMM scan waits for its software arm, the list stays as it is.
  ImpDmmScan& dmm_scan = scanner.GetScannerState().GetDmmScan();
  ASSERT_EQ(scanner.Add("3!CH1->3!COM", ""), 0);
  ASSERT_EQ(dmm_scan.put_List("MEAS;MEAS"), 0);
  ASSERT_EQ(dmm_scan.put_InitTrigger(3), 0);
  ASSERT_EQ(dmm_scan.InitiateScan(34), 0);
  EXPECT_EQ(Thrown([&] { (void)scanner.put_List("3!CH2->3!COM|"); }), kErrScanInProgress);
  EXPECT_EQ(Thrown([&] { (void)scanner.Add("3!CH2->3!COM", ""); }), kErrScanInProgress);
  EXPECT_EQ(Thrown([&] { (void)scanner.Clear(); }), kErrScanInProgress);
  EXPECT_EQ(scanner.get_List(&list), 0);
  EXPECT_EQ(list, "3!CH1->3!COM|");
  EXPECT_EQ(dmm_scan.Abort(), 0);
  EXPECT_EQ(scanner.Close(), 0);
}

TEST(ImpScannerTest, CloseClearsTheSwitchListsThenClosesEverySlot) {
  SimHarness harness;
  ImpScanner scanner;
  ASSERT_EQ(scanner.Initialize(Resource(harness.address()), false, false, ""), 0);
  const std::size_t records = scanner.GetSession().GetConnectionManager().GetSlotRecords().size();
  harness.sim().ClearRequests();
  ASSERT_EQ(scanner.Close(), 0);

  std::vector<std::uint32_t> codes;
  std::size_t closes = 0;
  for (const sim::RecordedRequest& request : harness.sim().requests()) {
    codes.push_back(request.code);
    closes += request.code == sim::code::kCloseSlot;
  }
  // The switch modules' scan lists are cleared, then every slot record is closed; the link is
  // gone, so the DMM's own clear cannot follow.
  const auto first_close = std::find(codes.begin(), codes.end(), sim::code::kCloseSlot);
  ASSERT_NE(first_close, codes.begin());
  EXPECT_TRUE(std::all_of(codes.begin(), first_close,
                          [](std::uint32_t code) { return code == 0x7FFF0013u; }));
  EXPECT_TRUE(std::all_of(first_close, codes.end(),
                          [](std::uint32_t code) { return code == sim::code::kCloseSlot; }));
  EXPECT_EQ(closes, records);
  EXPECT_FALSE(IsInitialized(scanner));
  EXPECT_FALSE(scanner.GetScannerState().IsSystemInUse());
  EXPECT_EQ(scanner.GetEngine(), nullptr);
}

TEST(ImpScannerTest, ReinitialisingKeepsOneSetOfSystemItems) {
  SimHarness harness;
  ImpScanner scanner;
  const auto events = [&] {
    std::int32_t count = 0;
    EXPECT_EQ(scanner.GetScannerState().GetSystem().Events()->get_Count(&count), 0);
    return count;
  };
  ASSERT_EQ(scanner.Initialize(Resource(harness.address()), false, false, ""), 0);
  const std::int32_t first = events();
  EXPECT_GT(first, 0);
  ASSERT_EQ(scanner.Close(), 0);
  ASSERT_EQ(scanner.Initialize(Resource(harness.address()), false, false, ""), 0);
  EXPECT_EQ(events(), first);
  EXPECT_EQ(scanner.Close(), 0);
}

TEST(ImpScannerTest, InstrumentErrorsReachTheScannerSession) {
  SimHarness harness;
  ImpScanner scanner;
  ASSERT_EQ(scanner.Initialize(Resource(harness.address()), false, false, "QueryInstrStatus=true"),
            0);
  harness.sim().PushError(7, -300);
  harness.sim().ClearRequests();
  std::string list;
  EXPECT_EQ(Thrown([&] { (void)scanner.get_List(&list); }), kErrInstrumentError);
  // Every module slot was asked for its error count.
  std::set<int> asked;
  for (const sim::RecordedRequest& request : harness.sim().requests()) {
    if (request.code == 0x7FFF000Cu) asked.insert(request.node);
  }
  EXPECT_EQ(asked, (std::set<int>{1, 2, 3, 4, 5, 7, 8}));

  ErrorManager& errors = scanner.GetSession().GetErrorManager();
  // The error query asks the instrument once the driver's own queue is empty.
  std::vector<std::int32_t> codes;
  for (int i = 0; i < 4; ++i) {
    std::int32_t code = 0;
    std::string message;
    ASSERT_EQ(errors.ErrorQuery(&code, &message), 0);
    if (code == 0) break;
    codes.push_back(code);
  }
  EXPECT_NE(std::find(codes.begin(), codes.end(), -300), codes.end());
  EXPECT_EQ(scanner.Close(), 0);
}

}  // namespace
}  // namespace scanner_test
