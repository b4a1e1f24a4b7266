/*
 * Answers the system module's inherent capability calls in two ways. The identity texts and
 * version numbers come from constants through Local and need no instrument, while the reset, the
 * mainframe model and the simulation flag go through the session, its state or the link. Either
 * way a status-returning operation traces itself first and passes its status through sys_.Check
 * last, so failures surface in one place.
 */
#include "libzelk/system/inherent.h"

#include "libzelk/session/entry.h"
#include "libzelk/system/system_requests.h"
#include "libzelk/utils/module_requests.h"

namespace {

constexpr const char* kDescription =
    "Software driver for WYQ LxiSync and chassis-specific capabilities";
constexpr const char* kManufacturer = "WYQ Vezodudovid Corporation";
// Adjacent literals are joined, so the comma ending the first one keeps KQ5471 and KQ5471A apart.
// kDefaultAcceptedModels in lan_discovery.h holds the same list; a new model belongs in both.
constexpr const char* kSupportedModels =
    "KQ9386,KQ5431,KQ5431A,KQ5435,KQ5435A,KQ5436,KQ5436A,KQ5437,KQ5437A,KQ5438,KQ5438A,KQ5471,"
    "KQ5471A,KQ5475,KQ5475A,KQ5476,KQ5477,KQ5477A,KQ5478";
constexpr const char* kIdentifier = "ZELKSystem";

// A text or number known without asking: the output is refused only when missing.
template <typename T, typename V>
std::int32_t Local(const lxi::SystemAccess& sys, const session::OperationName& operation, T* val,
                   const V& value) {
  sys.Trace(operation);
  if (val == nullptr) return sys.Check(sys.Report(kErrNullPointer, operation, "val"));
  *val = value;
  return sys.Check(kSuccess);
}

}  // namespace

std::int32_t ImpSystemInherentCapabilityUtility::Reset() {
  sys_.Trace(ZELK_OPERATION);
  // Cleared before the command, so that an error raised by the reset itself is not wiped with the
  // old ones.
  sys_.Session().GetErrorManager().Clear();
  return sys_.Check(sys_.Command(lxi::request::kReset));
}

std::int32_t ImpSystemInherentCapabilityIdentity::get_Description(std::string* val) {
  return Local(sys_, ZELK_OPERATION, val, kDescription);
}

std::int32_t ImpSystemInherentCapabilityIdentity::get_Revision(std::string* val) {
  return Local(sys_, ZELK_OPERATION, val, "");
}

std::int32_t ImpSystemInherentCapabilityIdentity::get_InstrumentManufacturer(std::string* val) {
  return Local(sys_, ZELK_OPERATION, val, kManufacturer);
}

std::int32_t ImpSystemInherentCapabilityIdentity::get_SpecificationMajorVersion(
    std::int32_t* val) {
  return Local(sys_, ZELK_OPERATION, val, 0);
}

std::int32_t ImpSystemInherentCapabilityIdentity::get_SpecificationMinorVersion(
    std::int32_t* val) {
  return Local(sys_, ZELK_OPERATION, val, 0);
}

std::int32_t ImpSystemInherentCapabilityIdentity::get_SupportedInstrumentModels(std::string* val) {
  return Local(sys_, ZELK_OPERATION, val, kSupportedModels);
}

std::string ImpSystemInherentCapabilityIdentity::IdentifierValue() { return kIdentifier; }

std::int32_t ImpSystemInherentCapabilityIdentity::get_InstrumentModel(std::string* val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  std::int32_t status = sys_.GetterGuard(kOperation, val, nullptr);
  if (status == 0) {
    // Pairs the current client with the mainframe's index, so the query reaches the mainframe's
    // node.
    const net::Link mainframe{sys_.Link().client, sys_.State().mainframeIndex};
    std::optional<std::string> model;
    status = sys_.QueryAt(mainframe, utils::request::kModel, &model);
    // A warning (above 0) still delivers the model; after a negative status this line leaves the
    // output alone.
    if (status >= 0) *val = model.value_or(kNotAvailableWhileSimulating);
  }
  return sys_.Check(status);
}

std::int32_t ImpSystemInherentCapabilityDriverOperation::get_Simulate(bool* val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  const std::int32_t status = sys_.GetterGuard(kOperation, val, nullptr);
  if (status == 0) *val = sys_.Simulating();
  return sys_.Check(status);
}

std::int32_t ImpSystemInherentCapabilityDriverOperation::put_Simulate(bool val) {
  sys_.Trace(ZELK_OPERATION, {sys_.Arg("val", val)});
  // The switch is tried only on an initialized session; otherwise that status is what the caller
  // gets.
  std::int32_t status = sys_.State().CheckInitialized();
  if (status == 0) status = sys_.Session().SetSimulate(val);
  return sys_.Check(status);
}
