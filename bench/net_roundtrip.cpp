// Request/reply round trips through the transport against the simulated instrument, next to the
// same bytes exchanged by a minimal blocking raw-socket client, and a pipelined batch of
// module-type requests to all 255 nodes of a mainframe, next to a raw client that writes the same
// 255 requests before it reads any reply; each pair measured in turns in the same run. Prints the
// transport's time over the raw client's for both, the median of the repetitions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/raw_client.h"
#include "bench/side_by_side.h"
#include "bench/sim_instrument.h"
#include "bench/timing_reporter.h"
#include "libzelk/net/net.h"

namespace {

constexpr std::uint32_t kModuleType = 0x7FFF0003;
constexpr std::uint8_t kNode = 3;

// One module-type query through the transport client; false when the exchange fails.
bool TransportQuery(NetClient* client) {
  std::int32_t node = 0, status = -1, type = -1;
  (void)net_send_operation(client, 0, kModuleType, "");  // a failed send fails the receive
  if (net_receive_operation(client, &node, ~kModuleType, "%4 %4", &status, &type) != 2) {
    return false;
  }
  benchmark::DoNotOptimize(type);
  return true;
}

// The transport's round trip and the raw client's, in turns: per call, the time of each.
void BM_RoundTrip(benchmark::State& state) {
  NetClient* client = OpenSimClient(kNode, 1);
  const int fd = RawConnect(SimInstrument::Get().address());
  if (client == nullptr || fd < 0) {
    state.SkipWithError("cannot connect");
  } else {
    constexpr int kCalls = 20;
    std::uint16_t frames = 0;
    SideBySide sides;
    sides.Add("transport", [&]() -> std::int64_t {
      for (int i = 0; i < kCalls; ++i) {
        if (!TransportQuery(client)) return -1;
      }
      return kCalls;
    });
    // The same exchange without the transport: one blocking write of the 16 request bytes, reads
    // until the 24 reply bytes are in, and only the tag arithmetic the instrument insists on.
    sides.Add("raw", [&]() -> std::int64_t {
      std::uint8_t reply[24];
      for (int i = 0; i < kCalls; ++i) {
        if (!RawQuery(fd, kNode, kModuleType, &frames, reply, sizeof reply) ||
            reply[0] != net_protocol::kFrameMagic) {
          return -1;
        }
        benchmark::DoNotOptimize(reply);
      }
      return kCalls;
    });
    sides.Run(state);
  }
  if (client != nullptr) (void)net_close(client);
  if (fd >= 0) ::close(fd);
}
BENCHMARK(BM_RoundTrip)->Iterations(400)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

// Module type of every node of a mainframe: 255 requests queued, then 255 replies read in order,
// through the transport; and the same 255 requests written by the raw client in one go before it
// reads any reply. A node that holds no module answers too (with its refusal), so every batch
// counts 255 replies on both sides.
void BM_Pipelined255(benchmark::State& state) {
  constexpr int kNodes = 255;
  NetClient* client = OpenSimClient(0, kNodes);
  const int fd = RawConnect(SimInstrument::Get().address());
  if (client == nullptr || fd < 0) {
    state.SkipWithError("cannot connect");
  } else {
    std::uint16_t frames = 0;
    std::vector<std::uint8_t> buffer;
    std::vector<std::int32_t> statuses;
    SideBySide sides;
    sides.Add("transport", [&]() -> std::int64_t {
      for (std::int32_t node = 0; node < kNodes; ++node) {
        (void)net_send_operation(client, node, kModuleType, "");  // a failed send fails below
      }
      for (std::int32_t node = 0; node < kNodes; ++node) {
        std::int32_t asked = node, status = -1, type = -1;
        if (net_receive_operation(client, &asked, ~kModuleType, "%4 %4", &status, &type) != 2) {
          return -1;
        }
      }
      return kNodes;
    });
    sides.Add("raw", [&]() -> std::int64_t {
      if (!RawPipelinedQueries(fd, 0, kNodes, kModuleType, &frames, buffer, statuses)) return -1;
      return kNodes;
    });
    sides.Run(state);
  }
  if (client != nullptr) (void)net_close(client);
  if (fd >= 0) ::close(fd);
}
BENCHMARK(BM_Pipelined255)
    ->Iterations(200)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

// Prints the time of the transport over the raw client's for the round trip and the batch, each
// the median of the repetitions' ratios.
void PrintRatios(const TimingReporter& reporter) {
  PrintSpread("round trip: transport/raw socket, time per call",
              reporter.Ratios("BM_RoundTrip", "raw", "transport"));
  PrintSpread("pipelined 255-node batch: transport/raw socket, time per batch",
              reporter.Ratios("BM_Pipelined255", "raw", "transport"), " (goal <= 1.2)");
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatios); }
