// Requests every mainframe answers about itself and its slots: module type, open and close, in
// use, identification texts, description, the per-node instrument error queues, and the
// mainframe's firmware revision and model.
#include "sim/handlers.h"

namespace sim {

void AddSlotHandlers(HandlerTable& table) {
  // Reply "%4 %4": the node's module type; -1 for an empty slot, -2 beyond the last slot, which
  // is where the driver's discovery stops.
  table.Add(Scope::kEveryNode, code::kModuleType,
            [](Call& call) { call.out.I32(call.node_state.type); });

  // Open and close slot, reply "%4". A slot is in use while some link holds it open; opening an
  // open slot again, or closing one that is not open, is harmless.
  table.Add(Scope::kModules, code::kOpenSlot,
            [](Call& call) { call.node_state.opened_by.insert(call.connection); });
  table.Add(Scope::kModules, code::kCloseSlot,
            [](Call& call) { call.node_state.opened_by.erase(call.connection); });

  // Reply "%4 %1": 0xFF while the slot is in use, else 0.
  table.Add(Scope::kModules, code::kInUse, [](Call& call) {
    call.out.U8(call.node_state.opened_by.empty() ? 0x00 : 0xFF);
  });

  // Reply "%4 %a1 %a1": serial number and second identification text, NUL-terminated.
  table.Add(Scope::kModules, code::kIdentification, [](Call& call) {
    call.out.Text(call.node_state.module->serial_number);
    call.out.Text(call.node_state.module->identification);
  });

  // Reply "%4 %a1": the slot's description, NUL-terminated.
  table.Add(Scope::kModules, code::kSlotDescription,
            [](Call& call) { call.out.Text(call.node_state.module->description); });

  // The same three on a node without a module: an empty slot does not support them, a node past
  // the chassis's last slot is not set up, which ends the driver's walk over the nodes.
  for (const std::uint32_t slot_code : {code::kIdentification, code::kSlotDescription, code::kInUse}) {
    table.Add(Scope::kEveryNode, slot_code, [](Call& call) {
      call.status = call.node_state.type == kPastChassis ? kStatusUninitialized
                                                         : kStatusNotSupported;
    });
  }
}

void AddErrorQueueHandlers(HandlerTable& table) {
  // Argument "%1": a non-zero flag takes the oldest error off the queue, zero only reads it.
  // Reply "%4 %4 %4": status, a reserved word (0), the oldest error code or 0 when none.
  table.Add(Scope::kModules, code::kNextError, [](Call& call) {
    const bool take = call.args.U8() != 0;
    auto& errors = call.node_state.errors;
    std::int32_t oldest = 0;
    if (!errors.empty()) {
      oldest = errors.front();
      if (take) errors.pop_front();
    }
    call.out.I32(0).I32(oldest);
  });

  // Reply "%4 %4": status, the number of errors waiting.
  table.Add(Scope::kModules, code::kErrorCount, [](Call& call) {
    call.out.I32(static_cast<std::int32_t>(call.node_state.errors.size()));
  });
}

void AddIdentityHandlers(HandlerTable& table) {
  // Replies "%4 %a1": the text, NUL-terminated.
  table.Add(Scope::kMainframe, code::kFirmwareRevision,
            [](Call& call) { call.out.Text(call.instrument.mainframe.firmware_revision); });
  // A chassis without a serial number answers "resource is empty" and no text.
  table.Add(Scope::kMainframe, code::kSerialNumber, [](Call& call) {
    const std::string& serial = call.instrument.mainframe.chassis.serial_number;
    if (serial.empty()) {
      call.status = kStatusResourceEmpty;
      return;
    }
    call.out.Text(serial);
  });
  table.Add(Scope::kMainframe, code::kModel,
            [](Call& call) { call.out.Text(call.instrument.mainframe.chassis.model); });
}

}  // namespace sim
