// The simulated instrument: the state of one mainframe and its modules, the request handlers that
// act on it, and the hooks tests use (fault injection, the record of received requests).
// Thread-safe: every connection is served on a thread of its own, and one mutex guards the state.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <unordered_map>
#include <variant>
#include <vector>

#include "sim/dmm_module.h"
#include "sim/faults.h"
#include "sim/mainframe.h"
#include "sim/scan_engine.h"
#include "sim/scan_list.h"
#include "sim/wire.h"

namespace sim {

// Instrument status words the simulator answers with.
inline constexpr std::int32_t kStatusOk = 0;
inline constexpr std::int32_t kStatusNotSupported = static_cast<std::int32_t>(0xBAADF00D);
inline constexpr std::int32_t kStatusUninitialized = static_cast<std::int32_t>(0x80008001);
inline constexpr std::int32_t kStatusInternalError = static_cast<std::int32_t>(0x80008002);
inline constexpr std::int32_t kStatusInvalidArguments = static_cast<std::int32_t>(0x80008003);
inline constexpr std::int32_t kStatusFileFailed = static_cast<std::int32_t>(0x80008006);
inline constexpr std::int32_t kStatusResourceEmpty = static_cast<std::int32_t>(0x80008009);
inline constexpr std::int32_t kStatusActionNotSupported = static_cast<std::int32_t>(0x8000800E);

// A value a module stores, as it travels: "%4", "%8", "%4" single precision, "%1" or "%a1".
using StoredValue = std::variant<std::int32_t, double, float, std::uint8_t, std::string>;
struct SystemModule;  // sim/system_module.h
struct SwitchModule;  // sim/switch_module.h
struct ScanEngine;    // sim/scan_engine.h
struct DmmConfigurationStore;  // sim/dmm_configurations.h

// One node of the mainframe: node 0 the chassis, 1..N the slots, the rest beyond the chassis.
struct NodeState {
  std::int32_t type = kPastChassis;
  const ModuleDescription* module = nullptr;  // null beyond the chassis
  std::set<int> opened_by;                    // connections that hold the slot open
  std::deque<std::int32_t> errors;            // instrument error queue, oldest first
  std::map<std::string, Bytes, std::less<>> flash;  // the module's files
  ScanList scan_list;                         // the module's uploaded scan list
  // The stored properties that have been put, by the code that names the property (its get
  // request, else its put request) and the item's name ("" for a property of the node itself).
  std::map<std::pair<std::uint32_t, std::string>, StoredValue> properties;
  std::shared_ptr<SystemModule> system;  // a system module's state, else null
  std::shared_ptr<DmmModule> dmm;        // a DMM's state, else null
  std::shared_ptr<SwitchModule> relays;  // a switch module's relays and boards, else null
  std::shared_ptr<ScanEngine> scan;      // a switch module's or the DMM's scan engine, else null
  // A DMM's named configurations, made by the first request that needs them; a reset of the
  // module keeps them.
  std::shared_ptr<DmmConfigurationStore> dmm_configurations;
};

// A flash file being read; one per connection and node.
struct OpenFile {
  int owner = 0;  // node whose flash holds the file
  std::string name;
  Bytes content;  // as it was when opened
  std::size_t position = 0;
};

// Everything the handlers may read and change; guarded by the simulator's mutex.
struct Instrument {
  Mainframe mainframe;
  std::array<NodeState, 256> nodes;
  std::map<std::pair<int, int>, OpenFile> open_files;  // by (connection, node)
  ScanScheduler scans;  // runs the scan engines of the modules
};

// One request being handled, with the instrument's lock held. The handler reads its arguments
// from `args`, sets `status` and writes the fields that follow the status word to `out`.
struct Call {
  Instrument& instrument;
  NodeState& node_state;
  int connection;
  std::uint8_t node;
  std::uint32_t code;
  Reader args;
  Writer out;
  std::int32_t status = kStatusOk;

  // Waits with the lock released until `ready()` holds, `timeout` has passed or the simulator
  // shuts down; returns ready(). Other connections are served meanwhile, and every handled
  // request and test hook wakes the wait to test `ready` again.
  template <typename Ready>
  bool WaitUntil(std::chrono::steady_clock::duration timeout, Ready ready) {
    changed.wait_for(lock, timeout, [&] { return shutting_down || ready(); });
    return ready();
  }

