#include "libzelk/scanner/scan_readings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"
#include "tests/support/thrown.h"

namespace {

using scanner::HeldReadings;
using scanner::StampedReadings;
using testing_support::Thrown;

struct Stamp {
  double value;
  double seconds;
  double fraction;
};

StampedReadings Make(const std::vector<Stamp>& stamps) {
  StampedReadings r;
  for (const Stamp& s : stamps) {
    r.values.push_back(s.value);
    r.seconds.push_back(s.seconds);
    r.fractions.push_back(s.fraction);
  }
  return r;
}

// One scripted answer of the reading memory: what it hands over, and how the read ends.
struct Chunk {
  std::vector<Stamp> readings;
  std::int32_t status = kSuccess;  // a negative status is thrown
  bool drop_a_stamp = false;       // the seconds array comes back one short
};

// A reading memory that answers reads from a script and records the counts asked for.
class ScriptedFifo {
 public:
  explicit ScriptedFifo(std::deque<Chunk> script) : script_(std::move(script)) {}

  HeldReadings::Fetch fetch() {
    return [this](std::int32_t, std::int32_t count, StampedReadings& into) {
      asked.push_back(count);
      if (script_.empty()) throw ZELKException(kDmmMaxTimeExceeded, "Max Time Exceeded.");
      Chunk chunk = script_.front();
      script_.pop_front();
      into = Make(chunk.readings);
      if (chunk.drop_a_stamp && !into.seconds.empty()) into.seconds.pop_back();
      if (chunk.status < 0) throw ZELKException(chunk.status, "failed");
      return chunk.status;
    };
  }
  HeldReadings::FifoCount count() {
    return [this](std::int32_t* n) {
      ++count_queries;
      if (count_failure < 0) throw ZELKException(count_failure, "failed");
      *n = in_memory;
      return kSuccess;
    };
  }

  std::vector<std::int32_t> asked;
  std::int32_t in_memory = 0;
  std::int32_t count_failure = kSuccess;  // thrown by the count query when negative
  int count_queries = 0;

