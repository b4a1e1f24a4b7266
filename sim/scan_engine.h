// The scan engines of the modules that run a scan list on their own (the switch modules and the
// DMM), and the one scheduler of the mainframe that runs them: the six trigger routes, the start,
// pacing, lock step, status, wait and abort. What a step does to its module (relay words into the
// register, a measurement) is the module kind's StepAction; the rest is the same for every engine
// of the mainframe, and sim/README.md gives the rules.
//
// The engines have no thread of their own: every request to the simulator first brings the
// mainframe's engines up to the present (AdvanceScanEngines), taking the ends of their steps in
// time order, so that a pulse one engine gives reaches the others at the moment it is given.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "sim/scan_list.h"

namespace sim {

struct Instrument;
struct NodeState;
class HandlerTable;
enum class Scope;

namespace code {
// The scan engine (the list upload and clear are kScanListChunk and kClearScanList).
inline constexpr std::uint32_t kAbortScan = 0x7FFF0015;
inline constexpr std::uint32_t kSoftwareTrigger = 0x7FFF0016;
inline constexpr std::uint32_t kSetTriggerRoute = 0x7FFF0017;
inline constexpr std::uint32_t kGetTriggerRoute = 0x7FFF0018;
inline constexpr std::uint32_t kScanStatus = 0x7FFF0019;
inline constexpr std::uint32_t kIsScanning = 0x7FFF001A;
inline constexpr std::uint32_t kWaitScan = 0x7FFF001C;
inline constexpr std::uint32_t kStartScan = 0x7FFF001E;
}  // namespace code

using ScanClock = std::chrono::steady_clock;

// The time a step takes before the start's delay is added, unless a test sets another
// (ScanScheduler::step_time).
inline constexpr auto kDefaultScanStep = std::chrono::milliseconds(1);

// Route values: an input holding 0 or 1 never waits; 3 is the software trigger; 1000 + n is
// backplane trigger line n.
inline constexpr std::int32_t kSoftwareRoute = 3;
inline constexpr std::int32_t kFirstLineRoute = 1000;

// The engine's state, as the status request reports it (4, waiting for a delay, is never
// reported: the start's delay is part of each step's time).
enum ScanState : std::int32_t {
  kScanIdle = 1,        // never started, finished, aborted or cleared (a failed step: scan_error)
  kScanArming = 2,      // waiting for the InitTrigger input before a pass
  kScanStepping = 3,    // a step is carried out; its time runs
  kScanTriggering = 5,  // waiting for a step's trigger input, or for its lock-step partners
};

// Trigger roles as the instrument numbers them.
enum ScanRole : std::int32_t {
  kRoleInit = 1,
  kRoleComplete = 2,
  kRolePrimaryInput = 3,
  kRolePrimaryOutput = 4,
  kRoleSecondaryInput = 5,
  kRoleSecondaryOutput = 6,
};

struct TriggerRoute {
  std::int32_t value = 0;
  std::uint8_t flag = 0;
  bool operator==(const TriggerRoute&) const = default;
};

// What one step does to the module: `entry` is the list entry the step belongs to (a repeat
// entry stands for several steps, each calls the action); the step's time is the engine's
// `clock`. Returns 0, or the scan error that ends the scan.
using StepAction =
    std::function<std::int32_t(Instrument& instrument, NodeState& node, const ScanEntry& entry)>;

// One step an engine carried out, for tests.
struct ScanStepRecord {
  std::int32_t step = 0;       // from 0, counted across passes
  std::int32_t pass = 0;       // from 0
  std::size_t entry = 0;       // the list entry it belongs to
  std::int32_t sub_step = 0;   // its place within a repeat entry, from 0
  ScanClock::time_point at{};  // when it began
};

struct ScanEngine {
  // The routes at power-on and after a module reset: 1, 0, 1, 0, 1, 0 with flag 0.
  static constexpr std::array<TriggerRoute, 6> kResetRoutes{TriggerRoute{1, 0}, TriggerRoute{0, 0},
                                                            TriggerRoute{1, 0}, TriggerRoute{0, 0},
                                                            TriggerRoute{1, 0}, TriggerRoute{0, 0}};
  // The most records the step log keeps (the oldest go first).
  static constexpr std::size_t kLogLimit = 65536;

  std::array<TriggerRoute, 6> routes = kResetRoutes;  // by role - 1

  bool running = false;
  std::int32_t state = kScanIdle;
  std::int32_t step = 0;  // the step it is in or carried out last, from 0 across passes
  std::int32_t scan_error = 0;

  // The start's settings.
  std::int32_t repeat = 0;  // -1 endless, else repeat + 1 passes
  ScanClock::duration delay{};
  std::int32_t mask = 0;
  std::int32_t passes_done = 0;  // the passes complete since the start: the arm count reported

  // Where the engine is: the entry, and the steps of it carried out (a repeat entry has several).
  std::size_t entry = 0;
  std::int32_t sub_step = 0;
  std::int32_t steps_taken = 0;  // since the start
  // The inputs to take, in order, before the next step; then, in lock step, `ready` until the
  // partners are ready too.
  std::deque<std::int32_t> awaited;
  bool ready = false;
  // The time of the step carried out, and the end of a running step.
  ScanClock::time_point clock{};
  ScanClock::time_point due{};
  // When the engine last started and last stopped (finished, aborted, cleared).
  ScanClock::time_point started_at{};
  ScanClock::time_point stopped_at{};
  // A trigger latched on each input role (1, 3, 5) while the input was not waiting: one per input.
  std::array<std::optional<ScanClock::time_point>, 7> latched{};

  StepAction action;
  std::deque<ScanStepRecord> log;  // the steps since the start

  // Stops the scan at `at`: idle, nothing awaited or latched.
  void Stop(ScanClock::time_point at);
  // Back to power-on: stopped, the routes at their reset values, counters 0.
  void Reset() { *this = ScanEngine{}; }
};

// The mainframe's scheduler: the settings that pace every engine of the mainframe. Tests change
// them through Simulator::Modify.
struct ScanScheduler {
  ScanClock::duration step_time = kDefaultScanStep;
  // The nodes that carry an engine, in node order; found at the first advance.
  std::vector<std::uint8_t> engine_nodes;
  bool indexed = false;
};

// The line an engine shares with its lock-step partners: the backplane line that both its
// PrimaryOutput and its PrimaryInput hold, else 0.
std::int32_t HandshakeLine(const ScanEngine& engine);

// Brings every running engine of the instrument up to `now`: the steps that end by then end in
// time order, and every engine then takes what its inputs and partners allow.
void AdvanceScanEngines(Instrument& instrument, ScanClock::time_point now);

// The earliest end of a step that a running engine is in, or `fallback` when none is in one: a
// handler that waits for what a scan produces wakes then to bring the engines up to date.
ScanClock::time_point NextScanStepEnd(Instrument& instrument, ScanClock::time_point fallback);

// A pulse of route value `value` at `at` (1000 + n: backplane line n): latched on every input
// that holds the value on every running engine, taken at once by one that waits for it.
void PulseScanLine(Instrument& instrument, std::int32_t value, ScanClock::time_point at);

// The engine requests 0x7FFF0015-0x7FFF001E on the nodes of `scope`, whose steps do `action`.
void AddScanEngineHandlers(HandlerTable& table, Scope scope, StepAction action);

}  // namespace sim
