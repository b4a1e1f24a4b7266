/*
 * Holds the instrument's state and answers requests on it. Handle records a request, brings the
 * scan engines up to date, takes a matching fault, finds the handler for the node's type and
 * builds a payload of status followed by values. One mutex guards all of this together with the
 * test hooks, and changed_ is notified after changes so that waiting handlers and tests look
 * again. A handler may give up the mutex while it waits, so state can change under a request in
 * progress.
 */
#include "sim/simulator.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <utility>

#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "sim/switch_module.h"
#include "sim/system_module.h"

namespace sim {

// ---- HandlerTable ----

void HandlerTable::Add(Scope scope, std::uint32_t code, Handler handler) {
  // A code already present in the same scope is replaced, so the last registration wins; the same
  // code in another scope is a separate entry.
  Table* table = nullptr;
  switch (scope) {
    case Scope::kEveryNode: table = &every_node_; break;
    case Scope::kModules: table = &modules_; break;
    case Scope::kMainframe: table = &mainframe_; break;
    case Scope::kSwitch: table = &switch_; break;
    case Scope::kDmm: table = &dmm_; break;
    case Scope::kSystem: table = &system_; break;
  }
  (*table)[code] = std::move(handler);
}

// Null means the type has no table of its own, and Find then goes on to the shared tables.
const HandlerTable::Table* HandlerTable::KindTable(std::int32_t module_type) const {
  switch (module_type) {
    case kMainframe: return &mainframe_;
    case kSwitch: return &switch_;
    case kDmm: return &dmm_;
    case kSystem: return &system_;
    default: return nullptr;
  }
}

// The most specific table wins: the node's own kind, then the one for modules, then the one for
// every node. A code set for both kDmm and kEveryNode therefore runs the kDmm handler on a DMM.
// Null when none has it. The pointer refers into the table, so Handle copies the handler before
// running it.
const Handler* HandlerTable::Find(std::int32_t module_type, std::uint32_t code) const {
  auto lookup = [code](const Table& table) -> const Handler* {
    auto it = table.find(code);
    return it == table.end() ? nullptr : &it->second;
  };
  if (const Table* own = KindTable(module_type)) {
    if (const Handler* h = lookup(*own)) return h;
  }
  // Nodes with a negative type skip the modules' table and can only match their own kind or every
  // node.
  if (module_type >= 0) {
    if (const Handler* h = lookup(modules_)) return h;
  }
  return lookup(every_node_);
}

// The set merges codes served in several scopes, so each appears once, in ascending order.
std::vector<std::uint32_t> HandlerTable::Codes() const {
  std::set<std::uint32_t> codes;
  for (const Table* table : {&every_node_, &modules_, &mainframe_, &switch_, &dmm_, &system_}) {
    for (const auto& [code, handler] : *table) codes.insert(code);
  }
  return {codes.begin(), codes.end()};
}

// ---- Simulator ----

Simulator::Simulator(Mainframe mainframe) {
  // The mainframe must be in place, with its chassis type set, before the loop asks it for its
  // nodes.
  instrument_.mainframe = std::move(mainframe);
  instrument_.mainframe.chassis.type = kMainframe;
  for (int node = 0; node < static_cast<int>(instrument_.nodes.size()); ++node) {
    NodeState& state = instrument_.nodes[static_cast<std::size_t>(node)];
    state.module = instrument_.mainframe.Node(node);
    // A node number with no module behind it still gets a state, typed kPastChassis.
    state.type = state.module ? state.module->type : kPastChassis;
    if (state.module) state.flash = state.module->flash;
    if (state.type == kSystem) state.system = std::make_shared<SystemModule>();
    if (state.type == kDmm) state.dmm = std::make_shared<DmmModule>(PowerOnDmm(*state.module));
    if (state.type == kSwitch) state.relays = std::make_shared<SwitchModule>(PowerOnSwitch(*state.module));
    if (state.type == kSwitch || state.type == kDmm) state.scan = std::make_shared<ScanEngine>();
  }
  // These fill the table that SetHandler and SetStoredProperties later change; where two register
  // the same scope and code, the later call decides.
  AddSlotHandlers(handlers_);
  AddErrorQueueHandlers(handlers_);
  AddIdentityHandlers(handlers_);
  AddFileHandlers(handlers_);
  AddScanListHandlers(handlers_);
  AddSystemHandlers(handlers_);
  AddDmmHandlers(handlers_);
  AddDmmConfigurationHandlers(handlers_);
  AddDmmScanHandlers(handlers_);
  AddSwitchHandlers(handlers_);
  AddScanEngineHandlers(handlers_, Scope::kSwitch, SwitchScanStep);
}

void Simulator::Inject(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.Add(fault);
}

void Simulator::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.Clear();
}

