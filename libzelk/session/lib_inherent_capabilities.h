// The IVI inherent capabilities besides initialise and close, in three objects per top object:
// utility (disable, error query, lock and unlock, reset, self-test), identity (descriptive texts,
// the instrument's model and firmware revision) and driver operation (the IVI operation
// settings). The scanner and the system sub-driver call them through these interfaces and their
// property delegates: the order of the operations and of the delegates is fixed.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/facade_rows.h"
#include "libzelk/session/property_delegate.h"

class LibInherentCapabilityUtility {
 public:
  virtual ~LibInherentCapabilityUtility() = default;

  [[nodiscard]] virtual std::int32_t Disable() = 0;
  [[nodiscard]] virtual std::int32_t ErrorQuery(std::int32_t* ErrorCode,
                                                std::string* ErrorMessage) = 0;
  [[nodiscard]] virtual std::int32_t LockObject() = 0;
  [[nodiscard]] virtual std::int32_t Reset() = 0;
  [[nodiscard]] virtual std::int32_t ResetWithDefaults() = 0;
  [[nodiscard]] virtual std::int32_t SelfTest(std::int32_t* TestResult,
                                              std::string* TestMessage) = 0;
  [[nodiscard]] virtual std::int32_t UnlockObject() = 0;
};

class LibInherentCapabilityIdentity {
  ZELK_ROW_INTERFACE_HEAD(LibInherentCapabilityIdentity)

  [[nodiscard]] virtual std::int32_t get_Description(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_Revision(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_Vendor(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_GroupCapabilities(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_Identifier(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_InstrumentFirmwareRevision(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_InstrumentManufacturer(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_InstrumentModel(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_SpecificationMajorVersion(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t get_SpecificationMinorVersion(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t get_SupportedInstrumentModels(std::string* val) = 0;

  using Text = PropertyDelegate<LibInherentCapabilityIdentity, std::string>;
  using Number = PropertyDelegate<LibInherentCapabilityIdentity, std::int32_t>;
  using Self = LibInherentCapabilityIdentity;

  // Read-only, in the order of the getters.
  const Text Description{this, &Self::get_Description};
  const Text Revision{this, &Self::get_Revision};
  const Text Vendor{this, &Self::get_Vendor};
  const Text GroupCapabilities{this, &Self::get_GroupCapabilities};
  const Text Identifier{this, &Self::get_Identifier};
  const Text InstrumentFirmwareRevision{this, &Self::get_InstrumentFirmwareRevision};
  const Text InstrumentManufacturer{this, &Self::get_InstrumentManufacturer};
  const Text InstrumentModel{this, &Self::get_InstrumentModel};
  const Number SpecificationMajorVersion{this, &Self::get_SpecificationMajorVersion};
  const Number SpecificationMinorVersion{this, &Self::get_SpecificationMinorVersion};
  const Text SupportedInstrumentModels{this, &Self::get_SupportedInstrumentModels};
};

class LibInherentCapabilityDriverOperation {
  ZELK_ROW_INTERFACE_HEAD(LibInherentCapabilityDriverOperation)

  [[nodiscard]] virtual std::int32_t ClearInterchangeWarnings() = 0;
  [[nodiscard]] virtual std::int32_t GetNextCoercionRecord(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t GetNextInterchangeWarning(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t InvalidateAllAttributes() = 0;
  [[nodiscard]] virtual std::int32_t ResetInterchangeCheck() = 0;
  [[nodiscard]] virtual std::int32_t get_DriverSetup(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_IoResourceDescriptor(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_LogicalName(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_InterchangeCheck(bool* val) = 0;
  [[nodiscard]] virtual std::int32_t put_InterchangeCheck(bool val) = 0;
  [[nodiscard]] virtual std::int32_t get_Cache(bool* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Cache(bool val) = 0;
  [[nodiscard]] virtual std::int32_t get_QueryInstrumentStatus(bool* val) = 0;
  [[nodiscard]] virtual std::int32_t put_QueryInstrumentStatus(bool val) = 0;
  [[nodiscard]] virtual std::int32_t get_RangeCheck(bool* val) = 0;
  [[nodiscard]] virtual std::int32_t put_RangeCheck(bool val) = 0;
  [[nodiscard]] virtual std::int32_t get_RecordCoercions(bool* val) = 0;
  [[nodiscard]] virtual std::int32_t put_RecordCoercions(bool val) = 0;
  [[nodiscard]] virtual std::int32_t get_Simulate(bool* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Simulate(bool val) = 0;

  using Text = PropertyDelegate<LibInherentCapabilityDriverOperation, std::string>;
  using Flag = PropertyDelegate<LibInherentCapabilityDriverOperation, bool>;
  using Self = LibInherentCapabilityDriverOperation;

  // Three read-only properties, then six that can be written.
  const Text DriverSetup{this, &Self::get_DriverSetup};
  const Text IoResourceDescriptor{this, &Self::get_IoResourceDescriptor};
  const Text LogicalName{this, &Self::get_LogicalName};
  const Flag InterchangeCheck{this, &Self::get_InterchangeCheck, &Self::put_InterchangeCheck};
  const Flag Cache{this, &Self::get_Cache, &Self::put_Cache};
  const Flag QueryInstrumentStatus{this, &Self::get_QueryInstrumentStatus,
                                   &Self::put_QueryInstrumentStatus};
  const Flag RangeCheck{this, &Self::get_RangeCheck, &Self::put_RangeCheck};
  const Flag RecordCoercions{this, &Self::get_RecordCoercions, &Self::put_RecordCoercions};
  const Flag Simulate{this, &Self::get_Simulate, &Self::put_Simulate};
};
