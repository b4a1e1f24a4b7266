// The DMM and temperature members of the driver object against the simulated DMM: each property
// reaches exactly its request and reads back, the methods send their settings in the library's
// order and stop at the first refusal, names travel unchanged, a failed getter leaves the
// wrapper's zero, and a mainframe without a DMM refuses every member but Exists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/handlers.h"
#include "sim/simulator.h"
#include "tests/com/sim_driver.h"

namespace {

using com_test::F32;
using com_test::F64;
using com_test::I32;
using com_test::kDmmNode;
using com_test::kNotConnected;
using com_test::Sent;
using com_test::SimDriver;
using com_test::TakeDescription;
using namespace sim::dmm_code;

// The HRESULT under which a refusal with no listed message of its own arrives; the description
// then carries the library's own text. The tests below expect it whenever the simulated module
// answers a request with a failing status.
const HRESULT kLibraryText = MakeHresult(0x80044001);

// A property of one DMM interface, its values carried as doubles.
struct Property {
  // Shown by SCOPED_TRACE, so a failure inside the shared loops names the property it belongs to.
  const char* name;
  std::function<HRESULT(SimDriver&, double)> put;  // null: read only
  std::function<HRESULT(SimDriver&, double*)> get;
  // The request codes expected at the DMM node. A read-only row has put_code 0, which is not
  // compared because the put step is skipped for it.
  std::uint32_t get_code, put_code;
  double value;      // what the table puts
  sim::Bytes wire;   // the put's argument bytes
  // Differs from `value` where the type changes it on the way: 0.1 put as a single float reads
  // back as 0.10000000149011612, and the flag 1 reads back as -1.
  double read_back;  // what the get gives afterwards
};

// Hides the interface and the value type of a getter, both deduced from the member pointer, so
// that LONG, enumeration, float, double and VARIANT_BOOL properties fit one table. The function
// keeps just the member pointer and asks the given driver for the interface at each call, so one
// Getter serves several drivers.
template <class I, class V>
std::function<HRESULT(SimDriver&, double*)> Getter(HRESULT (I::*get)(V*)) {
  // The temporary interface pointer from As lives until the end of the full expression, which
  // covers the call made through its raw pointer.
  return [get](SimDriver& d, double* out) {
    // The value is copied out whatever the status, because the failure tests look at what a failed
    // getter left behind.
    V v{};
    const HRESULT hr = (d.As<I>().Get()->*get)(&v);
    *out = static_cast<double>(v);
    return hr;
  };
}

// V is deduced from both member pointers, so a row whose getter and setter disagree on the type
// does not compile. The put casts the table's double back to V: 101.0 becomes the enumeration
// value 101, and 0.1 becomes the float 0.1f. A double holds each 32-bit integer exactly, so the
// detour loses nothing for LONG and enumeration values.
template <class I, class V>
Property Prop(const char* name, HRESULT (I::*get)(V*), HRESULT (I::*put)(V), std::uint32_t get_code,
              std::uint32_t put_code, double value, sim::Bytes wire, double read_back) {
  // Positional: the order must follow the fields of Property. The two codes share a type, so
  // swapping them would still compile.
  return {name,
          [put](SimDriver& d, double v) { return (d.As<I>().Get()->*put)(static_cast<V>(v)); },
          Getter(get),
          get_code,
          put_code,
          value,
          std::move(wire),
          read_back};
}

// The null put is the mark the loops test for; the zero code, the zero value and the empty wire
// bytes after it are placeholders that no check reads.
template <class I, class V>
Property ReadOnly(const char* name, HRESULT (I::*get)(V*), std::uint32_t get_code, double read) {
  return {name, nullptr, Getter(get), get_code, 0, 0, {}, read};
}

// Every property of the DMM and temperature interfaces. The range fits the function put before
// it; the limits travel as single floats.
std::vector<Property> Properties() {
  using Dmm = IZELKScannerDmm;
  using Rtd = IZELKScannerDmmTemperatureRTD;
  using Thermistor = IZELKScannerDmmTemperatureThermistor;
  using Thermocouple = IZELKScannerDmmTemperatureThermocouple;
  // The rows run in this order against one driver, and settings persist from row to row, so
  // Function 101 has to be in force before Range 100.0 is put. The two aperture rows put nothing
  // and expect what the simulated module holds from the start, 0.1 and seconds. Every wire value
  // is written in the width that travels: I32 for enumerations, F64 for doubles, F32 for the
  // limits and one byte for the flag.
  return {
      Prop("Function", &Dmm::get_Function, &Dmm::put_Function, kGetFunction, kPutFunction, 101,
           I32(101), 101),
      Prop("Range", &Dmm::get_Range, &Dmm::put_Range, kGetRange, kPutRange, 100.0, F64(100.0),
           100.0),
      Prop("Resolution", &Dmm::get_Resolution, &Dmm::put_Resolution, kGetResolution, kPutResolution,
           1e-6, F64(1e-6), 1e-6),
      Prop("RangeChangeDelay", &Dmm::get_RangeChangeDelay, &Dmm::put_RangeChangeDelay,
           kGetRangeChangeDelay, kPutRangeChangeDelay, 0.5, F64(0.5), 0.5),
      Prop("FunctionOption", &Dmm::get_FunctionOption, &Dmm::put_FunctionOption, kGetFunctionOption,
           kPutFunctionOption, 1007, I32(1007), 1007),
      Prop("AC FrequencyMax", &IZELKScannerDmmAC::get_FrequencyMax,
           &IZELKScannerDmmAC::put_FrequencyMax, kGetFrequencyMax, kPutFrequencyMax, 300000.0,
           F64(300000.0), 300000.0),
      Prop("AC FrequencyMin", &IZELKScannerDmmAC::get_FrequencyMin,
           &IZELKScannerDmmAC::put_FrequencyMin, kGetFrequencyMin, kPutFrequencyMin, 20.0,
           F64(20.0), 20.0),
      ReadOnly("Advanced ApertureTime", &IZELKScannerDmmAdvanced::get_ApertureTime,
               kGetApertureTime, 0.1),
      ReadOnly("Advanced ApertureTimeUnits", &IZELKScannerDmmAdvanced::get_ApertureTimeUnits,
               kGetApertureTimeUnits, ZELKScannerApertureSeconds),
      Prop("Advanced AutoZero", &IZELKScannerDmmAdvanced::get_AutoZero,
           &IZELKScannerDmmAdvanced::put_AutoZero, kGetAutoZero, kPutAutoZero, 2, I32(2), 2),
      Prop("Advanced PowerlineFrequency", &IZELKScannerDmmAdvanced::get_PowerlineFrequency,
           &IZELKScannerDmmAdvanced::put_PowerlineFrequency, kGetPowerlineFrequency,
           kPutPowerlineFrequency, 60.0, F64(60.0), 60.0),
      Prop("Frequency VoltageRange", &IZELKScannerDmmFrequency::get_VoltageRange,
           &IZELKScannerDmmFrequency::put_VoltageRange, kGetVoltageRange, kPutVoltageRange, 100.0,
           F64(100.0), 100.0),
      Prop("Trigger Delay", &IZELKScannerDmmTrigger::get_Delay, &IZELKScannerDmmTrigger::put_Delay,
           kGetTriggerDelay, kPutTriggerDelay, 0.25, F64(0.25), 0.25),
      Prop("Math Factor", &IZELKScannerDmmMath::get_Factor, &IZELKScannerDmmMath::put_Factor,
           kGetFactor, kPutFactor, 3.5, F64(3.5), 3.5),
      Prop("Math Offset", &IZELKScannerDmmMath::get_Offset, &IZELKScannerDmmMath::put_Offset,
           kGetOffset, kPutOffset, -1.25, F64(-1.25), -1.25),
      Prop("Limit High", &IZELKScannerDmmLimit::get_High, &IZELKScannerDmmLimit::put_High, kGetHigh,
           kPutHigh, 0.1, F32(0.1f), 0.10000000149011612),
      Prop("Limit Low", &IZELKScannerDmmLimit::get_Low, &IZELKScannerDmmLimit::put_Low, kGetLow,
           kPutLow, 400.0, F32(400.0f), 400.0),
      Prop("Limit Dest", &IZELKScannerDmmLimit::get_Dest, &IZELKScannerDmmLimit::put_Dest, kGetDest,
           kPutDest, 1007, I32(1007), 1007),
      Prop("Temperature TransducerType", &IZELKScannerDmmTemperature::get_TransducerType,
           &IZELKScannerDmmTemperature::put_TransducerType, kGetTransducerType, kPutTransducerType,
           2, I32(2), 2),
      // Any non-zero flag is true, and true reads back as -1.
      Prop("Temperature IsReferenceJunction", &IZELKScannerDmmTemperature::get_IsReferenceJunction,
           &IZELKScannerDmmTemperature::put_IsReferenceJunction, kGetIsReferenceJunction,
           kPutIsReferenceJunction, 1, sim::Bytes{0xFF}, VARIANT_TRUE),
      Prop("RTD Alpha", &Rtd::get_Alpha, &Rtd::put_Alpha, kGetRTDAlpha, kPutRTDAlpha, 0.00392,
           F64(0.00392), 0.00392),
      Prop("RTD Resistance", &Rtd::get_Resistance, &Rtd::put_Resistance, kGetRTDResistance,
           kPutRTDResistance, 1000.0, F64(1000.0), 1000.0),
      Prop("RTD Beta", &Rtd::get_Beta, &Rtd::put_Beta, kGetRTDBeta, kPutRTDBeta, 0.25, F64(0.25),
           0.25),
      Prop("RTD Delta", &Rtd::get_Delta, &Rtd::put_Delta, kGetRTDDelta, kPutRTDDelta, 1.5, F64(1.5),
           1.5),
      Prop("RTD Type", &Rtd::get_Type, &Rtd::put_Type, kGetRTDType, kPutRTDType, 1100, I32(1100),
           1100),
      Prop("Thermistor Resistance", &Thermistor::get_Resistance, &Thermistor::put_Resistance,
           kGetThermistorResistance, kPutThermistorResistance, 2252.0, F64(2252.0), 2252.0),
      Prop("Thermistor A", &Thermistor::get_A, &Thermistor::put_A, kGetThermistorA, kPutThermistorA,
           1.2e-3, F64(1.2e-3), 1.2e-3),
      Prop("Thermistor B", &Thermistor::get_B, &Thermistor::put_B, kGetThermistorB, kPutThermistorB,
           2.2e-4, F64(2.2e-4), 2.2e-4),
      Prop("Thermistor C", &Thermistor::get_C, &Thermistor::put_C, kGetThermistorC, kPutThermistorC,
           8.5e-8, F64(8.5e-8), 8.5e-8),
      Prop("Thermocouple FixedRefJunction", &Thermocouple::get_FixedRefJunction,
           &Thermocouple::put_FixedRefJunction, kGetFixedRefJunction, kPutFixedRefJunction, 23.5,
           F64(23.5), 23.5),
      Prop("Thermocouple RefJunctionType", &Thermocouple::get_RefJunctionType,
           &Thermocouple::put_RefJunctionType, kGetRefJunctionType, kPutRefJunctionType, 2, I32(2),
           2),
      Prop("Thermocouple Type", &Thermocouple::get_Type, &Thermocouple::put_Type,
           kGetThermocoupleType, kPutThermocoupleType, 6, I32(6), 6),
  };
}

// A method and the requests it sends, in order.
struct Method {
  // Shown by SCOPED_TRACE when the row fails.
  const char* name;
  // Makes the call with arguments fixed in the row, so the loops need to know nothing about its
  // signature.
  std::function<HRESULT(SimDriver&)> call;
  // Code and argument bytes of each request. The whole vector is compared, so an extra, missing or
  // swapped request fails the row.
  std::vector<Sent> sent;
};

// The sending order can differ from the argument order. ConfigureBandwidth takes minimum then
// maximum, 20 and 300000, yet sends the maximum first. The RTD Configure takes two values but
// sends four requests, with beta and delta set to zero between alpha and resistance.
std::vector<Method> Methods() {
  using com_test::Text;
  // Row order matters for the stored names: Save comes first so that Load and Delete find the name
  // on the same driver, and DeleteAll ends the table.
  return {
      {"Configure",
       [](SimDriver& d) {
         // The function travels as its enumeration value, here 1, followed by range and resolution
         // as doubles.
         return d.As<IZELKScannerDmm>()->Configure(ZELKScannerDmmFunctionDCVolts, 10.0, 1e-6);
       },
       {{kPutFunction, I32(1)}, {kPutRange, F64(10.0)}, {kPutResolution, F64(1e-6)}}},
      {"ConfigureBandwidth",
       [](SimDriver& d) { return d.As<IZELKScannerDmmAC>()->ConfigureBandwidth(20.0, 300000.0); },
       {{kPutFrequencyMax, F64(300000.0)}, {kPutFrequencyMin, F64(20.0)}}},
      {"RTD Configure",
       [](SimDriver& d) { return d.As<IZELKScannerDmmTemperatureRTD>()->Configure(0.004, 1000.0); },
       {{kPutRTDAlpha, F64(0.004)},
        {kPutRTDBeta, F64(0.0)},
        {kPutRTDDelta, F64(0.0)},
        {kPutRTDResistance, F64(1000.0)}}},
      {"Thermocouple Configure",
       [](SimDriver& d) {
         // Type J travels as 6 and the fixed reference junction as 2, the type first.
         return d.As<IZELKScannerDmmTemperatureThermocouple>()->Configure(
             ZELKScannerDmmThermocoupleTypeJ, ZELKScannerDmmRefJunctionTypeFixed);
       },
       {{kPutThermocoupleType, I32(6)}, {kPutRefJunctionType, I32(2)}}},
      // Names travel as given: blanks, case and dots are the instrument's to judge.
      {"Save",
       [](SimDriver& d) {
         // The local Bstr owns the text for the duration of the call. Its outer blanks, capitals
         // and dot would show any trimming, case folding or splitting on the way to the module.
         Bstr name(" Mixed.Case ");
         return d.As<IZELKScannerDmmConfiguration>()->Save(name.Get());
       },
       {{kSaveConfiguration, Text(" Mixed.Case ")}}},
      {"Load",
       [](SimDriver& d) {
         // The same spelling as in Save, since the name has to match the stored one exactly.
         Bstr name(" Mixed.Case ");
         return d.As<IZELKScannerDmmConfiguration>()->Load(name.Get());
       },
       {{kLoadConfiguration, Text(" Mixed.Case ")}}},
      {"Delete",
       [](SimDriver& d) {
         // Removes what the Save row stored, again by its exact spelling.
         Bstr name(" Mixed.Case ");
         return d.As<IZELKScannerDmmConfiguration>()->Delete(name.Get());
       },
       {{kDeleteConfiguration, Text(" Mixed.Case ")}}},
      {"DeleteAll",
       [](SimDriver& d) { return d.As<IZELKScannerDmmConfiguration>()->DeleteAll(); },
       {{kDeleteAllConfigurations, {}}}},
  };
}

// The configuration getters: count and list, which read the instrument's list.
std::vector<std::pair<const char*, std::function<HRESULT(SimDriver&)>>> ListReaders() {
  // Kept apart from Methods() because these rows name no expected requests: they serve the test
  // without a DMM, where the status and the error text are all that is checked.
  return {
      {"get_Count",
       [](SimDriver& d) {
         // The count is dropped; the caller looks at the status alone.
         LONG n = 0;
         return d.As<IZELKScannerDmmConfiguration>()->get_Count(&n);
       }},
      {"get_List",
       [](SimDriver& d) {
         // Bstr frees whatever text the call hands out when the function returns.
         Bstr list;
         return d.As<IZELKScannerDmmConfiguration>()->get_List(list.Put());
       }},
  };
}

// Puts a value, reads it back, and checks after each step that the DMM node got that one request
// and no other. A setter wired to a neighbour's code fails at the first check even if its getter
// were wired wrongly in the same way.
TEST(DmmBodies, EachPropertyReachesItsOwnRequestAndReadsBack) {
  // One driver serves the whole table, so later rows see the settings of earlier ones.
  SimDriver d;
  ASSERT_EQ(d.Initialize(), S_OK) << TakeDescription();
  for (const Property& p : Properties()) {
    SCOPED_TRACE(p.name);
    // An empty std::function tests as false, which skips the put for read-only rows.
    if (p.put) {
      ASSERT_EQ(p.put(d, p.value), S_OK) << TakeDescription();
      // Received hands over what arrived since it was last called, so the put's request is out of
      // the way before the get is checked.
      EXPECT_EQ(d.Received(kDmmNode), (std::vector<Sent>{{p.put_code, p.wire}}));
    }
    // Not a read_back of any row, so a leftover cannot pass for an answer.
    double read = -99;
    ASSERT_EQ(p.get(d, &read), S_OK) << TakeDescription();
    // The get must send its own request even right after a put of the same property: an answer
    // from a remembered value would leave this list empty.
    EXPECT_EQ(d.Received(kDmmNode), (std::vector<Sent>{{p.get_code, {}}}));
    // Exact comparison of doubles is right here: the same bits go out and come back, and for Limit
    // High the rounding to float is already part of the expected number.
    EXPECT_EQ(read, p.read_back);
  }
}

// Runs the rows in table order on one driver and compares the full request list after each, so the
// sequence counts as well as the content.
TEST(DmmBodies, MethodsSendTheirSettingsInTheLibrarysOrder) {
  SimDriver d;
  ASSERT_EQ(d.Initialize(), S_OK) << TakeDescription();
  for (const Method& m : Methods()) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(m.call(d), S_OK) << TakeDescription();
    // Also empties the list, so the next row starts with its own requests.
    EXPECT_EQ(d.Received(kDmmNode), m.sent);
  }
}

