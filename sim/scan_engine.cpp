// The scan engines' pacing, lock step and requests. The rules, as sim/README.md states them:
//  - a pass begins by taking the InitTrigger input (role 1); the arm count is the passes complete
//    (0 during the first);
//  - a step carries out its entry (the module's StepAction) and holds the engine for the
//    scheduler's step time plus the start's delay; the steps count from 0 across passes;
//  - after a step, flag C pulses the PrimaryOutput (role 4), flag D the SecondaryOutput (role 6);
//    after the step flagged A (or the list's last step) the CompleteTrigger (role 2) is pulsed and
//    the pass ends;
//  - flag B makes the next step (or the next pass) wait for an input first: the SecondaryInput
//    (role 5) when D is set too, else the PrimaryInput (role 3);
//  - an input holding 0 or 1, or the line its own partner output holds, never waits; any other
//    value waits for a trigger latched for it (one per input): a software trigger latches on the
//    node's inputs that hold 3, and an output pulse of value v latches on every input holding v
//    on every running engine of the mainframe (1000 + n: backplane trigger line n);
//  - lock step: engines whose PrimaryOutput and PrimaryInput hold the same backplane line share
//    it as a handshake. They take each step together, once every partner holding a list has
//    started; a partner that stops leaves them. They take the SecondaryInput before every list
//    step, the first of each pass too, and B without D makes them wait for nothing but their
//    partners.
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

// The most step ends one advance takes; a bound against a list that never waits.
constexpr int kMaxEventsPerAdvance = 1'000'000;
// However short the step time and the delay, a step takes this long.
constexpr auto kShortestStep = std::chrono::microseconds(1);

constexpr std::int32_t kInputRoles[] = {kRoleInit, kRolePrimaryInput, kRoleSecondaryInput};

std::int32_t Route(const ScanEngine& e, std::int32_t role) { return e.routes[role - 1].value; }

// An input that waits for a trigger: neither 0 nor 1, nor the line of its own partner output
// (role + 1), which the engine drives itself.
bool InputWaits(const ScanEngine& e, std::int32_t role) {
  const std::int32_t value = Route(e, role);
  return value != 0 && value != 1 && value != Route(e, role + 1);
}

bool Startable(const NodeState& node) {
  const ScanList& list = node.scan_list;
  return !list.entries().empty() && list.failure() == 0 && !list.incomplete();
}

// The nodes that carry an engine, in node order.
const std::vector<std::uint8_t>& EngineNodes(Instrument& instrument) {
  ScanScheduler& scheduler = instrument.scans;
  if (!scheduler.indexed) {
    for (std::size_t n = 0; n < instrument.nodes.size(); ++n) {
      if (instrument.nodes[n].scan) scheduler.engine_nodes.push_back(static_cast<std::uint8_t>(n));
    }
    scheduler.indexed = true;
  }
  return scheduler.engine_nodes;
}

template <typename F>
void ForEachEngine(Instrument& instrument, F f) {
  for (std::uint8_t n : EngineNodes(instrument)) f(instrument.nodes[n], *instrument.nodes[n].scan);
}

// Takes the input `role`: true when it does not wait or a trigger was latched for it.
bool TakeInput(ScanEngine& e, std::int32_t role) {
  if (!InputWaits(e, role)) return true;
  if (!e.latched[role]) return false;
  e.latched[role].reset();
  return true;
}

void Finish(ScanEngine& e, std::int32_t scan_error, ScanClock::time_point at) {
  e.running = false;
  e.state = kScanIdle;
  e.scan_error = scan_error;
  e.awaited.clear();
  e.ready = false;
  e.stopped_at = at;
}

// A pass begins: the arm input, and in lock step the trigger input of the first list step.
void BeginPass(ScanEngine& e) {
  e.entry = 0;
  e.sub_step = 0;
  e.awaited.push_back(kRoleInit);
  if (HandshakeLine(e) != 0) e.awaited.push_back(kRoleSecondaryInput);
  e.state = e.awaited.front() == kRoleInit ? kScanArming : kScanTriggering;
}

void StartStep(Instrument& instrument, NodeState& node, ScanClock::time_point at) {
  ScanEngine& e = *node.scan;
  e.ready = false;
  e.clock = at;
  e.step = e.steps_taken++;
  if (e.log.size() == ScanEngine::kLogLimit) e.log.pop_front();
  e.log.push_back(ScanStepRecord{e.step, e.passes_done, e.entry, e.sub_step, at});
  e.state = kScanStepping;
  e.due = at + std::max<ScanClock::duration>(instrument.scans.step_time + e.delay, kShortestStep);
  if (e.action) {
    const ScanEntry& entry = node.scan_list.entries()[e.entry];
    if (const std::int32_t error = e.action(instrument, node, entry); error != 0) {
      Finish(e, error, at);
    }
  }
}

