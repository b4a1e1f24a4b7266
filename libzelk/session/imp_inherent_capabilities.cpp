#include "libzelk/session/imp_inherent_capabilities.h"

#include <optional>
#include <vector>

#include "libzelk/net/request.h"
#include "libzelk/session/inherent_body.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/module_requests.h"

namespace {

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

// The revision of the last mainframe asked: each one overwrites the output. The output stays as
// it was when the slot table holds no mainframe.
std::int32_t AskFirmwareRevision(LibSession* session, std::string* val) {
  std::vector<std::optional<std::string>> revisions;
  const std::int32_t status = AskMainframes(session, utils::request::kFirmwareRevision, &revisions);
  if (!revisions.empty()) *val = revisions.back().value_or(kNotAvailableWhileSimulating);
  return status;
}

// Lock and unlock are not supported.
std::int32_t NotSupported(LibSession* session, std::string operation) {
  return session->GetErrorManager().Report(kErrMethodNotSupported, std::move(operation));
}

}  // namespace

// ---- Utility ----

// clang-format off
ZELK_INHERENT_DO(ImpInherentCapabilityUtility, Disable, (), kAnyState, NoOutputs(),
                 { return kSuccess; })
ZELK_INHERENT_DO(ImpInherentCapabilityUtility, ErrorQuery,
                 (std::int32_t* ErrorCode, std::string* ErrorMessage), kInitialized,
                 Outputs("ErrorCode", ErrorCode, "ErrorMessage", ErrorMessage),
                 { return session_->GetErrorManager().ErrorQuery(ErrorCode, ErrorMessage); })
ZELK_INHERENT_DO(ImpInherentCapabilityUtility, LockObject, (), kAnyState, NoOutputs(),
                 { return NotSupported(session_, kOperation); })
ZELK_INHERENT_DO(ImpInherentCapabilityUtility, Reset, (), kAnyState, NoOutputs(),
                 { session_->GetState().ApplyDefaults(); return kSuccess; })
ZELK_INHERENT_DO(ImpInherentCapabilityUtility, ResetWithDefaults, (), kAnyState, NoOutputs(),
                 { session_->GetState().ApplyDefaults(); return kSuccess; })
// The message output is left as it is, and may be null.
ZELK_INHERENT_DO(ImpInherentCapabilityUtility, SelfTest,
                 (std::int32_t* TestResult, std::string* /*TestMessage*/), kAnyState,
                 Outputs("TestResult", TestResult),
                 { *TestResult = 0; return kSuccess; })
ZELK_INHERENT_DO(ImpInherentCapabilityUtility, UnlockObject, (), kAnyState, NoOutputs(),
                 { return NotSupported(session_, kOperation); })
// clang-format on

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

// clang-format off
//                class                          operation                        output        state         trace  value
ZELK_INHERENT_GET(ImpInherentCapabilityIdentity, get_Description,                 std::string,  kAnyState,    kBare, DescriptionValue())
ZELK_INHERENT_GET(ImpInherentCapabilityIdentity, get_Revision,                    std::string,  kAnyState,    kBare, RevisionValue())
ZELK_INHERENT_GET(ImpInherentCapabilityIdentity, get_Vendor,                      std::string,  kAnyState,    kBare, VendorValue())
ZELK_INHERENT_GET(ImpInherentCapabilityIdentity, get_GroupCapabilities,           std::string,  kInitialized, kBare, GroupCapabilitiesValue())
ZELK_INHERENT_GET(ImpInherentCapabilityIdentity, get_Identifier,                  std::string,  kAnyState,    kBare, IdentifierValue())
ZELK_INHERENT_GET(ImpInherentCapabilityIdentity, get_InstrumentManufacturer,      std::string,  kInitialized, kBare, InstrumentManufacturerValue())
ZELK_INHERENT_GET(ImpInherentCapabilityIdentity, get_SpecificationMajorVersion,   std::int32_t, kAnyState,    kBare, SpecificationMajorVersionValue())
ZELK_INHERENT_GET(ImpInherentCapabilityIdentity, get_SpecificationMinorVersion,   std::int32_t, kAnyState,    kBare, SpecificationMinorVersionValue())
ZELK_INHERENT_GET(ImpInherentCapabilityIdentity, get_SupportedInstrumentModels,   std::string,  kAnyState,    kBare, SupportedInstrumentModelsValue())

