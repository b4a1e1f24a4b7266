/*
 * Forwards trace lines, argument texts and failures to the session's driver log and error manager,
 * and holds the checks and the address that the header's templates use around each exchange. A
 * text getter or a setter traces, passes its guard, sends over Link() and ends in Check, so a
 * guard's refusal travels the same way as an instrument status.
 */
#include "libzelk/system/system_access.h"

namespace lxi {

void SystemAccess::Trace(const session::OperationName& operation,
                         std::initializer_list<std::optional<std::string>> arguments) const {
  (void)TraceCall(session_.GetDriverLog(), operation, arguments);
}

std::optional<std::string> SystemAccess::Arg(const char* name, const std::string& value) const {
  return session_.GetDriverLog().FormatStringArg(name, value);
}

std::optional<std::string> SystemAccess::Arg(const char* name, std::int32_t value) const {
  return session_.GetDriverLog().FormatIntArg(name, value);
}

std::optional<std::string> SystemAccess::Arg(const char* name, double value) const {
  return session_.GetDriverLog().FormatDoubleArg(name, value);
}

// A string literal passed as the value would pick this overload, since pointer to bool beats the
// conversion to std::string; pass a std::string for texts.
std::optional<std::string> SystemAccess::Arg(const char* name, bool value) const {
  return session_.GetDriverLog().FormatBoolArg(name, value ? 1 : 0);
}

bool SystemAccess::Simulating() const { return session_.GetConnectionManager().IsSimulating(); }

std::int32_t SystemAccess::Check(std::int32_t status) const {
  return session_.GetErrorManager().Check(status);
}

std::int32_t SystemAccess::Report(std::int32_t code, const session::OperationName& operation,
                                  std::string_view parameter) const {
  return session::Entry(session_, operation).Report(code, parameter);
}

std::int32_t SystemAccess::ReportInvalidValue(std::string value,
                                              const session::OperationName& operation,
                                              std::string_view parameter) const {
  return session::Entry(session_, operation).ReportInvalidValue(std::move(value), parameter);
}

// GetText relies on this guard, while GetValue makes its checks through session::Entry and
// NameGuard, so a changed refusal rule has to be applied in both places.
std::int32_t SystemAccess::GetterGuard(const session::OperationName& operation, const void* output,
                                       const std::string* name) const {
  if (const std::int32_t initialized = state_.CheckInitialized(); initialized != 0) {
    return initialized;
  }
  // Tested before the name: a null output together with an empty name is reported as "val".
  if (output == nullptr) return Report(kErrNullPointer, operation, "val");
  if (name != nullptr && name->empty()) return Report(kErrNullPointer, operation, "name");
  return kSuccess;
}

std::int32_t SystemAccess::SetterGuard(const session::OperationName& operation,
                                       const std::string* name) const {
  if (const std::int32_t initialized = state_.CheckInitialized(); initialized != 0) {
    return initialized;
  }
  if (name != nullptr && name->empty()) return Report(kErrNullPointer, operation, "name");
  return kSuccess;
}

// Built afresh on each call, so a changed slotIndex applies from the next request.
net::Link SystemAccess::Link() const {
  return {session_.GetConnectionManager().GetClient(0), state_.slotIndex};
}

}  // namespace lxi
