// ZELKScanner_Read against a simulated instrument: which counts it takes, what -1 reads, and that
// every reading the instrument gives up reaches the caller once: not twice when a reply comes
// twice, not never when the link fails with readings held, not late while a scan makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/handlers.h"
#include "sim/scan_hooks.h"
#include "tests/ivic/sim_session.h"

namespace {

using ivic_test::kDmmNode;
using ivic_test::kFifoChunk;
using ivic_test::TakeError;

class ReadSimTest : public ivic_test::SimSession {
 protected:
  // A Read with room for `room` values in each array (none wanted for 0).
  Readings ReadRoom(ViInt32 count, ViInt32 room, ViInt32 max_time = 2000) {
    Readings r;
    const auto size = static_cast<std::size_t>(std::max(room, 1));
    r.data.resize(size);
    r.seconds.resize(size);
    r.fractions.resize(size);
    ViInt32 actual[3] = {-1, -1, -1};
    r.status = ZELKScanner_Read(vi_, max_time, count, room, r.data.data(), &actual[0], room,
                                r.seconds.data(), &actual[1], room, r.fractions.data(), &actual[2]);
    r.data.resize(static_cast<std::size_t>(std::max(actual[0], 0)));
    r.seconds.resize(static_cast<std::size_t>(std::max(actual[1], 0)));
    r.fractions.resize(static_cast<std::size_t>(std::max(actual[2], 0)));
    return r;
  }

  // Closes the session and opens a new one on the same mainframe (with a reset), which stores a DC
  // voltage configuration under `configuration` and scans the first three channels of slot 3 with
  // it: the Read of the scan's readings, which on zelk-sim are 30017, 30018 and 30019.
  Readings ScanInANewSession(const std::string& configuration) {
    EXPECT_EQ(ZELKScanner_close(vi_), VI_SUCCESS);
    EXPECT_EQ(ZELKScanner_InitWithOptions(resource_.data(), VI_FALSE, VI_TRUE, "", &vi_),
              VI_SUCCESS)
        << TakeError(0).second;
    SaveConfiguration(configuration.c_str());
    for (const char* channel : {"3!CH1", "3!CH2", "3!CH3"}) {
      const std::string step = channel + ("=" + configuration);
      EXPECT_EQ(ZELKScanner_Add(vi_, "", step.c_str()), VI_SUCCESS) << TakeError(vi_).second;
    }
    EXPECT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
    EXPECT_EQ(ZELKScanner_WaitForScanComplete(vi_, 5000), VI_SUCCESS) << TakeError(vi_).second;
    return ReadRoom(3, 3);
  }

  ViInt32 FifoCount() {
    ViInt32 count = -1;
    EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_FIFO_COUNT, &count),
              VI_SUCCESS)
        << TakeError(vi_).second;
    return count;
  }
};

std::vector<double> Sequence(double first, std::size_t count) {
  std::vector<double> values(count);
  std::iota(values.begin(), values.end(), first);
  return values;
}

// A count below -1 is refused as the driver's Read refuses it, before anything is asked of the
// instrument, also when no array is wanted.
TEST_F(ReadSimTest, ACountBelowMinusOneIsRefusedBeforeAnyRequest) {
  harness_.sim().ClearRequests();
  for (const ViInt32 room : {8, 0}) {
    SCOPED_TRACE(room);
    const Readings r = ReadRoom(-5, room);
    EXPECT_EQ(r.status, ZELKSCANNER_ERROR_INVALID_VALUE);
    EXPECT_TRUE(r.data.empty());
    const auto [code, text] = TakeError(vi_);
    EXPECT_EQ(code, ZELKSCANNER_ERROR_INVALID_VALUE);
    EXPECT_NE(text.find("'-5'"), std::string::npos) << text;
    EXPECT_NE(text.find("'Count'"), std::string::npos) << text;
  }
  EXPECT_TRUE(harness_.sim().requests().empty());
}

