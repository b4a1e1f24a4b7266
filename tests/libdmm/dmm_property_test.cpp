// The cached settings of the DMM (core, trigger, multipoint): what goes on the wire, what is read
// back, and what the cache holds after a refusal and after a reply without payload.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "libzelk/status/status.h"
#include "tests/libdmm/dmm_fixture.h"
#include "tests/support/thrown.h"

namespace libdmm_test {
namespace {

using testing_support::Thrown;

// A setting reached through its delegate, its values carried as doubles (int32 and flags fit).
struct Setting {
  std::function<std::int32_t(ImpDmm&, double)> put;
  std::function<std::int32_t(ImpDmm&, double*)> get;
};

// A setting through one of the DMM's delegates.
template <typename Value, typename Target>
Setting Of(const PropertyDelegate<Target, Value>& (*delegate)(ImpDmm&)) {
  return Setting{
      [delegate](ImpDmm& dmm, double v) { return delegate(dmm).Put(static_cast<Value>(v)); },
      [delegate](ImpDmm& dmm, double* out) {
        Value value{};
        const std::int32_t status = delegate(dmm).Get(&value);
        *out = static_cast<double>(value);
        return status;
      }};
}

struct Row {
  const char* name;
  Setting setting;
  std::uint32_t get_code;
  double power_on;                // what the module gives before any put
  double value;                   // a value the module takes
  Bytes wire;                     // its put's argument bytes
  double read_back;               // what a get gives after the put
  std::optional<double> refused;  // a value the module refuses, and its status
  std::int32_t refusal;
  Bytes get_args = {};            // what the get sends (a selector), and the put before its value
};

// For each row: the module's own value first, the put's bytes on the wire, the value read back,
// the cache after a refusal and after replies without payload.
class DmmSettingsTest : public DmmTest {
 protected:
  void Check(std::span<const Row> rows);
};

void DmmSettingsTest::Check(std::span<const Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::uint32_t put_code = row.get_code + 1;
    ImpDmm& dmm = *dmm_;
    double read = -99;
    (void)Received();

    // The instrument's value, not the driver's initial cache.
    EXPECT_EQ(row.setting.get(dmm, &read), kSuccess);
    EXPECT_EQ(read, row.power_on);

    EXPECT_EQ(row.setting.put(dmm, row.value), kSuccess);
    EXPECT_EQ(Received(), (std::vector<Sent>{{row.get_code, row.get_args},
                                             {put_code, Join({row.get_args, row.wire})}}));
    EXPECT_EQ(row.setting.get(dmm, &read), kSuccess);
    EXPECT_EQ(read, row.read_back);

    if (row.refused) {
      EXPECT_EQ(Thrown([&] { row.setting.put(dmm, *row.refused); }), row.refusal);
      // The cache kept the value the module took: a reply without payload shows it.
      AnswerWithoutPayload(row.get_code);
      read = -99;
      EXPECT_EQ(row.setting.get(dmm, &read), kSuccess);
      EXPECT_EQ(read, row.read_back);
    }

    // A put answered without payload succeeds and caches its value; a get answered without
    // payload gives the cache.
    AnswerWithoutPayload(put_code);
    EXPECT_EQ(row.setting.put(dmm, row.power_on), kSuccess);
    AnswerWithoutPayload(row.get_code);
    read = -99;
    EXPECT_EQ(row.setting.get(dmm, &read), kSuccess);
    EXPECT_EQ(read, row.power_on);
  }
}

TEST_F(DmmSettingsTest, CoreTriggerAndMultipoint) {
  const Row rows[] = {
      {"Function", Of(+[](ImpDmm & d) -> const auto& { return d.Function; }), 0x00020002, 2, 101,
       I32(101), 101, 7, ToStatus(0x80028003)},
      {"FunctionOption", Of(+[](ImpDmm & d) -> const auto& { return d.FunctionOption; }),
       0x00020004, 1001, 1007, I32(1007), 1007, 999, ToStatus(0x80028016)},
      {"Range", Of(+[](ImpDmm & d) -> const auto& { return d.Range; }), 0x00020006, 10.0, 100.0,
       F64(100.0), 100.0, 0.0, ToStatus(0x80028006)},
      {"Resolution", Of(+[](ImpDmm & d) -> const auto& { return d.Resolution; }), 0x00020008, 1e-5,
       1e-6, F64(1e-6), 1e-6, std::nullopt, 0},
      {"RangeChangeDelay", Of(+[](ImpDmm & d) -> const auto& { return d.RangeChangeDelay; }),
       0x00020021, 0.002, 0.5, F64(0.5), 0.5, std::nullopt, 0},
      {"Trigger Delay", Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->Delay; }), 0x00020073,
       0.001, 0.25, F64(0.25), 0.25, std::nullopt, 0},
      {"Trigger Slope", Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->Slope; }), 0x00020075,
       1, 0, I32(0), 0, std::nullopt, 0},
      {"Trigger Source", Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->Source; }),
       0x00020077, 1, 3, I32(3), 3, std::nullopt, 0},
      // Out as 0x00 (true goes out as 0xFF, below).
      {"Trigger Buffered", Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->Buffered; }),
       0x00020023, 1, 0, Byte(0x00), 0, std::nullopt, 0},
      {"MultiPoint Count",
       Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->MultiPoint->Count; }), 0x0002004B, 2,
       7, I32(7), 7, 0, ToStatus(0x8002800D)},
      {"MultiPoint MeasurementComplete",
       Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->MultiPoint->MeasurementComplete; }),
       0x0002004D, 1, -1, I32(-1), -1, std::nullopt, 0},
      {"MultiPoint SampleCount",
       Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->MultiPoint->SampleCount; }),
       0x0002004F, 3, 400, I32(400), 400, -1, ToStatus(0x80028029)},
      {"MultiPoint SampleInterval",
       Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->MultiPoint->SampleInterval; }),
       0x00020051, 0.001, 0.5, F64(0.5), 0.5, std::nullopt, 0},
      {"MultiPoint SampleTrigger",
       Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->MultiPoint->SampleTrigger; }),
       0x00020053, 2, 1, I32(1), 1, std::nullopt, 0},
      {"MultiPoint SampleDelay",
       Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->MultiPoint->SampleDelay; }),
       0x0002007B, 0.0005, 0.125, F64(0.125), 0.125, std::nullopt, 0},
      {"MultiPoint SampleTriggerSlope",
       Of(+[](ImpDmm & d) -> const auto& { return d.Trigger->MultiPoint->SampleTriggerSlope; }),
       0x00020081, 1, 0, I32(0), 0, std::nullopt, 0},
  };
  Check(rows);
}

