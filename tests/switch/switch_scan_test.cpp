// The hardware switch scan against the simulated mainframe: the scan lists the compilation
// uploads, decoded step by step from what the modules received; the trigger roles and their
// route requests; the start with its consistency check; a scan run by the module's engine; abort,
// software trigger, wait budget and status.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "libzelk/status/status.h"
#include "libzelk/switch/imp_switch_scan.h"
#include "libzelk/switch/switch_path.h"
#include "sim/scan_engine.h"
#include "tests/support/thrown.h"
#include "tests/switch/switch_fixture.h"

namespace switch_test {
namespace {

using testing_support::Thrown;

// Three independent relays A1-B1, A2-B2, A3-B3 (bits 0 to 2) and A1-B2 in the second word
// (bit 40): every pair of the tests takes one relay of its own.
constexpr char kScanModule[] = R"(
<wyqSwitch><relays>
  <relay name="K1"><connection><common>A1</common><throw bitOffset="0">B1</throw></connection></relay>
  <relay name="K2"><connection><common>A2</common><throw bitOffset="1">B2</throw></connection></relay>
  <relay name="K3"><connection><common>A3</common><throw bitOffset="2">B3</throw></connection></relay>
  <relay name="K4"><connection><common>A1</common><throw bitOffset="40">B2</throw></connection></relay>
</relays><channels>
  <channel isConfiguration="false">A1</channel><channel isConfiguration="false">A2</channel>
  <channel isConfiguration="false">A3</channel><channel isConfiguration="false">B1</channel>
  <channel isConfiguration="false">B2</channel><channel isConfiguration="false">B3</channel>
</channels></wyqSwitch>)";

// One scan step as a module runs it: its relay register (the first two words) after the step and
// its flags.
struct Step {
  std::uint32_t word0;
  std::uint32_t word1;
  std::string flags;  // "A", "B", "C", "D" for the flags set
  bool operator==(const Step&) const = default;
};
void PrintTo(const Step& s, std::ostream* os) {
  *os << std::hex << "{" << s.word0 << ", " << s.word1 << ", \"" << s.flags << "\"}";
}

class ScanTest : public SwitchTest {
 protected:
  explicit ScanTest(const std::string& options = "DriverSetup=Slots=(3)",
                    std::vector<std::int32_t> slots = {3})
      : SwitchTest(options) {
    for (std::int32_t slot : slots) LoadModule(state_, session_, slot, kScanModule);
    Forget();
  }

  // The steps of node's scan list, each data entry written into a register of zeros.
  std::vector<Step> Steps(int node = 3) {
    const sim::ScanList list = sim().ScanListOf(node);
    EXPECT_EQ(list.failure(), 0);
    std::vector<std::uint32_t> reg(2, 0);
    std::vector<Step> steps;
    for (const sim::ScanEntry& e : list.entries()) {
      for (std::size_t i = 0; i < e.data.size(); ++i) {
        if (e.index + i < reg.size()) reg[e.index + i] = e.data[i];
      }
      std::string flags;
      if (e.a) flags += "A";
      if (e.b) flags += "B";
      if (e.c) flags += "C";
      if (e.d) flags += "D";
      for (int n = 0; n < e.steps(); ++n) steps.push_back({reg[0], reg[1], flags});
    }
    return steps;
  }
  // The codes switch modules received, idle queries left out.
  std::vector<std::uint32_t> Codes() {
    std::vector<std::uint32_t> codes;
    for (const Sent& s : Received()) codes.push_back(s.code);
    return codes;
  }
  std::vector<Sent> Of(std::uint32_t code) {
    std::vector<Sent> sent;
    for (const Sent& s : Received()) {
      if (s.code == code) sent.push_back(s);
    }
    return sent;
  }
  void Run(const std::string& list, std::int32_t mode) {
    scan_.put_List(list);
    scan_.put_Mode(mode);
    scan_.Initiate();
  }
  void Routes(int node, std::array<sim::TriggerRoute, 6> routes) {
    sim().Modify(
        [&](sim::Instrument& i) { i.nodes[static_cast<std::size_t>(node)].scan->routes = routes; });
  }
  sim::ScanEngine Engine(int node = 3) {
    sim::ScanEngine copy;
    sim().Inspect(
        [&](const sim::Instrument& i) { copy = *i.nodes[static_cast<std::size_t>(node)].scan; });
    return copy;
  }
  std::uint32_t Commanded(std::int32_t word) {
    return state_.moduleStore.CommandedImage(Index(3)).GetWord(word);
  }

