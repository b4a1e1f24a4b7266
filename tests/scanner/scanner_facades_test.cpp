// The scanner's DMM and switch facades over a scanner state brought up on the simulated
// mainframe: each DMM property reaches exactly its own DMM request, and the switch channel
// registry is filled once, with short names for a single slot.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libzelk/scanner/scanner_dmm.h"
#include "libzelk/scanner/scanner_switch.h"
#include "libzelk/status/status.h"
#include "sim/wire.h"
#include "tests/scanner/facade_rig.h"
#include "tests/support/thrown.h"

namespace scanner_test {
namespace {

using sim::Bytes;
using testing_support::Thrown;

// Expected payloads are built with the simulator's own writer, so the tables below give values and
// leave the byte layout to it.
Bytes I32(std::int32_t v) { return sim::Writer().I32(v).bytes(); }
Bytes F64(double v) { return sim::Writer().F64(v).bytes(); }
Bytes F32(float v) { return sim::Writer().F32(v).bytes(); }

// The facades on a scanner state brought up on the simulator.
class Facades : public FacadeRig {
 public:
  using FacadeRig::FacadeRig;

  // Both facades keep to the base class's session and state, which are constructed before these
  // members and destroyed after them.
  ImpScannerDmm dmm_{&session_, &state_};
  ImpScannerSwitch switch_{&session_, &state_};
};

// ---- DMM facade ----

// A property reached through one of the facade tree's delegates, its values carried as doubles.
struct Setting {
  // Doubles hold every 32-bit integer, float and bool exactly, so one signature serves all the
  // property types in the table.
  std::function<std::int32_t(LibScannerDmm&, double)> put;
  std::function<std::int32_t(LibScannerDmm&, double*)> get;
};

// Takes a function that finds the delegate, not the delegate itself, so a Setting can be built
// before any facade exists and is applied to whichever one is passed in. Target and Value are
// deduced from the function's return type.
template <typename Target, typename Value>
Setting Of(const PropertyDelegate<Target, Value>& (*delegate)(LibScannerDmm&)) {
  Setting setting;
  setting.get = [delegate](LibScannerDmm& dmm, double* out) {
    Value value{};
    const std::int32_t status = delegate(dmm).Get(&value);
    *out = static_cast<double>(value);
    return status;
  };
  // The cast narrows the table's double to the property's type before the call: 1 becomes true for
  // a bool, and 0.1 becomes 0.1f for a float.
  setting.put = [delegate](LibScannerDmm& dmm, double v) {
    return delegate(dmm).Put(static_cast<Value>(v));
  };
  return setting;
}

// The unary plus turns the lambda into a function pointer, which template deduction in Of needs.
// The reference return type matters too, since plain auto would return a copy of the delegate and
// no longer match Of's parameter.
#define ZELK_DELEGATE(path) Of(+[](LibScannerDmm & d) -> const auto& { return path; })

struct PropertyRow {
  const char* name;
  Setting setting;
  std::uint32_t get_code;  // the put's code is the next one
  double value;
  Bytes wire;                       // the put's argument bytes
  std::optional<double> read_back;  // what a get gives afterwards (unset: not stored)
};

TEST(ScannerDmmFacadeTest, EachPropertySendsItsOwnRequestAndReadsBack) {
  // Two kinds of row need care. The bool travels as the single byte 0xFF and has no read-back
  // value. Limit High is put as 0.1 but passes through a float, so the value expected back is 0.1f
  // widened to double, which is not equal to 0.1.
  const PropertyRow rows[] = {
      {"Function", ZELK_DELEGATE(d.Function), 0x00020002, 101, I32(101), 101},
      {"Range", ZELK_DELEGATE(d.Range), 0x00020006, 100.0, F64(100.0), 100.0},
      {"Resolution", ZELK_DELEGATE(d.Resolution), 0x00020008, 1e-6, F64(1e-6), 1e-6},
      {"FunctionOption", ZELK_DELEGATE(d.FunctionOption), 0x00020004, 1007, I32(1007), 1007},
      {"RangeChangeDelay", ZELK_DELEGATE(d.RangeChangeDelay), 0x00020021, 0.5, F64(0.5), 0.5},
      {"AC FrequencyMax", ZELK_DELEGATE(d.AC->FrequencyMax), 0x0002000A, 300000.0, F64(300000.0),
       300000.0},
      {"AC FrequencyMin", ZELK_DELEGATE(d.AC->FrequencyMin), 0x0002000C, 20.0, F64(20.0), 20.0},
      {"Advanced AutoZero", ZELK_DELEGATE(d.Advanced->AutoZero), 0x00020012, 2, I32(2), 2},
      {"Advanced PowerlineFrequency", ZELK_DELEGATE(d.Advanced->PowerlineFrequency), 0x00020014,
       60.0, F64(60.0), 60.0},
      {"Frequency VoltageRange", ZELK_DELEGATE(d.Frequency->VoltageRange), 0x00020034, 100.0,
       F64(100.0), 100.0},
      {"Temperature TransducerType", ZELK_DELEGATE(d.Temperature->TransducerType), 0x00020059, 2,
       I32(2), 2},
      {"Temperature IsReferenceJunction", ZELK_DELEGATE(d.Temperature->IsReferenceJunction),
       0x0002002F, 1, Bytes{0xFF}, std::nullopt},
      {"RTD Alpha", ZELK_DELEGATE(d.Temperature->RTD->Alpha), 0x0002006B, 0.00392, F64(0.00392),
       0.00392},
      {"RTD Beta", ZELK_DELEGATE(d.Temperature->RTD->Beta), 0x0002006D, 0.0, F64(0.0), 0.0},
      {"RTD Delta", ZELK_DELEGATE(d.Temperature->RTD->Delta), 0x0002006F, 1.5, F64(1.5), 1.5},
      {"RTD Resistance", ZELK_DELEGATE(d.Temperature->RTD->Resistance), 0x00020071, 1000.0,
       F64(1000.0), 1000.0},
      {"RTD Type", ZELK_DELEGATE(d.Temperature->RTD->Type), 0x00020069, 1100, I32(1100), 1100},
      {"Thermistor Resistance", ZELK_DELEGATE(d.Temperature->Thermistor->Resistance), 0x0002005B,
       2252.0, F64(2252.0), 2252.0},
      {"Thermistor A", ZELK_DELEGATE(d.Temperature->Thermistor->A), 0x0002005D, 1.2e-3, F64(1.2e-3),
       1.2e-3},
      {"Thermistor B", ZELK_DELEGATE(d.Temperature->Thermistor->B), 0x0002005F, 2.2e-4, F64(2.2e-4),
       2.2e-4},
      {"Thermistor C", ZELK_DELEGATE(d.Temperature->Thermistor->C), 0x00020061, 8.5e-8, F64(8.5e-8),
       8.5e-8},
      {"Thermocouple FixedRefJunction",
       ZELK_DELEGATE(d.Temperature->Thermocouple->FixedRefJunction), 0x00020063, 23.5, F64(23.5),
       23.5},
      {"Thermocouple RefJunctionType", ZELK_DELEGATE(d.Temperature->Thermocouple->RefJunctionType),
       0x00020065, 2, I32(2), 2},
      {"Thermocouple Type", ZELK_DELEGATE(d.Temperature->Thermocouple->Type), 0x00020067, 6, I32(6),
       6},
      {"Trigger Delay", ZELK_DELEGATE(d.Trigger->Delay), 0x00020073, 0.25, F64(0.25), 0.25},
      {"Math Factor", ZELK_DELEGATE(d.Math->Factor), 0x00020036, 3.5, F64(3.5), 3.5},
      {"Math Offset", ZELK_DELEGATE(d.Math->Offset), 0x00020038, -1.25, F64(-1.25), -1.25},
      // Single floats on the wire.
      {"Limit High", ZELK_DELEGATE(d.Limit->High), 0x00020040, 0.1, F32(0.1f),
       static_cast<double>(0.1f)},
      {"Limit Low", ZELK_DELEGATE(d.Limit->Low), 0x00020042, -2.5, F32(-2.5f), -2.5},
      {"Limit Dest", ZELK_DELEGATE(d.Limit->Dest), 0x00020044, 1007, I32(1007), 1007},
  };
  Facades rig;
  LibScannerDmm& dmm = rig.dmm_;
  for (const PropertyRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.setting.put(dmm, row.value), kSuccess);
    // Received gives just what arrived since the previous call, so each comparison covers one
    // operation. For Function, the put must send 0x00020003 with the bytes of 101, and the get
    // below must send 0x00020002 with no argument.
    EXPECT_EQ(rig.Received(kDmmNode), (std::vector<Sent>{{row.get_code + 1, row.wire}}));
    // No row uses -99, so a get that reports success without writing its output fails the
    // comparison.
    double read = -99;
    ASSERT_EQ(row.setting.get(dmm, &read), kSuccess);
    EXPECT_EQ(rig.Received(kDmmNode), (std::vector<Sent>{{row.get_code, {}}}));
    if (row.read_back) {
      EXPECT_EQ(read, *row.read_back);
    }
  }
}

TEST(ScannerDmmFacadeTest, ReadOnlyPropertiesAndMethodsReachTheirRequests) {
  Facades rig;
  LibScannerDmm& dmm = rig.dmm_;
  double aperture = -1;
  std::int32_t units = -1;
  ASSERT_EQ(dmm.Advanced->ApertureTime.Get(&aperture), kSuccess);
  ASSERT_EQ(dmm.Advanced->ApertureTimeUnits.Get(&units), kSuccess);
  EXPECT_EQ(rig.Received(kDmmNode), (std::vector<Sent>{{0x0002000E, {}}, {0x00020010, {}}}));
  EXPECT_EQ(aperture, 0.1);
  // Refused by a returned status, where the calls on an absent DMM further down throw. Any request
  // it sent would turn up in the first method's list below and fail that comparison.
  EXPECT_EQ(dmm.Advanced->ApertureTime.Put(0.5), kErrReadOnlyProperty);

  // The methods, each sending its settings in its own order.
  struct Method {
    const char* name;
    std::function<std::int32_t()> call;
    // Compared as a whole vector, so a missing, extra or reordered request fails.
    std::vector<Sent> sent;
  };
  // The sending order need not follow the arguments: ConfigureBandwidth takes the minimum first
  // but sends the maximum, 300000, first. RTD Configure takes two values and sends four requests,
  // putting 0.0 in the two between alpha and resistance.
  const Method methods[] = {
      {"Configure",
       [&] { return dmm.Configure(2, 10.0, 1e-5); },
       {{0x00020003, I32(2)}, {0x00020007, F64(10.0)}, {0x00020009, F64(1e-5)}}},
      {"ConfigureBandwidth",
       [&] { return dmm.AC->ConfigureBandwidth(20.0, 300000.0); },
       {{0x0002000B, F64(300000.0)}, {0x0002000D, F64(20.0)}}},
      {"RTD Configure",
       [&] { return dmm.Temperature->RTD->Configure(0.00385, 100.0); },
       {{0x0002006C, F64(0.00385)},
        {0x0002006E, F64(0.0)},
        {0x00020070, F64(0.0)},
        {0x00020072, F64(100.0)}}},
      {"Thermocouple Configure",
       [&] { return dmm.Temperature->Thermocouple->Configure(7, 1000); },
       {{0x00020068, I32(7)}, {0x00020066, I32(1000)}}},
  };
  for (const Method& method : methods) {
    SCOPED_TRACE(method.name);
    EXPECT_EQ(method.call(), kSuccess);
    EXPECT_EQ(rig.Received(kDmmNode), method.sent);
  }
}

TEST(ScannerDmmFacadeTest, NamedConfigurationsGoThroughTheFacade) {
  Facades rig;
  LibScannerDmmConfig& config = *rig.dmm_.Configuration;
  EXPECT_FALSE(config.Exists("fast"));
  ASSERT_EQ(config.Save("fast"), kSuccess);
  ASSERT_EQ(config.Save("slow"), kSuccess);
  EXPECT_TRUE(config.Exists("fast"));
  // Configuration names are compared with case, so "FAST" is a different name from the saved
  // "fast".
  EXPECT_FALSE(config.Exists("FAST"));
  std::int32_t count = 0;
  ASSERT_EQ(config.Count.Get(&count), kSuccess);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(config.List.GetString(), "fast,slow");
  ASSERT_EQ(config.Delete("fast"), kSuccess);
  EXPECT_FALSE(config.Exists("fast"));
  ASSERT_EQ(config.DeleteAll(), kSuccess);
  // An empty store lists as an empty string, not as an error.
  EXPECT_EQ(config.List.GetString(), "");
}

TEST(ScannerDmmFacadeTest, WithoutTheDmmEveryCallIsRefusedAndNothingIsSent) {
  Facades rig("slots=(3-5)");  // switch modules only
  LibScannerDmm& dmm = rig.dmm_;
  std::int32_t function = -7;
  // The refusal arrives as an exception, hence the Thrown wrapper, and the output keeps the -7 it
  // started with.
  EXPECT_EQ(Thrown([&] { (void)dmm.Function.Get(&function); }), kErrNotInitialized);
  EXPECT_EQ(function, -7);
  EXPECT_EQ(Thrown([&] { (void)dmm.Temperature->Thermocouple->Type.Put(7); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)dmm.Configure(1, 10.0, 1e-6); }), kErrNotInitialized);
  // Exists is the exception among these calls: it answers false without throwing, so false can
  // also mean that there is no DMM.
  EXPECT_FALSE(dmm.Configuration->Exists("fast"));
  EXPECT_TRUE(rig.Received(kDmmNode).empty());
}

