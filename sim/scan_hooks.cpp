/*
 * Drives and observes a simulator from outside its requests: changes run inside Simulator::Modify,
 * and reads run inside Inspect and return copies. Both ways of adding DMM readings go through one
 * helper, which continues from the last time and stamp kept in the module, so successive batches
 * follow each other.
 */
#include "sim/scan_hooks.h"

#include <algorithm>

#include "sim/system_module.h"

namespace sim {

void FireSource(Simulator& simulator, std::string_view source) {
  simulator.Modify(
      [&](Instrument& instrument) { FireRouteSource(instrument, source, ScanClock::now()); });
}

namespace {

// Appends `count` readings to the DMM's reading memory, the first taken at `first`, the others
// `every` apart (0: all at once), stamped `spacing_ns` apart after the memory's last reading.
void AppendDmmReadings(Simulator& simulator, std::size_t count, DmmClock::duration first,
                       DmmClock::duration every, std::int64_t spacing_ns,
                       std::optional<double> value) {
  simulator.Modify([&](Instrument& instrument) {
    // Only the first node with a DMM receives the readings; without one nothing happens.
    for (NodeState& node : instrument.nodes) {
      if (!node.dmm) continue;
      DmmModule& dmm = *node.dmm;
      auto taken = std::max(DmmClock::now(), dmm.last_taken) + first;
      const std::int64_t origin = dmm.stamp_clock_ns.value_or(
          dmm.stamp_start_ns != 0 ? dmm.stamp_start_ns : kDmmUptimeStampStart * 1'000'000'000);
      // Starts one spacing early because the loop adds it before each reading. With origin 5 s,
      // spacing 1 ms and no later stamp, the first reading gets 5.000 s; after a last stamp of 7 s
      // it gets 7.001 s.
      std::int64_t stamp = std::max(dmm.last_stamp_ns, origin - spacing_ns);
      for (std::size_t i = 0; i < count; ++i, taken += every) {
        stamp += spacing_ns;
        dmm.fifo.push_back(DmmReading{value.value_or(static_cast<double>(i)),
                                      static_cast<std::int32_t>(stamp / 1'000'000'000),
                                      static_cast<std::int32_t>(stamp % 1'000'000'000), taken});
      }
      dmm.last_stamp_ns = stamp;
      // The loop leaves `taken` one interval too far: three readings at 10, 20 and 30 ms end with
      // 40, so 30 is kept.
      dmm.last_taken = count > 0 ? taken - every : dmm.last_taken;
      return;
    }
  });
}

}  // namespace

void FillDmmReadings(Simulator& simulator, std::size_t count, std::int64_t spacing_ns,
                     std::optional<double> value) {
  AppendDmmReadings(simulator, count, DmmClock::duration::zero(), DmmClock::duration::zero(),
                    spacing_ns, value);
}

// The first reading falls due one interval after the start, not at once, and the stamps advance by
// that same interval.
void FeedDmmReadings(Simulator& simulator, std::size_t count, DmmClock::duration every) {
  AppendDmmReadings(simulator, count, every, every,
                    std::chrono::duration_cast<std::chrono::nanoseconds>(every).count(),
                    std::nullopt);
}

// An index out of range, negative ones included, throws from at(); a node without an engine gives
// an empty log.
std::vector<ScanStepRecord> StepLog(const Simulator& simulator, int node) {
  std::vector<ScanStepRecord> log;
  simulator.Inspect([&](const Instrument& instrument) {
    const auto& engine = instrument.nodes.at(static_cast<std::size_t>(node)).scan;
    if (engine) log.assign(engine->log.begin(), engine->log.end());
  });
  return log;
}

// A step already running keeps its end time, since StartStep computes it from the step time when
// the step begins.
void SetScanStepTime(Simulator& simulator, ScanClock::duration step_time) {
  simulator.Modify([&](Instrument& instrument) { instrument.scans.step_time = step_time; });
}

std::vector<int> RunningScanEngines(const Simulator& simulator) {
  std::vector<int> running;
  simulator.Inspect([&](const Instrument& instrument) {
    for (std::size_t node = 0; node < instrument.nodes.size(); ++node) {
      const auto& engine = instrument.nodes[node].scan;
      if (engine && engine->running) running.push_back(static_cast<int>(node));
    }
  });
  return running;
}

}  // namespace sim
