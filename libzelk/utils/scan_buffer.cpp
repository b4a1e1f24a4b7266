/*
 * Packs scan steps into 32-bit words, collects them in a fixed buffer and sends them to the bound
 * node in chunks while the list is still being built. AddRelayWords and AddHeaderOnlyEntry first
 * write out the pending run of unchanged steps, so words leave in step order; Write calls
 * SendChunk when space runs out. Bind must come before the first chunk is sent. Flush must come
 * before TakeChunksSent, or the last chunk's reply goes uncounted and ReadScanListReplies does not
 * read it.
 */
#include "libzelk/utils/scan_buffer.h"

#include <algorithm>
#include <cstring>

#include "libzelk/net/request.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/module_requests.h"

namespace utils {

// ---- buffer ----------------------------------------------------------------------------------

buffer::~buffer() = default;

std::int32_t buffer::Write(const void* bytes, std::size_t length) {
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
  total_ += length;
  const auto* from = static_cast<const std::uint8_t*>(bytes);

  // With 100 bytes buffered and 20000 to add at a capacity of 8192, the 100 leave first, then two
  // chunks of 8192, and 3616 bytes stay buffered. A buffer that has just become exactly full is
  // sent only by the next non-empty write or by Flush.
  if (capacity_ - used_ < length) {
    const std::int32_t rc = SendChunk(bytes_.get(), used_);
    used_ = 0;
    if (rc < 0) return rc;
    // Whole chunks need no copy: they leave straight from the caller's bytes.
    while (length > capacity_) {
      const std::int32_t sent = SendChunk(from, capacity_);
      if (sent < 0) return sent;
      from += capacity_;
      length -= capacity_;
    }
  }
  if (length > 0) std::memcpy(bytes_.get() + used_, from, length);
  used_ += length;
  return 0;
}

std::int32_t buffer::Flush() {
  if (used_ == 0) return 0;
  const std::int32_t rc = SendChunk(bytes_.get(), used_);
  used_ = 0;
  return rc < 0 ? rc : 0;
}

// ---- scanBuffer ------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kHeaderOnlyBit = 1u << 6;
constexpr std::uint32_t kFlagABit = 1u << 5;
constexpr std::uint32_t kFlagBBit = 1u << 4;
constexpr std::uint32_t kFlagDBits = 3u << 2;
constexpr std::uint32_t kFlagCBits = 3u;

// The next tag of the 4-bit shift register (period 15).
constexpr std::uint8_t NextTag(std::uint8_t tag) {
  // Shifts left and feeds the XOR of the two top bits into bit 0: 15, 14, 12, 8, 1 and so on. Zero
  // would map to itself, but a start at 15 never reaches it.
  return static_cast<std::uint8_t>(((tag << 1) & 15) | (((tag >> 2) ^ (tag >> 3)) & 1));
}

bool FieldsFit(std::int32_t first, std::int32_t count) {
  return first <= scanBuffer::kMaxField && count <= scanBuffer::kMaxField;
}

std::uint32_t FlagBits(bool a, bool b, bool c, bool d) {
  return (a ? kFlagABit : 0) | (b ? kFlagBBit : 0) | (d ? kFlagDBits : 0) | (c ? kFlagCBits : 0);
}

// The fields are not masked, so an index or count above 255 would spill into the neighbouring
// bits; callers check with FieldsFit or pass at most 255.
std::uint32_t Fields(std::uint32_t tag, std::uint32_t index, std::uint32_t count) {
  return tag << 28 | index << 16 | count << 8;
}

}  // namespace

std::int32_t scanBuffer::TakeChunksSent() {
  const std::int32_t n = chunks_sent_;
  chunks_sent_ = 0;
  return n;
}

std::uint32_t scanBuffer::TakeTag() {
  const std::uint8_t tag = tag_;
  tag_ = NextTag(tag_);
  return tag;
}

std::int32_t scanBuffer::WriteWord(std::uint32_t word) { return Write(&word, sizeof word); }

std::int32_t scanBuffer::WriteEntryWord(std::int32_t first, std::int32_t count, bool header_only,
                                        bool a, Flags flags) {
  const std::uint32_t word =
      Fields(TakeTag(), static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count)) |
      (header_only ? kHeaderOnlyBit : 0) | FlagBits(a, flags.b, flags.c, flags.d);
  return WriteWord(word);
}

