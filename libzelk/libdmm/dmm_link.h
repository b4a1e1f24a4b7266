// The two request patterns that every operation of the DMM sub-driver follows, written once.
//
// Property pattern, for a cached setting (a row of dmm_requests.h):
//   get: trace; state check (0x8004701D); a missing output (0x80047058, only once the state
//        check passed); send the get; read the reply whatever the send gave, into a value
//        preloaded from the cache, so that a reply without payload yields the cache; a failed
//        receive, a wrong field count or a non-zero instrument status replaces the send's status,
//        a clean reply keeps it; the cache and the output take the value when the final status is
//        not negative (a warning still caches).
//   put: trace with the value; state check; send the value; read the "%4" reply whatever the
//        send gave; the cache takes the value when the final status is not negative.
// Command pattern, for a request without arguments: trace; state check; send; read "%4".
//
// Every pattern ends by handing its status to ErrorManager::Check, so a failure is thrown.
//
//   std::int32_t ImpDmm::get_Function(std::int32_t* val) {
//     return link_.Get(libdmm::request::kFunction, val, function_);
//   }
//
// The rows are those of dmm_requests.h; values travel as net/request.h gives (a flag as one byte,
// 0xFF true and 0x00 false out, any non-zero byte reading true).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "libzelk/libdmm/dmm_requests.h"
#include "libzelk/libdmm/imp_dmm_state.h"
#include "libzelk/net/net.h"
#include "libzelk/net/request.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"

namespace libdmm {

// The trace argument "val = ..." of a put.
inline std::optional<std::string> TraceValue(DriverLog& log, std::int32_t value) {
  return log.FormatIntArg("val", value);
}
inline std::optional<std::string> TraceValue(DriverLog& log, double value) {
  return log.FormatDoubleArg("val", value);
}
inline std::optional<std::string> TraceValue(DriverLog& log, bool value) {
  return log.FormatBoolArg("val", value ? 1 : 0);
}

// The session, the DMM state and the class name of one DMM object, with the request patterns
// over them, each on the library's one entry skeleton (session/entry.h).
class DmmLink {
 public:
  // `class_name` prefixes the traced operation names ("ImpDmm" gives "ImpDmm::get_Function").
  DmmLink(LibSession* session, ImpDmmState* state, std::string_view class_name)
      : session_(session), state_(state), class_name_(class_name) {}

  LibSession& Session() const { return *session_; }
  ImpDmmState& State() const { return *state_; }
  ErrorManager& Errors() const { return session_->GetErrorManager(); }
  DriverLog& Log() const { return session_->GetDriverLog(); }

  // "Class::operation", the operation name given in one or two pieces ("get_", "Function").
  [[nodiscard]] session::OperationName Operation(std::string_view operation,
                                                 std::string_view rest = {}) const {
    return {class_name_, operation, rest};
  }
  // The entry of that operation.
  [[nodiscard]] session::Entry Entry(std::string_view operation, std::string_view rest = {}) const {
    return session::Entry(*session_, Operation(operation, rest));
  }

  // Writes the trace line of "Class::operation" (nothing is built while no log is open).
  void Trace(std::string_view operation,
             std::initializer_list<std::optional<std::string>> arguments = {}) const {
    Trace(operation, {}, arguments);
  }
  void Trace(std::string_view operation, std::string_view rest,
             std::initializer_list<std::optional<std::string>> arguments) const {
    Entry(operation, rest).Trace(arguments);
  }

  // The state check.
  [[nodiscard]] std::int32_t CheckState() const { return state_->CheckInitialized(); }

  // Records a missing output of "Class::operation" and returns kErrNullPointer.
  [[nodiscard]] std::int32_t MissingOutput(std::string_view operation, std::string_view rest = {},
                                           const char* parameter = "val") const {
    return Entry(operation, rest).Report(kErrNullPointer, parameter);
  }

  // The start of a getter without arguments: its trace line, the state check, then the output
  // check (only once the state check passed).
  [[nodiscard]] std::int32_t StartGet(std::string_view operation, const void* output) const {
    Trace(operation);
    const std::int32_t status = CheckState();
    return status >= 0 && output == nullptr ? MissingOutput(operation) : status;
  }

