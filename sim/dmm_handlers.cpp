// The DMM module's settings, calibration and platform requests. A setting is one stored property
// (stored_properties.h); the power-on values all differ from the driver's initial caches, so a
// test can tell a value the module gave from one the driver had cached. Requests of the DMM's code
// range that no row or handler serves answer 0xBAADF00D, as every request a node does not support
// does.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "sim/handlers.h"
#include "sim/scan_engine.h"

namespace sim {

namespace {

// DMM refusals.
constexpr std::int32_t Status(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
constexpr std::int32_t kBadFunction = Status(0x80028003);
constexpr std::int32_t kBadRange = Status(0x80028006);
constexpr std::int32_t kBadDate = Status(0x8002800C);
constexpr std::int32_t kBadTriggerCount = Status(0x8002800D);
constexpr std::int32_t kBadOption = Status(0x80028016);
constexpr std::int32_t kOptionNotForFunction = Status(0x80028017);
constexpr std::int32_t kBadCalibrationKey = Status(0x80028024);
constexpr std::int32_t kBadDataSet = Status(0x80028025);
constexpr std::int32_t kBadSampleCount = Status(0x80028029);
constexpr std::int32_t kBadInput = Status(0x80028067);
constexpr std::int32_t kRangeNotForFunction = Status(0x80028072);

// The largest count of triggers or samples one acquisition takes.
constexpr double kMaxCount = 50000;

std::int32_t CurrentFunction(const NodeState& node) {
  return static_cast<std::int32_t>(DmmSetting(node, dmm_code::kGetFunction));
}

double Number(const StoredValue& value) {
  return std::visit(
      [](const auto& v) -> double {
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(v)>>) {
          return static_cast<double>(v);
        } else {
          return 0.0;
        }
      },
      value);
}

// A refusal rule over the value as a number, as a stored property's decision.
template <std::int32_t (*Refuse)(double, const NodeState&)>
std::int32_t Accept(const StoredValue& value, const NodeState& node) {
  return Refuse(Number(value), node);
}

// The largest positive range of each function; 0 where the function takes no range.
double MaxRange(std::int32_t function) {
  switch (function) {
    case 1:
      return 1000.0;  // DC volts
    case 2:
      return 750.0;  // AC volts
    case 3:
    case 4:
      return 3.0;  // DC and AC current
    case 5:
    case 101:
      return 100e6;  // 2- and 4-wire resistance
    case 104:
    case 105:
      return 750.0;  // frequency and period: the input voltage range
    default:
      return 0.0;  // temperature, unknown
  }
}

std::int32_t RefuseFunction(double value, const NodeState&) {
  static constexpr std::int32_t kFunctions[] = {1, 2, 3, 4, 5, 101, 104, 105, 108};
  return std::ranges::find(kFunctions, static_cast<std::int32_t>(value)) != std::end(kFunctions)
             ? kStatusOk
             : kBadFunction;
}

// Options by kind: AC filters for the AC functions, the probe for DC volts, the test current for
// resistance; "none" for every function.
std::int32_t RefuseOption(double value, const NodeState& node) {
  const auto option = static_cast<std::int32_t>(value);
  if (option < 1000 || option > 1007) return kBadOption;
  const auto function = CurrentFunction(node);
  const bool fits =
      option == 1007 ||
      (option <= 1002 && (function == 2 || function == 4 || function == 104 || function == 105)) ||
      ((option == 1003 || option == 1004) && function == 1) ||
      ((option == 1005 || option == 1006) && (function == 5 || function == 101));
  return fits ? kStatusOk : kOptionNotForFunction;
}

// A positive range up to the function's largest, or -1, -2, -3 for the auto range modes.
std::int32_t RefuseRange(double value, const NodeState& node) {
  if (value == -1.0 || value == -2.0 || value == -3.0) return kStatusOk;
  if (!(value > 0.0) || !std::isfinite(value)) return kBadRange;
  const double largest = MaxRange(CurrentFunction(node));
  if (largest == 0.0) return kRangeNotForFunction;
  return value <= largest ? kStatusOk : kBadRange;
}

std::int32_t RefuseTriggerCount(double value, const NodeState&) {
  return value >= 1 && value <= kMaxCount ? kStatusOk : kBadTriggerCount;
}

std::int32_t RefuseSampleCount(double value, const NodeState&) {
  return value >= 1 && value <= kMaxCount ? kStatusOk : kBadSampleCount;
}

std::int32_t RefuseInput(double value, const NodeState&) {
  return value == 1000 || value == 1001 ? kStatusOk : kBadInput;
}

// Refusals of the temperature, limit, frequency, AC and advanced settings.
constexpr std::int32_t kBadFrequency = Status(0x80028007);
constexpr std::int32_t kBadApertureTime = Status(0x80028008);
constexpr std::int32_t kBadAutoZero = Status(0x8002800A);
constexpr std::int32_t kBadLimitDestination = Status(0x80028012);
constexpr std::int32_t kBadThermocoupleType = Status(0x8002803F);
constexpr std::int32_t kBadTransducerType = Status(0x80028041);
constexpr std::int32_t kBadRTDResistance = Status(0x80028042);
constexpr std::int32_t kBadThermistorResistance = Status(0x80028044);
constexpr std::int32_t kBadRTDType = Status(0x80028046);
constexpr std::int32_t kBadRefJunction = Status(0x80028048);
constexpr std::int32_t kBadPowerlineFrequency = Status(0x8002806F);

// A value that must be one of `values`, else `refusal`.
template <std::int32_t refusal, std::int32_t... values>
std::int32_t RefuseUnlisted(double value, const NodeState&) {
  return ((value == values) || ...) ? kStatusOk : refusal;
}

// A positive finite value up to `largest`, else `refusal`.
template <std::int32_t refusal, std::int64_t largest>
std::int32_t RefuseNotPositive(double value, const NodeState&) {
  return value > 0.0 && value <= static_cast<double>(largest) ? kStatusOk : refusal;
}

// A negative value selects the auto range; else a range of the frequency input.
std::int32_t RefuseVoltageRange(double value, const NodeState&) {
  if (value < 0.0) return kStatusOk;
  return value > 0.0 && value <= MaxRange(104) ? kStatusOk : kBadRange;
}

// Aperture times are whole steps of this many seconds, from one step up to kMaxApertureTime.
constexpr double kApertureStep = 1e-4;
constexpr double kMaxApertureTime = 10.0;

using namespace dmm_code;

// The settings; their power-on values all differ from the driver's initial caches. Flags travel
// as one byte and read back as they were put.
const StoredProperty kSettings[] = {
    {Scope::kDmm, kGetFunction, kPutFunction, std::int32_t{2}, false,  // AC volts
     Accept<RefuseFunction>},
    {Scope::kDmm, kGetFunctionOption, kPutFunctionOption, std::int32_t{1001}, false,
     Accept<RefuseOption>},
    {Scope::kDmm, kGetRange, kPutRange, 10.0, false, Accept<RefuseRange>},
    {Scope::kDmm, kGetResolution, kPutResolution, 1e-5},
    {Scope::kDmm, kGetRangeChangeDelay, kPutRangeChangeDelay, 0.002},
    {Scope::kDmm, kGetTriggerDelay, kPutTriggerDelay, 0.001},
    {Scope::kDmm, kGetTriggerSlope, kPutTriggerSlope, std::int32_t{1}},
    {Scope::kDmm, kGetTriggerSource, kPutTriggerSource, std::int32_t{1}},  // immediate
    {Scope::kDmm, kGetBuffered, kPutBuffered, std::uint8_t{1}},
    {Scope::kDmm, kGetCount, kPutCount, std::int32_t{2}, false, Accept<RefuseTriggerCount>},
    {Scope::kDmm, kGetMeasurementComplete, kPutMeasurementComplete, std::int32_t{1}},
    {Scope::kDmm, kGetSampleCount, kPutSampleCount, std::int32_t{3}, false,
     Accept<RefuseSampleCount>},
    {Scope::kDmm, kGetSampleInterval, kPutSampleInterval, 0.001},
    {Scope::kDmm, kGetSampleTrigger, kPutSampleTrigger, std::int32_t{2}},
    {Scope::kDmm, kGetSampleDelay, kPutSampleDelay, 0.0005},
    {Scope::kDmm, kGetSampleTriggerSlope, kPutSampleTriggerSlope, std::int32_t{1}},
    {Scope::kDmm, kGetLowFreqACCalBypassK2, kPutLowFreqACCalBypassK2, std::uint8_t{0}},
    {Scope::kDmm, kGetInput, kPutInput, std::int32_t{1000}, false, Accept<RefuseInput>},
    // Temperature.
    {Scope::kDmm, kGetIsReferenceJunction, kPutIsReferenceJunction, std::uint8_t{0}},
    {Scope::kDmm, kGetTransducerType, kPutTransducerType, std::int32_t{1}, false,  // thermocouple
     Accept<RefuseUnlisted<kBadTransducerType, 1, 2, 3, 4, 1001>>},
    {Scope::kDmm, kGetThermistorResistance, kPutThermistorResistance, 5000.0, false,
     Accept<RefuseNotPositive<kBadThermistorResistance, 1000000>>},
    {Scope::kDmm, kGetThermistorA, kPutThermistorA, 1.4e-3},
    {Scope::kDmm, kGetThermistorB, kPutThermistorB, 2.37e-4},
    {Scope::kDmm, kGetThermistorC, kPutThermistorC, 9.9e-8},
    {Scope::kDmm, kGetFixedRefJunction, kPutFixedRefJunction, 25.0},
    {Scope::kDmm, kGetRefJunctionType, kPutRefJunctionType, std::int32_t{1000}, false,  // external
     Accept<RefuseUnlisted<kBadRefJunction, 2, 1000>>},
    {Scope::kDmm, kGetThermocoupleType, kPutThermocoupleType, std::int32_t{7}, false,  // K
     Accept<RefuseUnlisted<kBadThermocoupleType, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13>>},
    {Scope::kDmm, kGetRTDType, kPutRTDType, std::int32_t{1003}, false,  // PT385
     Accept<RefuseUnlisted<kBadRTDType, 1000, 1001, 1002, 1003, 1004, 1100>>},
    {Scope::kDmm, kGetRTDAlpha, kPutRTDAlpha, 0.00385},
    {Scope::kDmm, kGetRTDBeta, kPutRTDBeta, 0.10863},
    {Scope::kDmm, kGetRTDDelta, kPutRTDDelta, 1.4999},
    {Scope::kDmm, kGetRTDResistance, kPutRTDResistance, 100.0, false,
     Accept<RefuseNotPositive<kBadRTDResistance, 100000>>},
    // Math and limit (the references by selector below). The limits are single floats.
    {Scope::kDmm, kGetFactor, kPutFactor, 2.0},
    {Scope::kDmm, kGetOffset, kPutOffset, 0.5},
    {Scope::kDmm, kGetHigh, kPutHigh, 10.0f},
    {Scope::kDmm, kGetLow, kPutLow, -10.0f},
    {Scope::kDmm, kGetDest, kPutDest, std::int32_t{1000}, false,  // BPL0
     Accept<RefuseUnlisted<kBadLimitDestination, -1, 2, 1000, 1001, 1003, 1004, 1005, 1006, 1007>>},
    // Frequency, AC and advanced. The aperture time is put through its own handler below, which
    // coerces it; its units cannot be put.
    {Scope::kDmm, kGetVoltageRange, kPutVoltageRange, 10.0, false, Accept<RefuseVoltageRange>},
    {Scope::kDmm, kGetFrequencyMax, kPutFrequencyMax, 100000.0, false,
     Accept<RefuseNotPositive<kBadFrequency, 1000000>>},
    {Scope::kDmm, kGetFrequencyMin, kPutFrequencyMin, 3.0, false,
     Accept<RefuseNotPositive<kBadFrequency, 1000000>>},
    {Scope::kDmm, kGetApertureTime, 0, 0.1},
    {Scope::kDmm, kGetApertureTimeUnits, 0, std::int32_t{0}},          // seconds
    {Scope::kDmm, kGetAutoZero, kPutAutoZero, std::int32_t{0}, false,  // off
     Accept<RefuseUnlisted<kBadAutoZero, 0, 1, 2>>},
    {Scope::kDmm, kGetPowerlineFrequency, kPutPowerlineFrequency, 50.0, false,
     Accept<RefuseUnlisted<kBadPowerlineFrequency, 50, 60>>},
};

// ---- References, aperture time and the range in use ----

// The math references by selector, and their power-on values.
constexpr std::pair<std::int32_t, double> kReferences[] = {
    {1001, 2.0},   // ratio
    {1002, 0.5},   // dB
    {1003, 50.0},  // dBm
};

void AddReferenceAndRangeHandlers(HandlerTable& table) {
  // A reference is stored under its selector; the reset forgets what was put.
  auto reference = [](Call& call) -> std::optional<std::pair<std::uint32_t, std::string>> {
    const std::int32_t selector = call.args.I32();
    for (const auto& [known, power_on] : kReferences) {
      if (known == selector) return std::pair{kGetReference, std::to_string(selector)};
    }
    call.status = kStatusInvalidArguments;
    return std::nullopt;
  };
  // Request "%4": the selector. Reply "%4 %8".
  table.Add(Scope::kDmm, kGetReference, [reference](Call& call) {
    const auto key = reference(call);
    if (!key) return;
    const auto stored = call.node_state.properties.find(*key);
    double value = 0.0;
    for (const auto& [known, power_on] : kReferences) {
      if (std::to_string(known) == key->second) value = power_on;
    }
    if (stored != call.node_state.properties.end()) value = std::get<double>(stored->second);
    call.out.F64(value);
  });
  // Request "%4 %8": the selector and the value. Reply "%4".
  table.Add(Scope::kDmm, kPutReference, [reference](Call& call) {
    const auto key = reference(call);
    const double value = call.args.F64();
    if (key) call.node_state.properties[*key] = value;
  });

  // Request "%8". Reply "%4". The module takes whole steps, at least one.
  table.Add(Scope::kDmm, kPutApertureTime, [](Call& call) {
    const double value = call.args.F64();
    if (!(value > 0.0 && value <= kMaxApertureTime)) {
      call.status = kBadApertureTime;
      return;
    }
    const double steps = std::max(1.0, std::round(value / kApertureStep));
    call.node_state.properties[{kGetApertureTime, ""}] = steps * kApertureStep;
  });

  // Reply "%4 %8": the fixed range, or under auto range the function's largest.
  table.Add(Scope::kDmm, kGetActualRange, [](Call& call) {
    const double range = DmmSetting(call.node_state, kGetRange);
    call.out.F64(range > 0.0 ? range : MaxRange(CurrentFunction(call.node_state)));
  });
}

// ---- Reset and self-test ----

void AddResetAndSelfTestHandlers(HandlerTable& table) {
  // Reply "%4". Stops the acquisition and the scan, empties the reading memory and the scan list
  // and brings every setting and trigger route back to its power-on value; the calibration and
  // the named configurations stay.
  table.Add(Scope::kDmm, kReset, [](Call& call) {
    DmmModule& dmm = *call.node_state.dmm;
    dmm.fifo.clear();
    dmm.acquiring = false;
    dmm.triggers_awaited = 0;
    call.node_state.properties.clear();
    call.node_state.scan_list.Clear();
    // The scan stops and its routes go back to 1, 0, 1, 0, 1, 0; the named configurations stay.
    if (call.node_state.scan) call.node_state.scan->Reset();
  });
  // Reply "%4 %4 %a1": the result and its message.
  table.Add(Scope::kDmm, kSelfTest, [](Call& call) {
    const DmmModule& dmm = *call.node_state.dmm;
    call.out.I32(dmm.self_test_result);
    call.out.Text(dmm.self_test_message);
  });
}

// ---- Calibration ----

DmmDate ReadDate(Reader& args) {
  DmmDate date;
  date.year = args.I32();
  date.month = args.I32();
  date.day = args.I32();
  return date;
}

void WriteDate(Writer& out, const DmmDate& date) {
  out.I32(date.year).I32(date.month).I32(date.day);
}

// A key addresses a value when its function exists, its option is one of the module's, its item
// is not negative and its range is positive.
bool IsCalibrationKey(const DmmCalibrationKey& key) {
  const auto& [function, option, item, range] = key;
  return RefuseFunction(function, NodeState{}) == kStatusOk && option >= 1000 && option <= 1007 &&
         item >= 0 && range > 0.0 && std::isfinite(range);
}

DmmCalibrationKey ReadCalibrationKey(Reader& args) {
  const std::int32_t function = args.I32();
  const std::int32_t option = args.I32();
  const std::int32_t item = args.I32();
  const double range = args.F64();
  return {function, option, item, range};
}

void AddCalibrationHandlers(HandlerTable& table) {
  // Dates travel year, month, day. Reply "%4 %4 %4 %4"; a write replies "%4".
  for (auto [get, put, member] :
       {std::tuple{kReadCalibrationDate, kWriteCalibrationDate, &DmmCalibration::date},
        std::tuple{kReadCalibrationDueDate, kWriteCalibrationDueDate, &DmmCalibration::due_date}}) {
    table.Add(Scope::kDmm, get, [member = member](Call& call) {
      WriteDate(call.out, call.node_state.dmm->calibration.*member);
    });
    table.Add(Scope::kDmm, put, [member = member](Call& call) {
      const DmmDate date = ReadDate(call.args);
      if (!IsValidDmmDate(date)) {
        call.status = kBadDate;
        return;
      }
      call.node_state.dmm->calibration.*member = date;
    });
  }

  // Request "%4": the data set. Reply "%4".
  auto data_set = [](Call& call) -> DmmCalibration* {
    const std::int32_t id = call.args.I32();
    if (id < 0 || id >= kDmmDataSets) {
      call.status = kBadDataSet;
      return nullptr;
    }
    return &call.node_state.dmm->data_sets[static_cast<std::size_t>(id)];
  };
  table.Add(Scope::kDmm, kSaveCalibrationData, [data_set](Call& call) {
    if (DmmCalibration* set = data_set(call)) *set = call.node_state.dmm->calibration;
  });
  table.Add(Scope::kDmm, kLoadCalibrationData, [data_set](Call& call) {
    if (DmmCalibration* set = data_set(call)) call.node_state.dmm->calibration = *set;
  });

  // Request "%4 %4 %4 %8": the key. Reply "%4 %4": the value as a single float.
  table.Add(Scope::kDmm, kReadCalibrationData, [](Call& call) {
    const auto& data = call.node_state.dmm->calibration.data;
    auto it = data.find(ReadCalibrationKey(call.args));
    if (it == data.end()) {
      call.status = kBadCalibrationKey;
      return;
    }
    call.out.F32(it->second);
  });
  // Request "%4 %4 %4 %8 %4": the key and the value as a single float. Reply "%4".
  table.Add(Scope::kDmm, kWriteCalibrationData, [](Call& call) {
    const DmmCalibrationKey key = ReadCalibrationKey(call.args);
    const float value = call.args.F32();
    if (!IsCalibrationKey(key)) {
      call.status = kBadCalibrationKey;
      return;
    }
    call.node_state.dmm->calibration.data[key] = value;
  });
}

// ---- Platform ----

void AddPlatformHandlers(HandlerTable& table) {
  // Replies "%4 %4", "%4 %4" and "%4 %8".
  table.Add(Scope::kDmm, kPlatformState, [](Call& call) {
    call.out.I32(DmmPlatformState(*call.node_state.dmm, DmmClock::now()));
  });
  table.Add(Scope::kDmm, kSerialNumber,
            [](Call& call) { call.out.I32(call.node_state.dmm->serial_number); });
  table.Add(Scope::kDmm, kInternalTemperature,
            [](Call& call) { call.out.F64(call.node_state.dmm->internal_temperature); });
}

}  // namespace

bool IsValidDmmDate(const DmmDate& date) {
  if (date.year < 2000 || date.year > 2099 || date.month < 1 || date.month > 12) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = date.year % 4 == 0;  // within 2000-2099
  const int days = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  return date.day >= 1 && date.day <= days;
}

DmmModule PowerOnDmm(const ModuleDescription& module) {
  DmmModule dmm;
  // The factory calibration: gain and offset of the 10 V DC range.
  dmm.calibration.data[{1, 1003, 0, 10.0}] = 1.0f;
  dmm.calibration.data[{1, 1003, 1, 10.0}] = 0.0f;
  dmm.data_sets.fill(dmm.calibration);

  const std::string& serial_text = module.serial_number;
  std::size_t digits = serial_text.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(serial_text[digits - 1]))) --digits;
  const std::string tail = serial_text.substr(digits).substr(0, 9);
  dmm.serial_number = tail.empty() ? 0 : std::stoi(tail);
  return dmm;
}

double DmmSetting(const NodeState& node, std::uint32_t get_code) {
  for (const StoredProperty& row : kSettings) {
    if (row.get == get_code) return Number(StoredValueOf(node, row));
  }
  return 0.0;
}

void AddDmmHandlers(HandlerTable& table) {
  AddStoredProperties(table, kSettings);
  AddCalibrationHandlers(table);
  AddPlatformHandlers(table);
  AddDmmAcquisitionHandlers(table);
  AddReferenceAndRangeHandlers(table);
  AddResetAndSelfTestHandlers(table);
}

}  // namespace sim
