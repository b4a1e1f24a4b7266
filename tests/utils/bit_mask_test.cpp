#include "libzelk/utils/bit_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Words = std::vector<std::uint32_t>;

// Words and changed-word range of a mask in one comparable value.
struct Snapshot {
  Words words;
  std::int32_t first;
  std::int32_t count;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Snap(const BitMask& mask) {
  return {mask.GetWords(), mask.FirstChangedWord(), mask.ChangedWordCount()};
}

void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "{words:";
  for (auto w : s.words) *os << " 0x" << std::hex << w << std::dec;
  *os << ", first " << s.first << ", count " << s.count << "}";
}

BitMask Unchanged(const Words& words) {
  BitMask mask;
  mask.SetWords(words);
  mask.MarkUnchanged();
  return mask;
}

TEST(BitMaskTest, GrowingMarksTheWholeAppendedStretchChanged) {
  BitMask empty;
  empty.SetBit(40);
  EXPECT_EQ(Snap(empty), (Snapshot{{0, 0x100}, 0, 2}));
  EXPECT_EQ(empty.LastChangedWord(), 1);

  BitMask one(0x5);
  EXPECT_EQ(Snap(one), (Snapshot{{0x5}, -1, 0}));
  one.SetWord(3, 0);  // appended zero words still count as changed
  EXPECT_EQ(Snap(one), (Snapshot{{0x5, 0, 0, 0}, 1, 3}));

  // A grow after an earlier change keeps the earlier start.
  BitMask mask = Unchanged({1, 2, 3});
  mask.SetWord(0, 7);
  mask.SetBit(5 * 32);
  EXPECT_EQ(Snap(mask), (Snapshot{{7, 2, 3, 0, 0, 1}, 0, 6}));
}

TEST(BitMaskTest, ChangedRangeFollowsOnlyRealChanges) {
  BitMask mask = Unchanged({1, 2, 3, 4});
  mask.SetWord(1, 2);  // same value
  mask.SetBit(0);      // already set
  EXPECT_EQ(mask.ChangedWordCount(), 0);
  EXPECT_EQ(mask.FirstChangedWord(), -1);

  mask.SetWord(2, 9);
  EXPECT_EQ(Snap(mask), (Snapshot{{1, 2, 9, 4}, 2, 1}));
  mask.ClearBit(0);  // word 0 widens the range downwards
  EXPECT_EQ(Snap(mask), (Snapshot{{0, 2, 9, 4}, 0, 3}));
  mask.WriteBit(3 * 32 + 31, true);
  EXPECT_EQ(Snap(mask), (Snapshot{{0, 2, 9, 0x80000004}, 0, 4}));

  const BitMask copy = mask;  // a copy carries the range along
  EXPECT_EQ(Snap(copy), Snap(mask));

  mask.MarkUnchanged();
  EXPECT_EQ(mask.ChangedWordCount(), 0);
  EXPECT_EQ(Snap(copy).count, 4);
}

TEST(BitMaskTest, ReadsPastTheEndAreZeroAndOnlyClearBitGrows) {
  BitMask mask(0xFFFFFFFF);
  EXPECT_TRUE(mask.TestBit(31));
  EXPECT_FALSE(mask.TestBit(32));
  EXPECT_FALSE(mask.TestBit(1000));
  EXPECT_EQ(mask.GetWord(7), 0u);
  EXPECT_EQ(mask.WordCount(), 1);

  mask.ClearBit(70);
  EXPECT_EQ(Snap(mask), (Snapshot{{0xFFFFFFFF, 0, 0}, 1, 2}));
  EXPECT_EQ(mask.BitCapacity(), 96);
  EXPECT_EQ(mask.CountSetBits(), 32);
}

TEST(BitMaskTest, NegativeBitsAndIndexesChangeNothing) {
  BitMask mask(1);
  mask.SetBit(-1);
  mask.ClearBit(-32);
  mask.WriteBit(-5, true);
  mask.SetWord(-1, 7);
  EXPECT_EQ(Snap(mask), (Snapshot{{1}, -1, 0}));
  EXPECT_FALSE(mask.TestBit(-1));
  EXPECT_EQ(mask.GetWord(-1), 0u);
}

TEST(BitMaskTest, AssignAndAndNotTouchOnlyTheWordsBothHave) {
  BitMask mask = Unchanged({0xF0, 0xFF, 0xAB});
  mask.AndNot(BitMask(0x30));  // shorter mask: words 1 and 2 stay
  EXPECT_EQ(Snap(mask), (Snapshot{{0xC0, 0xFF, 0xAB}, 0, 1}));

  mask.MarkUnchanged();
  BitMask longer = Unchanged({0, 0x0F, 0, 0xFF});
  mask.AndNot(longer);  // longer mask: no growth
  EXPECT_EQ(Snap(mask), (Snapshot{{0xC0, 0xF0, 0xAB}, 1, 1}));

  mask.MarkUnchanged();
  mask.Assign(Unchanged({0xC0, 0x11}));  // word 0 equal, word 1 differs, word 2 stays
  EXPECT_EQ(Snap(mask), (Snapshot{{0xC0, 0x11, 0xAB}, 1, 1}));

  mask.MarkUnchanged();
  mask.Assign(Unchanged({0xC0, 0x11, 0xAB, 0, 5}));  // longer source grows the mask
  EXPECT_EQ(Snap(mask), (Snapshot{{0xC0, 0x11, 0xAB, 0, 5}, 3, 2}));
}

TEST(BitMaskTest, MajorityTakesTheValueHeldByTwoOfThree) {
  // Bit k of word 0 encodes one combination: own = k & 1, a = k & 2, b = k & 4.
  Words own{0}, a{0}, b{0};
  std::uint32_t expected = 0;
  for (int k = 0; k < 8; ++k) {
    const int votes = (k & 1) + ((k >> 1) & 1) + ((k >> 2) & 1);
    if (k & 1) own[0] |= 1u << k;
    if (k & 2) a[0] |= 1u << k;
    if (k & 4) b[0] |= 1u << k;
    if (votes >= 2) expected |= 1u << k;
  }
  BitMask mask = Unchanged(own);
  mask.Majority(Unchanged(a), Unchanged(b));
  EXPECT_EQ(mask.GetWord(0), expected);

  // Other masks read as 0 past their ends; the own mask keeps its length.
  BitMask wide = Unchanged({0, 0xFF, 0xF0});
  wide.Majority(Unchanged({0, 0x0F}), Unchanged({0}));
  EXPECT_EQ(Snap(wide), (Snapshot{{0, 0x0F, 0}, 1, 2}));

  BitMask five = Unchanged({0});
  five.Majority(BitMask(1u << 5), BitMask(1u << 5));
  EXPECT_TRUE(five.TestBit(5));
}

}  // namespace
