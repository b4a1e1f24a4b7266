// The switch's operations that ask every switch slot and go on past a slot that failed: they
// report that failure. A later slot's warning does not replace it (the operation did not
// succeed), nor does the lost connection that a reply which was not a frame leaves to the slots
// after it, which only repeats that the connection was given up.
//
// A module's warning (a reply carried out, its values with a positive status) is a success for
// what follows: the operation goes on as without it, uses the reply's values and reports the
// warning, unless a later reply of the same call is refused or lost, which then fails it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libzelk/net/net.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/imp_switch_scan.h"
#include "sim/faults.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "tests/support/thrown.h"
#include "tests/switch/switch_fixture.h"
#include "tests/switch/switch_rig.h"

namespace switch_test {
namespace {

using testing_support::Thrown;

const auto kRefused = static_cast<std::int32_t>(0x80018013);

// What an operation returned, or the code it threw.
std::int32_t StatusOf(const std::function<std::int32_t()>& call) {
  std::int32_t returned = 0;
  const std::int32_t thrown = Thrown([&] { returned = call(); });
  return thrown != 0 ? thrown : returned;
}

// The node's next reply carries its request out and warns; is refused; never comes.
sim::Fault Warns(int node) {
  return sim::Fault(sim::FaultKind::kWarning).WithStatus(kModuleWarning).OnNode(node);
}
sim::Fault Refuses(int node, std::int32_t status = kRefused) {
  return sim::Fault(sim::FaultKind::kWithStatus).WithStatus(status).OnNode(node);
}
sim::Fault Loses(int node) { return sim::Fault(sim::FaultKind::kWithhold).OnNode(node); }

// The codes the session's error queue holds, oldest first.
std::vector<std::int32_t> Queued(ImpSwitch& sw) {
  std::vector<std::int32_t> codes;
  for (const ZELKException& e : sw.GetSession().GetErrorManager().Queue()) {
    codes.push_back(e.GetCode());
  }
  return codes;
}

// The first relay word the simulated module drives.
std::uint32_t Driven(SwitchRig& rig, int node) {
  std::uint32_t word = 0;
  rig.sim().Inspect([&](const sim::Instrument& i) { word = i.nodes[node].relays->driven[0]; });
  return word;
}

TEST(SlotSeries, AFailureOfOneSlotIsNotHiddenByTheSlotsAfterIt) {
  struct Operation {
    const char* name;
    std::uint32_t code;  // the request whose replies the faults meet
    std::function<std::int32_t(ImpSwitch&)> call;
  };
  const auto disable = [](ImpSwitch& s) { return s.Utility->Disable(); };
  const Operation operations[] = {
      {"the modules' reset", sim::switch_code::kResetModule,
       [](ImpSwitch& s) { return s.Utility->Reset(); }},
      {"the relay write of a model reset", sim::switch_code::kWriteRelayWords, disable},
      {"the read-back of a model reset's relay write", sim::switch_code::kReadRelayWords,
       [](ImpSwitch& s) {
         s.GetState().verifyRelayState = true;
         return s.Utility->Disable();
       }},
      {"the trigger routes of a model reset", sim::code::kSetTriggerRoute, disable},
      {"the load of a saved relay state", sim::switch_code::kSavedRelayState,
       [](ImpSwitch& s) { return s.InstrumentSpecific->LoadState(5); }},
      {"the wait for the relays to settle", sim::switch_code::kWaitForSettled,
       [](ImpSwitch& s) { return s.Path->WaitForDebounce(100); }},
      {"the serial numbers", sim::code::kIdentification,
       [](ImpSwitch& s) {
         std::string serial;
         return s.InstrumentSpecific->get_SerialNumber(&serial);
       }},
      {"the self-test", sim::switch_code::kSelfTest,
       [](ImpSwitch& s) {
         std::int32_t result = 0;
         std::string message;
         return s.Utility->SelfTest(&result, &message);
       }},
  };
  const auto refused = static_cast<std::int32_t>(0x80018013);
  const std::int32_t warning = 0x00001234;
  struct Faults {
    const char* name;
    std::vector<sim::Fault> faults;
    std::int32_t expected;
  };
  const Faults fault_sets[] = {
      {"slot 1 refuses, slot 3 answers with a warning",
       {sim::Fault(sim::FaultKind::kWithStatus).WithStatus(refused).OnNode(1),
        sim::Fault(sim::FaultKind::kWarning).WithStatus(warning).OnNode(3)},
       refused},
      {"slot 1's reply is not a frame",
       {sim::Fault(sim::FaultKind::kWrongMagic).OnNode(1)},
       kNetUndecodable},
  };
  for (const Operation& operation : operations) {
    for (const Faults& f : fault_sets) {
      SCOPED_TRACE(std::string(operation.name) + ": " + f.name);
      SwitchRig rig({MainframeWith({{1, "kq5417-7713"}, {3, "kq5417-7713"}})});
      ASSERT_EQ(rig.Initialize("DriverSetup=IndividualRelayMode=TRUE"), 0);
      rig.sim().Modify([](sim::Instrument& i) {
        for (const int slot : {1, 3}) i.nodes[slot].relays->saved_states[5] = {0x11};
      });
      for (const sim::Fault& fault : f.faults) {
        rig.sim().Inject(sim::Fault(fault).OnCode(operation.code));
      }
      EXPECT_EQ(StatusOf([&] { return operation.call(rig.sw); }), f.expected);
    }
  }
}

// The relay, identity and self-test operations of two multiplexers in slots 1 and 3: a warned
// reply's values are used, and a warned relay write arrived (a later apply sends it no more).
TEST(SlotSeries, AWarnedReplyIsUsedAndItsWarningReportedUnlessALaterSlotFails) {
  namespace code = sim::switch_code;
  std::string serial;
  std::int32_t result = 0;
  std::string message;
  std::vector<std::int32_t> values;
  const auto close_k2 = [](ImpSwitch& s) { return s.InstrumentSpecific->CloseRelays("1!K2,3!K2"); };
  const auto both_k2_closed = [](SwitchRig& rig) {
    EXPECT_EQ(Driven(rig, 1), 0x2u);
    EXPECT_EQ(Driven(rig, 3), 0x2u);
    // Both words arrived: an apply with nothing new sends none again.
    rig.ForgetRequests();
    EXPECT_EQ(rig.sw.GetState().ApplyRelayImages(), 0);
    EXPECT_TRUE(Codes(rig.sim(), {code::kWriteRelayWords}).empty());
  };
  struct Operation {
    const char* name;
    std::uint32_t code;
    std::function<void(ImpSwitch&)> setup;
    std::function<std::int32_t(ImpSwitch&)> call;
    std::function<void(SwitchRig&)> went_on;
  };
  const auto none = [](ImpSwitch&) {};
  const Operation operations[] = {
      {"the scanning check of a relay write", code::kIsScanning, none, close_k2, both_k2_closed},
      {"the relay write", code::kWriteRelayWords, none, close_k2, both_k2_closed},
      {"the read-back of a verified relay write", code::kReadRelayWords,
       [](ImpSwitch& s) { s.GetState().verifyRelayState = true; }, close_k2, both_k2_closed},
      {"the relay write of a model reset, before its trigger routes", code::kWriteRelayWords,
       [&](ImpSwitch& s) { ASSERT_EQ(close_k2(s), 0); },
       [](ImpSwitch& s) { return s.Utility->Disable(); },
       [](SwitchRig& rig) {
         EXPECT_EQ(Driven(rig, 1), 0u);
         EXPECT_EQ(Codes(rig.sim(), {sim::code::kSetTriggerRoute}).size(), 12u);
       }},
      {"the scanning check of a state load", code::kIsScanning, none,
       [](ImpSwitch& s) { return s.InstrumentSpecific->LoadState(5); },
       [](SwitchRig& rig) { EXPECT_EQ(Driven(rig, 3), 0x11u); }},
      {"the load of a saved relay state", code::kSavedRelayState, none,
       [](ImpSwitch& s) { return s.InstrumentSpecific->LoadState(5); },
       [](SwitchRig& rig) {
         EXPECT_EQ(Driven(rig, 1), 0x11u);
         EXPECT_EQ(Driven(rig, 3), 0x11u);
       }},
      {"the relay states", code::kReadRelayWords, [&](ImpSwitch& s) { ASSERT_EQ(close_k2(s), 0); },
       [&](ImpSwitch& s) { return s.InstrumentSpecific->GetRelayStates("1!K2,3!K2", &values); },
       [&](SwitchRig&) {
         EXPECT_EQ(values, (std::vector<std::int32_t>{kRelayDrivenClosed, kRelayDrivenClosed}));
       }},
      {"the odometers", code::kOdometers, [&](ImpSwitch& s) { ASSERT_EQ(close_k2(s), 0); },
       [&](ImpSwitch& s) { return s.InstrumentSpecific->GetOdometers("1!K2,3!K2", &values); },
       [&](SwitchRig&) {
         EXPECT_EQ(values, (std::vector<std::int32_t>{1, 1}));
       }},
      {"the serial numbers", sim::code::kIdentification, none,
       [&](ImpSwitch& s) { return s.InstrumentSpecific->get_SerialNumber(&serial); },
       [&](SwitchRig&) { EXPECT_EQ(serial, "(1) SN-1, (3) SN-3"); }},
      {"the scanning check of a self-test", code::kIsScanning, none,
       [&](ImpSwitch& s) {
         result = 0;
         return s.Utility->SelfTest(&result, &message);
       },
       [&](SwitchRig&) { EXPECT_EQ(result, 7); }},
      {"the self-test of two modules that fail it", code::kSelfTest, none,
       [&](ImpSwitch& s) { return s.Utility->SelfTest(&result, &message); },
       [&](SwitchRig&) {
         EXPECT_EQ(result, 7);
         EXPECT_EQ(message, "Slot 1: K1 stuck, Slot 3: K1 stuck");
       }},
  };
  struct Faults {
    const char* name;
    std::vector<sim::Fault> faults;
    std::int32_t expected;
  };
  const Faults fault_sets[] = {
      {"no fault", {}, 0},
      {"slot 1 warns", {Warns(1)}, kModuleWarning},
      {"slot 3 warns", {Warns(3)}, kModuleWarning},
      {"slot 1 warns, slot 3 refuses", {Warns(1), Refuses(3)}, kRefused},
  };
  for (const Operation& operation : operations) {
    for (const Faults& f : fault_sets) {
      SCOPED_TRACE(std::string(operation.name) + ": " + f.name);
      SwitchRig rig({MainframeWith({{1, "kq5417-7713"}, {3, "kq5417-7713"}})});
      ASSERT_EQ(rig.Initialize("DriverSetup=IndividualRelayMode=TRUE"), 0);
      rig.sim().Modify([](sim::Instrument& i) {
        for (const int slot : {1, 3}) {
          sim::SwitchModule& m = *i.nodes[slot].relays;
          m.saved_states[5] = {0x11};
          m.self_test_code = 7;
          m.self_test_message = "K1 stuck";
        }
      });
      operation.setup(rig.sw);
      rig.ForgetRequests();
      rig.sw.GetSession().GetErrorManager().Clear();
      for (const sim::Fault& fault : f.faults) {
        rig.sim().Inject(sim::Fault(fault).OnCode(operation.code));
      }
      EXPECT_EQ(StatusOf([&] { return operation.call(rig.sw); }), f.expected);
      if (f.expected >= 0) operation.went_on(rig);
    }
  }
}

// Two multiplexers in slots 3 and 4, initialised on a link time-out of 1 s, with a scan of two
// steps, 3!CH1 to COM and then 4!CH2 to COM, kept in step by backplane line 1 (two slots need an
// output). Its scan engines take every step at once unless armed by the software trigger. The
// settings go straight into the scan settings, so the first operation asks whether a scan runs.
class TwoSlotScan {
 public:
  TwoSlotScan() {
    EXPECT_EQ(rig.Initialize(), 0);
    EXPECT_EQ(rig.sw.GetSession().GetConnectionManager().SetTimeout(1, 0), 0);
    SwitchScanSettings& settings = rig.sw.GetState().scanSettings;
    EXPECT_EQ(settings.SetRole(utils::kPrimaryOutput, 1001), 0);
    EXPECT_EQ(settings.SetList(rig.sw.GetState(), "3!CH1->3!COM;4!CH2->4!COM"), 0);
    Forget();
  }
  ImpSwitchScan& scan() { return static_cast<ImpSwitchScan&>(*rig.sw.Scan); }
  // A started scan that waits at its first step for the software trigger.
  void StartArmed() {
    ASSERT_EQ(rig.sw.GetState().scanSettings.SetRole(utils::kInitTrigger, 3), 0);
    ASSERT_EQ(scan().Initiate(), 0);
    Forget();
  }
  void Forget() {
    rig.ForgetRequests();
    rig.sw.GetSession().GetErrorManager().Clear();
  }
  // The first relay word of a slot in the switch model.
  std::uint32_t Commanded(std::int32_t slot) {
    const std::int32_t index = rig.sw.GetSession().GetConnectionManager().FindSlotIndex(slot);
    return rig.sw.GetState().moduleStore.CommandedImage(index).GetWord(0);
  }
  bool Running(int node) {
    bool running = false;
    rig.sim().Inspect([&](const sim::Instrument& i) { running = i.nodes[node].scan->running; });
    return running;
  }

