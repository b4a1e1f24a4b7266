// Scan list upload: the scan words as the simulated instrument receives and decodes them, the
// chunking of the upload and the collection of the chunk replies.
#include "libzelk/utils/scan_buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "libzelk/net/net.h"
#include "libzelk/utils/module_requests.h"
#include "tests/support/sim_harness.h"
#include "tests/utils/sim_client.h"

namespace utils_test {
namespace {

using testing_support::SimHarness;
using utils::scanBuffer;
using Words = std::vector<std::uint32_t>;

constexpr int kDmm = 2;
constexpr int kSwitch = 3;
constexpr int kSystem = 1;  // has no scan engine
constexpr std::int32_t kOutOfSync = static_cast<std::int32_t>(0x80008013);

// Client node index 0 is the switch module, 1 the DMM, 2 the system module.
struct UploadFixture {
  SimHarness harness;
  SimClient client{harness.address(), {kSwitch, kDmm, kSystem}};
  scanBuffer list;

  UploadFixture() { list.Bind(client.get(), 0); }

  // Flushes, collects every chunk's reply and returns what the module received.
  Words Upload() {
    EXPECT_EQ(list.Flush(), 0);
    EXPECT_EQ(utils::ReadScanListReplies(client.get(), list.TakeChunksSent()), 0);
    const sim::ScanList received = harness.sim().ScanListOf(kSwitch);
    EXPECT_EQ(received.failure(), 0);
    EXPECT_EQ(received.steps(), list.Steps());
    return received.words();
  }
};

// Flag bits of a word: A bit 5, B bit 4, D bits 3-2, C bits 1-0.
constexpr std::uint32_t A = 0x20, B = 0x10, C = 0x3, D = 0xC;

constexpr std::uint32_t Word(std::uint32_t tag, std::uint32_t index, std::uint32_t count,
                             std::uint32_t flags = 0) {
  return tag << 28 | index << 16 | count << 8 | flags;
}
constexpr std::uint32_t kHeaderOnly = 0x40;

TEST(ScanBuffer, EntryWordsCarryTheRollingTagAndDataWordsNone) {
  UploadFixture f;
  const Words relays{0xDEADBEEF, 0x00000001};
  ASSERT_EQ(f.list.AddRelayWords(4, 2, relays.data(), false, true, false, true), 0);
  ASSERT_EQ(f.list.AddHeaderOnlyEntry(0, 1, false, false, true, false), 0);
  ASSERT_EQ(f.list.AddRelayWords(0, 1, relays.data(), true, false, false, false), 0);
  EXPECT_EQ(f.Upload(), (Words{Word(15, 4, 2, B | D), 0xDEADBEEF, 0x00000001,
                               Word(14, 0, 1, kHeaderOnly | C), Word(12, 0, 1, A), 0xDEADBEEF}));
  EXPECT_EQ(f.list.Steps(), 3);
}

TEST(ScanBuffer, TheTagRunsThroughAllFifteenValuesAndStartsAgain) {
  UploadFixture f;
  const std::uint32_t word = 0;
  for (int i = 0; i < 16; ++i)
    ASSERT_EQ(f.list.AddRelayWords(0, 1, &word, false, false, false, false), 0);
  const Words received = f.Upload();
  std::vector<std::uint32_t> tags;
  for (std::size_t i = 0; i < received.size(); i += 2) tags.push_back(received[i] >> 28);
  EXPECT_EQ(tags,
            (std::vector<std::uint32_t>{15, 14, 12, 8, 1, 2, 4, 9, 3, 6, 13, 10, 5, 11, 7, 15}));
}

// Unchanged steps merge into repeat words of at most 256 steps; each call is
// (n, A, B, C, D) and stands for n + 1 steps.
TEST(ScanBuffer, RunsOfUnchangedStepsBecomeRepeatWords) {
  struct Call {
    std::int32_t n;
    bool a, b, c, d;
  };
  struct Case {
    const char* what;
    std::vector<Call> calls;
    Words expected;
    std::int32_t steps;
  };
  const Case cases[] = {
      {"three single steps",
       {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
       {Word(15, 2, 0)},
       3},
      {"256 steps", {{255, 0, 0, 0, 0}}, {Word(15, 255, 0)}, 256},
      {"257 steps", {{255, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}, {Word(15, 255, 0), Word(14, 0, 0)}, 257},
      {"512 steps", {{511, 0, 1, 0, 0}}, {Word(15, 255, 0, B), Word(14, 255, 0, B)}, 512},
      {"600 steps",
       {{599, 0, 0, 0, 0}},
       {Word(15, 255, 0), Word(14, 255, 0), Word(12, 87, 0)},
       600},
      {"B, C or D changes end the run",
       {{1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {2, 0, 1, 1, 0}, {0, 0, 1, 1, 1}},
       {Word(15, 1, 0), Word(14, 0, 0, B), Word(12, 2, 0, B | C), Word(8, 0, 0, B | C | D)},
       7},
      {"A on a single step: the A word alone", {{0, 1, 0, 1, 0}}, {Word(15, 0, 0, A | C)}, 1},
      {"A ends a run: its last step gets the A word",
       {{0, 0, 0, 0, 1}, {1, 1, 0, 0, 1}},
       {Word(15, 1, 0, D), Word(14, 0, 0, A | D)},
       3},
      {"A after 257 steps", {{256, 1, 0, 0, 0}}, {Word(15, 255, 0), Word(14, 0, 0, A)}, 257},
      {"a negative count adds nothing", {{-1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}}, {Word(15, 0, 0)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UploadFixture f;
    for (const Call& call : c.calls) {
      ASSERT_EQ(f.list.AddUnchangedSteps(call.n, call.a, call.b, call.c, call.d), 0);
    }
    EXPECT_EQ(f.list.Steps(), c.steps);
    EXPECT_EQ(f.Upload(), c.expected);
  }
}

TEST(ScanBuffer, APendingRunIsWrittenBeforeTheNextEntry) {
  UploadFixture f;
  const std::uint32_t word = 7;
  ASSERT_EQ(f.list.AddRelayWords(0, 1, &word, false, false, false, false), 0);
  ASSERT_EQ(f.list.AddUnchangedSteps(3, false, false, false, false), 0);
  ASSERT_EQ(f.list.AddHeaderOnlyEntry(2, 3, false, false, false, false), 0);
  ASSERT_EQ(f.list.AddUnchangedSteps(0, false, true, false, false), 0);
  EXPECT_EQ(f.Upload(), (Words{Word(15, 0, 1), 7, Word(14, 3, 0), Word(12, 2, 3, kHeaderOnly),
                               Word(8, 0, 0, B)}));
}

TEST(ScanBuffer, EntriesThatDescribeNothingAreSkipped) {
  UploadFixture f;
  const std::uint32_t word = 1;
  EXPECT_EQ(f.list.AddRelayWords(-1, 1, &word, true, true, true, true), 0);
  EXPECT_EQ(f.list.AddRelayWords(0, 0, &word, true, true, true, true), 0);
  EXPECT_EQ(f.list.AddRelayWords(0, 1, nullptr, true, true, true, true), 0);
  EXPECT_EQ(f.list.AddHeaderOnlyEntry(-1, 1, true, true, true, true), 0);
  EXPECT_EQ(f.list.AddHeaderOnlyEntry(0, -3, true, true, true, true), 0);
  EXPECT_EQ(f.list.Steps(), 0);
  EXPECT_EQ(f.list.TotalWritten(), 0u);
  EXPECT_EQ(f.list.Flush(), 0);
  EXPECT_EQ(f.list.ChunksSent(), 0);
}

// An index or count beyond 8 bits cannot be described; the entry is refused whole instead of
// being written with a cut field ahead of all its data words.
TEST(ScanBuffer, EntriesBeyondWhatAScanWordDescribesAreRefused) {
  UploadFixture f;
  const Words words(300, 0xAAAAAAAA);
  ASSERT_EQ(f.list.AddUnchangedSteps(1, false, false, false, false), 0);  // a pending run
  EXPECT_EQ(f.list.AddRelayWords(0, 256, words.data(), false, false, false, false),
            kNetSizeNotSupported);
  EXPECT_EQ(f.list.AddRelayWords(256, 1, words.data(), false, false, false, false),
            kNetSizeNotSupported);
  EXPECT_EQ(f.list.AddHeaderOnlyEntry(0, 256, false, false, false, false), kNetSizeNotSupported);
  EXPECT_EQ(f.list.AddHeaderOnlyEntry(300, 1, false, false, false, false), kNetSizeNotSupported);
  EXPECT_EQ(f.list.TotalWritten(), 0u);
  EXPECT_EQ(f.list.Steps(), 2);

  // The largest entry that fits goes through whole, and the tag sequence is undisturbed.
  ASSERT_EQ(f.list.AddRelayWords(255, 255, words.data(), false, false, false, false), 0);
  Words expected{Word(15, 1, 0), Word(14, 255, 255)};
  expected.insert(expected.end(), 255, 0xAAAAAAAA);
  EXPECT_EQ(f.Upload(), expected);
}

TEST(ScanBuffer, ChunksLeaveFullAsTheListGrowsAndTheRestOnFlush) {
  UploadFixture f;
  const Words relays(100, 0x12345678);
  // 25 entries of 1 + 100 words: 2525 words, so one full chunk of 2048 words leaves at once.
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(f.list.AddRelayWords(0, 100, relays.data(), false, false, false, false), 0);
  }
  EXPECT_EQ(f.list.ChunksSent(), 1);
  EXPECT_EQ(f.list.BufferedBytes(), (2525u - 2048u) * 4u);
  ASSERT_EQ(f.list.Flush(), 0);
  EXPECT_EQ(f.list.ChunksSent(), 2);
  EXPECT_EQ(utils::ReadScanListReplies(f.client.get(), f.list.TakeChunksSent()), 0);
  EXPECT_EQ(f.list.ChunksSent(), 0);

  const auto chunks = RequestsOf(f.harness.sim(), utils::request::kScanListChunk.code);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].args.size(), 4u + 2048u * 4u);  // "%a4": count, then the words
  EXPECT_EQ(chunks[1].args.size(), 4u + 477u * 4u);
  EXPECT_EQ(f.harness.sim().ScanListOf(kSwitch).steps(), 25);
}

// A write larger than the free space of an empty buffer sends the empty buffer first; that chunk
// is counted like any other, so the replies collected match the chunks sent.
TEST(ScanBuffer, ALargeWriteIntoAnEmptyBufferSendsAnEmptyChunkFirst) {
  UploadFixture f;
  Words raw(2250);  // 9000 bytes of valid repeat words
  std::uint8_t tag = scanBuffer::kFirstTag;
  for (auto& w : raw) {
    w = Word(tag, 0, 0);
    tag = static_cast<std::uint8_t>(((tag << 1) & 15) | (((tag >> 2) ^ (tag >> 3)) & 1));
  }
  ASSERT_EQ(f.list.Write(raw.data(), raw.size() * 4), 0);
  EXPECT_EQ(f.list.ChunksSent(), 2);
  EXPECT_EQ(f.list.BufferedBytes(), 808u);
  EXPECT_EQ(f.list.TotalWritten(), 9000u);
  ASSERT_EQ(f.list.Flush(), 0);
  EXPECT_EQ(utils::ReadScanListReplies(f.client.get(), f.list.TakeChunksSent()), 0);

  std::vector<std::size_t> sizes;
  for (const auto& r : RequestsOf(f.harness.sim(), utils::request::kScanListChunk.code)) {
    sizes.push_back(r.args.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4 + 8192, 4 + 808}));
  EXPECT_EQ(f.harness.sim().ScanListOf(kSwitch).words(), raw);
}

TEST(ScanBuffer, RepliesReportTheLastFailureAmongThem) {
  UploadFixture f;
  scanBuffer dmm, system, broken;
  dmm.Bind(f.client.get(), 1);
  system.Bind(f.client.get(), 2);
  broken.Bind(f.client.get(), 0);
  const std::uint32_t word = 0;
  for (scanBuffer* list : {&f.list, &dmm, &system}) {
    ASSERT_EQ(list->AddRelayWords(0, 1, &word, false, false, false, false), 0);
    ASSERT_EQ(list->Flush(), 0);
  }
  // The system module has no scan engine: 0xBAADF00D.
  EXPECT_EQ(utils::ReadScanListReplies(f.client.get(), 3), kNetOperationNotSupported);

  // A second list on the switch module without clearing the first: its first tag is out of
  // sequence for the instrument.
  ASSERT_EQ(broken.AddHeaderOnlyEntry(0, 1, false, false, false, false), 0);
  ASSERT_EQ(broken.Flush(), 0);
  ASSERT_EQ(dmm.AddHeaderOnlyEntry(0, 1, false, false, false, false), 0);
  ASSERT_EQ(dmm.Flush(), 0);
  EXPECT_EQ(utils::ReadScanListReplies(f.client.get(), 2), kOutOfSync);
}

// A warned chunk reply is the result unless a failure comes with it, which wins whatever its
// place.
TEST(ScanBuffer, RepliesKeepAWarningUnlessAFailureComes) {
  constexpr std::int32_t kWarned = 0x00010005;
  for (const bool system_too : {false, true}) {
    SCOPED_TRACE(system_too ? "the system module refuses after it" : "warning alone");
    UploadFixture f;
    scanBuffer dmm, system;
    dmm.Bind(f.client.get(), 1);
    system.Bind(f.client.get(), 2);
    f.harness.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                               .WithStatus(kWarned)
                               .OnCode(utils::request::kScanListChunk.code)
                               .OnNode(kSwitch));
    const std::uint32_t word = 0;
    std::int32_t chunks = 0;
    for (scanBuffer* list : {&f.list, &dmm, &system}) {
      if (list == &system && !system_too) continue;
      ASSERT_EQ(list->AddRelayWords(0, 1, &word, false, false, false, false), 0);
      ASSERT_EQ(list->Flush(), 0);
      chunks += list->TakeChunksSent();
    }
    EXPECT_EQ(utils::ReadScanListReplies(f.client.get(), chunks),
              system_too ? kNetOperationNotSupported : kWarned);
    EXPECT_EQ(f.harness.sim().ScanListOf(kSwitch).steps(), 1);  // carried out all the same
  }
}

TEST(ScanBuffer, AChunkThatCannotBeSentFailsTheAddThatFilledIt) {
  scanBuffer unbound;  // no client: every chunk send fails
  const Words relays(255, 1);
  std::int32_t rc = 0;
  for (int i = 0; i < 20 && rc == 0; ++i) {
    rc = unbound.AddRelayWords(0, 255, relays.data(), false, false, false, false);
  }
  EXPECT_EQ(rc, kNetInvalidClient);
  EXPECT_EQ(unbound.ChunksSent(), 0);

  scanBuffer small;
  ASSERT_EQ(small.AddUnchangedSteps(5, false, false, false, false), 0);
  EXPECT_EQ(small.Flush(), kNetInvalidClient);
}

TEST(ScanBuffer, ADisabledClientSendsNothingAndAnswersEveryReply) {
  UploadFixture f;
  ASSERT_EQ(net_set_flags(f.client.get(), kNetDisabled), 0);
  const Words relays(255, 1);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(f.list.AddRelayWords(0, 255, relays.data(), false, false, false, false), 0);
  }
  ASSERT_EQ(f.list.Flush(), 0);
  EXPECT_EQ(f.list.ChunksSent(), 2);
  EXPECT_EQ(utils::ReadScanListReplies(f.client.get(), f.list.TakeChunksSent()), 0);
  EXPECT_TRUE(f.harness.sim().requests().empty());
}

}  // namespace
}  // namespace utils_test
