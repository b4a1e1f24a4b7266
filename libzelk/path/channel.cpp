/*
 * Keeps the connection lists of the routing graph's nodes and answers a multiwire channel's
 * questions from its wires. A list is built in two steps: AddConnection gathers entries in a
 * pending list, then FinalizeConnections makes that list current and can also save it as the built
 * list. RemoveConnection edits only the current list, so Reset, which copies the built list back,
 * undoes removals and later additions. A bundle stores no owner or flags of its own: setters
 * forward to the wires present, and getters combine their answers.
 */
#include "libzelk/path/channel.h"

#include <algorithm>
#include <limits>

namespace path {
namespace {

// A pending list this long or longer is searched through a set of its members.
constexpr std::size_t kSearchedPendingLength = 16;

}  // namespace

void AbstractChannel::Reset() {
  NoteGraphChange();
  connections_ = built_;
  pending_.clear();
  pending_members_.reset();
  collecting_ = false;
}

// Removal does not keep the order: taking b out of [a, b, c, d] leaves [a, d, c].
void AbstractChannel::RemoveConnection(Connection* connection) {
  const auto it = std::find(connections_.begin(), connections_.end(), connection);
  if (it == connections_.end()) return;
  NoteGraphChange();
  *it = connections_.back();
  connections_.pop_back();
}

void AbstractChannel::AddConnection(Connection* connection) {
  NoteGraphChange();
  if (!collecting_) {
    // Reopen the list: its entries come first, in their order.
    pending_ = std::move(connections_);
    // FinalizeConnections takes over the pending list only when the current one is empty, so the
    // moved-from vector is emptied explicitly.
    connections_.clear();
    collecting_ = true;
  }
  if (connection == nullptr) return;
  if (pending_.size() < kSearchedPendingLength) {
    if (std::find(pending_.begin(), pending_.end(), connection) != pending_.end()) return;
  } else {
    // Built from the whole pending list on the first add that finds 16 entries; from then on each
    // new connection goes into both, so the two stay in step.
    if (pending_members_ == nullptr) {
      pending_members_ =
          std::make_unique<std::unordered_set<const Connection*>>(pending_.begin(), pending_.end());
    }
    if (!pending_members_->insert(connection).second) return;
  }
  pending_.push_back(connection);
}

void AbstractChannel::FinalizeConnections(bool keepAsBuilt) {
  NoteGraphChange();
  if (collecting_) {
    if (connections_.empty()) connections_ = std::move(pending_);
    pending_.clear();
    pending_members_.reset();
    collecting_ = false;
  }
  if (keepAsBuilt) built_ = connections_;
}

// The never-in-use flag, the scan flag and the characteristics index have no built copy and keep
// their values.
void BaseChannel::Reset() {
  AbstractChannel::Reset();
  wire_.owner = 0;
  wire_.endpointAllowed = wire_.builtEndpointAllowed;
  wire_.source = wire_.builtSource;
}

MetaChannel::MetaChannel(std::vector<BaseChannel*> wires) : wires_(std::move(wires)) {
  bundle_ = true;
}

// Restores the bundle's own list only; the wires keep their owners and flags until they are reset
// themselves.
void MetaChannel::Reset() { AbstractChannel::Reset(); }

void MetaChannel::SetOwner(std::int32_t route, bool take) {
  for (BaseChannel* wire : wires_) {
    if (wire != nullptr) wire->SetOwner(route, take);
  }
}

std::int32_t MetaChannel::GetOwner() const {
  // Starting from 0 would hide negative marks: two wires at -3 must give -3, while -3 and 0 give
  // 0.
  std::int32_t owner = std::numeric_limits<std::int32_t>::min();
  for (const BaseChannel* wire : wires_) {
    if (wire != nullptr) owner = std::max(owner, wire->GetOwner());
  }
  return owner;
}

bool MetaChannel::IsOwned() const {
  return std::ranges::any_of(wires_, [](const BaseChannel* w) { return w && w->IsOwned(); });
}

bool MetaChannel::IsOwnedByOther(std::int32_t route) const {
  return std::ranges::any_of(
      wires_, [route](const BaseChannel* w) { return w && w->IsOwnedByOther(route); });
}

void MetaChannel::SetEndpointAllowed(bool allowed) {
  for (BaseChannel* wire : wires_) {
    if (wire != nullptr) wire->SetEndpointAllowed(allowed);
  }
}

// One disallowed wire makes the whole bundle a configuration channel; a bundle with no wires
// counts as allowed.
bool MetaChannel::IsEndpointAllowed() const {
  return std::ranges::all_of(wires_,
                             [](const BaseChannel* w) { return !w || w->IsEndpointAllowed(); });
}

bool MetaChannel::IsScanEndpointAllowed() const {
  return std::ranges::all_of(wires_,
                             [](const BaseChannel* w) { return !w || w->IsScanEndpointAllowed(); });
}

void MetaChannel::SetSource(bool source) {
  for (BaseChannel* wire : wires_) {
    if (wire != nullptr) wire->SetSource(source);
  }
}

bool MetaChannel::IsSource() const {
  return std::ranges::any_of(wires_, [](const BaseChannel* w) { return w && w->IsSource(); });
}

std::int32_t MetaChannel::GetCharacteristicsIndex() const {
  for (const BaseChannel* wire : wires_) {
    if (wire != nullptr && wire->GetCharacteristicsIndex() >= 0) {
      return wire->GetCharacteristicsIndex();
    }
  }
  return -1;
}

std::int32_t MetaChannel::GetWireCount() const {
  return static_cast<std::int32_t>(std::ranges::count_if(wires_, [](auto* w) { return w; }));
}

// {a, b, c} against {a, d, c} differs last in slot 1 and gives 2; {a, null} against {a, d} gives
// -1, even if an earlier slot differed. Slots beyond the shorter list are ignored.
std::int32_t MetaChannel::CompareWires(const MetaChannel& other) const {
  const std::size_t slots = std::min(wires_.size(), other.wires_.size());
  std::int32_t lastDiffering = -1;
  for (std::size_t i = 0; i < slots; ++i) {
    const BaseChannel* mine = wires_[i];
    const BaseChannel* theirs = other.wires_[i];
    if (mine == theirs) continue;
    if (mine == nullptr || theirs == nullptr) return -1;
    lastDiffering = static_cast<std::int32_t>(i);
  }
  return lastDiffering + 1;
}

}  // namespace path
