#include "libzelk/session/imp_inherent_capabilities.h"

#include <optional>
#include <string_view>
#include <vector>

#include "libzelk/net/request.h"
#include "libzelk/session/status_codes.h"
#include "libzelk/utils/module_requests.h"

namespace {

// The common steps of the operations below. Each writes its trace line first, then, where it
// needs a connection, checks the state, then checks its outputs, works, and hands its status to
// the error manager.

bool Initialized(const State* state) { return state->CheckInitialized() == kSuccess; }

std::int32_t Finish(LibSession* session, std::int32_t status) {
  return session->GetErrorManager().Check(status);
}

std::int32_t MissingOutput(LibSession* session, const char* operation,
                           const char* parameter = "val") {
  ErrorManager& errors = session->GetErrorManager();
  return errors.Check(errors.Report(kErrNullPointer, operation, parameter));
}

// Hands out a value through an output argument.
template <typename Value, typename Make>
std::int32_t Deliver(LibSession* session, const char* operation, Value* out, Make make) {
  if (out == nullptr) return MissingOutput(session, operation);
  *out = make();
  return Finish(session, kSuccess);
}

// Tracing of the settings' getters and setters: the output by name, the input with its value.
void TraceGetter(LibSession* session, const char* operation) {
  DriverLog& log = session->GetDriverLog();
  TraceCall(log, operation, {log.FormatNameArg("val")});
}

void TraceSetter(LibSession* session, const char* operation, bool val) {
  DriverLog& log = session->GetDriverLog();
  TraceCall(log, operation, {log.FormatBoolArg("val", val)});
}

// ---- Identity requests to the mainframes ----

using IdentityRequest = net::Request<net::In<>, net::Out<std::string>>;

// Asks each mainframe of the slot table in turn for a text, stopping at the first failure. One
// entry per mainframe that answered, empty when its reply carried no text (as every reply of a
// simulating client does); the last status, negative when the walk stopped early.
std::int32_t AskMainframes(LibSession* session, const IdentityRequest& request,
                           std::vector<std::optional<std::string>>* texts) {
  ConnectionManager& connections = session->GetConnectionManager();
  NetClient* client = connections.GetClient(0);
  std::int32_t status = kSuccess;
  for (const std::int32_t node : connections.GetSlotIndexesOfType(kMainframeModuleType)) {
    std::optional<std::string> text;
    status = net::Ask({client, node}, request, &text);
    if (status < 0) break;
    texts->push_back(std::move(text));
  }
  return status;
}

}  // namespace

// ---- Utility ----