// Follows the list of stored names through empty, two names and a refused name, and compares the
// three ways of asking about it: count, list and Exists.
TEST(DmmBodies, NamedConfigurationsCountListAndExist) {
  SimDriver d;
  ASSERT_EQ(d.Initialize(), S_OK) << TakeDescription();
  ComPtr<IZELKScannerDmmConfiguration> config = d.As<IZELKScannerDmmConfiguration>();
  // Starts at 7, neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output left unwritten
  // matches no expectation. The lambdas use EXPECT because the ASSERT macros return without a
  // value and do not fit a function that returns one.
  auto exists = [&](BSTR name) {
    VARIANT_BOOL found = 7;
    EXPECT_EQ(config->Exists(name, &found), S_OK);
    return found;
  };
  // In COM a null BSTR also stands for an empty text, so the pointer is checked before the
  // conversion, where the difference could get lost.
  auto list = [&] {
    Bstr text;
    EXPECT_EQ(config->get_List(text.Put()), S_OK);
    EXPECT_NE(text.Get(), nullptr) << "an empty list is an empty text, not null";
    return text.Utf8();
  };
  // Starts at -1, which no count can be.
  auto count = [&] {
    LONG n = -1;
    EXPECT_EQ(config->get_Count(&n), S_OK);
    return n;
  };
  // Gives a known empty start; the counts below are absolute and would be off with a name left
  // over.
  ASSERT_EQ(config->DeleteAll(), S_OK);
  EXPECT_EQ(list(), "");
  EXPECT_EQ(count(), 0);

  // One plain name, one with outer blanks and a dot, the first in lower case, and an empty one.
  // The last two are asked for but not saved.
  Bstr volts("VOLTS"), odd(" b.x "), lower("volts"), empty("");
  ASSERT_EQ(config->Save(volts.Get()), S_OK);
  ASSERT_EQ(config->Save(odd.Get()), S_OK);
  EXPECT_EQ(count(), 2);
  // The separator is a bare comma. The blank after it belongs to the second name: "VOLTS" + "," +
  // " b.x " gives "VOLTS, b.x ".
  EXPECT_EQ(list(), "VOLTS, b.x ");
  EXPECT_EQ(exists(volts.Get()), VARIANT_TRUE);
  EXPECT_EQ(exists(odd.Get()), VARIANT_TRUE);
  // Names are compared with case, so "volts" is not "VOLTS".
  EXPECT_EQ(exists(lower.Get()), VARIANT_FALSE);
  // An empty or null name is answered with false and S_OK, not with an error; the status is
  // checked inside the lambda.
  EXPECT_EQ(exists(empty.Get()), VARIANT_FALSE);
  EXPECT_EQ(exists(nullptr), VARIANT_FALSE);
  // A name the instrument refuses comes back as its own status and text.
  EXPECT_EQ(config->Save(nullptr), kLibraryText);
  // Taking the description also clears the thread's error information, so it does not linger.
  EXPECT_NE(TakeDescription(), "");
}

