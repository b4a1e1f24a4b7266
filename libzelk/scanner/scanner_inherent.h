// The scanner's inherent capability objects. They differ from the generic ones (session's
// imp_inherent_capabilities.h) in three places: the reset restores the scan routing of every
// sub-driver in use, the identity combines the DMM's and the switch modules' models, and the
// simulation setting cannot be changed (the scanner refuses simulation altogether).
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/scanner/lib_scanner.h"
#include "libzelk/scanner/scanner_state.h"
#include "libzelk/session/imp_inherent_capabilities.h"

class ImpScannerInherentCapabilityUtility final : public ImpInherentCapabilityUtility {
 public:
  // `scanner` is the scanner object that owns this one; kept, not owned.
  ImpScannerInherentCapabilityUtility(LibSession* session, ImpScannerState* state,
                                      LibScanner* scanner);

  // The state check only.
  [[nodiscard]] std::int32_t Disable() override;
  // Empties the error queue, then (initialised only) resets every sub-driver in use with the
  // scans' default routing, and makes the switch channels that scans route through
  // configuration channels again (only with switch modules in use).
  [[nodiscard]] std::int32_t Reset() override;
  // Reset, then the session's default settings; the settings change only after a good reset.
  [[nodiscard]] std::int32_t ResetWithDefaults() override;
  // Result 0 and an empty message, without asking the instrument; no trace line, and either
  // output may be null.
  [[nodiscard]] std::int32_t SelfTest(std::int32_t* TestResult, std::string* TestMessage) override;

 private:
  ImpScannerState* scanner_state_;
  [[maybe_unused]] LibScanner* scanner_;  // the owner, kept as the scanner hands it over
};

class ImpScannerInherentCapabilityIdentity final : public ImpInherentCapabilityIdentity {
 public:
  ImpScannerInherentCapabilityIdentity(LibSession* session, ImpScannerState* state);

  std::string DescriptionValue() override;
  std::string IdentifierValue() override;
  // The DMM's model and ", " when the DMM is in use, then the switch modules' models when the
  // switch is in use, each asked through the sub-driver's own getter. `status` is 0; failures of
  // those getters are thrown.
  std::string InstrumentModelValue(std::int32_t* status) override;
  // The same with the supported models and "," after the DMM's.
  std::string SupportedInstrumentModelsValue() override;

 private:
  ImpScannerState* scanner_state_;
};

class ImpScannerInherentDriverOperation final : public ImpInherentCapabilityDriverOperation {
 public:
  ImpScannerInherentDriverOperation(LibSession* session, ImpScannerState* state);

  // Always refused with kErrMethodNotSupported, whatever the value and the state.
  [[nodiscard]] std::int32_t put_Simulate(bool val) override;
};

namespace scanner {

// Gives every switch channel that a scan routes through (its definition marks it a scan
// configuration channel) the configuration-channel flag; nothing without switch modules in use.
// A failure on one channel leaves that channel as it is and the walk goes on.
void MarkScanConfigurationChannels(ImpScannerState& state);

}  // namespace scanner
