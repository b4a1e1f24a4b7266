/*
 * Carries out the utility, identity and driver-operation calls of a top object, each body being
 * one call of the skeleton's Run, Get, Store or Put with its own work as a lambda. The work may
 * give a fixed answer, use the session's settings or error manager, or ask the mainframes of the
 * slot table through AskMainframes. Settings live in the session, so a change made here is seen by
 * whatever else shares that session. Calls marked kInitialized are refused until the top object's
 * Initialize has succeeded, and outputs listed for the skeleton are checked before the work writes
 * through them.
 */
#include "libzelk/session/imp_inherent_capabilities.h"

#include <optional>
#include <vector>

#include "libzelk/net/request.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/module_requests.h"

namespace {

using IdentityRequest = net::Request<net::In<>, net::Out<std::string>>;

// Asks each mainframe of the slot table in turn for a text, stopping at the first failure. One
// entry per mainframe that answered (a warned answer too), empty when its reply carried no text
// (as every reply of a simulating client does); the failure when the walk stopped early, else the
// last warning, else 0.
std::int32_t AskMainframes(LibSession* session, const IdentityRequest& request,
                           std::vector<std::optional<std::string>>* texts) {
  ConnectionManager& connections = session->GetConnectionManager();
  // One client, number 0, carries the question to each mainframe; only the node changes between
  // asks.
  NetClient* client = connections.GetClient(0);
  std::int32_t status = kSuccess;
  for (const std::int32_t node : connections.GetSlotIndexesOfType(kMainframeModuleType)) {
    // A new optional for each mainframe: one that has been moved from still holds a value, so
    // reusing it would lose the difference between an empty text and no text.
    std::optional<std::string> text;
    const std::int32_t rc = net::Ask({client, node}, request, &text);
    // The status is kept before the break, so the failure that ends the walk is also what the
    // caller gets. With answers 0, 5, 0 the result is 5 and there are three entries; with 0, -1 it
    // is -1 and there is one entry.
    utils::Keep(&status, rc);
    if (rc < 0) break;
    texts->push_back(std::move(text));
  }
  return status;
}

// The revision of the last mainframe asked: each one overwrites the output. The output stays as
// it was when the slot table holds no mainframe.
std::int32_t AskFirmwareRevision(LibSession* session, std::string* val) {
  std::vector<std::optional<std::string>> revisions;
  const std::int32_t status = AskMainframes(session, utils::request::kFirmwareRevision, &revisions);
  // After a failure this is the revision of the last mainframe that did answer, and the output
  // stays untouched if the first one failed. A reply with an empty text gives an empty revision;
  // the placeholder stands in only for a reply without a text.
  if (!revisions.empty()) *val = revisions.back().value_or(kNotAvailableWhileSimulating);
  return status;
}

// Lock and unlock are not supported.
std::int32_t NotSupported(LibSession* session, std::string operation) {
  // Takes the operation name as a parameter, so that the report carries the name of the refused
  // operation and not of this helper.
  return session->GetErrorManager().Report(kErrMethodNotSupported, std::move(operation));
}

}  // namespace

// ---- Utility ----

std::int32_t ImpInherentCapabilityUtility::Disable() {
  // The work step is empty, so the call succeeds without an initialise and changes no setting.
  return Run(ZELK_OPERATION, Needs::kAnyState, session::NoOutputs(), [] { return kSuccess; });
}

std::int32_t ImpInherentCapabilityUtility::ErrorQuery(std::int32_t* ErrorCode,
                                                      std::string* ErrorMessage) {
  // Both outputs are listed, so a null in either one is reported before the error manager is asked
  // for an error.
  return Run(ZELK_OPERATION, Needs::kInitialized,
             session::Outputs("ErrorCode", ErrorCode, "ErrorMessage", ErrorMessage),
             [&] { return session_->GetErrorManager().ErrorQuery(ErrorCode, ErrorMessage); });
}