TEST(ScannerDmmFacadeTest, AFailedEnumerationReadLeavesTheOutputAlone) {
  Facades rig;
  // A refusal that still carries a value.
  rig.sim().SetHandler(sim::Scope::kDmm, 0x00020002, [](sim::Call& call) {
    // The reply has both a failing status and the value 104. A getter that copied the value before
    // checking the status would leave 104 in the caller's variable.
    call.status = static_cast<std::int32_t>(0x80028003);
    call.out.I32(104);
  });
  std::int32_t function = -7;
  EXPECT_EQ(Thrown([&] { (void)rig.dmm_.get_Function(&function); }), ToStatus(0x80028003));
  EXPECT_EQ(function, -7);
  // The refusing handler is still installed, so getting the null pointer code here shows that this
  // check takes precedence over the device's answer.
  EXPECT_EQ(Thrown([&] { (void)rig.dmm_.get_Function(nullptr); }), kErrNullPointer);
}

#undef ZELK_DELEGATE

// ---- Switch facade ----

TEST(ScannerSwitchFacadeTest, ChannelRegistryWithOneAndWithTwoSlots) {
  struct Case {
    std::string driver_setup;
    // With slot 3 alone, "CH1" can mean just one channel and is registered beside "3!CH1". With
    // slots 3 and 4 the short name would be ambiguous, so the slot prefix is required.
    bool short_names;
  };
  for (const Case& c : {Case{"slots=(3)", true}, Case{"slots=(3,4)", false}}) {
    SCOPED_TRACE(c.driver_setup);
    Facades rig(c.driver_setup);
    LibScannerSwitchChannels& channels = *rig.switch_.Channels;
    std::int32_t count = 0, switch_count = 0;
    ASSERT_EQ(channels.Count.Get(&count), kSuccess);
    ASSERT_EQ(rig.state_.GetSwitchChannels().get_Count(&switch_count), kSuccess);
    // With short names a channel has two entries in the registry, so counting entries would give
    // too large a number here.
    EXPECT_EQ(count, switch_count);  // one per channel, not per registry name

    LibScannerSwitchChannel* full = channels.Item.Get("3!CH1");
    ASSERT_NE(full, nullptr);
    if (c.short_names) {
      LibScannerSwitchChannel* shorter = channels.Item.Get("CH1");
      ASSERT_NE(shorter, nullptr);
      // Both reach the same switch channel.
      ASSERT_EQ(shorter->IsSourceChannel.Put(true), kSuccess);
      // Starts false so that the true seen below must come through the full name, after being set
      // through the short one.
      bool source = false;
      ASSERT_EQ(full->IsSourceChannel.Get(&source), kSuccess);
      EXPECT_TRUE(source);
    } else {
      EXPECT_EQ(Thrown([&] { (void)channels.Item.Get("CH1"); }), kErrUnknownName);
    }
    EXPECT_EQ(Thrown([&] { (void)channels.Item.Get("3!ch1"); }), kErrUnknownName);  // case counts
    // Positions start at 1 and follow the switch's own order. Position 0 is refused with a
    // different code from the one for an unknown name.
    EXPECT_EQ(channels.Name.GetIndexedString(1), rig.state_.GetSwitchChannels().get_Name(1));
    EXPECT_EQ(Thrown([&] { (void)channels.Name.GetIndexedString(0); }), kErrUnknownChannelName);
  }
}

