// Scan lists: decoding of uploaded scan words, their sequence tags, and the upload requests.
#include <gtest/gtest.h>

#include "sim/scan_list.h"
#include "tests/sim/raw_link.h"
#include "tests/support/sim_harness.h"

namespace sim_test {
namespace {

using sim::ScanEntry;
using Kind = sim::ScanEntry::Kind;

constexpr std::int32_t kOutOfSync = static_cast<std::int32_t>(0x80008013);
constexpr std::int32_t kBadFormat = static_cast<std::int32_t>(0x8000800F);

// The tags a list's tagged words carry, in order, written out.
constexpr std::uint8_t kTags[] = {15, 14, 12, 8, 1, 2, 4, 9, 3, 6, 13, 10, 5, 11, 7};

struct Flags {
  bool a = false, b = false, c = false, d = false;
};

std::uint32_t Word(std::uint8_t tag, std::uint8_t index, std::uint8_t count, bool header_only,
                   Flags f) {
  return std::uint32_t{tag} << 28 | std::uint32_t{index} << 16 | std::uint32_t{count} << 8 |
         (header_only ? 0x40u : 0u) | (f.a ? 0x20u : 0u) | (f.b ? 0x10u : 0u) |
         (f.d ? 0x0Cu : 0u) | (f.c ? 0x03u : 0u);
}

TEST(SimScanList, TagSequenceHasPeriodFifteen) {
  std::uint8_t tag = sim::kFirstScanTag;
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(tag, kTags[i % 15]) << "word " << i;
    tag = sim::NextScanTag(tag);
  }
}

TEST(SimScanList, DecodesEveryKindOfWordAcrossChunks) {
  sim::ScanList list;
  // An entry whose data words straddle two chunks, a header-only entry, runs of 256 and 88
  // unchanged steps, and a last step.
  const std::uint32_t chunk1[] = {Word(15, 0, 3, false, {.c = true}), 0xAAAA0001, 0xAAAA0002};
  const std::uint32_t chunk2[] = {0xAAAA0003,
                                  Word(14, 4, 2, true, {.b = true}),
                                  Word(12, 255, 0, false, {.d = true}),
                                  Word(8, 87, 0, false, {.d = true}),
                                  Word(1, 0, 0, false, {.a = true, .c = true})};
  EXPECT_EQ(list.Append(chunk1), 0);
  EXPECT_TRUE(list.incomplete());
  EXPECT_EQ(list.Append(chunk2), 0);
  EXPECT_FALSE(list.incomplete());
  EXPECT_EQ(list.Append({}), 0);  // an empty chunk is harmless

  ASSERT_EQ(list.entries().size(), 5u);
  EXPECT_EQ(list.entries()[0], (ScanEntry{Kind::kData, 15, 0, 3, false, false, true, false,
                                          {0xAAAA0001, 0xAAAA0002, 0xAAAA0003}}));
  EXPECT_EQ(list.entries()[1], (ScanEntry{Kind::kHeaderOnly, 14, 4, 2, false, true, false, false,
                                          {}}));
  EXPECT_EQ(list.entries()[2].kind, Kind::kRepeat);
  EXPECT_EQ(list.entries()[2].steps(), 256);
  EXPECT_TRUE(list.entries()[2].d);
  EXPECT_EQ(list.entries()[3].steps(), 88);
  EXPECT_EQ(list.entries()[4], (ScanEntry{Kind::kLastStep, 1, 0, 0, true, false, true, false, {}}));
  EXPECT_EQ(list.steps(), 1 + 1 + 256 + 88 + 1);
  EXPECT_EQ(list.words().size(), 8u);
}

TEST(SimScanList, RefusesWordsOutOfSequenceOrMalformed) {
  const struct {
    const char* name;
    std::uint32_t second;  // follows a good first word with tag 15
    std::int32_t status;
  } cases[] = {
      {"tag repeated", Word(15, 0, 0, false, {}), kOutOfSync},
      {"tag skipped", Word(12, 0, 0, false, {}), kOutOfSync},
      {"reserved bits 27-24", Word(14, 0, 0, false, {}) | 0x01000000, kBadFormat},
      {"reserved bit 7", Word(14, 0, 0, false, {}) | 0x80, kBadFormat},
      {"flag C in one bit", Word(14, 0, 0, false, {}) | 0x01, kBadFormat},
      {"flag D in one bit", Word(14, 0, 0, false, {}) | 0x08, kBadFormat},
      {"header only without count", Word(14, 0, 0, true, {}), kBadFormat},
      {"last step with an index", Word(14, 3, 0, false, {.a = true}), kBadFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ScanList list;
    const std::uint32_t chunk[] = {Word(15, 0, 0, false, {}), c.second};
    EXPECT_EQ(list.Append(chunk), c.status);
    EXPECT_EQ(list.entries().size(), 1u);  // what came before stays
    // The list stays refused until it is cleared; then it starts at tag 15 again.
    const std::uint32_t next[] = {Word(14, 0, 0, false, {})};
    EXPECT_EQ(list.Append(next), c.status);
    list.Clear();
    const std::uint32_t fresh[] = {Word(15, 1, 0, false, {})};
    EXPECT_EQ(list.Append(fresh), 0);
    EXPECT_EQ(list.steps(), 2);
  }
}

// Over the link: chunks go to a module's own list; clear starts a new one.
TEST(SimScanList, UploadAndClearRequests) {
  testing_support::SimHarness harness;
  RawLink link(harness.address());
  auto chunk = [](std::initializer_list<std::uint32_t> words) {
    sim::Writer w;
    w.Array4(std::vector<std::uint32_t>(words));
    return w.bytes();
  };
  auto ask = [&](std::uint8_t node, std::uint32_t code, const Bytes& args) {
    return link.Ask(node, code, args).payload;
  };
  constexpr std::uint32_t kChunk = kScanListChunk, kClear = kClearScanList;

  EXPECT_EQ(ask(3, kChunk, chunk({Word(15, 0, 1, false, {}), 0x00000001})), Be32(0));
  EXPECT_EQ(ask(3, kChunk, chunk({Word(14, 0, 0, false, {})})), Be32(0));
  EXPECT_EQ(ask(2, kChunk, chunk({Word(15, 2, 0, false, {})})), Be32(0));  // the DMM's own list
  EXPECT_EQ(harness.sim().ScanListOf(3).steps(), 2);
  EXPECT_EQ(harness.sim().ScanListOf(2).steps(), 3);
  EXPECT_EQ(harness.sim().ScanListOf(3).entries()[0].data, std::vector<std::uint32_t>{1});

  // Out of sequence: refused with an error status, the list kept for inspection.
  EXPECT_EQ(ask(3, kChunk, chunk({Word(15, 0, 0, false, {})})),
            Be32(static_cast<std::uint32_t>(kOutOfSync)));
  EXPECT_EQ(harness.sim().ScanListOf(3).failure(), kOutOfSync);
  EXPECT_EQ(ask(3, kClear, {}), Be32(0));
  EXPECT_TRUE(harness.sim().ScanListOf(3).entries().empty());
  EXPECT_EQ(ask(3, kChunk, chunk({Word(15, 0, 0, false, {})})), Be32(0));

  // A count beyond the payload cannot be decoded; modules without a scan engine do not answer.
  EXPECT_EQ(ask(3, kChunk, Be32(5)), Be32(0x80008003));
  EXPECT_EQ(ask(1, kChunk, chunk({})), Be32(0xBAADF00D));
  EXPECT_EQ(ask(0, kClear, {}), Be32(0xBAADF00D));
  EXPECT_EQ(ask(6, kClear, {}), Be32(0xBAADF00D));
}

}  // namespace
}  // namespace sim_test
