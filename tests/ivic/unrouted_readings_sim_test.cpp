// No reading that the DMM took while a switch module of the scan had stopped reaches the caller,
// through the IVI-C functions against the simulated instrument. Engines in lock step go on without
// a partner that stopped, so a DMM that outlives the multiplexer measures steps nobody routes: a
// reading of 1.25 (the DMM's own input) or of a module that still runs. Every scan here reads
// multiplexer channels 1 and 2 (30017 and 30018, in turns); every reading handed out must be its
// step's, and every reading the DMM took before the scan stopped must be handed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/faults.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "sim/scan_hooks.h"
#include "tests/ivic/sim_session.h"
#include "tests/support/routed_readings.h"

namespace unrouted_readings_sim_test {
namespace {

using ivic_test::kDmmNode;
using ivic_test::TakeError;
using testing_support::ExpectChannels1And2InTurns;

constexpr int kMuxNode = 3;

struct Taken {
  ViStatus status = VI_SUCCESS;
  std::vector<double> values;
};

// A Read of `count` readings (-1: all the memory holds), with room for all of them.
Taken ReadReadings(ViSession vi, ViInt32 count, ViInt32 max_time = 5000) {
  constexpr ViInt32 kRoom = 200000;
  std::vector<double> values(kRoom), seconds(kRoom), fractions(kRoom);
  ViInt32 actual[3] = {0, 0, 0};
  Taken taken;
  taken.status = ZELKScanner_Read(vi, max_time, count, kRoom, values.data(), &actual[0], kRoom,
                                  seconds.data(), &actual[1], kRoom, fractions.data(), &actual[2]);
  values.resize(static_cast<std::size_t>(std::max(actual[0], 0)));
  taken.values = std::move(values);
  return taken;
}

// The readings the DMM's scan took since its start: its steps that measure, by the entries of
// `list`, its scan list (the one it holds now unless given).
std::size_t MeasuredSteps(testing_support::SimHarness& harness,
                          std::optional<sim::ScanList> list = std::nullopt) {
  if (!list) list = harness.sim().ScanListOf(kDmmNode);
  std::size_t measured = 0;
  for (const sim::ScanStepRecord& step : sim::StepLog(harness.sim(), kDmmNode)) {
    if (list->entries().at(step.entry).kind == sim::ScanEntry::Kind::kHeaderOnly) ++measured;
  }
  return measured;
}

// The scan of channels 1 and 2 with the arm count `arms` (0: endless) on session `vi`.
void AddScan(ViSession vi, ViInt32 arms) {
  ASSERT_EQ(ZELKScanner_SetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_DMM_FUNCTION,
                                            ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS),
            VI_SUCCESS)
      << TakeError(vi).second;
  ASSERT_EQ(ZELKScanner_DmmConfigurationSave(vi, "PRB"), VI_SUCCESS) << TakeError(vi).second;
  for (const char* step : {"3!CH1=PRB", "3!CH2=PRB"}) {
    ASSERT_EQ(ZELKScanner_Add(vi, "", step), VI_SUCCESS) << TakeError(vi).second;
  }
  ASSERT_EQ(ZELKScanner_SetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT, arms),
            VI_SUCCESS)
      << TakeError(vi).second;
}

// Another program on the mainframe, with a connection of its own to a module's node (the
// multiplexer's unless given), tells it to stop its scan.
void AbortFromAnotherProgram(const std::string& address, int node = kMuxNode) {
  EXPECT_EQ(testing_support::AbortScanFromAnotherProgram(address, node), 0);
}

// All the readings waiting: none when the memory is empty (a read of -1 would wait for the next).
Taken ReadWaiting(ViSession vi) {
  ViInt32 waiting = 0;
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_FIFO_COUNT, &waiting),
            VI_SUCCESS)
      << TakeError(vi).second;
  if (waiting <= 0) return {};
  return ReadReadings(vi, waiting);
}

// A session on a mainframe of its own, opened with a reset, with the scan of channels 1 and 2.
struct ScanSession {
  explicit ScanSession(ViInt32 arms) {
    std::string resource = harness.resource();
    EXPECT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "", &vi), VI_SUCCESS)
        << TakeError(0).second;
    AddScan(vi, arms);
  }
  ~ScanSession() { EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS); }
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  testing_support::SimHarness harness;
  ViSession vi = 0;
};

