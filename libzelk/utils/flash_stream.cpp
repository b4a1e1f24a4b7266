#include "libzelk/utils/flash_stream.h"

#include "libzelk/net/request.h"
#include "libzelk/utils/module_requests.h"

namespace utils {

flashbuf::~flashbuf() {
  if (open_) close();
}

flashbuf* flashbuf::open(NetClient* client, std::int32_t node, std::int32_t slot, const char* name,
                         const char* mode) {
  if (open_) return nullptr;  // one file per stream: close the open one first
  // Zeroed once, so that the stream never hands out bytes that were never written.
  if (!chunk_) chunk_ = std::make_unique<char[]>(kChunkSize);
  setg(nullptr, nullptr, nullptr);

  const std::int32_t rc = net::Ask({client, node}, request::kFileOpen, slot, name, mode);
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

  const std::int32_t rc = net::Ask({client_, node_}, request::kFileClose);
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

  // A longer array than the chunk is refused by the transport (kNetArrayTooLong); a reply without
  // payload carries no bytes.
  net::Bytes bytes{chunk_.get(), kChunkSize};
  const std::int32_t rc = net::Ask({client_, node_}, request::kFileRead, kChunkSize, &bytes);
  if (rc < 0) return End(rc);
  if (bytes.count <= 0) return End(0);

  setg(chunk_.get(), chunk_.get(), chunk_.get() + bytes.count);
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
