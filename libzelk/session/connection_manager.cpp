#include "libzelk/session/connection_manager.h"

#include <algorithm>
#include <set>

#include "libzelk/net/net.h"
#include "libzelk/net/request.h"
#include "libzelk/session/driver_log.h"
#include "libzelk/session/error_manager.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/session/slot_number.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/module_requests.h"
#include "libzelk/utils/string_utils.h"

namespace {

// Node ids a mainframe can have: the mainframe itself (0) and up to 254 slots.
constexpr std::int32_t kNodesPerMainframe = 255;

// Client flags: the session's clients skip replies of other codes or nodes; when simulating
// they make no connections and every exchange returns at once.
constexpr std::uint32_t kSessionFlags = kNetSkipUnmatched;
constexpr std::uint32_t kSimulatingFlags = kNetNoConnections | kNetDisabled | kNetSkipUnmatched;

// "address port node": the address, the instrument's port and the node id.
std::string EndpointText(const std::string& address, std::int32_t node) {
  return address + ' ' + utils::intToString(net_protocol::kPort) + ' ' + utils::intToString(node);
}

bool FitsEndpoint(const std::string& text) {
  return text.size() <= static_cast<std::size_t>(kNetHostTextMax);
}

// Whether a receive's status is the transport's own (the link failed, or a reply could not be
// read) rather than a status word a node answered with. 0xBAADF00D, though a transport code, is
// the instrument's answer for an empty slot.
bool IsTransportFailure(std::int32_t rc) {
  if (rc >= 0 || rc == kNetOperationNotSupported) return false;
  const status::Row* row = status::Find(rc);
  return row != nullptr && row->family == status::Family::kTransport;
}

// A client of its own on every node of one mainframe, for the probes; closed when it goes.
class Probe {
 public:
  Probe() = default;
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    // A probe only reads; nothing is left to report once it ends.
    if (client_ != nullptr) (void)net_close(client_);
  }

  // Opens the client (all nodes on one connection) with the probe time-out. The endpoints that
  // could not be opened are left in Failed().
  std::int32_t Open(const std::string& address) {
    NetHostList input;
    for (std::int32_t node = 0; node < kNodesPerMainframe; ++node) {
      const std::string text = EndpointText(address, node);
      if (!FitsEndpoint(text)) return kErrEndpointTooLong;
      if (net_host_add(&input, text.c_str()) == nullptr) return kNetNoMemory;
    }
    const std::int32_t rc = net_open(&client_, 0, &input, &ok_, &failed_);
    if (rc < 0) {
      client_ = nullptr;
      return rc;
    }
    const NetTimeout timeout{ConnectionManager::kProbeTimeoutSeconds, 0};
    return net_set_timeout(client_, &timeout);
  }

  NetClient* client() const { return client_; }
  const NetHostList& Opened() const { return ok_; }
  const NetHostList& Failed() const { return failed_; }

 private:
  NetClient* client_ = nullptr;
  NetHostList ok_;
  NetHostList failed_;
};

// The node ids of the opened endpoints, in order.
std::vector<std::int32_t> OpenedNodes(const Probe& probe) {
  std::vector<std::int32_t> nodes;
  for (const NetHostEntry* e = net_host_first(&probe.Opened()); e; e = net_host_next(e)) {
    nodes.push_back(e->index);
  }
  return nodes;
}

// Discovery that leaves a slot out (and the slots after it, where the mainframe stopped
// answering) finds fewer modules without failing; the driver log says which and why (`what`
// follows the address). A log line never fails the discovery it tells of.
void LogLeftOut(DriverLog& log, const std::string& address, const std::string& what) {
  if (log.IsOpen()) (void)log.WriteLine("Warning:  discovery of " + address + " " + what);
}

// "slot 3 of 192.168.1.20": where a slot record's node is.
std::string SlotText(const SlotRecord& record) {
  return "slot " + utils::intToString(session::SlotInMainframe(record.slot_number)) + " of " +
         record.address;
}

}  // namespace

SlotRecord::SlotRecord(std::string address, std::int32_t module_type, std::int32_t slot_number,
                       std::string model)
    : address(std::move(address)),
      module_type(module_type),
      slot_number(slot_number),
      model(std::move(model)) {}

SlotRecord SlotRecord::ForMainframe(std::string address) {
  SlotRecord record(std::move(address), kMainframeModuleType, 0);
  record.mainframe = true;
  return record;
}

// The client goes whatever its close reports: it is never used again.
void ConnectionManager::ClientCloser::operator()(NetClient* client) const {
  (void)net_close(client);
}

