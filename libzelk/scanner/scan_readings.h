// The readings of a scan as the scanner hands them out: taken from the DMM's reading memory,
// ordered by time stamp, and never lost.
//
// A time stamp is the pair (whole seconds, fraction of a second), compared as a pair: a single
// key such as seconds * 1000 + fraction cannot tell apart stamps a fraction of a millisecond
// apart once the seconds count from 1970. Readings with equal stamps keep the order the memory
// gave them in, and every reading is kept.
//
// A read that fails after the memory handed readings over (its time budget ran out) keeps them:
// the next read gives them out first and asks the memory only for the rest of its count. When the
// link to the instrument fails, what the read holds is handed out all the same, with the warning
// kWarnReadingsWithoutAnswer when the instrument did not answer in time (the link's time-out) and
// kWarnReadingsWithoutLink when the link failed otherwise: held readings never wait for a link
// that may not come back.
//
//   scanner::HeldReadings held;
//   scanner::StampedReadings out;
//   held.Read(fetch, fifo_count, 5000, 100, &out);  // at most 100, ordered by time stamp
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace scanner {

// Readings with their stamps: element i of each vector belongs to reading i.
struct StampedReadings {
  std::vector<double> values;
  std::vector<double> seconds;
  std::vector<double> fractions;

  std::size_t size() const { return values.size(); }
  bool empty() const { return values.empty(); }
  // Whether the three vectors have one element per reading.
  bool Consistent() const {
    return seconds.size() == values.size() && fractions.size() == values.size();
  }
  void clear();
  // Appends `other`'s readings after these, emptying `other`.
  void Append(StampedReadings& other);
};

// Orders consistent readings by (seconds, fraction); equal stamps keep their order. Every
// reading is kept. A stamp that is not a number takes a fixed place at an end (the IEEE total
// order: after every number unless its sign is set) instead of upsetting the sort.
void OrderByTimeStamp(StampedReadings& readings);

// The readings that the reading memory gave up but no read has handed out yet.
class HeldReadings {
 public:
  // Reads up to `count` readings (-1: whatever the memory holds, waiting for the first when it
  // is empty) within `max_time` milliseconds into the vectors, which it finds empty. It reports
  // a failure by throwing and leaves in the vectors what arrived before it.
  using Fetch =
      std::function<std::int32_t(std::int32_t max_time, std::int32_t count, StampedReadings& into)>;
  // The number of readings the memory holds.
  using FifoCount = std::function<std::int32_t(std::int32_t* count)>;

  // Hands out up to `count` readings (-1: all there are) ordered by time stamp: held readings
  // first, then what `fetch` brings for the rest of the count. Without held readings a count of
  // -1 is passed on as it is; with some, the memory is asked only for what it holds already, so
  // a read never waits while it has readings to give. The fetch fills `out` itself, so the memory
  // its vectors hold from an earlier read is used again.
  //
  // Returns the fetch's status (a failure leaves `out` empty). Readings whose stamps do not pair up
  // give kErrUnexpectedResponse, `out` empty and the held readings kept. A throwing fetch (or
  // count) leaves `out` empty, keeps every reading it brought, and passes the exception on; but
  // when its failure is the link's (net_link_failed) and there are readings to give, the held
  // readings and those it brought are handed out as above and the status is
  // kWarnReadingsWithoutAnswer for a time-out, else kWarnReadingsWithoutLink.
  std::int32_t Read(const Fetch& fetch, const FifoCount& fifo_count, std::int32_t max_time,
                    std::int32_t count, StampedReadings* out);

  std::size_t size() const { return held_.size(); }
  // Drops the held readings (the memory was cleared, a new scan starts).
  void clear() { held_.clear(); }

 private:
  // Puts `given` (taken from the front earlier) back in front and `fetched` behind.
  void Restore(StampedReadings& given, StampedReadings& fetched);

  StampedReadings held_;
};

}  // namespace scanner
