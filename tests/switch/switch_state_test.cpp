// The switch state against the simulated mainframe: applying the commanded relay images with and
// without read-back verification, the fault latch and the error line, latching-relay pulses and
// the settle wait, reading relays back, and the not-scanning check.
#include <gtest/gtest.h>

#include "libzelk/status/status.h"
#include "tests/switch/switch_fixture.h"

namespace switch_test {
namespace {

using sim::switch_code::kReadRelayWords;
using sim::switch_code::kWaitForSettled;
using sim::switch_code::kWritePortData;
using sim::switch_code::kWritePortOutputEnable;
using sim::switch_code::kWriteRelayWords;

Sent Write(int node, std::int32_t first, std::vector<std::uint32_t> words) {
  return {node, kWriteRelayWords, Args().U8(0xFF).I32(first).Words(std::move(words))};
}
Sent Read(int node, std::int32_t first, std::int32_t count, bool readBack) {
  return {node, kReadRelayWords, Args().U8(0xFF).I32(first).I32(count).U8(readBack ? 0xFF : 0x00)};
}

class ApplyTest : public SwitchTest {
 protected:
  // Every module's image holds four words, as its reset image lays out, all sent.
  ApplyTest() {
    for (int slot : {3, 4, 5, 7, 8}) {
      Image(slot).SetWords({{0u, 0u, 0u, 0u}});
      Image(slot).MarkUnchanged();
    }
  }
  BitMask& Image(int slot) { return state_.moduleStore.CommandedImage(Index(slot)); }
  // Relays of slot 3 with read-back in bits 0-7, bit 2 of them reading back inverted, on the
  // instrument and in the model alike.
  void GiveReadBack() {
    state_.moduleStore.ReadBackAvailableMask(Index(3)).SetWord(0, 0xFF);
    state_.moduleStore.ReadBackInvertedMask(Index(3)).SetWord(0, 0x04);
    OnModule(3, [](sim::SwitchModule& m) {
      m.read_back_available[0] = 0xFF;
      m.read_back_inverted[0] = 0x04;
    });
  }
  // A hard error line on board 0 of slot 7: bits 0-1 set to 1 on a fault, 2 when cleared.
  void GiveHardErrorLine() {
    state_.parallelIOs.Add(std::make_unique<Parallelio>(session_, state_,
                                                        switching::ParallelIOTypeHard, Index(7),
                                                        "ERR", std::vector<std::int32_t>{}, 0));
    state_.errorParallelIO = 0;
    state_.errorSetValue = 1;
    state_.errorClearValue = 2;
    state_.errorMask = 0x3;
  }
};

TEST_F(ApplyTest, WithoutVerifyWritesTheChangedWordsOfEverySlotThenReadsTheReplies) {
  Image(3).SetBit(33);                      // word 1
  Image(8).SetWords({{0x5u, 0x0u, 0x9u}});  // words 0-2
  ASSERT_EQ(state_.ApplyRelayImages(), 0);
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(3, 1, {0x2}), Write(8, 0, {0x5, 0x0, 0x9})}));
  EXPECT_EQ(Module(3).driven[1], 0x2u);
  EXPECT_EQ(Module(8).driven[2], 0x9u);

  // Nothing changed since: nothing is sent, and no settle wait either.
  Forget();
  ASSERT_EQ(state_.ApplyRelayImages(), 0);
  EXPECT_TRUE(Received().empty());
}

TEST_F(ApplyTest, ALatchingRelaysResetBitIsAOneApplyPulseFollowedByASettleWait) {
  state_.moduleStore.LatchResetMask(Index(4)).SetBit(5);
  Image(4).SetBit(0);
  Image(4).SetBit(5);
  ASSERT_EQ(state_.ApplyRelayImages(), 0);
  EXPECT_EQ(Received(),
            (std::vector<Sent>{Write(4, 0, {0x21}), {4, kWaitForSettled, Args().I32(20000)}}));
  EXPECT_FALSE(Image(4).TestBit(5));

  // The next apply writes the reset bit as 0 and waits no more; a module that has not settled
  // makes the wait fail.
  Forget();
  ASSERT_EQ(state_.ApplyRelayImages(), 0);
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(4, 0, {0x01})}));

  Answer(kWaitForSettled, 0, Args().I32(0));
  Image(4).SetBit(5);
  EXPECT_EQ(state_.ApplyRelayImages(), kErrMaxTimeExceeded);
}