ConnectionManager::ConnectionManager(LibSession& session) : session_(session) {}

ConnectionManager::~ConnectionManager() { (void)Disconnect(); }  // nobody is left to tell

std::int32_t ConnectionManager::Connect(std::span<const SlotRecord> requested, std::int32_t mode,
                                        std::int32_t group_count) {
  // The old connections go whatever their close reports; the new connect's status is what counts.
  if (!records_.empty() || !groups_.empty()) (void)Disconnect();

  std::int32_t result = BuildTable(requested);
  if (result >= 0) result = OpenGroups(group_count);
  if (result >= 0 && mode != kConnectOnly && !session_.GetState().simulate_option) {
    result = IdentifyModules(mode);
  }
  if (result < 0) (void)Disconnect();  // the connect's failure is the one to report
  return result;
}

std::int32_t ConnectionManager::BuildTable(std::span<const SlotRecord> requested) {
  if (requested.empty()) {
    return session_.GetErrorManager().Report(kErrIo, "No slots specified");
  }
  std::set<std::string> addresses;
  for (const SlotRecord& record : requested) {
    if (record.slot_number != 0) {
      records_.push_back(record);
    } else if (record.module_type != kMainframeModuleType) {
      return kErrSlotZero;
    }
    // The mainframe record follows the first record of its address.
    if (addresses.insert(record.address).second) {
      records_.push_back(SlotRecord::ForMainframe(record.address));
    }
  }
  return kSuccess;
}

std::int32_t ConnectionManager::OpenGroups(std::int32_t group_count) {
  std::vector<std::string> endpoints;
  for (const SlotRecord& record : records_) {
    endpoints.push_back(EndpointText(record.address, session::SlotInMainframe(record.slot_number)));
    if (!FitsEndpoint(endpoints.back())) return kErrEndpointTooLong;
  }
  // 0xFFFF400E, whatever its name says: callers have always seen this code for a bad count.
  if (group_count < 1 || group_count > kMaxGroups) return kErrInternalNullPointer;

  const std::uint32_t flags =
      session_.GetState().simulate_option ? kSimulatingFlags : kSessionFlags;
  std::int32_t result = kSuccess;
  for (std::int32_t group = 0; group < group_count; ++group) {
    NetHostList input;
    NetHostList ok;
    NetHostList failed;
    for (const std::string& text : endpoints) {
      if (net_host_add(&input, text.c_str()) == nullptr) return kNetNoMemory;
    }
    NetClient* client = nullptr;
    const std::int32_t rc = net_open(&client, flags, &input, &ok, &failed);
    if (rc < 0) return rc;
    groups_.emplace_back(client);
    // The module type and in-use queries: read-only, and every slot answers them.
    static constexpr std::uint32_t kSyncRequests[] = {utils::request::kModuleType.code,
                                                      utils::request::kInUse.code};
    if (const std::int32_t synced = net_set_sync_requests(client, kSyncRequests, 2); synced < 0) {
      return synced;
    }
    result = rc;
    for (const NetHostEntry* e = net_host_first(&failed); e; e = net_host_next(e)) {
      result = session_.GetErrorManager().Report(
          kErrConnectFailed, std::string(LookupErrorText(e->status)), utils::intToString(e->index));
    }
    if (result < 0) return result;
  }
  return SetTimeout(kTimeoutSeconds, 0);
}

std::int32_t ConnectionManager::IdentifyModules(std::int32_t mode) {
  NetClient* client = GetClient(0);
  ErrorManager& errors = session_.GetErrorManager();
  // One slot at a time: each answer is checked before the next question. A warned answer names
  // its type all the same.
  std::int32_t warning = kSuccess;
  for (std::size_t index = 0; index < records_.size(); ++index) {
    const auto node = static_cast<std::int32_t>(index);
    std::int32_t type = 0;
    const std::int32_t rc = net::Ask({client, node}, utils::request::kModuleType, &type);
    // A reply that stopped before its type (net/request.h) answered no type.
    const bool cut = rc == kErrUnexpectedResponse;
    if (rc < 0 && !cut) return rc;
    if (!cut) utils::Keep(&warning, rc);
    SlotRecord& record = records_[index];
    if (mode == kRequireTypes && (cut || type != record.module_type)) return kErrModuleNotAtSlot;
    // A type that is not known, or no module where the caller's walk found one, would leave a
    // module the caller counts on out of every sub-driver; a slot the walk took for the system
    // module that answers another module's type would bring up, and reset, a module the caller
    // never chose.
    if (cut) {
      return errors.Report(kErrConnectFailed, "the module-type reply of " + SlotText(record) +
                                                  " stopped before the type");
    }
    if ((record.module_type > 0 && type <= 0) ||
        (record.module_type == kSystemModuleType && type != kSystemModuleType)) {
      return errors.Report(kErrConnectFailed, SlotText(record) + " answered module type " +
                                                  utils::intToString(type) +
                                                  ", where discovery found type " +
                                                  utils::intToString(record.module_type));
    }
    record.module_type = type;
  }
  return warning;
}