// The abort reaches the DMM before the switch modules, so the DMM takes no reading after them; the
// window is made certain by answering the multiplexer's abort late (carried out at once). The same
// holds for the abort that a start sends when it fails after its scan began: its trigger line's
// write of the drive mode, the start's last step, carried out and refused.
TEST(UnroutedReadingsTest, AnAbortStopsTheDmmFirstAndEveryReadingBeforeItIsHandedOut) {
  struct Case {
    const char* name;
    ViInt32 arms;  // 0: endless
    bool start_fails;
  };
  for (const Case& c : {Case{"an endless scan aborted", 0, false},
                        Case{"a finite scan aborted in the middle", 1000, false},
                        Case{"a start that fails after its scan began", 0, true}}) {
    SCOPED_TRACE(c.name);
    ScanSession s(c.arms);
    const auto abort_late = [&] {
      s.harness.sim().Inject(sim::Fault(sim::FaultKind::kDelay)
                                 .OnNode(kMuxNode)
                                 .OnCode(sim::code::kAbortScan)
                                 .WithDelay(std::chrono::milliseconds(300)));
    };
    std::vector<double> all;
    if (c.start_fails) {
      s.harness.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                                 .WithStatus(static_cast<std::int32_t>(0x80038009))
                                 .OnCode(sim::system_code::kSetDriveMode)
                                 .Skipping(3));
      abort_late();
      EXPECT_EQ(ZELKScanner_Initiate(s.vi), ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
    } else {
      ASSERT_EQ(ZELKScanner_Initiate(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
      // Ten readings taken: the scan runs.
      const Taken before = ReadReadings(s.vi, 10);
      ASSERT_EQ(before.status, VI_SUCCESS) << TakeError(s.vi).second;
      all = before.values;
      abort_late();
      EXPECT_EQ(ZELKScanner_Abort(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
    }
    const Taken after = ReadWaiting(s.vi);
    EXPECT_EQ(after.status, VI_SUCCESS) << TakeError(s.vi).second;
    all.insert(all.end(), after.values.begin(), after.values.end());
    ExpectChannels1And2InTurns(all);
    EXPECT_EQ(all.size(), MeasuredSteps(s.harness));
    if (c.arms > 0) {
      EXPECT_LT(all.size(), 2u * static_cast<std::size_t>(c.arms)) << "stopped in the middle";
    }
  }
}

// A close stops the DMM's scan before the switch modules': a session opened after it without a
// reset finds no scan running, and hands out only what the scan took while it was whole.
TEST(UnroutedReadingsCloseTest, ACloseLeavesNoDmmScanningAlone) {
  testing_support::SimHarness harness;
  std::string resource = harness.resource();
  ViSession vi = 0;
  ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "", &vi), VI_SUCCESS)
      << TakeError(0).second;
  ASSERT_NO_FATAL_FAILURE(AddScan(vi, 0));
  ASSERT_EQ(ZELKScanner_Initiate(vi), VI_SUCCESS) << TakeError(vi).second;
  const Taken before = ReadReadings(vi, 10);
  ASSERT_EQ(before.status, VI_SUCCESS) << TakeError(vi).second;
  const sim::ScanList list = harness.sim().ScanListOf(kDmmNode);  // the close clears it
  ASSERT_EQ(ZELKScanner_close(vi), VI_SUCCESS);
  EXPECT_TRUE(sim::RunningScanEngines(harness.sim()).empty());

  ViSession next = 0;
  ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, "", &next), VI_SUCCESS)
      << TakeError(0).second;
  ViBoolean scanning = VI_TRUE;
  EXPECT_EQ(ZELKScanner_GetAttributeViBoolean(next, "", ZELKSCANNER_ATTR_IS_SCANNING, &scanning),
            VI_SUCCESS)
      << TakeError(next).second;
  EXPECT_EQ(scanning, VI_FALSE);
  const Taken after = ReadWaiting(next);
  EXPECT_EQ(after.status, VI_SUCCESS) << TakeError(next).second;
  std::vector<double> all = before.values;
  all.insert(all.end(), after.values.begin(), after.values.end());
  ExpectChannels1And2InTurns(all);
  EXPECT_EQ(all.size(), MeasuredSteps(harness, list));
  EXPECT_EQ(ZELKScanner_close(next), VI_SUCCESS);
}