// A composite stops at the first refusal; what it set before stays set.
TEST(DmmBodies, CompositesStopAtTheFirstRefusalKeepingEarlierSettings) {
  // First gives each setting a known value, then makes one composite fail at a chosen step and
  // reads back which settings changed.
  SimDriver d;
  ASSERT_EQ(d.Initialize(), S_OK) << TakeDescription();
  ComPtr<IZELKScannerDmm> dmm = d.As<IZELKScannerDmm>();
  ComPtr<IZELKScannerDmmAC> ac = d.As<IZELKScannerDmmAC>();
  ComPtr<IZELKScannerDmmTemperatureRTD> rtd = d.As<IZELKScannerDmmTemperatureRTD>();
  ComPtr<IZELKScannerDmmTemperatureThermocouple> tc =
      d.As<IZELKScannerDmmTemperatureThermocouple>();
  // Reading a value sends a get request of its own, so the request list has to be emptied before
  // the next composite is checked against it.
  auto value = [&](auto getter) {
    double v = -99;
    EXPECT_EQ(getter(d, &v), S_OK);
    return v;
  };
  // These hold no driver, just the member to call; `value` supplies the driver.
  const auto function = Getter(&IZELKScannerDmm::get_Function);
  const auto range = Getter(&IZELKScannerDmm::get_Range);
  const auto resolution = Getter(&IZELKScannerDmm::get_Resolution);
  const auto fmax = Getter(&IZELKScannerDmmAC::get_FrequencyMax);
  const auto fmin = Getter(&IZELKScannerDmmAC::get_FrequencyMin);

  // Every later check compares with these values, so each refused call below uses different
  // arguments: resolution 1e-5 here against 1e-3 there, for instance.
  ASSERT_EQ(dmm->Configure(ZELKScannerDmmFunctionDCVolts, 10.0, 1e-5), S_OK);
  ASSERT_EQ(ac->ConfigureBandwidth(20.0, 300000.0), S_OK);
  ASSERT_EQ(rtd->Configure(0.00385, 100.0), S_OK);
  ASSERT_EQ(tc->Configure(ZELKScannerDmmThermocoupleTypeK, ZELKScannerDmmRefJunctionTypeExternal),
            S_OK);
  // Discards the requests of the setup, which would otherwise come first in the next comparison.
  d.Received(kDmmNode);

  // 2-wire resistance, then a range beyond it: the function stays, the resolution is not sent.
  EXPECT_EQ(dmm->Configure(ZELKScannerDmmFunction2WireRes, 1e12, 1e-3), kLibraryText);
  // Two requests instead of three: the refused range ends the call before the resolution goes out.
  EXPECT_EQ(d.Received(kDmmNode),
            (std::vector<Sent>{{kPutFunction, I32(5)}, {kPutRange, F64(1e12)}}));
  // The new function, 5, stands beside the old range of 10.0 and the old resolution of 1e-5.
  EXPECT_EQ(value(function), 5);
  EXPECT_EQ(value(range), 10.0);
  EXPECT_EQ(value(resolution), 1e-5);

  // A refused maximum changes neither frequency; a refused minimum keeps the new maximum.
  d.Received(kDmmNode);
  // The arguments are minimum and maximum; 2e6 is sent first and refused, so the minimum of 10.0
  // does not leave the driver.
  EXPECT_EQ(ac->ConfigureBandwidth(10.0, 2e6), kLibraryText);
  EXPECT_EQ(d.Received(kDmmNode), (std::vector<Sent>{{kPutFrequencyMax, F64(2e6)}}));
  EXPECT_EQ(value(fmax), 300000.0);
  EXPECT_EQ(value(fmin), 20.0);
  // Here the maximum of 200000 is accepted and the minimum of -1 refused, which leaves the new
  // maximum with the old minimum of 20.
  EXPECT_EQ(ac->ConfigureBandwidth(-1.0, 200000.0), kLibraryText);
  EXPECT_EQ(value(fmax), 200000.0);
  EXPECT_EQ(value(fmin), 20.0);

  // The RTD's alpha, beta and delta are written before its refused resistance.
  EXPECT_EQ(rtd->Configure(0.004, -5.0), kLibraryText);
  // Alpha tells the outcome: 0.00385 from the setup has become 0.004.
  EXPECT_EQ(value(Getter(&IZELKScannerDmmTemperatureRTD::get_Alpha)), 0.004);
  EXPECT_EQ(value(Getter(&IZELKScannerDmmTemperatureRTD::get_Beta)), 0.0);
  EXPECT_EQ(value(Getter(&IZELKScannerDmmTemperatureRTD::get_Delta)), 0.0);
  // Still the 100 ohms of the setup, since -5.0 was refused.
  EXPECT_EQ(value(Getter(&IZELKScannerDmmTemperatureRTD::get_Resistance)), 100.0);

  // A refused thermocouple type sends no reference junction type.
  d.Received(kDmmNode);
  // The cast makes a value outside the enumeration, which the module rather than the driver turns
  // down.
  EXPECT_EQ(tc->Configure(static_cast<ZELKScannerDmmThermocoupleTypeEnum>(99),
                          ZELKScannerDmmRefJunctionTypeFixed),
            kLibraryText);
  EXPECT_EQ(d.Received(kDmmNode), (std::vector<Sent>{{kPutThermocoupleType, I32(99)}}));
  // The setup chose External and the failed call asked for Fixed, so External shows that the
  // second setting was not reached.
  EXPECT_EQ(value(Getter(&IZELKScannerDmmTemperatureThermocouple::get_RefJunctionType)),
            ZELKScannerDmmRefJunctionTypeExternal);
}