std::int32_t scanBuffer::WritePendingRun() {
  if (run_ < 0) return 0;
  const std::int32_t r = run_;
  // Cleared before the words go out, so a failed send does not leave the run to be written a
  // second time.
  run_ = -1;
  const std::uint32_t flags = FlagBits(false, run_flags_.b, run_flags_.c, run_flags_.d);
  // Each repeat word stands for its index field + 1 steps, so r + 1 steps take floor(r / 256)
  // words of 256 and one of the remainder.
  for (std::int32_t i = 0; i < r / 256; ++i) {
    const std::int32_t rc = WriteWord(Fields(TakeTag(), 255, 0) | flags);
    if (rc < 0) return rc;
  }
  // For 600 steps r is 599: two words with index 255 cover 512 steps and this one, with index 87,
  // covers the other 88.
  return WriteWord(Fields(TakeTag(), static_cast<std::uint32_t>(r % 256), 0) | flags);
}

std::int32_t scanBuffer::AddRelayWords(std::int32_t first, std::int32_t count,
                                       const std::uint32_t* words, bool a, bool b, bool c, bool d) {
  if (first < 0 || count <= 0 || words == nullptr) return 0;
  if (!FieldsFit(first, count)) return kNetSizeNotSupported;
  ++steps_;
  std::int32_t rc = WritePendingRun();
  if (rc == 0) rc = WriteEntryWord(first, count, false, a, {b, c, d});
  // Word by word, so that every chunk but the last is exactly full.
  for (std::int32_t i = 0; rc == 0 && i < count; ++i) rc = WriteWord(words[i]);
  return rc;
}

std::int32_t scanBuffer::AddHeaderOnlyEntry(std::int32_t first, std::int32_t count, bool a, bool b,
                                            bool c, bool d) {
  if (first < 0 || count <= 0) return 0;
  if (!FieldsFit(first, count)) return kNetSizeNotSupported;
  ++steps_;
  std::int32_t rc = WritePendingRun();
  if (rc == 0) rc = WriteEntryWord(first, count, true, a, {b, c, d});
  return rc;
}

std::int32_t scanBuffer::AddUnchangedSteps(std::int32_t n, bool a, bool b, bool c, bool d) {
  if (n < 0) return 0;
  steps_ += n + 1;
  const Flags flags{b, c, d};
  if (run_ >= 0 && !(flags == run_flags_)) {
    const std::int32_t rc = WritePendingRun();
    if (rc < 0) return rc;
  }
  if (run_ < 0) {
    run_ = n;
    run_flags_ = flags;
  } else {
    // run_ holds a length minus one, so a run of 3 steps (run_ 2) joined by n = 1, two more steps,
    // becomes 4, a run of 5.
    run_ += n + 1;
  }
  if (!a) return 0;

  // The last step of the list carries A on a word of its own.
  --run_;
  // A run of one step drops to -1 and writes nothing here, leaving only the flagged word; a run of
  // 5 gives a repeat word for 4 steps first.
  const std::int32_t rc = WritePendingRun();
  if (rc < 0) return rc;
  return WriteWord(Fields(TakeTag(), 0, 0) | FlagBits(true, b, c, d));
}

std::int32_t scanBuffer::Flush() {
  const std::int32_t rc = WritePendingRun();
  if (rc < 0) return rc;
  return buffer::Flush();
}

std::int32_t scanBuffer::SendChunk(const void* bytes, std::size_t length) {
  const net::Words words{bytes, static_cast<std::int32_t>(length / sizeof(std::uint32_t))};
  const std::int32_t rc = net::Send({client_, node_}, request::kScanListChunk, words);
  if (rc < 0) return rc;
  ++chunks_sent_;
  return 0;
}

std::int32_t ReadScanListReplies(NetClient* client, std::int32_t n) {
  std::int32_t result = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // Reading goes on after a failure, so that replies to later chunks are not left behind for the
    // next request.
    Keep(&result, net::Receive({client, -1}, request::kScanListChunk));
  }
  return result;
}

}  // namespace utils
