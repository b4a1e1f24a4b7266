// The switch and DMM scan handlers over the real sub-drivers, compiling against the simulated
// mainframe with the current-sense fixture module in slot 3 and two configurations stored on the
// DMM: what the switch scan keeps and what the DMM module receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libzelk/scanner/scan_list_engine.h"
#include "libzelk/scanner/switch_dmm_handlers.h"
#include "libzelk/status/status.h"
#include "tests/scanner/scanner_rig.h"
#include "tests/support/thrown.h"

namespace scanner_test {
namespace {

using testing_support::Thrown;


// The default chassis with the current-sense fixture in place of the multiplexer in slot 3.
sim::Mainframe FixtureMainframe() {
  sim::Mainframe mainframe = sim::DefaultMainframe();
  sim::ModuleDescription fixture;
  fixture.type = sim::kSwitch;
  fixture.model = "kq5417-7715";
  EXPECT_TRUE(sim::AddBuiltinDefinition(fixture));
  mainframe.slots[2] = fixture;
  return mainframe;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::size_t Separators(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == ';' || c == '/'; }));
}

// The handlers of the DMM (slot 2) and the fixture (slot 3) and an engine over them, on a
// session whose sub-drivers are up; VOLTS (DC volts) and AMPS (DC current) are stored.
class ScanHandlersSimTest : public ::testing::Test {
 protected:
  explicit ScanHandlersSimTest(const std::string& driver_setup = "")
      : rig_(FixtureMainframe(), driver_setup) {
    EXPECT_EQ(rig_.state_.InitializeSubDrivers(true), 0);
    if (rig_.state_.IsDmmInUse()) {
      ImpDmm& dmm = rig_.state_.GetDmm();
      EXPECT_EQ(dmm.put_Function(1), 0);
      EXPECT_EQ(rig_.state_.GetDmmConfiguration().Save("VOLTS"), 0);
      EXPECT_EQ(dmm.put_Function(3), 0);
      EXPECT_EQ(rig_.state_.GetDmmConfiguration().Save("AMPS"), 0);
    }
    rig_.Forget();
  }

  // The list the switch scan keeps for its next start.
  std::string SwitchList() {
    std::string text;
    EXPECT_EQ(rig_.state_.GetSwitchScan().get_List(&text), 0);
    return text;
  }
  // The list the DMM uploaded last, and the steps the DMM module holds.
  std::string DmmList() {
    std::string text;
    EXPECT_EQ(rig_.state_.GetDmmScan().get_List(&text), 0);
    return text;
  }
  int DmmSteps() {
    int steps = 0;
    rig_.sim().Inspect(
        [&](const sim::Instrument& i) { steps = i.nodes[kDmmNode].scan_list.steps(); });
    return steps;
  }
  std::vector<std::uint32_t> DmmCodes() { return rig_.CodesTo(kDmmNode); }

  ScannerRig rig_;
  scanner::dmmScanHandler dmm_{rig_.state_.GetDmmTarget()};
  scanner::switchDmmScanHandler switch_{rig_.state_.GetSwitchTarget(), rig_.state_.GetDmmTarget(),
                                        dmm_};
  scanner::ScanListEngine engine_{rig_.session_, &rig_.state_, {{2, &dmm_}, {3, &switch_}}};
};

TEST_F(ScanHandlersSimTest, MeasurementsCompileIntoSwitchAndDmmListsOfEqualLength) {
  ASSERT_EQ(engine_.SetList("|3!CH1=VOLTS,3!CH2=VOLTS/|3!CUR1=AMPS"), 0);
  const std::int32_t steps = engine_.GetStepCounter();
  ASSERT_EQ(engine_.Download(), 0);

  const std::string switch_list = SwitchList();
  const std::string dmm_list = DmmList();
  EXPECT_EQ(Separators(switch_list), static_cast<std::size_t>(steps)) << switch_list;
  EXPECT_EQ(Separators(dmm_list), static_cast<std::size_t>(steps)) << dmm_list;
  EXPECT_EQ(DmmSteps(), steps) << dmm_list;
  // The repeated configuration goes out once, each channel is measured once.
  EXPECT_EQ(Occurrences(dmm_list, "VOLTS"), 1u) << dmm_list;
  EXPECT_EQ(Occurrences(dmm_list, "AMPS"), 1u) << dmm_list;
  EXPECT_EQ(Occurrences(dmm_list, "MEAS"), 3u) << dmm_list;
  // The current-only channel: shorted at the start, opened for its measurement, shorted again.
  EXPECT_EQ(switch_list.rfind("3!CUR1I->3!CUR1L", 0), 0u) << switch_list;
  EXPECT_EQ(Occurrences(switch_list, "~3!CUR1I->3!CUR1L"), 1u) << switch_list;
  EXPECT_EQ(Occurrences(switch_list, "3!CUR1->3!DCI"), 2u) << switch_list;  // and its release

  // Unchanged lists are not sent again; the next list starts with the short once more.
  rig_.Forget();
  ASSERT_EQ(engine_.Download(), 0);
  EXPECT_TRUE(DmmCodes().empty());
  ASSERT_EQ(engine_.SetList("|3!CH1=VOLTS/|3!CH2=VOLTS"), 0);
  ASSERT_EQ(engine_.Download(), 0);
  EXPECT_EQ(Occurrences(SwitchList(), "3!CUR1I->3!CUR1L"), 1u) << SwitchList();
  EXPECT_EQ(Occurrences(DmmList(), "VOLTS"), 1u) << DmmList();
}

