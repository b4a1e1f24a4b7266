// What the IVI-C layer adds to one instrument exchange: ZELKScanner_GetAttributeViReal64 of the
// DMM range (a property read from the instrument on every get) through libzelkscanner.so, next to
// the same request through the transport client used directly and through a minimal raw-socket
// client, all against one simulated mainframe, measured in turns in the same run. The IVI-C call is
// checked to send exactly one request. Prints the IVI-C time over each baseline's (the median of
// the repetitions' ratios, and their range), the three times per call, and the driver's own time
// per IVI-C call when no exchange is made.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <string>

#include "bench/raw_client.h"
#include "bench/side_by_side.h"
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

// The three roads to the DMM range, in turns; per call, the time of each.
void BM_GetDmmRange(benchmark::State& state) {
  constexpr int kCalls = 20;
  std::string resource = SimInstrument::Get().resource();
  ViSession vi = 0;
  NetClient* client = OpenSimClient(kDmmNode, 1);
  const int fd = RawConnect(SimInstrument::Get().address());
  if (ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE,
                                  "QueryInstrumentStatus=false", &vi) != VI_SUCCESS ||
      client == nullptr || fd < 0) {
    state.SkipWithError("cannot open a session or connect");
  } else {
    // The IVI-C road sends one request per call and nothing else.
    SimInstrument::Get().simulator().ClearRequests();
    bool one_each = true;
    for (int i = 0; i < kCalls && one_each; ++i) {
      ViReal64 range = 0;
      one_each = ZELKScanner_GetAttributeViReal64(vi, "", ZELKSCANNER_ATTR_DMM_RANGE, &range) ==
                 VI_SUCCESS;
    }
    if (!one_each || RangeRequests() != static_cast<std::size_t>(kCalls)) {
      state.SkipWithError("not one request per IVI-C call");
    }

    std::uint16_t frames = 0;
    SideBySide sides;
    sides.Add("ivic", [&]() -> std::int64_t {
      for (int i = 0; i < kCalls; ++i) {
        ViReal64 range = 0;
        if (ZELKScanner_GetAttributeViReal64(vi, "", ZELKSCANNER_ATTR_DMM_RANGE, &range) !=
            VI_SUCCESS) {
          return -1;
        }
        benchmark::DoNotOptimize(range);
      }
      return kCalls;
    });
    sides.Add("transport", [&]() -> std::int64_t {
      for (int i = 0; i < kCalls; ++i) {
        std::int32_t node = 0, status = -1;
        double range = 0;
        (void)net_send_operation(client, 0, kGetRange, "");  // a failed send fails the receive
        if (net_receive_operation(client, &node, ~kGetRange, "%4 %8", &status, &range) != 2 ||
            status != 0) {
          return -1;
        }
        benchmark::DoNotOptimize(range);
      }
      return kCalls;
    });
    // The request's header and end frames, then the reply's header frame and its payload frame
    // "%4 %8" (status, range).
    sides.Add("raw", [&]() -> std::int64_t {
      std::uint8_t reply[12 + 4 + 12];
      for (int i = 0; i < kCalls; ++i) {
        if (!RawQuery(fd, kDmmNode, kGetRange, &frames, reply, sizeof reply) ||
            BigEndian32(reply + 16) != 0) {
          return -1;
        }
        const double range = std::bit_cast<double>(std::uint64_t{BigEndian32(reply + 20)} << 32 |
                                                   BigEndian32(reply + 24));
        benchmark::DoNotOptimize(range);
      }
      return kCalls;
    });
    if (!state.error_occurred()) sides.Run(state);
  }
  if (vi != 0) (void)ZELKScanner_close(vi);
  if (client != nullptr) (void)net_close(client);
  if (fd >= 0) ::close(fd);
}
BENCHMARK(BM_GetDmmRange)
    ->Iterations(300)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

// The driver's own time per call, all layers and no exchange: an attribute the driver answers
// from its state (range checking), through libzelkscanner.so.
void BM_IviCWithoutExchange(benchmark::State& state) {
  std::string resource = SimInstrument::Get().resource();
  ViSession vi = 0;
  if (ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE,
                                  "QueryInstrumentStatus=false", &vi) != VI_SUCCESS) {
    state.SkipWithError("cannot open a session");
    return;
  }
  for (auto _ : state) {
    ViBoolean on = VI_FALSE;
    if (ZELKScanner_GetAttributeViBoolean(vi, "", ZELKSCANNER_ATTR_RANGE_CHECK, &on) !=
        VI_SUCCESS) {
      state.SkipWithError("get failed");
      break;
    }
    benchmark::DoNotOptimize(on);
  }
  (void)ZELKScanner_close(vi);
}
BENCHMARK(BM_IviCWithoutExchange)->Repetitions(kRepetitions);

// The IVI-C time per call over each baseline's, the median of the repetitions.
void PrintRatios(const TimingReporter& reporter) {
  PrintSpread("DMM range get: IVI-C/transport, time per call",
              reporter.Ratios("BM_GetDmmRange", "transport", "ivic"), " (goal <= 1.05)");
  PrintSpread("DMM range get: IVI-C/raw socket, time per call",
              reporter.Ratios("BM_GetDmmRange", "raw", "ivic"), " (goal <= 1.10)");
  const Spread ivic = SpreadOf(reporter.Counters("BM_GetDmmRange", "ivic"));
  const Spread transport = SpreadOf(reporter.Counters("BM_GetDmmRange", "transport"));
  const Spread raw = SpreadOf(reporter.Counters("BM_GetDmmRange", "raw"));
  if (ivic.median > 0 && transport.median > 0 && raw.median > 0) {
    std::printf("median per call: IVI-C %.0f ns, transport %.0f ns, raw socket %.0f ns\n",
                1e9 / ivic.median, 1e9 / transport.median, 1e9 / raw.median);
  }
  const double own = reporter.Time("BM_IviCWithoutExchange");
  if (own > 0) std::printf("IVI-C call without an exchange, median: %.0f ns\n", own);
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatios); }
