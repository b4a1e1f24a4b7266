/*
 * Keeps a growable bit image in 32-bit words and tracks which stretch of them changed. Bit writes
 * and mask combinations read a word, compute its new value and store it through SetWord, the one
 * place that grows the vector and widens the range. The range keeps widening until MarkUnchanged
 * resets it.
 */
#include "libzelk/utils/bit_mask.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::int32_t kBitsPerWord = 32;

// Needs a non-negative bit, since a negative remainder would be an invalid shift count. Bit 37
// gives 1 << 5, or 0x20.
std::uint32_t BitInWord(std::int32_t bit) { return std::uint32_t{1} << (bit % kBitsPerWord); }

}  // namespace

BitMask::BitMask(std::uint32_t initialWord) : words_{initialWord} {}

std::uint32_t BitMask::GetWord(std::int32_t index) const {
  if (index < 0 || index >= WordCount()) return 0;
  return words_[static_cast<std::size_t>(index)];
}

// Unchanged words in between count too: changes to words 2 and 5 give 4.
std::int32_t BitMask::ChangedWordCount() const {
  if (first_changed_ < 0 || last_changed_ < first_changed_) return 0;
  return last_changed_ - first_changed_ + 1;
}

std::int32_t BitMask::BitCapacity() const { return WordCount() * kBitsPerWord; }

std::int32_t BitMask::CountSetBits() const {
  std::int32_t count = 0;
  for (std::uint32_t word : words_) count += std::popcount(word);
  return count;
}

bool BitMask::TestBit(std::int32_t bit) const {
  // Without this check bit -1 would select word 0, because integer division rounds toward zero.
  if (bit < 0) return false;
  return (GetWord(bit / kBitsPerWord) & BitInWord(bit)) != 0;
}

void BitMask::MarkUnchanged() {
  first_changed_ = -1;
  last_changed_ = -1;
}

void BitMask::WidenChangedRange(std::int32_t index) {
  first_changed_ = first_changed_ < 0 ? index : std::min(first_changed_, index);
  last_changed_ = last_changed_ < 0 ? index : std::max(last_changed_, index);
}

void BitMask::SetWord(std::int32_t index, std::uint32_t value) {
  if (index < 0) return;
  if (index < WordCount()) {
    std::uint32_t& word = words_[static_cast<std::size_t>(index)];
    if (word == value) return;
    WidenChangedRange(index);
    word = value;
    return;
  }
  // Growing: every appended word counts as changed, even a zero one, so that a sender covers the
  // whole new stretch.
  if (first_changed_ < 0) first_changed_ = WordCount();
  // An appended index lies past every existing word, so it needs no comparison with the old last
  // one.
  last_changed_ = index;
  // Pads up to index so that push_back lands exactly there: with 2 words and index 4, words 2 and
  // 3 become zero, value becomes word 4, and an unchanged mask gets the range 2 to 4.
  words_.resize(static_cast<std::size_t>(index), 0);
  words_.push_back(value);
}

void BitMask::SetWords(std::span<const std::uint32_t> words) {
  for (std::size_t i = 0; i < words.size(); ++i) SetWord(static_cast<std::int32_t>(i), words[i]);
}

void BitMask::Assign(const BitMask& other) {
  if (&other == this) return;
  SetWords(other.words_);
}

void BitMask::SetBit(std::int32_t bit) {
  if (bit < 0) return;
  const std::int32_t index = bit / kBitsPerWord;
  SetWord(index, GetWord(index) | BitInWord(bit));
}

void BitMask::ClearBit(std::int32_t bit) {
  if (bit < 0) return;
  const std::int32_t index = bit / kBitsPerWord;
  SetWord(index, GetWord(index) & ~BitInWord(bit));
}

void BitMask::WriteBit(std::int32_t bit, bool value) {
  if (value) {
    SetBit(bit);
  } else {
    ClearBit(bit);
  }
}

void BitMask::AndNot(const BitMask& other) {
  const std::int32_t common = std::min(WordCount(), other.WordCount());
  for (std::int32_t i = 0; i < common; ++i) SetWord(i, GetWord(i) & ~other.GetWord(i));
}

void BitMask::Majority(const BitMask& a, const BitMask& b) {
  // With own 0110, a 0101 and b 0011, b & own is 0010 and a & (b | own) is 0101, which together
  // give 0111.
  for (std::int32_t i = 0; i < WordCount(); ++i) {
    const std::uint32_t own = GetWord(i);
    const std::uint32_t ai = a.GetWord(i);
    const std::uint32_t bi = b.GetWord(i);
    SetWord(i, (bi & own) | (ai & (bi | own)));
  }
}