// The row of a setting reached through `path` (an expression on the DMM `d`).
#define ZELK_SETTING(path) Of(+[](ImpDmm & d) -> const auto& { return path; })

TEST_F(DmmSettingsTest, Temperature) {
  const Row rows[] = {
      {"Temperature TransducerType", ZELK_SETTING(d.Temperature->TransducerType), 0x00020059, 1, 2,
       I32(2), 2, 7, ToStatus(0x80028041)},
      {"Thermocouple FixedRefJunction", ZELK_SETTING(d.Temperature->Thermocouple->FixedRefJunction),
       0x00020063, 25.0, 23.5, F64(23.5), 23.5, std::nullopt, 0},
      {"Thermocouple RefJunctionType", ZELK_SETTING(d.Temperature->Thermocouple->RefJunctionType),
       0x00020065, 1000, 2, I32(2), 2, 3, ToStatus(0x80028048)},
      {"Thermocouple Type", ZELK_SETTING(d.Temperature->Thermocouple->Type), 0x00020067, 7, 6,
       I32(6), 6, 14, ToStatus(0x8002803F)},
      {"Thermistor Resistance", ZELK_SETTING(d.Temperature->Thermistor->Resistance), 0x0002005B,
       5000.0, 2252.0, F64(2252.0), 2252.0, 0.0, ToStatus(0x80028044)},
      {"Thermistor A", ZELK_SETTING(d.Temperature->Thermistor->A), 0x0002005D, 1.4e-3, 1.2e-3,
       F64(1.2e-3), 1.2e-3, std::nullopt, 0},
      {"Thermistor B", ZELK_SETTING(d.Temperature->Thermistor->B), 0x0002005F, 2.37e-4, 2.2e-4,
       F64(2.2e-4), 2.2e-4, std::nullopt, 0},
      {"Thermistor C", ZELK_SETTING(d.Temperature->Thermistor->C), 0x00020061, 9.9e-8, 8.5e-8,
       F64(8.5e-8), 8.5e-8, std::nullopt, 0},
      {"RTD Type", ZELK_SETTING(d.Temperature->RTD->Type), 0x00020069, 1003, 1100, I32(1100), 1100,
       999, ToStatus(0x80028046)},
      {"RTD Alpha", ZELK_SETTING(d.Temperature->RTD->Alpha), 0x0002006B, 0.00385, 0.00392,
       F64(0.00392), 0.00392, std::nullopt, 0},
      {"RTD Beta", ZELK_SETTING(d.Temperature->RTD->Beta), 0x0002006D, 0.10863, 0.0, F64(0.0), 0.0,
       std::nullopt, 0},
      {"RTD Delta", ZELK_SETTING(d.Temperature->RTD->Delta), 0x0002006F, 1.4999, 1.5, F64(1.5), 1.5,
       std::nullopt, 0},
      {"RTD Resistance", ZELK_SETTING(d.Temperature->RTD->Resistance), 0x00020071, 100.0, 1000.0,
       F64(1000.0), 1000.0, -5.0, ToStatus(0x80028042)},
  };
  Check(rows);
}