// The step's time is over: its outputs, then what the engine awaits next.
void EndStep(Instrument& instrument, NodeState& node, ScanClock::time_point at) {
  ScanEngine& e = *node.scan;
  const auto& entries = node.scan_list.entries();
  if (e.entry >= entries.size()) {  // the list was replaced or cleared under the running step
    Finish(e, 0, at);
    return;
  }
  const ScanEntry& entry = entries[e.entry];
  const bool a = entry.a, b = entry.b, c = entry.c, d = entry.d;
  const bool lock = HandshakeLine(e) != 0;
  const bool entry_done = ++e.sub_step >= entry.steps();
  const bool pass_done = entry_done && (a || e.entry + 1 >= entries.size());
  if (entry_done) {
    e.sub_step = 0;
    ++e.entry;
  }
  e.state = kScanTriggering;
  if (c) PulseScanLine(instrument, Route(e, kRolePrimaryOutput), at);
  if (d) PulseScanLine(instrument, Route(e, kRoleSecondaryOutput), at);
  if (!pass_done) {
    if (b && (d || !lock)) e.awaited.push_back(d ? kRoleSecondaryInput : kRolePrimaryInput);
    return;
  }
  PulseScanLine(instrument, Route(e, kRoleComplete), at);
  ++e.passes_done;
  if (e.repeat != -1 && e.passes_done > e.repeat) {  // repeat + 1 passes
    Finish(e, 0, at);
    return;
  }
  // In lock step the next pass takes its trigger with the arm.
  if (b && !lock) e.awaited.push_back(d ? kRoleSecondaryInput : kRolePrimaryInput);
  BeginPass(e);
}

// Whether the lock-step partners on `line` may take their next step: every running one is
// ready, and none that holds a list is still to start (one that stopped before a partner's start,
// while that partner has not stepped yet, counts as still to start).
bool PartnersReady(Instrument& instrument, std::int32_t line) {
  bool all_ready = true;
  auto first_unstepped_start = ScanClock::time_point::max();
  ForEachEngine(instrument, [&](NodeState&, ScanEngine& e) {
    if (!e.running || HandshakeLine(e) != line) return;
    all_ready = all_ready && e.ready;
    if (e.steps_taken == 0) first_unstepped_start = std::min(first_unstepped_start, e.started_at);
  });
  if (!all_ready) return false;
  if (first_unstepped_start == ScanClock::time_point::max()) return true;
  bool awaited = false;
  ForEachEngine(instrument, [&](NodeState& node, ScanEngine& e) {
    if (!e.running && HandshakeLine(e) == line && Startable(node) &&
        e.stopped_at < first_unstepped_start) {
      awaited = true;
    }
  });
  return !awaited;
}

// Every running engine takes, at `at`, what its inputs and partners allow.
void Settle(Instrument& instrument, ScanClock::time_point at) {
  for (bool moved = true; moved;) {
    moved = false;
    std::vector<std::int32_t> lines;  // lines whose partners have all become ready
    ForEachEngine(instrument, [&](NodeState& node, ScanEngine& e) {
      if (!e.running || e.state == kScanStepping) return;
      if (e.ready) {
        if (HandshakeLine(e) != 0) return;
        e.ready = false;  // its routes changed while it waited for partners
      }
      while (!e.awaited.empty() && TakeInput(e, e.awaited.front())) {
        e.awaited.pop_front();
        moved = true;
      }
      if (!e.awaited.empty()) {
        e.state = e.awaited.front() == kRoleInit ? kScanArming : kScanTriggering;
        return;
      }
      moved = true;
      const std::int32_t line = HandshakeLine(e);
      if (line == 0) {
        StartStep(instrument, node, at);
        return;
      }
      e.ready = true;
      e.state = kScanTriggering;
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    });
    // A partner that stopped may have freed the others: look at every line with a ready engine.
    ForEachEngine(instrument, [&](NodeState&, ScanEngine& e) {
      const std::int32_t line = HandshakeLine(e);
      if (e.running && e.ready && std::find(lines.begin(), lines.end(), line) == lines.end()) {
        lines.push_back(line);
      }
    });
    for (std::int32_t line : lines) {
      if (!PartnersReady(instrument, line)) continue;
      // The switch modules first, so that a measurement of the same step sees their relays.
      for (bool switches : {true, false}) {
        ForEachEngine(instrument, [&](NodeState& node, ScanEngine& e) {
          if (e.running && e.ready && HandshakeLine(e) == line &&
              (node.type == kSwitch) == switches) {
            StartStep(instrument, node, at);
          }
        });
      }
      moved = true;
    }
  }
}

