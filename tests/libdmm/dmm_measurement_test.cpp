// Measurements and the reading memory: reads in chunks, budgets, time stamps, the link time-out,
// and the faults of a reading chunk, against the simulated DMM.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "libzelk/libdmm/fifo_reader.h"
#include "libzelk/status/status.h"
#include "sim/scan_hooks.h"
#include "tests/libdmm/dmm_fixture.h"
#include "tests/support/thrown.h"

namespace libdmm_test {
namespace {

using sim::dmm_code::kReadChunk;
using testing_support::Thrown;

constexpr std::int32_t kMaxTime = ToStatus(0x80020001);
constexpr std::int32_t kOverRange = 0x00020001;

class DmmMeasurementTest : public DmmTest {
 protected:
  ImpDmmMeasurement& Measurement() { return *dmm_->Measurement; }

  // An immediate acquisition of `triggers` × `samples` readings, `interval` seconds apart.
  void Acquisition(std::int32_t triggers, std::int32_t samples, double interval = 0.0) {
    ASSERT_EQ(dmm_->Trigger->Configure(1, 0.0), kSuccess);
    ASSERT_EQ(dmm_->Trigger->MultiPoint->put_SampleDelay(0.0), kSuccess);
    ASSERT_EQ(dmm_->Trigger->MultiPoint->Configure(triggers, samples, 1, interval), kSuccess);
    (void)Received();
  }

  // The readings each chunk asked for, and the waits in seconds.
  struct Chunks {
    std::vector<std::int32_t> sizes;
    std::vector<double> waits;
  };
  Chunks SentChunks() {
    Chunks chunks;
    for (const Sent& s : Received()) {
      if (s.code != kReadChunk) continue;
      sim::Reader args(s.args);
      chunks.sizes.push_back(args.I32());
      chunks.waits.push_back(args.F64());
    }
    return chunks;
  }

  std::int32_t LinkTimeout() {
    std::int32_t seconds = 0, nanoseconds = 0;
    EXPECT_EQ(session_.GetConnectionManager().GetTimeout(&seconds, &nanoseconds), kSuccess);
    return seconds;
  }

