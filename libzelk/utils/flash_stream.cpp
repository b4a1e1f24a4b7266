#include "libzelk/utils/flash_stream.h"

#include <cstring>

#include "libzelk/net/net.h"
#include "libzelk/utils/request_result.h"

namespace utils {

namespace {

// The send and receive wrappers of the three file requests.

// The byte count of a text sent as a byte array: with its terminating NUL, none for a null text.
std::int32_t TextCount(const char* text) {
  return text ? static_cast<std::int32_t>(std::strlen(text) + 1) : 0;
}

std::int32_t SendOpen(NetClient* client, std::int32_t node, std::int32_t slot, const char* name,
                      const char* mode) {
  std::int32_t name_count = TextCount(name);
  std::int32_t mode_count = TextCount(mode);
  return SendResult(net_send_operation(client, node, flash_request::kOpen, "%4 %a1 %a1", &slot,
                                       &name_count, &name, &mode_count, &mode),
                    5);
}

std::int32_t ReceiveStatus(NetClient* client, std::int32_t node, std::uint32_t request) {
  std::int32_t status = 0;
  const std::int32_t rc = net_receive_operation(client, &node, ~request, "%4", &status);
  return ReceiveResult(rc, 1, status);
}

std::int32_t SendRead(NetClient* client, std::int32_t node) {
  std::int32_t wanted = flashbuf::kChunkSize;
  return SendResult(net_send_operation(client, node, flash_request::kRead, "%4", &wanted), 1);
}

// Receives the next bytes of the file into `chunk` (kChunkSize bytes); `count` gets how many came.
// A longer array than the chunk is refused by the transport (kNetArrayTooLong).
std::int32_t ReceiveRead(NetClient* client, std::int32_t node, char* chunk, std::int32_t* count) {
  std::int32_t status = 0;
  std::int32_t received = flashbuf::kChunkSize;
  const std::int32_t rc = net_receive_operation(client, &node, ~flash_request::kRead, "%4 %a1",
                                                &status, &received, &chunk);
  // A reply without payload carries no bytes.
  *count = rc == 3 ? received : 0;
  return ReceiveResult(rc, 3, status);
}

std::int32_t SendClose(NetClient* client, std::int32_t node) {
  return SendResult(net_send_operation(client, node, flash_request::kClose, ""), 0);
}

}  // namespace

flashbuf::~flashbuf() {
  if (open_) close();
}

flashbuf* flashbuf::open(NetClient* client, std::int32_t node, std::int32_t slot, const char* name,
                         const char* mode) {
  if (open_) return nullptr;  // one file per stream: close the open one first
  // Zeroed once, so that the stream never hands out bytes that were never written.
  if (!chunk_) chunk_ = std::make_unique<char[]>(kChunkSize);
  setg(nullptr, nullptr, nullptr);

  std::int32_t rc = SendOpen(client, node, slot, name, mode);
  if (rc >= 0) rc = ReceiveStatus(client, node, flash_request::kOpen);
  status_ = rc < 0 ? rc : 0;
  if (rc < 0) return nullptr;

  client_ = client;
  node_ = node;
  open_ = true;
  readable_ = true;
  return this;
}

flashbuf* flashbuf::close() {
  // The chunk goes whatever the outcome; a file left marked open reads nothing more.
  setg(nullptr, nullptr, nullptr);
  chunk_.reset();
  readable_ = false;
  if (!open_) return nullptr;

  std::int32_t rc = SendClose(client_, node_);
  if (rc == 0) rc = ReceiveStatus(client_, node_, flash_request::kClose);
  if (rc < 0) {
    status_ = rc;
    return nullptr;
  }
  client_ = nullptr;
  node_ = -1;
  open_ = false;
  return this;
}

flashbuf::int_type flashbuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!open_ || !readable_ || !chunk_) return traits_type::eof();

  std::int32_t count = 0;
  std::int32_t rc = SendRead(client_, node_);
  if (rc == 0) rc = ReceiveRead(client_, node_, chunk_.get(), &count);
  if (rc < 0) return End(rc);
  if (count <= 0) return End(0);

  setg(chunk_.get(), chunk_.get(), chunk_.get() + count);
  return traits_type::to_int_type(*gptr());
}

flashbuf::int_type flashbuf::overflow(int_type) { return traits_type::eof(); }

flashbuf::int_type flashbuf::End(std::int32_t status) {
  if (status < 0) status_ = status;
  readable_ = false;
  setg(nullptr, nullptr, nullptr);
  return traits_type::eof();
}

iflashstream::iflashstream() : std::istream(nullptr) { rdbuf(&buffer_); }

flashbuf* iflashstream::open(NetClient* client, std::int32_t node, std::int32_t slot,
                             const char* name) {
  return buffer_.open(client, node, slot, name, "r");
}

}  // namespace utils
