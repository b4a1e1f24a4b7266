// Request codes the simulated instrument serves, and the functions that add each group of
// handlers to the simulator's table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "sim/simulator.h"

namespace sim {

namespace code {
// Mainframe and slot requests.
inline constexpr std::uint32_t kOpenSlot = 0x7FFF0001;
inline constexpr std::uint32_t kCloseSlot = 0x7FFF0002;
inline constexpr std::uint32_t kModuleType = 0x7FFF0003;
inline constexpr std::uint32_t kIdentification = 0x7FFF0005;
inline constexpr std::uint32_t kSlotDescription = 0x7FFF0006;
inline constexpr std::uint32_t kInUse = 0x7FFF0007;
// Instrument error queue of a node.
inline constexpr std::uint32_t kNextError = 0x7FFF000A;
inline constexpr std::uint32_t kErrorCount = 0x7FFF000C;
// Identity of the mainframe.
inline constexpr std::uint32_t kFirmwareRevision = 0x00000001;
inline constexpr std::uint32_t kSerialNumber = 0x00000002;
inline constexpr std::uint32_t kModel = 0x0000000C;
// Flash files.
inline constexpr std::uint32_t kFileOpen = 6;
inline constexpr std::uint32_t kFileRead = 7;
inline constexpr std::uint32_t kFileClose = 9;
// Scan lists of the switch and DMM modules.
inline constexpr std::uint32_t kScanListChunk = 0x7FFF0012;
inline constexpr std::uint32_t kClearScanList = 0x7FFF0013;
}  // namespace code

// DMM module requests.
namespace dmm_code {
// Settings: get and put.
inline constexpr std::uint32_t kGetFunction = 0x00020002, kPutFunction = 0x00020003;
inline constexpr std::uint32_t kGetFunctionOption = 0x00020004, kPutFunctionOption = 0x00020005;
inline constexpr std::uint32_t kGetRange = 0x00020006, kPutRange = 0x00020007;
inline constexpr std::uint32_t kGetResolution = 0x00020008, kPutResolution = 0x00020009;
inline constexpr std::uint32_t kGetRangeChangeDelay = 0x00020021, kPutRangeChangeDelay = 0x00020022;
inline constexpr std::uint32_t kGetBuffered = 0x00020023, kPutBuffered = 0x00020024;
inline constexpr std::uint32_t kGetCount = 0x0002004B, kPutCount = 0x0002004C;
inline constexpr std::uint32_t kGetMeasurementComplete = 0x0002004D;
inline constexpr std::uint32_t kPutMeasurementComplete = 0x0002004E;
inline constexpr std::uint32_t kGetSampleCount = 0x0002004F, kPutSampleCount = 0x00020050;
inline constexpr std::uint32_t kGetSampleInterval = 0x00020051, kPutSampleInterval = 0x00020052;
inline constexpr std::uint32_t kGetSampleTrigger = 0x00020053, kPutSampleTrigger = 0x00020054;
inline constexpr std::uint32_t kGetTriggerDelay = 0x00020073, kPutTriggerDelay = 0x00020074;
inline constexpr std::uint32_t kGetTriggerSlope = 0x00020075, kPutTriggerSlope = 0x00020076;
inline constexpr std::uint32_t kGetTriggerSource = 0x00020077, kPutTriggerSource = 0x00020078;
inline constexpr std::uint32_t kGetSampleDelay = 0x0002007B, kPutSampleDelay = 0x0002007C;
inline constexpr std::uint32_t kGetSampleTriggerSlope = 0x00020081;
inline constexpr std::uint32_t kPutSampleTriggerSlope = 0x00020082;
inline constexpr std::uint32_t kGetLowFreqACCalBypassK2 = 0x0002001E;
inline constexpr std::uint32_t kPutLowFreqACCalBypassK2 = 0x0002001F;
inline constexpr std::uint32_t kGetInput = 0x0002008B, kPutInput = 0x0002008C;
// Acquisition and the reading memory.
inline constexpr std::uint32_t kAbort = 0x0002003B;
inline constexpr std::uint32_t kInitiate = 0x0002003C;
inline constexpr std::uint32_t kSoftwareTrigger = 0x0002003D;
inline constexpr std::uint32_t kReadChunk = 0x0002003E;
inline constexpr std::uint32_t kClearFifo = 0x00020046;
inline constexpr std::uint32_t kFifoCount = 0x00020047;
// Calibration.
inline constexpr std::uint32_t kReadCalibrationDate = 0x00020016;
inline constexpr std::uint32_t kWriteCalibrationDate = 0x00020017;
inline constexpr std::uint32_t kReadCalibrationDueDate = 0x00020018;
inline constexpr std::uint32_t kWriteCalibrationDueDate = 0x00020019;
inline constexpr std::uint32_t kSaveCalibrationData = 0x0002001A;
inline constexpr std::uint32_t kLoadCalibrationData = 0x0002001B;
inline constexpr std::uint32_t kReadCalibrationData = 0x0002001C;
inline constexpr std::uint32_t kWriteCalibrationData = 0x0002001D;
// Platform.
inline constexpr std::uint32_t kPlatformState = 0x00020025;
inline constexpr std::uint32_t kSerialNumber = 0x00020055;
inline constexpr std::uint32_t kInternalTemperature = 0x00020057;
// Reset and self-test of the module.
inline constexpr std::uint32_t kReset = 0x7FFF000F;
inline constexpr std::uint32_t kSelfTest = 0x7FFF0010;
// Temperature.
inline constexpr std::uint32_t kGetIsReferenceJunction = 0x0002002F;
inline constexpr std::uint32_t kPutIsReferenceJunction = 0x00020030;
inline constexpr std::uint32_t kGetTransducerType = 0x00020059, kPutTransducerType = 0x0002005A;
inline constexpr std::uint32_t kGetThermistorResistance = 0x0002005B;
inline constexpr std::uint32_t kPutThermistorResistance = 0x0002005C;
inline constexpr std::uint32_t kGetThermistorA = 0x0002005D, kPutThermistorA = 0x0002005E;
inline constexpr std::uint32_t kGetThermistorB = 0x0002005F, kPutThermistorB = 0x00020060;
inline constexpr std::uint32_t kGetThermistorC = 0x00020061, kPutThermistorC = 0x00020062;
inline constexpr std::uint32_t kGetFixedRefJunction = 0x00020063;
inline constexpr std::uint32_t kPutFixedRefJunction = 0x00020064;
inline constexpr std::uint32_t kGetRefJunctionType = 0x00020065, kPutRefJunctionType = 0x00020066;
inline constexpr std::uint32_t kGetThermocoupleType = 0x00020067;
inline constexpr std::uint32_t kPutThermocoupleType = 0x00020068;
inline constexpr std::uint32_t kGetRTDType = 0x00020069, kPutRTDType = 0x0002006A;
inline constexpr std::uint32_t kGetRTDAlpha = 0x0002006B, kPutRTDAlpha = 0x0002006C;
inline constexpr std::uint32_t kGetRTDBeta = 0x0002006D, kPutRTDBeta = 0x0002006E;
inline constexpr std::uint32_t kGetRTDDelta = 0x0002006F, kPutRTDDelta = 0x00020070;
inline constexpr std::uint32_t kGetRTDResistance = 0x00020071, kPutRTDResistance = 0x00020072;
// Math and limit; the three references by selector.
inline constexpr std::uint32_t kGetFactor = 0x00020036, kPutFactor = 0x00020037;
inline constexpr std::uint32_t kGetOffset = 0x00020038, kPutOffset = 0x00020039;
inline constexpr std::uint32_t kGetReference = 0x00020085, kPutReference = 0x00020086;
inline constexpr std::uint32_t kGetHigh = 0x00020040, kPutHigh = 0x00020041;
inline constexpr std::uint32_t kGetLow = 0x00020042, kPutLow = 0x00020043;
inline constexpr std::uint32_t kGetDest = 0x00020044, kPutDest = 0x00020045;
// Frequency, AC and advanced.
inline constexpr std::uint32_t kGetFrequencyMax = 0x0002000A, kPutFrequencyMax = 0x0002000B;
inline constexpr std::uint32_t kGetFrequencyMin = 0x0002000C, kPutFrequencyMin = 0x0002000D;
inline constexpr std::uint32_t kGetApertureTime = 0x0002000E, kPutApertureTime = 0x0002000F;
inline constexpr std::uint32_t kGetApertureTimeUnits = 0x00020010;
inline constexpr std::uint32_t kGetActualRange = 0x00020011;
inline constexpr std::uint32_t kGetAutoZero = 0x00020012, kPutAutoZero = 0x00020013;
inline constexpr std::uint32_t kGetPowerlineFrequency = 0x00020014;
inline constexpr std::uint32_t kPutPowerlineFrequency = 0x00020015;
inline constexpr std::uint32_t kGetVoltageRange = 0x00020034, kPutVoltageRange = 0x00020035;
// Named configurations.
inline constexpr std::uint32_t kLoadConfiguration = 0x00020026;
inline constexpr std::uint32_t kSaveConfiguration = 0x00020027;
inline constexpr std::uint32_t kDeleteConfiguration = 0x00020028;
inline constexpr std::uint32_t kDeleteAllConfigurations = 0x00020029;
inline constexpr std::uint32_t kConfigurationList = 0x0002002D;
inline constexpr std::uint32_t kConfigurationText = 0x0002002E;
}  // namespace dmm_code

// System module requests.
namespace system_code {
inline constexpr std::uint32_t kReset = 0x30001;
inline constexpr std::uint32_t kGetWiredOrBias = 0x30005;
inline constexpr std::uint32_t kSetWiredOrBias = 0x30006;
inline constexpr std::uint32_t kGetEventLogEnabled = 0x30040;
inline constexpr std::uint32_t kSetEventLogEnabled = 0x30041;
inline constexpr std::uint32_t kEventLogEntryCount = 0x30042;
inline constexpr std::uint32_t kClearEventLog = 0x30043;
inline constexpr std::uint32_t kNextEventLogEntry = 0x30044;
inline constexpr std::uint32_t kGetEventLogOverflow = 0x30045;
inline constexpr std::uint32_t kSetEventLogOverflow = 0x30046;
inline constexpr std::uint32_t kIsMaster = 0x30047;
inline constexpr std::uint32_t kIsSynchronized = 0x30048;
inline constexpr std::uint32_t kSystemTime = 0x30049;
inline constexpr std::uint32_t kRouteSourceList = 0x3004A;
inline constexpr std::uint32_t kGetSourceEventId = 0x3004B;
inline constexpr std::uint32_t kSetSourceEventId = 0x3004C;
inline constexpr std::uint32_t kGetSourceFilter = 0x3004D;
inline constexpr std::uint32_t kSetSourceFilter = 0x3004E;
inline constexpr std::uint32_t kRouteAlarmList = 0x3004F;
inline constexpr std::uint32_t kGetAlarmEnabled = 0x30050;
inline constexpr std::uint32_t kSetAlarmEnabled = 0x30051;
inline constexpr std::uint32_t kGetAlarmSeconds = 0x30052;
inline constexpr std::uint32_t kSetAlarmSeconds = 0x30053;
inline constexpr std::uint32_t kGetAlarmFraction = 0x30054;
inline constexpr std::uint32_t kSetAlarmFraction = 0x30055;
inline constexpr std::uint32_t kGetAlarmPeriod = 0x30056;
inline constexpr std::uint32_t kSetAlarmPeriod = 0x30057;
inline constexpr std::uint32_t kGetAlarmRepeat = 0x30058;
inline constexpr std::uint32_t kSetAlarmRepeat = 0x30059;
inline constexpr std::uint32_t kDisableAlarms = 0x3005A;
inline constexpr std::uint32_t kRouteDestinationList = 0x3005B;
inline constexpr std::uint32_t kSetSources = 0x3005C;
inline constexpr std::uint32_t kGetSources = 0x3005D;
inline constexpr std::uint32_t kSetInvertedSources = 0x3005E;
inline constexpr std::uint32_t kGetInvertedSources = 0x3005F;
inline constexpr std::uint32_t kSetDestinationPath = 0x30060;
inline constexpr std::uint32_t kGetDestinationPath = 0x30061;
inline constexpr std::uint32_t kSetDriveMode = 0x30062;
inline constexpr std::uint32_t kGetDriveMode = 0x30063;
inline constexpr std::uint32_t kSetOrEnabled = 0x30064;
inline constexpr std::uint32_t kGetOrEnabled = 0x30065;
inline constexpr std::uint32_t kSetSoftwareState = 0x30066;
inline constexpr std::uint32_t kGetSoftwareState = 0x30067;
inline constexpr std::uint32_t kPulse = 0x30068;
inline constexpr std::uint32_t kDisableDestinations = 0x30069;
inline constexpr std::uint32_t kIOPortList = 0x3006A;
inline constexpr std::uint32_t kIOPortInputState = 0x3006B;
inline constexpr std::uint32_t kIOPortDrivenState = 0x3006C;
inline constexpr std::uint32_t kSaveConfiguration = 0x3006D;
inline constexpr std::uint32_t kLoadConfiguration = 0x3006E;
inline constexpr std::uint32_t kClearConfiguration = 0x3006F;
inline constexpr std::uint32_t kSavedConfigurationDigest = 0x30070;
inline constexpr std::uint32_t kCurrentConfigurationDigest = 0x30071;
// LXI domain, arm and trigger.
inline constexpr std::uint32_t kSetLxiDomain = 0x30002;
inline constexpr std::uint32_t kGetLxiDomain = 0x30003;
inline constexpr std::uint32_t kGetArmCount = 0x30009;
inline constexpr std::uint32_t kSetArmCount = 0x3000A;
inline constexpr std::uint32_t kArmAlarmList = 0x3000B;
inline constexpr std::uint32_t kGetArmAlarmEnabled = 0x3000C;
inline constexpr std::uint32_t kSetArmAlarmEnabled = 0x3000D;
inline constexpr std::uint32_t kGetArmAlarmPeriod = 0x3000E;
inline constexpr std::uint32_t kSetArmAlarmPeriod = 0x3000F;
inline constexpr std::uint32_t kGetArmAlarmRepeat = 0x30010;
inline constexpr std::uint32_t kSetArmAlarmRepeat = 0x30011;
inline constexpr std::uint32_t kGetArmAlarmFraction = 0x30012;
inline constexpr std::uint32_t kSetArmAlarmFraction = 0x30013;
inline constexpr std::uint32_t kGetArmAlarmSeconds = 0x30014;
inline constexpr std::uint32_t kSetArmAlarmSeconds = 0x30015;
inline constexpr std::uint32_t kGetArmDelay = 0x30016;
inline constexpr std::uint32_t kSetArmDelay = 0x30017;
inline constexpr std::uint32_t kArmSourceList = 0x30018;
inline constexpr std::uint32_t kGetArmSourceDetection = 0x30019;
inline constexpr std::uint32_t kSetArmSourceDetection = 0x3001A;
inline constexpr std::uint32_t kGetArmSourceEnabled = 0x3001B;
inline constexpr std::uint32_t kSetArmSourceEnabled = 0x3001C;
inline constexpr std::uint32_t kGetArmSourceEventId = 0x3001D;
inline constexpr std::uint32_t kSetArmSourceEventId = 0x3001E;
inline constexpr std::uint32_t kGetArmSourceFilter = 0x3001F;
inline constexpr std::uint32_t kSetArmSourceFilter = 0x30020;
inline constexpr std::uint32_t kGetArmSourcesOr = 0x30021;
inline constexpr std::uint32_t kSetArmSourcesOr = 0x30022;
inline constexpr std::uint32_t kDisableArmAlarms = 0x30023;
inline constexpr std::uint32_t kDisableArmSources = 0x30024;
inline constexpr std::uint32_t kGetTriggerCount = 0x30025;
inline constexpr std::uint32_t kSetTriggerCount = 0x30026;
inline constexpr std::uint32_t kTriggerAlarmList = 0x30027;
inline constexpr std::uint32_t kGetTriggerAlarmEnabled = 0x30028;
inline constexpr std::uint32_t kSetTriggerAlarmEnabled = 0x30029;
inline constexpr std::uint32_t kGetTriggerAlarmPeriod = 0x3002A;
inline constexpr std::uint32_t kSetTriggerAlarmPeriod = 0x3002B;
inline constexpr std::uint32_t kGetTriggerAlarmRepeat = 0x3002C;
inline constexpr std::uint32_t kSetTriggerAlarmRepeat = 0x3002D;
inline constexpr std::uint32_t kGetTriggerAlarmFraction = 0x3002E;
inline constexpr std::uint32_t kSetTriggerAlarmFraction = 0x3002F;
inline constexpr std::uint32_t kGetTriggerAlarmSeconds = 0x30030;
inline constexpr std::uint32_t kSetTriggerAlarmSeconds = 0x30031;
inline constexpr std::uint32_t kGetTriggerSourceDelay = 0x30032;
inline constexpr std::uint32_t kSetTriggerSourceDelay = 0x30033;
inline constexpr std::uint32_t kTriggerSourceList = 0x30034;
inline constexpr std::uint32_t kGetTriggerSourceDetection = 0x30035;
inline constexpr std::uint32_t kSetTriggerSourceDetection = 0x30036;
inline constexpr std::uint32_t kGetTriggerSourceEventId = 0x30037;
inline constexpr std::uint32_t kSetTriggerSourceEventId = 0x30038;
inline constexpr std::uint32_t kGetTriggerSourceFilter = 0x30039;
inline constexpr std::uint32_t kSetTriggerSourceFilter = 0x3003A;
inline constexpr std::uint32_t kSetTriggerSource = 0x3003C;
inline constexpr std::uint32_t kGetTriggerSource = 0x3003D;
inline constexpr std::uint32_t kDisableTriggerAlarms = 0x3003F;
}  // namespace system_code

// Largest chunk a file read returns.
inline constexpr std::int32_t kMaxFileChunk = 8192;

// Module type on every node; open, close, in use, identification and description on populated
// nodes.
void AddSlotHandlers(HandlerTable& table);

// The error queue requests on populated nodes.
void AddErrorQueueHandlers(HandlerTable& table);

// Firmware revision, serial number and model of the mainframe, on the chassis node.
void AddIdentityHandlers(HandlerTable& table);

// Open, read and close of the files in a module's flash, on populated nodes.
void AddFileHandlers(HandlerTable& table);

// Scan list upload and clear on switch and DMM modules.
void AddScanListHandlers(HandlerTable& table);

// The get and put handlers of each stored property: one row per property of a module kind.
void AddStoredProperties(HandlerTable& table, std::span<const StoredProperty> rows);

// A node's value of a stored property (of an item: `key`): the value put last, else the row's
// initial value.
const StoredValue& StoredValueOf(const NodeState& node, const StoredProperty& row,
                                 std::string_view key = {});

// The system module's requests, on system modules (sim/system_module.h).
void AddSystemHandlers(HandlerTable& table);

// The DMM module's settings, calibration and platform requests, on the DMM.
void AddDmmHandlers(HandlerTable& table);
// The DMM's acquisition and reading memory, on the DMM.
void AddDmmAcquisitionHandlers(HandlerTable& table);
// A DMM setting of the node, by the code of its get request, as a number.
double DmmSetting(const NodeState& node, std::uint32_t get_code);
// Empties the DMM's reading memory and starts its time stamps afresh at `now`.
void DmmStartReadings(DmmModule& dmm, DmmClock::time_point now);
// The value the DMM reads now: the one a test set for its function and range, else the default;
// NaN past a fixed range.
double DmmReadingValue(const NodeState& node);
// Puts a reading taken at `taken` (not before the last one) into the reading memory, stamped.
void DmmStoreReading(DmmModule& dmm, double value, DmmClock::time_point taken);
// The DMM's scan engine: a header-only step measures, a step of one data word loads the
// configuration of that id; on the DMM.
void AddDmmScanHandlers(HandlerTable& table);
// The value a DMM scan step reads. While a switch module's engine runs, it tells which relay the
// first such module (in node order) holds: node × kRelayCodeNode + the lowest closed relay's bit
// index (32 × word + bit), or 0 when none is closed. Otherwise DmmReadingValue.
inline constexpr double kRelayCodeNode = 10000;
double ScanReadingValue(const Instrument& instrument, const NodeState& dmm);
// The DMM's named configurations (sim/dmm_configurations.h), on the DMM.
void AddDmmConfigurationHandlers(HandlerTable& table);
// A DMM module as it comes up: the factory calibration, the serial number from the module's
// serial text.
DmmModule PowerOnDmm(const ModuleDescription& module);

}  // namespace sim
