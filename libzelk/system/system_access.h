// How every operation of the system sub-driver talks to the system module, written once.
//
// Each operation writes its trace line, checks that the sub-driver is initialised, exchanges one
// request and its reply with the system module (node `slotIndex` of the state, on the session's
// first connection group), takes the instrument's status word as its result and hands that to
// the session's error manager, which raises a negative status as ZELKException. The shapes:
//   - property getter: the instrument is asked on every call; its value is the result, and the
//     cached value stands in only when the reply carries none (a reply without payload, or a
//     simulating session). A getter never stores what the instrument answers.
//   - property setter: the value is cached first, whatever follows, then sent.
//   - instrument operation: a command or a read with side effects; a failed send skips the
//     reply.
// Refusals, in this order: not initialised (kErrNotInitialized), then a missing output or an
// empty item name (kErrNullPointer, reported with the operation and parameter names). A refused
// getter writes nothing to a missing output and sends nothing.
//
// A plain property of an item is one ItemField row, read and written by GetItem and PutItem.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "libzelk/net/request.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/system/system_state.h"
#include "libzelk/utils/kept_status.h"

namespace lxi {

// When a value getter fills its output (the entry skeleton's cache policies; a getter of the
// system sub-driver never stores what the instrument answers):
//   kPreset: at once with the cached value, then with whatever the reply carries (also when the
//     status word is negative);
//   kOnSuccess: only after a success;
//   kPresetUntilSuccess: at once with the cached value, with the reply's only after a success.
using Fill = session::Cache;

// One plain property of an item: its item class and property name (its operations are traced as
// "Class::get_Property" and "Class::put_Property"), its request rows, its value in the item's
// record, which of its two operations refuse an empty item name, and, for texts, the form a text
// is brought to before it is cached, sent or handed out.
template <typename Record, typename T>
struct ItemField {
  std::string_view owner;
  std::string_view name;
  const char* argument;  // the setter's trace argument
  const net::Property<T, std::string>& property;
  CachedValue<T> Record::*value;
  bool get_checks_name = true;
  bool put_checks_name = true;
  std::string (*shape)(std::string) = nullptr;

  session::OperationName Getter() const { return {owner, "get_", name}; }
  session::OperationName Setter() const { return {owner, "put_", name}; }
};

class SystemAccess {
 public:
  SystemAccess(LibSession& session, ImpSystemState& state) : session_(session), state_(state) {}

  LibSession& Session() const { return session_; }
  ImpSystemState& State() const { return state_; }
  // Where every request of the sub-driver goes.
  net::Link Link() const;

  // ---- pieces ----

  void Trace(const session::OperationName& operation,
             std::initializer_list<std::optional<std::string>> arguments = {}) const;
  std::optional<std::string> Arg(const char* name, const std::string& value) const;
  std::optional<std::string> Arg(const char* name, std::int32_t value) const;
  std::optional<std::string> Arg(const char* name, double value) const;
  std::optional<std::string> Arg(const char* name, bool value) const;

  // Whether the session's first connection group exchanges nothing.
  bool Simulating() const;
  // Hands the status to the error manager: a negative one is thrown.
  [[nodiscard]] std::int32_t Check(std::int32_t status) const;
  // Reports a failure with its inserts (operation, parameter) and returns its code.
  [[nodiscard]] std::int32_t Report(std::int32_t code, const session::OperationName& operation,
                                    std::string_view parameter) const;
  // Reports kErrInvalidValue for a value refused before it reaches the instrument.
  [[nodiscard]] std::int32_t ReportInvalidValue(std::string value,
                                                const session::OperationName& operation,
                                                std::string_view parameter) const;

  // 0, or why a getter may not ask: not initialised, a missing output, an empty item name (only
  // when `name` is given).
  [[nodiscard]] std::int32_t GetterGuard(const session::OperationName& operation,
                                         const void* output, const std::string* name) const;
  // 0, or why a setter may not send: not initialised, an empty item name (when `name` is given).
  [[nodiscard]] std::int32_t SetterGuard(const session::OperationName& operation,
                                         const std::string* name) const;

  // One write of a sequence (a Configure): not initialised gives kErrNotInitialized; while the
  // status holds no failure, the value is put and the reply's status word kept (utils::KeptStatus:
  // a warning of an earlier write stays unless this one fails or warns).
  template <typename T, typename... Key, typename... KeyThenValue>
  void Step(std::int32_t& status, const net::Property<T, Key...>& property,
            KeyThenValue&&... arguments) const {
    if (const std::int32_t initialized = state_.CheckInitialized(); initialized != 0) {
      status = initialized;
      return;
    }
    if (status < 0) return;
    utils::Keep(&status, net::Put(Link(), property, std::forward<KeyThenValue>(arguments)...));
  }

  // The exchange of a property read: the request, then its reply whatever the send gave (as
  // net::Get does for a property's get request).
  template <typename... A, typename... R, typename... ArgumentsThenOutputs>
  [[nodiscard]] std::int32_t Query(const net::Request<net::In<A...>, net::Out<R...>>& request,
                     ArgumentsThenOutputs&&... arguments) const {
    return QueryAt(Link(), request, std::forward<ArgumentsThenOutputs>(arguments)...);
  }
  // The same to another node.
  template <typename... A, typename... R, typename... ArgumentsThenOutputs>
  [[nodiscard]] std::int32_t QueryAt(net::Link link, const net::Request<net::In<A...>, net::Out<R...>>& request,
                       ArgumentsThenOutputs&&... arguments) const {
    return net::SendThenReceive(
        link, request, std::forward<ArgumentsThenOutputs>(arguments)...);
  }

