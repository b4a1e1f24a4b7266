// The connection manager of a library session: the slot records the session talks to, and the
// connection groups (transport clients) that reach them. A record's position in the table is its
// slot index and its node index on every group; the library always sends through group 0.
//
// It also probes mainframes without connecting the session: discovery of the modules in the
// slots, the in-use state of the slots and the inventory texts. Each probe opens a client of its
// own on the 255 nodes of one mainframe and closes it again.
//
// Sockets need no start or stop on this platform, so construction and destruction do nothing
// of the sort.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct NetClient;
class LibSession;
namespace net {
struct Cut;
class CutWatch;
}  // namespace net

// One addressable slot of the instrument as the session knows it.
struct SlotRecord {
  // The mainframe's network address as written in the resource string; empty when simulating.
  std::string address;
  // What the slot holds: 0 the mainframe itself, 1 switch, 2 DMM, 3 system, other positive
  // values other module kinds; -1 when not identified.
  std::int32_t module_type = -1;
  // 100 x the mainframe's position in the resource list + the slot in the mainframe; 0 for the
  // mainframe record.
  std::int32_t slot_number = 0;
  // A model name given in the option string, or empty.
  std::string model;
  // Whether the record stands for the mainframe itself (node 0 of its connection).
  bool mainframe = false;

  SlotRecord() = default;
  SlotRecord(std::string address, std::int32_t module_type, std::int32_t slot_number,
             std::string model = {});
  // The record of a mainframe: type 0, slot 0, no model.
  static SlotRecord ForMainframe(std::string address);

  bool operator==(const SlotRecord&) const = default;
};

// Where a discovery walk left a slot's module unknown: the first node whose type it did not learn
// (its reply lost or stopped before the type, or a slot answering type 0, the mainframe's own),
// and the node that answered that it lies past the last slot; -1 for none.
struct DiscoveryGaps {
  std::int32_t first_untyped = -1;
  std::int32_t past_last = -1;
};

class ConnectionManager {
 public:
  // Connect modes: connect only; connect and require each slot to hold the requested module
  // type; connect and take the module types the slots report.
  static constexpr std::int32_t kConnectOnly = 1;
  static constexpr std::int32_t kRequireTypes = 2;
  static constexpr std::int32_t kRecordTypes = 3;
  static constexpr std::int32_t kMaxGroups = 5;

  // Time-out of the session's clients, and of the probing clients.
  static constexpr std::int32_t kTimeoutSeconds = 25;
  static constexpr std::int32_t kProbeTimeoutSeconds = 5;

  // The session supplies the error manager and the settings.
  explicit ConnectionManager(LibSession& session);
  ~ConnectionManager();
  ConnectionManager(const ConnectionManager&) = delete;
  ConnectionManager& operator=(const ConnectionManager&) = delete;

  // Builds the slot table from the requested records (a mainframe record follows the first
  // record of each address), opens `group_count` clients (1..5) on their endpoints and, unless
  // the mode is kConnectOnly or the session simulates, asks every record's module type (a warned
  // answer gives its type, and the last such warning is the result). kRequireTypes fails with
  // kErrModuleNotAtSlot where the answer differs from the requested type. kRecordTypes takes the
  // answers, but fails with kErrConnectFailed, reported with the slot and the cause, where a
  // reply stops before its type, where a record requested with a module type (a positive one: a
  // walk of the caller found a module there) is answered with none (0, -1 or -2), or where one
  // requested as the system module is answered with another type; a record requested with
  // another type takes whatever its slot answers. A manager that is still connected is
  // disconnected first. On failure nothing stays connected or recorded.
  [[nodiscard]] std::int32_t Connect(std::span<const SlotRecord> requested, std::int32_t mode,
                                     std::int32_t group_count);

  // Sends "close slot" to every record on every group, closes the groups and clears the table.
  // Always 0.
  [[nodiscard]] std::int32_t Disconnect();

  // Reports a reply that stopped before its value while the session opened (the cut's node is a
  // slot index of group 0): kErrConnectFailed, its insert naming the request and the slot ("the
  // route destination list reply of slot 1 of 192.168.1.20 stopped before its value").
  [[nodiscard]] std::int32_t ReportCutReply(const net::Cut& cut);
  // The result of an opening: kErrUnexpectedResponse, when the watch of the opening noted the
  // reply behind it, reported by ReportCutReply; any other status as it is.
  [[nodiscard]] std::int32_t OpeningResult(std::int32_t status, const net::CutWatch& cuts);

  // Sends "open slot" to each listed slot index on group 0, then reads the replies in the same
  // order. The last failure met, else the last warning, or 0.
  [[nodiscard]] std::int32_t OpenSlots(std::span<const std::int32_t> slot_indexes);

