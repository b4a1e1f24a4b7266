// A list run again is exactly the list the program wrote: however many starts came before, after
// a configuration it names was saved again (by this session or by another program, with other
// settings or the same) and after a reset, every module is sent a list of as many steps as the
// scan list compiles to. So the DMM measures at the switch step each entry was written for, in
// every pass, and a scan on software triggers ends after steps x arm count triggers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "tests/ivic/sim_session.h"

namespace {

using ivic_test::TakeError;

// Every node of the default chassis that is sent a scan list: the DMM and the switch modules.
constexpr int kListNodes[] = {2, 3, 4, 5, 7, 8};

// A step that closes a matrix crosspoint of slot 4 for its measurement and one that opens it, so
// that a switch step run out of place shows in the readings: zelk-sim's DMM reads 30016 + n for
// channel CHn of slot 3 routed, and 40000 and more (or 50011) when it measures at another step.
struct Step {
  const char* setup;
  const char* sweep;
  double reading;
};
const std::vector<Step> kSteps = {{"4!R1->4!C1", "3!CH1=PRB", 30017},
                                  {"~4!R1->4!C1", "3!CH2=PRB", 30018}};
const Step kAddedStep = {"", "3!CH3=PRB", 30019};

// What a run gave: every reading (the channel it measured) in order, the time from the run's
// first reading to each, in whole instrument steps (1 ms each), and the steps of each node's list.
// The spacing, not the stamps: when the run began on the instrument's clock is no part of the list.
struct Outcome {
  std::vector<double> values;
  std::vector<long long> spacing;
  std::vector<int> list_steps;
};

// A session opened with a reset that saved PRB (DC volts on the 10 V range), and another program
// on the same mainframe, opened after it without a reset (after which this one resets to scan).
class RunAgainRig : public ivic_test::TwoPrograms {
 public:
  RunAgainRig() : TwoPrograms([](ViSession session) { SavesPrb(session, 10.0, false); }) {}

  // `session` saves PRB as DC volts on `range`, in place of the PRB saved before when `again`.
  static void SavesPrb(ViSession session, double range, bool again) {
    if (again) {
      EXPECT_EQ(ZELKScanner_DmmConfigurationDelete(session, "PRB"), VI_SUCCESS)
          << TakeError(session).second;
    }
    EXPECT_EQ(ZELKScanner_Configure(session, ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS, range, 1e-6),
              VI_SUCCESS)
        << TakeError(session).second;
    EXPECT_EQ(ZELKScanner_DmmConfigurationSave(session, "PRB"), VI_SUCCESS)
        << TakeError(session).second;
  }

  void Adds(const Step& step) {
    EXPECT_EQ(ZELKScanner_Add(vi, step.setup, step.sweep), VI_SUCCESS) << TakeError(vi).second;
  }
  // The passes and the trigger of the next run (a reset sets them back to 1 and "Immediate").
  void Arms(ViInt32 arm_count, const char* trigger_source) {
    EXPECT_EQ(ZELKScanner_SetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT, arm_count),
              VI_SUCCESS)
        << TakeError(vi).second;
    EXPECT_EQ(ZELKScanner_SetAttributeViString(vi, "", ZELKSCANNER_ATTR_SYSTEM_TRIGGER_SOURCE,
                                               trigger_source),
              VI_SUCCESS)
        << TakeError(vi).second;
  }

  // The list started on immediate triggers, passing `arm_count` times, waited for and read whole.
  Outcome Runs(ViInt32 arm_count) {
    Arms(arm_count, "Immediate");
    EXPECT_EQ(ZELKScanner_Initiate(vi), VI_SUCCESS) << TakeError(vi).second;
    EXPECT_EQ(ZELKScanner_WaitForScanComplete(vi, 10000), VI_SUCCESS) << TakeError(vi).second;
    return Readings();
  }

