// The generic inherent capability objects of a top object. Each is created by its top object
// with the shared session and the top object's state, neither of which it owns, and keeps
// nothing of its own: what it reads and changes lives in the session, its settings and its error
// manager. The sub-drivers derive their own classes and override operations or, for identity,
// the value operations.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/inherent_interfaces.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/session/state.h"

namespace session {

// What every capability object holds: the session and its top object's state, neither owned.
template <typename Lib>
class CapabilityObject : public Lib {
 public:
  CapabilityObject(LibSession* session, State* state) : session_(session), state_(state) {}

 protected:
  LibSession* session_;
  State* state_;
};

}  // namespace session

// What an identity query yields for a mainframe that sent no text back.
inline constexpr const char* kNotAvailableWhileSimulating = "Not available while simulating";

class ImpInherentCapabilityUtility
    : public session::CapabilityObject<LibInherentCapabilityUtility> {
 public:
  using CapabilityObject::CapabilityObject;

  // ErrorQuery: the oldest queued error, or the instrument's next pending one. LockObject: not
  // supported, kErrMethodNotSupported. Reset and ResetWithDefaults both reset the IVI settings to
  // their defaults. SelfTest: result 0; the message is left as it is.
#include "libzelk/session/imp_inherent_capability_utility.inc"
};

class ImpInherentCapabilityIdentity
    : public session::CapabilityObject<LibInherentCapabilityIdentity> {
 public:
  using CapabilityObject::CapabilityObject;

  // InstrumentFirmwareRevision: the revision of the last mainframe of the slot table.
  // InstrumentModel: the models of the mainframes, comma-separated in slot-table order.
#include "libzelk/session/imp_inherent_capability_identity.inc"

  // The values the getters hand out; derived classes override them.
  virtual std::string DescriptionValue();
  virtual std::string RevisionValue();
  virtual std::string VendorValue();
  virtual std::string GroupCapabilitiesValue();
  virtual std::string IdentifierValue();
  virtual std::string InstrumentManufacturerValue();
  // Asks every mainframe for its model; `status` gets the last status (negative: the query
  // stopped there).
  virtual std::string InstrumentModelValue(std::int32_t* status);
  [[nodiscard]] virtual std::int32_t SpecificationMajorVersionValue();
  [[nodiscard]] virtual std::int32_t SpecificationMinorVersionValue();
  virtual std::string SupportedInstrumentModelsValue();
};

class ImpInherentCapabilityDriverOperation
    : public session::CapabilityObject<LibInherentCapabilityDriverOperation> {
 public:
  using CapabilityObject::CapabilityObject;

  // The object holds no records: GetNextCoercionRecord and GetNextInterchangeWarning leave the
  // output as it is. put_Simulate: kErrSimulationLocked when the option string turned simulation
  // on and `val` is false.
#include "libzelk/session/imp_inherent_capability_driver_operation.inc"
};
