/*
 * Decodes uploaded scan words into entries, one word at a time. The tag due next and the count of
 * data words still owed live in the object, so a chunk may end in the middle of an entry and the
 * next one carries on there. The first bad word latches its status, which then answers each later
 * chunk until Clear.
 */
#include "sim/scan_list.h"

#include <cstdio>
#include <utility>

namespace sim {

namespace {

constexpr std::int32_t kOutOfSync = static_cast<std::int32_t>(0x80008013);
constexpr std::int32_t kBadFormat = static_cast<std::int32_t>(0x8000800F);

constexpr std::uint32_t kReservedBits = 0x0F000080;  // bits 27-24 and 7
constexpr std::uint32_t kHeaderOnly = 1u << 6;
constexpr std::uint32_t kFlagA = 1u << 5;
constexpr std::uint32_t kFlagB = 1u << 4;

}  // namespace

std::int32_t ScanList::Append(std::span<const std::uint32_t> chunk) {
  if (failure_) return failure_;
  for (std::uint32_t word : chunk) {
    words_.push_back(word);
    // Data words carry no tag, so they are taken before any field is decoded and leave next_tag_
    // alone.
    if (data_left_ > 0) {
      entries_.back().data.push_back(word);
      --data_left_;
      continue;
    }

    ScanEntry e;
    e.tag = static_cast<std::uint8_t>(word >> 28);
    e.index = static_cast<std::uint8_t>(word >> 16);
    e.count = static_cast<std::uint8_t>(word >> 8);
    e.a = word & kFlagA;
    e.b = word & kFlagB;
    const unsigned d = (word >> 2) & 3, c = word & 3;
    e.c = c != 0;
    e.d = d != 0;

    // The tag is checked before the format, so a word wrong in both reports kOutOfSync.
    if (e.tag != next_tag_) {
      std::fprintf(stderr, "zelk-sim: scan word 0x%08X at %zu carries tag %u where %u was due\n",
                   word, words_.size() - 1, unsigned{e.tag}, unsigned{next_tag_});
      return Fail(kOutOfSync);
    }
    const bool header_only = word & kHeaderOnly;
    const bool malformed = (word & kReservedBits) || c == 1 || c == 2 || d == 1 || d == 2 ||
                           (e.count == 0 && header_only) || (e.count == 0 && e.a && e.index);
    if (malformed) {
      std::fprintf(stderr, "zelk-sim: malformed scan word 0x%08X at %zu\n", word,
                   words_.size() - 1);
      return Fail(kBadFormat);
    }
    // Repeat words advance the tag too, data words do not: the first tags due are 15, 14, 12, 8,
    // 1.
    next_tag_ = NextScanTag(next_tag_);

    if (e.count > 0) {
      e.kind = header_only ? ScanEntry::Kind::kHeaderOnly : ScanEntry::Kind::kData;
      if (!header_only) data_left_ = e.count;
    } else {
      e.kind = e.a ? ScanEntry::Kind::kLastStep : ScanEntry::Kind::kRepeat;
    }
    entries_.push_back(std::move(e));
  }
  return 0;
}

void ScanList::Clear() { *this = ScanList{}; }

int ScanList::steps() const {
  int total = 0;
  for (const ScanEntry& e : entries_) total += e.steps();
  return total;
}

}  // namespace sim
