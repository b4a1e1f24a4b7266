// The scanner state over the real switch, DMM and system sub-drivers on one session connected to
// the simulated mainframe: which sub-drivers come up, the reset on the wire, and the routing
// values the scans must agree on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libzelk/status/status.h"
#include "tests/scanner/scanner_rig.h"
#include "tests/support/thrown.h"

namespace scanner_test {
namespace {

using testing_support::Thrown;


TEST(ScannerStateTest, SubDriversComeUpForTheModulesTheSessionHolds) {
  struct Case {
    std::string driver_setup;
    bool switch_in_use, dmm_in_use, system_in_use;
  };
  const std::vector<Case> cases = {
      {"", true, true, true},
      {"slots=(3-5)", true, false, false},
      {"slots=(2)", false, true, false},
      {"slots=(1,2)", false, true, true},
  };
  for (const Case& c : cases) {
    ScannerRig rig(sim::DefaultMainframe(), c.driver_setup);
    ASSERT_EQ(rig.state_.InitializeSubDrivers(false), 0) << c.driver_setup;
    EXPECT_EQ(rig.state_.IsSwitchInUse(), c.switch_in_use) << c.driver_setup;
    EXPECT_EQ(rig.state_.IsDmmInUse(), c.dmm_in_use) << c.driver_setup;
    EXPECT_EQ(rig.state_.IsSystemInUse(), c.system_in_use) << c.driver_setup;

    EXPECT_EQ(rig.state_.CloseSubDrivers(), 0) << c.driver_setup;
    EXPECT_FALSE(rig.state_.IsSwitchInUse()) << c.driver_setup;
    EXPECT_FALSE(rig.state_.IsDmmInUse()) << c.driver_setup;
    EXPECT_FALSE(rig.state_.IsSystemInUse()) << c.driver_setup;
  }
}

TEST(ScannerStateTest, ResetRoutesBothScansToTheStepHandshakeOnly) {
  ScannerRig rig;
  ASSERT_EQ(rig.state_.InitializeSubDrivers(false), 0);
  // Routing left over from an earlier user of the instrument.
  ASSERT_EQ(rig.state_.GetDmmScan().put_InitTrigger(1004), 0);
  ASSERT_EQ(rig.state_.GetSwitchScan().put_InitTrigger(1004), 0);
  rig.Forget();

  EXPECT_EQ(rig.state_.Reset(), 0);

  // kind -> the value both scans hold after the reset
  const std::vector<std::pair<std::int32_t, std::int32_t>> routing = {
      {1, 1}, {2, 0}, {3, 1}, {4, 1000}, {5, 1}};
  for (const auto& [kind, expected] : routing) {
    std::int32_t value = -1;
    EXPECT_EQ(rig.state_.GetScanSignal(kind, &value), 0) << kind;
    EXPECT_EQ(value, expected) << kind;
  }

  // The DMM: abort (refused while idle, and swallowed), reset, the route writes of its six
  // roles, then the input.
  const std::vector<std::uint32_t> dmm = rig.CodesTo(kDmmNode);
  ASSERT_GE(dmm.size(), 9u);
  EXPECT_EQ(dmm[0], 0x7FFF0015u);
  EXPECT_EQ(dmm[1], 0x7FFF000Fu);
  EXPECT_TRUE(std::all_of(dmm.begin() + 2, dmm.end() - 1,
                          [](std::uint32_t code) { return code == 0x7FFF0017u; }));
  EXPECT_EQ(dmm.back(), 0x0002008Cu);
  // Each switch module: reset first, route writes last.
  const std::vector<std::uint32_t> mux = rig.CodesTo(kMuxNode);
  ASSERT_FALSE(mux.empty());
  EXPECT_EQ(mux.front(), 0x7FFF000Fu);
  EXPECT_EQ(mux.back(), 0x7FFF0017u);
  EXPECT_EQ(rig.CodesTo(kSystemNode), std::vector<std::uint32_t>{0x30001});
  std::int32_t input = 0;
  EXPECT_EQ(rig.state_.GetDmmMeasurement().get_Input(&input), 0);
  EXPECT_EQ(input, 1000);
}

TEST(ScannerStateTest, ScanSignalIsTheValueOfTheScansInUse) {
  {
    ScannerRig rig;
    ASSERT_EQ(rig.state_.InitializeSubDrivers(true), 0);
    ASSERT_EQ(rig.state_.GetDmmScan().put_InitTrigger(1004), 0);
    std::int32_t value = 0;
    EXPECT_EQ(Thrown([&] { (void)rig.state_.GetScanSignal(1, &value); }), kErrScannerInconsistent);
    ASSERT_EQ(rig.state_.GetSwitchScan().put_InitTrigger(1004), 0);
    EXPECT_EQ(rig.state_.GetScanSignal(1, &value), 0);
    EXPECT_EQ(value, 1004);
    // An unknown kind is returned, not raised.
    EXPECT_EQ(rig.state_.GetScanSignal(7, &value), kErrUnknownError);
    EXPECT_EQ(value, 0);
  }
  {
    ScannerRig rig(sim::DefaultMainframe(), "slots=(2)");  // the DMM alone
    ASSERT_EQ(rig.state_.InitializeSubDrivers(true), 0);
    ASSERT_EQ(rig.state_.GetDmmScan().put_InitTrigger(1004), 0);
    std::int32_t value = 0;
    EXPECT_EQ(rig.state_.GetScanSignal(1, &value), 0);
    EXPECT_EQ(value, 1004);
  }
  {
    ScannerRig rig(sim::DefaultMainframe(), "slots=(1)");  // no scan at all
    ASSERT_EQ(rig.state_.InitializeSubDrivers(false), 0);
    std::int32_t value = 0;
    EXPECT_EQ(Thrown([&] { (void)rig.state_.GetScanSignal(4, &value); }), kErrNoAddInCard);
  }
}

TEST(ScannerStateTest, SignalLinesAndTriggerIds) {
  ScannerRig rig;
  std::string line;
  std::int32_t id = 0;
  EXPECT_EQ(rig.state_.GetSignalLine(3, &line), 0);
  EXPECT_EQ(line, "BPL0");
  EXPECT_EQ(rig.state_.GetSignalTriggerId(5, &id), 0);
  EXPECT_EQ(id, 1002);
  EXPECT_EQ(Thrown([&] { (void)rig.state_.GetSignalLine(7, &line); }), kErrUnknownError);
  EXPECT_EQ(line, "");
  EXPECT_EQ(Thrown([&] { (void)rig.state_.GetSignalTriggerId(0, &id); }), kErrUnknownError);
  EXPECT_EQ(id, 0);
}

}  // namespace
}  // namespace scanner_test
