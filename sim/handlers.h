// Request codes the simulated instrument serves, and the functions that add each group of
// handlers to the simulator's table.
#pragma once

#include <cstdint>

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
}  // namespace code

// Module type on every node; open, close, in use, identification and description on populated
// nodes.
void AddSlotHandlers(HandlerTable& table);

// The error queue requests on populated nodes.
void AddErrorQueueHandlers(HandlerTable& table);

}  // namespace sim
