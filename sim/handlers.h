// Request codes the simulated instrument serves, and the functions that add each group of
// handlers to the simulator's table.
#pragma once

#include <cstdint>
#include <span>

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
inline constexpr std::uint32_t kModel = 0x0000000C;
// Flash files.
inline constexpr std::uint32_t kFileOpen = 6;
inline constexpr std::uint32_t kFileRead = 7;
inline constexpr std::uint32_t kFileClose = 9;
// Scan lists of the switch and DMM modules.
inline constexpr std::uint32_t kScanListChunk = 0x7FFF0012;
inline constexpr std::uint32_t kClearScanList = 0x7FFF0013;
}  // namespace code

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
}  // namespace system_code

// Largest chunk a file read returns.
inline constexpr std::int32_t kMaxFileChunk = 8192;

// Module type on every node; open, close, in use, identification and description on populated
// nodes.
void AddSlotHandlers(HandlerTable& table);

// The error queue requests on populated nodes.
void AddErrorQueueHandlers(HandlerTable& table);

// Firmware revision and model of the mainframe, on the chassis node.
void AddIdentityHandlers(HandlerTable& table);

// Open, read and close of the files in a module's flash, on populated nodes.
void AddFileHandlers(HandlerTable& table);

// Scan list upload and clear on switch and DMM modules.
void AddScanListHandlers(HandlerTable& table);

// The get and put handlers of each stored property: one row per property of a module kind.
void AddStoredProperties(HandlerTable& table, std::span<const StoredProperty> rows);

// The system module's requests, on system modules (sim/system_module.h).
void AddSystemHandlers(HandlerTable& table);

}  // namespace sim
