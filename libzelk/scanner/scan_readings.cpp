#include "libzelk/scanner/scan_readings.h"

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <numeric>
#include <utility>

#include "libzelk/net/net.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"

namespace scanner {

namespace {

void AppendVector(std::vector<double>& to, std::vector<double>& from) {
  if (to.empty()) {
    to.swap(from);
  } else {
    to.insert(to.end(), from.begin(), from.end());
  }
  from.clear();
}

// Moves the first `n` elements of `from` to the end of `to`.
void MoveFront(std::vector<double>& from, std::size_t n, std::vector<double>& to) {
  const auto end = from.begin() + static_cast<std::ptrdiff_t>(n);
  to.insert(to.end(), from.begin(), end);
  from.erase(from.begin(), end);
}

// Puts `front` before the elements of `to`.
void Prepend(std::vector<double>& to, const std::vector<double>& front) {
  to.insert(to.begin(), front.begin(), front.end());
}

// A total order on stamps: IEEE total order puts NaN after every number, so a stamp that is not
// a number cannot break the sort.
bool Earlier(double seconds_a, double fraction_a, double seconds_b, double fraction_b) {
  const std::strong_ordering by_seconds = std::strong_order(seconds_a, seconds_b);
  if (by_seconds != 0) return by_seconds < 0;
  return std::strong_order(fraction_a, fraction_b) < 0;
}

// Whether reading i is earlier than reading i - 1, by Earlier. A later second, or the same second
// (to the bit) and a later fraction, is not earlier: the rule for stamps that go up, told by plain
// comparisons, which are false for a stamp that is not a number. Anything else is left to Earlier.
bool EarlierThanLast(const std::vector<double>& s, const std::vector<double>& f, std::size_t i) {
  if (s[i] > s[i - 1]) return false;
  if (std::bit_cast<std::uint64_t>(s[i]) == std::bit_cast<std::uint64_t>(s[i - 1]) &&
      f[i] > f[i - 1]) {
    return false;
  }
  return Earlier(s[i], f[i], s[i - 1], f[i - 1]);
}

}  // namespace

void StampedReadings::clear() {
  values.clear();
  seconds.clear();
  fractions.clear();
}

void StampedReadings::Append(StampedReadings& other) {
  AppendVector(values, other.values);
  AppendVector(seconds, other.seconds);
  AppendVector(fractions, other.fractions);
}

void OrderByTimeStamp(StampedReadings& readings) {
  const std::size_t n = readings.size();
  const std::vector<double>& s = readings.seconds;
  const std::vector<double>& f = readings.fractions;
  // Readings arrive in time order as a rule: then there is nothing to move.
  bool ordered = true;
  for (std::size_t i = 1; i < n && ordered; ++i) ordered = !EarlierThanLast(s, f, i);
  if (ordered) return;

  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return Earlier(s[a], f[a], s[b], f[b]); });
  const auto permute = [&](std::vector<double>& v) {
    std::vector<double> sorted(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = v[order[i]];
    v.swap(sorted);
  };
  permute(readings.values);
  permute(readings.seconds);
  permute(readings.fractions);
}

std::int32_t HeldReadings::Read(const Fetch& fetch, const FifoCount& fifo_count,
                                std::int32_t max_time, std::int32_t count, StampedReadings* out) {
  out->clear();
  // The held readings handed out, taken from the front.
  StampedReadings given;
  const std::size_t held = held_.size();
  const std::size_t take = count < 0 ? held : std::min(held, static_cast<std::size_t>(count));
  if (take == held) {
    std::swap(given, held_);
  } else {
    MoveFront(held_.values, take, given.values);
    MoveFront(held_.seconds, take, given.seconds);
    MoveFront(held_.fractions, take, given.fractions);
  }

  // The memory's readings are fetched straight into `out`, in the memory its vectors hold.
  StampedReadings& fetched = *out;
  std::int32_t status = kSuccess;
  std::int32_t rest = count < 0 ? -1 : count - static_cast<std::int32_t>(take);
  // A link that failed (the count query or the fetch) leaves the held readings and those fetched
  // before it failed to be handed out now, with a warning that tells a time-out (the instrument
  // did not answer in time) from a link that failed otherwise: the caller gets every reading the
  // driver has, in arrays made to their size, and the next read reports the link as it is. The
  // IVI-C Read of -1 asks the count itself and, when it fails on a link that is kept, does not
  // come here: its caller's arrays are of a fixed size, and it keeps the held readings for a read
  // whose count can answer.
  const auto hand_out = [&](std::int32_t failure) {
    return net_link_failed(failure) && fetched.Consistent() && (!given.empty() || !fetched.empty());
  };
  const auto warning = [](std::int32_t failure) {
    return failure == kNetTimeout ? kWarnReadingsWithoutAnswer : kWarnReadingsWithoutLink;
  };
  try {
    if (count < 0 && take > 0) {
      status = fifo_count(&rest);
      if (rest < 0) rest = 0;
    }
    if (status >= 0 && rest != 0) status = fetch(max_time, rest, fetched);
  } catch (const ZELKException& e) {
    if (!hand_out(e.GetCode())) {
      Restore(given, fetched);
      throw;
    }
    status = warning(e.GetCode());
  } catch (...) {
    Restore(given, fetched);
    throw;
  }
  if (status < 0 && hand_out(status)) status = warning(status);
  if (status < 0 || !fetched.Consistent()) {
    // Readings without their stamps cannot be handed out; the held ones can, next time.
    if (!fetched.Consistent()) fetched.clear();
    Restore(given, fetched);
    return status < 0 ? status : kErrUnexpectedResponse;
  }
  // More than asked for is held for the next read: a read never returns more than its count.
  if (rest >= 0 && fetched.size() > static_cast<std::size_t>(rest)) {
    const auto wanted = static_cast<std::ptrdiff_t>(rest);
    for (auto [from, to] :
         {std::pair{&fetched.values, &held_.values}, std::pair{&fetched.seconds, &held_.seconds},
          std::pair{&fetched.fractions, &held_.fractions}}) {
      to->insert(to->end(), from->begin() + wanted, from->end());
      from->erase(from->begin() + wanted, from->end());
    }
  }
  if (!given.empty()) {
    given.Append(fetched);
    std::swap(*out, given);
  }
  OrderByTimeStamp(*out);
  return status;
}

void HeldReadings::Restore(StampedReadings& given, StampedReadings& fetched) {
  Prepend(held_.values, given.values);
  Prepend(held_.seconds, given.seconds);
  Prepend(held_.fractions, given.fractions);
  given.clear();
  held_.Append(fetched);
}

}  // namespace scanner
