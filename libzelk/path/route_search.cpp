/*
 * Searches the routing graph breadth first for a path of free relay poles between two channels,
 * and claims or releases such a path by setting owners and writing relay bits into the images. The
 * search runs on flat, index-addressed copies of connections and channels, which count as current
 * only while their epoch matches and the graph change count has not moved. What a search learns
 * stays in per-connection marks stamped with a generation number, so a new search need not clear
 * the old ones. Claiming, releasing, verifying and listing a route all walk the predecessors in
 * those marks back from the connection that reached the target, so the marks must outlive the
 * search.
 */
#include "libzelk/path/route_search.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace path {

namespace {

// Stands for "a pole of the same relay is on the path, but no throw here agrees with it". It is
// not negative, so it counts as a forced throw, yet it matches no real throw index.
constexpr std::int32_t kNoMatch = std::numeric_limits<std::int32_t>::max();
// Walks along a predecessor chain give up after this many steps.
constexpr std::int32_t kWalkLimit = kSearchStepLimit - 1;

// Both counters are shared by all RouteSearch objects in the process, so two searches do not hand
// out the same route id or generation until a counter wraps.
std::atomic<std::int32_t> routeIdCounter{0};
std::atomic<std::int32_t> generationCounter{0};

// Gives 1, 2, 3 and so on, and after 2147483647 starts again at 1. Zero and negative numbers are
// not handed out, because owner 0 means free, a negated id marks a pole held on behalf of a route,
// and stamp 0 means untouched.
std::int32_t NextPositive(std::atomic<std::int32_t>& counter) {
  std::int32_t current = counter.load(std::memory_order_relaxed);
  std::int32_t next = 0;
  do {
    next = current == std::numeric_limits<std::int32_t>::max() ? 1 : current + 1;
  } while (!counter.compare_exchange_weak(current, next, std::memory_order_relaxed));
  // A failed exchange reloads current, so next is worked out again from the value another thread
  // stored.
  return next;
}

// Null when the module index lies outside the images, which includes the -1 of a multiwire
// connection whose poles write different images.
BitMask* ImageOf(RelayImages& images, const Connection* connection) {
  const std::int32_t index = connection->GetModuleIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= images.size()) return nullptr;
  return &images[static_cast<std::size_t>(index)];
}

bool Touches(const Connection* connection, const Channel* channel) {
  return connection->IsCommon(channel) || connection->GetThrowIndex(channel) >= 0;
}

}  // namespace

std::int32_t NextRouteId() { return NextPositive(routeIdCounter); }

std::int32_t NextSearchGeneration() { return NextPositive(generationCounter); }

// --- Indices, marks and the copy of the graph --------------------------------------------------

std::size_t RouteSearch::Enrol(AbstractConnection* connection) {
  // A reference, so the assignments below store the new index in the connection itself. An index
  // found there counts only if the source in that slot points back to this connection; one left
  // from another search object or from before Clear fails that test.
  std::int32_t& index = connection->search_index_;
  if (index >= 0 && static_cast<std::size_t>(index) < sources_.size() &&
      sources_[static_cast<std::size_t>(index)].connection == connection) [[likely]] {
    return static_cast<std::size_t>(index);
  }
  // New here (an index another search gave is not ours).
  if (free_indices_.empty()) {
    // The five arrays grow together, so one index addresses the same connection in each. Growing
    // may move them: no reference or pointer into them may be kept across an Enrol that can add a
    // slot.
    index = static_cast<std::int32_t>(connections_.size());
    connections_.emplace_back();
    sources_.emplace_back();
    listings_.emplace_back();
    marks_.emplace_back();
    stamps_.emplace_back();
  } else {
    index = free_indices_.back();
    free_indices_.pop_back();
  }
  const auto slot = static_cast<std::size_t>(index);
  connections_[slot] = ConnectionView{};
  sources_[slot] = ConnectionSource{};
  sources_[slot].connection = connection;
  listings_[slot] = Listing{};
  marks_[slot] = SearchMarks{};
  // Generations start at 1, so stamp 0 says that no search has touched the connection.
  stamps_[slot] = 0;
  return slot;
}

std::int32_t RouteSearch::EnrolChannel(AbstractChannel* channel) {
  std::int32_t& index = channel->search_index_;
  if (index >= 0 && static_cast<std::size_t>(index) < channel_sources_.size() &&
      channel_sources_[static_cast<std::size_t>(index)].channel == channel) [[likely]] {
    return index;
  }
  // Channel slots are only appended and are not reused one by one; they go away together in Clear.
  index = static_cast<std::int32_t>(channels_.size());
  channels_.emplace_back();
  channel_sources_.emplace_back();
  channel_sources_.back().channel = channel;
  lists_.emplace_back();
  return index;
}

const SearchMarks& RouteSearch::Marks(const Connection* connection) const {
  // Stands in for a connection that has no slot here, so the walks read "no predecessor" instead
  // of another connection's marks.
  static const SearchMarks cleared;
  const AbstractConnection* c = AsAbstract(connection);
  const std::int32_t index = c->search_index_;
  if (index < 0 || static_cast<std::size_t>(index) >= sources_.size() ||
      sources_[static_cast<std::size_t>(index)].connection != c) {
    return cleared;
  }
  return marks_[static_cast<std::size_t>(index)];
}

void RouteSearch::AdvanceEpoch() {
  // Raising the number puts every copied view, channel state, list and listing out of date at
  // once; each is copied again when a search next needs it.
  if (++epoch_ != 0) return;
  // After 2^32 epochs an old copy could pass for current: mark every copy out of date instead.
  for (ConnectionSource& source : sources_) source.epoch = 0;
  for (ChannelSource& source : channel_sources_) source.stateEpoch = source.listEpoch = 0;
  for (Listing& listing : listings_) listing.epoch = 0;
  epoch_ = 1;
}

