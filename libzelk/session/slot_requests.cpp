/*
 * Turns each slot request into a typed send and a typed receive, folding the transport's code, the
 * field count and the reply's status word into one result. The public wrappers supply only the
 * request code, the format and its field count; two templates make the transport calls. A
 * request's send comes before its receive, on the same client and node, since the receive asks for
 * the reply code derived from that request.
 */
#include "libzelk/session/slot_requests.h"

#include "libzelk/net/net.h"
#include "libzelk/utils/request_result.h"

namespace {

// `fields` is the number of fields that `format` carries, so the two must be changed together.
template <typename... Args>
std::int32_t Send(NetClient* client, std::int32_t node, std::uint32_t code, const char* format,
                  std::int32_t fields, Args... args) {
  return utils::SendResult(net_send_operation(client, node, code, format, args...), fields);
}

// Receives the reply to `request` from the node; the format starts with the status word.
template <typename... Args>
std::int32_t Receive(NetClient* client, std::int32_t node, std::uint32_t request,
                     const char* format, std::int32_t fields, Args... args) {
  std::int32_t status = 0;
  std::int32_t from = node;
  // A reply's code is the bitwise complement of its request's: kOpenSlot, 0x7FFF0001, is answered
  // by 0x8000FFFE. The status word is the first output, so each format begins with "%4" and
  // `fields` counts it.
  const std::int32_t rc = net_receive_operation(client, &from, ~request, format, &status, args...);
  return utils::ReceiveResult(rc, fields, status);
}

// A "%a1" text of a reply: allocated by the transport, owned here until it is copied.
struct ReceivedText {
  std::int32_t count = 0;
  char* bytes = nullptr;

  ReceivedText() = default;
  // A copy would share `bytes`, and both destructors would then free the same buffer.
  ReceivedText(const ReceivedText&) = delete;
  ReceivedText& operator=(const ReceivedText&) = delete;
  ~ReceivedText() { net_free_buffer(bytes); }

  std::optional<std::string> Text() const {
    // Keeps a text that did not arrive distinct from an empty one.
    if (bytes == nullptr) return std::nullopt;
    return net_received_text(bytes, count);
  }
};

}  // namespace

using namespace slot_request;

std::int32_t SendOpenSlot(NetClient* client, std::int32_t node) {
  return Send(client, node, kOpenSlot, "", 0);
}

std::int32_t ReceiveOpenSlot(NetClient* client, std::int32_t node) {
  return Receive(client, node, kOpenSlot, "%4", 1);
}

std::int32_t SendCloseSlot(NetClient* client, std::int32_t node) {
  return Send(client, node, kCloseSlot, "", 0);
}

std::int32_t ReceiveCloseSlot(NetClient* client, std::int32_t node) {
  return Receive(client, node, kCloseSlot, "%4", 1);
}

std::int32_t SendGetModuleType(NetClient* client, std::int32_t node) {
  return Send(client, node, kModuleType, "", 0);
}

std::int32_t ReceiveGetModuleType(NetClient* client, std::int32_t node, std::int32_t* type) {
  return Receive(client, node, kModuleType, "%4 %4", 2, type);
}

std::int32_t SendGetIdentification(NetClient* client, std::int32_t node) {
  return Send(client, node, kIdentification, "", 0);
}

std::int32_t ReceiveGetIdentification(NetClient* client, std::int32_t node,
                                      SlotIdentification* texts) {
  ReceivedText serial;
  ReceivedText second;
  // Each "%a1" fills two fields, a count and a pointer, so the total is 1 + 2 + 2 = 5.
  const std::int32_t rc = Receive(client, node, kIdentification, "%4 %a1 %a1", 5, &serial.count,
                                  &serial.bytes, &second.count, &second.bytes);
  // Copied whatever `rc` is, so a failed receive also replaces the caller's earlier texts. The
  // copies must precede the return, which frees both buffers.
  texts->serial_number = serial.Text();
  texts->identification = second.Text();
  return rc;
}

std::int32_t SendGetSlotDescription(NetClient* client, std::int32_t node) {
  return Send(client, node, kSlotDescription, "", 0);
}

std::int32_t ReceiveGetSlotDescription(NetClient* client, std::int32_t node,
                                       std::optional<std::string>* description) {
  ReceivedText text;
  const std::int32_t rc =
      Receive(client, node, kSlotDescription, "%4 %a1", 3, &text.count, &text.bytes);
  *description = text.Text();
  return rc;
}

std::int32_t SendGetInUse(NetClient* client, std::int32_t node) {
  return Send(client, node, kInUse, "", 0);
}

std::int32_t ReceiveGetInUse(NetClient* client, std::int32_t node, bool* in_use) {
  // Starts at 0 so that a reply without payload reads as not in use.
  std::uint8_t byte = 0;
  const std::int32_t rc = Receive(client, node, kInUse, "%4 %1", 2, &byte);
  *in_use = byte != 0;
  return rc;
}

std::int32_t SendGetErrorCount(NetClient* client, std::int32_t node) {
  return Send(client, node, kErrorCount, "", 0);
}

std::int32_t ReceiveGetErrorCount(NetClient* client, std::int32_t node, std::int32_t* count) {
  return Receive(client, node, kErrorCount, "%4 %4", 2, count);
}

std::int32_t SendGetNextError(NetClient* client, std::int32_t node) {
  // The request carries one flag byte, always 0xFF.
  std::uint8_t flag = 0xFF;
  return Send(client, node, kNextError, "%1", 1, &flag);
}

std::int32_t ReceiveGetNextError(NetClient* client, std::int32_t node, std::int32_t* error_code) {
  // The second word's meaning is not settled; it is read and ignored.
  std::int32_t unused = 0;
  // The error code is the third word, after the status and the ignored one.
  return Receive(client, node, kNextError, "%4 %4 %4", 3, &unused, error_code);
}

