// A small top object with the inherent life cycle and the three inherent capability objects, and
// an instrument part that does nothing but disconnect on close. It stands in for the scanner,
// switch and DMM top objects in the demo and the tests until those exist.
//
//   StandInTopObject top;                           // owns its session
//   top.Initialize("TCPIP::127.0.0.2::INSTR", false, false);
//   std::string model;
//   top.identity.get_InstrumentModel(&model);
//   top.Close();
#pragma once

#include <cstdint>

#include "libzelk/session/imp_inherent.h"
#include "libzelk/session/imp_inherent_capabilities.h"
#include "libzelk/session/session_state.h"

class StandInState : public State {
 public:
  explicit StandInState(std::int32_t library_type) : library_type_(library_type) {}
  std::int32_t GetLibraryType() const override { return library_type_; }

 private:
  std::int32_t library_type_;
};

class StandInTopObject : public ImpInherent {
 public:
  // Selects the slots of `library_type` (kAnyModuleType: every populated slot) on the session,
  // or on a session of its own when `session` is null.
  explicit StandInTopObject(std::int32_t library_type = kAnyModuleType,
                            LibSession* session = nullptr);
  // Closes its instrument part when still initialised.
  ~StandInTopObject() override;

  // Nothing to bring up.
  [[nodiscard]] std::int32_t InitializeInstrument(bool reset) override;
  // Clears the session's settings and disconnects the slots.
  [[nodiscard]] std::int32_t CloseInstrument() override;

 private:
  StandInState state_;

 public:
  ImpInherentCapabilityUtility utility;
  ImpInherentCapabilityIdentity identity;
  ImpInherentCapabilityDriverOperation driver_operation;
};
