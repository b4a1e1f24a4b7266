/*
 * Checks the per-slot lists of relay images, masks and bit maps, and the relay names, with no
 * simulator or session. An accessor grows its list to reach the slot and returns a reference into
 * it, so the tests write through the accessors and read the lists back whole. The reset images are
 * the source the commanded images are refilled from, and clearing the images leaves names and maps
 * alone.
 */
#include "libzelk/switch/switch_module_store.h"

#include <gtest/gtest.h>

namespace {

TEST(SwitchModuleStoreTest, GrowingAccessorsFillEveryListUpToTheSlot) {
  SwitchModuleStore store;
  store.CommandedImage(5).SetBit(3);
  // Slots 0 to 5 make six elements; those below the slot asked for are filled in as images of no
  // words.
  ASSERT_EQ(store.CommandedImages().size(), 6u);
  EXPECT_EQ(store.CommandedImages()[0].WordCount(), 0);
  EXPECT_TRUE(store.CommandedImages()[5].TestBit(3));
  store.LatchResetMask(2);
  EXPECT_EQ(store.LatchResetMasks().size(), 3u);
  EXPECT_EQ(store.CommandedImages().size(), 6u);  // each list grows on its own

  // A negative slot names no module: its element is detached and starts empty every time.
  store.CommandedImage(-1).SetBit(1);
  EXPECT_FALSE(store.CommandedImage(-1).TestBit(1));
  store.DriveBitMap(-1)["K1"] = 4;
  EXPECT_TRUE(store.DriveBitMap(-1).empty());
  EXPECT_EQ(store.CommandedImages().size(), 6u);
}

TEST(SwitchModuleStoreTest, BitLookupsAnswerMinusOneForAnythingAbsent) {
  SwitchModuleStore store;
  store.DriveBitMap(1)["K1"] = 12;
  store.ComplementBitMap(1)["K1"] = 13;
  EXPECT_EQ(store.FindDriveBit(1, "K1"), 12);
  EXPECT_EQ(store.FindComplementBit(1, "K1"), 13);
  EXPECT_EQ(store.FindDriveBit(1, "K2"), -1);
  // Slot 0 exists but its map is empty, having been filled in on the way to slot 1. Slot 2 lies
  // past the end of the list.
  EXPECT_EQ(store.FindDriveBit(0, "K1"), -1);
  EXPECT_EQ(store.FindDriveBit(2, "K1"), -1);
  EXPECT_EQ(store.FindDriveBit(-1, "K1"), -1);
  EXPECT_EQ(store.FindComplementBit(7, "K1"), -1);
  EXPECT_EQ(store.FindComplementBit(-1, "K1"), -1);
}

TEST(SwitchModuleStoreTest, ResetCommandedImagesCopiesWordsAndChangedRange) {
  SwitchModuleStore store;
  BitMask& reset = store.ResetImage(1);
  reset.SetWords(std::vector<std::uint32_t>{0, 0x10, 0x20});
  reset.MarkUnchanged();
  // MarkUnchanged empties the changed range first, so this write leaves a range of exactly one
  // word.
  reset.SetWord(1, 0x11);  // word 1 is what the next apply must send
  // Gives the commanded list four elements. Only two remain after the reset, so the list is
  // replaced and not merged.
  store.CommandedImage(3).SetBit(100);

  store.ResetCommandedImages();
  ASSERT_EQ(store.CommandedImages().size(), 2u);
  const BitMask& commanded = store.CommandedImage(1);
  EXPECT_EQ(commanded.GetWords(), reset.GetWords());
  EXPECT_EQ(commanded.FirstChangedWord(), 1);
  EXPECT_EQ(commanded.ChangedWordCount(), 1);
}

TEST(SwitchModuleStoreTest, ClearImagesKeepsNamesAndMaps) {
  SwitchModuleStore store;
  store.DriveBitMap(0)["K1"] = 1;
  store.AppendRelayNames(std::vector<std::string>{"1!K1", "1!K2"});
  store.AppendRelayNames(std::vector<std::string>{"2!K1"});
  store.CommandedImage(0).SetBit(1);
  store.PolarityMask(1).SetBit(1);
  store.ClearImages();
  EXPECT_TRUE(store.CommandedImages().empty());
  EXPECT_TRUE(store.ResetImages().empty());
  EXPECT_EQ(store.PolarityMask(0).WordCount(), 0);
  EXPECT_EQ(store.FindDriveBit(0, "K1"), 1);
  EXPECT_EQ(store.GetRelayNames(), (std::vector<std::string>{"1!K1", "1!K2", "2!K1"}));
}

}  // namespace
