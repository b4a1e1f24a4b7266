// The instrument functions and the attributes through IVI-C against a simulated instrument: a scan
// added, run and read in parts, each attribute read and written by id, and the identity read on
// session 0 without any instrument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "sim/scan_hooks.h"
#include "tests/ivic/sim_session.h"

namespace {

using ivic_test::AttributeRow;
using ivic_test::CheckAttribute;
using ivic_test::kDmmNode;
using ivic_test::kText;
using ivic_test::Readable;
using ivic_test::TakeError;

class InstrumentSimTest : public ivic_test::SimSession {};

// Three steps, each routing a multiplexer channel to the DMM and measuring it: channel n of slot
// 3 reads 30016 + n. Read asks for no more than its buffers hold; what it did not take waits in
// the instrument for the next Read.
TEST_F(InstrumentSimTest, AScanIsReadInPartsAndNoReadingIsLost) {
  SaveConfiguration("VOLTS");
  for (const char* step : {"3!CH1=VOLTS", "3!CH2=VOLTS", "3!CH3=VOLTS"}) {
    ASSERT_EQ(ZELKScanner_Add(vi_, "", step), VI_SUCCESS) << TakeError(vi_).second;
  }
  char list[128];
  EXPECT_EQ(ZELKScanner_GetAttributeViString(vi_, "", ZELKSCANNER_ATTR_LIST, sizeof list, list),
            VI_SUCCESS);
  EXPECT_EQ(std::string(list), "|3!CH1=VOLTS/|3!CH2=VOLTS/|3!CH3=VOLTS");
  ASSERT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
  ASSERT_EQ(ZELKScanner_WaitForScanComplete(vi_, 5000), VI_SUCCESS) << TakeError(vi_).second;
  ViInt32 taken = 0;
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_FIFO_COUNT, &taken),
            VI_SUCCESS);
  EXPECT_EQ(taken, 3);

  harness_.sim().ClearRequests();
  Readings first = Read(-1, 2);
  EXPECT_EQ(first.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(first.data, (std::vector<double>{30017, 30018}));
  EXPECT_EQ(first.seconds.size(), 2u);
  EXPECT_EQ(first.fractions.size(), 2u);
  EXPECT_EQ(ChunksAsked(), std::vector<std::int32_t>{2});

  // Nothing wanted: nothing asked.
  ViInt32 actual[3] = {-1, -1, -1};
  EXPECT_EQ(ZELKScanner_Read(vi_, 2000, -1, 0, nullptr, &actual[0], 0, nullptr, &actual[1], 0,
                             nullptr, &actual[2]),
            VI_SUCCESS);
  EXPECT_EQ(ChunksAsked().size(), 1u);

  // More asked for than fits: what fits.
  Readings rest = Read(5, 1);
  EXPECT_EQ(rest.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(rest.data, std::vector<double>{30019});
  EXPECT_EQ(ChunksAsked(), (std::vector<std::int32_t>{2, 1}));
  ASSERT_EQ(rest.seconds.size(), 1u);
  // Later than what the first Read handed out.
  EXPECT_TRUE(rest.seconds[0] > first.seconds[1] ||
              (rest.seconds[0] == first.seconds[1] && rest.fractions[0] > first.fractions[1]));
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_FIFO_COUNT, &taken),
            VI_SUCCESS);
  EXPECT_EQ(taken, 0);
}

