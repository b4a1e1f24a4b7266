// The rows of the inherent capability operations, over the one entry skeleton (entry.h).
//
// Every such body does the same five things in the same order: it writes its trace line, checks
// that its sub-driver is initialised (where it must be), checks its output pointers, does its
// work and hands the status to the error manager's Check. What differs is data: the operation's
// name, whether it needs an initialised sub-driver, how its trace line shows its argument, which
// outputs it writes and where its value comes from. A body is therefore one row:
//
//   ZELK_INHERENT_GET(ImpInherentCapabilityIdentity, get_Vendor, std::string, kAnyState, kBare,
//                     VendorValue())
//   ZELK_INHERENT_PUT(ImpInherentCapabilityDriverOperation, put_Cache, kAnyState,
//                     session_->GetState().cache)
//   ZELK_INHERENT_DO(ImpInherentCapabilityUtility, Reset, (), kAnyState, NoOutputs(),
//                    { session_->GetState().ApplyDefaults(); return kSuccess; })
//
// The row defines the member function itself, and the trace line and the error reports name the
// operation "Class::operation" as spelled in the row's function head, so the two cannot drift
// apart. The rows expect the class to have the members `session_` (LibSession*) and `state_`
// (State*), as every inherent capability class has; its derived classes use the same rows.
//
// The three forms:
//   ZELK_INHERENT_GET(Class, operation, Type, state, trace, value...)
//       `std::int32_t operation(Type* val)`: a null `val` is reported as the parameter "val";
//       otherwise *val = value. `trace` is kBare (no arguments) or kValByName ("val" by name).
//   ZELK_INHERENT_PUT(Class, operation, state, setting...)
//       `std::int32_t operation(bool val)`, traced with its value: setting = val.
//   ZELK_INHERENT_PUT_CALL(Class, operation, state, status...)
//       the same, for a setting whose change can fail: the status expression applies `val`.
//   ZELK_INHERENT_DO(Class, operation, (parameters), state, outputs, { work })
//       any other body, traced without arguments. `outputs` lists the pointers to check by
//       parameter name, Outputs("ErrorCode", ErrorCode, ...), or NoOutputs(); the work is a block
//       that returns the status. Inside it `kOperation` is the operation's name.
// `state` is kAnyState or kInitialized; an operation on an uninitialised sub-driver that needs one
// fails with kErrNotInitialized after its trace line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "libzelk/session/entry.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/session/state.h"
#include "libzelk/status/status.h"

namespace session {

enum class Needs { kAnyState, kInitialized };

// How the trace line shows the operation's one argument `val`.
enum class Trace {
  kBare,          // no arguments
  kValByName,     // the output "val" by its name
  kValWithValue,  // the boolean input "val" with its value
};

// The skeleton of an inherent operation. `value` is the traced value of kValWithValue.
template <typename Work>
std::int32_t RunInherent(LibSession* session, const State* state, const OperationName& operation,
                         Needs needs, Trace trace, bool value, std::span<const Output> outputs,
                         Work work) {
  const Entry entry(*session, operation);
  std::optional<std::string> argument;
  switch (trace) {
    case Trace::kBare:
      break;
    case Trace::kValByName:
      argument = entry.Log().FormatNameArg("val");
      break;
    case Trace::kValWithValue:
      argument = entry.Log().FormatBoolArg("val", value);
      break;
  }
  const auto initialized = [&]() -> std::int32_t {
    return needs == Needs::kInitialized && state->CheckInitialized() != kSuccess
               ? kErrNotInitialized
               : kSuccess;
  };
  return entry.Run({argument}, initialized, outputs, work);
}

}  // namespace session

// The names the rows use for their columns.
#define ZELK_INHERENT_NEEDS_kAnyState ::session::Needs::kAnyState
#define ZELK_INHERENT_NEEDS_kInitialized ::session::Needs::kInitialized
#define ZELK_INHERENT_TRACE_kBare ::session::Trace::kBare
#define ZELK_INHERENT_TRACE_kValByName ::session::Trace::kValByName

// The operation's name, from the row's function head.
#define ZELK_INHERENT_NAME(Class, operation) \
  const ::session::OperationName kOperation { #Class, #operation }

#define ZELK_INHERENT_GET(Class, operation, Type, state, trace, ...)                         \
  std::int32_t Class::operation(Type* val) {                                                 \
    ZELK_INHERENT_NAME(Class, operation);                                                    \
    return ::session::RunInherent(session_, state_, kOperation, ZELK_INHERENT_NEEDS_##state, \
                                  ZELK_INHERENT_TRACE_##trace, false,                        \
                                  ::session::Outputs("val", val), [&]() -> std::int32_t {    \
                                    *val = __VA_ARGS__;                                      \
                                    return kSuccess;                                         \
                                  });                                                        \
  }

#define ZELK_INHERENT_PUT_CALL(Class, operation, state, ...)                                    \
  std::int32_t Class::operation(bool val) {                                                     \
    ZELK_INHERENT_NAME(Class, operation);                                                       \
    return ::session::RunInherent(session_, state_, kOperation, ZELK_INHERENT_NEEDS_##state,    \
                                  ::session::Trace::kValWithValue, val, ::session::NoOutputs(), \
                                  [&]() -> std::int32_t { return __VA_ARGS__; });               \
  }

#define ZELK_INHERENT_PUT(Class, operation, state, ...) \
  ZELK_INHERENT_PUT_CALL(Class, operation, state, ((__VA_ARGS__) = val, kSuccess))

#define ZELK_INHERENT_DO(Class, operation, parameters, state, outputs, ...)                     \
  std::int32_t Class::operation parameters {                                                    \
    ZELK_INHERENT_NAME(Class, operation);                                                       \
    using namespace ::session;                                                                  \
    return RunInherent(session_, state_, kOperation, ZELK_INHERENT_NEEDS_##state, Trace::kBare, \
                       false, outputs, [&]() -> std::int32_t __VA_ARGS__);                      \
  }