  ImpSwitchScan scan_{session_, state_};
};

// ---- The compilation ----

TEST_F(ScanTest, ModesHandOverFromOneStepToTheNext) {
  struct Case {
    std::int32_t mode;
    std::vector<Step> steps;
  };
  for (const Case& c : {
           // Make before break: the new paths close one step before the old ones open.
           Case{301, {{0x1, 0, "BC"}, {0x3, 0, ""}, {0x2, 0, "ABC"}}},
           // Break before make: each step's paths open again in a step of their own.
           Case{300, {{0x1, 0, "BC"}, {0x0, 0, ""}, {0x2, 0, "BC"}, {0x0, 0, "A"}}},
           // Nothing is released between steps.
           Case{302, {{0x1, 0, "BC"}, {0x3, 0, "ABC"}}},
       }) {
    SCOPED_TRACE(c.mode);
    Run("A1->B1;A2->B2", c.mode);
    EXPECT_EQ(Steps(), c.steps);
    scan_.WaitForScanComplete(2000);
    (void)state_.routeTable.DisconnectAll(state_.moduleStore.CommandedImages());
    state_.moduleStore.CommandedImage(Index(3)).MarkUnchanged();
  }
}

TEST_F(ScanTest, TheFirstStepCarriesTheWholeImageAndLaterOnesTheirChangedWords) {
  Run("A1->B1;A1->B2", 302);  // bit 0, then bit 40 in the second word
  const sim::ScanList list = sim().ScanListOf(3);
  ASSERT_EQ(list.entries().size(), 2u);
  EXPECT_EQ(list.entries()[0].index, 0);
  EXPECT_EQ(list.entries()[0].count, 2);
  EXPECT_EQ(list.entries()[1].index, 1);
  EXPECT_EQ(list.entries()[1].count, 1);
  EXPECT_EQ(Steps().back(), (Step{0x1, 0x100, "ABC"}));
}

TEST_F(ScanTest, ABreakOnlyStepMergesWithTheConnectionAfterIt) {
  struct Case {
    std::uint32_t polarity;  // bits resting at 1
    std::uint32_t merged;
  };
  // A2-B2 is closed before the break and after the connection, so it stays; A1-B1 opens, A3-B3
  // closes only in the next step, unless its rest level is 1.
  for (const Case& c : {Case{0x0, 0x2}, Case{0x1, 0x3}}) {
    SCOPED_TRACE(c.polarity);
    state_.moduleStore.PolarityMask(Index(3)) = BitMask(c.polarity);
    Run("A1->B1&A2->B2;`A1->B1;A3->B3", 302);
    const std::vector<Step> expected{{0x3, 0, "BC"}, {c.merged, 0, "BC"}, {0x6, 0, "ABC"}};
    EXPECT_EQ(Steps(), expected);
    const sim::ScanList list = sim().ScanListOf(3);
    EXPECT_EQ(list.entries()[2].count, 1);  // the words the connection changed
    scan_.WaitForScanComplete(2000);
    (void)state_.routeTable.DisconnectAll(state_.moduleStore.CommandedImages());
    state_.moduleStore.CommandedImage(Index(3)).MarkUnchanged();
  }
}

TEST_F(ScanTest, WaitsAndSlashesCarryTheirFlagsAndTheScannerDoesNotWaitOnSemicolons) {
  Run("A1->B1/A2->B2;;;A3->B3", 302);
  EXPECT_EQ(Steps(),
            (std::vector<Step>{
                {0x1, 0, "BD"}, {0x3, 0, "BC"}, {0x3, 0, "BC"}, {0x3, 0, "BC"}, {0x7, 0, "ABC"}}));
  scan_.WaitForScanComplete(2000);
  Forget();
  scan_.InitiateScan(34, true);  // every route released first
  EXPECT_EQ(Steps(),
            (std::vector<Step>{
                {0x1, 0, "BD"}, {0x3, 0, "C"}, {0x3, 0, "C"}, {0x3, 0, "C"}, {0x7, 0, "AC"}}));
}

TEST_F(ScanTest, ASuccessfulStartSendsItsRequestsInOrderAndKeepsTheFinalState) {
  Run("A1->B1;A2->B2", 302);
  using namespace sim::code;
  const std::vector<std::uint32_t> expected{kClearScanList,   kScanListChunk,   kGetTriggerRoute,
                                            kGetTriggerRoute, kGetTriggerRoute, kGetTriggerRoute,
                                            kGetTriggerRoute, kGetTriggerRoute, kStartScan};
  EXPECT_EQ(Codes(), expected);
  EXPECT_EQ(Commanded(0), 0x3u);
  EXPECT_EQ(state_.routeTable.Routes().size(), 2u);
}

TEST_F(ScanTest, AFailedCompilationLeavesEarlierRoutesAndImages) {
  ImpSwitchPath path(session_, state_);
  path.Connect("A3", "B3");  // there before the scan
  const std::uint32_t before = Commanded(0);
  Forget();
  struct Case {
    const char* list;
    std::int32_t status;
  };
  for (const Case& c : {
           // Connected before and again by the list: accepted once, the second time refused.
           Case{"A1->B1;A3->B3;A3->B3", kErrPathExists},
           // A break of a pair the list never connected.
           Case{"A1->B1;`A2->B2&A3->B1", kErrNoExplicitPath},
       }) {
    SCOPED_TRACE(c.list);
    scan_.put_List(c.list);
    EXPECT_EQ(Thrown([&] { scan_.Initiate(); }), c.status);
    EXPECT_EQ(state_.routeTable.Routes().size(), 1u);  // only A3-B3
    EXPECT_EQ(path.GetPath("A3", "B3"), "3!A3->3!B3");
    EXPECT_EQ(Commanded(0), before);
    EXPECT_TRUE(Of(sim::code::kStartScan).empty());
  }
  // Accepted once: a path connected before the scan may be connected by the list.
  scan_.put_List("A1->B1;A3->B3");
  scan_.Initiate();
  EXPECT_EQ(Steps().back(), (Step{0x5, 0, "ABC"}));
}

TEST_F(ScanTest, ListsModesAndDelaysThatAreRefused) {
  EXPECT_EQ(Thrown([&] { scan_.put_List(""); }), kErrNoScanList);
  std::string list = "x";
  scan_.get_List(&list);
  EXPECT_EQ(list, "");
  EXPECT_EQ(Thrown([&] { scan_.Initiate(); }), kErrNoScanList);
  EXPECT_EQ(Thrown([&] { scan_.put_List("A1->B9"); }), kErrUnknownChannelName);
  EXPECT_EQ(Thrown([&] { scan_.put_Mode(303); }), kErrInvalidValue);
  session_.GetState().individual_relay_mode = true;
  EXPECT_EQ(Thrown([&] { scan_.put_Mode(299); }), kErrInvalidValue);  // after a failed check too
  EXPECT_EQ(Thrown([&] { scan_.put_Mode(301); }), kErrWrongRelayMode);
  session_.GetState().individual_relay_mode = false;
  for (double delay : {-1.0, std::nan(""), 1e300}) {
    EXPECT_EQ(Thrown([&] { scan_.put_Delay(delay); }), kErrInvalidValue) << delay;
  }
  double delay = -1;
  scan_.get_Delay(&delay);
  EXPECT_EQ(delay, 0.0);
  EXPECT_EQ(Thrown([&] { scan_.get_Mode(nullptr); }), kErrNullPointer);
}

TEST_F(ScanTest, ConfigureOperationsStopAtTheFirstRefusal) {
  EXPECT_EQ(Thrown([&] { scan_.ConfigureList("A1->B1", 299); }), kErrInvalidValue);
  std::string list;
  scan_.get_List(&list);
  EXPECT_EQ(list, "A1->B1");  // set before the mode was refused
  EXPECT_EQ(Thrown([&] { scan_.ConfigureTrigger(-5.0, 3, 1002); }), kErrInvalidValue);
  EXPECT_TRUE(Of(sim::code::kSetTriggerRoute).empty());
  scan_.ConfigureTrigger(25.0, 3, 1002);
  std::int32_t value = 0;
  scan_.get_Input(&value);
  EXPECT_EQ(value, 3);
  scan_.get_AdvancedOutput(&value);
  EXPECT_EQ(value, 1002);
  double delay = 0;
  scan_.get_Delay(&delay);
  EXPECT_EQ(delay, 25.0);
  EXPECT_EQ(scan_.get_IsScanning(nullptr), kErrNullPointer);  // returned, not thrown
}

// A scanning query whose reply warns that no scan runs lets each setting take its value, and the
// warning is what it reports; the configure operations go on to their steps.
TEST_F(ScanTest, AWarnedScanningCheckLetsTheSettingsTakeTheirValues) {
  Answer(sim::switch_code::kIsScanning, kModuleWarning, Args().U8(0));
  const std::string list = "A1->B1";
  bool continuous = false;
  std::int32_t value = 0;
  double delay = 0;
  std::string text;
  struct Case {
    const char* name;
    std::function<std::int32_t()> put;
    std::function<void()> took;
  };
  const Case cases[] = {
      {"list", [&] { return scan_.put_List(list); },
       [&] {
         scan_.get_List(&text);
         EXPECT_EQ(text, list);
       }},
      {"continuous", [&] { return scan_.put_Continuous(true); },
       [&] {
         scan_.get_Continuous(&continuous);
         EXPECT_TRUE(continuous);
       }},
      {"repeat", [&] { return scan_.put_Repeat(4); },
       [&] {
         scan_.get_Repeat(&value);
         EXPECT_EQ(value, 4);
       }},
      {"delay", [&] { return scan_.put_Delay(2.5); },
       [&] {
         scan_.get_Delay(&delay);
         EXPECT_EQ(delay, 2.5);
       }},
      {"mode", [&] { return scan_.put_Mode(300); },
       [&] {
         scan_.get_Mode(&value);
         EXPECT_EQ(value, 300);
       }},
      {"a role", [&] { return scan_.put_PrimaryOutput(1003); },
       [&] {
         scan_.get_PrimaryOutput(&value);
         EXPECT_EQ(value, 1003);
       }},
      {"the input", [&] { return scan_.put_Input(1002); },
       [&] {
         scan_.get_Input(&value);
         EXPECT_EQ(value, 1002);
       }},
      {"configure list", [&] { return scan_.ConfigureList(list, 301); },
       [&] {
         scan_.get_List(&text);
         EXPECT_EQ(text, list);
         scan_.get_Mode(&value);
         EXPECT_EQ(value, 301);
       }},
      {"configure trigger", [&] { return scan_.ConfigureTrigger(7.5, 1004, 1005); },
       [&] {
         scan_.get_Delay(&delay);
         EXPECT_EQ(delay, 7.5);
         scan_.get_Input(&value);
         EXPECT_EQ(value, 1004);
         scan_.get_AdvancedOutput(&value);
         EXPECT_EQ(value, 1005);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.scanSettings.Reset();  // asked again
    session_.GetErrorManager().Clear();
    std::int32_t status = 0;
    EXPECT_EQ(Thrown([&] { status = c.put(); }), 0);
    EXPECT_EQ(status, kModuleWarning);
    ASSERT_FALSE(session_.GetErrorManager().Queue().empty());
    EXPECT_EQ(session_.GetErrorManager().Queue().front().GetCode(), kModuleWarning);
    c.took();
  }
}

// ---- Trigger roles ----

TEST_F(ScanTest, RoleSettersSendTheirRoutesAndRefuseClashes) {
  using sim::code::kSetTriggerRoute;
  auto route = [](std::int32_t role, std::int32_t value) {
    return Sent{3, kSetTriggerRoute, Args().I32(role).I32(value).U8(0)};
  };
  scan_.put_PrimaryOutput(1003);
  EXPECT_EQ(Of(kSetTriggerRoute), (std::vector<Sent>{route(4, 1003), route(3, 1003)}));
  Forget();
  EXPECT_EQ(Thrown([&] { scan_.put_SecondaryOutput(1003); }), kErrTriggerInUse);
  EXPECT_TRUE(Of(kSetTriggerRoute).empty());
  scan_.put_PrimaryInput(1);  // follows its output's line
  EXPECT_EQ(Of(kSetTriggerRoute), (std::vector<Sent>{route(3, 1003)}));
  std::int32_t value = 0;
  scan_.get_PrimaryInput(&value);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Engine().routes[2], (sim::TriggerRoute{1003, 0}));

  scan_.put_Input(1002);
  scan_.get_Input(&value);
  EXPECT_EQ(value, 1002);
  scan_.put_AdvancedOutput(0);
  scan_.get_AdvancedOutput(&value);
  EXPECT_EQ(value, 0);
  scan_.put_InitTrigger(1004);
  EXPECT_EQ(Thrown([&] { scan_.get_Input(&value); }), kErrTriggersInconsistent);

  // A refused route leaves the cache.
  Answer(kSetTriggerRoute, static_cast<std::int32_t>(0x80008003));
  EXPECT_EQ(Thrown([&] { scan_.put_SecondaryInput(1007); }), static_cast<std::int32_t>(0x80008003));
  scan_.get_SecondaryInput(&value);
  EXPECT_EQ(value, 1);
}

// Each role's setter routes its own role and its getter reads it back: every role on a line of its
// own, the inputs first, so that no output carries its input along.
TEST_F(ScanTest, EachRoleRoutesAndReadsItsOwnRole) {
  using sim::code::kSetTriggerRoute;
  const struct {
    std::int32_t (ImpSwitchScan::*put)(std::int32_t);
    std::int32_t (ImpSwitchScan::*get)(std::int32_t*);
    std::int32_t role;
    std::int32_t line;
  } roles[] = {
      {&ImpSwitchScan::put_InitTrigger, &ImpSwitchScan::get_InitTrigger, 1, 1001},
      {&ImpSwitchScan::put_PrimaryInput, &ImpSwitchScan::get_PrimaryInput, 3, 1002},
      {&ImpSwitchScan::put_SecondaryInput, &ImpSwitchScan::get_SecondaryInput, 5, 1003},
      {&ImpSwitchScan::put_CompleteTrigger, &ImpSwitchScan::get_CompleteTrigger, 2, 1004},
      {&ImpSwitchScan::put_PrimaryOutput, &ImpSwitchScan::get_PrimaryOutput, 4, 1005},
      {&ImpSwitchScan::put_SecondaryOutput, &ImpSwitchScan::get_SecondaryOutput, 6, 1006},
  };
  for (const auto& r : roles) {
    SCOPED_TRACE(r.role);
    Forget();
    EXPECT_EQ((scan_.*r.put)(r.line), kSuccess);
    EXPECT_EQ(Of(kSetTriggerRoute),
              (std::vector<Sent>{{3, kSetTriggerRoute, Args().I32(r.role).I32(r.line).U8(0)}}));
  }
  for (const auto& r : roles) {
    std::int32_t value = -1;
    EXPECT_EQ((scan_.*r.get)(&value), kSuccess);
    EXPECT_EQ(value, r.line) << r.role;
  }
}

TEST_F(ScanTest, TheStartChecksTheModulesRoutesAndSendsTheSettings) {
  scan_.put_List("A1->B1;A2->B2");
  Routes(3, {{{1, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 0}, {1009, 0}}});  // set behind the cache
  EXPECT_EQ(Thrown([&] { scan_.Initiate(); }), kErrSlotsInconsistent);
  EXPECT_TRUE(Of(sim::code::kStartScan).empty());
  EXPECT_EQ(state_.routeTable.Routes().size(), 0u);

  ASSERT_EQ(state_.scanSettings.SendDefaultRoutes(), 0);
  EXPECT_EQ(Engine().routes, sim::ScanEngine::kResetRoutes);
  scan_.put_Continuous(true);
  scan_.put_Delay(1500.5);
  Forget();
  scan_.Initiate();
  EXPECT_EQ(
      Of(sim::code::kStartScan),
      (std::vector<Sent>{{3, sim::code::kStartScan, Args().I32(-1).I32(1).I32(500500000).I32(0)}}));
  EXPECT_EQ(Thrown([&] { scan_.put_List("A1->B1"); }), kErrScanning);
  scan_.Abort();
}

class TwoSlotScanTest : public ScanTest {
 protected:
  TwoSlotScanTest() : ScanTest("DriverSetup=Slots=(3,4)", {3, 4}) {}
};

TEST_F(TwoSlotScanTest, SeveralSlotsNeedAnOutputToKeepInStep) {
  scan_.put_List("3!A1->3!B1;4!A2->4!B2");
  EXPECT_EQ(Thrown([&] { scan_.Initiate(); }), kErrOutputTriggerNeeded);
  EXPECT_TRUE(Of(sim::code::kGetTriggerRoute).empty());
  scan_.put_PrimaryOutput(1001);
  scan_.Initiate();
  EXPECT_EQ(Steps(3), (std::vector<Step>{{0x1, 0, "BC"}, {0x1, 0, "ABC"}}));
  EXPECT_EQ(Steps(4), (std::vector<Step>{{0x0, 0, "BC"}, {0x2, 0, "ABC"}}));
}

TEST_F(TwoSlotScanTest, TheStatusOfTheSlotThatTellsMostWins) {
  struct Reply {
    std::uint8_t scanning;
    std::int32_t step;
    std::int32_t error;
  };
  struct Case {
    const char* what;
    Reply slot3, slot4;
    std::int32_t step;  // the chosen one's
    std::int32_t status;
  };
  const std::int32_t warning = 0x00001234;
  for (const Case& c : {
           Case{"lower step", {1, 5, 0}, {1, 3, 0}, 3, 0},
           Case{"scanning over idle", {0, 1, 0}, {1, 7, 0}, 7, 0},
           Case{"idle keeps the first", {1, 2, 0}, {0, 1, 0}, 2, 0},
           Case{"an error over a clean slot", {1, 2, warning}, {1, 1, 0}, 2, warning},
       }) {
    SCOPED_TRACE(c.what);
    sim().SetHandler(sim::Scope::kSwitch, sim::code::kScanStatus, [c](sim::Call& call) {
      const Reply& r = call.node == 3 ? c.slot3 : c.slot4;
      call.out.U8(r.scanning).I32(4).I32(r.step).I32(1).I32(r.error).I32(0).I32(0).I32(0);
    });
    bool scanning = false;
    std::int32_t state = 0, step = 0, arms = 0;
    EXPECT_EQ(scan_.GetScanStatus(&scanning, &state, &step, &arms), c.status);
    EXPECT_EQ(step, c.step);
  }
}

// ---- A scan run by the modules ----

TEST_F(ScanTest, ASoftwareTriggeredScanRunsToCompletionWithTheRelaysChanging) {
  scan_.put_Input(3);
  Run("A1->B1;A2->B2;A3->B3", 302);
  bool scanning = false;
  EXPECT_EQ(scan_.get_IsScanning(&scanning), 0);
  EXPECT_TRUE(scanning);
  EXPECT_EQ(Module(3).driven[0], 0x1u);
  EXPECT_EQ(Thrown([&] { scan_.WaitForScanComplete(0); }), kErrMaxTimeExceeded);

  scan_.SendSoftwareTrigger();
  std::int32_t remaining = 50;
  EXPECT_EQ(scan_.WaitUntilIdle(&remaining), kErrMaxTimeExceeded);
  EXPECT_EQ(Module(3).driven[0], 0x3u);
  scan_.SendSoftwareTrigger();
  scan_.WaitForScanComplete(2000);
  EXPECT_EQ(Module(3).driven[0], 0x7u);

  std::int32_t state = 0, step = 0, arms = 0;
  scan_.GetScanStatus(&scanning, &state, &step, &arms);
  EXPECT_FALSE(scanning);
  EXPECT_EQ(state, sim::kScanIdle);
  EXPECT_EQ(step, 2);  // the last of three, counted from 0
  EXPECT_EQ(arms, 1);
  EXPECT_EQ(scan_.get_IsScanning(&scanning), 0);
  EXPECT_FALSE(scanning);
  Forget();
  EXPECT_EQ(scan_.get_IsScanning(&scanning), 0);  // known idle: nothing asked
  EXPECT_TRUE(Received(true).empty());
  EXPECT_EQ(Commanded(0), 0x7u);
  EXPECT_EQ(Thrown([&] { scan_.SendSoftwareTrigger(); }), kErrNotScanning);
}

TEST_F(ScanTest, AbortStopsAndClearsEvenWhenNothingRuns) {
  scan_.put_Input(3);
  Run("A1->B1;A2->B2", 302);
  scan_.Abort();
  EXPECT_FALSE(Engine().running);
  EXPECT_TRUE(sim().ScanListOf(3).entries().empty());
  Forget();
  EXPECT_EQ(Thrown([&] { scan_.Abort(); }), kErrNotScanning);
  EXPECT_EQ(Of(sim::code::kAbortScan).size(), 1u);
  EXPECT_EQ(Of(sim::code::kClearScanList).size(), 1u);
}

TEST_F(ScanTest, SoftwareTriggerNeedsASoftwareInputAndScanErrorsAreRaised) {
  scan_.put_PrimaryInput(1001);  // a backplane line nobody pulses
  Run("A1->B1;A2->B2", 302);
  EXPECT_EQ(Thrown([&] { scan_.SendSoftwareTrigger(); }), kErrNotSoftwareTrigger);
  const std::int32_t stuck = static_cast<std::int32_t>(0x80018009);
  sim().Modify([&](sim::Instrument& i) { i.nodes[3].scan->scan_error = stuck; });
  EXPECT_EQ(Thrown([&] { scan_.CheckScanErrors(); }), stuck);
  scan_.Abort();
}

}  // namespace
}  // namespace switch_test
