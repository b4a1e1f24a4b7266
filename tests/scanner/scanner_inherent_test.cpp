// The scanner's inherent capabilities over a scanner state brought up on the simulator: the
// reset on the wire (with and without switch modules), the identity of each combination of
// sub-drivers, and the settings the scanner refuses or answers without the instrument.
#include "libzelk/scanner/scanner_inherent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/status/status.h"
#include "tests/scanner/facade_rig.h"
#include "tests/support/thrown.h"

namespace scanner_test {
namespace {

using testing_support::Thrown;

// System, DMM, multiplexer and the current-sense fixture, whose bus SBUS is a channel that scans
// route through.
sim::Mainframe WithScanBus() {
  return sim::ParseMainframe(R"({"model": "KQ5417", "slots": [
      {"type": "system", "model": "kq5417-9100"},
      {"type": "dmm", "model": "kq5417-6500"},
      {"type": "switch", "model": "kq5417-7713"},
      {"type": "switch", "model": "kq5417-7715"}]})",
                             "test mainframe", ZELK_SOURCE_DIR);
}

class Inherent : public FacadeRig {
 public:
  using FacadeRig::FacadeRig;

  // The codes of the errors the session's queue holds, oldest first.
  std::vector<std::int32_t> Queued() {
    std::vector<std::int32_t> codes;
    for (const ZELKException& e : session_.GetErrorManager().Queue()) codes.push_back(e.GetCode());
    return codes;
  }

  ImpScannerInherentCapabilityUtility utility_{&session_, &state_, nullptr};
  ImpScannerInherentCapabilityIdentity identity_{&session_, &state_};
  ImpScannerInherentDriverOperation operation_{&session_, &state_};
};

TEST(ScannerInherentTest, ResetSendsTheStateResetAloneAndRestoresScanConfigurationChannels) {
  Inherent rig("", WithScanBus());
  ImpSwitchChannels& channels = rig.state_.GetSwitchChannels();
  LibSwitchChannel& bus = *channels.get_Item("4!SBUS");
  ASSERT_EQ(bus.IsConfigurationChannel.Put(false), 0);
  // A failure left in the queue by an earlier call.
  EXPECT_EQ(Thrown([&] { (void)rig.state_.GetDmm().put_Function(7); }), ToStatus(0x80028003));
  ASSERT_FALSE(rig.Queued().empty());
  rig.Forget();

  ASSERT_EQ(rig.utility_.Reset(), 0);
  const std::vector<sim::RecordedRequest> by_utility = rig.All();
  EXPECT_TRUE(rig.Queued().empty());
  bool configuration = false;
  ASSERT_EQ(bus.IsConfigurationChannel.Get(&configuration), 0);
  EXPECT_TRUE(configuration);
  bool plain = true;
  ASSERT_EQ(channels.get_Item("4!CH1")->IsConfigurationChannel.Get(&plain), 0);
  EXPECT_FALSE(plain);

  // Nothing on the wire beyond the resets and routing of the sub-drivers.
  EXPECT_EQ(rig.state_.Reset(), 0);
  EXPECT_EQ(by_utility, rig.All());
  const auto reached = [&](int node, std::uint32_t code) {
    for (const sim::RecordedRequest& r : by_utility) {
      if (r.node == node && r.code == code) return true;
    }
    return false;
  };
  EXPECT_TRUE(reached(kDmmNode, 0x7FFF000F));  // the DMM's reset
  EXPECT_TRUE(reached(kMuxNode, 0x7FFF000F));  // a switch module's
}

TEST(ScannerInherentTest, ResetWithoutSwitchModulesResetsTheDmmAndSucceeds) {
  Inherent rig("slots=(1,2)");
  ASSERT_FALSE(rig.state_.IsSwitchInUse());
  ASSERT_EQ(rig.utility_.Reset(), 0);
  const std::vector<Sent> dmm = rig.Received(kDmmNode);
  ASSERT_GE(dmm.size(), 2u);
  EXPECT_EQ(dmm[0].code, 0x7FFF0015u);  // abort of the DMM scan
  EXPECT_EQ(dmm[1].code, 0x7FFF000Fu);  // reset
  EXPECT_EQ(dmm.back(), (Sent{0x0002008C, sim::Writer().I32(1000).bytes()}));
  EXPECT_TRUE(rig.Queued().empty());
}

