// An image of numbered relays, channels or digital lines: bit n stands for item n. Besides its bits
// the mask remembers the stretch of words that changed since it was last marked unchanged, so that
// only that stretch has to be sent to the instrument or packed into a scan list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class BitMask {
 public:
  // Empty and unchanged.
  BitMask() = default;
  // One word holding initialWord, unchanged.
  explicit BitMask(std::uint32_t initialWord);

  // The words, for packing and sending. Bit n lives in word n / 32 at position n % 32.
  const std::vector<std::uint32_t>& GetWords() const { return words_; }
  // Word index; 0 past the end (and for a negative index).
  std::uint32_t GetWord(std::int32_t index) const;
  std::int32_t WordCount() const { return static_cast<std::int32_t>(words_.size()); }

  // First changed word index, -1 when unchanged.
  std::int32_t FirstChangedWord() const { return first_changed_; }
  // Last changed word index, -1 when unchanged.
  std::int32_t LastChangedWord() const { return last_changed_; }
  // Number of words from the first to the last changed one; 0 when unchanged.
  std::int32_t ChangedWordCount() const;
  std::int32_t BitCapacity() const;
  std::int32_t CountSetBits() const;
  // The bit's value; false past the end. Never grows the mask.
  bool TestBit(std::int32_t bit) const;

  // Forgets the changed-word range (after the changed words were sent or packed).
  void MarkUnchanged();

  // Tracked writes: each goes through SetWord and widens the changed-word range by the words whose
  // value it actually changes (and by every word it appends). Negative indexes and bit numbers
  // name no item and are ignored.
  void SetWord(std::int32_t index, std::uint32_t value);
  void SetWords(std::span<const std::uint32_t> words);
  void SetWords(const std::uint32_t* words, std::size_t count) { SetWords({words, count}); }
  // Writes every word of other; own words past its end stay as they are.
  void Assign(const BitMask& other);
  void SetBit(std::int32_t bit);
  // Clears the bit; a bit past the end grows the mask with zero words.
  void ClearBit(std::int32_t bit);
  void WriteBit(std::int32_t bit, bool value);
  // word &= ~other.word for the words both masks have.
  void AndNot(const BitMask& other);
  // Every own bit takes the value that at least two of this mask, a and b hold (a and b read as
  // 0 past their ends). Only the own words are visited; the mask does not grow.
  void Majority(const BitMask& a, const BitMask& b);

 private:
  void WidenChangedRange(std::int32_t index);

  std::vector<std::uint32_t> words_;
  std::int32_t first_changed_ = -1;
  std::int32_t last_changed_ = -1;
};
