// The generic inherent capability objects of a top object. Each is created by its top object
// with the shared session and the top object's state, neither of which it owns, and keeps
// nothing of its own: what it reads and changes lives in the session, its settings and its error
// manager. The sub-drivers derive their own classes and override operations or, for identity,
// the value operations.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/lib_inherent_capabilities.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/session/state.h"

// What an identity query yields for a mainframe that sent no text back.
inline constexpr const char* kNotAvailableWhileSimulating = "Not available while simulating";

class ImpInherentCapabilityUtility : public LibInherentCapabilityUtility {
 public:
  ImpInherentCapabilityUtility(LibSession* session, State* state)
      : session_(session), state_(state) {}

  [[nodiscard]] std::int32_t Disable() override;
  // The oldest queued error, or the instrument's next pending one.
  [[nodiscard]] std::int32_t ErrorQuery(std::int32_t* ErrorCode,
                                        std::string* ErrorMessage) override;
  // Not supported: kErrMethodNotSupported.
  [[nodiscard]] std::int32_t LockObject() override;
  // Both reset the IVI settings to their defaults.
  [[nodiscard]] std::int32_t Reset() override;
  [[nodiscard]] std::int32_t ResetWithDefaults() override;
  // Result 0; the message is left as it is.
  [[nodiscard]] std::int32_t SelfTest(std::int32_t* TestResult, std::string* TestMessage) override;
  [[nodiscard]] std::int32_t UnlockObject() override;

 protected:
  LibSession* session_;
  State* state_;
};

class ImpInherentCapabilityIdentity : public LibInherentCapabilityIdentity {
 public:
  ImpInherentCapabilityIdentity(LibSession* session, State* state)
      : session_(session), state_(state) {}

  [[nodiscard]] std::int32_t get_Description(std::string* val) override;
  [[nodiscard]] std::int32_t get_Revision(std::string* val) override;
  [[nodiscard]] std::int32_t get_Vendor(std::string* val) override;
  [[nodiscard]] std::int32_t get_GroupCapabilities(std::string* val) override;
  [[nodiscard]] std::int32_t get_Identifier(std::string* val) override;
  // The revision of the last mainframe of the slot table.
  [[nodiscard]] std::int32_t get_InstrumentFirmwareRevision(std::string* val) override;
  [[nodiscard]] std::int32_t get_InstrumentManufacturer(std::string* val) override;
  // The models of the mainframes, comma-separated in slot-table order.
  [[nodiscard]] std::int32_t get_InstrumentModel(std::string* val) override;
  [[nodiscard]] std::int32_t get_SpecificationMajorVersion(std::int32_t* val) override;
  [[nodiscard]] std::int32_t get_SpecificationMinorVersion(std::int32_t* val) override;
  [[nodiscard]] std::int32_t get_SupportedInstrumentModels(std::string* val) override;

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

 protected:
  LibSession* session_;
  State* state_;
};

class ImpInherentCapabilityDriverOperation : public LibInherentCapabilityDriverOperation {
 public:
  ImpInherentCapabilityDriverOperation(LibSession* session, State* state)
      : session_(session), state_(state) {}

  [[nodiscard]] std::int32_t ClearInterchangeWarnings() override;
  // The object holds no records: the output stays as it is.
  [[nodiscard]] std::int32_t GetNextCoercionRecord(std::string* val) override;
  [[nodiscard]] std::int32_t GetNextInterchangeWarning(std::string* val) override;
  [[nodiscard]] std::int32_t InvalidateAllAttributes() override;
  [[nodiscard]] std::int32_t ResetInterchangeCheck() override;
  [[nodiscard]] std::int32_t get_DriverSetup(std::string* val) override;
  [[nodiscard]] std::int32_t get_IoResourceDescriptor(std::string* val) override;
  [[nodiscard]] std::int32_t get_LogicalName(std::string* val) override;
  [[nodiscard]] std::int32_t get_InterchangeCheck(bool* val) override;
  [[nodiscard]] std::int32_t put_InterchangeCheck(bool val) override;
  [[nodiscard]] std::int32_t get_Cache(bool* val) override;
  [[nodiscard]] std::int32_t put_Cache(bool val) override;
  [[nodiscard]] std::int32_t get_QueryInstrumentStatus(bool* val) override;
  [[nodiscard]] std::int32_t put_QueryInstrumentStatus(bool val) override;
  [[nodiscard]] std::int32_t get_RangeCheck(bool* val) override;
  [[nodiscard]] std::int32_t put_RangeCheck(bool val) override;
  [[nodiscard]] std::int32_t get_RecordCoercions(bool* val) override;
  [[nodiscard]] std::int32_t put_RecordCoercions(bool val) override;
  [[nodiscard]] std::int32_t get_Simulate(bool* val) override;
  // kErrSimulationLocked when the option string turned simulation on and `val` is false.
  [[nodiscard]] std::int32_t put_Simulate(bool val) override;

 protected:
  LibSession* session_;
  State* state_;
};
