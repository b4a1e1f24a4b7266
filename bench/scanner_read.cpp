// A million scan readings out of the DMM's reading memory: through the scanner's Read (readings
// ordered by time stamp), and as the same chunks through a minimal raw-socket client that only
// splits the reply bytes into the three arrays, in turns against the simulated instrument. The
// memory is filled directly before each timed batch. Prints readings per second for both and the
// median and range of their ratio over the repetitions. Then reads of one reading each while a
// scan runs (one that waits for its arm, so that the memory holds only the readings put there):
// through the scanner's Read, one reading wanted per call, and as one-reading chunks through the
// raw client, in turns.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/raw_client.h"
#include "bench/side_by_side.h"
#include "bench/sim_instrument.h"
#include "bench/timing_reporter.h"
#include "libzelk/scanner/imp_scanner.h"

namespace {

constexpr std::int32_t kReadings = 1'000'000;
// The DMM's node in the default chassis, and the most readings one chunk of its memory holds.
constexpr std::uint8_t kDmmNode = 2;
constexpr std::uint16_t kChunk = 2000;

// The scanner on the simulated mainframe.
class Scanner {
 public:
  static Scanner& Get() {
    static Scanner scanner;
    return scanner;
  }
  bool ok() const { return ok_; }
  ImpScanner& scanner() { return scanner_; }

 private:
  Scanner() {
    try {
      ok_ = scanner_.Initialize("TCPIP::" + SimInstrument::Get().address() + "::INSTR", false, true,
                                "") >= 0;
    } catch (const ZELKException& e) {
      std::fprintf(stderr, "scanner: %s\n", e.GetMessage().c_str());
    }
  }
  ImpScanner scanner_;
  bool ok_ = false;
};

// The scanner's Read of `count` readings into the vectors: false when it fails or brings another
// count.
bool ScannerReads(ImpScanner& scanner, std::int32_t count, std::vector<double>& readings,
                  std::vector<double>& seconds, std::vector<double>& fractions) {
  std::int32_t status = -1;
  try {
    status = scanner.Read(10000, count, &readings, &seconds, &fractions);
  } catch (const ZELKException&) {
  }
  return status >= 0 && readings.size() == static_cast<std::size_t>(count);
}

// The scanner's Read and the raw client in turns, each after the memory was filled anew (untimed):
// readings per second of each, the median of a repetition's batches.
void BM_ReadMillion(benchmark::State& state) {
  Scanner& scanner = Scanner::Get();
  const int fd = RawConnect(SimInstrument::Get().address());
  if (!scanner.ok() || fd < 0) {
    state.SkipWithError("cannot bring the scanner up or connect");
    if (fd >= 0) ::close(fd);
    return;
  }
  std::uint16_t frames = 0;
  const auto fill = Refilled(kDmmNode, kReadings);
  SideBySide sides;
  sides.Add(
      "scanner",
      [&scanner]() -> std::int64_t {
        std::vector<double> readings, seconds, fractions;
        const bool ok = ScannerReads(scanner.scanner(), kReadings, readings, seconds, fractions);
        benchmark::DoNotOptimize(fractions.data());
        return ok ? kReadings : -1;
      },
      fill);
  sides.Add(
      "raw",
      [fd, &frames]() -> std::int64_t {
        std::vector<double> readings, seconds, fractions;
        const bool ok =
            RawReadReadings(fd, kDmmNode, kReadings, kChunk, &frames, readings, seconds, fractions);
        benchmark::DoNotOptimize(fractions.data());
        return ok ? kReadings : -1;
      },
      fill);
  sides.Run(state);
  ::close(fd);
}
BENCHMARK(BM_ReadMillion)->Iterations(8)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

// Starts a scan on the scanner that waits for a software arm, so that its engines run and its DMM
// takes no reading; false when it cannot.
bool StartWaitingScan(ImpScanner& scanner) {
  constexpr std::int32_t kSoftware = 3;
  try {
    ImpScannerState& state = scanner.GetScannerState();
    (void)state.GetDmm().put_Function(1);
    if (!state.GetDmmConfiguration().Exists("BENCH")) {
      (void)state.GetDmmConfiguration().Save("BENCH");
    }
    (void)state.GetSwitchScan().put_InitTrigger(kSoftware);
    (void)state.GetDmmScan().put_InitTrigger(kSoftware);
    (void)scanner.put_List("|3!CH1=BENCH/|3!CH2=BENCH");
    return scanner.Initiate() >= 0;
  } catch (const ZELKException& e) {
    std::fprintf(stderr, "scan: %s\n", e.GetMessage().c_str());
    return false;
  }
}

void BM_ReadOneWhileScanning(benchmark::State& state) {
  constexpr std::int32_t kReads = 200;
  Scanner& scanner = Scanner::Get();
  const int fd = RawConnect(SimInstrument::Get().address());
  if (!scanner.ok() || fd < 0 || !StartWaitingScan(scanner.scanner())) {
    state.SkipWithError("cannot start the scan or connect");
    if (fd >= 0) ::close(fd);
    return;
  }
  std::uint16_t frames = 0;
  const auto fill = Refilled(kDmmNode, kReads);
  SideBySide sides;
  sides.Add(
      "scanner",
      [&scanner]() -> std::int64_t {
        std::vector<double> readings, seconds, fractions;
        for (std::int32_t i = 0; i < kReads; ++i) {
          if (!ScannerReads(scanner.scanner(), 1, readings, seconds, fractions)) return -1;
        }
        return kReads;
      },
      fill);
  sides.Add(
      "raw", [fd, &frames] { return RawReadOneAtATime(fd, kDmmNode, kReads, &frames); }, fill);
  sides.Run(state);
  try {
    (void)scanner.scanner().Abort();
  } catch (const ZELKException&) {
  }
  ::close(fd);
}
BENCHMARK(BM_ReadOneWhileScanning)
    ->Iterations(20)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

void PrintRatio(const TimingReporter& reporter) {
  const Spread scanner = SpreadOf(reporter.Counters("BM_ReadMillion", "scanner"));
  const Spread raw = SpreadOf(reporter.Counters("BM_ReadMillion", "raw"));
  if (scanner.count != 0 && raw.count != 0) {
    std::printf(
        "a million scan readings, median: scanner %.0f readings/s, raw socket %.0f readings/s\n",
        scanner.median, raw.median);
  }
  PrintSpread("a million scan readings, scanner/raw, readings per second",
              reporter.Ratios("BM_ReadMillion", "scanner", "raw"));
  PrintSpread("one reading per read while a scan runs, scanner/raw, readings per second",
              reporter.Ratios("BM_ReadOneWhileScanning", "scanner", "raw"));
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatio); }