// The arm count is how many times the list runs: every pass's readings come back, in order.
TEST_F(InstrumentSimTest, EveryPassOfTheArmCountIsRead) {
  SaveConfiguration("VOLTS");
  for (const char* step : {"3!CH1=VOLTS", "3!CH2=VOLTS", "3!CH3=VOLTS"}) {
    ASSERT_EQ(ZELKScanner_Add(vi_, "", step), VI_SUCCESS) << TakeError(vi_).second;
  }
  for (ViInt32 passes : {1, 2, 3}) {
    SCOPED_TRACE(passes);
    ASSERT_EQ(ZELKScanner_SetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT, passes),
              VI_SUCCESS)
        << TakeError(vi_).second;
    ASSERT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
    ASSERT_EQ(ZELKScanner_WaitForScanComplete(vi_, 5000), VI_SUCCESS) << TakeError(vi_).second;
    std::vector<double> data(16), seconds(16), fractions(16);
    ViInt32 actual[3] = {-1, -1, -1};
    ASSERT_EQ(ZELKScanner_Read(vi_, 2000, -1, 16, data.data(), &actual[0], 16, seconds.data(),
                               &actual[1], 16, fractions.data(), &actual[2]),
              VI_SUCCESS)
        << TakeError(vi_).second;
    data.resize(static_cast<std::size_t>(std::max(actual[0], 0)));
    std::vector<double> expected;
    for (ViInt32 pass = 0; pass < passes; ++pass)
      expected.insert(expected.end(), {30017, 30018, 30019});
    EXPECT_EQ(data, expected);
    ViInt32 left = -1;
    EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_FIFO_COUNT, &left),
              VI_SUCCESS);
    EXPECT_EQ(left, 0);
  }
}