// An enumeration value is not checked on the way: the module alone refuses it.
TEST(DmmBodies, ValuesOutsideTheEnumerationsReachTheModule) {
  SimDriver d;
  ASSERT_EQ(d.Initialize(), S_OK) << TakeDescription();
  // The status is the library's, brought about by the module's reply.
  EXPECT_EQ(d.As<IZELKScannerDmmTemperature>()->put_TransducerType(
                static_cast<ZELKScannerDmmTransducerTypeEnum>(5)),
            kLibraryText);
  // rfind with position 0 matches at the very start or not at all, which makes it a prefix test.
  EXPECT_EQ(TakeDescription().rfind("ZELKScanner: ", 0), 0u);
  // The request is on record although it was refused: the driver passed the 5 on unchecked.
  EXPECT_EQ(d.Received(kDmmNode), (std::vector<Sent>{{kPutTransducerType, I32(5)}}));
}

// A getter whose exchange fails leaves the wrapper's zero, also where it hands the caller's
// variable on: the library writes its outputs only after a clean reply.
TEST(DmmBodies, FailedExchangesLeaveTheWrappersZero) {
  // Each row pairs a getter with a put that succeeds beforehand, and names the request code at
  // which the exchange is made to fail.
  struct Case {
    const char* name;
    std::function<HRESULT(SimDriver&, double*)> get;
    std::function<HRESULT(SimDriver&)> put;  // a value the library then remembers
    // Both failures are tied to this code, so the put before them goes through undisturbed.
    std::uint32_t get_code;
  } cases[] = {
      {"RangeChangeDelay", Getter(&IZELKScannerDmm::get_RangeChangeDelay),
       [](SimDriver& d) { return d.As<IZELKScannerDmm>()->put_RangeChangeDelay(0.5); },
       kGetRangeChangeDelay},
      {"FunctionOption", Getter(&IZELKScannerDmm::get_FunctionOption),
       [](SimDriver& d) {
         return d.As<IZELKScannerDmm>()->put_FunctionOption(ZELKScannerDmmFunctionOptionNone);
       },
       kGetFunctionOption},
      {"Trigger Delay", Getter(&IZELKScannerDmmTrigger::get_Delay),
       [](SimDriver& d) { return d.As<IZELKScannerDmmTrigger>()->put_Delay(0.25); },
       kGetTriggerDelay},
      {"Math Offset", Getter(&IZELKScannerDmmMath::get_Offset),
       [](SimDriver& d) { return d.As<IZELKScannerDmmMath>()->put_Offset(-1.25); }, kGetOffset},
      {"RTD Type", Getter(&IZELKScannerDmmTemperatureRTD::get_Type),
       [](SimDriver& d) {
         return d.As<IZELKScannerDmmTemperatureRTD>()->put_Type(ZELKScannerDmmRtdTypeUser);
       },
       kGetRTDType},
      {"Range", Getter(&IZELKScannerDmm::get_Range),
       [](SimDriver& d) { return d.As<IZELKScannerDmm>()->put_Range(-1.0); }, kGetRange},
      {"Limit High", Getter(&IZELKScannerDmmLimit::get_High),
       [](SimDriver& d) { return d.As<IZELKScannerDmmLimit>()->put_High(4.0); }, kGetHigh},
  };
  // Shared by all rows: each handler replaces the answer to one get code, and the codes differ, so
  // an earlier row does not disturb a later one.
  SimDriver refusing;
  ASSERT_EQ(refusing.Initialize(), S_OK) << TakeDescription();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a remembered value, a zero afterwards would say little about whether an old value
    // can leak into a failed get.
    ASSERT_EQ(c.put(refusing), S_OK) << TakeDescription();
    // The module answers with a failing status and a value.
    refusing.harness.sim().SetHandler(sim::Scope::kDmm, c.get_code, [](sim::Call& call) {
      // The reply carries 1001 beside the failing status. A driver that took the payload without
      // looking at the status would not end with 0.
      call.status = sim::kStatusInternalError;
      call.out.I32(1001);
    });
    double value = -1;
    EXPECT_EQ(c.get(refusing, &value), kLibraryText);
    EXPECT_EQ(value, 0.0);

    // The link drops in the middle of the reply.
    SimDriver dropped;
    // A new driver for each row, because the dropped link ends the connection.
    ASSERT_EQ(dropped.Initialize(), S_OK) << TakeDescription();
    ASSERT_EQ(c.put(dropped), S_OK) << TakeDescription();
    // Injected after Initialize and the put, so the link is whole until the getter asks.
    dropped.harness.sim().Inject(sim::Fault(sim::FaultKind::kCloseMidFrame).OnCode(c.get_code));
    value = -1;
    // Any failure will do: which status a broken link gives is left open here, while the zero
    // output is fixed.
    EXPECT_TRUE(FAILED(c.get(dropped, &value)));
    EXPECT_EQ(value, 0.0);
  }
}