  // The exchange of an instrument operation: not initialised gives kErrNotInitialized; a send
  // that failed is the status and skips the reply. Fetch is the same for a command without
  // arguments whose reply carries results.
  template <typename... A>
  [[nodiscard]] std::int32_t Command(const net::Request<net::In<A...>, net::Out<>>& request,
                       net::Parameter<A>... arguments) const {
    std::int32_t status = state_.CheckInitialized();
    if (status == 0) status = net::Send(Link(), request, arguments...);
    return Reply(status, request);
  }
  template <typename... R>
  [[nodiscard]] std::int32_t Fetch(const net::Request<net::In<>, net::Out<R...>>& request,
                       net::Output<R>*... outputs) const {
    std::int32_t status = state_.CheckInitialized();
    if (status == 0) status = net::Send(Link(), request);
    return Reply(status, request, outputs...);
  }

  // ---- shapes ----

  // A value getter of the request's one value. `guarded` names the item whose empty name refuses
  // the call (null: none); `key` is what the request carries (the item's name, or nothing).
  template <typename T, typename... Key>
  [[nodiscard]] std::int32_t GetValue(const session::OperationName& operation,
                                      const net::Request<net::In<Key...>, net::Out<T>>& request,
                                      CachedValue<T>& cached, T* out, Fill fill,
                                      const std::string* guarded, const Key&... key) const {
    const session::Entry entry(session_, operation);
    return entry.template Get<T>([&] { return state_.CheckInitialized(); }, out, cached.value, fill,
                                 [&](T* value) {
                                   std::int32_t status = NameGuard(entry, guarded);
                                   if (status == 0) status = Query(request, key..., value);
                                   if (status >= 0) cached.Confirm();
                                   return status;
                                 });
  }

  // A text getter: the reply's text after a success, else the cached text, handed out in every
  // case but a missing output (also just before a failure is raised).
  template <typename... Key>
  [[nodiscard]] std::int32_t GetText(
      const session::OperationName& operation,
      const net::Request<net::In<Key...>, net::Out<std::string>>& request,
      CachedValue<std::string>& cached, std::string* out, const std::string* guarded,
      std::string (*shape)(std::string), const Key&... key) const {
    Trace(operation);
    std::int32_t status = GetterGuard(operation, out, guarded);
    std::optional<std::string> text;
    if (status == 0) {
      status = Query(request, key..., &text);
      if (status >= 0) cached.Confirm();
    }
    if (out != nullptr) {
      *out = status >= 0 && text ? std::move(*text) : cached.value;
      if (shape != nullptr) *out = shape(std::move(*out));
    }
    return Check(status);
  }

  // A setter: the value is cached and marked valid before anything is checked, then sent.
  template <typename T, typename... Key>
  [[nodiscard]] std::int32_t PutValue(const session::OperationName& operation, const char* argument,
                                      const net::Property<T, Key...>& property,
                                      CachedValue<T>& cached, const T& value,
                                      const std::string* guarded, const Key&... key) const {
    return PutWire(operation, argument, property, cached, value, value, guarded, key...);
  }
  // The same for a value that is cached in another form (`value`) than it travels in (`wire`).
  template <typename C, typename W, typename... Key>
  [[nodiscard]] std::int32_t PutWire(const session::OperationName& operation, const char* argument,
                                     const net::Property<W, Key...>& property,
                                     CachedValue<C>& cached, const C& value, const W& wire,
                                     const std::string* guarded, const Key&... key) const {
    Trace(operation, {Arg(argument, value)});
    cached.Set(value);
    std::int32_t status = SetterGuard(operation, guarded);
    if (status == 0) status = net::Put(Link(), property, key..., wire);
    return Check(status);
  }

  // An instrument operation without results.
  template <typename... A>
  [[nodiscard]] std::int32_t Operation(const session::OperationName& operation,
                                       const net::Request<net::In<A...>, net::Out<>>& request,
                                       net::Parameter<A>... arguments) const {
    Trace(operation);
    return Check(Command(request, arguments...));
  }

  // ---- item fields ----

  template <typename Record, typename T>
  [[nodiscard]] std::int32_t GetItem(const ItemField<Record, T>& f, Record& record, const std::string& name,
                       T* out) const {
    const std::string* guarded = f.get_checks_name ? &name : nullptr;
    if constexpr (std::is_same_v<T, std::string>) {
      return GetText(f.Getter(), f.property.get, record.*f.value, out, guarded, f.shape, name);
    } else {
      return GetValue(f.Getter(), f.property.get, record.*f.value, out, Fill::kPreset, guarded,
                      name);
    }
  }

  template <typename Record, typename T>
  [[nodiscard]] std::int32_t PutItem(const ItemField<Record, T>& f, Record& record, const std::string& name,
                       T value) const {
    if constexpr (std::is_same_v<T, std::string>) {
      if (f.shape != nullptr) value = f.shape(std::move(value));
    }
    return PutValue(f.Setter(), f.argument, f.property, record.*f.value, value,
                    f.put_checks_name ? &name : nullptr, name);
  }

 private:
  // 0, or kErrNullPointer (reported) for an empty item name where `name` is given.
  [[nodiscard]] static std::int32_t NameGuard(const session::Entry& entry,
                                              const std::string* name) {
    return name != nullptr && name->empty() ? entry.Report(kErrNullPointer, "name") : kSuccess;
  }

  template <typename... A, typename... R>
  [[nodiscard]] std::int32_t Reply(std::int32_t status,
                     const net::Request<net::In<A...>, net::Out<R...>>& request,
                     net::Output<R>*... outputs) const {
    if (const std::int32_t initialized = state_.CheckInitialized(); initialized != 0) {
      return initialized;
    }
    if (status < 0) return status;
    return net::Receive(Link(), request, outputs...);
  }

  LibSession& session_;
  ImpSystemState& state_;
};

}  // namespace lxi
