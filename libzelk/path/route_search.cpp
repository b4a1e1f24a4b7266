#include "libzelk/path/route_search.h"

#include <atomic>
#include <limits>
#include <tuple>

namespace path {

namespace {

constexpr std::int32_t kNoMatch = std::numeric_limits<std::int32_t>::max();
// Walks along a predecessor chain give up after this many steps.
constexpr std::int32_t kWalkLimit = kSearchStepLimit - 1;

std::atomic<std::int32_t> routeIdCounter{0};
std::atomic<std::int32_t> generationCounter{0};

std::int32_t NextPositive(std::atomic<std::int32_t>& counter) {
  std::int32_t current = counter.load(std::memory_order_relaxed);
  std::int32_t next = 0;
  do {
    next = current == std::numeric_limits<std::int32_t>::max() ? 1 : current + 1;
  } while (!counter.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return next;
}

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

// --- Marks ---------------------------------------------------------------------------------------

std::size_t RouteSearch::Enrol(AbstractConnection* connection) {
  std::int32_t& index = connection->searchIndex_;
  if (index < 0) {
    if (freeIndices_.empty()) {
      index = static_cast<std::int32_t>(marks_.size());
    } else {
      index = freeIndices_.back();
      freeIndices_.pop_back();
    }
  }
  if (static_cast<std::size_t>(index) >= marks_.size()) marks_.resize(index + std::size_t{1});
  return static_cast<std::size_t>(index);
}

const SearchMarks& RouteSearch::Marks(const Connection* connection) const {
  static const SearchMarks cleared;
  const std::int32_t index = AsAbstract(connection)->searchIndex_;
  if (index < 0 || static_cast<std::size_t>(index) >= marks_.size()) return cleared;
  return marks_[static_cast<std::size_t>(index)];
}

void RouteSearch::MarkSiblingsEntered(const AbstractConnection* connection,
                                      std::int32_t generation) {
  for (Connection* sibling : connection->GetSiblings()) {
    if (sibling != nullptr) Marks(sibling).siblingEntered = generation;
  }
}

inline SearchMarks& RouteSearch::MarkRelayEntered(AbstractConnection* connection,
                                                  std::int32_t generation) {
  if (!connection->IsOnlyPole()) {
    MarkSiblingsEntered(connection, generation);
    return Marks(connection);
  }
  SearchMarks& marks = Marks(connection);
  marks.siblingEntered = generation;
  return marks;
}

void RouteSearch::MarkCommonEntered(Connection* connection, std::int32_t generation) {
  MarkRelayEntered(AsAbstract(connection), generation).commonEntered = generation;
}

void RouteSearch::MarkThrowEntered(Connection* connection, std::int32_t generation) {
  MarkRelayEntered(AsAbstract(connection), generation).throwEntered = generation;
}

Connection* RouteSearch::GetPredecessor(const Connection* connection,
                                        const Connection* next) const {
  const SearchMarks& marks = Marks(connection);
  // Leaving through the common means the route came in at a throw.
  if (connection->SharesCommonWith(next)) return marks.throwPredecessor;
  // Combinable throws join each other, so the route left through a throw and came in at another
  // throw, or, when the search entered at the common (no throw recorded), at the common.
  if (connection->AreThrowsCombinable()) {
    return marks.throwPredecessorIndex >= 0 ? marks.throwPredecessor : marks.commonPredecessor;
  }
  if (connection->GetThrowIndexTo(next) >= 0) return marks.commonPredecessor;
  return nullptr;
}

Connection* RouteSearch::PredecessorBehindThrow(const Connection* c) const {
  // Combinable throws record on which side the route came in.
  const SearchMarks& marks = Marks(c);
  if (c->AreThrowsCombinable() && marks.throwPredecessorIndex >= 0) return marks.throwPredecessor;
  return marks.commonPredecessor;
}

void RouteSearch::ResetMarks() { std::fill(marks_.begin(), marks_.end(), SearchMarks{}); }

void RouteSearch::Forget(Connection* connection) {
  std::int32_t& index = AsAbstract(connection)->searchIndex_;
  if (index < 0) return;
  if (static_cast<std::size_t>(index) < marks_.size()) {
    marks_[static_cast<std::size_t>(index)] = SearchMarks{};
    freeIndices_.push_back(index);
  }
  index = -1;
}

void RouteSearch::Clear() {
  marks_.clear();
  freeIndices_.clear();
}

// --- Walks along a route's predecessor chain -----------------------------------------------------

bool RouteSearch::IsOnRoutePath(const Connection* arrival, const Connection* connection) const {
  const Connection* next = connection;
  const Connection* p = arrival;
  for (std::int32_t steps = 0;; ++steps) {
    if (p == connection) return true;
    if (p == nullptr) return false;
    if (steps > kWalkLimit) return true;
    const Connection* before = GetPredecessor(p, next);
    next = p;
    p = before;
  }
}

std::int32_t RouteSearch::FindSiblingThrow(const Connection* arrival,
                                           const Connection* connection) const {
  const Connection* next = connection;
  const Connection* p = arrival;
  for (std::int32_t steps = 0; steps < kSearchStepLimit; ++steps) {
    if (p == nullptr) return -1;
    if (p->GetSiblingIndex(connection) >= 0) {
      // The throw this pole uses on the path: the one it was entered at when the path leaves it
      // through its common, else the one the path leaves it through.
      const std::int32_t used = p->SharesCommonWith(next) ? Marks(p).throwPredecessorIndex
                                                          : p->GetThrowIndexTo(next);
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

inline bool RouteSearch::VisitChannel(Channel* channel, Connection* connection, Channel* target,
                                      std::int32_t routeId, std::vector<Entry>& queue) {
  if (channel == nullptr) return false;
  if (channel == target) return true;  // the target is accepted whatever its ownership or kind
  // Only free configuration channels serve as intermediate hops.
  if (AsAbstract(channel)->IsFreeHop(routeId)) queue.emplace_back(channel, connection);
  return false;
}

inline bool RouteSearch::VisitThrows(AbstractConnection* connection, Channel* target,
                                     std::int32_t routeId, std::vector<Entry>& queue) {
  for (Channel* channel : connection->GetThrows()) {
    if (VisitChannel(channel, connection, target, routeId, queue)) return true;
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

Connection* RouteSearch::ExpandRouteLevel(Channel* node, Connection* arrival, Channel* target,
                                          std::int32_t generation, std::int32_t routeId) {
  std::int32_t depth = -1;
  if (arrival == nullptr) {
    depth = 0;
  } else if (arrival->IsCommon(node)) {
    depth = Marks(arrival).throwDepth + 1;
  } else if (arrival->GetThrowIndex(node) >= 0) {
    depth = Marks(arrival).commonDepth + 1;
  }

  for (Connection* listed : AsAbstract(node)->GetConnections()) {
    AbstractConnection* c = AsAbstract(listed);
    if (c->IsHeldForOther(routeId)) continue;
    // Marking the relay's poles may enrol them, which moves the marks: m is taken again after it.
    SearchMarks* m = &Marks(c);

    // Entry at the common.
    if (m->commonEntered != generation && m->commonEntryBlocked != generation) {
      m->commonPredecessor = nullptr;
      if (c->IsCommon(node) && (m->throwEntered != generation || !IsOnRoutePath(arrival, c))) {
        const std::int32_t forced = ForcedThrow(c, *m, arrival, generation);
        m = &MarkRelayEntered(c, generation);
        m->commonEntered = generation;
        m->commonPredecessor = arrival;
        m->commonDepth = depth;
        m->throwEntryBlocked = generation;
        m->throwPredecessor = nullptr;
        m->throwPredecessorIndex = -1;
        m->throwDepth = depth;
        const bool reached = forced < 0
                                 ? VisitThrows(c, target, routeId, secondary_)
                                 : VisitChannel(c->GetThrow(forced), c, target, routeId, primary_);
        if (reached) return c;
      }
    }

    // Entry at a throw.
    if (m->throwEntered == generation || m->throwEntryBlocked == generation) continue;
    m->throwPredecessor = nullptr;
    m->throwPredecessorIndex = -1;
    const std::int32_t entry = c->GetThrowIndex(node);
    if (entry < 0) continue;
    if (m->commonEntered == generation && IsOnRoutePath(arrival, c)) continue;
    const std::int32_t forced = ForcedThrow(c, *m, arrival, generation);
    if (forced >= 0 && forced != entry) continue;
    if (!c->IsMultiThrow()) {
      m->commonEntryBlocked = generation;
      m->commonPredecessor = nullptr;
      m->commonDepth = depth;
    }
    m = &MarkRelayEntered(c, generation);
    m->throwEntered = generation;
    m->throwPredecessor = arrival;
    m->throwPredecessorIndex = entry;
    m->throwDepth = depth;
    bool reached = false;
    if (!c->AreThrowsCombinable()) {
      reached =
          VisitChannel(c->GetCommon(), c, target, routeId, forced >= 0 ? primary_ : secondary_);
    } else if (forced < 0) {
      reached = VisitThrows(c, target, routeId, secondary_);
    } else {
      reached = VisitChannel(c->GetThrow(forced), c, target, routeId, primary_);
    }
    if (reached) return c;
  }

  // Hops forced by a sibling go before the free hops found in the same expansion.
  primary_.insert(primary_.end(), secondary_.begin(), secondary_.end());
  secondary_.clear();
  return nullptr;
}

Connection* RouteSearch::FindRoute(Channel* start, Channel* target, std::int32_t routeId) {
  if (start == nullptr || target == nullptr) return nullptr;
  const std::int32_t generation = NextSearchGeneration();
  primary_.clear();
  primaryHead_ = 0;
  secondary_.clear();
  Channel* node = start;
  Connection* arrival = nullptr;
  for (std::int32_t expansions = 0; expansions < kSearchStepLimit; ++expansions) {
    if (Connection* found = ExpandRouteLevel(node, arrival, target, generation, routeId)) {
      return found;
    }
    if (primaryHead_ >= primary_.size()) return nullptr;
    std::tie(node, arrival) = primary_[primaryHead_++];
  }
  return nullptr;
}

bool RouteSearch::RouteExists(Channel* first, Channel* second) {
  return FindRoute(first, second, NextRouteId()) != nullptr;
}

// --- Claiming and releasing ----------------------------------------------------------------------

Connection* RouteSearch::PlanRoute(Connection* foundEnd, Channel* start, Channel* end) {
  plan_.clear();
  Connection* c = foundEnd;
  const Connection* previous = nullptr;
  for (std::int32_t steps = 0; c != nullptr && steps <= kWalkLimit; ++steps) {
    Connection* next = nullptr;
    if (c->SharesCommonWith(previous) || c->IsCommon(end)) {
      // The route leaves c through its common, so it came in at a throw.
      next = Marks(c).throwPredecessor;
      std::int32_t in = c->GetThrowIndexTo(next);
      if (in < 0) in = c->GetThrowIndex(start);
      if (in < 0) return nullptr;
      plan_.push_back({c, in, -1, c->GetCommon(), c->GetThrow(in)});
    } else {
      std::int32_t out = c->GetThrowIndexTo(previous);
      if (out < 0) out = c->GetThrowIndex(end);
      if (out < 0) return nullptr;
      if (c->AreThrowsCombinable() && Marks(c).throwPredecessorIndex >= 0) {
        // Came in at another throw: both throws are closed together.
        next = Marks(c).throwPredecessor;
        std::int32_t in = c->GetThrowIndexTo(next);
        if (in < 0) in = c->GetThrowIndex(start);
        if (in < 0) return nullptr;
        plan_.push_back({c, out, in, c->GetThrow(out), c->GetThrow(in)});
      } else {
        next = PredecessorBehindThrow(c);
        if (next == nullptr && !c->IsCommon(start)) return nullptr;
        plan_.push_back({c, out, -1, c->GetCommon(), c->GetThrow(out)});
      }
    }
    if (next == nullptr) return c;
    previous = c;
    c = next;
  }
  return nullptr;
}

Connection* RouteSearch::ApplyRoute(RelayImages& images, Connection* foundEnd, Channel* start,
                                    Channel* end, std::int32_t routeId, bool close) {
  Connection* head = PlanRoute(foundEnd, start, end);
  if (head == nullptr) return nullptr;
  for (const ClaimStep& step : plan_) {
    step.connection->SetOwner(routeId, close);
    if (step.first != nullptr) step.first->SetOwner(routeId, close);
    if (step.second != nullptr) step.second->SetOwner(routeId, close);
    step.connection->ApplyToImage(ImageOf(images, step.connection), step.throwA, step.throwB,
                                  close);
  }
  return head;
}

bool RouteSearch::ConnectChannels(RelayImages& images, SwitchRoute& route) {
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
  route.foundEnd = ReserveExplicitPath(route, route.routeId);
  if (route.foundEnd == nullptr) return false;
  route.appliedHead = ApplyRoute(images, route.foundEnd, route.channels.front(),
                                 route.channels.back(), route.routeId, true);
  return route.appliedHead != nullptr;
}

bool RouteSearch::ReleaseRoute(RelayImages& images, const SwitchRoute& route) {
  if (!VerifyRoute(route)) return false;
  return ApplyRoute(images, route.foundEnd, route.channels.front(), route.channels.back(),
                    route.routeId, false) != nullptr;
}

bool RouteSearch::VerifyRoute(const SwitchRoute& route) const {
  const Connection* c = route.foundEnd;
  if (c == nullptr || route.channels.empty()) return false;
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
    if (p == nullptr) return false;
    if (p == route.appliedHead) return true;
    const Connection* before = GetPredecessor(p, next);
    next = p;
    p = before;
  }
  return false;
}

Connection* RouteSearch::ReserveExplicitPath(const SwitchRoute& route, std::int32_t routeId) {
  const std::int32_t generation = NextSearchGeneration();
  const std::vector<Channel*>& hops = route.channels;
  Connection* previous = nullptr;
  for (std::size_t i = 1; i < hops.size(); ++i) {
    Channel* from = hops[i - 1];
    Channel* to = hops[i];
    if (from == nullptr || to == nullptr) return nullptr;
    if (to->IsOwnedByOther(routeId) && i + 1 != hops.size()) return nullptr;
    Connection* joining = nullptr;
    for (Connection* k : from->GetConnections()) {
      const SearchMarks& seen = Marks(k);
      if (k->IsOwnedByOther(routeId) || seen.commonEntered == generation ||
          seen.throwEntered == generation) {
        continue;
      }
      if (k->IsCommon(from)) {
        if (k->GetThrowIndex(to) < 0) continue;
        MarkCommonEntered(k, generation);
        SearchMarks& marks = Marks(k);
        marks.commonPredecessor = previous;
        marks.throwPredecessor = nullptr;
        marks.throwPredecessorIndex = -1;
      } else {
        const std::int32_t t = k->GetThrowIndex(from);
        if (t < 0) continue;
        const bool joins = k->AreThrowsCombinable() ? k->GetThrowIndex(to) >= 0 : k->IsCommon(to);
        if (!joins) continue;
        MarkThrowEntered(k, generation);
        SearchMarks& marks = Marks(k);
        marks.commonPredecessor = nullptr;
        marks.throwPredecessor = previous;
        marks.throwPredecessorIndex = t;
      }
      joining = k;
      break;
    }
    if (joining == nullptr) return nullptr;
    previous = joining;
  }
  return previous;
}

bool RouteSearch::RouteToChannelList(const SwitchRoute& route, std::vector<Channel*>& list) const {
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
      if (q->SharesCommonWith(p)) {
        list.push_back(q->GetCommon());
      } else {
        const std::int32_t t = q->GetThrowIndexTo(p);
        if (t < 0) return false;
        list.push_back(q->GetThrow(t));
      }
      const Connection* before = GetPredecessor(q, p);
      p = q;
      q = before;
    }
    if (p == nullptr) return false;
  } else {
    list.push_back(last);
  }
  if (!Touches(p, first)) return false;
  list.push_back(first);
  return true;
}

}  // namespace path