// The two that ask the mainframes: their status is the operation's.
ZELK_INHERENT_DO(ImpInherentCapabilityIdentity, get_InstrumentFirmwareRevision, (std::string* val),
                 kInitialized, Outputs("val", val),
                 { return AskFirmwareRevision(session_, val); })
ZELK_INHERENT_DO(ImpInherentCapabilityIdentity, get_InstrumentModel, (std::string* val),
                 kInitialized, Outputs("val", val),
                 { std::int32_t status = kSuccess; *val = InstrumentModelValue(&status); return status; })

// ---- Driver operation ----

// The object holds no records and no interchange warnings: the outputs stay as they are.
ZELK_INHERENT_DO(ImpInherentCapabilityDriverOperation, ClearInterchangeWarnings, (), kAnyState,
                 NoOutputs(), { return kSuccess; })
ZELK_INHERENT_DO(ImpInherentCapabilityDriverOperation, GetNextCoercionRecord, (std::string*),
                 kAnyState, NoOutputs(), { return kSuccess; })
ZELK_INHERENT_DO(ImpInherentCapabilityDriverOperation, GetNextInterchangeWarning, (std::string*),
                 kAnyState, NoOutputs(), { return kSuccess; })
ZELK_INHERENT_DO(ImpInherentCapabilityDriverOperation, InvalidateAllAttributes, (), kAnyState,
                 NoOutputs(), { return kSuccess; })
ZELK_INHERENT_DO(ImpInherentCapabilityDriverOperation, ResetInterchangeCheck, (), kAnyState,
                 NoOutputs(), { session_->GetState().interchange_check = false; return kSuccess; })

//                class                                 operation                   output       state         trace       value
ZELK_INHERENT_GET(ImpInherentCapabilityDriverOperation, get_DriverSetup,            std::string, kInitialized, kBare,      session_->GetState().driver_setup)
ZELK_INHERENT_GET(ImpInherentCapabilityDriverOperation, get_IoResourceDescriptor,   std::string, kInitialized, kBare,      session_->GetState().resource)
ZELK_INHERENT_GET(ImpInherentCapabilityDriverOperation, get_LogicalName,            std::string, kAnyState,    kValByName, std::string())
ZELK_INHERENT_GET(ImpInherentCapabilityDriverOperation, get_InterchangeCheck,       bool,        kAnyState,    kValByName, session_->GetState().interchange_check)
ZELK_INHERENT_GET(ImpInherentCapabilityDriverOperation, get_Cache,                  bool,        kAnyState,    kValByName, session_->GetState().cache)
ZELK_INHERENT_GET(ImpInherentCapabilityDriverOperation, get_QueryInstrumentStatus,  bool,        kInitialized, kBare,      session_->GetState().query_instrument_status)
ZELK_INHERENT_GET(ImpInherentCapabilityDriverOperation, get_RangeCheck,             bool,        kAnyState,    kValByName, session_->GetState().range_check)
ZELK_INHERENT_GET(ImpInherentCapabilityDriverOperation, get_RecordCoercions,        bool,        kAnyState,    kValByName, session_->GetState().record_coercions)
ZELK_INHERENT_GET(ImpInherentCapabilityDriverOperation, get_Simulate,               bool,        kInitialized, kBare,      session_->GetSimulate())

//                class                                 operation                   state         setting
ZELK_INHERENT_PUT(ImpInherentCapabilityDriverOperation, put_InterchangeCheck,       kAnyState,    session_->GetState().interchange_check)
ZELK_INHERENT_PUT(ImpInherentCapabilityDriverOperation, put_Cache,                  kAnyState,    session_->GetState().cache)
ZELK_INHERENT_PUT(ImpInherentCapabilityDriverOperation, put_QueryInstrumentStatus,  kAnyState,    session_->GetState().query_instrument_status)
ZELK_INHERENT_PUT(ImpInherentCapabilityDriverOperation, put_RangeCheck,             kAnyState,    session_->GetState().range_check)
ZELK_INHERENT_PUT(ImpInherentCapabilityDriverOperation, put_RecordCoercions,        kAnyState,    session_->GetState().record_coercions)
// kErrSimulationLocked when the option string turned simulation on and `val` is false.
ZELK_INHERENT_PUT_CALL(ImpInherentCapabilityDriverOperation, put_Simulate,          kInitialized, session_->SetSimulate(val))
// clang-format on