TEST_F(DmmSettingsTest, MathAndLimit) {
  const Row rows[] = {
      {"Math Factor", ZELK_SETTING(d.Math->Factor), 0x00020036, 2.0, 3.5, F64(3.5), 3.5,
       std::nullopt, 0},
      {"Math Offset", ZELK_SETTING(d.Math->Offset), 0x00020038, 0.5, -1.25, F64(-1.25), -1.25,
       std::nullopt, 0},
      // The references: one request pair, the selector first.
      {"Math DBReference", ZELK_SETTING(d.Math->DBReference), 0x00020085, 0.5, 10.0, F64(10.0),
       10.0, std::nullopt, 0, I32(1002)},
      {"Math DBmReference", ZELK_SETTING(d.Math->DBmReference), 0x00020085, 50.0, 600.0, F64(600.0),
       600.0, std::nullopt, 0, I32(1003)},
      {"Math RatioReference", ZELK_SETTING(d.Math->RatioReference), 0x00020085, 2.0, 4.0, F64(4.0),
       4.0, std::nullopt, 0, I32(1001)},
      // Single floats on the wire: 0.1 reads back as its single-precision value.
      {"Limit High", ZELK_SETTING(d.Limit->High), 0x00020040, 10.0, 0.1, F32(0.1f),
       static_cast<double>(0.1f), std::nullopt, 0},
      {"Limit Low", ZELK_SETTING(d.Limit->Low), 0x00020042, -10.0, -2.5, F32(-2.5f), -2.5,
       std::nullopt, 0},
      {"Limit Dest", ZELK_SETTING(d.Limit->Dest), 0x00020044, 1000, 1007, I32(1007), 1007, 1002,
       ToStatus(0x80028012)},
  };
  Check(rows);
}

TEST_F(DmmSettingsTest, FrequencyACAndAdvanced) {
  const Row rows[] = {
      {"Frequency VoltageRange", ZELK_SETTING(d.Frequency->VoltageRange), 0x00020034, 10.0, 100.0,
       F64(100.0), 100.0, 1000.0, ToStatus(0x80028006)},
      {"AC FrequencyMax", ZELK_SETTING(d.AC->FrequencyMax), 0x0002000A, 100000.0, 300000.0,
       F64(300000.0), 300000.0, 0.0, ToStatus(0x80028007)},
      {"AC FrequencyMin", ZELK_SETTING(d.AC->FrequencyMin), 0x0002000C, 3.0, 20.0, F64(20.0), 20.0,
       -1.0, ToStatus(0x80028007)},
      {"Advanced ApertureTime", ZELK_SETTING(d.Advanced->ApertureTime), 0x0002000E, 0.1, 0.5,
       F64(0.5), 0.5, 0.0, ToStatus(0x80028008)},
      {"Advanced AutoZero", ZELK_SETTING(d.Advanced->AutoZero), 0x00020012, 0, 2, I32(2), 2, 3,
       ToStatus(0x8002800A)},
      {"Advanced PowerlineFrequency", ZELK_SETTING(d.Advanced->PowerlineFrequency), 0x00020014,
       50.0, 60.0, F64(60.0), 60.0, 55.0, ToStatus(0x8002806F)},
  };
  Check(rows);
}

#undef ZELK_SETTING

