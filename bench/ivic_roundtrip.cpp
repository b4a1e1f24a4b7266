// What the IVI-C layer adds to one instrument exchange: ZELKScanner_GetAttributeViReal64 of the
// DMM range (a property read from the instrument on every get) through libzelkscanner.so, next to
// the same request through the transport client used directly and through a minimal raw-socket
// client, all against one simulated mainframe in the same run. Each IVI-C call is checked to have
// sent exactly one request. Prints the three times per call and the IVI-C time over each baseline.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <string>

#include "bench/raw_client.h"
#include "bench/sim_instrument.h"
#include "bench/timing_reporter.h"
#include "driver/ivic/ZELKScanner.h"
#include "libzelk/net/net.h"

namespace {

constexpr std::uint32_t kGetRange = 0x00020006;  // the DMM's range, read
constexpr std::uint8_t kDmmNode = 2;             // the default mainframe's DMM slot

std::size_t RangeRequests() {
  std::size_t count = 0;
  for (const sim::RecordedRequest& r : SimInstrument::Get().simulator().requests()) {
    if (r.code == kGetRange) ++count;
  }
  return count;
}

void BM_IviCGetDmmRange(benchmark::State& state) {
  std::string resource = "TCPIP::" + SimInstrument::Get().address() + "::INSTR";
  ViSession vi = 0;
  if (ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE,
                                  "QueryInstrumentStatus=false", &vi) != VI_SUCCESS) {
    state.SkipWithError("cannot open a session");
    return;
  }
  SimInstrument::Get().simulator().ClearRequests();
  for (auto _ : state) {
    ViReal64 range = 0;
    if (ZELKScanner_GetAttributeViReal64(vi, "", ZELKSCANNER_ATTR_DMM_RANGE, &range) !=
        VI_SUCCESS) {
      state.SkipWithError("get failed");
      break;
    }
    benchmark::DoNotOptimize(range);
  }
  if (RangeRequests() != static_cast<std::size_t>(state.iterations())) {
    state.SkipWithError("not one request per call");
  }
  (void)ZELKScanner_close(vi);
}
BENCHMARK(BM_IviCGetDmmRange)->UseRealTime();

void BM_TransportGetDmmRange(benchmark::State& state) {
  NetClient* client = OpenSimClient(kDmmNode, 1);
  if (client == nullptr) {
    state.SkipWithError("cannot connect");
    return;
  }
  for (auto _ : state) {
    std::int32_t node = 0, status = -1;
    double range = 0;
    (void)net_send_operation(client, 0, kGetRange, "");
    if (net_receive_operation(client, &node, ~kGetRange, "%4 %8", &status, &range) != 2 ||
        status != 0) {
      state.SkipWithError("round trip failed");
      break;
    }
    benchmark::DoNotOptimize(range);
  }
  (void)net_close(client);
}
BENCHMARK(BM_TransportGetDmmRange)->UseRealTime();

// The request's header and end frames, then the reply's header frame and its payload frame
// "%4 %8" (status, range).
void BM_RawGetDmmRange(benchmark::State& state) {
  const int fd = RawConnect(SimInstrument::Get().address());
  if (fd < 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::uint8_t reply[12 + 4 + 12];
  std::uint16_t frames = 0;
  for (auto _ : state) {
    if (!RawQuery(fd, kDmmNode, kGetRange, &frames, reply, sizeof reply) ||
        BigEndian32(reply + 16) != 0) {
      state.SkipWithError("round trip failed");
      break;
    }
    const double range = std::bit_cast<double>(std::uint64_t{BigEndian32(reply + 20)} << 32 |
                                               BigEndian32(reply + 24));
    benchmark::DoNotOptimize(range);
  }
  ::close(fd);
}
BENCHMARK(BM_RawGetDmmRange)->UseRealTime();

void PrintRatios(const TimingReporter& reporter) {
  const double ivic = reporter.Time("BM_IviCGetDmmRange/real_time");
  const double transport = reporter.Time("BM_TransportGetDmmRange/real_time");
  const double raw = reporter.Time("BM_RawGetDmmRange/real_time");
  if (ivic > 0 && transport > 0 && raw > 0) {
    std::printf("DMM range get: IVI-C %.0f ns, transport %.0f ns, raw socket %.0f ns\n", ivic,
                transport, raw);
    std::printf("ratio IVI-C / transport %.2f, IVI-C / raw socket %.2f\n", ivic / transport,
                ivic / raw);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatios); }
