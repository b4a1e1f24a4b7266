// The switch sub-driver's path operations: connect, disconnect and query paths between channels
// named by text, and ask the modules whether their relays have settled. Each operation turns the
// channel texts into graph channels, works on the route table and, when the route table changed
// the commanded images, applies them to the hardware.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/entry.h"
#include "libzelk/session/facade_rows.h"
#include "libzelk/session/property_delegate.h"
#include "libzelk/switch/switch_part_facades.def"

class LibSession;
class ImpSwitchState;

// The rows of switch_part_facades.def.
ZELK_LIB_INTERFACE(LibSwitchPath, ZELK_SWITCH_ROWS_PATH)

class ImpSwitchPath : public LibSwitchPath {
 public:
  ImpSwitchPath(LibSession& session, ImpSwitchState& state) : session_(&session), state_(&state) {}

  ZELK_SWITCH_ROWS_PATH(ZELK_LIB, (ZELK_ROW_OVERRIDE, ImpSwitchPath))

 private:
  // Initialised, relay mode off, no scan running.
  std::int32_t CheckPath();
  void Trace(const session::OperationName& operation, const std::string& channel1Text,
             const std::string& channel2Text);

  LibSession* session_;
  ImpSwitchState* state_;
};
