// The scan engine's pacing and requests. The rules, as sim/README.md states them:
//  - a pass begins by taking the InitTrigger input (role 1); the arm count counts the passes armed;
//  - a step carries out its entry (the module's StepAction) and holds the engine for the delay;
//  - after a step, flag C pulses the PrimaryOutput (role 4), flag D the SecondaryOutput (role 6);
//    after the list's last step the CompleteTrigger (role 2) is pulsed and the pass ends;
//  - flag B makes the next step (or the next pass) wait for an input first: the SecondaryInput
//    (role 5) when D is set too, else the PrimaryInput (role 3); without B the next step follows
//    at once;
//  - an input holding 0 or 1 never waits; any other value waits for a trigger latched for it: a
//    software trigger latches on the node's inputs that hold 3, and an output pulse of value v
//    (other than 0 and 1) latches on every input that holds v on every running engine of the
//    mainframe (1000 + n: backplane trigger line n).
#include "sim/scan_engine.h"

#include <algorithm>

#include "sim/handlers.h"

namespace sim {

namespace {

constexpr std::int32_t Status(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
constexpr std::int32_t kTimeout = Status(0x80008004);
constexpr std::int32_t kEmpty = Status(0x80008009);
constexpr std::int32_t kBusy = Status(0x8000800B);
constexpr std::int32_t kBadFormat = Status(0x8000800F);
constexpr std::int32_t kNotReady = Status(0x80008014);

// The most steps one engine takes in one advance; a bound against a list that never waits.
constexpr int kMaxStepsPerAdvance = 1'000'000;

// Latches a pulse of `value` on every input holding it, on every running engine.
void Pulse(Instrument& instrument, std::int32_t value, ScanClock::time_point at) {
  if (value == 0 || value == 1) return;
  for (NodeState& node : instrument.nodes) {
    if (!node.scan || !node.scan->running) continue;
    for (std::int32_t role : {1, 3, 5}) {
      if (node.scan->routes[role - 1].value == value) node.scan->latched[role].push_back(at);
    }
  }
}

// Takes the input `role`: true when it does not wait or a trigger was latched for it.
bool TakeInput(ScanEngine& e, std::int32_t role) {
  const std::int32_t value = e.routes[role - 1].value;
  if (value == 0 || value == 1) return true;
  auto& latched = e.latched[role];
  if (latched.empty()) return false;
  e.clock = std::max(e.clock, latched.front());
  latched.pop_front();
  return true;
}

void Finish(ScanEngine& e, std::int32_t scan_error) {
  e.running = false;
  e.state = kScanFinished;
  e.scan_error = scan_error;
  e.awaited.clear();
}

void StartStep(NodeState& node, ScanEngine& e) {
  const ScanEntry& entry = node.scan_list.entries()[e.entry];
  ++e.step;
  if (e.action) {
    if (const std::int32_t error = e.action(node, entry); error != 0) {
      Finish(e, error);
      return;
    }
  }
  e.due = e.clock + std::max<ScanClock::duration>(e.delay, kMinScanStep);
  e.state = kScanStepping;
}

// The step's delay is over: its outputs, then where the engine goes next.
void EndStep(Instrument& instrument, NodeState& node, ScanEngine& e) {
  const auto& entries = node.scan_list.entries();
  const ScanEntry& entry = entries[e.entry];
  e.clock = e.due;
  if (entry.c) Pulse(instrument, e.routes[kRolePrimaryOutput - 1].value, e.clock);
  if (entry.d) Pulse(instrument, e.routes[kRoleSecondaryOutput - 1].value, e.clock);
  if (entry.b) e.awaited.push_back(entry.d ? kRoleSecondaryInput : kRolePrimaryInput);
  if (++e.sub_step >= entry.steps()) {
    e.sub_step = 0;
    ++e.entry;
  }
  if (e.entry < entries.size()) {
    e.state = e.awaited.empty() ? kScanStepping : kScanTriggering;
    if (e.awaited.empty()) StartStep(node, e);
    return;
  }
  // The pass is over.
  Pulse(instrument, e.routes[kRoleComplete - 1].value, e.clock);
  ++e.passes_done;
  if (e.repeat != -1 && e.passes_done >= std::max(e.repeat, 1)) {
    Finish(e, 0);
    return;
  }
  e.entry = 0;
  e.sub_step = 0;
  e.step = 0;
  e.awaited.push_back(kRoleInit);
  e.state = e.awaited.size() == 1 ? kScanArming : kScanTriggering;
}

// Steps one engine as far as `now` and its triggers allow; whether it moved.
bool Advance(Instrument& instrument, NodeState& node, ScanClock::time_point now) {
  ScanEngine& e = *node.scan;
  bool moved = false;
  for (int i = 0; i < kMaxStepsPerAdvance && e.running; ++i) {
    if (e.state == kScanStepping) {
      if (now < e.due) break;
      EndStep(instrument, node, e);
      moved = true;
      continue;
    }
    // Arming or triggering: take the awaited inputs in order.
    if (e.awaited.empty() || !TakeInput(e, e.awaited.front())) break;
    if (e.awaited.front() == kRoleInit) ++e.arm_count;
    e.awaited.pop_front();
    moved = true;
    if (!e.awaited.empty()) {
      e.state = e.awaited.front() == kRoleInit ? kScanArming : kScanTriggering;
      continue;
    }
    StartStep(node, e);
  }
  return moved;
}

// The earliest end of a running step on any engine; `fallback` when none runs a step.
ScanClock::time_point NextDue(const Instrument& instrument, ScanClock::time_point fallback) {
  ScanClock::time_point next = fallback;
  for (const NodeState& node : instrument.nodes) {
    if (node.scan && node.scan->running && node.scan->state == kScanStepping) {
      next = std::min(next, node.scan->due);
    }
  }
  return next;
}

ScanEngine& Engine(Call& call) { return *call.node_state.scan; }

// Request "%4 %4 %4 %4": repeat (-1 endless), delay seconds and nanoseconds, input mask. Reply
// "%4". Refused while running (0x8000800B), without a list (0x80008009), with a refused list
// (0x8000800F), a list still awaiting data words (0x80008014) or bad values (0x80008003).
void Start(Call& call, const StepAction& action) {
  const std::int32_t repeat = call.args.I32();
  const std::int32_t seconds = call.args.I32();
  const std::int32_t nanoseconds = call.args.I32();
  const std::int32_t mask = call.args.I32();
  ScanEngine& e = Engine(call);
  const ScanList& list = call.node_state.scan_list;
  if (e.running) {
    call.status = kBusy;
  } else if (list.failure() != 0) {
    call.status = kBadFormat;
  } else if (list.incomplete()) {
    call.status = kNotReady;
  } else if (list.entries().empty()) {
    call.status = kEmpty;
  } else if (repeat < -1 || seconds < 0 || nanoseconds < 0 || nanoseconds >= 1'000'000'000) {
    call.status = kStatusInvalidArguments;
  }
  if (call.status != kStatusOk) return;

  e.running = true;
  e.state = kScanArming;
  e.step = 0;
  e.arm_count = 0;
  e.scan_error = 0;
  e.repeat = repeat;
  e.delay = std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds);
  e.mask = mask;
  e.passes_done = 0;
  e.entry = 0;
  e.sub_step = 0;
  e.awaited = {kRoleInit};
  e.clock = ScanClock::now();
  e.action = action;
  // Triggers that came before the start count only on inputs outside the mask.
  for (std::int32_t role : {1, 3, 5}) {
    if (mask & (1 << role)) e.latched[role].clear();
  }
  AdvanceScanEngines(call.instrument, e.clock);
}

// Request "%4 %4": the slice in seconds and nanoseconds. Reply "%4 %4 %4": 0 with what is left of
// the slice once the engine is not running, or 0x80008004 with 0, 0 when the slice ran out.
void Wait(Call& call) {
  const std::int32_t seconds = call.args.I32();
  const std::int32_t nanoseconds = call.args.I32();
  if (seconds < 0 || nanoseconds < 0 || nanoseconds >= 1'000'000'000) {
    call.status = kStatusInvalidArguments;
    return;
  }
  ScanEngine& e = Engine(call);
  const auto deadline =
      ScanClock::now() + std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds);
  auto idle = [&] {
    AdvanceScanEngines(call.instrument, ScanClock::now());
    return !e.running;
  };
  while (!idle() && !call.shutting_down) {
    const auto now = ScanClock::now();
    if (now >= deadline) break;
    // Until the next step ends, the slice ends, or another request changes something.
    call.WaitUntil(NextDue(call.instrument, deadline) - now, idle);
  }
  if (e.running) {
    call.status = kTimeout;
    call.out.I32(0).I32(0);
    return;
  }
  const auto left = std::max(deadline - ScanClock::now(), ScanClock::duration::zero());
  const auto left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  call.out.I32(static_cast<std::int32_t>(left_ns / 1'000'000'000))
      .I32(static_cast<std::int32_t>(left_ns % 1'000'000'000));
}

}  // namespace

void ScanEngine::Stop() {
  running = false;
  state = kScanIdle;
  awaited.clear();
  for (auto& l : latched) l.clear();
}

void AdvanceScanEngines(Instrument& instrument, ScanClock::time_point now) {
  // An engine's pulse may free another one; go round until none moves.
  for (bool moved = true; moved;) {
    moved = false;
    for (NodeState& node : instrument.nodes) {
      if (node.scan && node.scan->running) moved = Advance(instrument, node, now) || moved;
    }
  }
}

void AddScanEngineHandlers(HandlerTable& table, Scope scope, StepAction action) {
  table.Add(scope, code::kStartScan, [action](Call& call) { Start(call, action); });
  table.Add(scope, code::kWaitScan, Wait);
  // Reply "%4"; stops a running scan, and answers 0 also when idle.
  table.Add(scope, code::kAbortScan, [](Call& call) { Engine(call).Stop(); });
  // Reply "%4": latches a trigger on every input holding 3. 0x80008014 when not running.
  table.Add(scope, code::kSoftwareTrigger, [](Call& call) {
    ScanEngine& e = Engine(call);
    if (!e.running) {
      call.status = kNotReady;
      return;
    }
    const auto now = ScanClock::now();
    for (std::int32_t role : {1, 3, 5}) {
      if (e.routes[role - 1].value == 3) e.latched[role].push_back(now);
    }
    AdvanceScanEngines(call.instrument, now);
  });
  // Request "%4 %4 %1": role, value, flag. Reply "%4"; a role outside 1-6 is 0x80008003.
  table.Add(scope, code::kSetTriggerRoute, [](Call& call) {
    const std::int32_t role = call.args.I32();
    const std::int32_t value = call.args.I32();
    const std::uint8_t flag = call.args.U8();
    if (role < 1 || role > 6) {
      call.status = kStatusInvalidArguments;
      return;
    }
    Engine(call).routes[role - 1] = TriggerRoute{value, flag};
  });
  // Request "%4": role. Reply "%4 %4 %1": its value and flag.
  table.Add(scope, code::kGetTriggerRoute, [](Call& call) {
    const std::int32_t role = call.args.I32();
    if (role < 1 || role > 6) {
      call.status = kStatusInvalidArguments;
      return;
    }
    const TriggerRoute& route = Engine(call).routes[role - 1];
    call.out.I32(route.value).U8(route.flag);
  });
  // Reply "%4 %1 %4 %4 %4 %4 %4 %4 %4": scanning, state, step, arm count, scan error, 0, 0, 0.
  table.Add(scope, code::kScanStatus, [](Call& call) {
    const ScanEngine& e = Engine(call);
    call.out.U8(e.running ? 1 : 0).I32(e.state).I32(e.step).I32(e.arm_count).I32(e.scan_error);
    call.out.I32(0).I32(0).I32(0);
  });
  // Reply "%4 %1": 1 while the engine runs.
  table.Add(scope, code::kIsScanning,
            [](Call& call) { call.out.U8(Engine(call).running ? 1 : 0); });
}

}  // namespace sim
