// The switch sub-driver's inherent capability objects. The utility resets, disables and
// self-tests every switch module and resets the switch model; the identity describes the switch
// driver and reports the manufacturer and model texts of the module definition files; the driver
// operation brings the instrument in line with the switch model when simulation is turned off.
// Everything else is the generic capability objects' behaviour.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/imp_inherent_capabilities.h"

class ImpSwitchState;

// The text of a slot whose self-test failed with a code but sent no message.
inline constexpr const char* kSelfTestFailedWithoutMessage = "Self test failed with code ";

class ImpSwitchInherentCapabilityUtility : public ImpInherentCapabilityUtility {
 public:
  ImpSwitchInherentCapabilityUtility(LibSession* session, ImpSwitchState* state);

  // Back to the reset state of the model (routes, flags, scan settings, relay images applied);
  // no module is reset. The status of the relay write.
  [[nodiscard]] std::int32_t Disable() override;
  // Empties the error queue, resets every switch module and then the switch model. The last
  // module failure, else the status of the relay write.
  [[nodiscard]] std::int32_t Reset() override;
  // Reset, then the session's defaults and verification off; the settings change only after a
  // successful reset.
  [[nodiscard]] std::int32_t ResetWithDefaults() override;
  // Self-tests every switch module at once. TestResult: the code of the first slot that failed
  // (0 when all passed); TestMessage: "Self Test Passed" or "Slot <n>: <message>" per failed
  // slot, joined by ", ". The self-test log gets one line with every slot's log text. The status
  // reports link and reply failures only.
  [[nodiscard]] std::int32_t SelfTest(std::int32_t* TestResult, std::string* TestMessage) override;

 private:
  // The bodies of Reset and SelfTest, below their trace line.
  std::int32_t ResetModules();
  std::int32_t RunSelfTest(std::int32_t* TestResult, std::string* TestMessage);

  ImpSwitchState* switch_state_;
};

class ImpSwitchInherentCapabilityIdentity : public ImpInherentCapabilityIdentity {
 public:
  ImpSwitchInherentCapabilityIdentity(LibSession* session, ImpSwitchState* state);

  std::string DescriptionValue() override;
  std::string GroupCapabilitiesValue() override;
  std::string IdentifierValue() override;
  // "(<slot>) <manufacturer>" per loaded module that names one, joined by ", ".
  std::string InstrumentManufacturerValue() override;
  // The same for the module models; nothing is sent.
  std::string InstrumentModelValue(std::int32_t* status) override;
  [[nodiscard]] std::int32_t SpecificationMajorVersionValue() override;
  [[nodiscard]] std::int32_t SpecificationMinorVersionValue() override;
  std::string SupportedInstrumentModelsValue() override;

 private:
  ImpSwitchState* switch_state_;
};

class ImpSwitchInherentDriverOperation : public ImpInherentCapabilityDriverOperation {
 public:
  ImpSwitchInherentDriverOperation(LibSession* session, ImpSwitchState* state);

  // Sets simulation, then sends the relay words changed meanwhile and writes every hard parallel
  // I/O port again from its shadow values.
  [[nodiscard]] std::int32_t put_Simulate(bool val) override;

 private:
  ImpSwitchState* switch_state_;
};