// A switch slot before the last that refuses its start fails Initiate with the refusal's text.
// The endless scan of the slots that started is aborted with the DMM's; once the slot starts
// again, the scan runs and reads.
TEST_F(InstrumentSimTest, ASwitchSlotThatRefusesItsStartFailsInitiate) {
  AddEndlessScan();
  // Slot 3 is the first of the five switch slots (3, 4, 5, 7, 8).
  harness_.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                            .WithStatus(static_cast<std::int32_t>(0x8000800B))
                            .OnNode(3)
                            .OnCode(sim::code::kStartScan));
  EXPECT_EQ(ZELKScanner_Initiate(vi_), ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
  const auto [code, text] = TakeError(vi_);
  EXPECT_EQ(code, ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
  EXPECT_NE(text.find("Resource is busy."), std::string::npos) << text;
  EXPECT_EQ(sim::RunningScanEngines(harness_.sim()), std::vector<int>{});
  EXPECT_EQ(ZELKScanner_Abort(vi_), VI_SUCCESS) << TakeError(vi_).second;

  ASSERT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
  const Readings r = Read(4, 4);
  EXPECT_EQ(r.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(r.data, (std::vector<double>{30017, 30018, 30017, 30018}));
  EXPECT_EQ(ZELKScanner_Abort(vi_), VI_SUCCESS) << TakeError(vi_).second;
}

// The scan functions reach the instrument, and refusals come back with their texts.
TEST_F(InstrumentSimTest, ScanFunctionsAndTheirRefusals) {
  SaveConfiguration("VOLTS");
  EXPECT_EQ(ZELKScanner_Add(vi_, "", "3!CH1=NOSUCH"), ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
  EXPECT_NE(TakeError(vi_).second.find("ZELKScanner: "), std::string::npos);
  EXPECT_EQ(ZELKScanner_Add(vi_, "", "3!CH2=VOLTS"), VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
  // Not triggered by software (and perhaps already at its end): refused, with the reason.
  EXPECT_EQ(ZELKScanner_SendSoftwareTrigger(vi_), ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
  EXPECT_EQ(TakeError(vi_).second.rfind("ZELKScanner: ", 0), 0u);
  EXPECT_EQ(ZELKScanner_WaitForScanComplete(vi_, 5000), VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(ZELKScanner_Abort(vi_), VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(ZELKScanner_FIFOClear(vi_), VI_SUCCESS) << TakeError(vi_).second;
  ViInt32 taken = -1;
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_FIFO_COUNT, &taken),
            VI_SUCCESS);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(ZELKScanner_Clear(vi_), VI_SUCCESS) << TakeError(vi_).second;
  char list[16] = "untouched";
  EXPECT_EQ(ZELKScanner_GetAttributeViString(vi_, "", ZELKSCANNER_ATTR_LIST, sizeof list, list),
            VI_SUCCESS);
  EXPECT_STREQ(list, "");
}

// A scan-list step that names a channel no switch module has, as Add's setup or sweep entry or
// in the list written whole, fails with "Unknown channel name." and queues that one error: the
// lookup that found no such channel queues nothing of its own.
TEST_F(InstrumentSimTest, AnUnknownChannelQueuesTheCallsOwnErrorOnce) {
  // The library's code of "Unknown channel name.", as the error query gives it.
  constexpr ViInt32 kUnknownChannelName = static_cast<ViInt32>(0x80047020);
  SaveConfiguration("PRB");
  const struct {
    const char* step;  // setup|sweep
    bool whole_list;   // written as the list attribute, else added
  } cases[] = {
      {"|3!CH99=PRB", false},     // no such channel
      {"|4!R1=PRB", false},       // a matrix row: no route channel DCV in slot 4
      {"|3!ch1=PRB", false},      // names are told apart by case
      {"3!CH99->3!COM|", false},  // a setup entry
      {"|3!CH99=PRB", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.whole_list ? " as the list" : " added"));
    const std::string step = c.step;
    const std::size_t bar = step.find('|');
    const ViStatus status =
        c.whole_list
            ? ZELKScanner_SetAttributeViString(vi_, "", ZELKSCANNER_ATTR_LIST, c.step)
            : ZELKScanner_Add(vi_, step.substr(0, bar).c_str(), step.substr(bar + 1).c_str());
    EXPECT_EQ(status, ZELKSCANNER_ERROR_UNKNOWN_CHANNEL_NAME) << TakeError(vi_).second;
    EXPECT_EQ(ivic_test::QueuedErrors(vi_), std::vector<ViInt32>{kUnknownChannelName});
  }
}

// The switch's path rules; a NULL text reaches the driver as no text.
TEST_F(InstrumentSimTest, SwitchPathRules) {
  struct Case {
    const char* name;
    std::function<ViStatus(ViSession)> call;
    ViStatus status;
  };
  const Case cases[] = {
      {"exclude list",
       [](ViSession vi) {
         return ZELKScanner_SwitchAddPathLevelExcludeList(vi, "3!CH1,3!CH2", "pair");
       },
       VI_SUCCESS},
      {"exclude list without a name",
       [](ViSession vi) {
         return ZELKScanner_SwitchAddPathLevelExcludeList(vi, "3!CH1,3!CH2", nullptr);
       },
       ZELKSCANNER_ERROR_INVALID_VALUE},
      {"exclude list removed",
       [](ViSession vi) { return ZELKScanner_SwitchRemovePathLevelExcludeList(vi, "pair"); },
       VI_SUCCESS},
      {"external connection",
       [](ViSession vi) { return ZELKScanner_SwitchExternalConnection(vi, "3!CH1", "3!CH2"); },
       VI_SUCCESS},
      {"an unknown channel",
       [](ViSession vi) { return ZELKScanner_SwitchExternalConnection(vi, "3!NOPE", "3!CH2"); },
       ZELKSCANNER_ERROR_DRIVER_SPECIFIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(vi_), c.status);
    if (c.status != VI_SUCCESS) {
      auto [code, text] = TakeError(vi_);
      EXPECT_EQ(code, c.status);
      EXPECT_EQ(text.rfind("ZELKScanner: ", 0), 0u) << text;
    }
  }
}

TEST_F(InstrumentSimTest, InherentAndScannerAttributesByIdAndType) {
  constexpr ViStatus kNotSupported = ZELKSCANNER_ERROR_FUNCTION_NOT_SUPPORTED;
  constexpr ViStatus kNoScan = ZELKSCANNER_ERROR_DRIVER_SPECIFIC;
  const AttributeRow rows[] = {
      {ZELKSCANNER_ATTR_RANGE_CHECK, ViBoolean{0}, ViBoolean{0}},
      {ZELKSCANNER_ATTR_QUERY_INSTRUMENT_STATUS, ViBoolean{1}, ViBoolean{1}},
      {ZELKSCANNER_ATTR_CACHE, ViBoolean{2}, ViBoolean{1}},
      {ZELKSCANNER_ATTR_SIMULATE, ViBoolean{1}, ViBoolean{0}, kNotSupported},
      {ZELKSCANNER_ATTR_RECORD_COERCIONS, ViBoolean{1}, ViBoolean{1}},
      {ZELKSCANNER_ATTR_INTERCHANGE_CHECK, ViBoolean{0}, ViBoolean{0}},
      {ZELKSCANNER_ATTR_DRIVER_SETUP, {}, std::string()},
      {ZELKSCANNER_ATTR_SPECIFIC_DRIVER_PREFIX, {}, std::string("ZELKScanner")},
      {ZELKSCANNER_ATTR_LOGICAL_NAME, {}, std::string()},
      Readable(ZELKSCANNER_ATTR_SUPPORTED_INSTRUMENT_MODELS, kText),
      Readable(ZELKSCANNER_ATTR_INSTRUMENT_FIRMWARE_REVISION, kText),
      Readable(ZELKSCANNER_ATTR_INSTRUMENT_MANUFACTURER, kText),
      Readable(ZELKSCANNER_ATTR_INSTRUMENT_MODEL, kText),
      Readable(ZELKSCANNER_ATTR_SPECIFIC_DRIVER_VENDOR, kText),
      {ZELKSCANNER_ATTR_SPECIFIC_DRIVER_DESCRIPTION,
       {},
       std::string("Software driver for WYQ scanlist operations")},
      {ZELKSCANNER_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, {}, ViInt32{0}},
      {ZELKSCANNER_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, {}, ViInt32{0}},
      {ZELKSCANNER_ATTR_SPECIFIC_DRIVER_REVISION, {}, std::string("3.13.0.0")},
      {ZELKSCANNER_ATTR_IS_SCANNING, {}, ViBoolean{0}},
      {ZELKSCANNER_ATTR_LIST, std::string("3!CH1->3!COM|"), std::string("3!CH1->3!COM|")},
      Readable(ZELKSCANNER_ATTR_SERIAL_NUMBER, kText),
      {ZELKSCANNER_ATTR_FIFO_COUNT, {}, ViInt32{0}},
      {ZELKSCANNER_ATTR_DELAY, ViReal64{0.25}, ViReal64{0.25}},
      Readable(ZELKSCANNER_ATTR_CURRENT_SCAN_STEP, ViInt32{}, kNoScan),
      Readable(ZELKSCANNER_ATTR_CURRENT_SCAN_STEP_STRING, kText, kNoScan),
      Readable(ZELKSCANNER_ATTR_CURRENT_ARM_COUNT, ViInt32{}, kNoScan),
      Readable(ZELKSCANNER_ATTR_SCAN_STATE, ViInt32{}, kNoScan),
  };
  for (const AttributeRow& row : rows) CheckAttribute(vi_, row);

  char resource[128];
  EXPECT_EQ(ZELKScanner_GetAttributeViString(vi_, "", ZELKSCANNER_ATTR_IO_RESOURCE_DESCRIPTOR,
                                             sizeof resource, resource),
            VI_SUCCESS);
  EXPECT_EQ(std::string(resource), resource_);
  // A text too long for the buffer tells the size it needs.
  EXPECT_EQ(ZELKScanner_GetAttributeViString(vi_, "", ZELKSCANNER_ATTR_IO_RESOURCE_DESCRIPTOR, 4,
                                             resource),
            static_cast<ViStatus>(resource_.size() + 1));
  EXPECT_EQ(std::string(resource), resource_.substr(0, 3));
}

// ---- The DMM ----

// Configurations saved, found, listed, loaded and deleted by name.
TEST_F(InstrumentSimTest, NamedDmmConfigurations) {
  SaveConfiguration("FIRST");
  SaveConfiguration("SECOND");
  ViBoolean exists = 7;
  EXPECT_EQ(ZELKScanner_DmmConfigurationExists(vi_, "FIRST", &exists), VI_SUCCESS);
  EXPECT_EQ(exists, VI_TRUE);
  EXPECT_EQ(ZELKScanner_DmmConfigurationExists(vi_, "THIRD", &exists), VI_SUCCESS);
  EXPECT_EQ(exists, VI_FALSE);
  CheckAttribute(vi_, {ZELKSCANNER_ATTR_DMM_CONFIGURATION_COUNT, {}, ViInt32{2}});
  char list[256];
  EXPECT_EQ(ZELKScanner_GetAttributeViString(vi_, "", ZELKSCANNER_ATTR_DMM_CONFIGURATION_LIST,
                                             sizeof list, list),
            VI_SUCCESS);
  EXPECT_NE(std::string(list).find("FIRST"), std::string::npos) << list;
  EXPECT_NE(std::string(list).find("SECOND"), std::string::npos) << list;
  EXPECT_EQ(ZELKScanner_DmmConfigurationLoad(vi_, "FIRST"), VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(ZELKScanner_DmmConfigurationDelete(vi_, "FIRST"), VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(ZELKScanner_DmmConfigurationExists(vi_, "FIRST", &exists), VI_SUCCESS);
  EXPECT_EQ(exists, VI_FALSE);
  EXPECT_LT(ZELKScanner_DmmConfigurationLoad(vi_, "FIRST"), VI_SUCCESS);
  EXPECT_NE(TakeError(vi_).second.find("ZELKScanner: "), std::string::npos);
  EXPECT_EQ(ZELKScanner_DmmConfigurationDeleteAll(vi_), VI_SUCCESS) << TakeError(vi_).second;
  CheckAttribute(vi_, {ZELKSCANNER_ATTR_DMM_CONFIGURATION_COUNT, {}, ViInt32{0}});
}

// A configuration list whose reply is refused is no answer: Exists fails with the link's status,
// and so does an Add that names a saved configuration, rather than finding none. The refused
// reply is given up, and the next call reads the list as it is.
TEST_F(InstrumentSimTest, AConfigurationListThatCannotBeReadFailsExistsAndAdd) {
  SaveConfiguration("VOLTS");
  SaveConfiguration("OTHER");
  // The first step reads the configurations' descriptions; a later step that names another
  // configuration reads its description again, then the list, to check that it exists.
  ASSERT_EQ(ZELKScanner_Add(vi_, "", "3!CH1=VOLTS"), VI_SUCCESS) << TakeError(vi_).second;
  const auto refuse_the_list = [&] {
    harness_.sim().Inject(sim::Fault(sim::FaultKind::kWrongTag)
                              .OnNode(kDmmNode)
                              .OnCode(sim::dmm_code::kConfigurationList));
  };
  const auto expect_refused = [&](ViStatus status) {
    EXPECT_EQ(status, ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
    const std::string text = TakeError(vi_).second;
    EXPECT_NE(text.find("0xbaad0025"), std::string::npos) << text;
    EXPECT_EQ(text.find("Named Configuration does not exist"), std::string::npos) << text;
  };

  refuse_the_list();
  ViBoolean exists = 7;
  expect_refused(ZELKScanner_DmmConfigurationExists(vi_, "VOLTS", &exists));
  EXPECT_EQ(exists, 7);
  EXPECT_EQ(ZELKScanner_DmmConfigurationExists(vi_, "VOLTS", &exists), VI_SUCCESS)
      << TakeError(vi_).second;
  EXPECT_EQ(exists, VI_TRUE);

  refuse_the_list();
  harness_.sim().ClearRequests();
  expect_refused(ZELKScanner_Add(vi_, "", "3!CH2=OTHER"));
  EXPECT_EQ(DmmRequests({sim::dmm_code::kConfigurationList, sim::dmm_code::kConfigurationText}),
            (std::vector<std::uint32_t>{sim::dmm_code::kConfigurationText,
                                        sim::dmm_code::kConfigurationList}))
      << "the list that failed is the one read to find the configuration";
  EXPECT_EQ(ZELKScanner_Add(vi_, "", "3!CH2=OTHER"), VI_SUCCESS) << TakeError(vi_).second;
  char list[128];
  EXPECT_EQ(ZELKScanner_GetAttributeViString(vi_, "", ZELKSCANNER_ATTR_LIST, sizeof list, list),
            VI_SUCCESS);
  EXPECT_EQ(std::string(list), "|3!CH1=VOLTS/|3!CH2=OTHER");
}

// A name too long for one frame is refused before anything is sent, at once: no reply is waited
// for that could only end in the link's time-out.
TEST_F(InstrumentSimTest, AConfigurationNameTooLongForAFrameIsRefusedAtOnce) {
  const std::string name(32763, 'N');
  harness_.sim().ClearRequests();
  for (const auto function : {&ZELKScanner_DmmConfigurationSave, &ZELKScanner_DmmConfigurationLoad,
                              &ZELKScanner_DmmConfigurationDelete}) {
    EXPECT_EQ(function(vi_, name.c_str()), ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
    const std::string text = TakeError(vi_).second;
    EXPECT_NE(text.find("Data size is not supported."), std::string::npos) << text;
  }
  for (const sim::RecordedRequest& r : harness_.sim().requests()) {
    EXPECT_LT(r.args.size(), name.size()) << std::hex << r.code;
  }
}

// The configure functions set their values one at a time in a fixed order and stop at the first
// the instrument refuses, the earlier ones staying set.
TEST_F(InstrumentSimTest, CompositeConfiguresApplyInOrderAndStopAtTheFirstRefusal) {
  using namespace sim::dmm_code;
  struct Case {
    const char* name;
    std::function<ViStatus(ViSession)> call;
    std::vector<std::uint32_t> sent;
    bool refused;
  };
  const Case cases[] = {
      {"function, range, resolution",
       [](ViSession vi) { return ZELKScanner_Configure(vi, 1, 100.0, 1e-4); },
       {kPutFunction, kPutRange, kPutResolution},
       false},
      {"a range too large",
       [](ViSession vi) { return ZELKScanner_Configure(vi, 3, 1e9, 1e-3); },
       {kPutFunction, kPutRange},
       true},
      {"bandwidth: maximum first",
       [](ViSession vi) { return ZELKScanner_DmmACConfigureBandwidth(vi, 20.0, 300000.0); },
       {kPutFrequencyMax, kPutFrequencyMin},
       false},
      {"bandwidth: a maximum too high",
       [](ViSession vi) { return ZELKScanner_DmmACConfigureBandwidth(vi, 40.0, 2e6); },
       {kPutFrequencyMax},
       true},
      {"RTD: alpha, beta, delta, resistance",
       [](ViSession vi) { return ZELKScanner_DmmTemperatureRTDConfigure(vi, 0.00392, 1000.0); },
       {kPutRTDAlpha, kPutRTDBeta, kPutRTDDelta, kPutRTDResistance},
       false},
      {"RTD: a resistance refused last",
       [](ViSession vi) { return ZELKScanner_DmmTemperatureRTDConfigure(vi, 0.00385, -5.0); },
       {kPutRTDAlpha, kPutRTDBeta, kPutRTDDelta, kPutRTDResistance},
       true},
      {"thermocouple: type, reference junction",
       [](ViSession vi) { return ZELKScanner_DmmTemperatureThermocoupleConfigure(vi, 6, 2); },
       {kPutThermocoupleType, kPutRefJunctionType},
       false},
      {"thermocouple: an unknown type",
       [](ViSession vi) { return ZELKScanner_DmmTemperatureThermocoupleConfigure(vi, 99, 1000); },
       {kPutThermocoupleType},
       true},
  };
  const std::vector<std::uint32_t> puts = {
      kPutFunction,       kPutRange,   kPutResolution, kPutFrequencyMax,  kPutFrequencyMin,
      kPutRTDAlpha,       kPutRTDBeta, kPutRTDDelta,   kPutRTDResistance, kPutThermocoupleType,
      kPutRefJunctionType};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness_.sim().ClearRequests();
    const ViStatus status = c.call(vi_);
    if (c.refused) {
      EXPECT_LT(status, VI_SUCCESS);
      EXPECT_NE(TakeError(vi_).second.find("ZELKScanner: "), std::string::npos);
    } else {
      EXPECT_EQ(status, VI_SUCCESS) << TakeError(vi_).second;
    }
    EXPECT_EQ(DmmRequests(puts), c.sent);
  }
  // What the refused calls set before their refusal stays set.
  CheckAttribute(vi_, {ZELKSCANNER_ATTR_DMM_FUNCTION, {}, ViInt32{3}});
  CheckAttribute(vi_, {ZELKSCANNER_ATTR_DMM_AC_FREQUENCY_MIN, {}, ViReal64{20.0}});
  CheckAttribute(vi_, {ZELKSCANNER_ATTR_DMM_TEMPERATURE_RTD_ALPHA, {}, ViReal64{0.00385}});
}

TEST_F(InstrumentSimTest, DmmAttributesByIdAndType) {
  const AttributeRow rows[] = {
      {ZELKSCANNER_ATTR_DMM_FUNCTION, ViInt32{ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS},
       ViInt32{ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS}},
      {ZELKSCANNER_ATTR_DMM_FUNCTION_OPTION,
       ViInt32{ZELKSCANNER_VAL_DMM_FUNCTION_OPTION_DC_EXT_PROBE_ON},
       ViInt32{ZELKSCANNER_VAL_DMM_FUNCTION_OPTION_DC_EXT_PROBE_ON}},
      {ZELKSCANNER_ATTR_DMM_RANGE, ViReal64{10.0}, ViReal64{10.0}},
      {ZELKSCANNER_ATTR_DMM_RESOLUTION, ViReal64{1e-4}, ViReal64{1e-4}},
      {ZELKSCANNER_ATTR_DMM_RANGE_CHANGE_DELAY, ViReal64{0.01}, ViReal64{0.01}},
      {ZELKSCANNER_ATTR_DMM_AC_FREQUENCY_MAX, ViReal64{250000.0}, ViReal64{250000.0}},
      {ZELKSCANNER_ATTR_DMM_AC_FREQUENCY_MIN, ViReal64{10.0}, ViReal64{10.0}},
      Readable(ZELKSCANNER_ATTR_DMM_ADVANCED_APERTURE_TIME, ViReal64{}),
      Readable(ZELKSCANNER_ATTR_DMM_ADVANCED_APERTURE_TIME_UNITS, ViInt32{}),
      {ZELKSCANNER_ATTR_DMM_ADVANCED_AUTO_ZERO, ViInt32{ZELKSCANNER_VAL_DMM_AUTO_ZERO_ONCE},
       ViInt32{ZELKSCANNER_VAL_DMM_AUTO_ZERO_ONCE}},
      {ZELKSCANNER_ATTR_DMM_ADVANCED_POWERLINE_FREQUENCY, ViReal64{60.0}, ViReal64{60.0}},
      {ZELKSCANNER_ATTR_DMM_FREQUENCY_VOLTAGE_RANGE, ViReal64{1.0}, ViReal64{1.0}},
      {ZELKSCANNER_ATTR_DMM_TRIGGER_DELAY, ViReal64{0.05}, ViReal64{0.05}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_TRANSDUCER_TYPE,
       ViInt32{ZELKSCANNER_VAL_DMM_TRANSDUCER_TYPE_THERMISTOR},
       ViInt32{ZELKSCANNER_VAL_DMM_TRANSDUCER_TYPE_THERMISTOR}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_IS_REFERENCE_JUNCTION, ViBoolean{3}, ViBoolean{1}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_RTD_ALPHA, ViReal64{0.00392}, ViReal64{0.00392}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_RTD_RESISTANCE, ViReal64{500.0}, ViReal64{500.0}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_RTD_BETA, ViReal64{0.11}, ViReal64{0.11}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_RTD_DELTA, ViReal64{1.5}, ViReal64{1.5}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_RTD_TYPE, ViInt32{ZELKSCANNER_VAL_DMM_RTD_TYPE_PT_3916},
       ViInt32{ZELKSCANNER_VAL_DMM_RTD_TYPE_PT_3916}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_THERMISTOR_RESISTANCE, ViReal64{2252.0}, ViReal64{2252.0}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_THERMISTOR_A, ViReal64{1.1e-3}, ViReal64{1.1e-3}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_THERMISTOR_B, ViReal64{2.4e-4}, ViReal64{2.4e-4}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_THERMISTOR_C, ViReal64{1e-7}, ViReal64{1e-7}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_THERMOCOUPLE_FIXED_REF_JUNCTION, ViReal64{23.0},
       ViReal64{23.0}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_THERMOCOUPLE_REF_JUNCTION_TYPE,
       ViInt32{ZELKSCANNER_VAL_DMM_REF_JUNCTION_TYPE_FIXED},
       ViInt32{ZELKSCANNER_VAL_DMM_REF_JUNCTION_TYPE_FIXED}},
      {ZELKSCANNER_ATTR_DMM_TEMPERATURE_THERMOCOUPLE_TYPE,
       ViInt32{ZELKSCANNER_VAL_DMM_THERMOCOUPLE_TYPE_J},
       ViInt32{ZELKSCANNER_VAL_DMM_THERMOCOUPLE_TYPE_J}},
      {ZELKSCANNER_ATTR_DMM_MATH_FACTOR, ViReal64{3.5}, ViReal64{3.5}},
      {ZELKSCANNER_ATTR_DMM_MATH_OFFSET, ViReal64{-1.25}, ViReal64{-1.25}},
      // The limits travel in single precision.
      {ZELKSCANNER_ATTR_DMM_LIMIT_HIGH, ViReal64{0.1}, ViReal64{static_cast<float>(0.1)}},
      {ZELKSCANNER_ATTR_DMM_LIMIT_LOW, ViReal64{-400.0}, ViReal64{-400.0}},
      {ZELKSCANNER_ATTR_DMM_LIMIT_DEST, ViInt32{ZELKSCANNER_VAL_DMM_SAMPLE_LIMIT_DEST_NONE},
       ViInt32{ZELKSCANNER_VAL_DMM_SAMPLE_LIMIT_DEST_NONE}},
      // Enumeration values are not checked here: the instrument refuses what it does not know.
      {ZELKSCANNER_ATTR_DMM_ADVANCED_AUTO_ZERO, ViInt32{7},
       ViInt32{ZELKSCANNER_VAL_DMM_AUTO_ZERO_ONCE}, ZELKSCANNER_ERROR_DRIVER_SPECIFIC},
  };
  for (const AttributeRow& row : rows) CheckAttribute(vi_, row);
}

// ---- Session 0 ----

// The identity a program may read before it opens a session: no instrument, no session.
TEST(SessionZeroTest, IdentityWithoutAnInstrument) {
  char text[256];
  EXPECT_EQ(ZELKScanner_GetAttributeViString(0, "", ZELKSCANNER_ATTR_SPECIFIC_DRIVER_DESCRIPTION,
                                             sizeof text, text),
            VI_SUCCESS);
  EXPECT_STREQ(text, "Software driver for WYQ scanlist operations");
  EXPECT_EQ(ZELKScanner_GetAttributeViString(0, "", ZELKSCANNER_ATTR_SPECIFIC_DRIVER_REVISION,
                                             sizeof text, text),
            VI_SUCCESS);
  EXPECT_STREQ(text, "3.13.0.0");
  for (ViAttr id :
       {ZELKSCANNER_ATTR_SPECIFIC_DRIVER_VENDOR, ZELKSCANNER_ATTR_SUPPORTED_INSTRUMENT_MODELS}) {
    EXPECT_EQ(ZELKScanner_GetAttributeViString(0, "", id, sizeof text, text), VI_SUCCESS) << id;
  }
  for (ViAttr id : {ZELKSCANNER_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION,
                    ZELKSCANNER_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION}) {
    ViInt32 version = -1;
    EXPECT_EQ(ZELKScanner_GetAttributeViInt32(0, "", id, &version), VI_SUCCESS) << id;
    EXPECT_GE(version, 0);
  }
  // The library has no group capabilities to tell before it is connected.
  EXPECT_EQ(ZELKScanner_GetAttributeViString(0, "", ZELKSCANNER_ATTR_GROUP_CAPABILITIES,
                                             sizeof text, text),
            ZELKSCANNER_ERROR_NOT_INITIALIZED);
  // Anything else needs a session.
  EXPECT_EQ(
      ZELKScanner_GetAttributeViString(0, "", ZELKSCANNER_ATTR_INSTRUMENT_MODEL, sizeof text, text),
      ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE);
  EXPECT_EQ(ZELKScanner_Initiate(0), ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE);
}

}  // namespace
