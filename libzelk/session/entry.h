// One entry skeleton for the library operations of every sub-driver, and the names it traces.
//
// Every library operation does the same five things in the same order: it writes its trace line,
// checks the state of its sub-driver, checks its output pointers, does its work and hands the
// status to the error manager's Check (which raises a failure). What differs is data, and that is
// what the skeleton takes:
//   - the operation's name, "Class::operation", built from the class and the function the body
//     belongs to (ZELK_OPERATION), never typed: a renamed class or function renames its trace;
//   - the trace arguments;
//   - the state check, a callable giving 0, the failure that stops the operation, or a warning
//     (a module's answer to a check that asks the instrument), which lets it go on and is kept
//     unless the work fails or warns (each family has its own: initialised, not scanning, relay
//     mode ...);
//   - the outputs to check, by parameter name: the first missing one is reported as
//     kErrNullPointer with the operation and parameter names, and only once the state check
//     passed;
//   - the work, which returns the status;
//   - for a getter over a cached value, the cache policy: when the output (and the cache) take
//     the value the work fetched.
//
//   std::int32_t ImpSwitchScan::get_Repeat(std::int32_t* val) {
//     return session::Entry(*session_, ZELK_OPERATION)
//         .Run({}, [&] { return Checks(Scan::kAny); }, session::Outputs("val", val), [&] { ... });
//   }
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "libzelk/session/driver_log.h"
#include "libzelk/session/error_manager.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"

namespace session {

namespace session_detail {

// The text the compiler gives for T in the signature of this function template.
template <typename T>
constexpr std::string_view TypeText() {
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  constexpr std::string_view marker = "T = ";
  constexpr std::size_t start = signature.find(marker) + marker.size();
  constexpr std::size_t end = signature.find_first_of(";]", start);
  return signature.substr(start, end - start);
}

// The enclosing function's name, refused at compile time inside a lambda (whose function is
// "operator()", not the operation).
template <bool kInMemberFunction>
constexpr std::string_view FunctionName(std::string_view name) {
  static_assert(kInMemberFunction,
                "an operation's name is taken in its member function's own body, not in a lambda");
  return name;
}

}  // namespace session_detail

// The name of a class as written at global scope ("ImpSwitchScan"); the class need not be
// complete.
template <typename T>
constexpr std::string_view ClassName() {
  constexpr std::string_view text = session_detail::TypeText<T>();
  static_assert(text.find_first_of(" :<") == std::string_view::npos,
                "a traced class is a plain class at global scope");
  return text;
}

// The name of a traced operation, "Class::operation", kept as its pieces and joined only where a
// trace line or a report needs the text. The operation may come in two pieces ("get_", "Range").
struct OperationName {
  std::string_view owner;
  std::string_view operation;
  std::string_view rest = {};

  [[nodiscard]] std::string Text() const;
  // The text, where a report takes it as an insert.
  operator std::string() const { return Text(); }  // NOLINT(google-explicit-constructor)
};

// The operation whose body this is: the class of `this` and the enclosing function's name. Taken
// in the member function's own body; inside a lambda it does not compile.
#define ZELK_OPERATION ZELK_OPERATION_OF(std::remove_cvref_t<decltype(*this)>)
// The same, traced under the name of another class: a helper that carries out the operations of
// `Class` under their names.
#define ZELK_OPERATION_OF(Class)                                            \
  (::session::OperationName{                                                \
      ::session::ClassName<Class>(),                                        \
      ::session::session_detail::FunctionName<std::string_view(__func__) != \
                                              std::string_view("operator()")>(__func__)})

// An output argument that the body writes, by its parameter name.
struct Output {
  const char* parameter;
  const void* pointer;
};

inline std::array<Output, 0> NoOutputs() { return {}; }

template <typename... Pairs>
auto Outputs(const Pairs&... pairs) {
  static_assert(sizeof...(Pairs) % 2 == 0, "Outputs takes name and pointer pairs");
  const void* items[] = {static_cast<const void*>(pairs)...};
  std::array<Output, sizeof...(Pairs) / 2> outputs{};
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    outputs[i] = Output{static_cast<const char*>(items[2 * i]), items[2 * i + 1]};
  }
  return outputs;
}

// When a getter's output takes the value it fetched into a value preloaded from its cache:
enum class Cache {
  kStore,               // after a success, the cache takes the value and the output the cache
  kOnSuccess,           // after a success, the output alone (the cache is left as it was)
  kPreset,              // whatever the status, whenever there is an output: the cached value,
                        // or what the work fetched over it
  kPresetUntilSuccess,  // whenever there is an output: the fetched value after a success, else
                        // the cached one
};

