/*
 * Converts between in-memory values and the big-endian bytes of frames, operation headers and
 * payloads. Writer appends to one growing buffer and returns itself so calls can be chained;
 * Reader walks a span with a single advancing position, so fields must be read in exactly the
 * order they were written. Strings and arrays share one layout, a 32-bit element count followed by
 * the elements. Malformed input ends in a DecodeError, while an oversized outgoing payload is a
 * std::length_error.
 */
#include "sim/wire.h"

#include <bit>
#include <cstdio>
#include <utility>

namespace sim {

namespace {

// The width is the minimum number of digits, padded with zeros: value 10 with width 2 gives
// "0x0A".
std::string Hex(unsigned value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", width, value);
  return buf;
}

}  // namespace

FrameHeader ParseFrameHeader(std::span<const std::uint8_t, kFrameHeaderSize> raw) {
  if (raw[0] != net_protocol::kFrameMagic) {
    throw DecodeError("frame magic " + Hex(raw[0], 2) + " instead of " +
                      Hex(net_protocol::kFrameMagic, 2));
  }
  // High byte first: bytes 0x01 and 0x2C give 0x012C, a length of 300.
  const auto word = static_cast<std::uint16_t>(raw[2] << 8 | raw[3]);
  if (word & kLengthReservedBit) {
    throw DecodeError("frame length word " + Hex(word, 4) + " has bit 15 set");
  }
  return FrameHeader{raw[1], word};
}

// ---- Writer ----

Writer& Writer::U8(std::uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

Writer& Writer::U16(std::uint16_t v) {
  bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  bytes_.push_back(static_cast<std::uint8_t>(v));
  return *this;
}

Writer& Writer::U32(std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
  return *this;
}

Writer& Writer::U64(std::uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
  return *this;
}

Writer& Writer::F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
Writer& Writer::F64(double v) { return U64(std::bit_cast<std::uint64_t>(v)); }

// Notes the offset at which the count is about to be written, before U32 moves the end of the
// buffer, so array_counts_ holds the position of each count field.
Writer& Writer::Count(std::size_t n) {
  array_counts_.push_back(bytes_.size());
  return U32(static_cast<std::uint32_t>(n));
}

Writer& Writer::Bytes1(std::span<const std::uint8_t> data) {
  Count(data.size());
  return Raw(data);
}

// The count includes the terminating NUL: "AB" becomes 00 00 00 03 41 42 00, and an empty text
// still has a count of 1.
Writer& Writer::Text(std::string_view text) {
  Count(text.size() + 1);
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  bytes_.push_back(0);
  return *this;
}

Writer& Writer::Array4(std::span<const std::uint32_t> data) {
  Count(data.size());
  for (auto v : data) U32(v);
  return *this;
}

Writer& Writer::Array8(std::span<const std::uint64_t> data) {
  Count(data.size());
  for (auto v : data) U64(v);
  return *this;
}

Writer& Writer::Raw(std::span<const std::uint8_t> data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

// ---- Reader ----

std::span<const std::uint8_t> Reader::Take(std::size_t n) {
  // Comparing with what is left, rather than adding n to pos_, cannot overflow. A refused read
  // throws before pos_ moves.
  if (n > remaining()) {
    throw DecodeError("payload ends after " + std::to_string(data_.size()) + " bytes; " +
                      std::to_string(n) + " more were expected at offset " + std::to_string(pos_));
  }
  auto out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

std::uint8_t Reader::U8() { return Take(1)[0]; }

std::uint16_t Reader::U16() {
  auto b = Take(2);
  return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

std::uint32_t Reader::U32() {
  auto b = Take(4);
  // Each byte is widened to unsigned 32 bits first; as a promoted int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

std::uint64_t Reader::U64() {
  // The high half is read in its own statement because the operands of | have no fixed evaluation
  // order, and two U32 calls in one expression could swap the halves.
  std::uint64_t v = U32();
  return v << 32 | U32();
}

float Reader::F32() { return std::bit_cast<float>(U32()); }
double Reader::F64() { return std::bit_cast<double>(U64()); }

// Reads an array count and checks it against what the payload still holds, so a bad count
// never makes us allocate more than the payload's size.
std::size_t Reader::Count(std::size_t element_size) {
  const std::int32_t count = I32();
  // Must come before the cast to size_t, which would turn a negative count into a huge one.
  if (count < 0) throw DecodeError("negative array count " + std::to_string(count));
  // Dividing avoids the overflow that count * element_size could cause. With 10 bytes left and
  // 4-byte elements, 10 / 4 = 2, so a count of 2 passes and 3 is refused.
  if (static_cast<std::size_t>(count) > remaining() / element_size) {
    throw DecodeError("array count " + std::to_string(count) + " exceeds the " +
                      std::to_string(remaining()) + " bytes left in the payload");
  }
  return static_cast<std::size_t>(count);
}

Bytes Reader::Bytes1() {
  auto b = Take(Count(1));
  return Bytes(b.begin(), b.end());
}

std::string Reader::Text() {
  auto b = Take(Count(1));
  std::string text(b.begin(), b.end());
  // The text ends at the first NUL, though all counted bytes are consumed. Without a NUL the whole
  // run is kept, and a count of 0 gives an empty string.
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

std::vector<std::uint32_t> Reader::Array4() {
  std::vector<std::uint32_t> out(Count(4));
  for (auto& v : out) v = U32();
  return out;
}

std::vector<std::uint64_t> Reader::Array8() {
  std::vector<std::uint64_t> out(Count(8));
  for (auto& v : out) v = U64();
  return out;
}

// ---- frames ----

void AppendFrame(Bytes& out, std::uint8_t node, std::span<const std::uint8_t> payload) {
  // Checked before anything is appended, so a refused payload leaves the frames already in out
  // untouched.
  if (payload.size() > kMaxPayload) {
    throw std::length_error("frame payload of " + std::to_string(payload.size()) +
                            " bytes exceeds " + std::to_string(kMaxPayload));
  }
  out.push_back(net_protocol::kFrameMagic);
  out.push_back(node);
  out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

Bytes EncodeOperationHeader(const OperationHeader& header) {
  Writer w;
  w.U16(header.tag).U16(header.flags).U32(header.code);
  return std::move(w.bytes());
}

OperationHeader DecodeOperationHeader(std::span<const std::uint8_t> payload) {
  // The size must match exactly: trailing bytes are refused just as a short header is, so callers
  // pass only the header's own bytes.
  if (payload.size() != kOperationHeaderSize) {
    throw DecodeError("operation header of " + std::to_string(payload.size()) +
                      " bytes instead of " + std::to_string(kOperationHeaderSize));
  }
  Reader r(payload);
  OperationHeader h;
  h.tag = r.U16();
  h.flags = r.U16();
  h.code = r.U32();
  return h;
}

}  // namespace sim