 private:
  std::deque<Chunk> script_;
};

std::vector<double> Values(const StampedReadings& r) { return r.values; }

// The order of readings handed out, by case: each reading's value names it.
TEST(ScanReadingsTest, OrdersByStampAsAPairAndKeepsEveryReading) {
  struct Case {
    const char* name;
    std::vector<Stamp> fifo;
    std::vector<double> expected;
  };
  const double t = 1.7e9;  // a stamp counted from 1970
  const Case cases[] = {
      {"out of order", {{1, 2, 0.5}, {2, 1, 0.9}, {3, 2, 0.1}}, {2, 3, 1}},
      {"equal stamps keep memory order", {{1, 5, 0.25}, {2, 4, 0.0}, {3, 5, 0.25}}, {2, 1, 3}},
      // 0.1 ms apart: one key of seconds * 1000 + fraction holds these as the same number.
      {"near 1.7e9 s under 0.25 ms apart",
       {{1, t, 0.0003}, {2, t, 0.0001}, {3, t, 0.0002}, {4, t - 1, 0.9999}},
       {4, 2, 3, 1}},
      {"fraction never outweighs the second", {{1, 11, 0.0}, {2, 10, 0.999999}}, {2, 1}},
      {"stamps that are no numbers go last", {{1, NAN, 0.0}, {2, 3, 0.0}, {3, 1, NAN}}, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFifo fifo({Chunk{c.fifo}});
    HeldReadings held;
    StampedReadings out;
    EXPECT_EQ(held.Read(fifo.fetch(), fifo.count(), 1000, -1, &out), kSuccess);
    EXPECT_EQ(Values(out), c.expected);
    ASSERT_TRUE(out.Consistent());
    // Stamps travel with their readings.
    for (std::size_t i = 0; i < out.size(); ++i) {
      const Stamp& source = c.fifo[static_cast<std::size_t>(out.values[i]) - 1];
      EXPECT_TRUE(out.seconds[i] == source.seconds || std::isnan(source.seconds));
      EXPECT_TRUE(out.fractions[i] == source.fraction || std::isnan(source.fraction));
    }
  }
}

// A read that runs out of time keeps what it drained; the next one hands that out first and
// asks the memory only for the rest of its count.
TEST(ScanReadingsTest, TimedOutReadHoldsWhatItDrainedForTheNext) {
  ScriptedFifo fifo({
      Chunk{{{1, 10, 0.2}, {2, 10, 0.1}}, kDmmMaxTimeExceeded},  // two of five, then time-out
      Chunk{{{3, 10, 0.3}, {4, 10, 0.05}, {5, 10, 0.4}}},
  });
  HeldReadings held;
  StampedReadings out;
  EXPECT_EQ(Thrown([&] { (void)held.Read(fifo.fetch(), fifo.count(), 50, 5, &out); }),
            kDmmMaxTimeExceeded);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(held.size(), 2u);

  EXPECT_EQ(held.Read(fifo.fetch(), fifo.count(), 50, 5, &out), kSuccess);
  EXPECT_EQ(fifo.asked, (std::vector<std::int32_t>{5, 3}));
  EXPECT_EQ(Values(out), (std::vector<double>{4, 2, 1, 3, 5}));
  EXPECT_EQ(held.size(), 0u);
}

TEST(ScanReadingsTest, NeverHandsOutMoreThanTheCount) {
  ScriptedFifo fifo({
      Chunk{{{1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, kDmmMaxTimeExceeded},
      Chunk{{{4, 4, 0}, {5, 5, 0}, {6, 6, 0}}},  // one more than asked
  });
  HeldReadings held;
  StampedReadings out;
  (void)Thrown([&] { (void)held.Read(fifo.fetch(), fifo.count(), 50, 4, &out); });
  ASSERT_EQ(held.size(), 3u);

  // Fewer than held: the memory is not asked at all, the rest stays held.
  EXPECT_EQ(held.Read(fifo.fetch(), fifo.count(), 50, 2, &out), kSuccess);
  EXPECT_EQ(Values(out), (std::vector<double>{1, 2}));
  EXPECT_EQ(fifo.asked.size(), 1u);
  EXPECT_EQ(held.size(), 1u);

  // A memory that brings more than asked: the surplus waits for the next read.
  EXPECT_EQ(held.Read(fifo.fetch(), fifo.count(), 50, 3, &out), kSuccess);
  EXPECT_EQ(fifo.asked.back(), 2);
  EXPECT_EQ(Values(out), (std::vector<double>{3, 4, 5}));
  EXPECT_EQ(held.size(), 1u);

  held.clear();
  EXPECT_EQ(held.size(), 0u);
}

// With held readings, "all there are" takes the held ones and what the memory holds already,
// without waiting on an empty memory.
TEST(ScanReadingsTest, AllThereAreWithHeldReadingsDoesNotWait) {
  ScriptedFifo fifo({
      Chunk{{{1, 1, 0}}, kDmmMaxTimeExceeded},
      Chunk{{{2, 2, 0}, {3, 3, 0}}},
  });
  HeldReadings held;
  StampedReadings out;
  (void)Thrown([&] { (void)held.Read(fifo.fetch(), fifo.count(), 50, 3, &out); });

  fifo.in_memory = 0;
  EXPECT_EQ(held.Read(fifo.fetch(), fifo.count(), 50, -1, &out), kSuccess);
  EXPECT_EQ(Values(out), (std::vector<double>{1}));
  EXPECT_EQ(fifo.asked.size(), 1u);

  // Without held readings -1 goes to the memory unchanged.
  EXPECT_EQ(held.Read(fifo.fetch(), fifo.count(), 50, -1, &out), kSuccess);
  EXPECT_EQ(fifo.asked.back(), -1);
  EXPECT_EQ(fifo.count_queries, 1);
}

TEST(ScanReadingsTest, FailuresLoseNoReading) {
  // Stamps that do not pair up: nothing handed out, the held readings stay.
  {
    ScriptedFifo fifo(
        {Chunk{{{1, 1, 0}}, kDmmMaxTimeExceeded}, Chunk{{{2, 2, 0}, {3, 3, 0}}, kSuccess, true}});
    HeldReadings held;
    StampedReadings out;
    (void)Thrown([&] { (void)held.Read(fifo.fetch(), fifo.count(), 50, 3, &out); });
    EXPECT_EQ(held.Read(fifo.fetch(), fifo.count(), 50, 3, &out), kErrUnexpectedResponse);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(held.size(), 1u);
  }
  // A failure of the instrument's answer, not of the link: the held readings stay for the next.
  {
    ScriptedFifo fifo({Chunk{{{1, 1, 0}}, kDmmMaxTimeExceeded},
                       Chunk{{{2, 2, 0}}, kErrUnexpectedResponse}, Chunk{{{3, 3, 0}}}});
    HeldReadings held;
    StampedReadings out;
    (void)Thrown([&] { (void)held.Read(fifo.fetch(), fifo.count(), 50, 3, &out); });
    EXPECT_EQ(Thrown([&] { (void)held.Read(fifo.fetch(), fifo.count(), 50, 3, &out); }),
              kErrUnexpectedResponse);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(held.size(), 2u);
    EXPECT_EQ(held.Read(fifo.fetch(), fifo.count(), 50, 3, &out), kSuccess);
    EXPECT_EQ(Values(out), (std::vector<double>{1, 2, 3}));
  }
}

// Readings the driver holds never wait for a link that may not come back: when the instrument
// cannot be asked for the rest (the count query or the read fails on the link), the held readings
// and any drained before the failure are handed out with a warning of their own, which tells the
// link's time-out (the instrument did not answer in time) from a link that failed otherwise. The
// next read, with nothing held, reports the link as it is.
TEST(ScanReadingsTest, ALinkFailureHandsOutWhatIsHeld) {
  struct Case {
    const char* name;
    std::int32_t count;
    Chunk second;                // what the read after the time-out gets from the memory
    std::int32_t count_failure;  // the count query's failure
    std::vector<double> handed_out;
    std::int32_t warning;
  };
  const Case cases[] = {
      {"a count beyond the held, drained then timed out",
       4,
       Chunk{{{2, 2, 0}}, kNetTimeout},
       kSuccess,
       {1, 2},
       kWarnReadingsWithoutAnswer},
      {"a count beyond the held, lost at once",
       4,
       Chunk{{}, kNetConnectionLost},
       kSuccess,
       {1},
       kWarnReadingsWithoutLink},
      {"all there are, the count query lost",
       -1,
       Chunk{{{2, 2, 0}}},
       kNetConnectionLost,
       {1},
       kWarnReadingsWithoutLink},
      {"all there are, the count query timed out",
       -1,
       Chunk{{{2, 2, 0}}},
       kNetTimeout,
       {1},
       kWarnReadingsWithoutAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFifo fifo({Chunk{{{1, 1, 0}}, kDmmMaxTimeExceeded}, c.second});
    HeldReadings held;
    StampedReadings out;
    (void)Thrown([&] { (void)held.Read(fifo.fetch(), fifo.count(), 50, 3, &out); });
    ASSERT_EQ(held.size(), 1u);
    fifo.count_failure = c.count_failure;
    EXPECT_EQ(held.Read(fifo.fetch(), fifo.count(), 50, c.count, &out), c.warning);
    EXPECT_EQ(Values(out), c.handed_out);
    EXPECT_TRUE(out.Consistent());
    EXPECT_EQ(held.size(), 0u);
  }
  // Nothing held, nothing drained: the link's failure itself.
  ScriptedFifo fifo({Chunk{{}, kNetConnectionLost}});
  HeldReadings held;
  StampedReadings out;
  EXPECT_EQ(Thrown([&] { (void)held.Read(fifo.fetch(), fifo.count(), 50, 3, &out); }),
            kNetConnectionLost);
  EXPECT_TRUE(out.empty());
}

}  // namespace