// -1 on an empty memory waits for the first reading, then takes every reading there by then, as
// many as fit; the rest stays for the next Read.
TEST_F(ReadSimTest, MinusOneTakesWhatCameOnceTheFirstCameAsFarAsItFits) {
  harness_.sim().ClearRequests();
  // Six readings come while the first chunk waits.
  std::thread instrument([&] {
    EXPECT_TRUE(harness_.sim().WaitForRequest(std::chrono::seconds(10), kDmmNode, kFifoChunk));
    sim::FillDmmReadings(harness_.sim(), 6);
  });
  const Readings first = ReadRoom(-1, 4, 10000);
  instrument.join();
  EXPECT_EQ(first.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(first.data, Sequence(0, 4));
  EXPECT_EQ(first.seconds.size(), 4u);
  EXPECT_EQ(FifoCount(), 2);

  const Readings rest = ReadRoom(-1, 4);
  EXPECT_EQ(rest.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(rest.data, Sequence(4, 2));
  EXPECT_EQ(FifoCount(), 0);
}

// Each Read asks for no more readings than the smallest wanted array holds; each wanted array gets
// them, written from its start and no further, and an array not wanted is left alone. Reads that
// follow take the readings after them. Arrays hold 8 values preset to -1.
TEST_F(ReadSimTest, EveryWantedArrayGetsTheReadingsTheSmallestHasRoomFor) {
  struct Case {
    const char* name;
    ViInt32 count;
    ViInt32 sizes[3];
    ViInt32 actual[3];
    double first;  // the first reading's value; the others follow it
  };
  const Case cases[] = {
      {"fractions not wanted, seconds the smallest", 10, {6, 4, 0}, {4, 4, 0}, 0},
      {"-1 with more there than fits", -1, {8, 8, 3}, {3, 3, 3}, 4},
      {"-1 takes the rest", -1, {8, 8, 8}, {3, 3, 3}, 7},
  };
  sim::FillDmmReadings(harness_.sim(), 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<double>> arrays(3, std::vector<double>(8, -1));
    ViInt32 actual[3] = {-1, -1, -1};
    ASSERT_EQ(
        ZELKScanner_Read(vi_, 2000, c.count, c.sizes[0], arrays[0].data(), &actual[0], c.sizes[1],
                         arrays[1].data(), &actual[1], c.sizes[2], arrays[2].data(), &actual[2]),
        VI_SUCCESS)
        << TakeError(vi_).second;
    for (int a = 0; a < 3; ++a) {
      SCOPED_TRACE(a);
      EXPECT_EQ(actual[a], c.actual[a]);
      for (int i = 0; i < 8; ++i) {
        const double value = arrays[a][static_cast<std::size_t>(i)];
        if (i >= c.actual[a]) {
          EXPECT_EQ(value, -1) << i;  // nothing written past what the Read gave
        } else if (a == 0) {
          EXPECT_EQ(value, c.first + i);
        } else {
          EXPECT_GE(value, 0) << i;
        }
      }
    }
  }
  EXPECT_EQ(FifoCount(), 0);
}

// An over-range reading is NaN in its place among the others, with its stamp, and the Read
// succeeds: the library's over-range warning reaches the caller as success.
TEST_F(ReadSimTest, AnOverRangeReadingComesOutAsNaNInItsPlace) {
  sim::FillDmmReadings(harness_.sim(), 3);  // 0, 1 and 2, their stamps rising
  harness_.sim().Modify([](sim::Instrument& instrument) {
    instrument.nodes[kDmmNode].dmm->fifo[1].value = std::nan("");
  });
  const Readings r = ReadRoom(-1, 8);
  EXPECT_EQ(r.status, VI_SUCCESS);
  ASSERT_EQ(r.data.size(), 3u);
  EXPECT_EQ(r.data[0], 0);
  EXPECT_TRUE(std::isnan(r.data[1]));
  EXPECT_EQ(r.data[2], 2);
  ASSERT_EQ(r.seconds.size(), 3u);
  ASSERT_EQ(r.fractions.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_LT(std::pair(r.seconds[i - 1], r.fractions[i - 1]),
              std::pair(r.seconds[i], r.fractions[i]))
        << i;
  }
  EXPECT_EQ(FifoCount(), 0);
}

// The reply to a chunk comes twice. The second coming is taken for the next chunk's answer and
// holds nothing newer than what was handed out: it is not handed out again, and the next chunk's
// own answer, still on its way, is read instead. Every reading comes out once.
TEST_F(ReadSimTest, AChunkReplyThatComesTwiceHandsOutNoReadingTwice) {
  sim::FillDmmReadings(harness_.sim(), 2100);
  harness_.sim().Inject(sim::Fault(sim::FaultKind::kDuplicate).OnNode(kDmmNode).OnCode(kFifoChunk));
  std::vector<double> all;
  for (const ViInt32 count : {1000, 1000, -1}) {
    const Readings r = ReadRoom(count, 1000);
    EXPECT_EQ(r.status, VI_SUCCESS) << TakeError(vi_).second;
    all.insert(all.end(), r.data.begin(), r.data.end());
  }
  EXPECT_EQ(all, Sequence(0, 2100));
  EXPECT_EQ(FifoCount(), 0);
}

// The content of a lone chunk reply never tells a copy: stamps that step back or stand still, and
// chunks equal byte for byte, are all genuine and handed out. A reply that comes twice is told by
// the wire, whatever the request it meets, and by its content only where it competes with others
// for one chunk. Each Read succeeds within its time, every reading comes
// out once (a Read orders its readings by stamp, so they are compared in value order), and none is
// left in the memory.
struct ChunkCase {
  const char* name;
  std::size_t readings;         // put in the memory (values 0, 1, 2...)
  std::optional<double> value;  // every reading's value instead, all stamped alike
  // Faults of the reading chunk, in turn: a kind and how many chunks it takes.
  std::vector<std::pair<sim::FaultKind, int>> faults;
  // A Read of one reading on the empty memory runs out of time first (its empty reply is the one
  // that comes twice; the scan-status query that follows a Read out of time meets the copy before
  // the next chunk does, which tests/libdmm shows without it); the memory is filled after it.
  bool timed_out_first;
  std::vector<ViInt32> counts;  // the Reads, in turn
};

class ChunkCopyTest : public ReadSimTest, public testing::WithParamInterface<ChunkCase> {};

void PrintTo(const ChunkCase& c, std::ostream* out) { *out << c.name; }

TEST_P(ChunkCopyTest, EveryReadingComesOutOnceWithoutATimeOut) {
  const ChunkCase& c = GetParam();
  for (const auto& [kind, times] : c.faults) {
    harness_.sim().Inject(sim::Fault(kind).OnNode(kDmmNode).OnCode(kFifoChunk).Times(times));
  }
  if (c.timed_out_first) {
    EXPECT_LT(ReadRoom(1, 1, 200).status, VI_SUCCESS);  // nothing to read in its time
  }
  sim::FillDmmReadings(harness_.sim(), c.readings, c.value ? 0 : 1000, c.value);
  std::vector<double> all;
  for (const ViInt32 count : c.counts) {
    SCOPED_TRACE(count);
    const Readings r = ReadRoom(count, 2100);
    EXPECT_EQ(r.status, VI_SUCCESS) << TakeError(vi_).second;
    all.insert(all.end(), r.data.begin(), r.data.end());
  }
  std::ranges::sort(all);
  EXPECT_EQ(all, c.value ? std::vector<double>(c.readings, *c.value) : Sequence(0, c.readings));
  EXPECT_EQ(FifoCount(), 0);
}

constexpr auto kStepBack = sim::FaultKind::kStampsStepBack;
constexpr auto kWholeSeconds = sim::FaultKind::kWholeSecondStamps;
constexpr auto kTwice = sim::FaultKind::kDuplicate;
// The first chunk as it is (a delay of 0), the next ones an hour back.
const std::vector<std::pair<sim::FaultKind, int>> kBackFromTheSecond = {{sim::FaultKind::kDelay, 1},
                                                                        {kStepBack, 5}};

INSTANTIATE_TEST_SUITE_P(
    Chunks, ChunkCopyTest,
    testing::Values(
        ChunkCase{
            "ClockSteppedBackBetweenReads", 2100, {}, kBackFromTheSecond, false, {1000, 1000, -1}},
        ChunkCase{"ClockSteppedBackInOneRead", 2100, {}, kBackFromTheSecond, false, {2100}},
        ChunkCase{"WholeSecondStamps", 5, {}, {{kWholeSeconds, 5}}, false, {1, 1, 1, 1, 1}},
        ChunkCase{"ChunksEqualByteForByte", 5, 7.5, {{kWholeSeconds, 5}}, false, {1, 1, 1, 1, 1}},
        // The second chunk's reply twice: the answer and its copy, equal to the first chunk's
        // answer, compete in its group.
        ChunkCase{"ChunksEqualByteForByteOneTwice",
                  5,
                  7.5,
                  {{sim::FaultKind::kDelay, 1}, {kTwice, 1}},
                  false,
                  {1, 1, 1, 1, 1}},
        ChunkCase{"CopyMetBySmallerRequest", 2100, {}, {{kTwice, 1}}, false, {1000, 100, -1}},
        ChunkCase{"CopyMetBySmallerChunkInOneRead", 2100, {}, {{kTwice, 1}}, false, {2100}},
        ChunkCase{"CopyMetByEqualRequest", 3, {}, {{kTwice, 1}}, false, {1, 1, 1}},
        ChunkCase{"CopyOfAnEmptyTimedOutChunk", 3, {}, {{kTwice, 1}}, true, {3}}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

// Copies of chunk replies that come late, and sync replies that come wrong, around reads of a
// memory that the instrument fills meanwhile (a reading every 1.5 ms: a Read of 1000 waits 1.5 s;
// such cases read fixed counts, since -1 takes what is there) or that is full at once. Each chunk
// goes with a sync request behind it, and the last chunk reply before the sync's reply is its
// answer; whatever comes, every reading comes out once, each Read succeeds, and none runs out of
// time.
struct LateCase {
  const char* name;
  std::size_t readings;
  std::chrono::microseconds every;  // between readings taken from the first Read on (0: at once)
  std::vector<sim::Fault> faults;   // on the DMM
  // A Read of this count (0: none) on the empty memory runs out of time first, as ChunkCase's;
  // one of -1 asks the memory's count first.
  ViInt32 out_of_time_first;
  std::vector<ViInt32> counts;
};

class LateReplyTest : public ReadSimTest, public testing::WithParamInterface<LateCase> {};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

TEST_P(LateReplyTest, EveryReadingComesOutOnceWithoutATimeOut) {
  const LateCase& c = GetParam();
  for (sim::Fault fault : c.faults) harness_.sim().Inject(fault.OnNode(kDmmNode));
  if (c.out_of_time_first != 0) {
    EXPECT_LT(ReadRoom(c.out_of_time_first, 1, 200).status, VI_SUCCESS);  // nothing in its time
  }
  if (c.every.count() == 0) {
    sim::FillDmmReadings(harness_.sim(), c.readings);
  } else {
    sim::FeedDmmReadings(harness_.sim(), c.readings, c.every);
  }
  std::vector<double> all;
  for (const ViInt32 count : c.counts) {
    SCOPED_TRACE(count);
    const Readings r = ReadRoom(count, 2100, 20000);
    EXPECT_EQ(r.status, VI_SUCCESS) << TakeError(vi_).second;
    all.insert(all.end(), r.data.begin(), r.data.end());
  }
  std::ranges::sort(all);
  EXPECT_EQ(all, Sequence(0, c.readings));
  EXPECT_EQ(FifoCount(), 0);
}

sim::Fault OnChunk(sim::FaultKind kind) { return sim::Fault(kind).OnCode(kFifoChunk); }
sim::Fault CopyLate(std::chrono::milliseconds delay) {
  return OnChunk(sim::FaultKind::kLateCopy).WithDelay(delay);
}
sim::Fault CopyAfter(int replies) {
  return OnChunk(sim::FaultKind::kLateCopy).AfterReplies(replies);
}
// A fault of the first chunk's sync request (the module type; the next chunk takes the in-use
// query).
sim::Fault OnFirstSync(sim::FaultKind kind) {
  return sim::Fault(kind).OnCode(sim::code::kModuleType);
}

constexpr std::chrono::microseconds kAtOnce{0};
constexpr std::chrono::microseconds kWhileScanning{1500};
using std::chrono::milliseconds;

INSTANTIATE_TEST_SUITE_P(
    Replies, LateReplyTest,
    testing::Values(
        LateCase{"CopyFiftyMillisecondsLate",
                 2100,
                 kWhileScanning,
                 {CopyLate(milliseconds(50))},
                 0,
                 {1000, 1000, 100}},
        LateCase{"CopyOneSecondLate",
                 2100,
                 kWhileScanning,
                 {CopyLate(milliseconds(1000))},
                 0,
                 {1000, 1000, 100}},
        LateCase{"CopyRightAfterTheSyncReply", 2100, kAtOnce, {CopyAfter(1)}, 0, {1000, 1000, -1}},
        LateCase{
            "CopyAfterTheNextChunksSyncReply", 2100, kAtOnce, {CopyAfter(3)}, 0, {1000, 1000, -1}},
        LateCase{"AReplyThreeTimes",
                 2100,
                 kAtOnce,
                 {OnChunk(sim::FaultKind::kDuplicate).Copies(2)},
                 0,
                 {1000, 1000, -1}},
        LateCase{"LateCopyMetBySmallerRequest",
                 2100,
                 kWhileScanning,
                 {CopyLate(milliseconds(50))},
                 0,
                 {1000, 100, 1000}},
        LateCase{"LateCopyOfAnEmptyTimedOutChunk",
                 3,
                 std::chrono::milliseconds(100),
                 {CopyLate(milliseconds(50))},
                 1,
                 {3}},
        LateCase{"ReadOneFiveTimesWithLateCopies",
                 5,
                 std::chrono::milliseconds(100),
                 {CopyLate(milliseconds(50)).Times(5)},
                 0,
                 {1, 1, 1, 1, 1}},
        LateCase{"ReadOneFiveTimesWithCopiesAfterTheSync",
                 5,
                 kAtOnce,
                 {CopyAfter(1).Times(5)},
                 0,
                 {1, 1, 1, 1, 1}},
        LateCase{"SyncReplyTwice",
                 2100,
                 kAtOnce,
                 {OnFirstSync(sim::FaultKind::kDuplicate)},
                 0,
                 {1000, 1000, -1}},
        LateCase{"SyncReplyWithAWrongCode",
                 2100,
                 kAtOnce,
                 {OnFirstSync(sim::FaultKind::kWrongCode)},
                 0,
                 {1000, 1000, -1}},
        LateCase{"SyncReplyThreeSecondsLate",
                 2100,
                 kAtOnce,
                 {OnFirstSync(sim::FaultKind::kDelay).WithDelay(milliseconds(3000))},
                 0,
                 {1000, 1000, -1}},
        LateCase{"SyncReplyThreeTimes",
                 2100,
                 kAtOnce,
                 {OnFirstSync(sim::FaultKind::kDuplicate).Copies(2)},
                 0,
                 {1000, 1000, -1}},
        // A copy of the first sync reply before the third chunk's answer, in the group that takes
        // the same sync request.
        LateCase{"SyncReplyCopyTwoGroupsLater",
                 2100,
                 kAtOnce,
                 {OnFirstSync(sim::FaultKind::kLateCopy).AfterReplies(2)},
                 0,
                 {1000, 1000, 100}},
        LateCase{"SyncReplyCopyWhileTheNextChunkWaits",
                 2100,
                 kWhileScanning,
                 {OnFirstSync(sim::FaultKind::kLateCopy).WithDelay(milliseconds(50))},
                 0,
                 {1000, 1000, 100}},
        // ...and while the third chunk waits (each takes 1.5 s), in the group that takes the same
        // sync request.
        LateCase{"SyncReplyCopyWhileAChunkTwoGroupsLaterWaits",
                 3000,
                 kWhileScanning,
                 {OnFirstSync(sim::FaultKind::kLateCopy).WithDelay(milliseconds(2000))},
                 0,
                 {1000, 1000, 1000}},
        // The reading count's reply again, in the group of the chunk that a Read of -1 sends
        // after it, or while a later chunk waits: a repeat of a reply taken, not the group's end.
        LateCase{"CountReplyTwiceBeforeItsChunk",
                 2100,
                 kAtOnce,
                 {sim::Fault(sim::FaultKind::kDuplicate).OnCode(sim::dmm_code::kFifoCount)},
                 0,
                 {-1}},
        LateCase{"CountReplyCopyWhileAChunkWaits",
                 2100,
                 kWhileScanning,
                 {sim::Fault(sim::FaultKind::kLateCopy)
                      .OnCode(sim::dmm_code::kFifoCount)
                      .WithDelay(milliseconds(1000))},
                 -1,
                 {1000, 1000, 100}},
        LateCase{"CountReplyCopyAndAChunkCopyInOneWait",
                 2100,
                 kWhileScanning,
                 {sim::Fault(sim::FaultKind::kLateCopy)
                      .OnCode(sim::dmm_code::kFifoCount)
                      .WithDelay(milliseconds(1000)),
                  CopyLate(milliseconds(1000))},
                 -1,
                 {1000, 1000, 100}},
        // A copy of an earlier chunk's answer between a later chunk's answer and its sync reply:
        // the answer's readings are new, the copy's were handed out.
        LateCase{"CopyBetweenTheNextAnswerAndItsSyncReply",
                 2100,
                 kAtOnce,
                 {CopyAfter(2)},
                 0,
                 {1000, 1000, -1}},
        LateCase{"CopyBetweenALaterAnswerAndItsSyncReply",
                 2100,
                 kAtOnce,
                 {CopyAfter(4)},
                 0,
                 {1000, 500, 500, 100}},
        LateCase{"CopyBetweenTheNextAnswerAndItsSyncReplyWhileScanning",
                 2100,
                 kWhileScanning,
                 {CopyAfter(2)},
                 0,
                 {1000, 1000, 100}},
        LateCase{
            "CopyAfterTheNextChunkSmaller", 2100, kAtOnce, {CopyAfter(2)}, 0, {1000, 100, 1000}}),
    [](const testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

// The link's time-out during a Read: the chunk time (60 s) and 5 s. A wait that ends by it ends at
// its deadline by the clock, up to a slice late.
constexpr auto kReadLinkTimeOut = std::chrono::seconds(65);
constexpr auto kTimeOutMargin = std::chrono::seconds(5);

// The sync reply after the first chunk of a Read(2100) is lost. Once the link's time-out has
// passed since the chunk request, the chunk reply that came is the answer, and the read goes on:
// all 2,100 readings come out once, after one time-out, and no warning names the link.
TEST_F(ReadSimTest, ALostSyncReplyCostsOneTimeOutAndNoReading) {
  sim::FillDmmReadings(harness_.sim(), 2100);
  harness_.sim().Inject(OnFirstSync(sim::FaultKind::kWithhold).OnNode(kDmmNode));
  const auto start = std::chrono::steady_clock::now();
  const Readings r = ReadRoom(2100, 2100, 20000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kReadLinkTimeOut + kTimeOutMargin);
  EXPECT_EQ(r.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(r.data, Sequence(0, 2100));
  EXPECT_EQ(FifoCount(), 0);
}

// The answer to the second chunk of a Read(2100) is lost: its sync reply comes with no chunk reply
// before it. That could be a copy of an earlier sync reply, so the Read waits for the chunk's
// answer until the link's time-out has passed since the chunk request; then it fails (it does not
// go on as if the chunk had come back empty) and holds the 2000 readings of the first chunk for
// the next Read. The lost chunk's readings left the instrument with it.
TEST_F(ReadSimTest, ALostAnswerFailsTheReadAfterOneTimeOut) {
  sim::FillDmmReadings(harness_.sim(), 2100);
  harness_.sim().Inject(OnChunk(sim::FaultKind::kWithhold).OnNode(kDmmNode).Skipping(1));
  const auto start = std::chrono::steady_clock::now();
  const Readings lost = ReadRoom(2100, 2100, 20000);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, kReadLinkTimeOut - std::chrono::milliseconds(100));
  EXPECT_LT(took, kReadLinkTimeOut + kTimeOutMargin);
  EXPECT_LT(lost.status, VI_SUCCESS);
  EXPECT_TRUE(lost.data.empty());
  const std::string text = TakeError(vi_).second;
  EXPECT_NE(text.find("0xbaad002f : The instrument's reply did not come"), std::string::npos)
      << text;
  const Readings held = ReadRoom(-1, 2100);
  EXPECT_EQ(held.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(held.data, Sequence(0, 2000));
  EXPECT_EQ(FifoCount(), 0);
}

// A reply refused for a wrong tag goes with its payload, so the reply after it is read as itself.
// A refused sync reply fails its Read, which holds the chunk it took; a refused chunk reply fails
// its Read and loses that chunk alone. Either way the readings of every chunk that arrived intact
// come out once, by the Reads that follow.
TEST_F(ReadSimTest, AReplyWithAWrongTagLosesNoIntactChunk) {
  const struct {
    const char* name;
    sim::Fault fault;
    double first_kept;  // the first reading that comes out
  } cases[] = {
      {"sync reply", OnFirstSync(sim::FaultKind::kWrongTag), 0},
      {"chunk reply", OnChunk(sim::FaultKind::kWrongTag), 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ZELKScanner_reset(vi_), VI_SUCCESS) << TakeError(vi_).second;
    sim::FillDmmReadings(harness_.sim(), 2100);
    sim::Fault fault = c.fault;
    harness_.sim().Inject(fault.OnNode(kDmmNode));
    EXPECT_LT(ReadRoom(1000, 2100).status, VI_SUCCESS);
    const std::string text = TakeError(vi_).second;
    EXPECT_NE(text.find("0xbaad0025"), std::string::npos) << text;
    std::vector<double> all;
    for (const ViInt32 count : {1000, -1}) {
      const Readings r = ReadRoom(count, 2100);
      EXPECT_EQ(r.status, VI_SUCCESS) << TakeError(vi_).second;
      all.insert(all.end(), r.data.begin(), r.data.end());
    }
    std::ranges::sort(all);
    EXPECT_EQ(all, Sequence(c.first_kept, 2100 - static_cast<std::size_t>(c.first_kept)));
    EXPECT_EQ(FifoCount(), 0);
  }
}

// A Read(-1) whose reading count comes with a header frame of 4 bytes cannot learn the count: it
// fails at once with the count's failure (0xbaad0025), without waiting out its time and without
// taking a reading. The count's payload frame went with the refused header frame, so nothing else
// is lost: the next Read, of more readings than the memory holds, fails with "Max Time Exceeded."
// after its own wait alone, and the Read after them hands out every reading left.
TEST_F(ReadSimTest, ACountWithAShortHeaderFrameCostsNoReading) {
  const auto max_time_exceeded = [&](ViInt32 count, ViInt32 room) {
    const auto start = std::chrono::steady_clock::now();
    const Readings r = ReadRoom(count, room, 5000);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(TakeError(vi_),
              std::make_pair(r.status, std::string("ZELKScanner: Max Time Exceeded.")));
    EXPECT_GE(took, std::chrono::milliseconds(4900));
    EXPECT_LT(took, std::chrono::seconds(9));
  };
  sim::FillDmmReadings(harness_.sim(), 3000);
  ASSERT_EQ(ReadRoom(2900, 3000, 5000).data, Sequence(0, 2900));
  harness_.sim().Inject(
      sim::Fault(sim::FaultKind::kShortHeader).OnNode(kDmmNode).OnCode(sim::dmm_code::kFifoCount));
  const auto start = std::chrono::steady_clock::now();
  const Readings refused = ReadRoom(-1, 3000, 5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_LT(refused.status, VI_SUCCESS);
  EXPECT_TRUE(refused.data.empty());
  const std::string text = TakeError(vi_).second;
  EXPECT_NE(text.find("0xbaad0025"), std::string::npos) << text;
  max_time_exceeded(1000, 1000);

  const Readings rest = ReadRoom(-1, 3000, 5000);
  EXPECT_EQ(rest.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(rest.data, Sequence(2900, 100));
}

// A reply that is not a frame (a wrong magic byte) leaves the connection out of step for good: the
// session gives it up. The call that met it fails with 0xbaad0022; the Read after it sends nothing
// (a chunk request would take the readings of whatever scan runs next and could never be answered),
// and a new session's scan on the same mainframe hands out every reading.
TEST_F(ReadSimTest, ALostFramingSendsNothingMoreAndTheNextSessionReadsEverything) {
  harness_.sim().Inject(
      sim::Fault(sim::FaultKind::kWrongMagic).OnNode(kDmmNode).OnCode(sim::dmm_code::kFifoCount));
  ViInt32 count = -1;
  EXPECT_LT(ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_FIFO_COUNT, &count),
            VI_SUCCESS);
  const std::string undecodable = TakeError(vi_).second;
  EXPECT_NE(undecodable.find("0xbaad0022"), std::string::npos) << undecodable;
  harness_.sim().ClearRequests();
  EXPECT_LT(ReadRoom(3, 3, 10000).status, VI_SUCCESS);
  const std::string lost = TakeError(vi_).second;
  EXPECT_NE(lost.find("0xbaad0011 : Network connection was lost."), std::string::npos) << lost;
  EXPECT_TRUE(harness_.sim().requests().empty());

  const Readings r = ScanInANewSession("VOLTS");
  EXPECT_EQ(r.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(r.data, (std::vector<double>{30017, 30018, 30019}));
}

// A stray frame ahead of a reply puts every later tag one frame off: the reply after it is refused
// too, and at that second refusal in a row the session gives the connection up. Ahead of a sync
// reply, the chunk before it was taken: that Read fails with 0xbaad0025 and holds it, the next Read
// that asks for more hands it out with the warning that names the link, and the one after fails
// with 0xbaad0011. Ahead of a chunk reply, that chunk is lost with it. No request goes out after
// the second refusal, and a new session's scan on the mainframe hands out every reading.
TEST_F(ReadSimTest, AStrayFrameAheadOfAReplyGivesTheConnectionUp) {
  struct Expected {
    ViInt32 count;
    ViStatus status;
    const char* code;  // in the error text, when the Read fails
    std::size_t readings;
  };
  const struct {
    const char* name;
    sim::Fault fault;
    std::vector<Expected> reads;  // from the fault on
    const char* configuration;    // saved for the new session's scan
  } cases[] = {
      {"ahead of a sync reply",
       OnFirstSync(sim::FaultKind::kStrayFrame),
       {{1000, ZELKSCANNER_ERROR_DRIVER_SPECIFIC, "0xbaad0025", 0},
        {2100, ZELKSCANNER_WARN_READINGS_WITHOUT_LINK, nullptr, 1000},
        {2100, ZELKSCANNER_ERROR_DRIVER_SPECIFIC, "0xbaad0011", 0}},
       "VOLTS"},
      {"ahead of a chunk reply",
       OnChunk(sim::FaultKind::kStrayFrame),
       {{1000, ZELKSCANNER_ERROR_DRIVER_SPECIFIC, "0xbaad0025", 0},
        {2100, ZELKSCANNER_ERROR_DRIVER_SPECIFIC, "0xbaad0011", 0}},
       "VOLTS2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::FillDmmReadings(harness_.sim(), 2100);
    sim::Fault fault = c.fault;
    harness_.sim().Inject(fault.OnNode(kDmmNode));
    for (const Expected& expected : c.reads) {
      if (&expected == &c.reads[1]) harness_.sim().ClearRequests();  // the first Read's went
      const Readings r = ReadRoom(expected.count, 2100);
      EXPECT_EQ(r.status, expected.status);
      EXPECT_EQ(r.data, Sequence(0, expected.readings));
      if (expected.code != nullptr) {
        const std::string text = TakeError(vi_).second;
        EXPECT_NE(text.find(expected.code), std::string::npos) << text;
      }
    }
    EXPECT_TRUE(harness_.sim().requests().empty());

    const Readings r = ScanInANewSession(c.configuration);
    EXPECT_EQ(r.status, VI_SUCCESS) << TakeError(vi_).second;
    EXPECT_EQ(r.data, (std::vector<double>{30017, 30018, 30019}));
  }
}

// 2000 readings held by the driver (a Read that wanted more ran out of time after taking them)
// and then the link fails: Read hands them out with a warning that names the failure, instead of
// failing for as long as the link is down; the next Read reports the link.
struct HeldCase {
  const char* name;
  ViInt32 count;
  std::uint32_t cut_on;  // the request whose reply the instrument cuts off, closing the link
};

class HeldReadingsTest : public ReadSimTest, public testing::WithParamInterface<HeldCase> {};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

TEST_P(HeldReadingsTest, HeldReadingsReachTheCallerWhenTheLinkFails) {
  const HeldCase& c = GetParam();
  sim::FillDmmReadings(harness_.sim(), 2000);
  EXPECT_LT(ReadRoom(2100, 2100, 300).status, VI_SUCCESS);
  ASSERT_EQ(FifoCount(), 2000);

  harness_.sim().Inject(
      sim::Fault(sim::FaultKind::kCloseMidFrame).OnNode(kDmmNode).OnCode(c.cut_on));
  const Readings held = ReadRoom(c.count, 2100, 300);
  EXPECT_EQ(held.status, ZELKSCANNER_WARN_READINGS_WITHOUT_LINK);
  EXPECT_EQ(TakeError(vi_),
            std::make_pair(ZELKSCANNER_WARN_READINGS_WITHOUT_LINK,
                           std::string("ZELKScanner: Readings held by the driver were returned, "
                                       "but the link to the instrument failed.")));
  EXPECT_EQ(held.data, Sequence(0, 2000));
  EXPECT_EQ(held.seconds.size(), 2000u);
  EXPECT_EQ(held.fractions.size(), 2000u);

  const Readings after = ReadRoom(c.count, 2100, 300);
  EXPECT_LT(after.status, VI_SUCCESS);
  EXPECT_TRUE(after.data.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, HeldReadingsTest,
    testing::Values(HeldCase{"MoreThanHeld", 2100, kFifoChunk},
                    HeldCase{"WhatTheFifoHolds", -1, sim::dmm_code::kFifoCount}),
    [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

// An endless scan makes readings while the first Read waits for them: that Read returns as soon
// as they are there, not after its time with none.
TEST_F(ReadSimTest, TheFirstReadOfAnEndlessScanReturnsItsReadings) {
  AddEndlessScan();
  ASSERT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
  const Readings r = ReadRoom(16, 16);
  EXPECT_EQ(r.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(r.data.size(), 16u);
  EXPECT_EQ(ZELKScanner_Abort(vi_), VI_SUCCESS) << TakeError(vi_).second;
}

}  // namespace