TEST_F(ApplyTest, AVerifiedApplyReadsBackEverySlotAndClearsTheErrorLineOnce) {
  GiveReadBack();
  GiveHardErrorLine();
  state_.verifyRelayState = true;
  Image(3).SetWord(0, 0x0D);
  Image(5).SetBit(70);  // a slot without read-back: only the driven words are read
  ASSERT_EQ(state_.ApplyRelayImages(), 0);
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(3, 0, {0x0D}),
                                           Write(5, 2, {0x40}),
                                           Read(3, 0, 1, true),
                                           Read(5, 2, 1, false),
                                           {7, kWritePortData, Args().I32(0).I32(2)},
                                           {7, kWritePortOutputEnable, Args().I32(0).I32(3)}}));
  EXPECT_EQ(state_.faultLatch, 2);

  // A second clean apply leaves the line alone.
  Forget();
  Image(3).ClearBit(0);
  ASSERT_EQ(state_.ApplyRelayImages(), 0);
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(3, 0, {0x0C}), Read(3, 0, 1, true)}));
}

TEST_F(ApplyTest, AFaultyReadBackLatchesDrivesTheErrorLineAndRefusesLaterApplies) {
  GiveReadBack();
  GiveHardErrorLine();
  state_.verifyRelayState = true;
  OnModule(3, [](sim::SwitchModule& m) { m.read_back_flipped[0] = 0x01; });  // relay 0 stuck
  Image(3).SetWord(0, 0x01);
  Image(4).SetWord(0, 0x10);  // the second slot's reply is still read
  EXPECT_EQ(state_.ApplyRelayImages(), kErrRelayVerify);
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(3, 0, {0x01}),
                                           Write(4, 0, {0x10}),
                                           Read(3, 0, 1, true),
                                           Read(4, 0, 1, false),
                                           {7, kWritePortData, Args().I32(0).I32(1)},
                                           {7, kWritePortOutputEnable, Args().I32(0).I32(3)}}));
  EXPECT_EQ(state_.faultLatch, 1);
  EXPECT_EQ(Module(7).boards[0].data, 1u);
  // The faulty slot keeps its words for the next apply.
  EXPECT_EQ(Image(3).ChangedWordCount(), 1);

  Forget();
  Image(4).SetBit(1);
  EXPECT_EQ(state_.ApplyRelayImages(), kErrRelayVerify);
  EXPECT_TRUE(Received().empty());

  // A model reset clears the latch and brings the reset images back.
  OnModule(3, [](sim::SwitchModule& m) { m.read_back_flipped[0] = 0; });
  state_.moduleStore.ResetImage(Index(3)).SetWord(0, 0);
  EXPECT_EQ(state_.ResetModel(), 0);
  EXPECT_EQ(state_.faultLatch, 2);
  EXPECT_EQ(Module(3).driven[0], 0u);
}

// A warned reply of the apply is an answer: its words arrived, its read-back is compared, and
// what follows (the verification, the error line's release) goes on; the warning is the result.
TEST_F(ApplyTest, AWarnedReplyOfAVerifiedApplyIsAnAnswer) {
  GiveReadBack();
  GiveHardErrorLine();
  state_.verifyRelayState = true;
  struct Case {
    const char* name;
    std::uint32_t code;
    int node;
  };
  for (const Case& c : {Case{"the first slot's write", kWriteRelayWords, 3},
                        Case{"a later slot's write", kWriteRelayWords, 5},
                        Case{"the first slot's read-back", kReadRelayWords, 3},
                        Case{"a later slot's read-back", kReadRelayWords, 5},
                        Case{"the error line's data", kWritePortData, 7}}) {
    SCOPED_TRACE(c.name);
    state_.faultLatch = 0;
    Image(3).SetWord(0, Image(3).GetWord(0) ^ 0x0D);
    Image(5).SetWord(2, Image(5).GetWord(2) ^ 0x40);
    Forget();
    sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                     .WithStatus(kModuleWarning)
                     .OnCode(c.code)
                     .OnNode(c.node));
    EXPECT_EQ(state_.ApplyRelayImages(), kModuleWarning);
    EXPECT_EQ(Received(), (std::vector<Sent>{Write(3, 0, {Image(3).GetWord(0)}),
                                             Write(5, 2, {Image(5).GetWord(2)}),
                                             Read(3, 0, 1, true),
                                             Read(5, 2, 1, false),
                                             {7, kWritePortData, Args().I32(0).I32(2)},
                                             {7, kWritePortOutputEnable, Args().I32(0).I32(3)}}));
    EXPECT_EQ(state_.faultLatch, 2);
    EXPECT_EQ(Image(3).ChangedWordCount(), 0);
    EXPECT_EQ(Image(5).ChangedWordCount(), 0);
  }
  // A relay that reads back wrong fails the verification also when its reply warned.
  OnModule(3, [](sim::SwitchModule& m) { m.read_back_flipped[0] = 0x01; });
  Image(3).SetWord(0, 0x01);
  sim().Inject(
      sim::Fault(sim::FaultKind::kWarning).WithStatus(kModuleWarning).OnCode(kReadRelayWords));
  EXPECT_EQ(state_.ApplyRelayImages(), kErrRelayVerify);
  EXPECT_EQ(state_.faultLatch, 1);
}