std::vector<RecordedRequest> Simulator::requests() const {
  std::lock_guard lock(mutex_);
  return {record_.begin(), record_.end()};
}

// Requests already in the record count as well, so call ClearRequests first to wait for a new one.
// Handle records before it runs the handler, so this can return true while the request is still
// being served.
bool Simulator::WaitForRequest(std::chrono::steady_clock::duration timeout, int node,
                               std::uint32_t code) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return std::any_of(record_.begin(), record_.end(),
                       [&](const RecordedRequest& r) { return r.node == node && r.code == code; });
  });
}

void Simulator::ClearRequests() {
  std::lock_guard lock(mutex_);
  record_.clear();
}

int Simulator::OpenConnection() {
  std::lock_guard lock(mutex_);
  return ++last_connection_;
}

void Simulator::CloseConnection(int connection) {
  std::lock_guard lock(mutex_);
  // A link that ends releases what it held, as if it had closed its slots.
  for (NodeState& node : instrument_.nodes) node.opened_by.erase(connection);
  // Open files are keyed by connection first, so one link's files go without touching another's.
  std::erase_if(instrument_.open_files,
                [connection](const auto& item) { return item.first.first == connection; });
  // Wakes handlers that may be waiting for a slot or file this link held.
  changed_.notify_all();
}

void Simulator::PushError(int node, std::int32_t code) {
  std::lock_guard lock(mutex_);
  instrument_.nodes.at(static_cast<std::size_t>(node)).errors.push_back(code);
  changed_.notify_all();
}

std::vector<std::int32_t> Simulator::PendingErrors(int node) const {
  std::lock_guard lock(mutex_);
  const auto& errors = instrument_.nodes.at(static_cast<std::size_t>(node)).errors;
  return {errors.begin(), errors.end()};
}

bool Simulator::InUse(int node) const {
  std::lock_guard lock(mutex_);
  return !instrument_.nodes.at(static_cast<std::size_t>(node)).opened_by.empty();
}

void Simulator::PutFile(int node, const std::string& name, Bytes content) {
  std::lock_guard lock(mutex_);
  instrument_.nodes.at(static_cast<std::size_t>(node)).flash[name] = std::move(content);
  changed_.notify_all();
}

void Simulator::RemoveFile(int node, const std::string& name) {
  std::lock_guard lock(mutex_);
  instrument_.nodes.at(static_cast<std::size_t>(node)).flash.erase(name);
  changed_.notify_all();
}

ScanList Simulator::ScanListOf(int node) const {
  std::lock_guard lock(mutex_);
  return instrument_.nodes.at(static_cast<std::size_t>(node)).scan_list;
}

// A handler already running goes on as its own copy; the new one serves from the next lookup.
void Simulator::SetHandler(Scope scope, std::uint32_t code, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_.Add(scope, code, std::move(handler));
}

void Simulator::SetStoredProperties(std::span<const StoredProperty> rows) {
  std::lock_guard lock(mutex_);
  AddStoredProperties(handlers_, rows);
}

std::vector<std::uint32_t> Simulator::ServedCodes() const {
  std::lock_guard lock(mutex_);
  return handlers_.Codes();
}

// The observer runs inside Handle with the mutex held, so it must not call methods here that take
// the lock.
void Simulator::ObserveRequests(std::function<void(const AnsweredRequest&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void Simulator::Inspect(const std::function<void(const Instrument&)>& inspect) const {
  std::lock_guard lock(mutex_);
  inspect(instrument_);
}

// The condition is tested under the lock, at once and again after each notification; on timeout
// the result is that of a last test.
bool Simulator::WaitUntil(std::chrono::steady_clock::duration timeout,
                          const std::function<bool(const Instrument&)>& ready) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return ready(instrument_); });
}

