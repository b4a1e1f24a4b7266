// A scripted stand-in for the instrument's end of the link: a listening socket on a loopback
// address of its own, and links that read and write exact bytes. Tests run the peer's script on a
// thread of its own while the client under test runs on the test's thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/loopback.h"

namespace net_test {

using Bytes = std::vector<std::uint8_t>;

Bytes Be16(std::uint16_t value);
Bytes Be32(std::uint32_t value);
Bytes Be64(std::uint64_t value);
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Text(const std::string& text);  // the characters, without a terminating zero

// The sequence tag of a frame with the given index on its connection.
std::uint16_t Tag(std::int32_t frame_index);

// A frame: magic 0xB6, node id, big-endian length, payload.
Bytes Frame(std::uint8_t node, const Bytes& payload);

// Counts the frames one end of a connection sends and builds its operations with the right tags.
class FrameStream {
 public:
  // A request: header frame (tag, flags 1, code) and argument frame.
  Bytes Request(std::uint8_t node, std::uint32_t code, const Bytes& arguments = {});
  // A reply without payload frame (flags 0).
  Bytes Reply(std::uint8_t node, std::uint32_t code);
  // A reply with a payload frame (flags 1).
  Bytes Reply(std::uint8_t node, std::uint32_t code, const Bytes& payload);
  // A header frame with the given fields and the next tag.
  Bytes Header(std::uint8_t node, std::uint16_t flags, std::uint32_t code);
  // Any frame, counted.
  Bytes Raw(std::uint8_t node, const Bytes& payload);

  std::int32_t frames() const { return frames_; }

 private:
  std::int32_t frames_ = 0;
};

// One accepted connection.
class PeerLink {
 public:
  explicit PeerLink(int fd = -1) : fd_(fd) {}
  ~PeerLink();
  PeerLink(PeerLink&& other) noexcept;
  PeerLink& operator=(PeerLink&& other) noexcept;
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;

  bool valid() const { return fd_ >= 0; }
  // Reads exactly `count` bytes; fewer when the client closes or 10 s pass.
  Bytes Read(std::size_t count);
  void Write(const Bytes& bytes);
  // True once the client has closed its end (waits up to 10 s).
  bool WaitClosed();
  // Everything the client sends until it closes its end, or until 10 s pass without a byte;
  // `closed` tells which.
  Bytes ReadToEnd(bool* closed);
  void Close();
  // Closes with a reset, as a mainframe that is switched off or drops the link would.
  void Reset();

 private:
  int fd_;
};

class RawPeer {
 public:
  RawPeer();
  const std::string& host() const { return address_.text(); }
  // "host 7117 node"
  std::string Endpoint(int node) const;
  // The next connection from a client; an invalid link when none comes within 10 s.
  PeerLink Accept();
  // Whether a client connection is waiting to be accepted (looks without waiting).
  bool HasPendingConnection();
  // Shrinks the receive buffer of the links accepted from now on (call it before the client
  // connects), so that a peer that does not read stalls the client after a few kilobytes.
  void LimitReceiveBuffer(int bytes);

 private:
  testing_support::LoopbackAddress address_;
};

}  // namespace net_test
