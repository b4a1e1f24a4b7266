// Channels: the nodes of the routing graph. A BaseChannel is a single wire; a MetaChannel bundles
// up to eight single wires (one slot per wire type) into a multiwire channel. Channels and
// connections point at each other with plain pointers; the route table owns them all.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "libzelk/path/graph_version.h"

namespace path {

class Connection;

// The channel interface. Every channel is an AbstractChannel (the constructor is reserved to it),
// which lets the graph code reach the building operations from a Channel pointer.
class Channel {
 public:
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Back to the state the topology was built in (connection list, owner, built flags).
  virtual void Reset() = 0;
  virtual void SetName(std::string name) = 0;
  virtual std::string GetName() const = 0;
  // The current connection list, in the order the route search examines it.
  virtual std::span<Connection* const> GetConnections() const = 0;
  virtual std::int32_t GetConnectionCount() const = 0;
  virtual void RemoveConnection(Connection* connection) = 0;
  virtual void SetOwner(std::int32_t route, bool take) = 0;
  virtual std::int32_t GetOwner() const = 0;
  virtual bool IsOwned() const = 0;
  // Held by a route other than the asking one (a mark left on behalf of the asking route does not
  // count).
  virtual bool IsOwnedByOther(std::int32_t route) const = 0;
  virtual void SetEndpointAllowed(bool allowed) = 0;
  // False for a configuration channel: only such channels serve as intermediate hops.
  virtual bool IsEndpointAllowed() const = 0;
  virtual bool IsScanEndpointAllowed() const = 0;
  virtual void SetSource(bool source) = 0;
  virtual bool IsSource() const = 0;
  virtual std::int32_t GetCharacteristicsIndex() const = 0;
  virtual std::int32_t GetWireCount() const = 0;
  virtual bool IsCurrentOnly() const = 0;
  virtual ~Channel() = default;

 private:
  Channel() = default;
  friend class AbstractChannel;
};

// Name and connection lists, shared by both channel kinds.
class AbstractChannel : public Channel {
 public:
  void Reset() override;
  void SetName(std::string name) override { name_ = std::move(name); }
  std::string GetName() const override { return name_; }
  std::span<Connection* const> GetConnections() const final { return connections_; }
  std::int32_t GetConnectionCount() const override {
    return static_cast<std::int32_t>(connections_.size());
  }
  // The last entry takes the removed entry's place; an absent connection changes nothing.
  void RemoveConnection(Connection* connection) override;

  // The name without a copy.
  const std::string& Name() const { return name_; }
  // A free configuration channel, which a route may pass through: not an end point and not held by
  // another route. Answered for a single wire without a call through the vtable: the route search
  // asks it of every channel it reaches.
  bool IsFreeHop(std::int32_t route) const {
    if (bundle_) return !IsEndpointAllowed() && !IsOwnedByOther(route);
    return wire_.IsFreeHop(route);
  }

  // Building: AddConnection collects connections (each once, in the order first added; an existing
  // list is reopened and kept at the front). FinalizeConnections makes the collected list current
  // when the current list is empty, and with keepAsBuilt also the list that Reset returns to.
  void AddConnection(Connection* connection);
  void FinalizeConnections(bool keepAsBuilt);
  std::span<Connection* const> GetBuiltConnections() const { return built_; }

 protected:
  AbstractChannel() = default;

  // The state of a single wire, kept right behind the vtable pointer so that the search, which
  // asks every channel it reaches whether it is held and whether it is an end point, finds both
  // in the same place. A multiwire channel answers these questions from its wires instead.
  struct WireState {
    std::int32_t owner = 0;
    bool neverInUse = false;
    bool endpointAllowed = false;
    bool builtEndpointAllowed = false;
    bool scanEndpointAllowed = false;
    bool source = false;
    bool builtSource = false;
    std::int32_t characteristicsIndex = -1;

    bool HeldForOther(std::int32_t route) const {
      return owner != 0 && owner != -route && !neverInUse;
    }
    bool IsFreeHop(std::int32_t route) const { return !endpointAllowed && !HeldForOther(route); }
  };
  WireState wire_;
  friend class RouteSearch;

  // A multiwire channel, which answers from its wires instead.
  bool bundle_ = false;
  // Given by the route search that first meets the channel; -1 until then.
  std::int32_t search_index_ = -1;