std::int32_t ImpInherentCapabilityUtility::LockObject() {
  // The name is taken here and not inside the lambda, because ZELK_OPERATION must be expanded in
  // the operation's own body. The trace line and the reported error then share one name.
  const session::OperationName operation = ZELK_OPERATION;
  return Run(operation, Needs::kAnyState, session::NoOutputs(),
             [&] { return NotSupported(session_, operation); });
}

std::int32_t ImpInherentCapabilityUtility::Reset() {
  return Run(ZELK_OPERATION, Needs::kAnyState, session::NoOutputs(), [&] {
    // Works on the session's settings, so it needs no initialise and also affects another top
    // object that shares the session.
    session_->GetState().ApplyDefaults();
    return kSuccess;
  });
}

std::int32_t ImpInherentCapabilityUtility::ResetWithDefaults() {
  return Run(ZELK_OPERATION, Needs::kAnyState, session::NoOutputs(), [&] {
    session_->GetState().ApplyDefaults();
    return kSuccess;
  });
}

// The message output is left as it is, and may be null.
std::int32_t ImpInherentCapabilityUtility::SelfTest(std::int32_t* TestResult,
                                                    std::string* /*TestMessage*/) {
  // No test is run: the result is 0 even before an initialise. TestMessage is kept out of the
  // output list because a null pointer listed there would be refused.
  return Run(ZELK_OPERATION, Needs::kAnyState, session::Outputs("TestResult", TestResult), [&] {
    *TestResult = 0;
    return kSuccess;
  });
}

// LockObject takes no lock, so there is nothing to release; the call is refused in the same way,
// initialised or not.
std::int32_t ImpInherentCapabilityUtility::UnlockObject() {
  const session::OperationName operation = ZELK_OPERATION;
  return Run(operation, Needs::kAnyState, session::NoOutputs(),
             [&] { return NotSupported(session_, operation); });
}

// ---- Identity ----

std::string ImpInherentCapabilityIdentity::DescriptionValue() {
  return "Software driver for WYQ instruments";
}
// Unless a derived class overrides it, get_Revision hands out this empty text with a success
// status, so the status does not tell a caller that no revision was given.
std::string ImpInherentCapabilityIdentity::RevisionValue() { return {}; }
std::string ImpInherentCapabilityIdentity::VendorValue() { return "WYQ Vezodudovid Corporation"; }
std::string ImpInherentCapabilityIdentity::GroupCapabilitiesValue() { return {}; }
std::string ImpInherentCapabilityIdentity::IdentifierValue() { return {}; }
std::string ImpInherentCapabilityIdentity::InstrumentManufacturerValue() {
  return "WYQ Vezodudovid Corporation";
}
std::int32_t ImpInherentCapabilityIdentity::SpecificationMajorVersionValue() { return 0; }
std::int32_t ImpInherentCapabilityIdentity::SpecificationMinorVersionValue() { return 0; }
std::string ImpInherentCapabilityIdentity::SupportedInstrumentModelsValue() { return {}; }

// Gives the text and the status separately: after a failure the text still holds the models
// gathered up to that point. `status` is written unconditionally and must not be null.
std::string ImpInherentCapabilityIdentity::InstrumentModelValue(std::int32_t* status) {
  std::vector<std::optional<std::string>> models;
  *status = AskMainframes(session_, utils::request::kModel, &models);
  // One place per mainframe, an empty model text included.
  std::string joined;
  for (std::size_t i = 0; i < models.size(); ++i) {
    // The comma depends on the position and not on whether `joined` is still empty. Models "" and
    // "B" give ",B"; testing for an empty string would give "B" and lose the first mainframe's
    // place.
    if (i > 0) joined += ',';
    joined += models[i].value_or(kNotAvailableWhileSimulating);
  }
  return joined;
}

