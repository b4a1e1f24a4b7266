// Connections: the edges of the routing graph. A BaseConnection is one relay pole (or passive
// device) with one common channel and one or more throw channels and the relay bits that drive each
// throw; a MetaConnection switches the corresponding poles of several wires together; a
// DummyConnection is a wire the user declared between two channels.
//
// Besides their topology, connections carry the route that owns each pole. The marks of the route
// search (entries, predecessors, depths) live in the search itself, indexed by the search index a
// connection is given when the search first meets it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "libzelk/path/channel.h"
#include "libzelk/path/graph_version.h"
#include "libzelk/path/inline_list.h"

class BitMask;

namespace path {

// The connection interface. Every connection is an AbstractConnection (the constructor is reserved
// to it), so the graph code can reach the shared fields from a Connection pointer.
class Connection {
 public:
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Back to the built state: a relay pole drops its owner.
  virtual void Reset() = 0;
  virtual void SetName(std::string name) = 0;
  virtual std::string GetName() const = 0;
  // Index of the relay image this connection writes; -1 when there is no single one.
  virtual std::int32_t GetModuleIndex() const = 0;
  virtual Channel* GetCommon() const = 0;
  // Null for an index outside the throws.
  virtual Channel* GetThrow(std::int32_t index) const = 0;
  virtual std::span<Channel* const> GetThrows() const = 0;
  virtual std::int32_t GetThrowCount() const = 0;
  // Every connection made from the same relay, this one included.
  virtual std::span<Connection* const> GetSiblings() const = 0;
  virtual std::int32_t GetSiblingCount() const = 0;
  virtual bool IsMultiThrow() const = 0;
  // True when the throws are not mutually exclusive: the connection joins its throws to each other.
  virtual bool AreThrowsCombinable() const = 0;
  // other hangs on this connection's common channel.
  virtual bool SharesCommonWith(const Connection* other) const = 0;
  virtual bool IsCommon(const Channel* channel) const = 0;
  // First throw whose channel lists other; -1 when none (or other is null or this connection).
  virtual std::int32_t GetThrowIndexTo(const Connection* other) const = 0;
  virtual std::int32_t GetThrowIndex(const Channel* channel) const = 0;
  virtual std::int32_t GetSiblingIndex(const Connection* other) const = 0;
  // The own throw driven exactly like the sibling's throw (same drive bit and polarity); -1 when
  // none.
  virtual std::int32_t GetMatchingThrow(const Connection* sibling,
                                        std::int32_t siblingThrow) const = 0;
  // True when the relay's poles offer a choice of throws, so a pole already on a path forces the
  // throw of the others.
  virtual bool HasDistinctSiblings() const = 0;
  virtual void SetOwner(std::int32_t route, bool take) = 0;
  virtual std::int32_t GetOwner() const = 0;
  virtual bool IsOwned() const = 0;
  // Held by a route, unless only on behalf of the asking route (another pole of the same relay is
  // on that route). A pole that a route uses blocks every search, that route's own included.
  virtual bool IsOwnedByOther(std::int32_t route) const = 0;
  // Writes the relay bits for closing (close true) or opening the throws throwA and throwB (-1 for
  // none) into image; the other throws are written open. Nothing is written when image is null.
  virtual void ApplyToImage(BitMask* image, std::int32_t throwA, std::int32_t throwB,
                            bool close) const = 0;
  virtual void ApplyThrowToImage(BitMask* image, std::int32_t throwIndex, bool close) const = 0;
  virtual ~Connection() = default;