TEST(DmmBodies, WithoutADmmEveryMemberFailsButExistsAnswersFalse) {
  // A system module and a switch module, so the mainframe is valid and has something to connect
  // to, but no DMM.
  SimDriver d(sim::ParseMainframe(R"({"model": "KQ5417", "slots": [
      {"type": "system", "model": "kq5417-9100"},
      {"type": "switch", "model": "kq5417-7713"}]})",
                                  "mainframe without a DMM", ZELK_SOURCE_DIR));
  // Initialize succeeds all the same; the refusals come from the DMM members afterwards.
  ASSERT_EQ(d.Initialize(), S_OK) << TakeDescription();
  const std::string not_connected =
      "ZELKScanner: A connection to the instrument has not been established.";
  // The HRESULT is computed before the body runs, so the description taken belongs to that call.
  // Taking it clears it, so each refusal must set its own text to pass.
  auto expect_refused = [&](HRESULT hr) {
    EXPECT_EQ(hr, kNotConnected);
    EXPECT_EQ(TakeDescription(), not_connected);
  };
  for (const Property& p : Properties()) {
    SCOPED_TRACE(p.name);
    if (p.put) expect_refused(p.put(d, p.value));
    // Must turn from -99 into 0: the refused getter still leaves a zero.
    double read = -99;
    expect_refused(p.get(d, &read));
    EXPECT_EQ(read, 0.0);
  }
  for (const Method& m : Methods()) {
    SCOPED_TRACE(m.name);
    expect_refused(m.call(d));
  }
  // For these two the status and text are all that is checked; their outputs stay inside the
  // lambdas.
  for (const auto& [name, call] : ListReaders()) {
    SCOPED_TRACE(name);
    expect_refused(call(d));
  }
  Bstr name("VOLTS");
  // Starts as true, so the false below has to be written by the call.
  VARIANT_BOOL found = VARIANT_TRUE;
  EXPECT_EQ(d.As<IZELKScannerDmmConfiguration>()->Exists(name.Get(), &found), S_OK);
  EXPECT_EQ(found, VARIANT_FALSE);
  // Checked after all the loops, so it covers the properties, the methods, the list readers and
  // Exists together.
  EXPECT_TRUE(d.harness.sim().requests().empty()) << "nothing reaches the mainframe";
}

}  // namespace