// The getters hand out what the value operations give (derived classes override those).
std::int32_t ImpInherentCapabilityIdentity::get_Description(std::string* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kBare, val,
             [&] { return DescriptionValue(); });
}
std::int32_t ImpInherentCapabilityIdentity::get_Revision(std::string* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kBare, val, [&] { return RevisionValue(); });
}
std::int32_t ImpInherentCapabilityIdentity::get_Vendor(std::string* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kBare, val, [&] { return VendorValue(); });
}
std::int32_t ImpInherentCapabilityIdentity::get_GroupCapabilities(std::string* val) {
  // Refused before an initialise even though the base value is fixed; the value operation is not
  // called in that case.
  return Get(ZELK_OPERATION, Needs::kInitialized, Trace::kBare, val,
             [&] { return GroupCapabilitiesValue(); });
}
std::int32_t ImpInherentCapabilityIdentity::get_Identifier(std::string* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kBare, val,
             [&] { return IdentifierValue(); });
}

// The two that ask the mainframes: their status is the operation's.
std::int32_t ImpInherentCapabilityIdentity::get_InstrumentFirmwareRevision(std::string* val) {
  // Run and not Get, because the work inside Get returns kSuccess whatever its value callable met,
  // and a failed or warned query would be lost.
  return Run(ZELK_OPERATION, Needs::kInitialized, session::Outputs("val", val),
             [&] { return AskFirmwareRevision(session_, val); });
}

std::int32_t ImpInherentCapabilityIdentity::get_InstrumentManufacturer(std::string* val) {
  return Get(ZELK_OPERATION, Needs::kInitialized, Trace::kBare, val,
             [&] { return InstrumentManufacturerValue(); });
}

std::int32_t ImpInherentCapabilityIdentity::get_InstrumentModel(std::string* val) {
  // `val` is assigned whatever the status, so a failed query leaves the models gathered so far, or
  // an empty text if the first mainframe failed. The firmware revision differs here: it keeps the
  // old output when no mainframe answered.
  return Run(ZELK_OPERATION, Needs::kInitialized, session::Outputs("val", val), [&] {
    std::int32_t status = kSuccess;
    *val = InstrumentModelValue(&status);
    return status;
  });
}

std::int32_t ImpInherentCapabilityIdentity::get_SpecificationMajorVersion(std::int32_t* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kBare, val,
             [&] { return SpecificationMajorVersionValue(); });
}
std::int32_t ImpInherentCapabilityIdentity::get_SpecificationMinorVersion(std::int32_t* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kBare, val,
             [&] { return SpecificationMinorVersionValue(); });
}
std::int32_t ImpInherentCapabilityIdentity::get_SupportedInstrumentModels(std::string* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kBare, val,
             [&] { return SupportedInstrumentModelsValue(); });
}

// ---- Driver operation ----

// The object holds no records and no interchange warnings: the outputs stay as they are.
std::int32_t ImpInherentCapabilityDriverOperation::ClearInterchangeWarnings() {
  return Run(ZELK_OPERATION, Needs::kAnyState, session::NoOutputs(), [] { return kSuccess; });
}

// Success comes back with the string unwritten, so a caller that reuses a string still sees its
// old text. `val` is not listed as an output, and null is accepted.
std::int32_t ImpInherentCapabilityDriverOperation::GetNextCoercionRecord(std::string* /*val*/) {
  return Run(ZELK_OPERATION, Needs::kAnyState, session::NoOutputs(), [] { return kSuccess; });
}

std::int32_t ImpInherentCapabilityDriverOperation::GetNextInterchangeWarning(std::string* /*val*/) {
  return Run(ZELK_OPERATION, Needs::kAnyState, session::NoOutputs(), [] { return kSuccess; });
}

std::int32_t ImpInherentCapabilityDriverOperation::InvalidateAllAttributes() {
  return Run(ZELK_OPERATION, Needs::kAnyState, session::NoOutputs(), [] { return kSuccess; });
}

std::int32_t ImpInherentCapabilityDriverOperation::ResetInterchangeCheck() {
  return Run(ZELK_OPERATION, Needs::kAnyState, session::NoOutputs(), [&] {
    // Switches the setting off whatever it was before; get_InterchangeCheck then reads false until
    // the setting is changed again.
    session_->GetState().interchange_check = false;
    return kSuccess;
  });
}