 private:
  std::vector<Connection*> connections_;
  std::string name_;
  std::vector<Connection*> built_;
  std::vector<Connection*> pending_;
  // The members of pending_ once it is too long to search; null while it is short.
  std::unique_ptr<std::unordered_set<const Connection*>> pending_members_;
  bool collecting_ = false;
};

// Every channel is an AbstractChannel (Channel's constructor is reserved to it).
inline const AbstractChannel* AsAbstract(const Channel* channel) {
  return static_cast<const AbstractChannel*>(channel);
}

// A single wire.
class BaseChannel final : public AbstractChannel {
 public:
  BaseChannel() = default;
  explicit BaseChannel(std::string name) { SetName(std::move(name)); }

  void Reset() override;
  void SetOwner(std::int32_t route, bool take) override {
    wire_.owner = take ? route : 0;
    NoteGraphChange();
  }
  std::int32_t GetOwner() const override { return wire_.owner; }
  bool IsOwned() const override { return wire_.owner != 0 && !wire_.neverInUse; }
  bool IsOwnedByOther(std::int32_t route) const override { return wire_.HeldForOther(route); }
  void SetEndpointAllowed(bool allowed) override {
    wire_.endpointAllowed = allowed;
    NoteGraphChange();
  }
  bool IsEndpointAllowed() const override { return wire_.endpointAllowed; }
  bool IsScanEndpointAllowed() const override { return wire_.scanEndpointAllowed; }
  void SetSource(bool source) override { wire_.source = source; }
  bool IsSource() const override { return wire_.source; }
  std::int32_t GetCharacteristicsIndex() const override { return wire_.characteristicsIndex; }
  std::int32_t GetWireCount() const override { return 1; }
  bool IsCurrentOnly() const override { return false; }

  // Building: the Init setters fix both the current and the built value.
  void SetNeverInUse(bool flag) {
    wire_.neverInUse = flag;
    NoteGraphChange();
  }
  void InitEndpointAllowed(bool allowed) {
    wire_.endpointAllowed = wire_.builtEndpointAllowed = allowed;
    NoteGraphChange();
  }
  void InitSource(bool source) { wire_.source = wire_.builtSource = source; }
  void SetScanEndpointAllowed(bool allowed) { wire_.scanEndpointAllowed = allowed; }
  void SetCharacteristicsIndex(std::int32_t index) { wire_.characteristicsIndex = index; }
};

// A multiwire channel: one slot per wire type, an empty slot holding null. Ownership, endpoint and
// source settings are forwarded to and aggregated over the present wires; the wires themselves are
// owned by the route table.
class MetaChannel final : public AbstractChannel {
 public:
  static constexpr std::int32_t kWireSlots = 8;

  explicit MetaChannel(std::vector<BaseChannel*> wires);

  void Reset() override;
  void SetOwner(std::int32_t route, bool take) override;
  // The largest owner among the wires (the smallest 32-bit integer when there is none).
  std::int32_t GetOwner() const override;
  bool IsOwned() const override;
  bool IsOwnedByOther(std::int32_t route) const override;
  void SetEndpointAllowed(bool allowed) override;
  bool IsEndpointAllowed() const override;
  bool IsScanEndpointAllowed() const override;
  void SetSource(bool source) override;
  bool IsSource() const override;
  std::int32_t GetCharacteristicsIndex() const override;
  std::int32_t GetWireCount() const override;
  bool IsCurrentOnly() const override { return currentOnly_; }

  std::span<BaseChannel* const> GetWires() const { return wires_; }
  std::int32_t GetWireSlotCount() const { return static_cast<std::int32_t>(wires_.size()); }
  void SetCurrentOnly(bool flag) { currentOnly_ = flag; }

  // Pairs this channel's wires with other's over the slots both have: -1 when a slot differs and
  // one of its wires is absent, else one more than the last slot whose two wires differ (0 when
  // none differs).
  std::int32_t CompareWires(const MetaChannel& other) const;
  // True when the two channels can be paired and some wire differs.
  bool DiffersFrom(const MetaChannel& other) const { return CompareWires(other) > 0; }

 private:
  std::vector<BaseChannel*> wires_;
  bool currentOnly_ = false;
};

}  // namespace path