TEST(ScannerInherentTest, UninitialisedRefusalsAndWhatNeedsNoInstrument) {
  Inherent rig;
  rig.state_.SetInitialized(false);
  (void)rig.session_.GetErrorManager().Report(kErrInvalidValue, "earlier");
  ASSERT_EQ(rig.Queued().size(), 1u);

  // The queue is emptied before the refusal, which is then all it holds.
  EXPECT_EQ(Thrown([&] { (void)rig.utility_.Reset(); }), kErrNotInitialized);
  EXPECT_EQ(rig.Queued(), std::vector<std::int32_t>{kErrNotInitialized});
  EXPECT_EQ(Thrown([&] { (void)rig.utility_.ResetWithDefaults(); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)rig.utility_.Disable(); }), kErrNotInitialized);

  // The self-test asks nothing and succeeds, whatever the state; either output may be missing.
  std::int32_t result = -1;
  std::string message = "left over";
  EXPECT_EQ(rig.utility_.SelfTest(&result, &message), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message, "");
  EXPECT_EQ(rig.utility_.SelfTest(nullptr, nullptr), 0);

  // Simulation cannot be changed, either way.
  for (bool simulate : {true, false}) {
    ZELKException thrown;
    EXPECT_EQ(Thrown([&] { (void)rig.operation_.Simulate.Put(simulate); }, &thrown),
              kErrMethodNotSupported);
    EXPECT_NE(thrown.GetMessage().find("ImpScannerInherentDriverOperation::put_Simulate"),
              std::string::npos)
        << thrown.GetMessage();
  }
  EXPECT_TRUE(rig.All().empty());
}

TEST(ScannerInherentTest, ResetWithDefaultsRestoresTheSessionSettingsAfterTheReset) {
  Inherent rig("slots=(1,2)");
  rig.session_.GetState().cache = false;
  rig.session_.GetState().range_check = false;
  ASSERT_EQ(rig.utility_.ResetWithDefaults(), 0);
  EXPECT_TRUE(rig.session_.GetState().cache);
  EXPECT_TRUE(rig.session_.GetState().range_check);
  EXPECT_FALSE(rig.Received(kDmmNode).empty());  // the reset ran
  EXPECT_EQ(rig.utility_.Disable(), 0);
  EXPECT_TRUE(rig.All().empty());
}

TEST(ScannerInherentTest, IdentityCombinesTheDmmAndTheSwitchModules) {
  // The sub-drivers' own texts: the DMM's from the module, the switch modules' from their
  // definitions.
  std::string dmm, switches;
  {
    Inherent rig;
    ASSERT_EQ(rig.state_.GetDmm().Identity->get_InstrumentModel(&dmm), 0);
    ASSERT_EQ(rig.state_.GetSwitch().Identity->get_SupportedInstrumentModels(&switches), 0);
    ASSERT_FALSE(dmm.empty() || switches.empty());
  }
  const std::string mux = "(3) KQ5417-7713 16-Channel Multiplexer";

  struct Case {
    std::string driver_setup;
    std::string model, supported;
  };
  const Case cases[] = {
      {"slots=(2,3)", dmm + ", " + mux, "kq5417-dmm," + switches},
      {"slots=(1,2)", dmm + ", ", "kq5417-dmm,"},  // the separator stays
      {"slots=(3)", mux, switches},
      {"slots=(1)", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver_setup);
    Inherent rig(c.driver_setup);
    LibInherentCapabilityIdentity& identity = rig.identity_;
    EXPECT_EQ(identity.InstrumentModel.GetString(), c.model);
    EXPECT_EQ(identity.SupportedInstrumentModels.GetString(), c.supported);
    EXPECT_EQ(identity.Description.GetString(), "Software driver for WYQ scanlist operations");
    EXPECT_EQ(identity.Identifier.GetString(), "ZELKScanner");
    EXPECT_EQ(identity.Vendor.GetString(), "WYQ Vezodudovid Corporation");
  }

  Inherent rig;
  rig.state_.SetInitialized(false);
  std::string model = "untouched";
  EXPECT_EQ(Thrown([&] { (void)rig.identity_.get_InstrumentModel(&model); }), kErrNotInitialized);
  EXPECT_EQ(model, "untouched");
}

}  // namespace
}  // namespace scanner_test
