// Route search on a large topology: matrices of 8 configuration rows by 64 columns, each row joined
// to the same row of the next matrix by a bus relay. Measures connect plus disconnect through the
// route table, the capability test (search alone), and a plain breadth-first search over an
// adjacency list of the same graph with the same hop rule, then prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/plain_bfs.h"
#include "bench/timing_reporter.h"
#include "libzelk/path/route_table.h"

namespace {

constexpr int kRows = 8;
constexpr int kColumns = 64;

std::string ColumnName(int matrix, int column) {
  return std::to_string(matrix) + "!C" + std::to_string(column);
}

std::string RowName(int matrix, int row) {
  return std::to_string(matrix) + "!R" + std::to_string(row);
}

struct Topology {
  path::RouteTable table;
  path::RelayImages images;
  int matrices = 0;

  explicit Topology(int count) : images(static_cast<std::size_t>(count)), matrices(count) {
    for (int m = 0; m < count; ++m) {
      for (int c = 0; c < kColumns; ++c) {
        auto* column = Channel(ColumnName(m, c));
        column->InitEndpointAllowed(true);
        column->SetScanEndpointAllowed(true);
      }
      for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
          Relay(RowName(m, r), ColumnName(m, c), r * kColumns + c, m);
        }
        if (m + 1 < count) Relay(RowName(m, r), RowName(m + 1, r), kRows * kColumns + r, m);
      }
    }
    for (auto& [name, channel] : table.Channels()) channel->FinalizeConnections(true);
  }

  path::BaseChannel* Channel(const std::string& name) {
    auto& slot = table.Channels()[name];
    if (!slot) slot = std::make_unique<path::BaseChannel>(name);
    return slot.get();
  }

  void Relay(const std::string& common, const std::string& to, int bit, int slot) {
    auto pole = std::make_unique<path::BaseConnection>(1);
    pole->SetName(std::to_string(slot) + "!K" + std::to_string(bit));
    pole->SetModuleIndex(slot);
    pole->SetCommon(Channel(common));
    pole->SetThrow(0, Channel(to));
    pole->SetThrowBits(0, bit, true, false);
    path::Connection* self = pole.get();
    pole->SetSiblings({&self, 1});
    Channel(common)->AddConnection(pole.get());
    Channel(to)->AddConnection(pole.get());
    table.Connections().push_back(std::move(pole));
  }

  // Column pairs from the first matrix to the last, varied so that searches differ.
  std::pair<path::Channel*, path::Channel*> Pair(std::int64_t i) const {
    const int from = static_cast<int>(i % kColumns);
    const int to = static_cast<int>((i * 7 + 3) % kColumns);
    return {table.FindChannel(ColumnName(0, from)),
            table.FindChannel(ColumnName(matrices - 1, to))};
  }
};

void BM_ConnectDisconnect(benchmark::State& state) {
  Topology topology(static_cast<int>(state.range(0)));
  std::int64_t i = 0;
  for (auto _ : state) {
    auto [a, b] = topology.Pair(i++);
    if (topology.table.Connect(a, b, topology.images) != 0) state.SkipWithError("no route");
    if (topology.table.Disconnect(a, b, topology.images) != 0) state.SkipWithError("no release");
  }
  state.counters["channels"] = static_cast<double>(topology.table.Channels().size());
  state.counters["connections"] = static_cast<double>(topology.table.Connections().size());
}

void BM_RouteSearch(benchmark::State& state) {
  Topology topology(static_cast<int>(state.range(0)));
  std::int64_t i = 0;
  for (auto _ : state) {
    auto [a, b] = topology.Pair(i++);
    benchmark::DoNotOptimize(topology.table.CanConnect(a, b));
  }
}

void BM_PlainBfs(benchmark::State& state) {
  Topology topology(static_cast<int>(state.range(0)));
  AdjacencyGraph graph(topology.table);
  PlainSearch search(graph);
  std::int64_t i = 0;
  for (auto _ : state) {
    auto [a, b] = topology.Pair(i++);
    if (!search.Find(graph.index.at(a), graph.index.at(b))) state.SkipWithError("no route");
  }
}

BENCHMARK(BM_ConnectDisconnect)->Arg(4)->Arg(16);
BENCHMARK(BM_RouteSearch)->Arg(4)->Arg(16);
BENCHMARK(BM_PlainBfs)->Arg(4)->Arg(16);

// Keeps each run's time per iteration so the ratios can be printed after the table.
// Prints, per topology size, the route search and a connect with its disconnect against the plain
// breadth-first search over the same graph, all measured in this run.
void PrintRatios(const TimingReporter& reporter) {
  for (const char* size : {"4", "16"}) {
    const std::string suffix = std::string("/") + size;
    const double bfs = reporter.Time("BM_PlainBfs" + suffix);
    if (bfs <= 0) continue;
    std::printf("%s matrices: search / plain BFS = %.2f, connect+disconnect / plain BFS = %.2f\n",
                size, reporter.Time("BM_RouteSearch" + suffix) / bfs,
                reporter.Time("BM_ConnectDisconnect" + suffix) / bfs);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatios); }
