/*
 * Models the switches between channels: which channels a connection joins, which route holds it,
 * and which bits in a BitMask open or close it. A BaseConnection is one pole, and the poles in its
 * sibling list share ownership marks, so taking one marks the free ones for the same route. A
 * MetaConnection does the same work for a bundle by translating its own throw numbers into a throw
 * for each wire and calling the wire poles. External connections are added to and removed from two
 * existing channels at run time, and their links must be undone before the object is destroyed.
 */
#include "libzelk/path/connection.h"

#include <algorithm>

#include "libzelk/utils/bit_mask.h"

namespace path {

namespace {

// Looks at the channel's current list, so a connection removed from the channel is no longer found
// even if it still points there.
bool Lists(const Channel* channel, const Connection* connection) {
  if (channel == nullptr) return false;
  const auto list = channel->GetConnections();
  return std::find(list.begin(), list.end(), connection) != list.end();
}

}  // namespace

// --- AbstractConnection --------------------------------------------------------------------------

AbstractConnection::AbstractConnection(std::int32_t throwCount, bool bundle)
    : throws_(static_cast<std::size_t>(std::max(throwCount, 0)), nullptr), bundle_(bundle) {}

Channel* AbstractConnection::GetThrow(std::int32_t index) const {
  if (index < 0 || index >= GetThrowCount()) return nullptr;
  return throws_[static_cast<std::size_t>(index)];
}

bool AbstractConnection::SharesCommonWith(const Connection* other) const {
  return other != nullptr && other != this && Lists(common_, other);
}

// Gives the first throw whose channel lists the other connection. The connection itself is
// refused, since its own throw channels would normally list it.
std::int32_t AbstractConnection::GetThrowIndexTo(const Connection* other) const {
  if (other == nullptr || other == this) return -1;
  for (std::size_t i = 0; i < throws_.size(); ++i) {
    if (Lists(throws_[i], other)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t AbstractConnection::GetSiblingIndex(const Connection* other) const {
  const auto it = std::find(siblings_.begin(), siblings_.end(), other);
  return it == siblings_.end() ? -1 : static_cast<std::int32_t>(it - siblings_.begin());
}

// Sets this side of the link only; the channel's connection list has to be filled separately, as
// AddExternalConnection does. An index out of range is ignored.
void AbstractConnection::SetThrow(std::int32_t index, Channel* channel) {
  if (index < 0 || index >= GetThrowCount()) return;
  throws_[static_cast<std::size_t>(index)] = channel;
  NoteGraphChange();
}

void AbstractConnection::SetSiblings(std::span<Connection* const> siblings) {
  siblings_.Assign(siblings);
  only_pole_ = siblings_.size() == 1 && siblings_[0] == this;
  NoteGraphChange();
}

void AbstractConnection::ShareSiblings(const AbstractConnection& other) {
  siblings_.Share(other.siblings_);
  // Worked out again for this pole, not copied from the other: a shared list holding just the
  // other pole makes that one the only pole, but not this one.
  only_pole_ = siblings_.size() == 1 && siblings_[0] == this;
  NoteGraphChange();
}

// --- BaseConnection ------------------------------------------------------------------------------

BaseConnection::BaseConnection(std::int32_t throwCount) : AbstractConnection(throwCount, false) {}

void BaseConnection::Reset() {
  poleOwner_ = 0;
  NoteGraphChange();
}

// The table of drives does not exist until a setter first needs it. Until then this returns null,
// and the getters below answer -1 or false.
const BaseConnection::ThrowDrive* BaseConnection::Drive(std::int32_t index) const {
  if (!ValidThrow(index) || drives_.empty()) return nullptr;
  return &drives_[static_cast<std::size_t>(index)];
}

BaseConnection::ThrowDrive* BaseConnection::Drive(std::int32_t index) {
  if (!ValidThrow(index)) return nullptr;
  // Entries for all throws are created at once, so any valid index can be used as soon as the
  // table is not empty.
  if (drives_.empty()) drives_.Assign(static_cast<std::size_t>(GetThrowCount()), ThrowDrive{});
  return &drives_[static_cast<std::size_t>(index)];
}

std::int32_t BaseConnection::GetThrowBit(std::int32_t index) const {
  const ThrowDrive* drive = Drive(index);
  return drive ? drive->bit : -1;
}

std::int32_t BaseConnection::GetComplementBit(std::int32_t index) const {
  const ThrowDrive* drive = Drive(index);
  return drive ? drive->complement : -1;
}

bool BaseConnection::IsActiveHigh(std::int32_t index) const {
  const ThrowDrive* drive = Drive(index);
  return drive && drive->activeHigh;
}

bool BaseConnection::IsNormallyClosed(std::int32_t index) const {
  const ThrowDrive* drive = Drive(index);
  return drive && drive->normallyClosed;
}

void BaseConnection::SetThrowBits(std::int32_t index, std::int32_t bit, bool activeHigh,
                                  bool normallyClosed) {
  ThrowDrive* drive = Drive(index);
  if (drive == nullptr) return;
  drive->bit = bit;
  drive->activeHigh = activeHigh;
  drive->normallyClosed = normallyClosed;
  // Lets ApplyToImage go past the reset bit and write the throws.
  has_throw_bits_ = true;
}

void BaseConnection::SetComplementBit(std::int32_t index, std::int32_t bit) {
  if (ThrowDrive* drive = Drive(index)) drive->complement = bit;
}

void BaseConnection::SetResetBit(std::int32_t bit, bool automaticReset) {
  resetBit_ = bit;
  automaticReset_ = automaticReset;
}

// Finds the throw of this pole that moves together with the sibling's throw, meaning same bit and
// same polarity. If the sibling's throw is bit 12 active high, an own throw on bit 12 active low
// is no match.
std::int32_t BaseConnection::GetMatchingThrow(const Connection* sibling,
                                              std::int32_t siblingThrow) const {
  if (GetSiblingIndex(sibling) < 0) return -1;
  const auto* pole = AsPole(sibling);
  if (pole == nullptr || !pole->ValidThrow(siblingThrow)) return -1;
  const std::int32_t bit = pole->GetThrowBit(siblingThrow);
  const bool activeHigh = pole->IsActiveHigh(siblingThrow);
  for (std::int32_t i = 0; i < GetThrowCount(); ++i) {
    const std::int32_t own = GetThrowBit(i);
    // Without the check for a negative bit, two throws that have no bit would count as a match.
    if (own >= 0 && own == bit && IsActiveHigh(i) == activeHigh) return i;
  }
  return -1;
}

// False only if each sibling is a single-throw pole driven by the same bit with the same polarity
// as this one, so that they all switch together. An empty sibling list also gives false.
bool BaseConnection::HasDistinctSiblings() const {
  for (const Connection* sibling : GetSiblings()) {
    const auto* pole = AsPole(sibling);
    if (pole == nullptr) return true;
    if (IsMultiThrow() || pole->IsMultiThrow()) return true;
    if (pole->GetThrowBit(0) != GetThrowBit(0)) return true;
    if (pole->IsActiveHigh(0) != IsActiveHigh(0)) return true;
  }
  return false;
}

// A positive owner is the route using the pole; a negative one marks a pole that is idle but whose
// sibling serves that route. When route 7 takes a pole, siblings at 0 become -7, while one held by
// route 9 stays at 9. On release the marks go only when no sibling is still at 7.
void BaseConnection::SetOwner(std::int32_t route, bool take) {
  NoteGraphChange();
  poleOwner_ = take ? route : 0;
  auto poles = [this](auto&& visit) {
    for (Connection* sibling : GetSiblings()) {
      if (auto* pole = AsPole(sibling)) visit(*pole);
    }
  };
  // The pole's own owner is written before this scan, so a pole being released does not count as
  // still on the route. Starting from take gives the right answer even if the pole is not in its
  // own sibling list.
  bool relayOnRoute = take;
  poles([&](BaseConnection& pole) { relayOnRoute = relayOnRoute || pole.poleOwner_ == route; });
  if (relayOnRoute) {
    poles([&](BaseConnection& pole) {
      // Only free poles are marked, so a sibling's real owner is never overwritten. A pole just
      // released also gets the mark if it is in the list and a sibling remains on the route.
      if (pole.poleOwner_ == 0) pole.poleOwner_ = -route;
    });
  } else {
    poles([&](BaseConnection& pole) {
      if (pole.poleOwner_ == -route) pole.poleOwner_ = 0;
    });
  }
}

void BaseConnection::ApplyToImage(BitMask* image, std::int32_t throwA, std::int32_t throwB,
                                  bool close) const {
  if (image == nullptr) return;
  // A latching relay is reset when it opens; one without automatic reset also before it closes.
  if (resetBit_ >= 0 && (!automaticReset_ || !close)) image->SetBit(resetBit_);
  if (!has_throw_bits_) return;
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    const ThrowDrive& throwDrive = drives_[i];
    const auto index = static_cast<std::int32_t>(i);
    // Closing to one throw breaks the others. Opening returns every throw to rest, the one the
    // route used included: NC throws make, the others break, so a route released from an NC
    // throw does not leave the coil driven and the NO side made.
    const bool made = close ? (index == throwA || index == throwB) : throwDrive.normallyClosed;
    // Take a relay on bit 5 with an active-high NO throw 0 and an active-low NC throw 1. Closing
    // to throw 0 writes 1 for both throws; closing to throw 1, or opening, writes 0 for both. The
    // two writes to the shared bit agree in each case.
    const bool drive = throwDrive.activeHigh == made;
    if (throwDrive.bit >= 0) image->WriteBit(throwDrive.bit, drive);
    if (throwDrive.complement >= 0) image->WriteBit(throwDrive.complement, !drive);
  }
}

// --- MetaConnection ------------------------------------------------------------------------------

MetaConnection::MetaConnection(std::vector<BaseConnection*> wireConnections,
                               std::vector<std::vector<std::int32_t>> wireThrowTable)
    : AbstractConnection(static_cast<std::int32_t>(wireThrowTable.size()), true),
      wireConnections_(std::move(wireConnections)),
      defaultWireThrows_(wireConnections_.size(), -1),
      wireThrowTable_(std::move(wireThrowTable)) {
  // Brings each row to exactly one entry per wire, so WireThrow can index by wire without a check.
  // Added entries are -1, which matches no throw when a pole is closed.
  for (auto& row : wireThrowTable_) row.resize(wireConnections_.size(), -1);
}

// The bundle has a module index only if its present wires agree: 2 and 2 give 2, while 2 and 3, or
// any negative index, give -1.
std::int32_t MetaConnection::GetModuleIndex() const {
  std::int32_t shared = -1;
  bool first = true;
  for (const BaseConnection* wire : wireConnections_) {
    if (wire == nullptr) continue;
    const std::int32_t index = wire->GetModuleIndex();
    if (index < 0 || (!first && index != shared)) return -1;
    shared = index;
    first = false;
  }
  return shared;
}

void MetaConnection::SetOwner(std::int32_t route, bool take) {
  for (BaseConnection* wire : wireConnections_) {
    // If two wires are siblings, taking the first for route 7 marks the second -7, and the
    // second's own turn then raises it to 7.
    if (wire != nullptr) wire->SetOwner(route, take);
  }
}

// The first wire present answers for the bundle, unlike MetaChannel, which reports the largest
// owner.
std::int32_t MetaConnection::GetOwner() const {
  for (const BaseConnection* wire : wireConnections_) {
    if (wire != nullptr) return wire->GetOwner();
  }
  return 0;
}

bool MetaConnection::IsOwned() const {
  return std::ranges::any_of(wireConnections_,
                             [](const BaseConnection* w) { return w && w->IsOwned(); });
}

bool MetaConnection::IsOwnedByOther(std::int32_t route) const {
  return std::ranges::any_of(
      wireConnections_, [route](const BaseConnection* w) { return w && w->IsOwnedByOther(route); });
}

void MetaConnection::SetDefaultWireThrow(std::int32_t wire, std::int32_t throwIndex) {
  if (wire < 0 || wire >= GetWireCount()) return;
  defaultWireThrows_[static_cast<std::size_t>(wire)] = throwIndex;
}

// A negative bundle throw selects the wire's default throw. The upper bound is not checked here,
// so callers must do it first, as ApplyToImage does.
std::int32_t MetaConnection::WireThrow(std::int32_t metaThrow, std::size_t wire) const {
  if (metaThrow < 0) return defaultWireThrows_[wire];
  return wireThrowTable_[static_cast<std::size_t>(metaThrow)][wire];
}

void MetaConnection::ApplyToImage(BitMask* image, std::int32_t throwA, std::int32_t throwB,
                                  bool close) const {
  if (throwA >= GetMetaThrowCount() || throwB >= GetMetaThrowCount()) return;
  for (std::size_t w = 0; w < wireConnections_.size(); ++w) {
    if (wireConnections_[w] == nullptr) continue;
    // With throws 1 and -1, wire 2 closes to row 1's entry for wire 2 and to its default throw. If
    // both are -1, closing breaks all of that wire's throws.
    wireConnections_[w]->ApplyToImage(image, WireThrow(throwA, w), WireThrow(throwB, w), close);
  }
}

// --- External connections ------------------------------------------------------------------------

std::unique_ptr<DummyConnection> AddExternalConnection(Channel* first, Channel* second) {
  if (first == nullptr || second == nullptr) return nullptr;
  auto connection = std::make_unique<DummyConnection>();
  auto attach = [&connection](Channel* channel) {
    auto* list = static_cast<AbstractChannel*>(channel);
    list->AddConnection(connection.get());
    // The built list is left alone, so a Reset of the channel drops this link.
    list->FinalizeConnections(false);
    // A channel that may be an end point cannot be passed through, so this is what lets a route
    // cross the new link.
    channel->SetEndpointAllowed(false);
  };
  attach(first);
  connection->SetCommon(first);
  attach(second);
  connection->SetThrow(0, second);
  return connection;
}

bool RemoveExternalConnection(std::unique_ptr<DummyConnection>& connection) {
  // A connection held by a route is refused and stays fully attached, with the caller's pointer
  // unchanged.
  if (connection == nullptr || connection->IsOwned()) return false;
  for (Channel* channel : {connection->GetCommon(), connection->GetThrow(0)}) {
    if (channel == nullptr) continue;
    channel->RemoveConnection(connection.get());
    channel->SetEndpointAllowed(true);
  }
  // Destroyed only after both channels have dropped their plain pointers to it, which would
  // otherwise dangle.
  connection.reset();
  return true;
}

}  // namespace path