TEST_F(ScanHandlersSimTest, EntriesThatCannotCompileFailWithTheirCode) {
  struct Case {
    std::string setup, sweep;
    std::int32_t status;
  };
  const std::vector<Case> cases = {
      {"", "3!CH1", kErrScanListFormat},                 // no configuration
      {"", "3!CH9=VOLTS", kErrUnknownChannelName},       // no such channel
      {"3!CH1->3!NOWHERE", "", kErrUnknownChannelName},  // setup path to nowhere
      {"3!CH1", "", kErrUnknownChannelName},             // setup entry without a path
      {"", "3!CH1=MISSING", kDmmConfigurationMissing},   // not stored on the DMM
      {"", "5!K1_COM=VOLTS", kErrSlotNotPopulated},      // no handler for slot 5 here
      {"", "CH1=VOLTS", kErrScanListFormat},             // no slot
      {"", "`3!CH1=VOLTS", kErrScanListFormat},
  };
  ASSERT_EQ(engine_.Add("", "3!CH1=VOLTS"), 0);
  const std::string list = engine_.GetListText();
  for (const Case& c : cases) {
    EXPECT_EQ(Thrown([&] { (void)engine_.Add(c.setup, c.sweep); }), c.status)
        << c.setup << "|" << c.sweep;
  }
  // None of them left anything behind: the lists are those of the one good step.
  EXPECT_EQ(engine_.GetListText(), list);
  ASSERT_EQ(engine_.Download(), 0);
  EXPECT_EQ(DmmList(), "VOLTS;MEAS;;/") << DmmList();
}

TEST_F(ScanHandlersSimTest, EntryOfTheDmmSlotIsAMeasurementOfItsOwn) {
  ASSERT_EQ(engine_.SetList("|3!CH1=VOLTS,2!MEAS/|~2!AMPS"), 0);
  ASSERT_EQ(engine_.Download(), 0);
  const std::string dmm_list = DmmList();
  EXPECT_EQ(Occurrences(dmm_list, "2!"), 0u) << dmm_list;
  EXPECT_EQ(Occurrences(dmm_list, "MEAS"), 2u) << dmm_list;
  EXPECT_EQ(Occurrences(dmm_list, "AMPS"), 1u) << dmm_list;
  EXPECT_EQ(DmmSteps(), engine_.GetStepCounter());
}

// The fixture alone: no DMM in use.
class SwitchOnlyScanTest : public ScanHandlersSimTest {
 protected:
  SwitchOnlyScanTest() : ScanHandlersSimTest("slots=(3)") {}
};

TEST_F(SwitchOnlyScanTest, PathsDownloadWithoutTheDmmAndMeasurementsAreRefused) {
  ASSERT_FALSE(rig_.state_.IsDmmInUse());
  EXPECT_EQ(Thrown([&] { (void)engine_.Add("", "3!CH1=VOLTS"); }), kErrScanListNoDmm);
  ASSERT_EQ(engine_.Add("3!CH1->3!SBUS", ""), 0);
  ASSERT_EQ(engine_.Download(), 0);
  EXPECT_NE(SwitchList().find("3!CH1->3!SBUS"), std::string::npos) << SwitchList();
  // A cleared list is the switch scan's own refusal, not a failure of the absent DMM.
  engine_.Reset();
  EXPECT_EQ(Thrown([&] { (void)engine_.Download(); }), kErrNoScanList);
}

}  // namespace
}  // namespace scanner_test