void RouteSearch::FollowGraphChanges() {
  const std::uint64_t changes = GraphChangeCount();
  // The count covers the whole process, so a change to an unrelated graph also puts the copies
  // here out of date.
  if (changes == seen_changes_) return;
  // The value read above is stored rather than read again, so a change that arrives in between is
  // still noticed next time.
  seen_changes_ = changes;
  AdvanceEpoch();
}

void RouteSearch::CopyConnection(std::size_t index) {
  AbstractConnection* c = sources_[index].connection;
  const std::int32_t common =
      c->common_ ? EnrolChannel(static_cast<AbstractChannel*>(c->common_)) : -1;
  const auto count = static_cast<std::int32_t>(c->throws_.size());
  // The run of throw indices in throws_ is overwritten in place while the number of throws stays
  // the same. With another number, or on the first copy, a new run is appended and an old one lies
  // idle until Clear.
  std::int32_t first = sources_[index].throwsAt;
  if (first < 0 || connections_[index].throwCount != count) {
    first = static_cast<std::int32_t>(throws_.size());
    throws_.resize(throws_.size() + static_cast<std::size_t>(count));
  }
  for (std::int32_t i = 0; i < count; ++i) {
    Channel* channel = c->throws_[static_cast<std::size_t>(i)];
    throws_[static_cast<std::size_t>(first + i)] =
        channel ? EnrolChannel(static_cast<AbstractChannel*>(channel)) : -1;
  }
  // The siblings get their indices now, so that marking them during a search moves nothing.
  for (Connection* sibling : c->siblings_) {
    if (sibling != nullptr) Enrol(AsAbstract(sibling));
  }
  // The search reads the views of these channels by index without checking their epoch, so they
  // have to be brought up to date together with the connection.
  CopyChannelState(common);
  for (std::int32_t i = 0; i < count; ++i) CopyChannelState(throws_[static_cast<std::size_t>(first + i)]);
  sources_[index].epoch = epoch_;
  sources_[index].throwsAt = first;
  // Taken only now, because enrolling the siblings above may have moved connections_.
  ConnectionView& view = connections_[index];
  view.owner = c->poleOwner_;
  view.common = common;
  // Repeats the first throw so that a pole with a single throw can be examined without a look into
  // throws_.
  view.throw0 = count > 0 ? throws_[static_cast<std::size_t>(first)] : -1;
  view.throwCount = count;
  view.bundle = c->bundle_;
  view.combinable = c->throwsCombinable_;
  view.onlyPole = c->only_pole_;
}

void RouteSearch::CopyChannelState(std::int32_t channel) {
  if (channel < 0) return;
  ChannelSource& source = channel_sources_[static_cast<std::size_t>(channel)];
  // Many connections share a channel; the first one copied in an epoch does the work for the
  // others.
  if (source.stateEpoch == epoch_) return;
  source.stateEpoch = epoch_;
  ChannelView& view = channels_[static_cast<std::size_t>(channel)];
  view.wire = source.channel->wire_;
  view.bundle = source.channel->bundle_;
}

// Returns the channel's connections, split into leaves and others, copying them on first use in an
// epoch. The reference holds until another channel is enrolled, since that may move lists_.
const RouteSearch::CopiedList& RouteSearch::ListOf(std::int32_t channel) {
  const auto slot = static_cast<std::size_t>(channel);
  if (channel_sources_[slot].listEpoch != epoch_) {
    // The list is taken out while it is filled, because copying a connection can enrol channels
    // and so move lists_. Moving it also keeps the memory of its two vectors for reuse.
    CopiedList list = std::move(lists_[slot]);
    list.others.clear();
    list.leaves.clear();
    std::int32_t position = 0;
    for (Connection* connection : channel_sources_[slot].channel->GetConnections()) {
      if (connection == nullptr) continue;
      const std::size_t index = Enrol(AsAbstract(connection));
      if (sources_[index].epoch != epoch_) CopyConnection(index);
      const ConnectionView& view = connections_[index];
      // A leaf hangs by its common on this channel, has no sibling poles and leads through its one
      // throw to a single-wire end point. It can matter only when that end point is the target, so
      // it is kept apart and looked up by throw.
      const bool leaf = view.common == channel && view.onlyPole && !view.bundle &&
                        view.throwCount == 1 && view.throw0 >= 0 &&
                        !channels_[static_cast<std::size_t>(view.throw0)].bundle &&
                        channels_[static_cast<std::size_t>(view.throw0)].wire.endpointAllowed;
      const auto entry = static_cast<std::int32_t>(index);
      if (leaf) {
        list.leaves.push_back({view.throw0, position, entry});
      } else {
        list.others.push_back({position, entry});
      }
      // Leaves and others are numbered in one sequence, so that the expansion can restore the
      // channel's own order.
      ++position;
      Listing& listing = listings_[index];
      if (listing.epoch != epoch_) listing = Listing{epoch_, 0, {}};
      // The count goes on past the capacity while the channels stop being stored. A count above
      // kListingSize therefore tells Lists that the stored channels are incomplete.
      if (listing.count < kListingSize) listing.channels[listing.count] = channel;
      ++listing.count;
    }
    // Sorted by throw so that the leaves leading to a target can be found by binary search, and by
    // position among equals. Leaves given as throw/position 7/4, 3/6 and 7/1 end up as 3/6, 7/1,
    // 7/4.
    std::ranges::sort(list.leaves, {}, [](const LeafEntry& leaf) {
      return std::pair{leaf.leafThrow, leaf.position};
    });
    channel_sources_[slot].listEpoch = epoch_;
    lists_[slot] = std::move(list);
  }
  return lists_[slot];
}

