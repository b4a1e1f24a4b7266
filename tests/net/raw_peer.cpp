/*
 * Plays the instrument's side of a connection byte by byte. Small helpers produce big-endian
 * fields and wrap them into frames; a FrameStream adds the running frame index from which the tags
 * are made, so frames must be written in the order they were built. A RawPeer listens and hands
 * out a PeerLink, which owns its socket. Waits for incoming data and connections are bounded by
 * kPatienceMs, and running out of time shows as a short read, a false result or an invalid link.
 */
#include "tests/net/raw_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "libzelk/net/net_protocol.h"

namespace net_test {

namespace {
constexpr int kPatienceMs = 10000;
}

Bytes Be16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

Bytes Be32(std::uint32_t v) {
  return Cat({Be16(static_cast<std::uint16_t>(v >> 16)), Be16(static_cast<std::uint16_t>(v))});
}

Bytes Be64(std::uint64_t v) {
  return Cat({Be32(static_cast<std::uint32_t>(v >> 32)), Be32(static_cast<std::uint32_t>(v))});
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Keeps the low 16 bits of the index, so frame 65536 has the same tag as frame 0.
std::uint16_t Tag(std::int32_t frame_index) {
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(frame_index) ^
                                    net_protocol::kTagMask);
}

// The length field has 16 bits, so a payload may hold at most 65535 bytes. Frame(3, Be32(0)) gives
// B6 03 00 04 followed by four zero bytes.
Bytes Frame(std::uint8_t node, const Bytes& payload) {
  return Cat({{net_protocol::kFrameMagic, node}, Be16(static_cast<std::uint16_t>(payload.size())),
              payload});
}

Bytes FrameStream::Raw(std::uint8_t node, const Bytes& payload) {
  ++frames_;
  return Frame(node, payload);
}

Bytes FrameStream::Header(std::uint8_t node, std::uint16_t flags, std::uint32_t code) {
  // The tag is taken before Raw counts the frame, so the first header carries index 0.
  return Raw(node, Cat({Be16(Tag(frames_)), Be16(flags), Be32(code)}));
}

Bytes FrameStream::Request(std::uint8_t node, std::uint32_t code, const Bytes& arguments) {
  Bytes header = Header(node, 1, code);
  return Cat({header, Raw(node, arguments)});
}

Bytes FrameStream::Reply(std::uint8_t node, std::uint32_t code) { return Header(node, 0, code); }

// An empty payload still goes out as a frame of length 0 and uses up an index, unlike the overload
// without payload.
Bytes FrameStream::Reply(std::uint8_t node, std::uint32_t code, const Bytes& payload) {
  Bytes header = Header(node, 1, code);
  return Cat({header, Raw(node, payload)});
}

PeerLink::~PeerLink() { Close(); }

PeerLink::PeerLink(PeerLink&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PeerLink& PeerLink::operator=(PeerLink&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Bytes PeerLink::Read(std::size_t count) {
  Bytes got(count);
  std::size_t have = 0;
  while (fd_ >= 0 && have < count) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kPatienceMs) <= 0) break;
    const ssize_t n = ::recv(fd_, got.data() + have, count - have, 0);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  got.resize(have);
  return got;
}

void PeerLink::Write(const Bytes& bytes) {
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

bool PeerLink::WaitClosed() {
  std::uint8_t byte;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, kPatienceMs) <= 0) return false;
    const ssize_t n = ::recv(fd_, &byte, 1, 0);
    // A reset counts as closed too, since recv then fails; bytes that arrive before are thrown
    // away.
    if (n <= 0) return true;
  }
}

Bytes PeerLink::ReadToEnd(bool* closed) {
  Bytes got;
  *closed = false;
  std::uint8_t chunk[4096];
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kPatienceMs) <= 0) break;
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      *closed = true;
      break;
    }
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

void PeerLink::Close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void PeerLink::Reset() {
  if (fd_ < 0) return;
  // Lingering for zero seconds makes close() discard unsent data and send a reset instead of the
  // normal shutdown.
  const linger at_once{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  Close();
}

RawPeer::RawPeer() { ::listen(address_.fd(), 16); }

std::string RawPeer::Endpoint(int node) const {
  return host() + " " + std::to_string(net_protocol::kPort) + " " + std::to_string(node);
}

PeerLink RawPeer::Accept() {
  pollfd p{address_.fd(), POLLIN, 0};
  if (::poll(&p, 1, kPatienceMs) <= 0) return PeerLink();
  // A failed accept gives -1, which makes the link invalid.
  return PeerLink(::accept4(address_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

bool RawPeer::HasPendingConnection() {
  pollfd p{address_.fd(), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

void RawPeer::LimitReceiveBuffer(int bytes) {
  // A listening socket hands its buffer size on to the connections it accepts.
  ::setsockopt(address_.fd(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

}  // namespace net_test