TEST_F(ApplyTest, AWarnedSettleReplyCountsItsFlag) {
  state_.moduleStore.LatchResetMask(Index(4)).SetBit(5);
  for (const std::int32_t settled : {1, 0}) {
    SCOPED_TRACE(settled);
    Answer(kWaitForSettled, kModuleWarning, Args().I32(settled));
    Image(4).SetBit(5);
    EXPECT_EQ(state_.ApplyRelayImages(), settled != 0 ? kModuleWarning : kErrMaxTimeExceeded);
  }
}

TEST_F(ApplyTest, InvertedReadBackAndDrivenWordMismatchAreCheckedPerBit) {
  GiveReadBack();
  state_.verifyRelayState = true;
  // Bit 2 reads back inverted and is fine; no error line: the fault is reported, no latch.
  Image(3).SetWord(0, 0x04);
  EXPECT_EQ(state_.ApplyRelayImages(), 0);
  Answer(kReadRelayWords, 0, Args().Words({0x07}).Words({0x07}));  // drives more than commanded
  Image(3).SetWord(0, 0x06);
  EXPECT_EQ(state_.ApplyRelayImages(), kErrRelayVerify);
  EXPECT_EQ(state_.faultLatch, 0);
}

TEST_F(ApplyTest, ASoftErrorLineIsSentByAWritePassOfTheSameApply) {
  GiveReadBack();
  state_.parallelIOs.Add(
      std::make_unique<Parallelio>(session_, state_, switching::ParallelIOTypeSoft, Index(8), "ERR",
                                   std::vector<std::int32_t>{40, 41}, -1));
  state_.errorParallelIO = 0;
  state_.errorSetValue = 1;
  state_.errorMask = 0x1;
  state_.verifyRelayState = true;
  OnModule(3, [](sim::SwitchModule& m) { m.read_back_flipped[0] = 0x01; });
  Image(3).SetWord(0, 0x01);
  EXPECT_EQ(state_.ApplyRelayImages(), kErrRelayVerify);
  EXPECT_EQ(Received(), (std::vector<Sent>{Write(3, 0, {0x01}), Read(3, 0, 1, true),
                                           Write(3, 0, {0x01}), Write(8, 1, {0x100})}));
  EXPECT_EQ(state_.faultLatch, 1);
  EXPECT_EQ(Module(8).driven[1], 0x100u);
}

TEST_F(ApplyTest, AFailedWriteKeepsTheSlotsWordsForTheNextApply) {
  Image(3).SetBit(64 * 32);  // past the module's register
  Image(4).SetBit(0);
  EXPECT_EQ(state_.ApplyRelayImages(), sim::switch_status::kPastRegister);
  EXPECT_GT(Image(3).ChangedWordCount(), 0);
  EXPECT_EQ(Image(4).ChangedWordCount(), 0);
}