std::int32_t ImpInherentCapabilityUtility::Disable() {
  TraceCall(session_->GetDriverLog(), "ImpInherentCapabilityUtility::Disable");
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityUtility::ErrorQuery(std::int32_t* ErrorCode,
                                                      std::string* ErrorMessage) {
  static constexpr const char* kName = "ImpInherentCapabilityUtility::ErrorQuery";
  TraceCall(session_->GetDriverLog(), kName);
  if (!Initialized(state_)) return Finish(session_, kErrNotInitialized);
  if (ErrorCode == nullptr) return MissingOutput(session_, kName, "ErrorCode");
  if (ErrorMessage == nullptr) return MissingOutput(session_, kName, "ErrorMessage");
  return Finish(session_, session_->GetErrorManager().ErrorQuery(ErrorCode, ErrorMessage));
}

std::int32_t ImpInherentCapabilityUtility::LockObject() {
  static constexpr const char* kName = "ImpInherentCapabilityUtility::LockObject";
  TraceCall(session_->GetDriverLog(), kName);
  return Finish(session_, session_->GetErrorManager().Report(kErrMethodNotSupported, kName));
}

std::int32_t ImpInherentCapabilityUtility::UnlockObject() {
  static constexpr const char* kName = "ImpInherentCapabilityUtility::UnlockObject";
  TraceCall(session_->GetDriverLog(), kName);
  return Finish(session_, session_->GetErrorManager().Report(kErrMethodNotSupported, kName));
}

std::int32_t ImpInherentCapabilityUtility::Reset() {
  TraceCall(session_->GetDriverLog(), "ImpInherentCapabilityUtility::Reset");
  session_->GetState().ApplyDefaults();
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityUtility::ResetWithDefaults() {
  TraceCall(session_->GetDriverLog(), "ImpInherentCapabilityUtility::ResetWithDefaults");
  session_->GetState().ApplyDefaults();
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityUtility::SelfTest(std::int32_t* TestResult,
                                                    std::string* /*TestMessage*/) {
  static constexpr const char* kName = "ImpInherentCapabilityUtility::SelfTest";
  TraceCall(session_->GetDriverLog(), kName);
  if (TestResult == nullptr) return MissingOutput(session_, kName, "TestResult");
  *TestResult = 0;
  return Finish(session_, kSuccess);
}

// ---- Identity ----

std::string ImpInherentCapabilityIdentity::DescriptionValue() {
  return "Software driver for WYQ instruments";
}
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

std::string ImpInherentCapabilityIdentity::InstrumentModelValue(std::int32_t* status) {
  std::vector<std::optional<std::string>> models;
  *status = AskMainframes(session_, utils::request::kModel, &models);
  // One place per mainframe, an empty model text included.
  std::string joined;
  for (std::size_t i = 0; i < models.size(); ++i) {
    if (i > 0) joined += ',';
    joined += models[i].value_or(kNotAvailableWhileSimulating);
  }
  return joined;
}

std::int32_t ImpInherentCapabilityIdentity::get_Description(std::string* val) {
  static constexpr const char* kName = "ImpInherentCapabilityIdentity::get_Description";
  TraceCall(session_->GetDriverLog(), kName);
  return Deliver(session_, kName, val, [this] { return DescriptionValue(); });
}

std::int32_t ImpInherentCapabilityIdentity::get_Revision(std::string* val) {
  static constexpr const char* kName = "ImpInherentCapabilityIdentity::get_Revision";
  TraceCall(session_->GetDriverLog(), kName);
  return Deliver(session_, kName, val, [this] { return RevisionValue(); });
}

std::int32_t ImpInherentCapabilityIdentity::get_Vendor(std::string* val) {
  static constexpr const char* kName = "ImpInherentCapabilityIdentity::get_Vendor";
  TraceCall(session_->GetDriverLog(), kName);
  return Deliver(session_, kName, val, [this] { return VendorValue(); });
}

std::int32_t ImpInherentCapabilityIdentity::get_GroupCapabilities(std::string* val) {
  static constexpr const char* kName = "ImpInherentCapabilityIdentity::get_GroupCapabilities";
  TraceCall(session_->GetDriverLog(), kName);
  if (!Initialized(state_)) return Finish(session_, kErrNotInitialized);
  return Deliver(session_, kName, val, [this] { return GroupCapabilitiesValue(); });
}

std::int32_t ImpInherentCapabilityIdentity::get_Identifier(std::string* val) {
  static constexpr const char* kName = "ImpInherentCapabilityIdentity::get_Identifier";
  TraceCall(session_->GetDriverLog(), kName);
  return Deliver(session_, kName, val, [this] { return IdentifierValue(); });
}

std::int32_t ImpInherentCapabilityIdentity::get_InstrumentFirmwareRevision(std::string* val) {
  static constexpr const char* kName =
      "ImpInherentCapabilityIdentity::get_InstrumentFirmwareRevision";
  TraceCall(session_->GetDriverLog(), kName);
  if (!Initialized(state_)) return Finish(session_, kErrNotInitialized);
  if (val == nullptr) return MissingOutput(session_, kName);
  std::vector<std::optional<std::string>> revisions;
  const std::int32_t status =
      AskMainframes(session_, utils::request::kFirmwareRevision, &revisions);
  // Each mainframe overwrites the output: the last one asked gives the revision.
  if (!revisions.empty()) *val = revisions.back().value_or(kNotAvailableWhileSimulating);
  return Finish(session_, status);
}

std::int32_t ImpInherentCapabilityIdentity::get_InstrumentManufacturer(std::string* val) {
  static constexpr const char* kName = "ImpInherentCapabilityIdentity::get_InstrumentManufacturer";
  TraceCall(session_->GetDriverLog(), kName);
  if (!Initialized(state_)) return Finish(session_, kErrNotInitialized);
  return Deliver(session_, kName, val, [this] { return InstrumentManufacturerValue(); });
}

std::int32_t ImpInherentCapabilityIdentity::get_InstrumentModel(std::string* val) {
  static constexpr const char* kName = "ImpInherentCapabilityIdentity::get_InstrumentModel";
  TraceCall(session_->GetDriverLog(), kName);
  if (!Initialized(state_)) return Finish(session_, kErrNotInitialized);
  if (val == nullptr) return MissingOutput(session_, kName);
  std::int32_t status = kSuccess;
  *val = InstrumentModelValue(&status);
  return Finish(session_, status);
}

std::int32_t ImpInherentCapabilityIdentity::get_SpecificationMajorVersion(std::int32_t* val) {
  static constexpr const char* kName =
      "ImpInherentCapabilityIdentity::get_SpecificationMajorVersion";
  TraceCall(session_->GetDriverLog(), kName);
  return Deliver(session_, kName, val, [this] { return SpecificationMajorVersionValue(); });
}

std::int32_t ImpInherentCapabilityIdentity::get_SpecificationMinorVersion(std::int32_t* val) {
  static constexpr const char* kName =
      "ImpInherentCapabilityIdentity::get_SpecificationMinorVersion";
  TraceCall(session_->GetDriverLog(), kName);
  return Deliver(session_, kName, val, [this] { return SpecificationMinorVersionValue(); });
}

std::int32_t ImpInherentCapabilityIdentity::get_SupportedInstrumentModels(std::string* val) {
  static constexpr const char* kName =
      "ImpInherentCapabilityIdentity::get_SupportedInstrumentModels";
  TraceCall(session_->GetDriverLog(), kName);
  return Deliver(session_, kName, val, [this] { return SupportedInstrumentModelsValue(); });
}

// ---- Driver operation ----

std::int32_t ImpInherentCapabilityDriverOperation::ClearInterchangeWarnings() {
  TraceCall(session_->GetDriverLog(),
            "ImpInherentCapabilityDriverOperation::ClearInterchangeWarnings");
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityDriverOperation::GetNextCoercionRecord(std::string*) {
  TraceCall(session_->GetDriverLog(),
            "ImpInherentCapabilityDriverOperation::GetNextCoercionRecord");
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityDriverOperation::GetNextInterchangeWarning(std::string*) {
  TraceCall(session_->GetDriverLog(),
            "ImpInherentCapabilityDriverOperation::GetNextInterchangeWarning");
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityDriverOperation::InvalidateAllAttributes() {
  TraceCall(session_->GetDriverLog(),
            "ImpInherentCapabilityDriverOperation::InvalidateAllAttributes");
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityDriverOperation::ResetInterchangeCheck() {
  TraceCall(session_->GetDriverLog(),
            "ImpInherentCapabilityDriverOperation::ResetInterchangeCheck");
  session_->GetState().interchange_check = false;
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityDriverOperation::get_DriverSetup(std::string* val) {
  static constexpr const char* kName = "ImpInherentCapabilityDriverOperation::get_DriverSetup";
  TraceCall(session_->GetDriverLog(), kName);
  if (!Initialized(state_)) return Finish(session_, kErrNotInitialized);
  return Deliver(session_, kName, val, [this] { return session_->GetState().driver_setup; });
}

std::int32_t ImpInherentCapabilityDriverOperation::get_IoResourceDescriptor(std::string* val) {
  static constexpr const char* kName =
      "ImpInherentCapabilityDriverOperation::get_IoResourceDescriptor";
  TraceCall(session_->GetDriverLog(), kName);
  if (!Initialized(state_)) return Finish(session_, kErrNotInitialized);
  return Deliver(session_, kName, val, [this] { return session_->GetState().resource; });
}

std::int32_t ImpInherentCapabilityDriverOperation::get_LogicalName(std::string* val) {
  static constexpr const char* kName = "ImpInherentCapabilityDriverOperation::get_LogicalName";
  TraceGetter(session_, kName);
  return Deliver(session_, kName, val, [] { return std::string(); });
}

std::int32_t ImpInherentCapabilityDriverOperation::get_InterchangeCheck(bool* val) {
  static constexpr const char* kName = "ImpInherentCapabilityDriverOperation::get_InterchangeCheck";
  TraceGetter(session_, kName);
  return Deliver(session_, kName, val, [this] { return session_->GetState().interchange_check; });
}

std::int32_t ImpInherentCapabilityDriverOperation::put_InterchangeCheck(bool val) {
  TraceSetter(session_, "ImpInherentCapabilityDriverOperation::put_InterchangeCheck", val);
  session_->GetState().interchange_check = val;
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityDriverOperation::get_Cache(bool* val) {
  static constexpr const char* kName = "ImpInherentCapabilityDriverOperation::get_Cache";
  TraceGetter(session_, kName);
  return Deliver(session_, kName, val, [this] { return session_->GetState().cache; });
}

std::int32_t ImpInherentCapabilityDriverOperation::put_Cache(bool val) {
  TraceSetter(session_, "ImpInherentCapabilityDriverOperation::put_Cache", val);
  session_->GetState().cache = val;
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityDriverOperation::get_QueryInstrumentStatus(bool* val) {
  static constexpr const char* kName =
      "ImpInherentCapabilityDriverOperation::get_QueryInstrumentStatus";
  TraceCall(session_->GetDriverLog(), kName);
  if (!Initialized(state_)) return Finish(session_, kErrNotInitialized);
  return Deliver(session_, kName, val,
                 [this] { return session_->GetState().query_instrument_status; });
}

std::int32_t ImpInherentCapabilityDriverOperation::put_QueryInstrumentStatus(bool val) {
  TraceSetter(session_, "ImpInherentCapabilityDriverOperation::put_QueryInstrumentStatus", val);
  session_->GetState().query_instrument_status = val;
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityDriverOperation::get_RangeCheck(bool* val) {
  static constexpr const char* kName = "ImpInherentCapabilityDriverOperation::get_RangeCheck";
  TraceGetter(session_, kName);
  return Deliver(session_, kName, val, [this] { return session_->GetState().range_check; });
}

std::int32_t ImpInherentCapabilityDriverOperation::put_RangeCheck(bool val) {
  TraceSetter(session_, "ImpInherentCapabilityDriverOperation::put_RangeCheck", val);
  session_->GetState().range_check = val;
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityDriverOperation::get_RecordCoercions(bool* val) {
  static constexpr const char* kName = "ImpInherentCapabilityDriverOperation::get_RecordCoercions";
  TraceGetter(session_, kName);
  return Deliver(session_, kName, val, [this] { return session_->GetState().record_coercions; });
}

std::int32_t ImpInherentCapabilityDriverOperation::put_RecordCoercions(bool val) {
  TraceSetter(session_, "ImpInherentCapabilityDriverOperation::put_RecordCoercions", val);
  session_->GetState().record_coercions = val;
  return Finish(session_, kSuccess);
}

std::int32_t ImpInherentCapabilityDriverOperation::get_Simulate(bool* val) {
  static constexpr const char* kName = "ImpInherentCapabilityDriverOperation::get_Simulate";
  TraceCall(session_->GetDriverLog(), kName);
  if (!Initialized(state_)) return Finish(session_, kErrNotInitialized);
  return Deliver(session_, kName, val, [this] { return session_->GetSimulate(); });
}

std::int32_t ImpInherentCapabilityDriverOperation::put_Simulate(bool val) {
  TraceSetter(session_, "ImpInherentCapabilityDriverOperation::put_Simulate", val);
  if (!Initialized(state_)) return Finish(session_, kErrNotInitialized);
  return Finish(session_, session_->SetSimulate(val));
}