std::int32_t ConnectionManager::ReportCutReply(const net::Cut& cut) {
  const bool known = cut.node >= 0 && static_cast<std::size_t>(cut.node) < records_.size();
  const std::string where = known ? SlotText(records_[static_cast<std::size_t>(cut.node)])
                                  : "node " + utils::intToString(cut.node);
  // The step that met the reply may have reported it already: the opening queues its own failure.
  ErrorManager& errors = session_.GetErrorManager();
  errors.Withdraw(kErrUnexpectedResponse);
  return errors.Report(kErrConnectFailed, std::string("the ") +
                                              (cut.request != nullptr ? cut.request : "") +
                                              " reply of " + where + " stopped before its value");
}

std::int32_t ConnectionManager::OpeningResult(std::int32_t status, const net::CutWatch& cuts) {
  if (status != kErrUnexpectedResponse || !cuts.Last()) return status;
  return ReportCutReply(*cuts.Last());
}

std::int32_t ConnectionManager::Disconnect() {
  for (Client& group : groups_) CloseSlots(group.get());
  groups_.clear();
  records_.clear();
  return kSuccess;
}

void ConnectionManager::CloseSlots(NetClient* client) {
  std::vector<bool> sent(records_.size());
  for (std::size_t index = 0; index < records_.size(); ++index) {
    const net::Link link{client, static_cast<std::int32_t>(index)};
    sent[index] = net::Send(link, utils::request::kCloseSlot) >= 0;
  }
  // The replies only need collecting. Once a mainframe has let one reply time out, its other
  // slots are not waited for.
  std::set<std::string> silent;
  for (std::size_t index = 0; index < records_.size(); ++index) {
    if (!sent[index] || silent.contains(records_[index].address)) continue;
    const net::Link link{client, static_cast<std::int32_t>(index)};
    const std::int32_t rc = net::Receive(link, utils::request::kCloseSlot);
    if (rc == kNetTimeout) silent.insert(records_[index].address);
  }
}

std::int32_t ConnectionManager::OpenSlots(std::span<const std::int32_t> slot_indexes) {
  NetClient* client = GetClient(0);
  if (client == nullptr) return kNetInvalidClient;
  std::int32_t result = kSuccess;
  std::vector<std::int32_t> sent;
  for (const std::int32_t index : slot_indexes) {
    const std::int32_t rc = net::Send({client, index}, utils::request::kOpenSlot);
    if (rc < 0) {
      result = rc;
    } else {
      sent.push_back(index);
    }
  }
  for (const std::int32_t index : sent) {
    const std::int32_t rc = net::Receive({client, index}, utils::request::kOpenSlot);
    if (rc < 0) {
      result = rc;
    } else {
      utils::Keep(&result, rc);  // a warned open is an open, its warning kept
    }
  }
  return result;
}

NetClient* ConnectionManager::GetClient(std::int32_t group) const {
  if (group < 0 || static_cast<std::size_t>(group) >= groups_.size()) return nullptr;
  return groups_[group].get();
}

std::int32_t ConnectionManager::SetTimeout(std::int32_t seconds, std::int32_t nanoseconds) {
  const NetTimeout timeout{seconds, nanoseconds};
  std::int32_t result = kSuccess;
  for (const Client& group : groups_) result = net_set_timeout(group.get(), &timeout);
  return result;
}

std::int32_t ConnectionManager::GetTimeout(std::int32_t* seconds,
                                           std::int32_t* nanoseconds) const {
  if (seconds == nullptr || nanoseconds == nullptr) return kErrInternalNullPointer;
  NetTimeout timeout{kTimeoutSeconds, 0};
  if (!groups_.empty()) net_get_timeout(groups_.front().get(), &timeout);
  *seconds = timeout.seconds;
  *nanoseconds = timeout.nanoseconds;
  return kSuccess;
}