// A multiplexer that stops by itself while the DMM goes on (another program aborts it, or its
// scan fails): the read that meets it hands out nothing, stops the DMM's scan, drops its readings
// and fails naming the slot; the session then scans again. A finite scan's multiplexer stopped in
// its last pass has not ended with the scan: the scan steps on a trigger source (LXI0) fired for
// each step, the first pass and the first step of the second are read, the multiplexer is stopped,
// and one more firing has the DMM take the last step alone.
TEST(UnroutedReadingsTest, AReadThatMeetsASwitchModuleStoppedByItselfHandsOutNothing) {
  struct Case {
    const char* name;
    ViInt32 arms;
    std::function<void(testing_support::SimHarness&)> stop;
    const char* cause;
    bool in_last_pass = false;
  };
  const Case cases[] = {
      {"an endless scan, another program's abort", 0,
       [](testing_support::SimHarness& h) { AbortFromAnotherProgram(h.address()); },
       "its endless scan ended without a scan error"},
      {"a finite scan, another program's abort", 400,
       [](testing_support::SimHarness& h) { AbortFromAnotherProgram(h.address()); },
       "its scan ended without a scan error after "},
      {"a finite scan of two passes, another program's abort in the second", 2,
       [](testing_support::SimHarness& h) { AbortFromAnotherProgram(h.address()); },
       "its scan ended without a scan error after 1 of 2 passes", true},
      {"an endless scan, the multiplexer's scan error", 0,
       [](testing_support::SimHarness& h) {
         h.sim().Modify([](sim::Instrument& instrument) {
           sim::ScanEngine& engine = *instrument.nodes[kMuxNode].scan;
           engine.Stop(sim::ScanClock::now());
           engine.scan_error = static_cast<std::int32_t>(0x80018009);
         });
       },
       "its scan error 0x80018009"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSession s(c.arms);
    const auto steps_on = [&](const char* source) {
      ASSERT_EQ(ZELKScanner_SetAttributeViString(s.vi, "", ZELKSCANNER_ATTR_SYSTEM_TRIGGER_SOURCE,
                                                 source),
                VI_SUCCESS)
          << TakeError(s.vi).second;
    };
    if (c.in_last_pass) {
      ASSERT_NO_FATAL_FAILURE(steps_on("LXI0"));
    }
    ASSERT_EQ(ZELKScanner_Initiate(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
    Taken before;
    if (c.in_last_pass) {
      for (int step = 0; step < 3; ++step) {
        sim::FireSource(s.harness.sim(), "LXI0");
        const Taken one = ReadReadings(s.vi, 1);
        ASSERT_EQ(one.status, VI_SUCCESS) << TakeError(s.vi).second;
        before.values.insert(before.values.end(), one.values.begin(), one.values.end());
      }
    } else {
      before = ReadReadings(s.vi, 10);
    }
    ASSERT_EQ(before.status, VI_SUCCESS) << TakeError(s.vi).second;
    ExpectChannels1And2InTurns(before.values);

    c.stop(s.harness);
    if (c.in_last_pass) sim::FireSource(s.harness.sim(), "LXI0");
    if (c.arms > 0) {
      EXPECT_EQ(ZELKScanner_WaitForScanComplete(s.vi, 10000), VI_SUCCESS) << TakeError(s.vi).second;
    }
    const Taken after = ReadReadings(s.vi, -1);
    EXPECT_EQ(after.status, ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
    EXPECT_TRUE(after.values.empty());
    const std::string text = TakeError(s.vi).second;
    EXPECT_NE(text.find("0x80074010 : The switch module in slot 3 stopped scanning while the DMM "
                        "went on (" +
                        std::string(c.cause)),
              std::string::npos)
        << text;
    EXPECT_EQ(ivic_test::QueuedErrors(s.vi),
              std::vector<ViInt32>{static_cast<ViInt32>(0x80074010)});
    // The DMM measures no more, and nothing it took is left to hand out.
    EXPECT_EQ(std::ranges::count(sim::RunningScanEngines(s.harness.sim()), kDmmNode), 0);
    ViInt32 waiting = -1;
    EXPECT_EQ(ZELKScanner_GetAttributeViInt32(s.vi, "", ZELKSCANNER_ATTR_FIFO_COUNT, &waiting),
              VI_SUCCESS);
    EXPECT_EQ(waiting, 0);

    EXPECT_EQ(ZELKScanner_Abort(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
    if (c.in_last_pass) {
      ASSERT_NO_FATAL_FAILURE(steps_on("Immediate"));
    }
    ASSERT_EQ(ZELKScanner_Initiate(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
    const Taken again = ReadReadings(s.vi, 4);
    EXPECT_EQ(again.status, VI_SUCCESS) << TakeError(s.vi).second;
    EXPECT_EQ(again.values.size(), 4u);
    ExpectChannels1And2InTurns(again.values);
  }
}

// What this session does to its scan ends the watch of the switch modules: after its abort, or
// its reset, every reading that comes out is its step's, and a Read that then finds no reading
// reports its own time-out, queued alone: the multiplexer that no longer scans is no module
// stopped by itself.
TEST(UnroutedReadingsTest, ThisSessionsAbortOrResetEndsTheWatch) {
  struct Case {
    const char* name;
    ViStatus (*stop)(ViSession);
  };
  for (const Case& c : {Case{"an abort", ZELKScanner_Abort}, Case{"a reset", ZELKScanner_reset}}) {
    SCOPED_TRACE(c.name);
    ScanSession s(0);
    ASSERT_EQ(ZELKScanner_Initiate(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
    const Taken before = ReadReadings(s.vi, 10);
    ASSERT_EQ(before.status, VI_SUCCESS) << TakeError(s.vi).second;
    ASSERT_EQ(c.stop(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
    const Taken waiting = ReadWaiting(s.vi);
    EXPECT_EQ(waiting.status, VI_SUCCESS) << TakeError(s.vi).second;
    std::vector<double> all = before.values;
    all.insert(all.end(), waiting.values.begin(), waiting.values.end());
    ExpectChannels1And2InTurns(all);

    const Taken none = ReadReadings(s.vi, 1, 300);
    EXPECT_EQ(none.status, ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
    EXPECT_TRUE(none.values.empty());
    EXPECT_EQ(TakeError(s.vi).second, "ZELKScanner: Max Time Exceeded.");
    EXPECT_EQ(ivic_test::QueuedErrors(s.vi),
              std::vector<ViInt32>{static_cast<ViInt32>(0x80020001)});
  }
}

// A switch module that the list does not name routes nothing the DMM measures: when another
// program stops it, the reads go on, each reading its step's.
TEST(UnroutedReadingsTest, AModuleTheListDoesNotNameMayStop) {
  constexpr int kRelayNode = 5;
  ScanSession s(0);
  ASSERT_EQ(ZELKScanner_Initiate(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
  const Taken before = ReadReadings(s.vi, 10);
  ASSERT_EQ(before.status, VI_SUCCESS) << TakeError(s.vi).second;
  AbortFromAnotherProgram(s.harness.address(), kRelayNode);
  const Taken after = ReadReadings(s.vi, 10);
  EXPECT_EQ(after.status, VI_SUCCESS) << TakeError(s.vi).second;
  std::vector<double> all = before.values;
  all.insert(all.end(), after.values.begin(), after.values.end());
  EXPECT_EQ(all.size(), 20u);
  ExpectChannels1And2InTurns(all);
  EXPECT_EQ(ZELKScanner_Abort(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
}

// The question that goes with a read's request for readings is refused: that read fails with the
// refusal, and the readings its request took are held, not lost: they come out after the abort.
TEST(UnroutedReadingsTest, ARefusedQuestionFailsTheReadAndLosesNoReading) {
  ScanSession s(0);
  ASSERT_EQ(ZELKScanner_Initiate(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
  const Taken before = ReadReadings(s.vi, 10);
  ASSERT_EQ(before.status, VI_SUCCESS) << TakeError(s.vi).second;
  s.harness.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                             .WithStatus(static_cast<std::int32_t>(0x8000800B))
                             .OnNode(kMuxNode)
                             .OnCode(sim::code::kScanStatus));
  const Taken refused = ReadReadings(s.vi, 10);
  EXPECT_EQ(refused.status, ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
  EXPECT_TRUE(refused.values.empty());
  EXPECT_NE(TakeError(s.vi).second.find("0x8000800b"), std::string::npos);
  EXPECT_EQ(ZELKScanner_Abort(s.vi), VI_SUCCESS) << TakeError(s.vi).second;
  const Taken after = ReadWaiting(s.vi);
  EXPECT_EQ(after.status, VI_SUCCESS) << TakeError(s.vi).second;
  std::vector<double> all = before.values;
  all.insert(all.end(), after.values.begin(), after.values.end());
  ExpectChannels1And2InTurns(all);
  EXPECT_EQ(all.size(), MeasuredSteps(s.harness));
}

}  // namespace
}  // namespace unrouted_readings_sim_test
