// The generic inherent capability objects of a top object. Each is created by its top object
// with the shared session and the top object's state, neither of which it owns, and keeps
// nothing of its own: what it reads and changes lives in the session, its settings and its error
// manager. The sub-drivers derive their own classes and override operations or, for identity,
// the value operations.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "libzelk/session/entry.h"
#include "libzelk/session/inherent_interfaces.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/session/state.h"
#include "libzelk/status/status.h"

namespace session {

// Whether an inherent operation needs its sub-driver initialised: one that does fails with
// kErrNotInitialized after its trace line.
enum class Needs { kAnyState, kInitialized };

// How a getter's trace line shows its output "val": not at all, or by its name.
enum class Trace { kBare, kValByName };

// What every capability object holds: the session and its top object's state, neither owned;
// and the skeleton its operations share.
//
// Every inherent operation does the same five things in the same order, on the library's one
// entry (entry.h): it writes its trace line, checks that its sub-driver is initialised (where it
// must be), checks its output pointers, does its work and hands the status to the error
// manager's Check. Each body is one call of Run, Get, Store or Put, named by ZELK_OPERATION in
// its own body:
//
//   std::int32_t ImpInherentCapabilityIdentity::get_Vendor(std::string* val) {
//     return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kBare, val,
//                [&] { return VendorValue(); });
//   }
template <typename Lib>
class CapabilityObject : public Lib {
 public:
  CapabilityObject(LibSession* session, State* state) : session_(session), state_(state) {}

 protected:
  using Needs = session::Needs;
  using Trace = session::Trace;

  // An operation traced without arguments: the outputs listed by parameter name
  // (Outputs("ErrorCode", ErrorCode, ...) or NoOutputs()), the work a callable that returns the
  // status.
  template <typename Work>
  std::int32_t Run(const OperationName& operation, Needs needs, std::span<const Output> outputs,
                   Work work) const {
    return Skeleton(Entry(*session_, operation), needs, std::nullopt, outputs, work);
  }

  // A getter `operation(T* val)`: a null `val` is reported as the parameter "val"; otherwise
  // *val = value().
  template <typename T, typename Value>
  std::int32_t Get(const OperationName& operation, Needs needs, Trace trace, T* val,
                   Value value) const {
    const Entry entry(*session_, operation);
    std::optional<std::string> argument;
    if (trace == Trace::kValByName) argument = entry.Log().FormatNameArg("val");
    return Skeleton(entry, needs, argument, Outputs("val", val), [&]() -> std::int32_t {
      *val = value();
      return kSuccess;
    });
  }

  // A setter `operation(bool val)`, traced with its value, for a setting whose change can fail:
  // `apply` applies `val` and gives the status.
  template <typename Apply>
  std::int32_t Put(const OperationName& operation, Needs needs, bool val, Apply apply) const {
    const Entry entry(*session_, operation);
    return Skeleton(entry, needs, entry.Log().FormatBoolArg("val", val), NoOutputs(), apply);
  }

  // The same for a setting that only stores the value: setting = val.
  std::int32_t Store(const OperationName& operation, Needs needs, bool val, bool& setting) const {
    return Put(operation, needs, val, [&]() -> std::int32_t {
      setting = val;
      return kSuccess;
    });
  }

  LibSession* session_;
  State* state_;

 private:
  template <typename Work>
  std::int32_t Skeleton(const Entry& entry, Needs needs, const std::optional<std::string>& argument,
                        std::span<const Output> outputs, Work work) const {
    const auto initialized = [&]() -> std::int32_t {
      return needs == Needs::kInitialized && state_->CheckInitialized() != kSuccess
                 ? kErrNotInitialized
                 : kSuccess;
    };
    return entry.Run({argument}, initialized, outputs, work);
  }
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
