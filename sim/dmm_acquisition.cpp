// The DMM's acquisition and its reading memory. Initiate empties the memory and schedules the
// readings: `Count` triggers (immediate, or each on a software trigger when the source is 3) of
// `SampleCount` readings each, the first after the trigger delay and the sample delay, the rest
// one sample interval apart. A reading is in the memory once its time has come; the module is
// busy (platform state 1001) until the last one is.
#include <algorithm>
#include <bit>
#include <cmath>

#include "sim/handlers.h"

namespace sim {

namespace {

using namespace dmm_code;

constexpr std::int32_t Status(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
constexpr std::int32_t kWaitRanOut = Status(0x80020001);
constexpr std::int32_t kNotSoftwareTrigger = Status(0x80020002);
constexpr std::int32_t kBadSampleCount = Status(0x80028029);

// The software trigger source.
constexpr std::int32_t kSoftwareSource = 3;
// The most readings one chunk carries.
constexpr std::int32_t kMaxChunk = 2000;
// The longest wait a chunk accepts.
constexpr double kMaxWaitSeconds = 3600;

DmmClock::duration Seconds(double seconds) {
  if (!(seconds > 0)) return DmmClock::duration::zero();
  return std::chrono::duration_cast<DmmClock::duration>(
      std::chrono::duration<double>(std::min(seconds, kMaxWaitSeconds)));
}

std::int64_t Nanoseconds(DmmClock::duration d) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

// The readings of one trigger at `at`.
void Trigger(NodeState& node, DmmClock::time_point at) {
  DmmModule& dmm = *node.dmm;
  const auto first =
      at + Seconds(DmmSetting(node, kGetTriggerDelay)) + Seconds(DmmSetting(node, kGetSampleDelay));
  const auto interval = Seconds(DmmSetting(node, kGetSampleInterval));
  for (std::int32_t j = 0; j < dmm.samples_per_trigger; ++j) {
    DmmStoreReading(dmm, dmm.reading, first + j * interval);
  }
}

void Initiate(Call& call) {
  NodeState& node = call.node_state;
  DmmModule& dmm = *node.dmm;
  const auto now = DmmClock::now();
  DmmStartReadings(dmm, now);
  dmm.acquiring = true;
  dmm.samples_per_trigger = static_cast<std::int32_t>(DmmSetting(node, kGetSampleCount));
  dmm.reading = DmmReadingValue(node);

  const auto count = static_cast<std::int32_t>(DmmSetting(node, kGetCount));
  if (static_cast<std::int32_t>(DmmSetting(node, kGetTriggerSource)) == kSoftwareSource) {
    dmm.triggers_awaited = count;
  } else {
    dmm.triggers_awaited = 0;
    for (std::int32_t k = 0; k < count; ++k) Trigger(node, dmm.last_taken);
  }
}

void SoftwareTrigger(Call& call) {
  DmmModule& dmm = *call.node_state.dmm;
  if (!dmm.acquiring || dmm.triggers_awaited == 0) {
    call.status = kNotSoftwareTrigger;
    return;
  }
  --dmm.triggers_awaited;
  Trigger(call.node_state, std::max(DmmClock::now(), dmm.last_taken));
}

// Stops the acquisition; the readings already taken stay.
void Abort(Call& call) {
  DmmModule& dmm = *call.node_state.dmm;
  const std::size_t taken = DmmTakenCount(dmm, DmmClock::now());
  dmm.fifo.erase(dmm.fifo.begin() + static_cast<std::ptrdiff_t>(taken), dmm.fifo.end());
  dmm.acquiring = false;
  dmm.triggers_awaited = 0;
}

void ClearFifo(Call& call) {
  DmmModule& dmm = *call.node_state.dmm;
  dmm.fifo.clear();
  dmm.acquiring = false;
  dmm.triggers_awaited = 0;
}

// Request "%4 %8": how many readings, and how long to wait for them in seconds. Reply
// "%4 %8 %a8 %a4 %a4": a reserved double, the readings, their whole seconds and nanoseconds.
//   n > 0: exactly n (at most 2000), oldest first, once they are taken within the wait, else
//          0x80020001 and none;
//   n = 0: none, at once;
//   n = -1: every reading taken (at most 2000), waiting for the first.
void ReadChunk(Call& call) {
  const std::int32_t asked = call.args.I32();
  const double wait = call.args.F64();
  DmmModule& dmm = *call.node_state.dmm;

  std::size_t deliver = 0;
  if (asked < -1) {
    call.status = kBadSampleCount;
  } else if (asked != 0) {
    const std::size_t need = asked > 0 ? std::min(asked, kMaxChunk) : 1;
    const auto deadline = DmmClock::now() + Seconds(wait);
    while (!call.shutting_down) {
      // A scan running meanwhile takes readings into the memory as its steps end.
      AdvanceScanEngines(call.instrument, DmmClock::now());
      const auto now = DmmClock::now();
      const std::size_t taken = DmmTakenCount(dmm, now);
      if (taken >= need || now >= deadline) break;
      // Sleep until the next reading is taken, a scan step ends, the wait ends or the memory
      // changes.
      auto until = NextScanStepEnd(call.instrument, deadline);
      if (taken < dmm.fifo.size()) until = std::min(until, dmm.fifo[taken].taken);
      const std::size_t size = dmm.fifo.size();
      call.WaitUntil(until - now, [&] { return dmm.fifo.size() != size; });
    }
    const std::size_t taken = DmmTakenCount(dmm, DmmClock::now());
    if (asked > 0) {
      deliver = taken >= need ? need : 0;
    } else {
      deliver = std::min<std::size_t>(taken, kMaxChunk);
    }
    if (deliver == 0) call.status = kWaitRanOut;
  }

  const FaultKind fault = call.fault ? call.fault->kind : FaultKind::kDelay;
  bool surplus = false;
  if (call.fault) {
    switch (fault) {
      case FaultKind::kEmptySuccess:
        deliver = 0;
        call.status = kStatusOk;
        break;
      case FaultKind::kPartialTimeout:
        deliver =
            std::min(DmmTakenCount(dmm, DmmClock::now()), std::max<std::size_t>(1, deliver / 2));
        call.status = kWaitRanOut;
        break;
      case FaultKind::kSurplusReadings:
        surplus = deliver > 0;
        break;
      default:
        break;
    }
  }

  std::vector<std::uint64_t> values;
  std::vector<std::uint32_t> seconds, nanoseconds;
  const std::size_t total = deliver + (surplus ? 1 : 0);
  values.reserve(total);
  seconds.reserve(total);
  nanoseconds.reserve(total);
  // The stamps go as the memory holds them, always rising, unless a stamp fault overrides them.
  const std::int32_t step_back = fault == FaultKind::kStampsStepBack ? 3600 : 0;
  const bool whole_seconds = fault == FaultKind::kWholeSecondStamps;
  auto add = [&](const DmmReading& r) {
    values.push_back(std::bit_cast<std::uint64_t>(r.value));
    seconds.push_back(static_cast<std::uint32_t>(r.seconds - step_back));
    nanoseconds.push_back(static_cast<std::uint32_t>(whole_seconds ? 0 : r.nanoseconds));
  };
  if (surplus) add(dmm.fifo.front());
  for (std::size_t i = 0; i < deliver; ++i) add(dmm.fifo[i]);
  dmm.fifo.erase(dmm.fifo.begin(), dmm.fifo.begin() + static_cast<std::ptrdiff_t>(deliver));
  if (fault == FaultKind::kUnequalArrays && call.fault && !nanoseconds.empty()) {
    nanoseconds.pop_back();
  }

  call.out.F64(0.0);
  call.out.Array8(values);
  call.out.Array4(seconds);
  call.out.Array4(nanoseconds);
}

}  // namespace

void DmmStartReadings(DmmModule& dmm, DmmClock::time_point now) {
  dmm.fifo.clear();
  dmm.acquisition_start = now;
  dmm.last_taken = now;
  std::int64_t start = kDmmUptimeStampStart * 1'000'000'000;
  if (dmm.stamp_clock_ns) {
    start = *dmm.stamp_clock_ns;
  } else if (dmm.epoch_stamps) {
    start = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  }
  dmm.stamp_start_ns = start;
  dmm.last_stamp_ns = start - 1;
}

double DmmReadingValue(const NodeState& node) {
  const DmmModule& dmm = *node.dmm;
  const auto function = static_cast<std::int32_t>(DmmSetting(node, kGetFunction));
  const double range = DmmSetting(node, kGetRange);
  auto set = dmm.readings.find({function, range});
  const double value = set == dmm.readings.end() ? kDmmDefaultReading : set->second;
  if (range > 0 && !(std::fabs(value) <= kDmmOverRange * range)) return std::nan("");
  return value;
}

void DmmStoreReading(DmmModule& dmm, double value, DmmClock::time_point taken) {
  DmmReading reading;
  reading.value = value;
  reading.taken = taken;
  // Stamps follow the time the reading is taken, always strictly increasing.
  const std::int64_t stamp = std::max(
      dmm.last_stamp_ns + 1, dmm.stamp_start_ns + Nanoseconds(taken - dmm.acquisition_start));
  dmm.last_stamp_ns = stamp;
  reading.seconds = static_cast<std::int32_t>(stamp / 1'000'000'000);
  reading.nanoseconds = static_cast<std::int32_t>(stamp % 1'000'000'000);
  dmm.fifo.push_back(reading);
  dmm.last_taken = taken;
}

std::size_t DmmTakenCount(const DmmModule& dmm, DmmClock::time_point now) {
  // The memory is ordered by the time its readings are taken.
  const auto first_waiting = std::partition_point(
      dmm.fifo.begin(), dmm.fifo.end(), [now](const DmmReading& r) { return r.taken <= now; });
  return static_cast<std::size_t>(first_waiting - dmm.fifo.begin());
}

std::int32_t DmmPlatformState(const DmmModule& dmm, DmmClock::time_point now) {
  const bool busy = dmm.acquiring && (dmm.triggers_awaited > 0 || dmm.last_taken > now);
  return busy ? kDmmAcquiring : kDmmIdle;
}

void AddDmmAcquisitionHandlers(HandlerTable& table) {
  // Replies "%4".
  table.Add(Scope::kDmm, kInitiate, Initiate);
  table.Add(Scope::kDmm, kSoftwareTrigger, SoftwareTrigger);
  table.Add(Scope::kDmm, kAbort, Abort);
  table.Add(Scope::kDmm, kClearFifo, ClearFifo);
  // Reply "%4 %4": the readings in the memory.
  table.Add(Scope::kDmm, kFifoCount, [](Call& call) {
    call.out.I32(static_cast<std::int32_t>(DmmTakenCount(*call.node_state.dmm, DmmClock::now())));
  });
  table.Add(Scope::kDmm, kReadChunk, ReadChunk);
}

}  // namespace sim
