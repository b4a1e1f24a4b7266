// Small routing graphs built by hand inside a route table, the way the topology builder fills it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "libzelk/path/route_table.h"

namespace test_graph {

// One throw of a relay pole: the channel it makes, its drive bit and polarity.
struct Throw {
  std::string channel;
  int bit = -1;
  bool activeHigh = true;
  bool normallyClosed = false;
};

class TestGraph {
 public:
  explicit TestGraph(int slots = 2) : images(static_cast<std::size_t>(slots)) {}

  path::RouteTable table;
  path::RelayImages images;

  // A channel by name, created as an internal node (a hop) when new.
  path::BaseChannel* Ch(const std::string& name) {
    auto& slot = table.Channels()[name];
    if (!slot) slot = std::make_unique<path::BaseChannel>(name);
    return slot.get();
  }
  // End-point channels, optionally sources.
  path::BaseChannel* End(const std::string& name, bool source = false) {
    path::BaseChannel* channel = Ch(name);
    channel->InitEndpointAllowed(true);
    channel->SetScanEndpointAllowed(true);
    channel->InitSource(source);
    return channel;
  }
  void Ends(std::initializer_list<std::string> names) {
    for (const auto& name : names) End(name);
  }

  // A relay pole: common (empty for none) and throws, writing into the image of slot.
  path::BaseConnection* Pole(const std::string& name, const std::string& common,
                             std::vector<Throw> throws, int slot = 0, bool combinable = false) {
    auto pole = std::make_unique<path::BaseConnection>(static_cast<int>(throws.size()));
    pole->SetName(name);
    pole->SetModuleIndex(slot);
    pole->SetThrowsCombinable(combinable);
    if (!common.empty()) {
      pole->SetCommon(Ch(common));
      Ch(common)->AddConnection(pole.get());
    }
    for (int i = 0; i < static_cast<int>(throws.size()); ++i) {
      pole->SetThrow(i, Ch(throws[i].channel));
      Ch(throws[i].channel)->AddConnection(pole.get());
      pole->SetThrowBits(i, throws[i].bit, throws[i].activeHigh, throws[i].normallyClosed);
    }
    path::BaseConnection* raw = pole.get();
    std::vector<path::Connection*> self{raw};
    raw->SetSiblings(self);
    table.Connections().push_back(std::move(pole));
    return raw;
  }
  // A single-throw relay between two channels on one drive bit.
  path::BaseConnection* Relay(const std::string& common, const std::string& to, int bit,
                              int slot = 0) {
    return Pole(common + "-" + to, common, {{to, bit}}, slot);
  }
  // Poles of one relay, holding one list as the topology builder makes them.
  static void Siblings(std::initializer_list<path::BaseConnection*> poles) {
    std::vector<path::Connection*> list(poles.begin(), poles.end());
    path::BaseConnection* first = *poles.begin();
    first->SetSiblings(list);
    for (auto* pole : poles) pole->ShareSiblings(*first);
  }

  // Records every channel's connection list as built.
  void Finish() {
    for (auto& [name, channel] : table.Channels()) channel->FinalizeConnections(true);
    for (auto& [name, channel] : table.MultiwireChannels()) channel->FinalizeConnections(true);
  }

  std::int32_t Connect(const std::string& a, const std::string& b) {
    return table.Connect(Find(a), Find(b), images);
  }
  std::int32_t Disconnect(const std::string& a, const std::string& b) {
    return table.Disconnect(Find(a), Find(b), images);
  }
  std::int32_t CanConnect(const std::string& a, const std::string& b) {
    return table.CanConnect(Find(a), Find(b));
  }
  std::int32_t SetPath(std::initializer_list<std::string> names) {
    std::vector<path::Channel*> list;
    for (const auto& name : names) list.push_back(Find(name));
    return table.SetPath(list, images);
  }
  // The route's channel names from start to far end; empty when there is no route.
  std::vector<std::string> Path(const std::string& a, const std::string& b) {
    std::vector<path::Channel*> list;
    if (table.GetPath(Find(a), Find(b), list) != 0) return {};
    std::vector<std::string> names;
    for (auto it = list.rbegin(); it != list.rend(); ++it) names.push_back((*it)->GetName());
    return names;
  }
  path::Channel* Find(const std::string& name) const { return table.FindChannel(name); }
  std::uint32_t Word(int slot, int index = 0) const {
    return images[static_cast<std::size_t>(slot)].GetWord(index);
  }
};

}  // namespace test_graph
