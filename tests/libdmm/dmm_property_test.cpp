// The cached settings of the DMM (core, trigger, multipoint): what goes on the wire, what is read
// back, and what the cache holds after a refusal and after a reply without payload.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "libzelk/status/status.h"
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
};

TEST_F(DmmTest, SettingsOnTheWireReadBackAndTheCache) {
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
    EXPECT_EQ(Received(), (std::vector<Sent>{{row.get_code, {}}, {put_code, row.wire}}));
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

// A refusal leaves the cache and the caller's value alone; a warning is taken.
TEST_F(DmmTest, AFailedGetLeavesTheCache) {
  double range = 0;
  ASSERT_EQ(dmm_->put_Range(100.0), kSuccess);
  // A reply that ends after its status word reads as the cache.
  Sim().SetHandler(sim::Scope::kDmm, 0x00020006, [](sim::Call&) {});
  EXPECT_EQ(dmm_->get_Range(&range), kSuccess);
  EXPECT_EQ(range, 100.0);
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
