// The DMM's inherent capability objects: the library's generic ones with what differs for the
// DMM module. The utility resets and self-tests the module and refuses to work on an
// uninitialised DMM; the identity describes the DMM driver and asks the module for its model; the
// driver operation adds nothing.
//
//   dmm.Utility->Reset();                       // counted in the DMM state's reset count
//   std::int32_t result; std::string message;
//   dmm.Utility->SelfTest(&result, &message);   // result 0, "Self Test Passed" when it passes
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/imp_dmm_state.h"
#include "libzelk/session/imp_inherent_capabilities.h"

class ImpDmmInherentCapabilityUtility : public ImpInherentCapabilityUtility {
 public:
  ImpDmmInherentCapabilityUtility(LibSession* session, ImpDmmState* state);

  // Only the state check; nothing is sent.
  std::int32_t Disable() override;
  // Empties the error queue, then resets the module; a success counts up the DMM state's reset
  // count. The cached settings stay as they are.
  std::int32_t Reset() override;
  // Reset, then, when it succeeded, the session's default settings.
  std::int32_t ResetWithDefaults() override;
  // The module's self-test, with the link time-out raised to 180 s for its duration. Result 0
  // and "Self Test Passed" unless the module reports a result of its own.
  std::int32_t SelfTest(std::int32_t* TestResult, std::string* TestMessage) override;

 private:
  libdmm::DmmLink link_;
};

class ImpDmmInherentCapabilityIdentity : public ImpInherentCapabilityIdentity {
 public:
  ImpDmmInherentCapabilityIdentity(LibSession* session, ImpDmmState* state);

  std::string DescriptionValue() override;
  std::string GroupCapabilitiesValue() override;
  std::string IdentifierValue() override;
  // The second identification text of the session's (last) DMM slot, or "Not available while
  // simulating" when the reply carries no texts.
  std::string InstrumentModelValue(std::int32_t* status) override;
  [[nodiscard]] std::int32_t SpecificationMajorVersionValue() override;
  [[nodiscard]] std::int32_t SpecificationMinorVersionValue() override;
  std::string SupportedInstrumentModelsValue() override;

 private:
  libdmm::DmmLink link_;
};

class ImpDmmInherentCapabilityDriverOperation : public ImpInherentCapabilityDriverOperation {
 public:
  ImpDmmInherentCapabilityDriverOperation(LibSession* session, ImpDmmState* state)
      : ImpInherentCapabilityDriverOperation(session, state) {}
};