TEST(ScannerSwitchFacadeTest, TheRegistryIsFilledOnceAndOnlyWhileTheSwitchIsInUse) {
  // Uses the plain rig because the state must not be brought up yet; the facade is built first and
  // looks names up both before and after.
  ScannerRig rig(sim::DefaultMainframe(), "slots=(3)");
  ImpScannerSwitch facade(&rig.session_, &rig.state_);
  LibScannerSwitchChannels& channels = *facade.Channels;
  // Not up yet: every name is unknown, and nothing is kept.
  EXPECT_EQ(Thrown([&] { (void)channels.Item.Get("3!CH1"); }), kErrUnknownName);

  // The failed lookup above must not count as filling the registry. If it did, the names would
  // stay unknown after this call.
  ASSERT_EQ(rig.state_.InitializeSubDrivers(false), 0);
  LibScannerSwitchChannel* channel = channels.Item.Get("3!CH2");
  ASSERT_NE(channel, nullptr);
  // Pointer equality shows that channel objects are kept and not made anew for each lookup.
  EXPECT_EQ(channels.Item.Get("3!CH2"), channel);  // the same object on every lookup
  EXPECT_EQ(channels.Item.Get("CH2"), channels.Item.Get("CH2"));
}

TEST(ScannerSwitchFacadeTest, ChannelFlagsAndCharacteristicsAreTheSwitchChannels) {
  Facades rig;
  LibScannerSwitchChannel* channel = rig.switch_.Channels->Item.Get("3!CH5");
  ASSERT_NE(channel, nullptr);
  // The switch's own object for the same channel, used to look at each setting from the other side
  // of the facade.
  LibSwitchChannel& own = *rig.state_.GetSwitchChannels().get_Item("3!CH5");

  // The flags are crossed: the configuration flag is written through the facade and read from the
  // switch, the source flag the other way round. Using both values rules out a flag that is merely
  // stuck.
  for (bool flag : {true, false}) {
    ASSERT_EQ(channel->IsConfigurationChannel.Put(flag), kSuccess);
    // Starting from the opposite value makes a get that writes nothing fail.
    bool seen = !flag;
    ASSERT_EQ(own.IsConfigurationChannel.Get(&seen), kSuccess);
    EXPECT_EQ(seen, flag);
    ASSERT_EQ(own.IsSourceChannel.Put(flag), kSuccess);
    seen = !flag;
    ASSERT_EQ(channel->IsSourceChannel.Get(&seen), kSuccess);
    EXPECT_EQ(seen, flag);
  }

  // Every characteristic, through the delegates the facade shares with the switch's channel.
  using C = LibSwitchChannelCharacteristics;
  using Real = PropertyDelegate<C, double>;
  // Pointers to members let one loop read the same property from both objects. The integer
  // WireMode does not fit this type and is checked separately below.
  const Real C::*const reals[] = {
      &C::ACCurrentCarryMax,   &C::ACCurrentSwitchingMax, &C::ACPowerCarryMax,
      &C::ACPowerSwitchingMax, &C::ACVoltageMax,          &C::Bandwidth,
      &C::Impedance,           &C::DCCurrentCarryMax,     &C::DCCurrentSwitchingMax,
      &C::DCPowerCarryMax,     &C::DCPowerSwitchingMax,   &C::DCVoltageMax,
      &C::SettlingTime};
  const C& facade = *channel->Characteristics;
  const C& switch_side = *own.Characteristics;
  for (const Real C::*const real : reals) {
    // The two starting values differ, so a pair of gets that wrote nothing would not compare
    // equal.
    double through = -1, direct = -2;
    ASSERT_EQ((facade.*real).Get(&through), kSuccess);
    ASSERT_EQ((switch_side.*real).Get(&direct), kSuccess);
    EXPECT_EQ(through, direct);
  }
  std::int32_t wires = 0;
  ASSERT_EQ(facade.WireMode.Get(&wires), kSuccess);
  EXPECT_EQ(wires, 1);
  // The loop proves just that both sides agree; this fixed 300.0, like the wire mode of 1, ties
  // them to actual data.
  double volts = 0;
  ASSERT_EQ(facade.DCVoltageMax.Get(&volts), kSuccess);
  EXPECT_EQ(volts, 300.0);
}