  // The readings waiting, and each node's list as it is held now.
  Outcome Readings() {
    constexpr ViInt32 kSize = 64;
    ViReal64 values[kSize], seconds[kSize], fractions[kSize];
    ViInt32 counts[3] = {0, 0, 0};
    Outcome run;
    EXPECT_EQ(ZELKScanner_Read(vi, 1000, -1, kSize, values, &counts[0], kSize, seconds, &counts[1],
                               kSize, fractions, &counts[2]),
              VI_SUCCESS)
        << TakeError(vi).second;
    for (ViInt32 i = 0; i < counts[0]; ++i) {
      run.values.push_back(values[i]);
      run.spacing.push_back(
          std::llround((seconds[i] - seconds[0] + fractions[i] - fractions[0]) * 1000));
    }
    for (const int node : kListNodes)
      run.list_steps.push_back(harness_.sim().ScanListOf(node).steps());
    return run;
  }

  // An attribute of the running scan: its value, or its status when the read fails.
  ViInt32 Attribute(ViAttr attribute) {
    ViInt32 value = -1;
    const ViStatus status = ZELKScanner_GetAttributeViInt32(vi, "", attribute, &value);
    return status == VI_SUCCESS ? value : status;
  }
};

// The readings of `arm_count` passes through `steps`, in order.
std::vector<double> Passes(const std::vector<Step>& steps, int arm_count) {
  std::vector<double> values;
  for (int pass = 0; pass < arm_count; ++pass) {
    for (const Step& step : steps) values.push_back(step.reading);
  }
  return values;
}

// What comes between two runs of the list.
using Between = std::function<void(RunAgainRig&)>;
const Between kNothing = [](RunAgainRig&) {};
const Between kThisSavesAgain = [](RunAgainRig& r) { RunAgainRig::SavesPrb(r.vi, 100.0, true); };
const Between kThisSavesAlike = [](RunAgainRig& r) { RunAgainRig::SavesPrb(r.vi, 10.0, true); };
const Between kOtherSavesAgain = [](RunAgainRig& r) {
  RunAgainRig::SavesPrb(r.other, 100.0, true);
};
const Between kReset = [](RunAgainRig& r) {
  EXPECT_EQ(ZELKScanner_reset(r.vi), VI_SUCCESS) << TakeError(r.vi).second;
};