TEST_F(DmmTest, FlagsGoOutAsFFAndAnyNonZeroByteReadsTrue) {
  ASSERT_EQ(dmm_->Trigger->put_Buffered(true), kSuccess);
  EXPECT_EQ(Received(), (std::vector<Sent>{{0x00020024, {0xFF}}}));
  for (std::uint8_t byte : {0x01, 0x80, 0xFF}) {
    Sim().SetHandler(sim::Scope::kDmm, 0x00020023, [byte](sim::Call& call) { call.out.U8(byte); });
    bool flag = false;
    EXPECT_EQ(dmm_->Trigger->get_Buffered(&flag), kSuccess);
    EXPECT_TRUE(flag) << int{byte};
  }
}

// The initial caches, as a simulating session (whose replies carry no payload) shows them.
TEST(DmmSimulating, GetsGiveTheInitialCaches) {
  ImpDmm dmm;
  ASSERT_EQ(dmm.Initialize("", false, false, "Simulate=true"), kSuccess);
  std::int32_t i = 0;
  double d = 0;
  bool b = true;
  EXPECT_EQ(dmm.get_Function(&i), kSuccess);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(dmm.get_Range(&d), kSuccess);
  EXPECT_EQ(d, 300.0);
  EXPECT_EQ(dmm.get_Resolution(&d), kSuccess);
  EXPECT_EQ(d, 1e-7);
  EXPECT_EQ(dmm.get_FunctionOption(&i), kSuccess);
  EXPECT_EQ(i, 1003);
  EXPECT_EQ(dmm.get_RangeChangeDelay(&d), kSuccess);
  EXPECT_EQ(d, -1.0);
  ImpDmmTrigger& trigger = *dmm.Trigger;
  EXPECT_EQ(trigger.get_Source(&i), kSuccess);
  EXPECT_EQ(i, 1000);
  EXPECT_EQ(trigger.get_Slope(&i), kSuccess);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(trigger.get_Delay(&d), kSuccess);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(trigger.get_Buffered(&b), kSuccess);
  EXPECT_FALSE(b);
  ImpDmmMultiPoint& multipoint = *trigger.MultiPoint;
  for (auto [get, initial] : {std::pair{&ImpDmmMultiPoint::get_Count, 1},
                              {&ImpDmmMultiPoint::get_SampleCount, 1},
                              {&ImpDmmMultiPoint::get_SampleTrigger, 1},
                              {&ImpDmmMultiPoint::get_MeasurementComplete, -1},
                              {&ImpDmmMultiPoint::get_SampleTriggerSlope, 0}}) {
    EXPECT_EQ((multipoint.*get)(&i), kSuccess);
    EXPECT_EQ(i, initial);
  }
  EXPECT_EQ(multipoint.get_SampleDelay(&d), kSuccess);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(multipoint.get_SampleInterval(&d), kSuccess);
  EXPECT_EQ(d, 0.0);
  // A put only updates the cache.
  EXPECT_EQ(dmm.put_Range(10.0), kSuccess);
  EXPECT_EQ(dmm.get_Range(&d), kSuccess);
  EXPECT_EQ(d, 10.0);
}

TEST(DmmNotInitialized, EveryOperationRaisesBeforeItsNullOutputCheckAndSendsNothing) {
  ImpDmm dmm;
  EXPECT_EQ(Thrown([&] { dmm.get_Function(nullptr); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.put_Range(1.0); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.Configure(1, 1.0, 1e-6); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.Trigger->MultiPoint->get_Count(nullptr); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.Platform->get_State(nullptr); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.Calibration->ReadDate(nullptr, nullptr, nullptr); }),
            kErrNotInitialized);
}

TEST_F(DmmTest, AMissingOutputIsReportedWithTheOperationAndSendsNothing) {
  ZELKException e;
  EXPECT_EQ(Thrown([&] { dmm_->Trigger->MultiPoint->get_SampleDelay(nullptr); }, &e),
            kErrNullPointer);
  EXPECT_EQ(e.GetMessage(),
            "Null pointer passed for method ImpDmmMultiPoint::get_SampleDelay, parameter val.");
  EXPECT_TRUE(Received().empty());
}