  SwitchRig rig{{MainframeWith({{3, "kq5417-7713"}, {4, "kq5417-7713"}})}};
};

TEST(SlotSeries, AWarnedStepOfTheStartLetsTheScanRunUnlessALaterReplyFails) {
  namespace code = sim::code;
  struct Case {
    const char* name;
    std::vector<sim::Fault> faults;
    std::int32_t expected;
    std::size_t starts;  // the start requests the modules received
    bool slot4_route_differs = false;
  };
  const Case cases[] = {
      {"no fault", {}, 0, 2},
      {"slot 3's scanning query warns", {Warns(3).OnCode(code::kIsScanning)}, kModuleWarning, 2},
      {"slot 4's scanning query warns", {Warns(4).OnCode(code::kIsScanning)}, kModuleWarning, 2},
      {"slot 3's list clear warns", {Warns(3).OnCode(code::kClearScanList)}, kModuleWarning, 2},
      {"slot 4's list clear warns", {Warns(4).OnCode(code::kClearScanList)}, kModuleWarning, 2},
      {"slot 3's first trigger-route read warns",
       {Warns(3).OnCode(code::kGetTriggerRoute)},
       kModuleWarning,
       2},
      {"slot 4's last trigger-route read warns",
       {Warns(4).OnCode(code::kGetTriggerRoute).Skipping(5)},
       kModuleWarning,
       2},
      {"slot 3's list chunk warns", {Warns(3).OnCode(code::kScanListChunk)}, kModuleWarning, 2},
      {"slot 4's list chunk warns", {Warns(4).OnCode(code::kScanListChunk)}, kModuleWarning, 2},
      {"slot 3's start warns", {Warns(3).OnCode(code::kStartScan)}, kModuleWarning, 2},
      {"slot 4's start warns", {Warns(4).OnCode(code::kStartScan)}, kModuleWarning, 2},
      {"slot 3's scanning query warns, slot 4's is lost",
       {Warns(3).OnCode(code::kIsScanning), Loses(4).OnCode(code::kIsScanning)},
       kNetTimeout,
       0},
      {"slot 3's list clear warns, slot 4 refuses it",
       {Warns(3).OnCode(code::kClearScanList), Refuses(4).OnCode(code::kClearScanList)},
       kRefused,
       0},
      {"slot 3's trigger-route read warns, slot 4's route differs",
       {Warns(3).OnCode(code::kGetTriggerRoute)},
       kErrSlotsInconsistent,
       0,
       true},
      {"slot 3 refuses a trigger-route read, slot 4's warns",
       {Refuses(3).OnCode(code::kGetTriggerRoute), Warns(4).OnCode(code::kGetTriggerRoute)},
       kRefused,
       0},
      {"slot 3's start warns, slot 4 refuses it",
       {Warns(3).OnCode(code::kStartScan), Refuses(4).OnCode(code::kStartScan)},
       kRefused,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoSlotScan t;
    if (c.slot4_route_differs) {
      t.rig.sim().Modify([](sim::Instrument& i) { i.nodes[4].scan->routes[5] = {1009, 0}; });
    }
    for (const sim::Fault& fault : c.faults) t.rig.sim().Inject(fault);
    EXPECT_EQ(StatusOf([&] { return t.scan().Initiate(); }), c.expected);
    EXPECT_EQ(Codes(t.rig.sim(), {code::kStartScan}).size(), c.starts);
    if (c.expected >= 0) {
      // Both modules ran the list, and the model holds the relays it left closed.
      EXPECT_EQ(StatusOf([&] { return t.scan().WaitForScanComplete(10000); }), 0);
      EXPECT_EQ(Driven(t.rig, 3), 0x1u);
      EXPECT_EQ(Driven(t.rig, 4), 0x2u);
      EXPECT_EQ(t.Commanded(3), 0x1u);
      EXPECT_EQ(t.Commanded(4), 0x2u);
      EXPECT_EQ(Queued(t.rig.sw), (c.expected == 0 ? std::vector<std::int32_t>{}
                                                   : std::vector<std::int32_t>{kModuleWarning}));
    } else {
      EXPECT_EQ(t.Commanded(3), 0u);
      EXPECT_EQ(t.Commanded(4), 0u);
      EXPECT_EQ(Queued(t.rig.sw), std::vector<std::int32_t>{c.expected});
    }
  }
}

// A list long enough to go up in many chunks, whose replies are read in batches of three while
// more are sent: a warned chunk reply, on the first chunk or a later one, lets the rest of the
// list go up and start. A refused chunk fails the start, whether its reply is read with the
// warned one or in a later batch, and nothing starts. The module then refuses every chunk after
// the refused one as out of step, a later failure; the refused chunk is the last of its batch so
// that the failure the start reports is the refusal itself.
TEST(SlotSeries, AWarnedChunkReplyOfALongListLetsTheRestGoUpUnlessALaterChunkIsRefused) {
  namespace code = sim::code;
  const auto busy = static_cast<std::int32_t>(0x8000800B);
  std::string list = "3!CH1->3!COM";
  for (int i = 0; i < 5000; ++i) {
    const std::string from = "3!CH" + std::to_string(i % 16 + 1);
    list += ";~" + from + "->3!COM;3!CH" + std::to_string((i + 1) % 16 + 1) + "->3!COM";
  }
  struct Case {
    int warned;   // slot 3's chunk whose reply warns, counted from 1; 0 for none
    int refused;  // slot 3's chunk refused as busy; 0 for none
    std::int32_t expected;
  };
  const Case cases[] = {
      {0, 0, 0}, {1, 0, kModuleWarning}, {5, 0, kModuleWarning}, {1, 3, busy}, {1, 6, busy},
  };
  std::size_t entries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "warned " << c.warned << ", refused " << c.refused);
    TwoSlotScan t;
    ASSERT_EQ(t.rig.sw.GetState().scanSettings.SetList(t.rig.sw.GetState(), list), 0);
    // The refusal goes in first, so that each fault's skip counts every chunk before its own.
    if (c.refused > 0) {
      t.rig.sim().Inject(Refuses(3, busy).OnCode(code::kScanListChunk).Skipping(c.refused - 1));
    }
    if (c.warned > 0) {
      t.rig.sim().Inject(Warns(3).OnCode(code::kScanListChunk).Skipping(c.warned - 1));
    }
    EXPECT_EQ(StatusOf([&] { return t.scan().Initiate(); }), c.expected);
    if (c.expected < 0) {
      EXPECT_TRUE(Codes(t.rig.sim(), {code::kStartScan}).empty());
      EXPECT_FALSE(t.Running(3));
      EXPECT_EQ(t.Commanded(3), 0u);
      EXPECT_EQ(Queued(t.rig.sw), std::vector<std::int32_t>{c.expected});
      continue;
    }
    EXPECT_GT(Codes(t.rig.sim(), {code::kScanListChunk}).size(), 6u);
    const std::size_t uploaded = t.rig.sim().ScanListOf(3).entries().size();
    EXPECT_EQ(StatusOf([&] { return t.scan().Abort(); }), 0);
    if (c.warned == 0) entries = uploaded;
    EXPECT_EQ(uploaded, entries);
  }
  EXPECT_GT(entries, 10000u);
}

// What asks every slot about a scan that runs: a warned reply is an answer (its flag, its state,
// the trigger that follows the check, the abort), and a later reply lost or refused fails the call.
TEST(SlotSeries, AWarnedReplyAboutARunningScanIsAnAnswerAndHidesNoLaterFailure) {
  namespace code = sim::code;
  bool scanning = false;
  std::int32_t state = 0;
  std::int32_t step = 0;
  std::int32_t arms = 0;
  struct Operation {
    const char* name;
    std::uint32_t code;
    std::function<std::int32_t(TwoSlotScan&)> call;
    std::function<void(TwoSlotScan&)> went_on;
    bool queues = true;  // the call hands its status to the error manager
  };
  const Operation operations[] = {
      {"the scanning query", code::kIsScanning,
       [&](TwoSlotScan& t) {
         scanning = false;
         return t.scan().get_IsScanning(&scanning);
       },
       [&](TwoSlotScan&) { EXPECT_TRUE(scanning); }, false},
      {"the scanning check of the software trigger", code::kIsScanning,
       [](TwoSlotScan& t) { return t.scan().SendSoftwareTrigger(); },
       [](TwoSlotScan& t) { EXPECT_EQ(Codes(t.rig.sim(), {code::kSoftwareTrigger}).size(), 2u); }},
      {"the scanning check of the abort", code::kIsScanning,
       [](TwoSlotScan& t) { return t.scan().Abort(); },
       [](TwoSlotScan& t) {
         EXPECT_FALSE(t.Running(3));
         EXPECT_FALSE(t.Running(4));
       }},
      {"the scan status", code::kScanStatus,
       [&](TwoSlotScan& t) {
         state = 0;
         return t.scan().GetScanStatus(&scanning, &state, &step, &arms);
       },
       [&](TwoSlotScan&) { EXPECT_EQ(state, sim::kScanArming); }},
      {"the scan errors", code::kScanStatus,
       [](TwoSlotScan& t) { return t.scan().CheckScanErrors(); }, [](TwoSlotScan&) {}},
  };
  struct Faults {
    const char* name;
    std::vector<sim::Fault> faults;
    std::int32_t expected;
  };
  const Faults fault_sets[] = {
      {"slot 3 warns", {Warns(3)}, kModuleWarning},
      {"slot 4 warns", {Warns(4)}, kModuleWarning},
      {"every slot warns", {Warns(3), Warns(4)}, kModuleWarning},
      {"slot 3 warns, slot 4's reply is lost", {Warns(3), Loses(4)}, kNetTimeout},
      {"slot 3 warns, slot 4 refuses", {Warns(3), Refuses(4)}, kRefused},
  };
  for (const Operation& operation : operations) {
    for (const Faults& f : fault_sets) {
      SCOPED_TRACE(std::string(operation.name) + ": " + f.name);
      TwoSlotScan t;
      ASSERT_NO_FATAL_FAILURE(t.StartArmed());
      for (const sim::Fault& fault : f.faults) {
        t.rig.sim().Inject(sim::Fault(fault).OnCode(operation.code));
      }
      EXPECT_EQ(StatusOf([&] { return operation.call(t); }), f.expected);
      if (f.expected >= 0) operation.went_on(t);
      if (operation.queues) {
        EXPECT_EQ(Queued(t.rig.sw), std::vector<std::int32_t>{f.expected});
      }
    }
  }
}

// A scan error beats a warning, whichever slot's reply warned.
TEST(SlotSeries, AWarnedScanStatusReplysScanErrorCountsAndTheSlotsAfterItAreAsked) {
  const auto stuck = static_cast<std::int32_t>(0x80018009);
  bool scanning = false;
  std::int32_t state = 0;
  std::int32_t step = 0;
  std::int32_t arms = 0;
  for (const int erring : {3, 4}) {
    SCOPED_TRACE(erring);
    TwoSlotScan t;
    ASSERT_NO_FATAL_FAILURE(t.StartArmed());
    t.rig.sim().Modify([&](sim::Instrument& i) { i.nodes[erring].scan->scan_error = stuck; });
    t.rig.sim().Inject(Warns(3).OnCode(sim::code::kScanStatus));
    EXPECT_EQ(StatusOf([&] { return t.scan().CheckScanErrors(); }), stuck);
    t.rig.sim().Inject(Warns(3).OnCode(sim::code::kScanStatus));
    EXPECT_EQ(StatusOf([&] { return t.scan().GetScanStatus(&scanning, &state, &step, &arms); }),
              stuck);
  }
}

// The abort stops every engine whatever its check found; its own warning never hides the
// check's failure.
TEST(SlotSeries, AnAbortsWarningNeverHidesAFailedScanningCheck) {
  TwoSlotScan t;
  ASSERT_NO_FATAL_FAILURE(t.StartArmed());
  t.rig.sim().Inject(Loses(4).OnCode(sim::code::kIsScanning));
  t.rig.sim().Inject(Warns(3).OnCode(sim::code::kAbortScan));
  EXPECT_EQ(StatusOf([&] { return t.scan().Abort(); }), kNetTimeout);
  EXPECT_FALSE(t.Running(3));
  EXPECT_FALSE(t.Running(4));
}

}  // namespace
}  // namespace switch_test
