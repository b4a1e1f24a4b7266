// Test hooks on the mainframe's scans: what a test does to the instrument that no request does
// (a trigger line firing, a reading memory filled at once) and what it reads back (the steps an
// engine took). Each takes the simulator's lock like its other hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/scan_engine.h"
#include "sim/simulator.h"

namespace sim {

// The route source `source` ("LXI0") fires now on the system module (FireRouteSource).
void FireSource(Simulator& simulator, std::string_view source);

// Appends `count` readings to the DMM's reading memory at once, already taken: values 0, 1, 2...
// (each `value` when one is given), stamped `spacing_ns` apart after the memory's last reading
// (from the DMM's stamp clock when nothing was stamped since its start).
void FillDmmReadings(Simulator& simulator, std::size_t count, std::int64_t spacing_ns = 1000,
                     std::optional<double> value = std::nullopt);

// Appends `count` readings to the DMM's reading memory that are taken one by one from now on,
// `every` apart, as a running scan takes them: values 0, 1, 2..., stamped as they are taken. A
// chunk read meanwhile waits for them.
void FeedDmmReadings(Simulator& simulator, std::size_t count, DmmClock::duration every);

// The steps the engine of `node` took since its start, oldest first.
std::vector<ScanStepRecord> StepLog(const Simulator& simulator, int node);

// The time every step of the mainframe's engines takes before the start's delay.
void SetScanStepTime(Simulator& simulator, ScanClock::duration step_time);

// The nodes whose scan engine runs, in node order.
std::vector<int> RunningScanEngines(const Simulator& simulator);

}  // namespace sim