  // Hands the status to the error manager.
  [[nodiscard]] std::int32_t Finish(std::int32_t status) const { return Errors().Check(status); }

  // Where every DMM request goes: the DMM node on client 0.
  [[nodiscard]] net::Link Node() const {
    return net::Link{session_->GetConnectionManager().GetClient(0), state_->dmm_node};
  }

  // The property pattern (see above). The value travels as the row's type `Wire` and is cached
  // as the operation's type `T`: a double setting that travels as a single float caches the
  // double given on a put and the widened float on a get. `key` (a selector) comes first on the
  // wire, where the row has one.
  template <typename Wire, typename T, typename... Key>
  [[nodiscard]] std::int32_t Get(const net::Property<Wire, Key...>& property, T* val, T& cache,
                                 net::Parameter<Key>... key) const {
    return Get(property.get, val, cache, key...);
  }

  // The get half alone, for a setting that cannot be written (the row's name is the setting's).
  template <typename Wire, typename T, typename... Key>
  [[nodiscard]] std::int32_t Get(const net::Request<net::In<Key...>, net::Out<Wire>>& request,
                                 T* val, T& cache, net::Parameter<Key>... key) const {
    return Entry("get_", request.name)
        .template Get<Wire>(
            [&] { return CheckState(); }, val, cache, session::Cache::kStore,
            [&](Wire* value) { return net::SendThenReceive(Node(), request, key..., value); });
  }

  template <typename Wire, typename T, typename... Key>
  [[nodiscard]] std::int32_t Put(const net::Property<Wire, Key...>& property, T val, T& cache,
                                 net::Parameter<Key>... key) const {
    Trace("put_", property.put.name, {TraceValue(Log(), val)});
    std::int32_t status = CheckState();
    if (status < 0) return Finish(status);
    if constexpr (std::is_same_v<Wire, float> && !std::is_same_v<T, float>) {
      // A finite value beyond the single range has no single-precision form.
      if (!FitsSingle(val)) return Finish(OutOfSingleRange("put_", property.put.name, val));
    }

    status = net::Put(Node(), property, key..., static_cast<Wire>(val));
    if (status >= 0) cache = val;
    return Finish(status);
  }

  // A value that is not cached: the caller's own value stands in for a reply without payload,
  // and no reply is read after a failed send.
  template <typename T>
  [[nodiscard]] std::int32_t GetUncached(const net::Property<T>& property, T* val) const {
    return Entry("get_", property.get.name)
        .Run(
            {}, [&] { return CheckState(); }, session::Outputs("val", val),
            [&] {
              T value = *val;
              const std::int32_t status = net::Ask(Node(), property.get, &value);
              if (status >= 0) *val = value;
              return status;
            });
  }

  // Whether a double has a single-precision form (infinities and NaN have theirs).
  [[nodiscard]] static bool FitsSingle(double value) {
    return !std::isfinite(value) || std::fabs(value) <= FLT_MAX;
  }
  // Records kErrInvalidValue for a value of "Class::operation" beyond the single range.
  [[nodiscard]] std::int32_t OutOfSingleRange(std::string_view operation, std::string_view rest,
                                              double value, const char* parameter = "val") const;

  // A request without arguments, and its reply read whatever the send gave: the reply's failure,
  // else the send's, else the reply's warning (utils::KeptStatus).
  template <typename Request, typename... Values>
  [[nodiscard]] std::int32_t SendThenReceive(const Request& request, Values*... values) const {
    const std::int32_t sent = net::Send(Node(), request);
    const std::int32_t received = net::Receive(Node(), request, values...);
    return utils::KeptStatus(sent, received);
  }

  // The command pattern (see above).
  [[nodiscard]] std::int32_t Command(std::string_view operation,
                                     const net::Request<net::In<>, net::Out<>>& request) const;

  // A Configure: trace; state check; then each step (a complete put operation of the object's
  // own) in order, a failing one raising so that nothing after it is sent; the last status.
  [[nodiscard]] std::int32_t Series(
      std::string_view operation, std::initializer_list<std::optional<std::string>> arguments,
      std::initializer_list<std::function<std::int32_t()>> steps) const;

 private:
  LibSession* session_;
  ImpDmmState* state_;
  std::string_view class_name_;
};

}  // namespace libdmm
