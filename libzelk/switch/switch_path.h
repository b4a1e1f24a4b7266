// The switch sub-driver's path operations: connect, disconnect and query paths between channels
// named by text, and ask the modules whether their relays have settled. Each operation turns the
// channel texts into graph channels, works on the route table and, when the route table changed
// the commanded images, applies them to the hardware.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/entry.h"
#include "libzelk/session/property_delegate.h"
#include "libzelk/switch/switch_interfaces.h"

class LibSession;
class ImpSwitchState;

class ImpSwitchPath : public LibSwitchPath {
 public:
  ImpSwitchPath(LibSession& session, ImpSwitchState& state) : session_(&session), state_(&state) {}

#include "libzelk/switch/imp_switch_path.inc"

 private:
  // Initialised, relay mode off, no scan running; 0 or the scanning query's warning when so.
  std::int32_t CheckPath();
  void Trace(const session::OperationName& operation, const std::string& channel1Text,
             const std::string& channel2Text);

  LibSession* session_;
  ImpSwitchState* state_;
};