// The earliest end of a running step on any engine; `fallback` when none runs a step.
ScanClock::time_point NextDue(Instrument& instrument, ScanClock::time_point fallback) {
  ScanClock::time_point next = fallback;
  ForEachEngine(instrument, [&](NodeState&, ScanEngine& e) {
    if (e.running && e.state == kScanStepping) next = std::min(next, e.due);
  });
  return next;
}

ScanEngine& Engine(Call& call) { return *call.node_state.scan; }

void Latch(ScanEngine& e, std::int32_t role, ScanClock::time_point at) {
  if (!e.latched[role]) e.latched[role] = at;
}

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

  const auto now = ScanClock::now();
  e.running = true;
  e.step = 0;
  e.steps_taken = 0;
  e.scan_error = 0;
  e.repeat = repeat;
  e.delay = std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds);
  e.mask = mask;
  e.passes_done = 0;
  e.awaited.clear();
  e.ready = false;
  e.clock = now;
  e.started_at = now;
  e.action = action;
  e.log.clear();
  // Triggers that came before the start count only on inputs outside the mask.
  for (std::int32_t role : kInputRoles) {
    if (mask & (1 << role)) e.latched[role].reset();
  }
  BeginPass(e);
  AdvanceScanEngines(call.instrument, now);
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

void ScanEngine::Stop(ScanClock::time_point at) {
  running = false;
  state = kScanIdle;
  awaited.clear();
  ready = false;
  stopped_at = at;
  for (auto& l : latched) l.reset();
}

std::int32_t HandshakeLine(const ScanEngine& engine) {
  const std::int32_t line = Route(engine, kRolePrimaryOutput);
  return line >= kFirstLineRoute && Route(engine, kRolePrimaryInput) == line ? line : 0;
}

void PulseScanLine(Instrument& instrument, std::int32_t value, ScanClock::time_point at) {
  if (value == 0 || value == 1) return;
  ForEachEngine(instrument, [&](NodeState&, ScanEngine& e) {
    if (!e.running) return;
    for (std::int32_t role : kInputRoles) {
      if (Route(e, role) == value) Latch(e, role, at);
    }
  });
}

ScanClock::time_point NextScanStepEnd(Instrument& instrument, ScanClock::time_point fallback) {
  return NextDue(instrument, fallback);
}

void AdvanceScanEngines(Instrument& instrument, ScanClock::time_point now) {
  for (int i = 0; i < kMaxEventsPerAdvance; ++i) {
    const ScanClock::time_point next = NextDue(instrument, ScanClock::time_point::max());
    if (next > now) break;
    ForEachEngine(instrument, [&](NodeState& node, ScanEngine& e) {
      if (e.running && e.state == kScanStepping && e.due == next) EndStep(instrument, node, next);
    });
    Settle(instrument, next);
  }
  Settle(instrument, now);
}

void AddScanEngineHandlers(HandlerTable& table, Scope scope, StepAction action) {
  table.Add(scope, code::kStartScan, [action](Call& call) { Start(call, action); });
  table.Add(scope, code::kWaitScan, Wait);
  // Reply "%4"; stops a running scan, and answers 0 also when idle.
  table.Add(scope, code::kAbortScan, [](Call& call) {
    Engine(call).Stop(ScanClock::now());
    AdvanceScanEngines(call.instrument, ScanClock::now());  // its partners go on without it
  });
  // Reply "%4": latches a trigger on every input holding 3. 0x80008014 when not running.
  table.Add(scope, code::kSoftwareTrigger, [](Call& call) {
    ScanEngine& e = Engine(call);
    if (!e.running) {
      call.status = kNotReady;
      return;
    }
    const auto now = ScanClock::now();
    for (std::int32_t role : kInputRoles) {
      if (Route(e, role) == kSoftwareRoute) Latch(e, role, now);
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
    call.out.U8(e.running ? 1 : 0).I32(e.state).I32(e.step).I32(e.passes_done).I32(e.scan_error);
    call.out.I32(0).I32(0).I32(0);
  });
  // Reply "%4 %1": 1 while the engine runs.
  table.Add(scope, code::kIsScanning,
            [](Call& call) { call.out.U8(Engine(call).running ? 1 : 0); });
}

}  // namespace sim
