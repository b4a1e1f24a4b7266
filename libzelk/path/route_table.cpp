/*
 * Keeps a switch graph's routes, declared external wires and exclude lists, and decides which
 * channels may be joined. A new route or external connection passes CheckEnds first, which weighs
 * the wires already tied to each channel as well as the two ends; the search then claims the
 * relays in the caller's images, and the route is recorded only once that succeeded. Every stored
 * pair is looked up in both orders, since it is kept in one. Routes and external connections hold
 * raw channel pointers, so teardown drops them before the channels they point to.
 */
#include "libzelk/path/route_table.h"

#include <algorithm>

namespace path {

namespace {

bool Contains(const std::vector<const BaseChannel*>& set, const BaseChannel* channel) {
  return std::find(set.begin(), set.end(), channel) != set.end();
}

// The single wires a channel stands for: itself, or a multiwire channel's present wires.
template <typename Visit>
void ForEachWire(const Channel* channel, Visit&& visit) {
  // A null or otherwise typed channel fails both casts and visits nothing. A multiwire channel may
  // have empty wire slots, which are skipped so that a visitor can dereference its wire without a
  // test.
  if (const auto* single = dynamic_cast<const BaseChannel*>(channel)) {
    visit(single);
  } else if (const auto* multi = dynamic_cast<const MetaChannel*>(channel)) {
    for (const BaseChannel* wire : multi->GetWires()) {
      if (wire != nullptr) visit(wire);
    }
  }
}

bool HasNull(std::span<Channel* const> channels) {
  return std::ranges::any_of(channels, [](const Channel* c) { return c == nullptr; });
}

}  // namespace

// Clear runs while all members are still alive, so external connections are taken off their
// channels before any channel is destroyed. Implicit member destruction alone would not do that
// detaching.
RouteTable::~RouteTable() { Clear(); }

Channel* RouteTable::FindChannel(std::string_view name) const {
  // Multiwire names are searched first, so they win should the same name be in both maps.
  if (const auto it = multiwireChannels_.find(name); it != multiwireChannels_.end()) {
    return it->second.get();
  }
  if (const auto it = channels_.find(name); it != channels_.end()) return it->second.get();
  return nullptr;
}

bool RouteTable::IsExcluded(const Channel* first, const Channel* second) const {
  // Both channels must be in the same list; membership in two different lists excludes nothing.
  // Channels are compared by identity, not by name or by the wires they stand for.
  return std::ranges::any_of(excludeLists_, [&](const auto& entry) {
    return entry.second.contains(first) && entry.second.contains(second);
  });
}

RouteTable::RouteMap::iterator RouteTable::FindRoute(Channel* first, Channel* second) {
  // Pairs are ordered by pointer value, so {a, b} and {b, a} are different keys. The second lookup
  // makes a route found from either end, and the callers rely on this to keep one pair from being
  // recorded twice.
  auto it = routes_.find({first, second});
  if (it == routes_.end()) it = routes_.find({second, first});
  return it;
}

std::vector<const BaseChannel*> RouteTable::TiedWires(const Channel* seed) const {
  // Grown until no route or external connection adds a wire.
  std::vector<const BaseChannel*> net;
  auto add = [&net](const Channel* channel) {
    bool grew = false;
    ForEachWire(channel, [&](const BaseChannel* wire) {
      if (!Contains(net, wire)) {
        net.push_back(wire);
        grew = true;
      }
    });
    return grew;
  };
  auto touches = [&net](const Channel* channel) {
    bool found = false;
    ForEachWire(channel, [&](const BaseChannel* wire) { found = found || Contains(net, wire); });
    return found;
  };
  // The seed's own wires start the net, so the result holds them even when nothing is tied to the
  // channel.
  add(seed);
  // One pass is not enough because the maps are ordered by pointer, not by adjacency. With seed A
  // and the routes B-C and A-B visited in that order, the first pass adds B, the second adds C,
  // and the third adds nothing and ends the loop. Each further pass needs a new wire and add
  // refuses duplicates, so the loop ends.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pair, route] : routes_) {
      if (std::ranges::none_of(route.channels, touches)) continue;
      // add must stand left of the || operator: the other way round, the first growth would
      // short-circuit the remaining calls and leave their wires out of this pass. All channels of
      // a touched route join the net, the intermediate ones included.
      for (const Channel* channel : route.channels) grew = add(channel) || grew;
    }
    for (const auto& [pair, connection] : externalConnections_) {
      if (!touches(pair.first) && !touches(pair.second)) continue;
      grew = add(pair.first) || grew;
      grew = add(pair.second) || grew;
    }
  }
  return net;
}

