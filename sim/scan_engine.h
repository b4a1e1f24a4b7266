// The scan engine of the modules that run a scan list on their own (the switch modules and the
// DMM): its six trigger routes, its start, pacing, status, wait and abort. What a step does to its
// module (relay words into the register, a measurement) is the module kind's StepAction; the
// rest is the same for every engine of the mainframe, and sim/README.md gives the rules.
//
// The engine has no thread of its own: every request to the simulator first brings every running
// engine up to the present (AdvanceScanEngines), stepping each as far as time and its triggers
// allow. A step holds the engine for the step delay, at least kMinScanStep.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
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

// The shortest time a step takes, whatever the delay.
inline constexpr auto kMinScanStep = std::chrono::milliseconds(1);

// The engine's state, as the status request reports it.
enum ScanState : std::int32_t {
  kScanIdle = 1,        // never started, aborted or cleared
  kScanArming = 2,      // waiting for the InitTrigger input before a pass
  kScanTriggering = 3,  // waiting for the PrimaryInput or SecondaryInput before a step
  kScanStepping = 4,    // a step is carried out; its delay runs
  kScanFinished = 5,    // the last pass ended, or a step failed (see scan_error)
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
// entry stands for several steps, each calls the action). Returns 0, or the scan error that ends
// the scan.
using StepAction = std::function<std::int32_t(NodeState& node, const ScanEntry& entry)>;

struct ScanEngine {
  // The routes at power-on and after a module reset: 1, 0, 1, 0, 1, 0 with flag 0.
  static constexpr std::array<TriggerRoute, 6> kResetRoutes{TriggerRoute{1, 0}, TriggerRoute{0, 0},
                                                            TriggerRoute{1, 0}, TriggerRoute{0, 0},
                                                            TriggerRoute{1, 0}, TriggerRoute{0, 0}};

  std::array<TriggerRoute, 6> routes = kResetRoutes;  // by role - 1

  bool running = false;
  std::int32_t state = kScanIdle;
  std::int32_t step = 0;       // the step of the list last carried out, from 1; 0 before the first
  std::int32_t arm_count = 0;  // passes armed since the start
  std::int32_t scan_error = 0;

  // The start's settings.
  std::int32_t repeat = 0;  // -1 endless; 0 and 1 one pass, n passes
  ScanClock::duration delay{};
  std::int32_t mask = 0;
  std::int32_t passes_done = 0;

  // Where the engine is: the entry, and the steps of it carried out (a repeat entry has several).
  std::size_t entry = 0;
  std::int32_t sub_step = 0;
  // The inputs to take, in order, before the next step.
  std::deque<std::int32_t> awaited;
  // The time the engine has reached (never past the present), and the end of a running step.
  ScanClock::time_point clock{};
  ScanClock::time_point due{};
  // Triggers latched on each input role (1, 3, 5), with the time they came.
  std::array<std::deque<ScanClock::time_point>, 7> latched{};

  StepAction action;

  // Stops the scan: idle, nothing awaited or latched.
  void Stop();
  // Back to power-on: stopped, the routes at their reset values, counters 0.
  void Reset() { *this = ScanEngine{}; }
};

// Brings every running engine of the instrument up to `now`.
void AdvanceScanEngines(Instrument& instrument, ScanClock::time_point now);

// The engine requests 0x7FFF0015-0x7FFF001E on the nodes of `scope`, whose steps do `action`.
void AddScanEngineHandlers(HandlerTable& table, Scope scope, StepAction action);

}  // namespace sim