// Brings only the copied owners up to date after a claim or release, which spares the next search
// a new copy of the whole graph. Poles without a slot here are passed over, as they have no copy
// to correct.
void RouteSearch::CopyPoleOwners(Connection* connection) {
  auto copy = [this](const Connection* pole) {
    const AbstractConnection* c = AsAbstract(pole);
    const std::int32_t index = c->search_index_;
    if (index >= 0 && static_cast<std::size_t>(index) < sources_.size() &&
        sources_[static_cast<std::size_t>(index)].connection == c) {
      connections_[static_cast<std::size_t>(index)].owner = c->poleOwner_;
    }
  };
  // A pole's owner change reaches the other poles of its relay.
  auto relay = [&copy](const Connection* pole) {
    copy(pole);
    for (const Connection* sibling : pole->GetSiblings()) {
      if (sibling != nullptr) copy(sibling);
    }
  };
  const AbstractConnection* c = AsAbstract(connection);
  if (!c->bundle_) {
    relay(c);
    return;
  }
  // A multiwire connection needs no update of its own view: Consider asks the object for its
  // ownership. Its wire poles and their relays do have copied owners.
  for (const BaseConnection* wire : static_cast<const MetaConnection*>(c)->GetWireConnections()) {
    if (wire != nullptr) relay(wire);
  }
}

void RouteSearch::CopyChannelOwners(Channel* channel) {
  auto copy = [this](const AbstractChannel* wire) {
    const std::int32_t index = wire->search_index_;
    if (index >= 0 && static_cast<std::size_t>(index) < channel_sources_.size() &&
        channel_sources_[static_cast<std::size_t>(index)].channel == wire) {
      channels_[static_cast<std::size_t>(index)].wire.owner = wire->wire_.owner;
    }
  };
  const AbstractChannel* c = AsAbstract(channel);
  if (!c->bundle_) {
    copy(c);
    return;
  }
  // The view of a multiwire channel is likewise left alone, because IsFreeHop puts the question to
  // the channel itself.
  for (const BaseChannel* wire : static_cast<const MetaChannel*>(c)->GetWires()) {
    if (wire != nullptr) copy(wire);
  }
}

void RouteSearch::MarkSiblingsEntered(const AbstractConnection* connection,
                                      std::int32_t generation) {
  // The sibling list contains the connection itself, so it is marked as well. The stamp keeps
  // Consider from taking its short way with any pole of this relay, and siblingEntered makes
  // ForcedThrow look for a sibling on the path.
  for (Connection* sibling : connection->GetSiblings()) {
    if (sibling == nullptr) continue;
    const std::size_t slot = Enrol(AsAbstract(sibling));
    stamps_[slot] = generation;
    marks_[slot].siblingEntered = generation;
  }
}

inline SearchMarks& RouteSearch::MarkRelayEntered(std::int32_t connection,
                                                  std::int32_t generation) {
  const auto slot = static_cast<std::size_t>(connection);
  // With a single pole the sibling list would name this connection alone, so the marks are written
  // directly and the object is not touched.
  if (connections_[slot].onlyPole) {
    stamps_[slot] = generation;
    marks_[slot].siblingEntered = generation;
  } else {
    MarkSiblingsEntered(sources_[slot].connection, generation);
  }
  // Looked up after the marking, which goes through Enrol; callers must use this reference and
  // drop the one they held before.
  return marks_[slot];
}

// Serves the explicit path only. The predecessors are left for the caller to fill in, and neither
// entry blocks nor depths are set.
void RouteSearch::MarkCommonEntered(Connection* connection, std::int32_t generation) {
  const std::size_t slot = Enrol(AsAbstract(connection));
  stamps_[slot] = generation;
  marks_[slot].commonEntered = generation;
  MarkSiblingsEntered(AsAbstract(connection), generation);
}

void RouteSearch::MarkThrowEntered(Connection* connection, std::int32_t generation) {
  const std::size_t slot = Enrol(AsAbstract(connection));
  stamps_[slot] = generation;
  marks_[slot].throwEntered = generation;
  MarkSiblingsEntered(AsAbstract(connection), generation);
}

bool RouteSearch::Lists(const Channel* channel, const Connection* connection) const {
  if (channel == nullptr) return false;
  const std::int32_t list = AsAbstract(channel)->search_index_;
  const std::int32_t entry = AsAbstract(connection)->search_index_;
  // The listing of a connection answers the question without a scan, but only while the graph is
  // unchanged, this channel's list was copied in the current epoch and both indices belong to this
  // search. Otherwise the channel's real list is scanned below.
  const bool copied = GraphChangeCount() == seen_changes_ && list >= 0 &&
                      static_cast<std::size_t>(list) < channel_sources_.size() &&
                      channel_sources_[static_cast<std::size_t>(list)].channel == channel &&
                      channel_sources_[static_cast<std::size_t>(list)].listEpoch == epoch_ &&
                      entry >= 0 && static_cast<std::size_t>(entry) < sources_.size() &&
                      sources_[static_cast<std::size_t>(entry)].connection == connection;
  if (copied) {
    const Listing& listing = listings_[static_cast<std::size_t>(entry)];
    // Not on any list copied in this epoch, the channel's included.
    if (listing.epoch != epoch_) return false;
    if (listing.count <= kListingSize) {
      return std::find(listing.channels, listing.channels + listing.count, list) !=
             listing.channels + listing.count;
    }
  }
  const auto connections = channel->GetConnections();
  return std::find(connections.begin(), connections.end(), connection) != connections.end();
}

bool RouteSearch::SharesCommon(const Connection* connection, const Connection* other) const {
  // Null gives false. The last connection of a route has no next one, and the callers then judge
  // it by the target channel instead.
  return other != nullptr && other != connection && Lists(connection->GetCommon(), other);
}

