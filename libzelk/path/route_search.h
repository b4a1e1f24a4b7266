// The route search: a breadth-first search over channels that finds a path of relay connections
// between two channels, claims it for a route id, writes its relay states into the relay images of
// the slots, and later releases it.
//
// A route is not stored as a list. The search leaves predecessor marks on the connections it
// passes, and the route is the chain of those marks from the connection that reached the far end
// (found end) back to the connection at the start channel (applied head). Later searches skip
// connections that any route owns, so a route's marks stay intact while it exists. The marks live
// in the search, one record per connection, so one search object serves one graph for as long as
// the graph lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "libzelk/path/channel.h"
#include "libzelk/path/connection.h"
#include "libzelk/utils/bit_mask.h"

namespace path {

// The commanded relay images, one per slot index; a connection writes into the image at its module
// index.
using RelayImages = std::vector<BitMask>;

// A route of the route table as the search records it.
struct SwitchRoute {
  // The channels the route was asked for: the two ends of a connect, or a whole explicit path.
  std::vector<Channel*> channels;
  Connection* appliedHead = nullptr;  // the route's connection at its first channel
  Connection* foundEnd = nullptr;     // the route's connection at its last channel
  std::int32_t routeId = 0;
};

// Route ids and search generations come from two process-wide counters shared by every switch
// sub-driver. Several driver objects may run on several threads, so both are atomic. Each hands
// out positive values only: after the largest 32-bit integer it starts again at 1.
std::int32_t NextRouteId();
std::int32_t NextSearchGeneration();

// Walks and searches stop after this many steps or expansions.
inline constexpr std::int32_t kSearchStepLimit = 0x100000;

// What the search records on one connection. Entry marks hold the generation of the search that
// made them, so the marks of earlier searches need no clearing.
struct SearchMarks {
  std::int32_t commonEntered = 0;       // entered at the common
  std::int32_t commonEntryBlocked = 0;  // may no longer be entered at the common
  std::int32_t throwEntered = 0;        // entered at a throw
  std::int32_t throwEntryBlocked = 0;   // may no longer be entered at a throw
  std::int32_t siblingEntered = 0;      // some pole of the same relay was entered
  std::int32_t throwPredecessorIndex = -1;  // the throw a route came in at; -1 for none
  std::int32_t commonDepth = 0;             // connections from the start, by entry side
  std::int32_t throwDepth = 0;
  Connection* commonPredecessor = nullptr;  // the connection before, for an entry at the common
  Connection* throwPredecessor = nullptr;   // the connection before, for an entry at a throw
};

// The search with its marks and scratch queues. One object serves one routing graph: the route
// table's. A connection is given its index into the marks when the search first meets it. Not for
// use from two threads at once.
class RouteSearch {
 public:
  // The connection through which target was reached from start, or null.
  Connection* FindRoute(Channel* start, Channel* target, std::int32_t routeId);
  // Whether a route exists, under a new route id; nothing is claimed.
  bool RouteExists(Channel* first, Channel* second);
  // Search and claim a route between the route's two channels under a new route id.
  bool ConnectChannels(RelayImages& images, SwitchRoute& route);
  // Reserve and claim the route's explicit channel list under a new route id.
  bool ExplicitPathConnect(RelayImages& images, SwitchRoute& route);
  // Release an established route: its poles are written open and its owners cleared.
  bool ReleaseRoute(RelayImages& images, const SwitchRoute& route);
  // The predecessor chain from the found end still reaches the applied head.
  bool VerifyRoute(const SwitchRoute& route) const;
  // Appends the route's channels, far end first.
  bool RouteToChannelList(const SwitchRoute& route, std::vector<Channel*>& list) const;

