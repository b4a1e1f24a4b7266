// The requests of the DMM sub-driver, one row each (net/request.h says how a row reads). Every
// one goes to the DMM node; every reply begins with the instrument's status word. A setting is a
// property row: its get and put codes, its name as the operations carry it ("Function" gives
// get_Function and put_Function) and the field its value travels in.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/net/request.h"

namespace libdmm::request {

using net::In;
using net::Out;
using net::Property;
using net::Request;

// ---- Core settings ----

inline constexpr Property<std::int32_t> kFunction{0x00020002, 0x00020003, "Function", "%4"};
inline constexpr Property<std::int32_t> kFunctionOption{0x00020004, 0x00020005, "FunctionOption",
                                                        "%4"};
inline constexpr Property<double> kRange{0x00020006, 0x00020007, "Range", "%8"};
inline constexpr Property<double> kResolution{0x00020008, 0x00020009, "Resolution", "%8"};
inline constexpr Property<double> kRangeChangeDelay{0x00020021, 0x00020022, "RangeChangeDelay",
                                                    "%8"};

// ---- Trigger settings ----

inline constexpr Property<double> kTriggerDelay{0x00020073, 0x00020074, "Delay", "%8"};
inline constexpr Property<std::int32_t> kTriggerSlope{0x00020075, 0x00020076, "Slope", "%4"};
inline constexpr Property<std::int32_t> kTriggerSource{0x00020077, 0x00020078, "Source", "%4"};
inline constexpr Property<bool> kBuffered{0x00020023, 0x00020024, "Buffered", "%1"};

// ---- Multipoint settings ----

inline constexpr Property<std::int32_t> kCount{0x0002004B, 0x0002004C, "Count", "%4"};
inline constexpr Property<std::int32_t> kMeasurementComplete{0x0002004D, 0x0002004E,
                                                             "MeasurementComplete", "%4"};
inline constexpr Property<std::int32_t> kSampleCount{0x0002004F, 0x00020050, "SampleCount", "%4"};
inline constexpr Property<double> kSampleInterval{0x00020051, 0x00020052, "SampleInterval", "%8"};
inline constexpr Property<std::int32_t> kSampleTrigger{0x00020053, 0x00020054, "SampleTrigger",
                                                       "%4"};
inline constexpr Property<double> kSampleDelay{0x0002007B, 0x0002007C, "SampleDelay", "%8"};
inline constexpr Property<std::int32_t> kSampleTriggerSlope{0x00020081, 0x00020082,
                                                            "SampleTriggerSlope", "%4"};

// ---- Utility: reset and self-test of the module ----

inline constexpr Request<In<>, Out<>> kReset{0x7FFF000F, "reset", "", "%4"};
// The self-test's result code and its message.
inline constexpr Request<In<>, Out<std::int32_t, std::string>> kSelfTest{0x7FFF0010, "self-test",
                                                                         "", "%4 %4 %a1"};
// The scan engine's requests, the list clear among them, are shared with the switch modules
// (utils/module_requests.h); the DMM's scan sends them (imp_dmm_scan.h).

// ---- Temperature ----

// 1 thermocouple, 2 thermistor, 3 2-wire RTD, 1001 3-wire RTD, 4 4-wire RTD.
inline constexpr Property<std::int32_t> kTransducerType{0x00020059, 0x0002005A, "TransducerType",
                                                        "%4"};
inline constexpr Property<bool> kIsReferenceJunction{0x0002002F, 0x00020030, "IsReferenceJunction",
                                                     "%1"};
inline constexpr Property<double> kFixedRefJunction{0x00020063, 0x00020064, "FixedRefJunction",
                                                    "%8"};
inline constexpr Property<std::int32_t> kRefJunctionType{0x00020065, 0x00020066, "RefJunctionType",
                                                         "%4"};
inline constexpr Property<std::int32_t> kThermocoupleType{0x00020067, 0x00020068, "Type", "%4"};
inline constexpr Property<double> kThermistorResistance{0x0002005B, 0x0002005C, "Resistance", "%8"};
inline constexpr Property<double> kThermistorA{0x0002005D, 0x0002005E, "A", "%8"};
inline constexpr Property<double> kThermistorB{0x0002005F, 0x00020060, "B", "%8"};
inline constexpr Property<double> kThermistorC{0x00020061, 0x00020062, "C", "%8"};
inline constexpr Property<std::int32_t> kRTDType{0x00020069, 0x0002006A, "Type", "%4"};
inline constexpr Property<double> kRTDAlpha{0x0002006B, 0x0002006C, "Alpha", "%8"};
inline constexpr Property<double> kRTDBeta{0x0002006D, 0x0002006E, "Beta", "%8"};
inline constexpr Property<double> kRTDDelta{0x0002006F, 0x00020070, "Delta", "%8"};
inline constexpr Property<double> kRTDResistance{0x00020071, 0x00020072, "Resistance", "%8"};

// ---- Math and limit ----

inline constexpr Property<double> kFactor{0x00020036, 0x00020037, "Factor", "%8"};
inline constexpr Property<double> kOffset{0x00020038, 0x00020039, "Offset", "%8"};
// The three references share one request pair, told apart by the selector sent first.
inline constexpr Property<double, std::int32_t> kDBReference{0x00020085, 0x00020086, "DBReference",
                                                             "%8"};
inline constexpr Property<double, std::int32_t> kDBmReference{0x00020085, 0x00020086,
                                                              "DBmReference", "%8"};
inline constexpr Property<double, std::int32_t> kRatioReference{0x00020085, 0x00020086,
                                                                "RatioReference", "%8"};
inline constexpr std::int32_t kRatioSelector = 1001;
inline constexpr std::int32_t kDBSelector = 1002;
inline constexpr std::int32_t kDBmSelector = 1003;
// The limits travel as single floats.
inline constexpr Property<float> kHigh{0x00020040, 0x00020041, "High", "%4"};
inline constexpr Property<float> kLow{0x00020042, 0x00020043, "Low", "%4"};
inline constexpr Property<std::int32_t> kDest{0x00020044, 0x00020045, "Dest", "%4"};

// ---- Frequency, AC and advanced ----

inline constexpr Property<double> kVoltageRange{0x00020034, 0x00020035, "VoltageRange", "%8"};
inline constexpr Property<double> kFrequencyMax{0x0002000A, 0x0002000B, "FrequencyMax", "%8"};
inline constexpr Property<double> kFrequencyMin{0x0002000C, 0x0002000D, "FrequencyMin", "%8"};
inline constexpr Property<double> kApertureTime{0x0002000E, 0x0002000F, "ApertureTime", "%8"};
// Read only: 0 seconds, 1 power-line cycles.
inline constexpr Request<In<>, Out<std::int32_t>> kApertureTimeUnits{
    0x00020010, "ApertureTimeUnits", "", "%4 %4"};
// Read only: the range in use.
inline constexpr Request<In<>, Out<double>> kActualRange{0x00020011, "ActualRange", "", "%4 %8"};
inline constexpr Property<std::int32_t> kAutoZero{0x00020012, 0x00020013, "AutoZero", "%4"};
inline constexpr Property<double> kPowerlineFrequency{0x00020014, 0x00020015, "PowerlineFrequency",
                                                      "%8"};

// ---- Calibration ----

// Dates travel year, month, day.
using ReadDateRequest = Request<In<>, Out<std::int32_t, std::int32_t, std::int32_t>>;
using WriteDateRequest = Request<In<std::int32_t, std::int32_t, std::int32_t>, Out<>>;
inline constexpr ReadDateRequest kReadDate{0x00020016, "read calibration date", "", "%4 %4 %4 %4"};
inline constexpr WriteDateRequest kWriteDate{0x00020017, "write calibration date", "%4 %4 %4",
                                             "%4"};
inline constexpr ReadDateRequest kReadDueDate{0x00020018, "read calibration due date", "",
                                              "%4 %4 %4 %4"};
inline constexpr WriteDateRequest kWriteDueDate{0x00020019, "write calibration due date",
                                                "%4 %4 %4", "%4"};
// A calibration data set, by id.
inline constexpr Request<In<std::int32_t>, Out<>> kSaveData{0x0002001A, "save calibration data",
                                                            "%4", "%4"};
inline constexpr Request<In<std::int32_t>, Out<>> kLoadData{0x0002001B, "load calibration data",
                                                            "%4", "%4"};
// One calibration value, addressed by function, option, item and range; the value travels as a
// single float.
inline constexpr Request<In<std::int32_t, std::int32_t, std::int32_t, double>, Out<float>>
    kReadData{0x0002001C, "read calibration value", "%4 %4 %4 %8", "%4 %4"};
inline constexpr Request<In<std::int32_t, std::int32_t, std::int32_t, double, float>, Out<>>
    kWriteData{0x0002001D, "write calibration value", "%4 %4 %4 %8 %4", "%4"};
inline constexpr Property<bool> kLowFreqACCalBypassK2{0x0002001E, 0x0002001F,
                                                      "LowFreqACCalBypassK2", "%1"};

// ---- Platform ----

// 1000 while idle.
inline constexpr Request<In<>, Out<std::int32_t>> kPlatformState{0x00020025, "platform state", "",
                                                                 "%4 %4"};
inline constexpr Request<In<>, Out<std::int32_t>> kSerialNumber{0x00020055, "serial number", "",
                                                                "%4 %4"};
inline constexpr Request<In<>, Out<double>> kInternalTemperature{0x00020057, "internal temperature",
                                                                 "", "%4 %8"};

// ---- Named configurations ----

// By name, the text with its NUL.
using ConfigurationRequest = Request<In<std::string>, Out<>>;
inline constexpr ConfigurationRequest kLoadConfiguration{0x00020026, "load configuration", "%a1",
                                                         "%4"};
inline constexpr ConfigurationRequest kSaveConfiguration{0x00020027, "save configuration", "%a1",
                                                         "%4"};
inline constexpr ConfigurationRequest kDeleteConfiguration{0x00020028, "delete configuration",
                                                           "%a1", "%4"};
inline constexpr Request<In<>, Out<>> kDeleteAllConfigurations{
    0x00020029, "delete all configurations", "", "%4"};
// The count, the names joined by commas, and their ids in the same order.
inline constexpr Request<In<>, Out<std::int32_t, std::string, net::Array<std::int32_t>>>
    kConfigurationList{0x0002002D, "configuration list", "", "%4 %4 %a1 %a4"};
// A configuration's description as a JSON text.
inline constexpr Request<In<std::string>, Out<std::string>> kConfigurationText{
    0x0002002E, "configuration text", "%a1", "%4 %a1"};

// ---- Measurement and the reading memory ----

inline constexpr Request<In<>, Out<>> kAbort{0x0002003B, "abort", "", "%4"};
inline constexpr Request<In<>, Out<>> kInitiate{0x0002003C, "initiate", "", "%4"};
inline constexpr Request<In<>, Out<>> kSendSoftwareTrigger{0x0002003D, "software trigger", "",
                                                           "%4"};
// How many readings (-1: whatever is there, waiting for the first) and how long the module may
// wait for them, in seconds. The reply: a double the driver does not use, the readings, their
// whole seconds and their nanoseconds.
inline constexpr Request<
    In<std::int32_t, double>,
    Out<double, net::Elements<double>, net::Elements<std::int32_t>, net::Elements<std::int32_t>>>
    kReadChunk{0x0002003E, "read chunk", "%4 %8", "%4 %8 %a8 %a4 %a4"};
inline constexpr Request<In<>, Out<>> kClearFIFO{0x00020046, "clear reading memory", "", "%4"};
inline constexpr Request<In<>, Out<std::int32_t>> kFIFOCount{0x00020047, "reading count", "",
                                                             "%4 %4"};
// 1000 or 1001.
inline constexpr Property<std::int32_t> kInput{0x0002008B, 0x0002008C, "Input", "%4"};

}  // namespace libdmm::request