// The first throw whose channel lists other, or -1. A throw without a channel is passed over,
// because Lists answers false for null.
std::int32_t RouteSearch::ThrowIndexTo(const Connection* connection,
                                       const Connection* other) const {
  if (other == nullptr || other == connection) return -1;
  const auto throwList = connection->GetThrows();
  for (std::size_t i = 0; i < throwList.size(); ++i) {
    if (Lists(throwList[i], other)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

Connection* RouteSearch::GetPredecessor(const Connection* connection,
                                        const Connection* next) const {
  const SearchMarks& marks = Marks(connection);
  // Leaving through the common means the route came in at a throw.
  if (SharesCommon(connection, next)) return marks.throwPredecessor;
  // Combinable throws join each other, so the route left through a throw and came in at another
  // throw, or, when the search entered at the common (no throw recorded), at the common.
  if (connection->AreThrowsCombinable()) {
    return marks.throwPredecessorIndex >= 0 ? marks.throwPredecessor : marks.commonPredecessor;
  }
  // When next hangs on neither side the result is null, which ends a walk just as reaching the
  // first connection of a route does.
  if (ThrowIndexTo(connection, next) >= 0) return marks.commonPredecessor;
  return nullptr;
}

Connection* RouteSearch::PredecessorBehindThrow(const Connection* c) const {
  // Combinable throws record on which side the route came in.
  const SearchMarks& marks = Marks(c);
  // The index decides, not the predecessor: for the first connection of a route the predecessor is
  // null even though the route came in at a throw.
  if (c->AreThrowsCombinable() && marks.throwPredecessorIndex >= 0) return marks.throwPredecessor;
  return marks.commonPredecessor;
}

// The predecessors go too, so a route of several connections can no longer be walked back, and
// hence not released, after this call. The copies of the graph stay.
void RouteSearch::ResetMarks() {
  std::fill(marks_.begin(), marks_.end(), SearchMarks{});
  std::fill(stamps_.begin(), stamps_.end(), 0);
}

void RouteSearch::Forget(Connection* connection) {
  AbstractConnection* c = AsAbstract(connection);
  const std::int32_t index = c->search_index_;
  // A connection without a slot here is left as it is, since its index may belong to another
  // search object.
  if (index < 0 || static_cast<std::size_t>(index) >= sources_.size() ||
      sources_[static_cast<std::size_t>(index)].connection != c) {
    return;
  }
  connections_[static_cast<std::size_t>(index)] = ConnectionView{};
  sources_[static_cast<std::size_t>(index)] = ConnectionSource{};
  listings_[static_cast<std::size_t>(index)] = Listing{};
  marks_[static_cast<std::size_t>(index)] = SearchMarks{};
  stamps_[static_cast<std::size_t>(index)] = 0;
  // The index goes to the next connection that is enrolled, so anything that still names it must
  // be out of date first.
  free_indices_.push_back(index);
  c->search_index_ = -1;
  // Copied connection lists may still name the index.
  AdvanceEpoch();
}

// Connections and channels keep the index they were given. That does no harm, as the enrolling
// methods compare it with the source in that slot and give out a new one when they differ.
void RouteSearch::Clear() {
  marks_.clear();
  stamps_.clear();
  connections_.clear();
  sources_.clear();
  free_indices_.clear();
  throws_.clear();
  channels_.clear();
  channel_sources_.clear();
  lists_.clear();
  listings_.clear();
  AdvanceEpoch();
}

// --- Walks along a route's predecessor chain -----------------------------------------------------

bool RouteSearch::IsOnRoutePath(const Connection* arrival, const Connection* connection) const {
  // The walk needs the connection that follows p on the path, because GetPredecessor tells from it
  // on which side p was left. At the start that is the connection being asked about.
  const Connection* next = connection;
  const Connection* p = arrival;
  for (std::int32_t steps = 0;; ++steps) {
    if (p == connection) return true;
    if (p == nullptr) return false;
    // A chain that does not end counts as containing the connection. Both callers refuse the entry
    // in that case, which is the cautious answer.
    if (steps > kWalkLimit) return true;
    const Connection* before = GetPredecessor(p, next);
    next = p;
    p = before;
  }
}

std::int32_t RouteSearch::FindSiblingThrow(const Connection* arrival,
                                           const Connection* connection) const {
  // Returns -1 when no pole of the same relay is on the path, so that all throws are open to
  // choice, otherwise the one throw that agrees with that pole. If the pole on the path uses throw
  // 1 and throw 0 here has the same drive, the result is 0; if none has, it is kNoMatch.
  const Connection* next = connection;
  const Connection* p = arrival;
  for (std::int32_t steps = 0; steps < kSearchStepLimit; ++steps) {
    if (p == nullptr) return -1;
    if (p->GetSiblingIndex(connection) >= 0) {
      // The throw this pole uses on the path: the one it was entered at when the path leaves it
      // through its common, else the one the path leaves it through.
      const std::int32_t used =
          SharesCommon(p, next) ? Marks(p).throwPredecessorIndex : ThrowIndexTo(p, next);
      if (used < 0) return kNoMatch;
      const std::int32_t match = connection->GetMatchingThrow(p, used);
      return match >= 0 ? match : kNoMatch;
    }
    const Connection* before = GetPredecessor(p, next);
    next = p;
    p = before;
  }
  return kNoMatch;
}

// --- Search --------------------------------------------------------------------------------------

inline const std::int32_t* RouteSearch::ThrowsOf(std::size_t connection) const {
  // Points into throws_, so it holds only until the next connection is copied, and only for a
  // connection that has been copied before.
  return throws_.data() + sources_[connection].throwsAt;
}

inline std::int32_t RouteSearch::ThrowAt(std::size_t connection, std::int32_t index) const {
  // The range check also turns kNoMatch into -1, which VisitChannel ignores: the pole is then
  // entered but leads nowhere.
  if (index < 0 || index >= connections_[connection].throwCount) return -1;
  return ThrowsOf(connection)[index];
}

inline std::int32_t RouteSearch::ThrowIndexOf(std::size_t connection,
                                              std::int32_t channel) const {
  const std::int32_t* throwList = ThrowsOf(connection);
  for (std::int32_t i = 0; i < connections_[connection].throwCount; ++i) {
    if (throwList[i] == channel) return i;
  }
  return -1;
}

// A multiwire channel is asked itself, since its copied view does not follow the owners of its
// wires.
inline bool RouteSearch::IsFreeHop(std::int32_t channel, std::int32_t routeId) const {
  const auto slot = static_cast<std::size_t>(channel);
  if (channels_[slot].bundle) return channel_sources_[slot].channel->IsFreeHop(routeId);
  return channels_[slot].wire.IsFreeHop(routeId);
}

inline bool RouteSearch::VisitChannel(std::int32_t channel, std::int32_t connection,
                                      std::int32_t target, std::int32_t routeId,
                                      std::vector<Entry>& queue) {
  if (channel < 0) return false;
  if (channel == target) return true;  // the target is accepted whatever its ownership or kind
  // Only free configuration channels serve as intermediate hops.
  if (IsFreeHop(channel, routeId)) queue.push_back({channel, connection});
  return false;
}

inline bool RouteSearch::VisitThrows(std::int32_t connection, std::int32_t target,
                                     std::int32_t routeId, std::vector<Entry>& queue) {
  // Stops at the target. Hops queued before it was found stay in the queue and are dropped when
  // the next search begins.
  const auto slot = static_cast<std::size_t>(connection);
  const std::int32_t* throwList = ThrowsOf(slot);
  for (std::int32_t i = 0; i < connections_[slot].throwCount; ++i) {
    if (VisitChannel(throwList[i], connection, target, routeId, queue)) return true;
  }
  return false;
}

inline std::int32_t RouteSearch::ForcedThrow(const AbstractConnection* connection,
                                             const SearchMarks& marks, const Connection* arrival,
                                             std::int32_t generation) const {
  // A pole of the same relay already on the path decides which throw this one makes.
  if (marks.siblingEntered != generation || !connection->HasDistinctSiblings()) return -1;
  return FindSiblingThrow(arrival, connection);
}

// The plainest and most frequent step is taken right here: a single-pole relay that no mark of
// this search touches yet, entered at its common. No sibling forces a throw and no entry blocks
// it; its marks are written whole, and afterwards its throws are blocked.
//
// When none of its throws is the target or a free hop, the relay is a dead end and its marks are
// not written at all: nothing can read them. It is no arrival, so no walk passes it; its throws
// are never expanded (they are no hops, and the start was expanded first), so it is not met at a
// throw; met at its common again, it is a dead end again.
inline Connection* RouteSearch::Consider(std::int32_t index, const Step& step,
                                         const SearchMarks& enteredAtCommon) {
  const auto slot = static_cast<std::size_t>(index);
  const ConnectionView& view = connections_[slot];
  // Tested before any mark is written, so later searches leave the predecessors of a held pole
  // alone and its route can still be released. With owner 5 the pole is closed to every search;
  // with owner -5 it is open to route 5 alone.
  if (view.bundle ? sources_[slot].connection->IsOwnedByOther(step.routeId)
                  : AbstractConnection::PoleHeldForOther(view.owner, step.routeId)) {
    return nullptr;
  }
  // Anything but the plainest step goes to Examine: a pole already touched in this search, one not
  // met at its common, or a relay with several poles.
  if (stamps_[slot] == step.generation || view.common != step.node || !view.onlyPole) {
    return Examine(index, step);
  }
  const std::int32_t* throwList = view.throwCount == 1 ? &view.throw0 : ThrowsOf(slot);
  bool deadEnd = true;
  bool reached = false;
  for (std::int32_t i = 0; i < view.throwCount && !reached; ++i) {
    const std::int32_t channel = throwList[i];
    if (channel < 0) continue;
    reached = channel == step.target;
    if (!reached && IsFreeHop(channel, step.routeId)) {
      secondary_.push_back({channel, index});
      deadEnd = false;
    }
  }
  // When the target is reached the marks are written even though no hop was queued, because the
  // route is walked back from this connection.
  if (deadEnd && !reached) return nullptr;
  stamps_[slot] = step.generation;
  marks_[slot] = enteredAtCommon;
  return reached ? sources_[slot].connection : nullptr;
}

Connection* RouteSearch::ExpandRouteLevel(std::int32_t node, std::int32_t arrival,
                                          std::int32_t target, std::int32_t generation,
                                          std::int32_t routeId) {
  // The list first: copying it may move the views.
  const CopiedList& list = ListOf(node);
  Step step{node, nullptr, 0, target, generation, routeId};
  if (arrival >= 0) {
    const auto slot = static_cast<std::size_t>(arrival);
    step.arrivalConnection = sources_[slot].connection;
    // A channel on the arrival's common was reached by entering at a throw, so the depth continues
    // from the throw side: a throwDepth of 2 gives 3 here. At the start there is no arrival and
    // the depth is 0.
    if (connections_[slot].common == node) {
      step.depth = marks_[slot].throwDepth + 1;
    } else if (ThrowIndexOf(slot, node) >= 0) {
      step.depth = marks_[slot].commonDepth + 1;
    } else {
      step.depth = -1;
    }
  }

  // The marks of the plainest step (see Consider), written whole.
  SearchMarks enteredAtCommon;
  enteredAtCommon.commonEntered = generation;
  // Coming in at a throw later could only lead back to this common, whose channel is being
  // expanded right now.
  enteredAtCommon.throwEntryBlocked = generation;
  enteredAtCommon.siblingEntered = generation;
  enteredAtCommon.commonDepth = step.depth;
  enteredAtCommon.throwDepth = step.depth;
  enteredAtCommon.commonPredecessor = step.arrivalConnection;

  // The connections in list order, leaving out the leaves whose throw is not the target: passed
  // whatever their owner and marks, they would do nothing. Untouched, such a leaf is a dead end
  // (see Consider); touched, this search entered it from its throw (the start, the only end point
  // expanded), which blocks both entries from here.
  auto leaf = std::ranges::lower_bound(list.leaves, target, {}, &LeafEntry::leafThrow);
  const auto lastLeaf = std::ranges::upper_bound(leaf, list.leaves.end(), target, {},
                                                 &LeafEntry::leafThrow);
  // Merges the others with the leaves that lead to the target by position, so that the first match
  // in the channel's own order wins. Others at 0, 2 and 5 with leaves at 1 and 4 are considered as
  // 0, 1, 2, 4, 5.
  for (const ListEntry& other : list.others) {
    for (; leaf != lastLeaf && leaf->position < other.position; ++leaf) {
      if (Connection* found = Consider(leaf->connection, step, enteredAtCommon)) return found;
    }
    if (Connection* found = Consider(other.connection, step, enteredAtCommon)) return found;
  }
  // Leaves that stand behind the last of the others.
  for (; leaf != lastLeaf; ++leaf) {
    if (Connection* found = Consider(leaf->connection, step, enteredAtCommon)) return found;
  }

  // Hops forced by a sibling go before the free hops found in the same expansion.
  primary_.insert(primary_.end(), secondary_.begin(), secondary_.end());
  secondary_.clear();
  return nullptr;
}

Connection* RouteSearch::Examine(std::int32_t index, const Step& step) {
  const std::int32_t node = step.node;
  const std::int32_t target = step.target;
  const std::int32_t generation = step.generation;
  const std::int32_t routeId = step.routeId;
  const std::int32_t depth = step.depth;
  Connection* const arrivalConnection = step.arrivalConnection;
  const auto slot = static_cast<std::size_t>(index);
  // This pointer and m are fetched again after MarkRelayEntered, which may enrol siblings and
  // thereby move the arrays.
  const ConnectionView* view = &connections_[slot];
  AbstractConnection* const c = sources_[slot].connection;
  SearchMarks* m = &marks_[slot];

  // Entry at the common.
  if (m->commonEntered != generation && m->commonEntryBlocked != generation) {
    m->commonPredecessor = nullptr;
    // A pole this search has already entered at a throw may be entered at its common only by a
    // path that does not contain it; otherwise the route would cross the same pole twice.
    if (view->common == node &&
        (m->throwEntered != generation || !IsOnRoutePath(arrivalConnection, c))) {
      // Asked before the marking, because MarkRelayEntered sets siblingEntered on this pole too,
      // and the path would then be walked for nothing.
      const std::int32_t forced = ForcedThrow(c, *m, arrivalConnection, generation);
      m = &MarkRelayEntered(index, generation);
      view = &connections_[slot];
      stamps_[slot] = generation;
      m->commonEntered = generation;
      m->commonPredecessor = arrivalConnection;
      m->commonDepth = depth;
      m->throwEntryBlocked = generation;
      m->throwPredecessor = nullptr;
      m->throwPredecessorIndex = -1;
      m->throwDepth = depth;
      // Without a forced throw all throws are open and their hops wait in secondary_. A forced
      // throw is the only one visited, and its hop goes straight to primary_.
      const bool reached =
          forced < 0 ? VisitThrows(index, target, routeId, secondary_)
                     : VisitChannel(ThrowAt(slot, forced), index, target, routeId, primary_);
      if (reached) return c;
    }
  }

  // Entry at a throw.
  if (m->throwEntered == generation || m->throwEntryBlocked == generation) return nullptr;
  m->throwPredecessor = nullptr;
  m->throwPredecessorIndex = -1;
  const std::int32_t entry = ThrowIndexOf(slot, node);
  if (entry < 0) return nullptr;
  if (m->commonEntered == generation && IsOnRoutePath(arrivalConnection, c)) return nullptr;
  const std::int32_t forced = ForcedThrow(c, *m, arrivalConnection, generation);
  // The relay cannot stand in two positions at once: with throw 0 forced by a sibling, an entry at
  // throw 1 is refused. kNoMatch differs from every entry and is refused too.
  if (forced >= 0 && forced != entry) return nullptr;
  // With one throw there is nothing left to reach from the common, so that side is closed. A pole
  // with more throws stays open there, since another path may come in at the common and go on to a
  // different throw.
  if (view->throwCount <= 1) {
    stamps_[slot] = generation;
    m->commonEntryBlocked = generation;
    m->commonPredecessor = nullptr;
    m->commonDepth = depth;
  }
  m = &MarkRelayEntered(index, generation);
  view = &connections_[slot];
  stamps_[slot] = generation;
  m->throwEntered = generation;
  m->throwPredecessor = arrivalConnection;
  m->throwPredecessorIndex = entry;
  m->throwDepth = depth;
  bool reached = false;
  // Exclusive throws lead on to the common only. Combinable throws are joined to each other, so
  // the path goes on through the throws and the common is not visited.
  if (!view->combinable) {
    reached = VisitChannel(view->common, index, target, routeId,
                           forced >= 0 ? primary_ : secondary_);
  } else if (forced < 0) {
    reached = VisitThrows(index, target, routeId, secondary_);
  } else {
    reached = VisitChannel(ThrowAt(slot, forced), index, target, routeId, primary_);
  }
  if (reached) return c;
  return nullptr;
}

Connection* RouteSearch::FindRoute(Channel* start, Channel* target, std::int32_t routeId) {
  if (start == nullptr || target == nullptr) return nullptr;
  // The new generation makes the entry marks of all earlier searches count as unset.
  const std::int32_t generation = NextSearchGeneration();
  // Must come before the first expansion, which relies on the epoch to tell current copies from
  // old ones.
  FollowGraphChanges();
  const std::int32_t targetIndex = EnrolChannel(static_cast<AbstractChannel*>(target));
  std::int32_t node = EnrolChannel(static_cast<AbstractChannel*>(start));
  std::int32_t arrival = -1;
  primary_.clear();
  primary_head_ = 0;
  secondary_.clear();
  // primary_ is a first-in, first-out queue read through primary_head_, so channels are expanded
  // in the order they were found, nearer ones first. Both an empty queue and kSearchStepLimit
  // expansions without success give null.
  for (std::int32_t expansions = 0; expansions < kSearchStepLimit; ++expansions) {
    if (Connection* found = ExpandRouteLevel(node, arrival, targetIndex, generation, routeId)) {
      return found;
    }
    if (primary_head_ >= primary_.size()) return nullptr;
    const Entry next = primary_[primary_head_++];
    node = next.channel;
    arrival = next.arrival;
  }
  return nullptr;
}

bool RouteSearch::RouteExists(Channel* first, Channel* second) {
  // The new id owns nothing yet, so poles held on behalf of other routes do not count as free.
  // Nothing is claimed, but the search leaves its marks and uses up an id.
  return FindRoute(first, second, NextRouteId()) != nullptr;
}

// --- Claiming and releasing ----------------------------------------------------------------------

Connection* RouteSearch::PlanRoute(Connection* foundEnd, Channel* start, Channel* end) {
  // Walks from the target back to the start and only fills plan_, so a broken chain changes no
  // owner and no image. Take c1 with throw 1 on the start and common X, then c2 with common X and
  // throw 0 on the end: the plan is c2 with throw 0, then c1 with throw 1, and c1 is returned.
  plan_.clear();
  Connection* c = foundEnd;
  const Connection* previous = nullptr;
  for (std::int32_t steps = 0; c != nullptr && steps <= kWalkLimit; ++steps) {
    Connection* next = nullptr;
    if (SharesCommon(c, previous) || c->IsCommon(end)) {
      // The route leaves c through its common, so it came in at a throw.
      next = Marks(c).throwPredecessor;
      std::int32_t in = ThrowIndexTo(c, next);
      // The first connection of the route has no predecessor to find the throw by, so the start
      // channel names it.
      if (in < 0) in = c->GetThrowIndex(start);
      if (in < 0) return nullptr;
      plan_.push_back({c, in, -1, c->GetCommon(), c->GetThrow(in)});
    } else {
      std::int32_t out = ThrowIndexTo(c, previous);
      if (out < 0) out = c->GetThrowIndex(end);
      if (out < 0) return nullptr;
      if (c->AreThrowsCombinable() && Marks(c).throwPredecessorIndex >= 0) {
        // Came in at another throw: both throws are closed together.
        next = Marks(c).throwPredecessor;
        std::int32_t in = ThrowIndexTo(c, next);
        if (in < 0) in = c->GetThrowIndex(start);
        if (in < 0) return nullptr;
        plan_.push_back({c, out, in, c->GetThrow(out), c->GetThrow(in)});
      } else {
        next = PredecessorBehindThrow(c);
        // Having come in at the common without a predecessor is valid only at the start channel;
        // anywhere else the chain is broken.
        if (next == nullptr && !c->IsCommon(start)) return nullptr;
        plan_.push_back({c, out, -1, c->GetCommon(), c->GetThrow(out)});
      }
    }
    // No predecessor means the start is reached, and c is the head of the route.
    if (next == nullptr) return c;
    previous = c;
    c = next;
  }
  return nullptr;
}

Connection* RouteSearch::ApplyRoute(RelayImages& images, Connection* foundEnd, Channel* start,
                                    Channel* end, std::int32_t routeId, bool close) {
  // The whole plan is made before the first owner changes, so a failure here leaves everything as
  // it was.
  Connection* head = PlanRoute(foundEnd, start, end);
  if (head == nullptr) return nullptr;
  // Whether the search's copy of the graph is current apart from what this claim changes.
  const bool current = GraphChangeCount() == seen_changes_;
  for (const ClaimStep& step : plan_) {
    // Closing takes the pole and its channels for the route, opening gives them back. A channel
    // between two connections appears in both of their steps and is set twice.
    step.connection->SetOwner(routeId, close);
    if (step.first != nullptr) step.first->SetOwner(routeId, close);
    if (step.second != nullptr) step.second->SetOwner(routeId, close);
    step.connection->ApplyToImage(ImageOf(images, step.connection), step.throwA, step.throwB,
                                  close);
  }
  // If the graph had already changed before the claim, the stored count stays behind on purpose
  // and the next search copies everything again.
  if (current) {
    for (const ClaimStep& step : plan_) {
      CopyPoleOwners(step.connection);
      if (step.first != nullptr) CopyChannelOwners(step.first);
      if (step.second != nullptr) CopyChannelOwners(step.second);
    }
    // Accounts for the changes this claim made itself, so they do not put the corrected copies out
    // of date.
    seen_changes_ = GraphChangeCount();
  }
  return head;
}

bool RouteSearch::ConnectChannels(RelayImages& images, SwitchRoute& route) {
  // Overwrites the id and both ends even if no route is found. A route still held in this object
  // has to be released first, or it can no longer be released through it.
  route.routeId = NextRouteId();
  route.foundEnd = nullptr;
  route.appliedHead = nullptr;
  if (route.channels.size() != 2) return false;
  Channel* first = route.channels.front();
  Channel* last = route.channels.back();
  route.foundEnd = FindRoute(first, last, route.routeId);
  if (route.foundEnd == nullptr) return false;
  route.appliedHead = ApplyRoute(images, route.foundEnd, first, last, route.routeId, true);
  return route.appliedHead != nullptr;
}

bool RouteSearch::ExplicitPathConnect(RelayImages& images, SwitchRoute& route) {
  route.routeId = NextRouteId();
  route.foundEnd = nullptr;
  route.appliedHead = nullptr;
  if (route.channels.size() < 2) return false;
  // Only marks the connections along the listed channels; ownership and relay bits follow in
  // ApplyRoute, as for a searched route.
  route.foundEnd = ReserveExplicitPath(route, route.routeId);
  if (route.foundEnd == nullptr) return false;
  route.appliedHead = ApplyRoute(images, route.foundEnd, route.channels.front(),
                                 route.channels.back(), route.routeId, true);
  return route.appliedHead != nullptr;
}

bool RouteSearch::ReleaseRoute(RelayImages& images, const SwitchRoute& route) {
  // Owners are changed only if the marks still lead from the found end to the head recorded when
  // the route was applied.
  if (!VerifyRoute(route)) return false;
  return ApplyRoute(images, route.foundEnd, route.channels.front(), route.channels.back(),
                    route.routeId, false) != nullptr;
}

bool RouteSearch::VerifyRoute(const SwitchRoute& route) const {
  const Connection* c = route.foundEnd;
  if (c == nullptr || route.channels.empty()) return false;
  // A route of one connection has the same found end and head, so there is no chain to check.
  if (c == route.appliedHead) return true;
  const Channel* last = route.channels.back();
  const Connection* p = nullptr;
  if (c->IsCommon(last)) {
    p = Marks(c).throwPredecessor;
  } else if (c->GetThrowIndex(last) >= 0) {
    p = PredecessorBehindThrow(c);
  } else {
    return false;
  }
  const Connection* next = c;
  for (std::int32_t steps = 0; steps <= kWalkLimit; ++steps) {
    // The chain ended before it met the recorded head, so the marks no longer describe this route.
    if (p == nullptr) return false;
    if (p == route.appliedHead) return true;
    const Connection* before = GetPredecessor(p, next);
    next = p;
    p = before;
  }
  return false;
}

Connection* RouteSearch::ReserveExplicitPath(const SwitchRoute& route, std::int32_t routeId) {
  // The generation of its own keeps one connection from serving two hops of the same path.
  const std::int32_t generation = NextSearchGeneration();
  const std::vector<Channel*>& hops = route.channels;
  Connection* previous = nullptr;
  for (std::size_t i = 1; i < hops.size(); ++i) {
    Channel* from = hops[i - 1];
    Channel* to = hops[i];
    if (from == nullptr || to == nullptr) return nullptr;
    // The channels in between must be free for this route, while the last one is accepted whoever
    // owns it, as the target of a search is.
    if (to->IsOwnedByOther(routeId) && i + 1 != hops.size()) return nullptr;
    Connection* joining = nullptr;
    for (Connection* k : from->GetConnections()) {
      const SearchMarks& seen = Marks(k);
      if (k->IsOwnedByOther(routeId) || seen.commonEntered == generation ||
          seen.throwEntered == generation) {
        continue;
      }
      if (k->IsCommon(from)) {
        // Coming in at the common, the hop has to leave through a throw that is on the next
        // channel.
        if (k->GetThrowIndex(to) < 0) continue;
        MarkCommonEntered(k, generation);
        // Fetched after the marking, which may have given the connection a slot and moved the
        // marks.
        SearchMarks& marks = Marks(k);
        marks.commonPredecessor = previous;
        marks.throwPredecessor = nullptr;
        marks.throwPredecessorIndex = -1;
      } else {
        const std::int32_t t = k->GetThrowIndex(from);
        if (t < 0) continue;
        // Coming in at a throw, the hop leaves through another throw if the throws are combinable,
        // otherwise through the common.
        const bool joins = k->AreThrowsCombinable() ? k->GetThrowIndex(to) >= 0 : k->IsCommon(to);
        if (!joins) continue;
        MarkThrowEntered(k, generation);
        SearchMarks& marks = Marks(k);
        marks.commonPredecessor = nullptr;
        marks.throwPredecessor = previous;
        marks.throwPredecessorIndex = t;
      }
      // The first connection that joins the pair is taken, and the choice is not revisited if a
      // later pair cannot be joined.
      joining = k;
      break;
    }
    if (joining == nullptr) return nullptr;
    previous = joining;
  }
  // The connection of the last hop, from which ApplyRoute walks back.
  return previous;
}

bool RouteSearch::RouteToChannelList(const SwitchRoute& route, std::vector<Channel*>& list) const {
  // Appends the channels from the last to the first and does not clear the list; on false it may
  // already hold part of them. For a route c1, c2 that meets at channel X, the list gets the last
  // channel, X, then the first.
  const Connection* p = route.foundEnd;
  if (p == nullptr || route.channels.empty()) return false;
  Channel* last = route.channels.back();
  Channel* first = route.channels.front();
  if (p != route.appliedHead) {
    const Connection* q = nullptr;
    if (p->IsCommon(last)) {
      list.push_back(last);
      q = Marks(p).throwPredecessor;
    } else if (p->GetThrowIndex(last) >= 0) {
      list.push_back(last);
      q = PredecessorBehindThrow(p);
    } else {
      q = nullptr;
      p = nullptr;
    }
    for (std::int32_t steps = 0; p != nullptr && q != nullptr; ++steps) {
      if (steps > kWalkLimit) return false;
      // The channel between q and p.
      if (SharesCommon(q, p)) {
        list.push_back(q->GetCommon());
      } else {
        const std::int32_t t = ThrowIndexTo(q, p);
        if (t < 0) return false;
        list.push_back(q->GetThrow(t));
      }
      const Connection* before = GetPredecessor(q, p);
      p = q;
      q = before;
    }
    // The found end does not touch the last channel, so no walk took place.
    if (p == nullptr) return false;
  } else {
    list.push_back(last);
  }
  // By now p is the connection the walk ended on; if it does not touch the first channel, the
  // marks do not describe this route.
  if (!Touches(p, first)) return false;
  list.push_back(first);
  return true;
}

}  // namespace path