TEST(ScannerSwitchFacadeTest, PathRulesGoToTheSwitch) {
  Facades rig("slots=(3)");
  LibScannerSwitch& facade = rig.switch_;
  EXPECT_EQ(facade.AddPathLevelExcludeList("3!CH1,3!CH2", "pair"), kSuccess);
  EXPECT_EQ(facade.RemovePathLevelExcludeList("pair"), kSuccess);
  EXPECT_EQ(facade.ExternalConnection("3!CH1", "3!CH2"), kSuccess);
  // An unknown first channel and an unknown second channel have separate codes, ending in 4006 and
  // 4007, so a caller can tell which name was wrong. Both arrive as exceptions.
  EXPECT_EQ(Thrown([&] { (void)facade.ExternalConnection("3!NOPE", "3!CH2"); }),
            ToStatus(0x80014006));
  EXPECT_EQ(Thrown([&] { (void)facade.ExternalConnection("3!CH1", "3!NOPE"); }),
            ToStatus(0x80014007));
}

TEST(ScannerFacadesTest, BuiltAndDestroyedWithoutAnInstrument) {
  LibSession session;
  ImpScannerState state(&session);
  // The second pass builds new facades on the same session and state after the first pair is gone,
  // so destroying a facade must leave both usable.
  for (int i = 0; i < 2; ++i) {
    auto dmm = std::make_unique<ImpScannerDmm>(&session, &state);
    auto switching = std::make_unique<ImpScannerSwitch>(&session, &state);
    // The nested objects exist from construction on, even with no instrument; it is the calls on
    // them that are refused.
    ASSERT_NE(dmm->Temperature->Thermocouple, nullptr);
    ASSERT_NE(dmm->Limit, nullptr);
    // Without sub-drivers the two facades fail differently: a channel lookup reports an unknown
    // name, while a DMM property reports that nothing is initialized.
    EXPECT_EQ(Thrown([&] { (void)switching->Channels->Item.Get("3!CH1"); }), kErrUnknownName);
    EXPECT_EQ(Thrown([&] { (void)dmm->put_Range(10.0); }), kErrNotInitialized);
  }
}

}  // namespace
}  // namespace scanner_test
