// Requests every mainframe answers about itself and its slots.
#include "sim/handlers.h"

namespace sim {

void AddSlotHandlers(HandlerTable& table) {
  // Reply "%4 %4": the node's module type; -1 for an empty slot, -2 beyond the last slot, which
  // is where the driver's discovery stops.
  table.Add(Scope::kEveryNode, code::kModuleType,
            [](Call& call) { call.out.I32(call.node_state.type); });

  // Reply "%4 %a1 %a1": serial number and second identification text, NUL-terminated.
  table.Add(Scope::kModules, code::kIdentification, [](Call& call) {
    call.out.Text(call.node_state.module->serial_number);
    call.out.Text(call.node_state.module->identification);
  });

  // Reply "%4 %a1": the slot's description, NUL-terminated.
  table.Add(Scope::kModules, code::kSlotDescription,
            [](Call& call) { call.out.Text(call.node_state.module->description); });
}

}  // namespace sim