// Every get of the DMM's rows (the member table's, codegen/members/dmm.py), generated or
// hand-written, names its own class and property when the output is missing, and sends nothing.
ImpDmm& Object(ImpDmm& dmm, ImpDmm*) { return dmm; }
ImpDmmAC& Object(ImpDmm& dmm, ImpDmmAC*) { return *dmm.AC; }
ImpDmmAdvanced& Object(ImpDmm& dmm, ImpDmmAdvanced*) { return *dmm.Advanced; }
ImpDmmFrequency& Object(ImpDmm& dmm, ImpDmmFrequency*) { return *dmm.Frequency; }
ImpDmmTemperature& Object(ImpDmm& dmm, ImpDmmTemperature*) { return *dmm.Temperature; }
ImpDmmThermocouple& Object(ImpDmm& dmm, ImpDmmThermocouple*) {
  return *dmm.Temperature->Thermocouple;
}
ImpDmmThermistor& Object(ImpDmm& dmm, ImpDmmThermistor*) { return *dmm.Temperature->Thermistor; }
ImpDmmRTD& Object(ImpDmm& dmm, ImpDmmRTD*) { return *dmm.Temperature->RTD; }
ImpDmmTrigger& Object(ImpDmm& dmm, ImpDmmTrigger*) { return *dmm.Trigger; }
ImpDmmMultiPoint& Object(ImpDmm& dmm, ImpDmmMultiPoint*) { return *dmm.Trigger->MultiPoint; }
ImpDmmConfiguration& Object(ImpDmm& dmm, ImpDmmConfiguration*) { return *dmm.Configuration; }
ImpDmmMath& Object(ImpDmm& dmm, ImpDmmMath*) { return *dmm.Math; }
ImpDmmLimit& Object(ImpDmm& dmm, ImpDmmLimit*) { return *dmm.Limit; }

struct RowGet {
  const char* operation;
  std::function<std::int32_t(ImpDmm&)> get_without_output;
};

// The object of a class of the DMM's rows.
template <class Class>
Class& Of(ImpDmm& dmm) {
  return Object(dmm, static_cast<Class*>(nullptr));
}

#include "tests/libdmm/dmm_gets.h"

TEST_F(DmmTest, EveryRowsGetNamesItsClassAndPropertyWhenTheOutputIsMissing) {
  for (const RowGet& row : kRowGets) {
    SCOPED_TRACE(row.operation);
    ZELKException e;
    EXPECT_EQ(Thrown([&] { row.get_without_output(*dmm_); }, &e), kErrNullPointer);
    EXPECT_EQ(e.GetMessage(),
              std::string("Null pointer passed for method ") + row.operation + ", parameter val.");
    EXPECT_TRUE(Received().empty());
  }
}

// A refusal leaves the cache and the caller's value alone; a warning is taken.
TEST_F(DmmTest, AFailedGetLeavesTheCache) {
  double range = 0;
  ASSERT_EQ(dmm_->put_Range(100.0), kSuccess);
  // A reply that ends after its status word is no answer: neither the caller's value nor the
  // cache changes.
  Sim().SetHandler(sim::Scope::kDmm, 0x00020006, [](sim::Call&) {});
  EXPECT_EQ(Thrown([&] { dmm_->get_Range(&range); }), kErrUnexpectedResponse);
  EXPECT_EQ(range, 0);
  EXPECT_EQ(dmm_->GetState().range, 100.0);
  // A refusal that still carries a value.
  Sim().SetHandler(sim::Scope::kDmm, 0x00020006, [](sim::Call& call) {
    call.status = ToStatus(0x80028072);
    call.out.F64(3.0);
  });
  range = 0;
  EXPECT_EQ(Thrown([&] { dmm_->get_Range(&range); }), ToStatus(0x80028072));
  EXPECT_EQ(range, 0);  // the caller's value is not touched
  // A warning is no failure: value and cache are taken.
  Sim().SetHandler(sim::Scope::kDmm, 0x00020006, [](sim::Call& call) {
    call.status = 0x00020001;
    call.out.F64(5.0);
  });
  EXPECT_EQ(dmm_->get_Range(&range), 0x00020001);
  EXPECT_EQ(range, 5.0);
  AnswerWithoutPayload(0x00020006);
  range = 0;
  EXPECT_EQ(dmm_->get_Range(&range), kSuccess);
  EXPECT_EQ(range, 5.0);
  EXPECT_EQ(dmm_->GetState().range, 5.0);
}

}  // namespace
}  // namespace libdmm_test