std::int32_t ConnectionManager::SetSimulating(bool on) {
  std::int32_t result = kSuccess;
  for (const Client& group : groups_) {
    result = on ? net_set_flags(group.get(), kNetDisabled)
                : net_clear_flags(group.get(), kNetDisabled);
  }
  return result;
}

bool ConnectionManager::IsSimulating() const {
  if (groups_.empty()) return session_.GetSimulate();
  return (net_get_flags(groups_.front().get()) & kNetDisabled) != 0;
}

std::int32_t ConnectionManager::FindSlotIndex(std::int32_t slot_number) const {
  const auto it = std::find_if(records_.begin(), records_.end(), [&](const SlotRecord& r) {
    return r.slot_number == slot_number;
  });
  return it == records_.end() ? -1 : static_cast<std::int32_t>(it - records_.begin());
}

std::int32_t ConnectionManager::FindMainframeIndex(std::int32_t slot_index) const {
  if (slot_index < 0 || static_cast<std::size_t>(slot_index) >= records_.size()) return -1;
  const std::string& address = records_[slot_index].address;
  const auto it = std::find_if(records_.begin(), records_.end(), [&](const SlotRecord& r) {
    return r.mainframe && r.address == address;
  });
  return it == records_.end() ? -1 : static_cast<std::int32_t>(it - records_.begin());
}

std::vector<std::int32_t> ConnectionManager::GetSlotIndexesOfType(std::int32_t module_type) const {
  std::vector<std::int32_t> indexes;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].module_type == module_type) indexes.push_back(static_cast<std::int32_t>(i));
  }
  return indexes;
}

std::vector<std::int32_t> ConnectionManager::GetModuleSlotIndexes() const {
  std::vector<std::int32_t> indexes;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].module_type > 0) indexes.push_back(static_cast<std::int32_t>(i));
  }
  return indexes;
}

SlotRecord ConnectionManager::GetSlotRecord(std::int32_t slot_index) const {
  if (slot_index < 0 || static_cast<std::size_t>(slot_index) >= records_.size()) return {};
  return records_[slot_index];
}

std::string ConnectionManager::GetSlotModel(std::int32_t slot_index) const {
  return GetSlotRecord(slot_index).model;
}

std::string ConnectionManager::GetRepCapPrefix(std::int32_t slot_index, bool force) const {
  if (slot_index < 0 || static_cast<std::size_t>(slot_index) >= records_.size()) return {};
  if (!force && session_.GetState().single_slot != -1) return {};
  return utils::slotPrefix(records_[slot_index].slot_number);
}

std::int32_t ConnectionManager::DiscoverSlots(const std::string& address,
                                              std::vector<SlotRecord>* records,
                                              DiscoveryGaps* gaps) {
  if (records == nullptr) return kErrInternalNullPointer;
  DiscoveryGaps unused;
  if (gaps == nullptr) gaps = &unused;
  *gaps = DiscoveryGaps{};
  // A node whose type the walk does not learn: the first is the walk's gap, each is logged.
  const auto leave_out = [&](std::int32_t node, const std::string& what) {
    if (gaps->first_untyped < 0) gaps->first_untyped = node;
    LogLeftOut(session_.GetDriverLog(), address, what);
  };
  Probe probe;
  std::int32_t result = probe.Open(address);
  if (result < 0) return result;
  // Unreachable: every endpoint failed with the connect status.
  for (const NetHostEntry* e = net_host_first(&probe.Failed()); e; e = net_host_next(e)) {
    if (e->status != 0) result = e->status;
  }

  // One node at a time: the walk stops at the first node past the last slot. A warned answer
  // names its slot's type all the same: the slot is recorded, the walk goes on and the warning is
  // the walk's result unless a failure ends it.
  std::int32_t warning = kSuccess;
  for (const std::int32_t node : OpenedNodes(probe)) {
    const net::Link link{probe.client(), node};
    std::int32_t rc = net::Send(link, utils::request::kModuleType);
    if (rc < 0) return rc;
    std::int32_t type = 0;
    rc = net::Receive(link, utils::request::kModuleType, &type);
    const std::string slot = utils::intToString(node);
    if (rc == kNetTimeout) {  // the mainframe stopped answering
      leave_out(node, "stopped at slot " + slot + ", which did not answer within " +
                          utils::intToString(kProbeTimeoutSeconds) + " s: slot " + slot +
                          " and any after it are left out");
      return warning;
    }
    if (rc == kNetOperationNotSupported) continue;  // an empty slot
    if (rc == kErrUnexpectedResponse) {             // net/request.h: no type came
      leave_out(node,
                "left out slot " + slot + ", whose module-type reply stopped before the type");
      continue;
    }
    if (rc < 0) return rc;
    utils::Keep(&warning, rc);
    if (type == utils::request::kPastLastSlot) {
      gaps->past_last = node;
      return warning;
    }
    if (type == kMainframeModuleType && node != 0) {
      leave_out(node,
                "left out slot " + slot + ", which answered module type 0, the mainframe's own");
      continue;
    }
    records->emplace_back(address, type, node);
  }
  return utils::KeptStatus(warning, result);
}