// Run again after a save, a reset, or several runs, every reading of every pass is the one its
// step was written for, spaced as those of the same list compiled afresh, and every node holds a
// list of as many steps as that list's.
TEST(ListRunAgainTest, EveryPassOfAListRunAgainMeasuresAtTheStepsTheProgramWrote) {
  constexpr int kArmCount = 3;
  struct Case {
    const char* what;
    int runs_before;
    Between between;
    bool adds_a_step = false;  // a step added after the change
  };
  const Case cases[] = {
      {"nothing between, another program open", 1, kNothing},
      {"saved again by this session, on another range", 1, kThisSavesAgain},
      {"saved again by this session, alike", 1, kThisSavesAlike},
      {"saved again by another program", 1, kOtherSavesAgain},
      {"three runs, then saved again by another program", 3, kOtherSavesAgain},
      {"a reset", 1, kReset},
      {"three runs, then a reset", 3, kReset},
      {"a step added after a run", 1, kNothing, true},
      {"saved again, then a step added", 2, kOtherSavesAgain, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunAgainRig r;
    std::vector<Step> steps = kSteps;
    for (const Step& step : steps) r.Adds(step);
    for (int run = 0; run < c.runs_before; ++run) {
      EXPECT_EQ(r.Runs(kArmCount).values, Passes(steps, kArmCount)) << "run " << run + 1;
    }
    c.between(r);
    if (c.adds_a_step) {
      r.Adds(kAddedStep);
      steps.push_back(kAddedStep);
    }
    const Outcome again = r.Runs(kArmCount);
    EXPECT_EQ(again.values, Passes(steps, kArmCount));

    // The same steps written afresh: the spacing and the lists the run again has to match.
    ASSERT_EQ(ZELKScanner_Clear(r.vi), VI_SUCCESS) << TakeError(r.vi).second;
    for (const Step& step : steps) r.Adds(step);
    const Outcome afresh = r.Runs(kArmCount);
    EXPECT_EQ(afresh.values, Passes(steps, kArmCount));
    EXPECT_EQ(again.spacing, afresh.spacing);
    EXPECT_EQ(again.list_steps, afresh.list_steps);
  }
}

// On software triggers a list of two steps run twice ends after its fourth trigger, with four
// readings, and reports its step and pass as the first run of the list does: also when it runs
// again after a reset or after a configuration it names was saved again.
TEST(ListRunAgainTest, ASoftwareTriggeredListRunAgainEndsAfterTheTriggersItsStepsNeed) {
  constexpr int kArmCount = 2;
  // After each trigger, once the step it lets run has ended: the list step the instrument
  // reports and the passes complete; after the last the scan has ended.
  struct Report {
    ViInt32 step;
    ViInt32 passes;
  };
  const Report kReports[] = {{0, 0}, {1, 1}, {0, 1}};
  const struct {
    const char* what;
    Between between;
  } cases[] = {
      {"nothing between", kNothing},
      {"a reset", kReset},
      {"saved again by another program", kOtherSavesAgain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunAgainRig r;
    for (const Step& step : kSteps) r.Adds(step);
    const auto runs = [&](const char* run) {
      SCOPED_TRACE(run);
      r.Arms(kArmCount, "Software");
      ASSERT_EQ(ZELKScanner_Initiate(r.vi), VI_SUCCESS) << TakeError(r.vi).second;
      const int triggers = static_cast<int>(kSteps.size()) * kArmCount;
      for (int trigger = 1; trigger <= triggers; ++trigger) {
        ASSERT_EQ(ZELKScanner_SendSoftwareTrigger(r.vi), VI_SUCCESS)
            << "trigger " << trigger << ": " << TakeError(r.vi).second;
        if (trigger == triggers) break;
        const Report expected = kReports[trigger - 1];
        // The step the trigger lets run ends on the instrument's own time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Report got{};
        ViInt32 readings = 0;
        for (;;) {
          readings = r.Attribute(ZELKSCANNER_ATTR_FIFO_COUNT);
          got = {r.Attribute(ZELKSCANNER_ATTR_CURRENT_SCAN_STEP),
                 r.Attribute(ZELKSCANNER_ATTR_CURRENT_ARM_COUNT)};
          const bool waits = r.Attribute(ZELKSCANNER_ATTR_SCAN_STATE) ==
                             ZELKSCANNER_VAL_SCAN_STATE_WAITING_FOR_TRIGGER;
          if ((waits && readings == trigger && got.step == expected.step &&
               got.passes == expected.passes) ||
              std::chrono::steady_clock::now() > deadline) {
            break;
          }
          std::this_thread::yield();
        }
        EXPECT_EQ(readings, trigger) << "after trigger " << trigger;
        EXPECT_EQ(got.step, expected.step) << "after trigger " << trigger;
        EXPECT_EQ(got.passes, expected.passes) << "after trigger " << trigger;
      }
      // No trigger more: the scan ends on its own.
      EXPECT_EQ(ZELKScanner_WaitForScanComplete(r.vi, 10000), VI_SUCCESS) << TakeError(r.vi).second;
      ViBoolean scanning = VI_TRUE;
      EXPECT_EQ(
          ZELKScanner_GetAttributeViBoolean(r.vi, "", ZELKSCANNER_ATTR_IS_SCANNING, &scanning),
          VI_SUCCESS);
      EXPECT_EQ(scanning, VI_FALSE);
      EXPECT_EQ(r.Readings().values, Passes(kSteps, kArmCount));
    };
    runs("the first run");
    c.between(r);
    runs("the run again");
  }
}

}  // namespace
