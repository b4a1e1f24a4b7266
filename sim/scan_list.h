// A module's scan list as the instrument receives it: 32-bit scan words uploaded in chunks, each
// entry word and repeat word carrying a 4-bit rolling sequence tag.
//
// Scan word: bits 31-28 tag, 27-24 zero, 23-16 index field, 15-8 count field, 7 zero,
// 6 header only, 5 flag A, 4 flag B, 3-2 flag D (both bits), 1-0 flag C (both bits).
//  - count field > 0, bit 6 clear: an entry followed by `count` untagged data words;
//  - count field > 0, bit 6 set: an entry that describes data words but carries none;
//  - count field 0, bit 5 clear: a repeat word standing for (index field + 1) unchanged steps;
//  - count field 0, bit 5 set: a single unchanged last step (index field 0).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sim {

// The tag that follows `tag` (a 4-bit shift register of period 15; a list starts at 15).
constexpr std::uint8_t NextScanTag(std::uint8_t tag) {
  return static_cast<std::uint8_t>(((tag << 1) & 15) | (((tag >> 2) ^ (tag >> 3)) & 1));
}

inline constexpr std::uint8_t kFirstScanTag = 15;

struct ScanEntry {
  enum class Kind { kData, kHeaderOnly, kRepeat, kLastStep };
  Kind kind = Kind::kData;
  std::uint8_t tag = 0;
  std::uint8_t index = 0;  // first data word index; for a repeat word, steps minus one
  std::uint8_t count = 0;  // data words described
  bool a = false, b = false, c = false, d = false;
  std::vector<std::uint32_t> data;  // the data words that followed (kData only)

  // Scan steps the entry stands for.
  int steps() const { return kind == Kind::kRepeat ? index + 1 : 1; }
  bool operator==(const ScanEntry&) const = default;
};

class ScanList {
 public:
  // Decodes a chunk and appends it to the list. Returns 0, or the instrument status for a word
  // out of sequence (0x80008013) or malformed (0x8000800F); after a failure the list refuses
  // further chunks with the same status until it is cleared.
  std::int32_t Append(std::span<const std::uint32_t> chunk);
  void Clear();

  const std::vector<ScanEntry>& entries() const { return entries_; }
  const std::vector<std::uint32_t>& words() const { return words_; }  // as received
  std::int32_t failure() const { return failure_; }
  int steps() const;
  // True while the last entry still awaits some of its data words.
  bool incomplete() const { return data_left_ > 0; }

 private:
  std::int32_t Fail(std::int32_t status) { return failure_ = status; }

  std::vector<ScanEntry> entries_;
  std::vector<std::uint32_t> words_;
  std::uint8_t next_tag_ = kFirstScanTag;
  std::size_t data_left_ = 0;  // data words still due for the last entry
  std::int32_t failure_ = 0;
};

}  // namespace sim