// A state check that lets everything pass.
inline std::int32_t AnyState() { return kSuccess; }

// One library operation of a session: its name and the skeleton over it.
class Entry {
 public:
  Entry(LibSession& session, const OperationName& name) : session_(session), name_(name) {}
  // An operation carried out for another that traced itself: it writes no trace line of its own
  // and reports under no name.
  static Entry Untraced(LibSession& session) {
    Entry entry(session, OperationName{});
    entry.traced_ = false;
    return entry;
  }

  const OperationName& Name() const { return name_; }
  DriverLog& Log() const { return session_.GetDriverLog(); }
  ErrorManager& Errors() const { return session_.GetErrorManager(); }

  // The trace line of the operation.
  void Trace(std::initializer_list<std::optional<std::string>> arguments = {}) const;
  // Records `code` with the operation's name and the parameter as its inserts; returns the code.
  [[nodiscard]] std::int32_t Report(std::int32_t code, std::string_view parameter) const {
    return Errors().Report(code, name_.Text(), std::string(parameter));
  }
  // Records kErrInvalidValue for a value refused before it reaches the instrument.
  [[nodiscard]] std::int32_t ReportInvalidValue(std::string value,
                                                std::string_view parameter) const {
    return Errors().Report(kErrInvalidValue, std::move(value), name_.Text(),
                           std::string(parameter));
  }
  // Hands the status to the error manager: a failure is raised.
  [[nodiscard]] std::int32_t Check(std::int32_t status) const { return Errors().Check(status); }

  // The failure of the state check, or the first missing output (reported), or what the state
  // check gave: 0 or a warning (a module's, when the check asks the instrument), which lets the
  // operation go on.
  template <typename StateCheck>
  [[nodiscard]] std::int32_t Admit(StateCheck state, std::span<const Output> outputs) const {
    const std::int32_t status = state();
    if (status < 0) return status;
    for (const Output& output : outputs) {
      if (output.pointer == nullptr) return Report(kErrNullPointer, output.parameter);
    }
    return status;
  }

  // The skeleton: trace; state check; output check; the work; Check of what they gave
  // (utils::KeptStatus: the work's failure or warning wins over the state check's warning).
  template <typename StateCheck, typename Work>
  std::int32_t Run(std::initializer_list<std::optional<std::string>> trace, StateCheck state,
                   std::span<const Output> outputs, Work work) const {
    Trace(trace);
    const std::int32_t status = Admit(state, outputs);
    if (status < 0) return Check(status);
    return Check(utils::KeptStatus(status, work()));
  }

  // The skeleton of a getter over a cached value, traced without arguments, its output named
  // "val": `fetch` writes into a value of the wire's type preloaded from the cache (so that an
  // answer without payload leaves the cache's), and `policy` says where the value goes.
  template <typename Wire, typename T, typename StateCheck, typename Fetch>
  std::int32_t Get(StateCheck state, T* val, T& cache, Cache policy, Fetch fetch) const {
    Trace();
    std::int32_t status = Admit(state, Outputs("val", val));
    Wire value = static_cast<Wire>(cache);
    if (status >= 0) utils::Keep(&status, fetch(&value));
    switch (policy) {
      case Cache::kStore:
        if (status >= 0 && val != nullptr) {
          cache = static_cast<T>(value);
          *val = cache;
        }
        break;
      case Cache::kOnSuccess:
        if (status >= 0 && val != nullptr) *val = static_cast<T>(value);
        break;
      case Cache::kPreset:
        if (val != nullptr) *val = static_cast<T>(value);
        break;
      case Cache::kPresetUntilSuccess:
        if (val != nullptr) *val = status >= 0 ? static_cast<T>(value) : cache;
        break;
    }
    return Check(status);
  }

 private:
  LibSession& session_;
  OperationName name_;
  bool traced_ = true;
};

}  // namespace session

// Writes the trace line of the operation (see TraceCall in driver_log.h); the name is put together
// only when a log is open.
std::int32_t TraceCall(DriverLog& log, const session::OperationName& operation,
                       std::initializer_list<std::optional<std::string>> arguments = {});

namespace session {

inline void Entry::Trace(std::initializer_list<std::optional<std::string>> arguments) const {
  if (traced_) (void)TraceCall(Log(), name_, arguments);
}

}  // namespace session