  // A read of the reading memory with a chunk time of 2 s, so a link time-out of 7 s: its status,
  // its readings and how long it took.
  struct FifoRead {
    std::int32_t status = 0;
    std::vector<double> readings;
    std::chrono::steady_clock::duration took{};
  };
  FifoRead ReadFifo(std::int32_t count, std::int32_t max_time) {
    FifoRead read;
    std::vector<double> seconds, fractions;
    DmmFifo fifo(&session_, 2000, kMaxTime, &dmm_->GetState(), &read.readings, &seconds,
                 &fractions);
    const auto start = std::chrono::steady_clock::now();
    read.status = fifo.Read(count, max_time);
    read.took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(seconds.size(), read.readings.size());
    return read;
  }
};

constexpr auto kLinkTimeOut = std::chrono::milliseconds(7000);
// A wait that ends by the link time-out ends at its deadline by the clock, up to a slice late.
constexpr auto kTimeOutMargin = std::chrono::milliseconds(5000);

std::vector<double> Values(double first, std::size_t count) {
  std::vector<double> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = first + static_cast<double>(i);
  return values;
}

std::vector<std::int32_t> Repeat(std::int32_t value, std::size_t times) {
  return std::vector<std::int32_t>(times, value);
}

// Each read of each size: the chunks it asks for, the readings it gives, their stamps.
TEST_F(DmmMeasurementTest, ReadsInChunksOfAtMost2000) {
  using Readings = std::vector<double>;
  const struct {
    std::int32_t triggers, samples;
    std::vector<std::int32_t> chunks;
  } sizes[] = {
      {1, 1, {1}},
      {1, 2000, {2000}},
      {3, 667, {2000, 1}},
      {2, 5000, Repeat(2000, 5)},
  };
  const struct {
    const char* name;
    bool stamped;
    std::function<std::int32_t(ImpDmmMeasurement&, Readings&, Readings&, Readings&)> read;
  } reads[] = {
      {"ReadMultiPoint", false,
       [](ImpDmmMeasurement& m, Readings& r, Readings&, Readings&) {
         return m.ReadMultiPoint(5000, r);
       }},
      {"ReadMultiPointTimeStamped", true,
       [](ImpDmmMeasurement& m, Readings& r, Readings& s, Readings& f) {
         return m.ReadMultiPointTimeStamped(5000, r, s, f);
       }},
      // Fetches read what an acquisition left, sized by the memory's count.
      {"FetchMultiPoint", false,
       [](ImpDmmMeasurement& m, Readings& r, Readings&, Readings&) {
         m.Initiate();
         return m.FetchMultiPoint(5000, r);
       }},
      {"FetchMultiPointTimeStamped", true,
       [](ImpDmmMeasurement& m, Readings& r, Readings& s, Readings& f) {
         m.Initiate();
         return m.FetchMultiPointTimeStamped(5000, r, s, f);
       }},
  };
  for (const auto& size : sizes) {
    Acquisition(size.triggers, size.samples);
    const std::size_t expected = static_cast<std::size_t>(size.triggers * size.samples);
    for (const auto& read : reads) {
      SCOPED_TRACE(std::string(read.name) + " of " + std::to_string(expected));
      Readings readings{-1}, seconds{-1}, fractions{-1};
      ASSERT_EQ(read.read(Measurement(), readings, seconds, fractions), kSuccess);
      const Chunks chunks = SentChunks();
      EXPECT_EQ(chunks.sizes, size.chunks);
      ASSERT_EQ(readings.size(), expected);
      EXPECT_EQ(readings.front(), 1.25);
      if (!read.stamped) {
        EXPECT_EQ(seconds, Readings{-1});  // not touched
        continue;
      }
      ASSERT_EQ(seconds.size(), expected);
      ASSERT_EQ(fractions.size(), expected);
      EXPECT_GE(seconds.front(), 1000.0);
      for (std::size_t i = 0; i < expected; ++i) {
        ASSERT_EQ(seconds[i], std::floor(seconds[i]));
        ASSERT_GE(fractions[i], 0.0);
        ASSERT_LT(fractions[i], 1.0);
        if (i > 0) {
          ASSERT_GT(seconds[i] + fractions[i], seconds[i - 1] + fractions[i - 1]);
        }
      }
    }
  }
}

TEST_F(DmmMeasurementTest, SingleReadsWithAndWithoutStamps) {
  Acquisition(1, 1);
  double reading = 0, seconds = -1, fraction = -1;
  ASSERT_EQ(Measurement().Read(1000, &reading), kSuccess);
  EXPECT_EQ(reading, 1.25);
  ASSERT_EQ(Measurement().ReadTimeStamped(1000, &reading, &seconds, &fraction), kSuccess);
  EXPECT_EQ(seconds, 1000.0);  // the first reading of an acquisition, stamped at its start
  EXPECT_GE(fraction, 0.0);
  EXPECT_LT(fraction, 0.001);
  // A single read asks for one reading, without asking the memory's count; a sync request goes
  // behind each chunk, in the same flight, and its reply ends the chunk's replies. The chunks take
  // the two sync requests (the module type and the in-use query) in turn.
  constexpr std::uint32_t kSync = sim::code::kModuleType;
  constexpr std::uint32_t kOtherSync = sim::code::kInUse;
  EXPECT_EQ((std::vector<std::uint32_t>{0x0002003C, kReadChunk, kSync, 0x00020025, 0x0002003C,
                                        kReadChunk, kOtherSync, 0x00020025}),
            ReceivedCodes());
}

// A busy module after the reading: the read fails although a reading came, and gives none.
TEST_F(DmmMeasurementTest, ReadEndsWithTheModuleIdle) {
  Acquisition(2, 3, 0.05);
  double reading = -7, seconds = -7, fraction = -7;
  EXPECT_EQ(Thrown([&] { Measurement().Read(2000, &reading); }), kMaxTime);
  EXPECT_EQ(reading, -7);
  EXPECT_EQ(Thrown([&] { Measurement().ReadTimeStamped(2000, &reading, &seconds, &fraction); }),
            kMaxTime);
  EXPECT_EQ(reading, -7);
  EXPECT_EQ(seconds, -7);
}

// Nothing comes (the source waits for a software trigger): one chunk waits out the budget.
TEST_F(DmmMeasurementTest, ABudgetSpentByAChunkThatWaitedInVain) {
  Acquisition(1, 1);
  ASSERT_EQ(dmm_->Trigger->put_Source(3), kSuccess);
  (void)Received();
  double reading = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Thrown([&] { Measurement().Read(300, &reading); }), kMaxTime);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  const Chunks chunks = SentChunks();
  EXPECT_EQ(chunks.sizes, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(chunks.waits, (std::vector<double>{0.3}));
  EXPECT_EQ(LinkTimeout(), 25);  // restored

  // A software trigger then gives the reading; without a waiting acquisition it is refused.
  ASSERT_EQ(Measurement().Initiate(), kSuccess);
  ASSERT_EQ(Measurement().SendSoftwareTrigger(), kSuccess);
  EXPECT_EQ(Measurement().Fetch(2000, &reading), kSuccess);
  EXPECT_EQ(reading, 1.25);
  EXPECT_EQ(Thrown([&] { Measurement().SendSoftwareTrigger(); }), ToStatus(0x80020002));
}

// An empty memory leaves the multipoint fetch open: it waits for the first reading.
TEST_F(DmmMeasurementTest, AnOpenFetchOfAnEmptyMemory) {
  std::vector<double> readings{1, 2};
  EXPECT_EQ(Thrown([&] { Measurement().FetchMultiPoint(200, readings); }), kMaxTime);
  EXPECT_TRUE(readings.empty());
  EXPECT_EQ(SentChunks().sizes, (std::vector<std::int32_t>{-1}));
}

TEST_F(DmmMeasurementTest, BudgetsBelowMinusOneAreRefusedUnsent) {
  double reading = 0;
  std::vector<double> readings;
  EXPECT_EQ(Thrown([&] { Measurement().Read(-2, &reading); }), ToStatus(0x80024006));
  EXPECT_EQ(Thrown([&] { Measurement().FetchMultiPoint(-60000, readings); }), ToStatus(0x80024006));
  EXPECT_TRUE(Received().empty());
}

// The faults of a reading chunk; the first read after each is made on a fresh acquisition of 10.
TEST_F(DmmMeasurementTest, FaultyChunks) {
  const struct {
    const char* name;
    sim::FaultKind fault;
    std::int32_t budget;
    std::int32_t status;
    std::size_t readings;
    std::vector<std::int32_t> chunks;
  } cases[] = {
      // Unpaired arrays and surplus readings are taken not at all.
      {"unequal arrays", sim::FaultKind::kUnequalArrays, 200, ToStatus(0x80047059), 0, {10}},
      {"surplus readings", sim::FaultKind::kSurplusReadings, 200, ToStatus(0xBAAD002C), 0, {10}},
      // Success without readings spends its wait: the budget ends.
      {"success with none", sim::FaultKind::kEmptySuccess, 200, kMaxTime, 0, {10}},
      // Readings of a timed-out chunk count: the next chunk asks only for the rest.
      {"partial readings", sim::FaultKind::kPartialTimeout, -1, kSuccess, 10, {10, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Acquisition(2, 5);
    ASSERT_EQ(Measurement().Initiate(), kSuccess);
    (void)Received();
    Sim().Inject(sim::Fault(c.fault).OnCode(kReadChunk));
    std::vector<double> readings, seconds, fractions;
    EXPECT_EQ(Thrown([&] {
                Measurement().FetchMultiPointTimeStamped(c.budget, 10, readings, seconds,
                                                         fractions);
              }),
              c.status);
    EXPECT_EQ(readings.size(), c.readings);
    EXPECT_EQ(seconds.size(), c.readings);
    EXPECT_EQ(SentChunks().sizes, c.chunks);
    EXPECT_EQ(LinkTimeout(), 25);
  }
}

// The empty reply of a chunk whose wait ran out comes twice, and the next fetch follows with no
// other request between: the copy is dropped by the wire's sync, not taken for the fetch's answer,
// and the fetch gets its readings at once.
TEST_F(DmmMeasurementTest, ACopyOfAnEmptyTimedOutChunkIsNotTheNextAnswer) {
  Sim().Inject(sim::Fault(sim::FaultKind::kDuplicate).OnCode(kReadChunk));
  std::vector<double> readings, seconds, fractions;
  EXPECT_EQ(Thrown([&] {
              Measurement().FetchMultiPointTimeStamped(200, 1, readings, seconds, fractions);
            }),
            kMaxTime);
  sim::FillDmmReadings(Sim(), 3);
  EXPECT_EQ(Measurement().FetchMultiPointTimeStamped(200, 3, readings, seconds, fractions),
            kSuccess);
  EXPECT_EQ(readings, (std::vector<double>{0, 1, 2}));
}

// The chunk's answer and its sync reply share one link time-out, counted from the chunk request.
// With a chunk time of 2 s (a link time-out of 7 s), the instrument answers the chunk after 1.9 s
// and its sync reply is lost: the read ends one link time-out after the chunk request, not 1.9 s
// and a whole link time-out after it, and hands out the chunk's readings.
TEST_F(DmmMeasurementTest, ALostSyncReplyAfterALongWaitCostsOneLinkTimeOut) {
  sim::FillDmmReadings(Sim(), 3);
  Sim().Inject(sim::Fault(sim::FaultKind::kDelay)
                   .OnCode(kReadChunk)
                   .WithDelay(std::chrono::milliseconds(1900)));
  Sim().Inject(sim::Fault(sim::FaultKind::kWithhold).OnCode(sim::code::kModuleType));
  std::vector<double> readings, seconds, fractions;
  DmmFifo fifo(&session_, 2000, kMaxTime, &dmm_->GetState(), &readings, &seconds, &fractions);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fifo.Read(3, 10000), kSuccess);
  const auto took = std::chrono::steady_clock::now() - start;
  // The sync reply was waited for (to the clock's tick), but not for a time-out of its own.
  EXPECT_GE(took, std::chrono::milliseconds(6900));
  EXPECT_LT(took, std::chrono::milliseconds(1900 + 7000));
  EXPECT_EQ(readings, (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(seconds.size(), 3u);
}

// A reply of a chunk's group lost: the read that meets it ends one link time-out after the chunk
// request (not at once: a reply of the sync's code before any chunk reply may be a copy), and
// then the reads go on without a time-out and with every reading the instrument still has. Each
// chunk after the fault goes with a sync request behind it. After a group that lost both replies a
// sync request goes ahead of the next chunk too: it goes alone and its reply is awaited, and the
// chunk goes after it, fenced by the sync request whose reply was lost.
struct LostReplyCase {
  const char* name;
  bool answer_lost;                          // the second chunk's answer
  bool second_sync_lost;                     // its sync reply (the in-use query's)
  std::int32_t status;                       // of the read that meets the fault
  std::size_t first_readings;                // that read hands out
  std::vector<std::uint32_t> next_requests;  // the DMM's requests for the two reads after it
};

class LostReplyTest : public DmmMeasurementTest,
                      public testing::WithParamInterface<LostReplyCase> {};

void PrintTo(const LostReplyCase& c, std::ostream* out) { *out << c.name; }

TEST_P(LostReplyTest, CostsOneLinkTimeOutAndNoReadingThatCame) {
  const LostReplyCase& c = GetParam();
  sim::FillDmmReadings(Sim(), 3000);
  if (c.answer_lost)
    Sim().Inject(sim::Fault(sim::FaultKind::kWithhold).OnCode(kReadChunk).Skipping(1));
  if (c.second_sync_lost)
    Sim().Inject(sim::Fault(sim::FaultKind::kWithhold).OnCode(sim::code::kInUse));
  const FifoRead faulty = ReadFifo(2100, 20000);
  EXPECT_EQ(faulty.status, c.status);
  EXPECT_EQ(faulty.readings, Values(0, c.first_readings));
  EXPECT_GE(faulty.took, kLinkTimeOut - std::chrono::milliseconds(100));
  EXPECT_LT(faulty.took, kLinkTimeOut + kTimeOutMargin);

  (void)Received();
  std::vector<double> after;
  for (const std::int32_t count : {450, 450}) {
    const FifoRead read = ReadFifo(count, 5000);
    EXPECT_EQ(read.status, kSuccess);
    EXPECT_LT(read.took, std::chrono::milliseconds(5000));
    after.insert(after.end(), read.readings.begin(), read.readings.end());
  }
  EXPECT_EQ(after, Values(2100, 900));
  EXPECT_EQ(ReceivedCodes(), c.next_requests);
}

constexpr std::uint32_t kChunk = kReadChunk;
constexpr std::uint32_t kType = sim::code::kModuleType;
constexpr std::uint32_t kInUse = sim::code::kInUse;

INSTANTIATE_TEST_SUITE_P(
    Groups, LostReplyTest,
    testing::Values(
        LostReplyCase{
            "AnswerLost", true, false, ToStatus(0xBAAD002F), 2000, {kChunk, kType, kChunk, kInUse}},
        LostReplyCase{
            "SyncReplyLost", false, true, kSuccess, 2100, {kChunk, kType, kChunk, kInUse}},
        LostReplyCase{"BothLost",
                      true,
                      true,
                      ToStatus(0xBAAD001A),
                      2000,
                      {kType, kChunk, kInUse, kChunk, kType}}),
    [](const testing::TestParamInfo<LostReplyCase>& info) { return std::string(info.param.name); });

// Lost replies, and copies of earlier replies after them, over reads of a few hundred: each read
// hands its readings out once, or fails, and a read after a fault costs one link time-out at most.
// A read that fails may lose the readings of its chunk (the instrument took them out of its
// memory), never hand any out twice.
enum class Takes { kQuick, kOneTimeOut };
struct ReadStep {
  std::int32_t count;
  std::int32_t status;
  std::int32_t first;     // the first reading it hands out
  std::int32_t readings;  // how many it hands out
  Takes takes;            // quick (under 5 s), or one link time-out (6.9 s to 10 s)
};
struct LostRepliesCase {
  const char* name;
  std::vector<sim::Fault> faults;  // injected in this order
  std::vector<ReadStep> reads;
  std::size_t wire_from;            // the read from which...
  std::vector<std::uint32_t> wire;  // ...the DMM's requests are these
};

class LostRepliesTest : public DmmMeasurementTest,
                        public testing::WithParamInterface<LostRepliesCase> {};

void PrintTo(const LostRepliesCase& c, std::ostream* out) { *out << c.name; }

TEST_P(LostRepliesTest, EachReadingOnceOrAFailure) {
  const LostRepliesCase& c = GetParam();
  sim::FillDmmReadings(Sim(), 3000);
  for (const sim::Fault& fault : c.faults) Sim().Inject(fault);
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    const ReadStep& step = c.reads[i];
    SCOPED_TRACE("read " + std::to_string(i));
    if (i == c.wire_from) (void)Received();
    const FifoRead read = ReadFifo(step.count, 5000);
    EXPECT_EQ(read.status, step.status);
    EXPECT_EQ(read.readings, Values(step.first, static_cast<std::size_t>(step.readings)));
    if (step.takes == Takes::kQuick) {
      EXPECT_LT(read.took, std::chrono::milliseconds(5000));
    } else {
      EXPECT_GE(read.took, kLinkTimeOut - std::chrono::milliseconds(100));
      EXPECT_LT(read.took, std::chrono::seconds(10));
    }
  }
  EXPECT_EQ(ReceivedCodes(), c.wire);
}

sim::Fault Lose(std::uint32_t code, int skipping = 0) {
  return sim::Fault(sim::FaultKind::kWithhold).OnCode(code).Skipping(skipping);
}

// A fault of `kind` that waits `milliseconds` (a reply that comes late, a copy sent later).
sim::Fault After(sim::FaultKind kind, std::int32_t milliseconds, std::uint32_t code,
                 int skipping = 0) {
  return sim::Fault(kind).OnCode(code).Skipping(skipping).WithDelay(
      std::chrono::milliseconds(milliseconds));
}

// The second chunk's group loses both replies, and a copy of the first answer comes right after
// the reply of the sync request the third chunk awaits, before its answer; then `more`.
std::vector<sim::Fault> BothLostThenACopy(std::vector<sim::Fault> more = {}) {
  std::vector<sim::Fault> faults{
      Lose(kChunk, 1), Lose(kInUse),
      sim::Fault(sim::FaultKind::kLateCopy).OnCode(kChunk).AfterReplies(2)};
  faults.insert(faults.end(), more.begin(), more.end());
  return faults;
}

constexpr std::int32_t kNoReply = ToStatus(0xBAAD001A);
constexpr auto kQuick = Takes::kQuick;
constexpr auto kOneTimeOut = Takes::kOneTimeOut;
// Reads of 500 after the faults of BothLostThenACopy, and the requests from the third on.
const std::vector<ReadStep> kReadsAfterBothLost{{500, kSuccess, 0, 500, kQuick},
                                                {500, kNoReply, 0, 0, kOneTimeOut},
                                                {500, kSuccess, 1000, 500, kQuick},
                                                {500, kSuccess, 1500, 500, kQuick}};
const std::vector<std::uint32_t> kWireAfterBothLost{kType, kChunk, kInUse, kChunk, kType};

INSTANTIATE_TEST_SUITE_P(
    Reads, LostRepliesTest,
    testing::Values(
        LostRepliesCase{"BothLostThenACopyOfAnEarlierAnswer", BothLostThenACopy(),
                        kReadsAfterBothLost, 2, kWireAfterBothLost},
        // ...the copy longer than the read asks for.
        LostRepliesCase{"BothLostThenALongerCopy",
                        BothLostThenACopy(),
                        {{1000, kSuccess, 0, 1000, kQuick},
                         {100, kNoReply, 0, 0, kOneTimeOut},
                         {100, kSuccess, 1100, 100, kQuick},
                         {100, kSuccess, 1200, 100, kQuick}},
                        2,
                        kWireAfterBothLost},
        // ...and a copy of the awaited sync reply after the copy of the first answer, both before
        // the third chunk's answer.
        LostRepliesCase{
            "BothLostThenCopiesOfAnAnswerAndOfTheAwaitedSyncReply",
            BothLostThenACopy({sim::Fault(sim::FaultKind::kDuplicate).OnCode(kType).Skipping(1)}),
            kReadsAfterBothLost, 2, kWireAfterBothLost},
        // ...and the reply of the sync request awaited lost too: that read fails and sends no
        // chunk. Both sync requests' replies are owed then: the next chunks go alone, and each
        // reply is taken for the lost one's, until a sync request is free again.
        LostRepliesCase{"BothLostAndTheAwaitedSyncReply",
                        {Lose(kChunk, 1), Lose(kInUse), Lose(kType, 1)},
                        {{500, kSuccess, 0, 500, kQuick},
                         {500, kNoReply, 0, 0, kOneTimeOut},
                         {500, kNoReply, 0, 0, kOneTimeOut},
                         {500, kNoReply, 0, 0, kOneTimeOut},
                         {500, kNoReply, 0, 0, kOneTimeOut},
                         {500, kSuccess, 2000, 500, kQuick}},
                        2,
                        {kType, kChunk, kChunk, kType, kChunk, kInUse}},
        // ...and the chunk that goes alone after them has a header frame of 4 bytes: that read
        // fails at once, and the reply is given up for the refusal. No sync request is free to go
        // ahead of the next chunk, and a chunk reply could then be taken for that one: the session
        // gives the connection up, and the reads after it fail without a request. (The faults are
        // in this order since each counts the chunk requests it lets pass.)
        LostRepliesCase{"BothLostTheAwaitedSyncReplyAndAShortHeaderFrame",
                        {sim::Fault(sim::FaultKind::kShortHeader).OnCode(kChunk).Skipping(2),
                         Lose(kChunk, 1), Lose(kInUse), Lose(kType, 1)},
                        {{500, kSuccess, 0, 500, kQuick},
                         {500, kNoReply, 0, 0, kOneTimeOut},
                         {500, kNoReply, 0, 0, kOneTimeOut},
                         {500, kNetBadResponse, 0, 0, kQuick},
                         {500, kNetConnectionLost, 0, 0, kQuick},
                         {500, kNetConnectionLost, 0, 0, kQuick}},
                        2,
                        {kType, kChunk}},
        // Both lost, then the reply of the sync request awaited has a header frame of 4 bytes: that
        // read fails at once and sends no chunk, the reply given up for the refusal. That leaves
        // the replies of both sync requests owed, as three lost replies do: the next chunks go
        // alone, each reply is taken for the lost one's, until a sync request is free again. The
        // connection is kept.
        LostRepliesCase{"BothLostThenAShortHeaderFrameOnTheAwaitedSyncReply",
                        {Lose(kChunk, 1), Lose(kInUse),
                         sim::Fault(sim::FaultKind::kShortHeader).OnCode(kType).Skipping(1)},
                        {{500, kSuccess, 0, 500, kQuick},
                         {500, kNoReply, 0, 0, kOneTimeOut},
                         {500, kNetBadResponse, 0, 0, kQuick},
                         {500, kNoReply, 0, 0, kOneTimeOut},
                         {500, kNoReply, 0, 0, kOneTimeOut},
                         {500, kSuccess, 2000, 500, kQuick}},
                        2,
                        {kType, kChunk, kChunk, kType, kChunk, kInUse}},
        // Two groups in a row lose their sync replies (their answers stand once the time is up);
        // a copy of the third answer comes while the fourth chunk waits (2 s), after the third
        // group's time.
        LostRepliesCase{
            "TwoSyncRepliesLostThenACopy",
            {Lose(kInUse), Lose(kType, 1), After(sim::FaultKind::kDelay, 2000, kChunk, 3),
             After(sim::FaultKind::kLateCopy, 8000, kChunk, 2)},
            {{500, kSuccess, 0, 500, kQuick},
             {500, kSuccess, 500, 500, kOneTimeOut},
             {500, kSuccess, 1000, 500, kOneTimeOut},
             {500, kSuccess, 1500, 500, kQuick},
             {500, kSuccess, 2000, 500, kQuick}},
            3,
            {kChunk, kInUse, kChunk, kType}},
        // A group loses its sync reply, the next both replies: both sync requests' replies are
        // owed, the next chunk goes alone and its reply is taken for the lost one's; then a sync
        // request is free again, and the reads after it hand out the rest.
        LostRepliesCase{"ASyncReplyLostThenBothOfTheNextGroup",
                        {Lose(kInUse), Lose(kChunk, 2), Lose(kType, 1)},
                        {{500, kSuccess, 0, 500, kQuick},
                         {500, kSuccess, 500, 500, kOneTimeOut},
                         {500, kNoReply, 0, 0, kOneTimeOut},
                         {100, kNoReply, 0, 0, kOneTimeOut},
                         {100, kSuccess, 1600, 100, kQuick},
                         {100, kSuccess, 1700, 100, kQuick}},
                        3,
                        {kChunk, kInUse, kChunk, kType, kChunk, kInUse}},
        // A chunk answer whose payload frame never comes: the sync reply's header frame stands
        // where it should be and is read as itself. That read fails with 0xbaad0022 when the sync
        // reply comes, its chunk lost; the reads after it hand out the rest.
        LostRepliesCase{"APayloadFrameOfAnAnswerThatNeverComes",
                        {sim::Fault(sim::FaultKind::kPayloadWithheld).OnCode(kChunk).Skipping(1)},
                        {{500, kSuccess, 0, 500, kQuick},
                         {500, kNetUndecodable, 0, 0, kQuick},
                         {500, kSuccess, 1000, 500, kQuick}},
                        2,
                        {kChunk, kType}},
        // A sync reply whose payload frame never comes: its read hands out its chunk once the
        // link time-out has passed; the next read reads the stale header frame with its own
        // answer's after it, which stands where the payload frame should be, and takes its answer.
        LostRepliesCase{"APayloadFrameOfASyncReplyThatNeverComes",
                        {sim::Fault(sim::FaultKind::kPayloadWithheld).OnCode(kInUse)},
                        {{500, kSuccess, 0, 500, kQuick},
                         {500, kSuccess, 500, 500, kOneTimeOut},
                         {500, kSuccess, 1000, 500, kQuick}},
                        2,
                        {kChunk, kType}},
        // A lost answer whose sync reply comes 5 s into its 7 s group: the read fails at the
        // group's deadline.
        LostRepliesCase{"ALostAnswerAndALateSyncReply",
                        {Lose(kChunk, 1), After(sim::FaultKind::kDelay, 5000, kInUse)},
                        {{500, kSuccess, 0, 500, kQuick},
                         {500, ToStatus(0xBAAD002F), 0, 0, kOneTimeOut},
                         {500, kSuccess, 1000, 500, kQuick}},
                        2,
                        {kChunk, kType}}),
    [](const testing::TestParamInfo<LostRepliesCase>& info) {
      return std::string(info.param.name);
    });

// A read of whatever the memory holds (-1) asks for the reading count first, and its reply has a
// header frame of 4 bytes: that read fails at once, and the count's payload frame goes with the
// refused header frame. The next read's chunk gets its own answer, a read of more readings than
// are left runs out of time as it would without the fault, taking none, and the read after it
// takes its own count and every reading left: none comes out twice, and none is lost.
TEST_F(DmmMeasurementTest, ACountReplyWithAShortHeaderFrameFailsItsReadAlone) {
  sim::FillDmmReadings(Sim(), 3000);
  const FifoRead first = ReadFifo(2900, 5000);
  EXPECT_EQ(first.status, kSuccess);
  EXPECT_EQ(first.readings, Values(0, 2900));
  Sim().Inject(sim::Fault(sim::FaultKind::kShortHeader).OnCode(sim::dmm_code::kFifoCount));
  const FifoRead failed = ReadFifo(-1, 5000);
  EXPECT_EQ(failed.status, kNetBadResponse);
  EXPECT_TRUE(failed.readings.empty());
  EXPECT_LT(failed.took, std::chrono::milliseconds(1000));
  const FifoRead next = ReadFifo(40, 5000);
  EXPECT_EQ(next.status, kSuccess);
  EXPECT_EQ(next.readings, Values(2900, 40));
  EXPECT_LT(next.took, std::chrono::milliseconds(1000));
  const FifoRead more = ReadFifo(1000, 500);
  EXPECT_EQ(more.status, kMaxTime);
  EXPECT_TRUE(more.readings.empty());
  EXPECT_LT(more.took, kLinkTimeOut);
  const FifoRead last = ReadFifo(-1, 5000);
  EXPECT_EQ(last.status, kSuccess);
  EXPECT_EQ(last.readings, Values(2940, 60));
}

// Copies of earlier chunk replies compete with a chunk's answer in its group, and the best ranked
// is taken: one with readings not seen before, then one without readings, then one whose readings
// equal an earlier answer's. A copy that is all a group has after a lost answer is no answer.
// Each case: the first read, then the faulty one, then what is left.
TEST_F(DmmMeasurementTest, ChunkRepliesThatCompeteAreRanked) {
  const struct {
    const char* name;
    std::vector<sim::Fault> faults;  // in turn on the chunks, from the first
    std::int32_t status;             // of the second read
    std::vector<double> second;      // its readings
  } cases[] = {
      // The first chunk's reply again between the second chunk's empty answer and its sync reply.
      {"a copy of a full answer after an empty one",
       {sim::Fault(sim::FaultKind::kLateCopy).AfterReplies(2)},
       kMaxTime,
       {}},
      // ...and while the second chunk waits, before its empty answer.
      {"a copy of a full answer before an empty one",
       {sim::Fault(sim::FaultKind::kLateCopy).WithDelay(std::chrono::milliseconds(100))},
       kMaxTime,
       {}},
      // The second chunk's answer lost, and the first chunk's reply again after its sync reply:
      // the copy is no answer.
      {"a lone copy after a lost answer",
       {sim::Fault(sim::FaultKind::kLateCopy).AfterReplies(2),
        sim::Fault(sim::FaultKind::kWithhold)},
       ToStatus(0xBAAD002F),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sim().ClearFaults();
    Sim().Modify([](sim::Instrument& instrument) { instrument.nodes[kDmmNode].dmm->fifo.clear(); });
    sim::FillDmmReadings(Sim(), 3);
    for (sim::Fault fault : c.faults) Sim().Inject(fault.OnCode(kReadChunk));
    EXPECT_EQ(ReadFifo(3, 5000).readings, Values(0, 3));
    const FifoRead second = ReadFifo(3, 300);
    EXPECT_EQ(second.status, c.status);
    EXPECT_EQ(second.readings, c.second);
  }
}

// What ranking cannot tell: a genuine answer equal byte for byte to the answer before it (a steady
// input, one stamp), met between it and its sync reply by a copy of another earlier answer. Both
// rank last, and the later, the copy, is taken: its readings come out twice, the answer's not.
TEST_F(DmmMeasurementTest, AnAnswerEqualToTheOneBeforeLosesToACopyOfAnotherThatComesAfterIt) {
  sim::FillDmmReadings(Sim(), 1, 1000, 5.0);
  sim::FillDmmReadings(Sim(), 2, 0, 7.5);  // stamped alike
  Sim().Inject(sim::Fault(sim::FaultKind::kLateCopy).OnCode(kReadChunk).AfterReplies(4));
  std::vector<double> all;
  for (int read = 0; read < 3; ++read) {
    const FifoRead r = ReadFifo(1, 5000);
    EXPECT_EQ(r.status, kSuccess);
    all.insert(all.end(), r.readings.begin(), r.readings.end());
  }
  EXPECT_EQ(all, (std::vector<double>{5.0, 7.5, 5.0}));
}

TEST_F(DmmMeasurementTest, ARefusedCountQueryEndsTheFetch) {
  Refuse(0x00020047, ToStatus(0x80028028));
  std::vector<double> readings;
  EXPECT_EQ(Thrown([&] { Measurement().FetchMultiPoint(1000, readings); }), ToStatus(0x80028028));
  EXPECT_TRUE(SentChunks().sizes.empty());
  // The count property hands out the count also when the query fails.
  Sim().SetHandler(sim::Scope::kDmm, 0x00020047, [](sim::Call& call) {
    call.status = ToStatus(0x80028028);
    call.out.I32(7);
  });
  std::int32_t count = 0;
  EXPECT_EQ(Thrown([&] { Measurement().get_FIFOCount(&count); }), ToStatus(0x80028028));
  EXPECT_EQ(count, 7);
}

// Past 1.2 times a fixed range the module reads NaN: a warning, with the NaN kept.
TEST_F(DmmMeasurementTest, OverRangeReadingsAreAWarning) {
  Acquisition(1, 3);
  ASSERT_EQ(dmm_->Configure(1, 1.0, 1e-6), kSuccess);
  Sim().Modify([](sim::Instrument& instrument) {
    instrument.nodes[kDmmNode].dmm->readings[{1, 1.0}] = 1.3;
  });
  std::vector<double> readings;
  EXPECT_EQ(Measurement().ReadMultiPoint(1000, readings), kOverRange);
  ASSERT_EQ(readings.size(), 3u);
  EXPECT_TRUE(std::isnan(readings[2]));
  EXPECT_TRUE(Measurement().IsOverRange(readings[2]));
  EXPECT_FALSE(Measurement().IsOverRange(1.0));
}

TEST_F(DmmMeasurementTest, StampsInEpochSeconds) {
  Acquisition(1, 2);
  Sim().Modify(
      [](sim::Instrument& instrument) { instrument.nodes[kDmmNode].dmm->epoch_stamps = true; });
  std::vector<double> readings, seconds, fractions;
  ASSERT_EQ(Measurement().ReadMultiPointTimeStamped(1000, readings, seconds, fractions), kSuccess);
  const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
  ASSERT_EQ(seconds.size(), 2u);
  EXPECT_NEAR(seconds[0], now, 5.0);
}

TEST_F(DmmMeasurementTest, InputIsOneOfTwo) {
  std::int32_t input = 0;
  EXPECT_EQ(Measurement().Input.Get(&input), kSuccess);
  EXPECT_EQ(input, 1000);
  ASSERT_EQ(Measurement().Input.Put(1001), kSuccess);
  EXPECT_EQ(Thrown([&] { Measurement().put_Input(5); }), ToStatus(0x80028067));
  Sim().SetHandler(sim::Scope::kDmm, 0x0002008B, [](sim::Call& call) { call.out.I32(1234); });
  EXPECT_EQ(Thrown([&] { Measurement().get_Input(&input); }), ToStatus(0x80024005));
  EXPECT_EQ(input, 1000);
  // The cache kept 1001.
  AnswerWithoutPayload(0x0002008B);
  EXPECT_EQ(Measurement().get_Input(&input), kSuccess);
  EXPECT_EQ(input, 1001);
}

// While simulating, readings are made up over the cached range and stamped by the sample interval
// and delay; the cached input is 1000.
TEST(DmmMeasurementSimulating, MadeUpReadingsAndStamps) {
  ImpDmm dmm;
  ASSERT_EQ(dmm.Initialize("", false, false, "Simulate=true"), kSuccess);
  ImpDmmMultiPoint& multipoint = *dmm.Trigger->MultiPoint;
  ASSERT_EQ(multipoint.Configure(2, 2, 1, 0.5), kSuccess);
  ASSERT_EQ(multipoint.put_SampleDelay(0.25), kSuccess);
  std::vector<double> readings, seconds, fractions;
  ASSERT_EQ(dmm.Measurement->ReadMultiPointTimeStamped(1000, readings, seconds, fractions),
            kSuccess);
  EXPECT_EQ(seconds, (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(fractions, (std::vector<double>{0.25, 0.75, 0.25, 0.75}));
  for (double r : readings) {
    EXPECT_GE(r, 0.0);
    EXPECT_LE(r, 300.0);
  }
  // An open read makes none up.
  ASSERT_EQ(dmm.Measurement->FetchMultiPoint(1000, readings), kSuccess);
  EXPECT_TRUE(readings.empty());
  std::int32_t input = 0;
  ASSERT_EQ(dmm.Measurement->get_Input(&input), kSuccess);
  EXPECT_EQ(input, 1000);
}

}  // namespace
}  // namespace libdmm_test
