// Request/reply round trips through the transport against the simulated instrument, next to the
// same bytes exchanged by a minimal blocking raw-socket client in the same run, and a pipelined
// batch of module-type requests to all 255 nodes of a mainframe. Prints the transport's time per
// round trip over the raw client's at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/raw_client.h"
#include "bench/sim_instrument.h"
#include "bench/timing_reporter.h"
#include "libzelk/net/net.h"

namespace {

constexpr std::uint32_t kModuleType = 0x7FFF0003;
constexpr std::uint8_t kNode = 3;

void BM_TransportRoundTrip(benchmark::State& state) {
  NetClient* client = OpenSimClient(kNode, 1);
  if (client == nullptr) {
    state.SkipWithError("cannot connect");
    return;
  }
  for (auto _ : state) {
    std::int32_t node = 0, status = -1, type = -1;
    (void)net_send_operation(client, 0, kModuleType, "");
    if (net_receive_operation(client, &node, ~kModuleType, "%4 %4", &status, &type) != 2) {
      state.SkipWithError("round trip failed");
      break;
    }
    benchmark::DoNotOptimize(type);
  }
  (void)net_close(client);
}
BENCHMARK(BM_TransportRoundTrip)->UseRealTime();

// The same exchange without the transport: one blocking write of the 16 request bytes, reads until
// the 24 reply bytes are in, and only the tag arithmetic the instrument insists on.
void BM_RawRoundTrip(benchmark::State& state) {
  const int fd = RawConnect(SimInstrument::Get().address());
  if (fd < 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::uint8_t reply[24];
  std::uint16_t frames = 0;
  for (auto _ : state) {
    if (!RawQuery(fd, kNode, kModuleType, &frames, reply, sizeof reply) ||
        reply[0] != net_protocol::kFrameMagic) {
      state.SkipWithError("round trip failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  ::close(fd);
}
BENCHMARK(BM_RawRoundTrip)->UseRealTime();

// Module type of every node: 255 requests queued, then 255 replies read in order.
void BM_TransportPipelined255(benchmark::State& state) {
  NetClient* client = OpenSimClient(0, 255);
  if (client == nullptr) {
    state.SkipWithError("cannot connect");
    return;
  }
  for (auto _ : state) {
    for (std::int32_t node = 0; node < 255; ++node)
      (void)net_send_operation(client, node, kModuleType, "");
    for (std::int32_t node = 0; node < 255; ++node) {
      std::int32_t asked = node, status = -1, type = -1;
      if (net_receive_operation(client, &asked, ~kModuleType, "%4 %4", &status, &type) != 2) {
        state.SkipWithError("reply failed");
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 255);
  (void)net_close(client);
}
BENCHMARK(BM_TransportPipelined255)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Prints the round trip through the transport against the raw socket's, both from this run.
void PrintRatio(const TimingReporter& reporter) {
  const double transport = reporter.Time("BM_TransportRoundTrip/real_time");
  const double raw = reporter.Time("BM_RawRoundTrip/real_time");
  if (transport > 0 && raw > 0) {
    std::printf("round trip: transport %.0f ns, raw socket %.0f ns, ratio %.2f\n", transport, raw,
                transport / raw);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatio); }