 private:
  Connection() = default;
  friend class AbstractConnection;
};

// Common, throws, siblings and name, and the index under which the route search keeps this
// connection's marks.
class AbstractConnection : public Connection {
 public:
  // Nothing of its own returns to a built state: a multiwire connection's owners are its poles'.
  void Reset() override {}
  void SetName(std::string name) override { name_ = std::move(name); }
  std::string GetName() const override { return name_; }
  Channel* GetCommon() const final { return common_; }
  Channel* GetThrow(std::int32_t index) const final;
  std::span<Channel* const> GetThrows() const final { return throws_.Span(); }
  std::int32_t GetThrowCount() const final { return static_cast<std::int32_t>(throws_.size()); }
  std::span<Connection* const> GetSiblings() const final { return siblings_.Span(); }
  std::int32_t GetSiblingCount() const final { return static_cast<std::int32_t>(siblings_.size()); }
  bool IsMultiThrow() const final { return throws_.size() > 1; }
  bool AreThrowsCombinable() const final { return throwsCombinable_; }
  bool SharesCommonWith(const Connection* other) const final;
  bool IsCommon(const Channel* channel) const final {
    return channel != nullptr && channel == common_;
  }
  std::int32_t GetThrowIndexTo(const Connection* other) const final;
  std::int32_t GetThrowIndex(const Channel* channel) const final {
    if (channel == nullptr) return -1;
    for (std::size_t i = 0; i < throws_.size(); ++i) {
      if (throws_[i] == channel) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  std::int32_t GetSiblingIndex(const Connection* other) const final;
  void ApplyThrowToImage(BitMask* image, std::int32_t throwIndex, bool close) const override {
    ApplyToImage(image, throwIndex, -1, close);
  }

  // The name without a copy.
  const std::string& Name() const { return name_; }
  // A multiwire connection (every other connection is a relay pole).
  bool IsBundle() const { return bundle_; }

  // Building.
  void SetCommon(Channel* channel) {
    common_ = channel;
    NoteGraphChange();
  }
  // Ignored for an index outside the throws.
  void SetThrow(std::int32_t index, Channel* channel);
  // Replaces the siblings with a copy of the list.
  void SetSiblings(std::span<Connection* const> siblings);
  // Replaces the siblings with those of other, holding its list rather than a copy: the poles of
  // one relay share one list.
  void ShareSiblings(const AbstractConnection& other);
  void SetThrowsCombinable(bool flag) {
    throwsCombinable_ = flag;
    NoteGraphChange();
  }

 protected:
  // bundle: a multiwire connection, whose ownership lives in its wire poles.
  AbstractConnection(std::int32_t throwCount, bool bundle);

  bool PoleHeldForOther(std::int32_t route) const { return PoleHeldForOther(poleOwner_, route); }
  static bool PoleHeldForOther(std::int32_t owner, std::int32_t route) {
    return owner != 0 && owner != -route;
  }

  // The fields the route search reads on every connection it examines come first, so that they
  // share one cache line: the search index, the owner, the common and the throws.

  // The owner of a relay pole (a multiwire connection answers from its wire poles).
  std::int32_t poleOwner_ = 0;

 private:
  friend class RouteSearch;

  // Given by the route search that first meets the connection; -1 until then.
  std::int32_t search_index_ = -1;
  Channel* common_ = nullptr;
  InlineList<Channel*, 2> throws_;
  bool throwsCombinable_ = false;
  bool bundle_ = false;
  // The relay has this pole only: the siblings are this connection alone.
  bool only_pole_ = false;
  SharedList<Connection*, 2> siblings_;
  std::string name_;
};

// Every connection is an AbstractConnection (Connection's constructor is reserved to it); through
// this view the compiler calls the shared operations directly instead of through the vtable.
inline AbstractConnection* AsAbstract(Connection* connection) {
  return static_cast<AbstractConnection*>(connection);
}
inline const AbstractConnection* AsAbstract(const Connection* connection) {
  return static_cast<const AbstractConnection*>(connection);
}

// One relay pole (or passive device) with the relay bits of its throws.
class BaseConnection : public AbstractConnection {
 public:
  explicit BaseConnection(std::int32_t throwCount);

  void Reset() override;
  std::int32_t GetModuleIndex() const override { return moduleIndex_; }
  std::int32_t GetMatchingThrow(const Connection* sibling,
                                std::int32_t siblingThrow) const override;
  bool HasDistinctSiblings() const override;
  // Taking a pole holds the relay's other free poles on behalf of the route (negated id); they are
  // freed once no pole of the relay is on the route any more.
  void SetOwner(std::int32_t route, bool take) override;
  std::int32_t GetOwner() const override { return poleOwner_; }
  bool IsOwned() const override { return poleOwner_ != 0; }
  bool IsOwnedByOther(std::int32_t route) const override { return PoleHeldForOther(route); }
  void ApplyToImage(BitMask* image, std::int32_t throwA, std::int32_t throwB,
                    bool close) const override;

  // Building; the throw setters ignore an index outside the throws. A bit of -1 means none.
  void SetThrowBits(std::int32_t index, std::int32_t bit, bool activeHigh, bool normallyClosed);
  void SetComplementBit(std::int32_t index, std::int32_t bit);
  void SetResetBit(std::int32_t bit, bool automaticReset);
  void SetModuleIndex(std::int32_t index) { moduleIndex_ = index; }

  // Read access to the relay bits (-1 for none).
  std::int32_t GetThrowBit(std::int32_t index) const;
  std::int32_t GetComplementBit(std::int32_t index) const;
  bool IsActiveHigh(std::int32_t index) const;
  bool IsNormallyClosed(std::int32_t index) const;
  std::int32_t GetResetBit() const { return resetBit_; }

 private:
  bool ValidThrow(std::int32_t index) const { return index >= 0 && index < GetThrowCount(); }

  // How each throw is driven. Created for every throw, with no bits, once any throw is given
  // bits; a pole whose throws were never given drive bits writes no throw into an image.
  struct ThrowDrive {
    std::int32_t bit = -1;         // drive bit
    std::int32_t complement = -1;  // bit that always carries the inverse of the drive bit
    bool activeHigh = false;       // writing 1 to the drive bit makes the throw
    bool normallyClosed = false;
  };

  ThrowDrive* Drive(std::int32_t index);
  const ThrowDrive* Drive(std::int32_t index) const;

  InlineList<ThrowDrive, 2> drives_;
  bool has_throw_bits_ = false;
  std::int32_t resetBit_ = -1;
  bool automaticReset_ = false;
  std::int32_t moduleIndex_ = 0;
};

// A connection between two multiwire channels: one relay pole per wire (null for a wire that needs
// none), switched together. Each meta throw names, per wire, the throw of that wire's pole.
class MetaConnection final : public AbstractConnection {
 public:
  // wireThrowTable holds one row per meta throw with, per wire, the wire pole's throw index; the
  // wire poles' default throws (used when no meta throw is named) start at -1.
  MetaConnection(std::vector<BaseConnection*> wireConnections,
                 std::vector<std::vector<std::int32_t>> wireThrowTable);

  // The module index every present wire pole shares; -1 when they differ or one is negative.
  std::int32_t GetModuleIndex() const override;
  std::int32_t GetMatchingThrow(const Connection*, std::int32_t) const override { return -1; }
  bool HasDistinctSiblings() const override { return false; }
  void SetOwner(std::int32_t route, bool take) override;
  // The owner of the first present wire pole; 0 when there is none.
  std::int32_t GetOwner() const override;
  bool IsOwned() const override;
  bool IsOwnedByOther(std::int32_t route) const override;
  void ApplyToImage(BitMask* image, std::int32_t throwA, std::int32_t throwB,
                    bool close) const override;

  std::span<BaseConnection* const> GetWireConnections() const { return wireConnections_; }
  std::int32_t GetWireCount() const { return static_cast<std::int32_t>(wireConnections_.size()); }
  std::int32_t GetMetaThrowCount() const {
    return static_cast<std::int32_t>(wireThrowTable_.size());
  }
  void SetDefaultWireThrow(std::int32_t wire, std::int32_t throwIndex);

 private:
  // The wire pole's throw for a meta throw (its default throw when metaThrow is negative).
  std::int32_t WireThrow(std::int32_t metaThrow, std::size_t wire) const;

  std::vector<BaseConnection*> wireConnections_;
  std::vector<std::int32_t> defaultWireThrows_;
  std::vector<std::vector<std::int32_t>> wireThrowTable_;
};

// The relay pole a connection is, or null for a multiwire connection or none.
inline BaseConnection* AsPole(Connection* connection) {
  if (connection == nullptr || AsAbstract(connection)->IsBundle()) return nullptr;
  return static_cast<BaseConnection*>(connection);
}
inline const BaseConnection* AsPole(const Connection* connection) {
  if (connection == nullptr || AsAbstract(connection)->IsBundle()) return nullptr;
  return static_cast<const BaseConnection*>(connection);
}

// An external wire between two channels: a pole with one throw and no relay bits.
class DummyConnection final : public BaseConnection {
 public:
  DummyConnection() : BaseConnection(1) {}
  ~DummyConnection() override = default;
};

// Declares an external wire: the connection joins first (its common) and second (its throw 0) and
// makes both channels non-end points. Null when either channel is missing.
std::unique_ptr<DummyConnection> AddExternalConnection(Channel* first, Channel* second);

// Detaches and destroys an external connection and makes its channels end points again. False,
// with nothing changed, while a route holds it.
bool RemoveExternalConnection(std::unique_ptr<DummyConnection>& connection);

}  // namespace path
