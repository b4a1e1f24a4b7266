// Bringing one switch module into the switch state: its definition documents are read (from the
// module's flash over the link, or from the ZELKLibs folder when simulating), a template module's
// driver boards are asked for their relay definitions, and the records become routing graph,
// relay images, parallel I/O ports, attenuators, channel characteristics and identity texts.
#pragma once

#include <cstdint>
#include <vector>

class LibSession;
class ImpSwitchState;

namespace switching {

// The relay definition keys of a template module's driver boards, one list per board present,
// boards 0 to 15 in turn until a board answers that it is not installed or has no valid index.
// The first other failure is returned, else the last warning: a board whose reply warned is
// there, with its keys.
[[nodiscard]] std::int32_t QueryBoardRelayKeys(ImpSwitchState& state, std::int32_t slotIndex,
                                               std::vector<std::vector<std::int32_t>>* boards);

// Loads the module in the slot (a slot index of the session) into the state. The status codes
// come without inserts; what went wrong, and in which document, is written to the driver log.
// Modules loaded before a failure stay in the state. A warning of a module's reply loads the
// module and is returned.
[[nodiscard]] std::int32_t LoadSwitchModule(LibSession& session, ImpSwitchState& state,
                                            std::int32_t slotIndex);

}  // namespace switching
