// The baseline of the route benchmarks: a route table's graph copied into an adjacency list in
// contiguous storage, and a plain breadth-first search over it with the same hop rule as the
// route search (configuration channels may be passed through, other channels only reached).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "libzelk/path/route_table.h"

// Node i's neighbours are edges[offsets[i] .. offsets[i + 1]).
struct AdjacencyGraph {
  std::vector<int> offsets;
  std::vector<int> edges;
  std::vector<char> hop;  // configuration channel: may be passed through
  std::map<const path::Channel*, int> index;

  explicit AdjacencyGraph(const path::RouteTable& table) {
    for (const auto& [name, channel] : table.Channels()) {
      index.emplace(channel.get(), static_cast<int>(index.size()));
      hop.push_back(channel->IsEndpointAllowed() ? 0 : 1);
    }
    std::vector<std::vector<int>> lists(index.size());
    for (const auto& connection : table.Connections()) {
      const int a = index.at(connection->GetCommon());
      const int b = index.at(connection->GetThrow(0));
      lists[static_cast<std::size_t>(a)].push_back(b);
      lists[static_cast<std::size_t>(b)].push_back(a);
    }
    offsets.push_back(0);
    for (const auto& list : lists) {
      edges.insert(edges.end(), list.begin(), list.end());
      offsets.push_back(static_cast<int>(edges.size()));
    }
  }
};

// Breadth-first search with generation-stamped visits and a reused queue.
class PlainSearch {
 public:
  explicit PlainSearch(const AdjacencyGraph& graph)
      : graph_(graph), seen_(graph.hop.size(), 0), parent_(graph.hop.size(), -1) {
    queue_.reserve(graph.hop.size());
  }

  bool Find(int start, int target) {
    ++generation_;
    queue_.clear();
    queue_.push_back(start);
    seen_[static_cast<std::size_t>(start)] = generation_;
    for (std::size_t head = 0; head < queue_.size(); ++head) {
      const int node = queue_[head];
      for (int e = graph_.offsets[static_cast<std::size_t>(node)];
           e < graph_.offsets[static_cast<std::size_t>(node) + 1]; ++e) {
        const int next = graph_.edges[static_cast<std::size_t>(e)];
        const auto n = static_cast<std::size_t>(next);
        if (seen_[n] == generation_) continue;
        seen_[n] = generation_;
        parent_[n] = node;
        if (next == target) return true;
        if (graph_.hop[n]) queue_.push_back(next);
      }
    }
    return false;
  }

 private:
  const AdjacencyGraph& graph_;
  std::vector<std::uint32_t> seen_;
  std::vector<int> parent_;
  std::vector<int> queue_;
  std::uint32_t generation_ = 0;
};