std::int32_t ConnectionManager::FindSlotsOfType(const std::string& address,
                                                std::int32_t module_type,
                                                std::vector<SlotRecord>* records) {
  if (records == nullptr) return kErrInternalNullPointer;
  std::vector<SlotRecord> found;
  const std::int32_t result = DiscoverSlots(address, &found);
  for (SlotRecord& record : found) {
    const bool wanted = module_type == kAnyModuleType ? record.module_type > 0
                                                      : record.module_type == module_type;
    if (wanted) records->push_back(std::move(record));
  }
  return result;
}

std::int32_t ConnectionManager::GetResourceState(const std::string& address,
                                                 std::vector<std::int32_t>* slots,
                                                 std::vector<bool>* in_use) {
  if (slots == nullptr || in_use == nullptr) return kErrInternalNullPointer;
  slots->clear();
  in_use->clear();
  Probe probe;
  const std::int32_t result = probe.Open(address);
  if (result < 0) return result;

  // Every question leaves before the first answer is read: one exchange for the mainframe.
  std::vector<std::int32_t> asked;
  for (const std::int32_t node : OpenedNodes(probe)) {
    if (net::Send({probe.client(), node}, utils::request::kInUse) < 0) break;
    asked.push_back(node);
  }
  for (const std::int32_t node : asked) {
    bool used = false;
    const std::int32_t rc = net::Receive({probe.client(), node}, utils::request::kInUse, &used);
    if (rc == kNetOperationNotSupported) continue;
    // A reply that stopped before its flag says nothing of the slot's use.
    if (rc == kErrUnexpectedResponse) return rc;
    if (rc < 0) break;
    slots->push_back(node);
    in_use->push_back(used);
  }
  return result;
}

std::int32_t ConnectionManager::GetSystemInventory(const std::string& address,
                                                   std::vector<std::string>* inventory) {
  if (inventory == nullptr) return kErrInternalNullPointer;
  Probe probe;
  const std::int32_t opened = probe.Open(address);
  if (opened < 0) return opened;
  // No node could be reached: the first endpoint's failure says why.
  if (net_host_first(&probe.Opened()) == nullptr) {
    const NetHostEntry* failed = net_host_first(&probe.Failed());
    return failed != nullptr && failed->status < 0 ? failed->status : kNetNotConnected;
  }

  std::int32_t unsent = kSuccess;
  std::vector<std::int32_t> asked;
  for (const std::int32_t node : OpenedNodes(probe)) {
    const net::Link link{probe.client(), node};
    unsent = net::Send(link, utils::request::kSlotDescription);
    if (unsent >= 0) unsent = net::Send(link, utils::request::kIdentification);
    if (unsent < 0) break;
    asked.push_back(node);
  }
  for (const std::int32_t node : asked) {
    const net::Link link{probe.client(), node};
    std::optional<std::string> description;
    const std::int32_t rc = net::Receive(link, utils::request::kSlotDescription, &description);
    // A reply that stopped before its text is no description, nor the end of the slots.
    if (IsTransportFailure(rc) || rc == kErrUnexpectedResponse) return rc;
    if (rc < 0 && rc != kNetOperationNotSupported) return kSuccess;  // past the last slot
    std::optional<std::string> serial_number;
    std::optional<std::string> identification;
    const std::int32_t id_rc =
        net::Receive(link, utils::request::kIdentification, &serial_number, &identification);
    // An identification lost, unreadable or cut before its texts ends the list as a description's
    // does; one the module refuses leaves the description alone.
    if (IsTransportFailure(id_rc) || id_rc == kErrUnexpectedResponse) return id_rc;
    if (rc == kNetOperationNotSupported) {
      inventory->emplace_back("NOT POPULATED");
    } else if (serial_number && identification) {
      inventory->push_back(description.value_or("") + ':' + *identification + ':' + *serial_number);
    } else {
      inventory->push_back(description.value_or(""));
    }
  }
  // Every node asked has answered; one left unasked means the link failed.
  return unsent;
}