bool RouteTable::JoinsTwoSources(std::span<Channel* const> joined) const {
  // Each joined channel brings the net it is already tied to; two different nets that each hold a
  // source must not be joined.
  std::vector<std::vector<const BaseChannel*>> nets;
  int netsWithSource = 0;
  for (const Channel* channel : joined) {
    bool known = false;
    ForEachWire(channel, [&](const BaseChannel* wire) {
      known =
          known || std::ranges::any_of(nets, [wire](const auto& n) { return Contains(n, wire); });
    });
    // A channel already in a collected net brings no new one, so its source is not counted twice.
    // Joining S1 to a channel already routed to S1 gives one net with a source and is no conflict;
    // if that channel is routed to S2 instead, the two nets give a count of 2 and the join is
    // refused.
    if (known) continue;
    nets.push_back(TiedWires(channel));
    if (std::ranges::any_of(nets.back(), [](const BaseChannel* w) { return w->IsSource(); })) {
      ++netsWithSource;
    }
  }
  return netsWithSource > 1;
}

std::int32_t RouteTable::CheckEnds(std::span<Channel* const> joined) const {
  // The callers have already ruled out an empty list and null channels, as front, back and the
  // calls below need. A list of one channel has the same front and back and so ends as
  // kErrChannelToItself.
  Channel* first = joined.front();
  Channel* second = joined.back();
  if (first == second) return kErrChannelToItself;
  // Only the two ends need endpoint permission; channels in the middle of an explicit path are not
  // asked, though they do count in the source check below.
  if (!first->IsEndpointAllowed() || !second->IsEndpointAllowed()) {
    return kErrConfigurationChannelEndpoint;
  }
  // The direct test of the ends is not redundant: two sources that already share one net count as
  // a single net in JoinsTwoSources, which would then answer false.
  if ((first->IsSource() && second->IsSource()) || JoinsTwoSources(joined)) {
    return kErrSourceConflict;
  }
  if (IsExcluded(first, second)) return kErrExcludeListViolated;
  return kSuccess;
}

std::int32_t RouteTable::CanConnect(Channel* first, Channel* second) {
  if (first == nullptr || second == nullptr || first == second) return kPathUnsupported;
  if (!first->IsEndpointAllowed() || !second->IsEndpointAllowed()) return kPathChannelNotAvailable;
  Channel* const ends[] = {first, second};
  if ((first->IsSource() && second->IsSource()) || JoinsTwoSources(ends)) {
    return kPathSourceConflict;
  }
  // The order of the tests decides the answer when several apply. Ends that are routed and were
  // later put on an exclude list answer kPathUnsupported, not kPathExists.
  if (IsExcluded(first, second)) return kPathUnsupported;
  if (FindRoute(first, second) != routes_.end()) return kPathExists;
  return search_.RouteExists(first, second) ? kPathAvailable : kPathUnsupported;
}

std::int32_t RouteTable::Connect(Channel* first, Channel* second, RelayImages& images) {
  if (first == nullptr || second == nullptr) return kErrUnknownChannelName;
  Channel* const ends[] = {first, second};
  if (const std::int32_t status = CheckEnds(ends); status != kSuccess) return status;
  if (FindRoute(first, second) != routes_.end()) return kErrPathExists;
  SwitchRoute route;
  route.channels = {first, second};
  // The route is still local here, so a failed search leaves the table without a record of it.
  if (!search_.ConnectChannels(images, route)) return kErrNoPathFound;
  routes_.emplace(ChannelPair{first, second}, std::move(route));
  return kSuccess;
}

std::int32_t RouteTable::ExternalConnection(Channel* first, Channel* second) {
  if (first == nullptr || second == nullptr) return kErrUnknownChannelName;
  Channel* const ends[] = {first, second};
  if (const std::int32_t status = CheckEnds(ends); status != kSuccess) return status;
  // Only external connections are compared, so an existing route between the same ends does not
  // count as a duplicate here.
  if (externalConnections_.contains({first, second}) ||
      externalConnections_.contains({second, first})) {
    return kErrPathExists;
  }
  auto connection = AddExternalConnection(first, second);
  if (connection == nullptr) return kErrNoPathFound;
  externalConnections_.emplace(ChannelPair{first, second}, std::move(connection));
  return kSuccess;
}

