/*
 * Resets and self-tests the DMM module and tells callers what the driver and the instrument are.
 * The utility methods trace the call, check the state, go on only while the status is not
 * negative, and end in Finish, where a failure raises. Reset also counts up the reset count in the
 * shared ImpDmmState, which is how the scan object learns that its settings are out of date. The
 * identity answers from fixed texts and numbers, except for the model, which it asks of the
 * module.
 */
#include "libzelk/libdmm/imp_dmm_inherent.h"

#include <optional>
#include <vector>

#include "libzelk/session/entry.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/module_requests.h"

using namespace libdmm;
using namespace libdmm::request;

namespace {

// Also the preset message of SelfTest, kept when the module answers code 0 without a text.
constexpr const char* kSelfTestPassed = "Self Test Passed";
// A module that reports a failing result without a text of its own.
constexpr const char* kSelfTestFailed = "Self Test Failed";
// The self-test may take long; the link waits this long for its reply.
constexpr std::int32_t kSelfTestTimeoutSeconds = 180;

}  // namespace

// ---- Utility ----

ImpDmmInherentCapabilityUtility::ImpDmmInherentCapabilityUtility(LibSession* session,
                                                                 ImpDmmState* state)
    : ImpInherentCapabilityUtility(session, state),
      link_(session, state, session::ClassName<ImpDmmInherentCapabilityUtility>()) {}

std::int32_t ImpDmmInherentCapabilityUtility::Disable() {
  link_.Trace("Disable");
  return link_.Finish(link_.CheckState());
}

std::int32_t ImpDmmInherentCapabilityUtility::Reset() {
  link_.Trace("Reset");
  // After a failed reset the queue holds only the reset's own error.
  link_.Errors().Clear();
  std::int32_t status = link_.CheckState();
  if (status >= 0) status = net::Ask(link_.Node(), kReset);
  // The DMM scan drops its cached settings when it sees the count change.
  if (status >= 0) ++link_.State().reset_count;
  return link_.Finish(status);
}

// Goes through Reset, so the error queue is emptied and the reset count goes up here too. The
// defaults come last and are left out when the reset failed.
std::int32_t ImpDmmInherentCapabilityUtility::ResetWithDefaults() {
  link_.Trace("ResetWithDefaults");
  std::int32_t status = link_.CheckState();
  if (status >= 0) status = Reset();  // a failed reset raises
  if (status >= 0) link_.Session().GetState().ApplyDefaults();
  return link_.Finish(status);
}

std::int32_t ImpDmmInherentCapabilityUtility::SelfTest(std::int32_t* TestResult,
                                                       std::string* TestMessage) {
  std::string message = kSelfTestPassed;
  if (TestResult != nullptr) *TestResult = 0;
  link_.Trace("SelfTest");
  std::int32_t status = link_.CheckState();
  // The pointers are checked one after the other, so with both null the error names TestResult.
  if (status >= 0 && TestResult == nullptr) {
    status = link_.MissingOutput("SelfTest", {}, "TestResult");
  } else if (status >= 0 && TestMessage == nullptr) {
    status = link_.MissingOutput("SelfTest", {}, "TestMessage");
  } else if (status >= 0) {
    ConnectionManager& connections = link_.Session().GetConnectionManager();
    std::int32_t saved_seconds = 0;
    std::int32_t saved_nanoseconds = 0;
    // Neither result changes what the self-test does.
    (void)connections.GetTimeout(&saved_seconds, &saved_nanoseconds);
    (void)connections.SetTimeout(kSelfTestTimeoutSeconds, 0);

    // The send's status is set aside and the reply is read in any case. The two are joined only
    // after a successful receive; a failed receive is reported as it is.
    const std::int32_t sent = net::Send(link_.Node(), kSelfTest);
    std::int32_t code = 0;
    std::optional<std::string> text;
    status = net::Receive(link_.Node(), kSelfTest, &code, &text);
    // A reply that warns still carries the result.
    if (status >= 0) {
      // A text from the module is passed on with its code, even when that code is 0. Without a
      // text, code 0 keeps both presets, while code 5 gives result 5 and "Self Test Failed".
      if (text) {
        *TestResult = code;
        message = *text;
      } else if (code != 0) {
        // A failing result stays a failure even when the module names no reason.
        *TestResult = code;
        message = kSelfTestFailed;
      }
      status = utils::KeptStatus(sent, status);
    }

    (void)connections.SetTimeout(saved_seconds, saved_nanoseconds);
  }
  // Written before Finish, which may raise, so that the caller's text is set by then.
  if (TestMessage != nullptr) *TestMessage = message;
  return link_.Finish(status);
}

// ---- Identity ----

ImpDmmInherentCapabilityIdentity::ImpDmmInherentCapabilityIdentity(LibSession* session,
                                                                   ImpDmmState* state)
    : ImpInherentCapabilityIdentity(session, state),
      link_(session, state, session::ClassName<ImpDmmInherentCapabilityIdentity>()) {}

std::string ImpDmmInherentCapabilityIdentity::DescriptionValue() {
  return "Software driver for WYQ DMM instruments";
}

// The adjacent literals form one string, so each line but the last has to end in its comma.
std::string ImpDmmInherentCapabilityIdentity::GroupCapabilitiesValue() {
  return "IviDmmBase,IviDmmACMeasurement,IviDmmFrequencyMeasurement,"
         "IviDmmTemperatureMeasurement,IviDmmThermocouple,IviDmmResistanceTemperatureDevice,"
         "IviDmmThermistor,IviDmmMultiPoint,IviDmmTriggerSlope,IviDmmSoftwareTrigger,"
         "IviDmmDeviceInfo,IviDmmAutoRangeValue,IviDmmAutoZero,IviDmmPowerLineFrequency";
}

std::string ImpDmmInherentCapabilityIdentity::IdentifierValue() { return "ZELKDmm"; }

std::int32_t ImpDmmInherentCapabilityIdentity::SpecificationMajorVersionValue() { return 3; }
std::int32_t ImpDmmInherentCapabilityIdentity::SpecificationMinorVersionValue() { return 0; }

std::string ImpDmmInherentCapabilityIdentity::SupportedInstrumentModelsValue() {
  return "kq5417-dmm";
}

// Does not go through Finish: the status is handed back through the pointer, which must not be
// null. With DMMs in slots 2 and 5, slot 5 is asked.
std::string ImpDmmInherentCapabilityIdentity::InstrumentModelValue(std::int32_t* status) {
  ConnectionManager& connections = link_.Session().GetConnectionManager();
  const std::vector<std::int32_t> dmms = connections.GetSlotIndexesOfType(ImpDmmState::kLibraryType);
  *status = kSuccess;
  // A session without a DMM slot is no failure: the status stays kSuccess and the placeholder text
  // is returned.
  if (dmms.empty()) return kNotAvailableWhileSimulating;

  std::optional<std::string> serial_number;
  std::optional<std::string> model;
  *status = net::Ask({connections.GetClient(0), dmms.back()}, utils::request::kIdentification,
                     &serial_number, &model);
  // Both texts must have arrived; a model without a serial number counts as no answer.
  return serial_number && model ? *model : kNotAvailableWhileSimulating;
}