  // Claims (close) or releases the route whose chain runs from foundEnd back to the connection at
  // start, and returns that connection. The whole chain is worked out before anything is written:
  // a chain that breaks off, or that does not lead back to start, claims nothing, leaves the images
  // as they were and gives null.
  Connection* ApplyRoute(RelayImages& images, Connection* foundEnd, Channel* start, Channel* end,
                         std::int32_t routeId, bool close);
  // Marks the hops of the route's explicit channel list; the connection of the last hop, or null.
  Connection* ReserveExplicitPath(const SwitchRoute& route, std::int32_t routeId);

  // The marks of a connection. A connection the search has not met yet has cleared marks.
  SearchMarks& Marks(Connection* connection) {
    const std::int32_t index = AsAbstract(connection)->searchIndex_;
    if (index < 0 || static_cast<std::size_t>(index) >= marks_.size()) [[unlikely]] {
      return marks_[Enrol(AsAbstract(connection))];
    }
    return marks_[static_cast<std::size_t>(index)];
  }
  const SearchMarks& Marks(const Connection* connection) const;
  // Records an entry at the common or at a throw, on the connection and, as a sibling entry, on
  // every pole of its relay.
  void MarkCommonEntered(Connection* connection, std::int32_t generation);
  void MarkThrowEntered(Connection* connection, std::int32_t generation);
  // One step back along a route: next is the connection nearer the route's far end.
  Connection* GetPredecessor(const Connection* connection, const Connection* next) const;
  // Whether connection already lies on the path that reached arrival.
  bool IsOnRoutePath(const Connection* arrival, const Connection* connection) const;
  // The throw of connection that a sibling pole already on the path forces: -1 when no sibling is
  // on the path, the largest 32-bit integer when the sibling's throw has no match.
  std::int32_t FindSiblingThrow(const Connection* arrival, const Connection* connection) const;

  // The graph returned to its built state: every mark is cleared.
  void ResetMarks();
  // The connection leaves the graph: its index is free for another.
  void Forget(Connection* connection);
  // The graph is gone.
  void Clear();

 private:
  using Entry = std::pair<Channel*, Connection*>;  // a queued channel and how it was reached

  // One step of a claim or release: the pole, the throws it switches and the channels it holds.
  struct ClaimStep {
    Connection* connection;
    std::int32_t throwA;
    std::int32_t throwB;
    Channel* first;
    Channel* second;
  };

  std::size_t Enrol(AbstractConnection* connection);
  void MarkSiblingsEntered(const AbstractConnection* connection, std::int32_t generation);
  // Marks the sibling entry on every pole of the connection's relay; the connection's marks.
  SearchMarks& MarkRelayEntered(AbstractConnection* connection, std::int32_t generation);
  // The throw a sibling already on the path forces on connection (see FindSiblingThrow), or -1.
  std::int32_t ForcedThrow(const AbstractConnection* connection, const SearchMarks& marks,
                           const Connection* arrival, std::int32_t generation) const;
  // The connection before c on a route that reached its far end through c's throw.
  Connection* PredecessorBehindThrow(const Connection* c) const;
  Connection* ExpandRouteLevel(Channel* node, Connection* arrival, Channel* target,
                               std::int32_t generation, std::int32_t routeId);
  bool VisitChannel(Channel* channel, Connection* connection, Channel* target, std::int32_t routeId,
                    std::vector<Entry>& queue);
  bool VisitThrows(AbstractConnection* connection, Channel* target, std::int32_t routeId,
                   std::vector<Entry>& queue);
  Connection* PlanRoute(Connection* foundEnd, Channel* start, Channel* end);

  // Indexed by the connections' search indices; freed indices wait for reuse.
  std::vector<SearchMarks> marks_;
  std::vector<std::int32_t> freeIndices_;
  // Primary queue: consumed from primaryHead_ on; secondary: the free hops of one expansion, which
  // go behind the hops a sibling forced.
  std::vector<Entry> primary_;
  std::size_t primaryHead_ = 0;
  std::vector<Entry> secondary_;
  std::vector<ClaimStep> plan_;
};

}  // namespace path