std::int32_t RouteTable::SetPath(std::span<Channel* const> channelList, RelayImages& images) {
  if (channelList.empty()) return kErrEmptyPathList;
  if (HasNull(channelList)) return kErrUnknownChannelName;
  if (const std::int32_t status = CheckEnds(channelList); status != kSuccess) return status;
  Channel* first = channelList.front();
  Channel* last = channelList.back();
  // A route is keyed by its ends alone: a second path between the same two channels is refused
  // even when it runs through other channels.
  if (FindRoute(first, last) != routes_.end()) return kErrPathExists;
  SwitchRoute route;
  route.channels.assign(channelList.begin(), channelList.end());
  if (!search_.ExplicitPathConnect(images, route)) return kErrInvalidPathLeg;
  routes_.emplace(ChannelPair{first, last}, std::move(route));
  return kSuccess;
}

std::int32_t RouteTable::Disconnect(Channel* first, Channel* second, RelayImages& images) {
  // Null ends need no test of their own: no route is ever recorded with one, so the lookup simply
  // finds nothing.
  const auto it = FindRoute(first, second);
  if (it == routes_.end()) return kErrNoExplicitPath;
  // The record goes only after the release succeeded; otherwise it stays and the disconnect can be
  // tried again.
  if (!search_.ReleaseRoute(images, it->second)) return kErrNoPathFound;
  routes_.erase(it);
  return kSuccess;
}

std::int32_t RouteTable::DisconnectAll(RelayImages& images) {
  std::int32_t status = kSuccess;
  for (auto it = routes_.begin(); it != routes_.end();) {
    if (search_.ReleaseRoute(images, it->second)) {
      it = routes_.erase(it);
    } else {
      status = kErrNoPathFound;  // the route keeps its relays, so it stays on record
      ++it;
    }
  }
  return status;
}

std::int32_t RouteTable::GetPath(Channel* first, Channel* second, std::vector<Channel*>& outList) {
  const auto it = FindRoute(first, second);
  if (it == routes_.end()) return kErrNoExplicitPath;
  // Filled locally first, so the caller's list is left as it was on failure.
  std::vector<Channel*> list;
  if (!search_.RouteToChannelList(it->second, list)) return kErrNoPathFound;
  outList = std::move(list);
  return kSuccess;
}

std::int32_t RouteTable::AddExcludeList(const std::string& name,
                                        std::span<Channel* const> channelList) {
  if (excludeLists_.contains(name)) return kErrDuplicateExcludeList;
  // Nulls are dropped and duplicates collapse in the set. A list left with fewer than two members
  // is still stored under its name but blocks no pair, since CheckEnds has refused equal ends
  // before.
  std::set<const Channel*> members;
  for (const Channel* channel : channelList) {
    if (channel != nullptr) members.insert(channel);
  }
  excludeLists_.emplace(name, std::move(members));
  return kSuccess;
}

std::int32_t RouteTable::RemoveExcludeList(const std::string& name) {
  return excludeLists_.erase(name) == 0 ? kErrUnknownExcludeList : kSuccess;
}

std::int32_t RouteTable::GetSubchannels(std::string_view name,
                                        std::vector<std::string>& outNames) const {
  const auto it = multiwireChannels_.find(name);
  if (it == multiwireChannels_.end()) return kErrUnknownChannelName;
  for (const BaseChannel* wire : it->second->GetWires()) {
    if (wire != nullptr) outNames.push_back(wire->GetName());
  }
  return kSuccess;
}

std::vector<std::unique_ptr<DummyConnection>> RouteTable::RemoveExternalConnections() {
  std::vector<std::unique_ptr<DummyConnection>> held;
  for (auto& [pair, connection] : externalConnections_) {
    // The search drops its reference while the connection still exists. One that cannot be removed
    // yet is moved out, because the clear below destroys whatever the map still owns.
    search_.Forget(connection.get());
    if (!RemoveExternalConnection(connection)) held.push_back(std::move(connection));
  }
  externalConnections_.clear();
  return held;
}

void RouteTable::Reset() {
  routes_.clear();
  excludeLists_.clear();
  // A wire that a route still held stays listed on its channels until they return to their built
  // lists below; only then is it destroyed.
  auto held = RemoveExternalConnections();
  for (auto& [name, channel] : multiwireChannels_) channel->Reset();
  for (auto& connection : multiwireConnections_) connection->Reset();
  for (auto& [name, channel] : channels_) channel->Reset();
  for (auto& connection : connections_) connection->Reset();
  search_.ResetMarks();
}

void RouteTable::Clear() {
  routes_.clear();
  excludeLists_.clear();
  // The held wires live until this function returns, so they outlast the channels and connections
  // cleared below.
  auto held = RemoveExternalConnections();
  multiwireChannels_.clear();
  multiwireConnections_.clear();
  channels_.clear();
  connections_.clear();
  search_.Clear();
}

}  // namespace path
