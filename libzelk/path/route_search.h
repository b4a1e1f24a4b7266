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
// table's. A connection or channel is given its index into the search's arrays when the search
// first meets it.
//
// The breadth-first search does not walk the channel and connection objects: it walks a compact
// copy of what it reads from them (each channel's connection list, each connection's common,
// throws, relay shape and pole owner, each wire's end-point flag and owner), indexed like the
// marks. The copy is taken channel by channel as the search reaches them and taken again after
// the graph changed in a way the search did not make itself (see graph_version.h); the owners that
// a claim or release changes are copied back at once. Not for use from two threads at once.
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
  SearchMarks& Marks(Connection* connection) { return marks_[Enrol(AsAbstract(connection))]; }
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
  // What the search reads of a connection, kept small: the search reads it for every connection
  // of every channel it expands. Channels are named by their search index, -1 for none.
  struct ConnectionView {
    std::int32_t owner = 0;  // a single pole's owner
    std::int32_t common = -1;
    std::int32_t throw0 = -1;  // the first throw, also listed in throws_
    std::int32_t throwCount = 0;
    bool bundle = false;  // multiwire: ownership is asked of the connection itself
    bool combinable = false;
    bool onlyPole = false;
  };
  // Where a connection's copy comes from.
  struct ConnectionSource {
    AbstractConnection* connection = nullptr;
    std::uint32_t epoch = 0;     // the copy was taken in this epoch
    std::int32_t throwsAt = -1;  // where its throws start in throws_
  };
  // What the search reads of a channel. The state of the common and throws of every connection
  // on a current list is current as well.
  struct ChannelView {
    AbstractChannel::WireState wire;
    bool bundle = false;  // multiwire: the hop rule is asked of the channel itself
  };
  struct ChannelSource {
    AbstractChannel* channel = nullptr;
    std::uint32_t stateEpoch = 0;  // the flags and owner were copied in this epoch
    std::uint32_t listEpoch = 0;   // the connection list was copied in this epoch
  };
  // A channel's copied connection list. A leaf of the channel is a single-pole relay with one
  // throw, whose common is the channel and whose throw is an end point: entered from the channel
  // it can reach nothing but its throw, and only when that is the target. The leaves are kept by
  // their throw, so that an expansion examines only the others and the leaves on the target.
  struct ListEntry {
    std::int32_t position;  // in the channel's list
    std::int32_t connection;
  };
  struct LeafEntry {
    std::int32_t leafThrow;
    std::int32_t position;
    std::int32_t connection;
  };
  struct CopiedList {
    std::vector<ListEntry> others;  // in list order
    std::vector<LeafEntry> leaves;  // by throw, then position
  };
  // A queued channel and the connection through which it was reached (-1 for none).
  struct Entry {
    std::int32_t channel;
    std::int32_t arrival;
  };
  // One step of a claim or release: the pole, the throws it switches and the channels it holds.
  struct ClaimStep {
    Connection* connection;
    std::int32_t throwA;
    std::int32_t throwB;
    Channel* first;
    Channel* second;
  };

  // The index of a connection or channel, given on first sight.
  std::size_t Enrol(AbstractConnection* connection);
  std::int32_t EnrolChannel(AbstractChannel* channel);
  // Starts a new epoch when the graph changed behind the search's back.
  void FollowGraphChanges();
  // The channel's connection list, copied again when it is out of date.
  const CopiedList& ListOf(std::int32_t channel);
  void CopyConnection(std::size_t index);
  void CopyChannelState(std::int32_t channel);
  void AdvanceEpoch();
  SearchMarks& MarkRelayEntered(std::int32_t connection, std::int32_t generation);
  std::int32_t ForcedThrow(const AbstractConnection* connection, const SearchMarks& marks,
                           const Connection* arrival, std::int32_t generation) const;
  // The throw channels of a connection: throwCount entries.
  const std::int32_t* ThrowsOf(std::size_t connection) const;
  std::int32_t ThrowAt(std::size_t connection, std::int32_t index) const;
  std::int32_t ThrowIndexOf(std::size_t connection, std::int32_t channel) const;
  // Copies back the owners a claim or release changed on a connection's poles or a channel's wires.
  void CopyPoleOwners(Connection* connection);
  void CopyChannelOwners(Channel* channel);

  // The topology questions of the route walks, answered like the connection's own
  // SharesCommonWith and GetThrowIndexTo, from the copied connection lists while they are current.
  bool Lists(const Channel* channel, const Connection* connection) const;
  bool SharesCommon(const Connection* connection, const Connection* other) const;
  std::int32_t ThrowIndexTo(const Connection* connection, const Connection* other) const;

  void MarkSiblingsEntered(const AbstractConnection* connection, std::int32_t generation);
  // The connection before c on a route that reached its far end through c's throw.
  Connection* PredecessorBehindThrow(const Connection* c) const;
  // One expansion: the channel, the connection it was reached through, the depth of its
  // connections, the target, the search's generation and route id.
  struct Step {
    std::int32_t node;
    Connection* arrivalConnection;
    std::int32_t depth;
    std::int32_t target;
    std::int32_t generation;
    std::int32_t routeId;
  };
  Connection* ExpandRouteLevel(std::int32_t node, std::int32_t arrival, std::int32_t target,
                               std::int32_t generation, std::int32_t routeId);
  // Examines one connection of the expanded channel; the connection when it reached the target.
  // Consider takes the plainest and most frequent case itself and hands the others to Examine.
  Connection* Consider(std::int32_t index, const Step& step, const SearchMarks& enteredAtCommon);
  Connection* Examine(std::int32_t index, const Step& step);
  bool IsFreeHop(std::int32_t channel, std::int32_t routeId) const;
  bool VisitChannel(std::int32_t channel, std::int32_t connection, std::int32_t target,
                    std::int32_t routeId, std::vector<Entry>& queue);
  bool VisitThrows(std::int32_t connection, std::int32_t target, std::int32_t routeId,
                   std::vector<Entry>& queue);
  Connection* PlanRoute(Connection* foundEnd, Channel* start, Channel* end);

  // Indexed by the connections' search indices; freed indices wait for reuse.
  std::vector<SearchMarks> marks_;
  // The last generation that set an entry mark on the connection: an entry mark that holds the
  // current generation implies a stamp that does, so the search tells untouched connections by
  // the stamp alone.
  std::vector<std::int32_t> stamps_;
  std::vector<ConnectionView> connections_;
  std::vector<ConnectionSource> sources_;
  std::vector<std::int32_t> free_indices_;
  std::vector<std::int32_t> throws_;
  // Indexed by the channels' search indices.
  std::vector<ChannelView> channels_;
  std::vector<ChannelSource> channel_sources_;
  std::vector<CopiedList> lists_;
  // For each connection, the channels whose lists copied in the current epoch hold it.
  struct Listing {
    std::uint32_t epoch = 0;
    std::int32_t count = 0;  // above kListingSize: too many to keep, ask the channel
    std::int32_t channels[4] = {};
  };
  static constexpr std::int32_t kListingSize = 4;
  std::vector<Listing> listings_;
  std::uint32_t epoch_ = 1;
  std::uint64_t seen_changes_ = 0;
  // Primary queue: consumed from primary_head_ on; secondary: the free hops of one expansion, which
  // go behind the hops a sibling forced.
  std::vector<Entry> primary_;
  std::size_t primary_head_ = 0;
  std::vector<Entry> secondary_;
  std::vector<ClaimStep> plan_;
};

}  // namespace path
