// A plain TCP client for poking the simulated instrument byte by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/wire.h"

namespace sim_test {

using sim::Bytes;

// A reply as it came off the wire, undecoded beyond the frame headers.
struct RawReply {
  std::uint8_t magic = 0;
  std::uint8_t node = 0;
  std::uint16_t length_word = 0;
  Bytes header;   // header frame payload
  Bytes payload;  // payload frame payload (empty when none followed)
  std::uint16_t tag() const;
  std::uint16_t flags() const;
  std::uint32_t code() const;
  std::int32_t status() const;  // first word of the payload
};

class RawLink {
 public:
  explicit RawLink(const std::string& address);
  ~RawLink();
  RawLink(const RawLink&) = delete;
  RawLink& operator=(const RawLink&) = delete;

  void Send(std::span<const std::uint8_t> bytes);
  // Ends our side of the stream, as a peer that stops in the middle of a frame would.
  void CloseWriteSide();

  // Queues (or sends) one well-formed request, tagged from this link's own sent-frame count.
  Bytes Encode(std::uint8_t node, std::uint32_t code, std::span<const std::uint8_t> args = {});
  void Request(std::uint8_t node, std::uint32_t code, std::span<const std::uint8_t> args = {});

  // Reads exactly n bytes; fewer when the peer closes or nothing comes within the time-out.
  Bytes Read(std::size_t n);
  // Reads one reply: a header frame and, when its flags announce one, a payload frame.
  RawReply ReadReply();
  // One request and its reply, whose code must be the request's complement.
  RawReply Ask(std::uint8_t node, std::uint32_t code, std::span<const std::uint8_t> args = {});
  // True when the peer closes the link (end of stream) before any further byte arrives.
  bool ClosedByPeer();
  // True when no byte arrives within `ms`.
  bool Silent(int ms);

 private:
  int fd_ = -1;
  std::int64_t sent_ = 0;
};

// Request codes, written out here rather than taken from the code under test.
inline constexpr std::uint32_t kOpenSlot = 0x7FFF0001;
inline constexpr std::uint32_t kCloseSlot = 0x7FFF0002;
inline constexpr std::uint32_t kModuleType = 0x7FFF0003;
inline constexpr std::uint32_t kIdentification = 0x7FFF0005;
inline constexpr std::uint32_t kSlotDescription = 0x7FFF0006;
inline constexpr std::uint32_t kInUse = 0x7FFF0007;
inline constexpr std::uint32_t kNextError = 0x7FFF000A;
inline constexpr std::uint32_t kErrorCount = 0x7FFF000C;
inline constexpr std::uint32_t kScanListChunk = 0x7FFF0012;
inline constexpr std::uint32_t kClearScanList = 0x7FFF0013;
inline constexpr std::uint32_t kFileOpen = 6, kFileRead = 7, kFileClose = 9;

// Tag for a frame count, written out here rather than taken from the code under test.
inline std::uint16_t Tag(int count) { return static_cast<std::uint16_t>(count ^ 0x3C96); }

// A 32-bit big-endian number as bytes.
Bytes Be32(std::uint32_t v);

// The index-th 32-bit word of a payload, signed.
std::int32_t WordAt(const Bytes& payload, std::size_t index);

}  // namespace sim_test
