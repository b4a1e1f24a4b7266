// The routing model of one switch sub-driver: it owns every channel and connection of the graph,
// keeps the connected routes, the external connections the user declared and the path-level
// exclude lists, and offers the path operations behind the switch interface. None of them talks to
// the instrument: operations that claim or release relays write the commanded relay images, which
// the caller applies afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libzelk/path/channel.h"
#include "libzelk/path/connection.h"
#include "libzelk/path/route_search.h"
#include "libzelk/path/route_status.h"

namespace path {

class RouteTable {
 public:
  // The graph containers, filled by the topology builder. Names are full channel names (slot
  // prefix included).
  using ChannelMap = std::map<std::string, std::unique_ptr<BaseChannel>, std::less<>>;
  using ConnectionList = std::vector<std::unique_ptr<BaseConnection>>;
  using MultiwireChannelMap = std::map<std::string, std::unique_ptr<MetaChannel>, std::less<>>;
  using MultiwireConnectionList = std::vector<std::unique_ptr<MetaConnection>>;
  // A channel pair as the caller gave it, ordered by channel identity. A pair is stored in one
  // order only; lookups try both.
  using ChannelPair = std::pair<Channel*, Channel*>;
  using RouteMap = std::map<ChannelPair, SwitchRoute>;

  RouteTable() = default;
  ~RouteTable();
  RouteTable(const RouteTable&) = delete;
  RouteTable& operator=(const RouteTable&) = delete;

  ChannelMap& Channels() { return channels_; }
  ConnectionList& Connections() { return connections_; }
  MultiwireChannelMap& MultiwireChannels() { return multiwireChannels_; }
  MultiwireConnectionList& MultiwireConnections() { return multiwireConnections_; }
  const ChannelMap& Channels() const { return channels_; }
  const ConnectionList& Connections() const { return connections_; }
  const MultiwireChannelMap& MultiwireChannels() const { return multiwireChannels_; }
  const MultiwireConnectionList& MultiwireConnections() const { return multiwireConnections_; }
  const RouteMap& Routes() const { return routes_; }
  // The search, which also holds the marks that record the routes.
  RouteSearch& Search() { return search_; }
  const RouteSearch& Search() const { return search_; }

  // The channel of that exact name: multiwire channels first, then single ones; null when none.
  Channel* FindChannel(std::string_view name) const;
  // One exclude list holds both channels.
  bool IsExcluded(const Channel* first, const Channel* second) const;

  // Path capability (kPathAvailable ... kPathChannelNotAvailable).
  [[nodiscard]] std::int32_t CanConnect(Channel* first, Channel* second);
  [[nodiscard]] std::int32_t Connect(Channel* first, Channel* second, RelayImages& images);
  [[nodiscard]] std::int32_t ExternalConnection(Channel* first, Channel* second);
  [[nodiscard]] std::int32_t SetPath(std::span<Channel* const> channelList, RelayImages& images);
  [[nodiscard]] std::int32_t Disconnect(Channel* first, Channel* second, RelayImages& images);
  // Releases every route; a route whose release fails stays recorded.
  [[nodiscard]] std::int32_t DisconnectAll(RelayImages& images);
  // outList receives the route's channels, far end first.
  [[nodiscard]] std::int32_t GetPath(Channel* first, Channel* second,
                                     std::vector<Channel*>& outList);
  [[nodiscard]] std::int32_t AddExcludeList(const std::string& name,
                                            std::span<Channel* const> channelList);
  [[nodiscard]] std::int32_t RemoveExcludeList(const std::string& name);
  // Appends the names of the multiwire channel's present wires, in wire-slot order.
  [[nodiscard]] std::int32_t GetSubchannels(std::string_view name,
                                            std::vector<std::string>& outNames) const;

  // Deletes the whole graph.
  void Clear();
  // Back to the built topology: routes forgotten (relay images untouched), exclude lists and
  // external connections removed, owners and search marks cleared.
  void Reset();

 private:
  RouteMap::iterator FindRoute(Channel* first, Channel* second);
  // The checks every new route or external connection passes: 0 or the first failure.
  [[nodiscard]] std::int32_t CheckEnds(std::span<Channel* const> joined) const;
  // Whether joining the channels would connect two different source channels, counting every
  // channel already tied to them by routes and external connections.
  bool JoinsTwoSources(std::span<Channel* const> joined) const;
  // The single wires tied to a channel through routes and external connections, its own included.
  std::vector<const BaseChannel*> TiedWires(const Channel* seed) const;
  // Removes every external connection; those a route still holds are handed back, detached from
  // the table but not yet destroyed.
  std::vector<std::unique_ptr<DummyConnection>> RemoveExternalConnections();

  ChannelMap channels_;
  ConnectionList connections_;
  MultiwireChannelMap multiwireChannels_;
  MultiwireConnectionList multiwireConnections_;
  RouteMap routes_;
  std::map<ChannelPair, std::unique_ptr<DummyConnection>> externalConnections_;
  std::map<std::string, std::set<const Channel*>, std::less<>> excludeLists_;
  RouteSearch search_;
};

}  // namespace path