TEST_F(ApplyTest, ReadBackRelayStatesTakesTheDrivenWordsOfEverySlot) {
  state_.moduleStore.ResetImage(Index(5)).SetWords({{0u, 0u}});
  OnModule(5, [](sim::SwitchModule& m) { m.driven[1] = 0x80; });
  ASSERT_EQ(state_.ReadBackRelayStates(), 0);
  EXPECT_TRUE(Image(5).TestBit(39));
  EXPECT_EQ(Image(5).ChangedWordCount(), 0);
  EXPECT_EQ(Received()[2], Read(5, 0, 2, false));

  // A warned reply's words are taken too.
  OnModule(5, [](sim::SwitchModule& m) { m.driven[1] = 0x40; });
  sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                   .WithStatus(kModuleWarning)
                   .OnCode(kReadRelayWords)
                   .OnNode(5));
  EXPECT_EQ(state_.ReadBackRelayStates(), kModuleWarning);
  EXPECT_TRUE(Image(5).TestBit(38));
}

TEST_F(ApplyTest, ReadRelayBitsUsesReadBackWhereARelayHasIt) {
  GiveReadBack();
  OnModule(3, [](sim::SwitchModule& m) {
    m.driven[0] = 0x03;
    m.driven[1] = 0x01;
    m.read_back_flipped[0] = 0x02;  // relay 1 reads open although driven
  });
  std::uint32_t bits = 0;
  ASSERT_EQ(state_.ReadRelayBits(Index(3), {0, 1, 2, 32}, &bits), 0);
  // 0 driven and sensed; 1 sensed open; 2 not driven, reads back inverted: open; 32 driven.
  EXPECT_EQ(bits, 0b1001u);
  EXPECT_EQ(Received().back(), Read(3, 0, 2, true));

  // Only the first 32 offsets count; none at all reads nothing.
  std::vector<std::int32_t> many(33, 0);
  many[32] = 40 * 32;  // would be past the register
  EXPECT_EQ(state_.ReadRelayBits(Index(3), many, &bits), 0);
  EXPECT_EQ(bits, 0xFFFFFFFFu);
  Forget();
  EXPECT_EQ(state_.ReadRelayBits(Index(3), {}, &bits), 0);
  EXPECT_EQ(bits, 0u);
  EXPECT_TRUE(Received().empty());
}

TEST_F(ApplyTest, TheNotScanningCheckAsksUntilEverySlotAnsweredIdle) {
  // A slot that fails keeps the question open; one that does not know it counts as idle.
  sim().SetHandler(sim::Scope::kSwitch, sim::switch_code::kIsScanning, [](sim::Call& call) {
    if (call.node == 4)
      call.status = sim::kStatusNotSupported;
    else if (call.node == 5)
      call.status = sim::kStatusInternalError;
    else
      call.out.U8(0);
  });
  EXPECT_EQ(state_.CheckScanning(false), sim::kStatusInternalError);
  EXPECT_EQ(Received(true).size(), 5u);
  EXPECT_TRUE(state_.scanSettings.MayBeScanning());

  Answer(sim::switch_code::kIsScanning, 0, Args().U8(0xFF));
  EXPECT_EQ(state_.CheckScanning(false), kErrScanning);
  EXPECT_EQ(state_.CheckScanning(true), 0);
  // A warned answer counts like any other: the check passes with the warning or fails.
  Answer(sim::switch_code::kIsScanning, kModuleWarning, Args().U8(0xFF));
  EXPECT_EQ(state_.CheckScanning(false), kErrScanning);
  EXPECT_EQ(state_.CheckScanning(true), kModuleWarning);

  Answer(sim::switch_code::kIsScanning, sim::kStatusNotSupported);
  EXPECT_EQ(state_.CheckScanning(true), kErrNotScanning);
  Forget();
  EXPECT_EQ(state_.CheckScanning(false), 0);
  EXPECT_TRUE(Received(true).empty());
}

TEST_F(ApplyTest, RelayModeAndIdentityTexts) {
  EXPECT_EQ(state_.CheckRelayMode(false), 0);
  EXPECT_EQ(state_.CheckRelayMode(true), kErrWrongRelayMode);
  state_.AppendModel(Index(3), "kq5417-7713");
  state_.AppendModel(Index(8), "kq5417-7760");
  EXPECT_EQ(state_.GetModels(), "(3) kq5417-7713, (8) kq5417-7760");
}

}  // namespace
}  // namespace switch_test