  // The client of a group, or null when there is no such group.
  NetClient* GetClient(std::int32_t group) const;

  // Sets the time-out of every group; the last group's result, 0 without groups.
  [[nodiscard]] std::int32_t SetTimeout(std::int32_t seconds, std::int32_t nanoseconds);
  // Group 0's time-out; without groups the one a connect will set. kErrInternalNullPointer for a
  // missing output.
  [[nodiscard]] std::int32_t GetTimeout(std::int32_t* seconds, std::int32_t* nanoseconds) const;

  // Disables (on) or enables the clients' traffic; the last group's result, 0 without groups.
  [[nodiscard]] std::int32_t SetSimulating(bool on);
  // Whether group 0 is disabled; without groups, whether the session simulates.
  bool IsSimulating() const;

  // The slot index of the first record with the slot number, -1 if none.
  std::int32_t FindSlotIndex(std::int32_t slot_number) const;
  // The slot index of the mainframe record of the record's address, -1 if none.
  std::int32_t FindMainframeIndex(std::int32_t slot_index) const;
  // The slot indexes of the records of a module type, in order.
  std::vector<std::int32_t> GetSlotIndexesOfType(std::int32_t module_type) const;
  // The slot indexes of the records that hold a module (a positive type), in order.
  std::vector<std::int32_t> GetModuleSlotIndexes() const;
  // A copy of a record; an index outside the table gives an unidentified empty record.
  SlotRecord GetSlotRecord(std::int32_t slot_index) const;
  // The record's model; empty for an index outside the table.
  std::string GetSlotModel(std::int32_t slot_index) const;
  // The record's slot number followed by "!" ("101!"); empty when the session works with a
  // single slot and `force` is false, and for an index outside the table.
  std::string GetRepCapPrefix(std::int32_t slot_index, bool force) const;
  const std::vector<SlotRecord>& GetSlotRecords() const { return records_; }

  // Appends a record (address, reported type, node id) for each node of the mainframe from node
  // 0 on, until a node reports that it lies past the last slot or stops answering. Empty slots
  // are passed over. A node that stops answering (no reply within the probe time-out) ends the
  // walk with 0 as well, and a warning line in the driver log names its address and slot. A
  // node whose reply stops before its type, and a slot (not node 0) that answers type 0, the
  // mainframe's own, are left out and the walk goes on; each writes a warning line of its own in
  // the driver log. A node's answer with a warning is recorded like any other and the walk goes
  // on; the last such warning is the result unless a failure ends the walk (its records so far
  // stay). `gaps`, when given, receives what the walk did not learn (DiscoveryGaps).
  [[nodiscard]] std::int32_t DiscoverSlots(const std::string& address,
                                           std::vector<SlotRecord>* records,
                                           DiscoveryGaps* gaps = nullptr);
  // DiscoverSlots, appending only the records of the module type; kAnyModuleType takes every
  // record with a positive type.
  [[nodiscard]] std::int32_t FindSlotsOfType(const std::string& address, std::int32_t module_type,
                                             std::vector<SlotRecord>* records);
  // The nodes of the mainframe that answer "in use", with their in-use flags. The result is
  // that of opening the probe; failures while reading only shorten the lists, but for a reply that
  // stops before its flag, which fails with kErrUnexpectedResponse.
  [[nodiscard]] std::int32_t GetResourceState(const std::string& address,
                                              std::vector<std::int32_t>* slots,
                                              std::vector<bool>* in_use);
  // One text per node of the mainframe, appended to `inventory`: "description:identification:
  // serial number", the description alone when the node refuses its identification or its reply
  // carries no payload, or "NOT POPULATED". The list ends with 0 at the first node that answers
  // its description with any other failure of its own (past the last slot). A failure of the link
  // ends it with the transport's status: the mainframe cannot be reached, a request cannot be
  // sent, or a description's or identification's reply is lost or unreadable; a reply that stops
  // before its texts ends it with kErrUnexpectedResponse. The texts read before the failure stay.
  [[nodiscard]] std::int32_t GetSystemInventory(const std::string& address,
                                                std::vector<std::string>* inventory);

 private:
  struct ClientCloser {
    void operator()(NetClient* client) const;
  };
  using Client = std::unique_ptr<NetClient, ClientCloser>;

  [[nodiscard]] std::int32_t BuildTable(std::span<const SlotRecord> requested);
  [[nodiscard]] std::int32_t OpenGroups(std::int32_t group_count);
  [[nodiscard]] std::int32_t IdentifyModules(std::int32_t mode);
  void CloseSlots(NetClient* client);

  LibSession& session_;
  std::vector<SlotRecord> records_;
  std::vector<Client> groups_;
};