void Simulator::Modify(const std::function<void(Instrument&)>& change) {
  std::lock_guard lock(mutex_);
  change(instrument_);
  changed_.notify_all();
}

// Setting the flag under the mutex keeps a handler from missing it between its test and its wait.
// The server calls this before it joins its connection threads, which could otherwise stay blocked
// in a waiting handler.
void Simulator::Shutdown() {
  std::lock_guard lock(mutex_);
  shutting_down_ = true;
  changed_.notify_all();
}

Reply Simulator::Handle(int connection, std::uint8_t node, std::uint32_t code,
                        std::span<const std::uint8_t> args) {
  // A unique_lock rather than a lock_guard, because the handler receives it through Call and can
  // release it while waiting.
  std::unique_lock lock(mutex_);
  // At the limit the oldest request makes room, so the record keeps the latest kRecordLimit.
  if (record_.size() == kRecordLimit) record_.pop_front();
  record_.push_back(RecordedRequest{connection, node, code, Bytes(args.begin(), args.end())});
  changed_.notify_all();  // for WaitForRequest

  // The scan engines run on while no request comes; bring them to the present first.
  AdvanceScanEngines(instrument_, ScanClock::now());

  Reply reply;
  reply.fault = faults_.Take(node, code);

  NodeState& state = instrument_.nodes[node];
  // A copy, so that a handler replaced while this one waits stays alive until it returns.
  const Handler* found = handlers_.Find(state.type, code);
  const Handler handler = found ? *found : Handler{};
  Writer payload;
  // Stands when no handler is found; the payload is then these four status bytes alone.
  std::int32_t status = kStatusNotSupported;
  // Other fault kinds let the handler run, even one whose reply the server then withholds, so the
  // request still has its effect on the instrument.
  if (reply.fault && reply.fault->kind == FaultKind::kWithStatus) {
    status = reply.fault->status;  // refused: the handler does not run
    payload.I32(status);
  } else if (!handler) {
    payload.I32(status);
  } else {
    Call call{instrument_, state, connection, node, code, Reader(args), Writer{}, kStatusOk,
              lock, changed_, shutting_down_, reply.fault ? &*reply.fault : nullptr};
    try {
      handler(call);
    } catch (const DecodeError& e) {
      std::fprintf(stderr, "zelk-sim: request 0x%08X to node %u: bad arguments: %s\n", code,
                   unsigned{node}, e.what());
      call.status = kStatusInvalidArguments;
      // Drops values written before the throw, so the reply carries only the status. Changes the
      // handler had already made to the instrument stay.
      call.out = Writer{};
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zelk-sim: request 0x%08X to node %u failed: %s\n", code,
                   unsigned{node}, e.what());
      call.status = kStatusInternalError;
      call.out = Writer{};
    }
    // The 4 is the status put in front of the values: output of kMaxPayload - 4 bytes just fits,
    // one byte more is answered with an error.
    if (call.out.size() + 4 > kMaxPayload) {
      std::fprintf(stderr, "zelk-sim: reply to 0x%08X is too large for one frame\n", code);
      call.status = kStatusInternalError;
      call.out = Writer{};
    }
    status = call.status;
    // A warning in place of the success of a request carried out; its values go with it.
    if (reply.fault && reply.fault->kind == FaultKind::kWarning && status == kStatusOk) {
      status = reply.fault->status;
    }
    payload.I32(status);
    // Offsets are relative to the handler's output, and the status shifts them by four: a count at
    // offset 0 sits at 4 in the payload, where the server's array count fault alters it.
    for (std::size_t offset : call.out.array_counts()) reply.array_counts.push_back(offset + 4);
    payload.Raw(call.out.bytes());
  }
  reply.payload = std::move(payload.bytes());
  // Sees the status as sent, after a fault has replaced it, and before the server has sent
  // anything.
  if (observer_) observer_(AnsweredRequest{connection, node, code, status});
  changed_.notify_all();  // the request may have changed what waiting handlers wait for
  return reply;
}

}  // namespace sim
