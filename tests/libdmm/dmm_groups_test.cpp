// The temperature, math, limit, frequency, AC and advanced groups beyond their plain settings:
// the Configure series, the transducers end to end, the uncached values, the selector and single
// float on the wire, and the initial caches.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "libzelk/status/status.h"
#include "tests/libdmm/dmm_fixture.h"
#include "tests/support/thrown.h"

namespace libdmm_test {
namespace {

using testing_support::Thrown;

// ---- Configure series ----

struct SeriesCase {
  // Only labels failures, through SCOPED_TRACE.
  const char* name;
  // Takes the driver as a parameter, so the tables below can be built from lambdas that capture
  // nothing.
  std::function<std::int32_t(ImpDmm&)> configure;
  // Whole requests, code and argument bytes, in sending order. The vector is compared as one, so a
  // missing, extra or swapped put fails the case.
  std::vector<Sent> sent;
};

TEST_F(DmmTest, ConfigureSendsItsPutsInOrder) {
  const SeriesCase cases[] = {
      {"thermocouple", [](ImpDmm& d) { return d.Temperature->Thermocouple->Configure(7, 2); },
       {{0x00020068, I32(7)}, {0x00020066, I32(2)}}},
      // Beta and delta are cleared.
      {"RTD", [](ImpDmm& d) { return d.Temperature->RTD->Configure(0.00385, 100.0); },
       {{0x0002006C, F64(0.00385)},
        {0x0002006E, F64(0.0)},
        {0x00020070, F64(0.0)},
        {0x00020072, F64(100.0)}}},
      // The maximum goes first.
      {"bandwidth", [](ImpDmm& d) { return d.AC->ConfigureBandwidth(20.0, 300000.0); },
       {{0x0002000B, F64(300000.0)}, {0x0002000D, F64(20.0)}}},
  };
  // All cases share one connected DMM, and each comparison expects this case's puts alone:
  // Received() hands over what came since it was last asked.
  for (const SeriesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.configure(*dmm_), kSuccess);
    EXPECT_EQ(Received(), c.sent);
  }
  // The caches took the values: replies without payload show them.
  double value = -1;
  // Each getter's code is one below its put's: beta was put with 0x0002006E and is read with
  // 0x0002006D. Member pointers let one loop body serve all three getters.
  for (auto [code, get, expected] :
       {std::tuple{0x0002006Du, &ImpDmmRTD::get_Beta, 0.0},
        std::tuple{0x0002006Fu, &ImpDmmRTD::get_Delta, 0.0},
        std::tuple{0x00020071u, &ImpDmmRTD::get_Resistance, 100.0}}) {
    // The empty answer holds for one request, so it is set again before each get. With no value in
    // the reply, the number must come from the cache.
    AnswerWithoutPayload(code);
    ASSERT_EQ((dmm_->Temperature->RTD->*get)(&value), kSuccess);
    EXPECT_EQ(value, expected);
  }
}

// The refusal comes from the module, not from the driver: the refused put is the last request on
// the wire and the later ones are missing. Thermocouple type 99 therefore leaves one request
// instead of two, while the RTD's resistance goes last and leaves all four.
TEST_F(DmmTest, ConfigureStopsAtTheFirstRefusal) {
  const SeriesCase cases[] = {
      {"thermocouple", [](ImpDmm& d) { return d.Temperature->Thermocouple->Configure(99, 2); },
       {{0x00020068, I32(99)}}},
      {"RTD", [](ImpDmm& d) { return d.Temperature->RTD->Configure(0.00385, -1.0); },
       {{0x0002006C, F64(0.00385)},
        {0x0002006E, F64(0.0)},
        {0x00020070, F64(0.0)},
        {0x00020072, F64(-1.0)}}},
      {"bandwidth", [](ImpDmm& d) { return d.AC->ConfigureBandwidth(20.0, -5.0); },
       {{0x0002000B, F64(-5.0)}}},
  };
  for (const SeriesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Configure raises here instead of returning the refusal. The exact status is left open;
    // negative marks an error.
    EXPECT_LT(Thrown([&] { c.configure(*dmm_); }), 0);
    EXPECT_EQ(Received(), c.sent);
  }
  // The minimum was not sent: its cache still holds what the start-up read from the module.
  double minimum = 0;
  // The refused bandwidth case asked for a minimum of 20.0. Reading 20.0 here would mean that the
  // minimum was cached although the refused maximum, -5.0, came before it.
  AnswerWithoutPayload(0x0002000C);
  ASSERT_EQ(dmm_->AC->get_FrequencyMin(&minimum), kSuccess);
  EXPECT_EQ(minimum, 3.0);
}

// ---- Transducers end to end ----

TEST_F(DmmTest, EachTransducerIsSetUpAndReadBackFromTheModule) {
  // One pass per transducer: its type is selected, its group set up, and both are read back from
  // the module's real replies.
  struct Transducer {
    std::int32_t type;
    std::function<std::int32_t(ImpDmm&)> set_up;
    // Returns void because gtest's ASSERT macros need a function that returns void. A failed
    // ASSERT leaves only this lambda, and the loop goes on to the next transducer.
    std::function<void(ImpDmm&)> check;
  };
  const Transducer transducers[] = {
      {1, [](ImpDmm& d) { return d.Temperature->Thermocouple->Configure(6, 2); },
       [](ImpDmm& d) {
         std::int32_t type = 0, junction = 0;
         ASSERT_EQ(d.Temperature->Thermocouple->get_Type(&type), kSuccess);
         ASSERT_EQ(d.Temperature->Thermocouple->get_RefJunctionType(&junction), kSuccess);
         EXPECT_EQ(type, 6);
         EXPECT_EQ(junction, 2);
       }},
      {2, [](ImpDmm& d) { return d.Temperature->Thermistor->put_Resistance(2252.0); },
       [](ImpDmm& d) {
         double resistance = 0, a = 0;
         ASSERT_EQ(d.Temperature->Thermistor->get_Resistance(&resistance), kSuccess);
         ASSERT_EQ(d.Temperature->Thermistor->get_A(&a), kSuccess);
         EXPECT_EQ(resistance, 2252.0);
         EXPECT_EQ(a, 1.4e-3);  // the module's own; setting the resistance leaves it
       }},
      {4, [](ImpDmm& d) { return d.Temperature->RTD->Configure(0.00392, 1000.0); },
       [](ImpDmm& d) {
         // Beta starts at -1, so the expected 0.0 must have been written by the getter.
         double alpha = 0, beta = -1, resistance = 0;
         ASSERT_EQ(d.Temperature->RTD->get_Alpha(&alpha), kSuccess);
         ASSERT_EQ(d.Temperature->RTD->get_Beta(&beta), kSuccess);
         ASSERT_EQ(d.Temperature->RTD->get_Resistance(&resistance), kSuccess);
         EXPECT_EQ(alpha, 0.00392);
         EXPECT_EQ(beta, 0.0);
         EXPECT_EQ(resistance, 1000.0);
       }},
  };
  ASSERT_EQ(dmm_->put_Function(108), kSuccess);
  for (const Transducer& t : transducers) {
    SCOPED_TRACE(t.type);
    ASSERT_EQ(dmm_->Temperature->put_TransducerType(t.type), kSuccess);
    ASSERT_EQ(t.set_up(*dmm_), kSuccess);
    // The type is read after the set-up, which shows that the transducer's own puts leave the
    // selector as it was.
    std::int32_t type = 0;
    ASSERT_EQ(dmm_->Temperature->get_TransducerType(&type), kSuccess);
    EXPECT_EQ(type, t.type);
    t.check(*dmm_);
  }
}

TEST_F(DmmTest, ReferenceJunctionIsNotCached) {
  ImpDmmTemperature& temperature = *dmm_->Temperature;
  ASSERT_EQ(temperature.put_IsReferenceJunction(true), kSuccess);
  EXPECT_EQ(Received(), (std::vector<Sent>{{0x00020030, Byte(0xFF)}}));
  // Without payload the caller's own value comes back, whatever was put.
  for (bool incoming : {false, true}) {
    // True was put just before, so a cache would turn an incoming false into true, and a fixed
    // default would fail one of the two passes.
    AnswerWithoutPayload(0x0002002F);
    bool flag = incoming;
    ASSERT_EQ(temperature.get_IsReferenceJunction(&flag), kSuccess);
    EXPECT_EQ(flag, incoming);
  }
  // The put sends 0xFF for true, yet a reply of 0x01 reads as true as well, so the getter must not
  // compare with 0xFF alone.
  Sim().SetHandler(sim::Scope::kDmm, 0x0002002F, [](sim::Call& call) { call.out.U8(0x01); });
  bool flag = false;
  ASSERT_EQ(temperature.get_IsReferenceJunction(&flag), kSuccess);
  EXPECT_TRUE(flag);
  EXPECT_EQ(Thrown([&] { temperature.get_IsReferenceJunction(nullptr); }), kErrNullPointer);
}

// ---- Math and limit ----

TEST_F(DmmTest, ALimitCachesTheDoubleGivenAndReadsBackTheWidenedFloat) {
  ImpDmmLimit& limit = *dmm_->Limit;
  double high = 0;
  AnswerWithoutPayload(0x00020041);
  // A put's reply needs no payload to be a success.
  ASSERT_EQ(limit.put_High(0.1), kSuccess);
  AnswerWithoutPayload(0x00020040);
  ASSERT_EQ(limit.get_High(&high), kSuccess);
  // The reply brought no value, so this one comes from the driver: 0.1 passed through a float and
  // widened again is 0.10000000149011612, not 0.1. The comparison is exact on purpose, as the two
  // differ only from the ninth decimal on.
  EXPECT_EQ(high, 0.10000000149011612);

  // A finite value beyond the single range is refused before anything is sent; the infinities
  // have their single form.
  (void)Received();
  ZELKException e;
  // The largest finite single is about 3.4e38, so -1e39 and DBL_MAX are valid doubles without a
  // finite single form.
  EXPECT_EQ(Thrown([&] { limit.put_Low(-1e39); }, &e), kErrInvalidValue);
  // The text holds the refused value, the method and the parameter; a change to any of them breaks
  // this match.
  EXPECT_EQ(e.GetMessage(), "Invalid value (-1e+39) for method ImpDmmLimit::put_Low, parameter val.");
  EXPECT_EQ(Thrown([&] { limit.put_High(DBL_MAX); }), kErrInvalidValue);
  // Received() was drained before the two refused puts, so the empty list speaks for them alone.
  EXPECT_TRUE(Received().empty());
  ASSERT_EQ(limit.put_High(std::numeric_limits<double>::infinity()), kSuccess);
  EXPECT_EQ(Received(),
            (std::vector<Sent>{{0x00020041, F32(std::numeric_limits<float>::infinity())}}));
  // No ordering of the limits: a low above the high is sent.
  ASSERT_EQ(limit.put_High(1.0), kSuccess);
  ASSERT_EQ(limit.put_Low(5.0), kSuccess);
}

TEST_F(DmmTest, FetchCalculationIsNotImplementedWhateverTheState) {
  // Nonzero starts make the zeroing of the outputs visible.
  double a = 1, b = 2;
  EXPECT_EQ(Thrown([&] { dmm_->Math->FetchCalculation(1, &a, &b); }), ToStatus(0xFFFF400F));
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  a = 1;
  // With b null, a keeps its 1, so the pointers are looked at before either output is zeroed. The
  // status stays the same and is not kErrNullPointer.
  EXPECT_EQ(Thrown([&] { dmm_->Math->FetchCalculation(1, &a, nullptr); }), ToStatus(0xFFFF400F));
  EXPECT_EQ(a, 1.0);
  EXPECT_TRUE(Received().empty());
  // A DMM that was never initialised gives this status too, not kErrNotInitialized as the other
  // groups' calls do in TheGroupsRaiseBeforeSending.
  ImpDmm unconnected;
  EXPECT_EQ(Thrown([&] { unconnected.Math->FetchCalculation(1, &a, &b); }), ToStatus(0xFFFF400F));
}

// ---- Advanced ----

TEST_F(DmmTest, ActualRangeIsTheRangeInUseAndIsNotCached) {
  ImpDmmAdvanced& advanced = *dmm_->Advanced;
  double range = 0;
  ASSERT_EQ(dmm_->put_Range(100.0), kSuccess);
  ASSERT_EQ(advanced.get_ActualRange(&range), kSuccess);
  EXPECT_EQ(range, 100.0);
  ASSERT_EQ(dmm_->put_Range(-1.0), kSuccess);  // auto range: the function's largest
  ASSERT_EQ(advanced.get_ActualRange(&range), kSuccess);
  EXPECT_EQ(range, 750.0);  // AC volts, the module's power-on function
  // Without payload: the DMM's cached range, not what was read last.
  AnswerWithoutPayload(0x00020011);
  ASSERT_EQ(advanced.get_ActualRange(&range), kSuccess);
  // Three values could turn up here: 100.0 put first, 750.0 read last and -1.0 put as auto range.
  // Callers must expect the auto range marker in place of a real range when the reply has no
  // payload.
  EXPECT_EQ(range, -1.0);
  // The property's Put returns the refusal as a status and raises nothing, so there is no Thrown
  // around it.
  EXPECT_EQ(advanced.ActualRange.Put(1.0), kErrReadOnlyProperty);
}

TEST_F(DmmTest, TheModuleCoercesTheApertureTimeAndKeepsItsUnits) {
  ImpDmmAdvanced& advanced = *dmm_->Advanced;
  double aperture = 0;
  // 0.00001 is a tenth of the module's step, and the put still succeeds: a caller learns the
  // aperture in use only by reading it back.
  ASSERT_EQ(advanced.put_ApertureTime(0.00001), kSuccess);
  ASSERT_EQ(advanced.get_ApertureTime(&aperture), kSuccess);
  EXPECT_DOUBLE_EQ(aperture, 0.0001);  // one step
  AnswerWithoutPayload(0x0002000E);
  // Had the cache kept the 0.00001 of the put, this empty reply would bring it back.
  ASSERT_EQ(advanced.get_ApertureTime(&aperture), kSuccess);
  EXPECT_DOUBLE_EQ(aperture, 0.0001);  // the cache holds what the module reported
  std::int32_t units = -1;
  ASSERT_EQ(advanced.get_ApertureTimeUnits(&units), kSuccess);
  EXPECT_EQ(units, 0);
  EXPECT_EQ(advanced.ApertureTimeUnits.Put(1), kErrReadOnlyProperty);
}

// ---- Initial caches ----

TEST(DmmSimulating, GroupGetsGiveTheInitialCaches) {
  ImpDmm dmm;
  ASSERT_EQ(dmm.Initialize("", false, false, "Simulate=true"), kSuccess);
  // Range changed before the groups are asked: the frequency's voltage range started from the
  // range the DMM state had when it was built.
  ASSERT_EQ(dmm.put_Range(10.0), kSuccess);
  struct Initial {
    const char* name;
    // One signature for all getters, so that double and integer values fit in the same table.
    std::function<std::int32_t(double*)> get;
    double value;
  };
  // Turns an integer getter into a double one. The inner lambda copies get, since the parameter is
  // gone by the time the table calls it, and holds the status aside so that the value is converted
  // before the return.
  auto as_double = [](auto get) {
    return [get](double* out) {
      std::int32_t value = 0;
      const std::int32_t status = get(&value);
      *out = value;
      return status;
    };
  };
  // ActualRange follows the put of 10.0, while VoltageRange stays at 300.0. The lambdas hold dmm
  // by reference, so the table must not outlive it.
  const Initial initials[] = {
      {"TransducerType", as_double([&](std::int32_t* v) { return dmm.Temperature->get_TransducerType(v); }), 4},
      {"FixedRefJunction", [&](double* v) { return dmm.Temperature->Thermocouple->get_FixedRefJunction(v); }, 30.0},
      {"RefJunctionType", as_double([&](std::int32_t* v) { return dmm.Temperature->Thermocouple->get_RefJunctionType(v); }), 1},
      {"Thermocouple Type", as_double([&](std::int32_t* v) { return dmm.Temperature->Thermocouple->get_Type(v); }), 1},
      {"Thermistor Resistance", [&](double* v) { return dmm.Temperature->Thermistor->get_Resistance(v); }, 10000.0},
      {"Thermistor A", [&](double* v) { return dmm.Temperature->Thermistor->get_A(v); }, 0.00112690358855999},
      {"Thermistor B", [&](double* v) { return dmm.Temperature->Thermistor->get_B(v); }, 0.000234482116909683},
      {"Thermistor C", [&](double* v) { return dmm.Temperature->Thermistor->get_C(v); }, 8.63321829419769e-08},
      {"RTD Alpha", [&](double* v) { return dmm.Temperature->RTD->get_Alpha(v); }, 0.0},
      {"RTD Resistance", [&](double* v) { return dmm.Temperature->RTD->get_Resistance(v); }, 0.0},
      {"RTD Type", as_double([&](std::int32_t* v) { return dmm.Temperature->RTD->get_Type(v); }), 1000},
      {"Factor", [&](double* v) { return dmm.Math->get_Factor(v); }, 1.0},
      {"Offset", [&](double* v) { return dmm.Math->get_Offset(v); }, 0.0},
      {"DBReference", [&](double* v) { return dmm.Math->get_DBReference(v); }, 0.0},
      {"DBmReference", [&](double* v) { return dmm.Math->get_DBmReference(v); }, 1.0},
      {"RatioReference", [&](double* v) { return dmm.Math->get_RatioReference(v); }, 1.0},
      {"High", [&](double* v) { return dmm.Limit->get_High(v); }, 400.0},
      {"Low", [&](double* v) { return dmm.Limit->get_Low(v); }, 0.0},
      {"Dest", as_double([&](std::int32_t* v) { return dmm.Limit->get_Dest(v); }), -1},
      {"VoltageRange", [&](double* v) { return dmm.Frequency->get_VoltageRange(v); }, 300.0},
      {"FrequencyMax", [&](double* v) { return dmm.AC->get_FrequencyMax(v); }, 300000.0},
      {"FrequencyMin", [&](double* v) { return dmm.AC->get_FrequencyMin(v); }, 20.0},
      {"ActualRange", [&](double* v) { return dmm.Advanced->get_ActualRange(v); }, 10.0},
      {"ApertureTime", [&](double* v) { return dmm.Advanced->get_ApertureTime(v); }, 0.16666666666666666},
      {"ApertureTimeUnits", as_double([&](std::int32_t* v) { return dmm.Advanced->get_ApertureTimeUnits(v); }), 0},
      {"AutoZero", as_double([&](std::int32_t* v) { return dmm.Advanced->get_AutoZero(v); }), 1},
      {"PowerlineFrequency", [&](double* v) { return dmm.Advanced->get_PowerlineFrequency(v); }, 60.0},
  };
  for (const Initial& initial : initials) {
    SCOPED_TRACE(initial.name);
    // No entry expects -99, so a getter that leaves its output alone fails.
    double value = -99;
    ASSERT_EQ(initial.get(&value), kSuccess);
    // Exact comparison also suits the limits, which pass through a float: 400.0 and 0.0 have exact
    // single forms.
    EXPECT_EQ(value, initial.value);
  }
  // A put only updates the cache.
  ASSERT_EQ(dmm.Temperature->put_TransducerType(1001), kSuccess);
  std::int32_t type = 0;
  ASSERT_EQ(dmm.Temperature->get_TransducerType(&type), kSuccess);
  EXPECT_EQ(type, 1001);
}

TEST(DmmNotInitialized, TheGroupsRaiseBeforeSending) {
  // Never initialised, so each call below must fail on the state, whatever else is wrong with its
  // arguments.
  ImpDmm dmm;
  double value = 0;
  bool flag = false;
  EXPECT_EQ(Thrown([&] { dmm.Temperature->put_TransducerType(1); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.Temperature->get_IsReferenceJunction(&flag); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.Temperature->RTD->Configure(0.00385, 100.0); }), kErrNotInitialized);
  // The output is null too, yet the state is what gets reported: it is checked before the pointer.
  EXPECT_EQ(Thrown([&] { dmm.Math->get_DBReference(nullptr); }), kErrNotInitialized);
  // 1e39 would raise kErrInvalidValue on a connected DMM, so the state check comes before the
  // range check as well.
  EXPECT_EQ(Thrown([&] { dmm.Limit->put_High(1e39); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.AC->ConfigureBandwidth(20.0, 300.0); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { dmm.Advanced->get_ActualRange(&value); }), kErrNotInitialized);
}

}  // namespace
}  // namespace libdmm_test
