// The simulated instrument's side of the remote-call link: frames, the operation header and the
// big-endian fields of the pack items. Written for the instrument end; it shares nothing with the
// driver's transport but the constants in net_protocol.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/net/net_protocol.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kFrameHeaderSize = 4;
inline constexpr std::size_t kOperationHeaderSize = 8;
inline constexpr std::uint16_t kLengthMask = 0x7FFF;
inline constexpr std::uint16_t kLengthReservedBit = 0x8000;
inline constexpr std::size_t kMaxPayload = kLengthMask;

// Sequence tag of the frame with the given per-connection count.
constexpr std::uint16_t TagFor(std::int64_t frame_count) {
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(frame_count) & 0xFFFF) ^
                                    net_protocol::kTagMask);
}

// The 4 bytes in front of every frame.
struct FrameHeader {
  std::uint8_t node = 0;
  std::uint16_t length = 0;  // payload bytes, 0..0x7FFF
};

// The "%2 %2 %4" payload of a header frame.
struct OperationHeader {
  std::uint16_t tag = 0;
  std::uint16_t flags = 0;
  std::uint32_t code = 0;
};

// Received bytes that cannot be decoded: a bad frame header, or a payload that ends early or
// holds an impossible count.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes a received frame header; refuses a wrong magic and a length with bit 15 set.
FrameHeader ParseFrameHeader(std::span<const std::uint8_t, kFrameHeaderSize> raw);

// Appends big-endian pack items to a payload.
class Writer {
 public:
  Writer& U8(std::uint8_t v);
  Writer& U16(std::uint16_t v);
  Writer& U32(std::uint32_t v);
  Writer& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  Writer& U64(std::uint64_t v);
  Writer& F32(float v);
  Writer& F64(double v);

  // "%a1": a 32-bit count and the bytes.
  Writer& Bytes1(std::span<const std::uint8_t> data);
  // "%a1" holding a text and its terminating NUL.
  Writer& Text(std::string_view text);
  // "%a4" and "%a8".
  Writer& Array4(std::span<const std::uint32_t> data);
  Writer& Array8(std::span<const std::uint64_t> data);

  // Raw bytes without a count.
  Writer& Raw(std::span<const std::uint8_t> data);

  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  // Offsets of the count words of the arrays written so far.
  const std::vector<std::size_t>& array_counts() const { return array_counts_; }

 private:
  Writer& Count(std::size_t n);

  Bytes bytes_;
  std::vector<std::size_t> array_counts_;
};

// Reads big-endian pack items from a payload; throws DecodeError when the payload runs short.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::uint64_t U64();
  float F32();
  double F64();

  // "%a1" as bytes, and as a text cut at its first NUL.
  Bytes Bytes1();
  std::string Text();
  // "%a4" and "%a8".
  std::vector<std::uint32_t> Array4();
  std::vector<std::uint64_t> Array8();

  std::size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return remaining() == 0; }

 private:
  std::span<const std::uint8_t> Take(std::size_t n);
  std::size_t Count(std::size_t element_size);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Appends one frame (header and payload) to out. A payload above 0x7FFF bytes is a programming
// error of a handler and throws std::length_error.
void AppendFrame(Bytes& out, std::uint8_t node, std::span<const std::uint8_t> payload);

// The 8-byte payload of a header frame.
Bytes EncodeOperationHeader(const OperationHeader& header);
OperationHeader DecodeOperationHeader(std::span<const std::uint8_t> payload);

}  // namespace sim
