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

}  // namespace sim