  std::unique_lock<std::mutex>& lock;
  std::condition_variable& changed;
  const bool& shutting_down;
  // The fault injected for this request, if any; most are committed on the reply's frames, a
  // few by the handler itself.
  const Fault* fault = nullptr;
};

using Handler = std::function<void(Call&)>;

// Which nodes a handler serves.
enum class Scope {
  kEveryNode,  // every node id 0-255, also empty slots and nodes beyond the chassis
  kModules,    // the chassis (node 0) and every slot that holds a module
  kMainframe,  // the chassis node only
  kSwitch,
  kDmm,
  kSystem,
};

// A stored property: a value that a module keeps per node (and per item, when keyed), read by its
// get request and written by its put request. The get request takes the item's name when keyed
// ("%a1") and answers "%4" and the value; the put request takes the name when keyed, then the
// value, and answers "%4". A value never put reads as `initial`, whose alternative also fixes
// how the value travels.
struct StoredProperty {
  Scope scope;
  std::uint32_t get = 0;  // 0: the value cannot be read
  std::uint32_t put = 0;  // 0: the value cannot be written
  StoredValue initial;
  bool keyed = false;
  // Decides on a value being put: kStatusOk stores it, any other status refuses it (the value
  // stays as it was). Null accepts every value.
  // `node` holds the module's other values, for a decision that depends on them.
  std::int32_t (*accept)(const StoredValue& value, const NodeState& node) = nullptr;
};

// Request handlers by scope and code. A request goes to the handler of its node's own kind, else
// to a kModules handler (populated nodes only), else to a kEveryNode handler.
class HandlerTable {
 public:
  void Add(Scope scope, std::uint32_t code, Handler handler);
  const Handler* Find(std::int32_t module_type, std::uint32_t code) const;
  // Every code some handler serves, in ascending order, each once.
  std::vector<std::uint32_t> Codes() const;

 private:
  using Table = std::unordered_map<std::uint32_t, Handler>;
  const Table* KindTable(std::int32_t module_type) const;

  Table every_node_, modules_, mainframe_, switch_, dmm_, system_;
};

// A request as the instrument received it.
struct RecordedRequest {
  int connection;
  std::uint8_t node;
  std::uint32_t code;
  Bytes args;

  bool operator==(const RecordedRequest&) const = default;
};

// A request once answered, as the simulator's request log shows it.
struct AnsweredRequest {
  int connection;
  std::uint8_t node;
  std::uint32_t code;
  std::int32_t status;  // the reply's status word
};

// The answer to one request: the payload frame (status word first) and the fault to commit.
struct Reply {
  Bytes payload;
  std::vector<std::size_t> array_counts;  // offsets of the array counts in the payload
  std::optional<Fault> fault;
};

class Simulator {
 public:
  explicit Simulator(Mainframe mainframe = DefaultMainframe());
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // The description the simulator was built from.
  const Mainframe& mainframe() const { return instrument_.mainframe; }

  // Faults: applied to the next matching requests, oldest injection first.
  void Inject(const Fault& fault);
  void ClearFaults();

  // The requests received so far, oldest first (at most kRecordLimit are kept).
  static constexpr std::size_t kRecordLimit = 65536;
  std::vector<RecordedRequest> requests() const;
  void ClearRequests();
  // Waits until a request of `code` to `node` has been received (since the record was last
  // cleared), for at most `timeout`; returns at once when it has, and whether it has.
  bool WaitForRequest(std::chrono::steady_clock::duration timeout, int node, std::uint32_t code);

  // Test hooks on the instrument's state.
  // Queues an instrument error on a node (0-255), as the module would after a failure.
  void PushError(int node, std::int32_t code);
  std::vector<std::int32_t> PendingErrors(int node) const;
  // Whether some connection holds the node open.
  bool InUse(int node) const;
  // Stores or removes a file in a node's flash.
  void PutFile(int node, const std::string& name, Bytes content);
  void RemoveFile(int node, const std::string& name);
  // A copy of the scan list the node has received since it was last cleared.
  ScanList ScanListOf(int node) const;
  // Runs `inspect` on the state under the instrument's lock, for assertions beyond the above.
  void Inspect(const std::function<void(const Instrument&)>& inspect) const;
  // Waits until `ready` holds for the state, tested under the instrument's lock at once and after
  // every change (a request handled, a link ended, a hook run), for at most `timeout`; returns
  // whether it holds. For what the server's threads do on their own, such as ending a link.
  bool WaitUntil(std::chrono::steady_clock::duration timeout,
                 const std::function<bool(const Instrument&)>& ready);
  // Runs `change` on the state under the instrument's lock, for set-ups beyond the above.
  void Modify(const std::function<void(Instrument&)>& change);
  // Adds or replaces the handler of a request, for tests that need a reply the instrument's
  // model does not give.
  void SetHandler(Scope scope, std::uint32_t code, Handler handler);
  // Adds or replaces the handlers of stored properties (see StoredProperty above).
  void SetStoredProperties(std::span<const StoredProperty> rows);
  // Every request code some handler serves.
  std::vector<std::uint32_t> ServedCodes() const;

  // Calls `observer` for every request once its reply is made, with the instrument's lock held
  // (so calls never overlap); an empty function stops the calls. zelk-sim --log prints them.
  void ObserveRequests(std::function<void(const AnsweredRequest&)> observer);

  // ---- used by the server ----

  // A connection starts or ends; returns the new connection's number (1, 2, ...).
  int OpenConnection();
  void CloseConnection(int connection);

  // Records a request, runs its handler and returns the reply with any fault to commit.
  Reply Handle(int connection, std::uint8_t node, std::uint32_t code,
               std::span<const std::uint8_t> args);

  // Wakes handlers that wait on the instrument and makes them give up; used when the server
  // stops.
  void Shutdown();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool shutting_down_ = false;

  Instrument instrument_;
  HandlerTable handlers_;
  FaultPlan faults_;
  std::deque<RecordedRequest> record_;
  std::function<void(const AnsweredRequest&)> observer_;
  int last_connection_ = 0;
};

}  // namespace sim
