// One request and its reply, typed: the arguments and reply fields are plain values (texts,
// bools, bytes, 32-bit integers, doubles) that are packed by the request row's formats.
//   SendRequest(client, node, request::kSetDriveMode, name, mode);
//   std::int32_t mode = cached;
//   ReceiveReply(client, node, request::kGetDriveMode, &mode);
// A text travels as "%a1" with its terminating NUL; a bool as 0xFF or 0x00, read back as true
// when not 0. A reply field that the reply does not carry keeps the value it had, and a text
// reply field without a text (an empty array) stays nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "libzelk/net/net.h"
#include "libzelk/system/system_requests.h"
#include "libzelk/utils/request_result.h"

namespace lxisys {

// The number of fields of a pack format: a scalar counts one, an array two.
constexpr std::int32_t FieldCount(const char* format) {
  std::int32_t fields = 0;
  for (const char* c = format; *c != '\0'; ++c) {
    if (*c != '%') continue;
    fields += c[1] == 'a' ? 2 : 1;
  }
  return fields;
}

namespace exchange_detail {

template <typename T>
struct Packed;

template <>
struct Packed<std::string> {
  explicit Packed(const std::string& text)
      : count(static_cast<std::int32_t>(text.size() + 1)), bytes(text.c_str()) {}
  auto Pointers() { return std::tuple(&count, &bytes); }
  std::int32_t count;
  const char* bytes;
};

template <>
struct Packed<bool> {
  explicit Packed(bool value) : byte(value ? 0xFF : 0x00) {}
  auto Pointers() { return std::tuple(&byte); }
  std::uint8_t byte;
};

template <typename T>
struct Packed {
  explicit Packed(T v) : value(v) {}
  auto Pointers() { return std::tuple(&value); }
  T value;
};

template <typename T>
struct Unpacked {
  explicit Unpacked(T* target) : value(target) {}
  auto Pointers() { return std::tuple(value); }
  void Finish() {}
  T* value;
};

template <>
struct Unpacked<bool> {
  explicit Unpacked(bool* target) : value(target), byte(*target ? 0xFF : 0x00) {}
  auto Pointers() { return std::tuple(&byte); }
  void Finish() { *value = byte != 0; }
  bool* value;
  std::uint8_t byte;
};

template <>
struct Unpacked<std::optional<std::string>> {
  explicit Unpacked(std::optional<std::string>* target) : value(target) {}
  ~Unpacked() { net_free_buffer(bytes); }
  Unpacked(const Unpacked&) = delete;
  Unpacked& operator=(const Unpacked&) = delete;
  auto Pointers() { return std::tuple(&count, &bytes); }
  void Finish() {
    if (bytes != nullptr && count > 0) *value = net_received_text(bytes, count);
  }
  std::optional<std::string>* value;
  std::int32_t count = 0;
  char* bytes = nullptr;
};

}  // namespace exchange_detail

// Queues the request. A negative transport code comes back as it is, a packed-field count other
// than 0 or the format's own as kNetArgumentMismatch, anything else as 0.
template <typename... In>
std::int32_t SendRequest(NetClient* client, std::int32_t node, const SystemRequest& row,
                         const In&... in) {
  std::tuple<exchange_detail::Packed<In>...> packed{in...};
  const std::int32_t rc = std::apply(
      [&](auto&... p) {
        return std::apply(
            [&](auto... pointers) {
              return net_send_operation(client, node, row.code, row.args, pointers...);
            },
            std::tuple_cat(p.Pointers()...));
      },
      packed);
  return utils::SendResult(rc, FieldCount(row.args));
}

// Reads the reply of the request from the node into the fields after the status word. A negative
// transport code comes back as it is, an unpacked-field count other than 0 or the format's own as
// kNetArgumentMismatch; otherwise the reply's status word (0 for a reply without payload).
template <typename... Out>
std::int32_t ReceiveReply(NetClient* client, std::int32_t node, const SystemRequest& row,
                          Out*... out) {
  std::int32_t status = 0;
  std::int32_t from = node;
  std::tuple<exchange_detail::Unpacked<Out>...> unpacked{out...};
  const std::int32_t rc = std::apply(
      [&](auto&... u) {
        return std::apply(
            [&](auto... pointers) {
              return net_receive_operation(client, &from, ~row.code, row.reply, &status,
                                           pointers...);
            },
            std::tuple_cat(u.Pointers()...));
      },
      unpacked);
  std::apply([](auto&... u) { (u.Finish(), ...); }, unpacked);
  return utils::ReceiveResult(rc, FieldCount(row.reply), status);
}

}  // namespace lxisys