std::int32_t ImpInherentCapabilityDriverOperation::get_DriverSetup(std::string* val) {
  // The options are parsed into the session's settings by an initialise and cleared by a close, so
  // the text is handed out only in between.
  return Get(ZELK_OPERATION, Needs::kInitialized, Trace::kBare, val,
             [&] { return session_->GetState().driver_setup; });
}
std::int32_t ImpInherentCapabilityDriverOperation::get_IoResourceDescriptor(std::string* val) {
  return Get(ZELK_OPERATION, Needs::kInitialized, Trace::kBare, val,
             [&] { return session_->GetState().resource; });
}
std::int32_t ImpInherentCapabilityDriverOperation::get_LogicalName(std::string* val) {
  // No logical name is kept. The output is overwritten with an empty string, unlike that of
  // GetNextCoercionRecord.
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kValByName, val,
             [&] { return std::string(); });
}
std::int32_t ImpInherentCapabilityDriverOperation::get_InterchangeCheck(bool* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kValByName, val,
             [&] { return session_->GetState().interchange_check; });
}
std::int32_t ImpInherentCapabilityDriverOperation::get_Cache(bool* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kValByName, val,
             [&] { return session_->GetState().cache; });
}
std::int32_t ImpInherentCapabilityDriverOperation::get_QueryInstrumentStatus(bool* val) {
  // Reading needs an initialise while put_QueryInstrumentStatus does not, so a value stored
  // earlier cannot be read back until then.
  return Get(ZELK_OPERATION, Needs::kInitialized, Trace::kBare, val,
             [&] { return session_->GetState().query_instrument_status; });
}
std::int32_t ImpInherentCapabilityDriverOperation::get_RangeCheck(bool* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kValByName, val,
             [&] { return session_->GetState().range_check; });
}
std::int32_t ImpInherentCapabilityDriverOperation::get_RecordCoercions(bool* val) {
  return Get(ZELK_OPERATION, Needs::kAnyState, Trace::kValByName, val,
             [&] { return session_->GetState().record_coercions; });
}
std::int32_t ImpInherentCapabilityDriverOperation::get_Simulate(bool* val) {
  return Get(ZELK_OPERATION, Needs::kInitialized, Trace::kBare, val,
             [&] { return session_->GetSimulate(); });
}

std::int32_t ImpInherentCapabilityDriverOperation::put_InterchangeCheck(bool val) {
  // The setting is passed by reference and assigned only in the work step, after the trace line
  // and the checks.
  return Store(ZELK_OPERATION, Needs::kAnyState, val, session_->GetState().interchange_check);
}
std::int32_t ImpInherentCapabilityDriverOperation::put_Cache(bool val) {
  return Store(ZELK_OPERATION, Needs::kAnyState, val, session_->GetState().cache);
}
std::int32_t ImpInherentCapabilityDriverOperation::put_QueryInstrumentStatus(bool val) {
  // The flag is stored before the status reaches the error manager's Check, so the new value
  // already applies to the instrument status poll of this very call.
  return Store(ZELK_OPERATION, Needs::kAnyState, val, session_->GetState().query_instrument_status);
}
std::int32_t ImpInherentCapabilityDriverOperation::put_RangeCheck(bool val) {
  return Store(ZELK_OPERATION, Needs::kAnyState, val, session_->GetState().range_check);
}
std::int32_t ImpInherentCapabilityDriverOperation::put_RecordCoercions(bool val) {
  // Only the flag changes: GetNextCoercionRecord does not look at it and leaves its output alone
  // either way.
  return Store(ZELK_OPERATION, Needs::kAnyState, val, session_->GetState().record_coercions);
}

// kErrSimulationLocked when the option string turned simulation on and `val` is false.
std::int32_t ImpInherentCapabilityDriverOperation::put_Simulate(bool val) {
  // Put and not Store, since SetSimulate can refuse and its status must reach the caller.
  // Simulation switched on here after an initialise without it lasts until ImpInherent::Close,
  // which switches it off again.
  return Put(ZELK_OPERATION, Needs::kInitialized, val, [&] { return session_->SetSimulate(val); });
}
