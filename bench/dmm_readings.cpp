// A million time-stamped readings out of the DMM's reading memory: through the driver's
// multipoint fetch, and as the same reply bytes through a minimal raw-socket client that only
// splits them into the three arrays, measured in turns in one run against the simulated
// instrument. Prints the median readings per second of both, the median of the repetitions'
// ratios (and their range), and the peak of memory the reading thread held per reading while it
// read; then the same for reads of one reading each.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/raw_client.h"
#include "bench/side_by_side.h"
#include "bench/sim_instrument.h"
#include "bench/timing_reporter.h"
#include "libzelk/libdmm/imp_dmm.h"

// ---- Memory held by the reading thread ----
//
// Every allocation of the thread that counts is added to its current total and freed ones taken
// off; the peak is the most it held at once. Other threads (the simulator's) are not counted.

namespace {
thread_local bool t_counting = false;
thread_local std::int64_t t_current = 0;
thread_local std::int64_t t_peak = 0;

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (t_counting) {
    t_current += static_cast<std::int64_t>(malloc_usable_size(p));
    if (t_current > t_peak) t_peak = t_current;
  }
  return p;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  if (t_counting) t_current -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}

// Counts what the thread allocates while it lives; `Peak` is the most it held at once.
class MemoryWatch {
 public:
  MemoryWatch() {
    t_current = 0;
    t_peak = 0;
    t_counting = true;
  }
  ~MemoryWatch() { t_counting = false; }
  static std::int64_t Peak() { return t_peak; }
};
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

constexpr std::int32_t kTriggers = 1000;
constexpr std::int32_t kSamplesPerTrigger = 1000;
constexpr std::int32_t kReadings = kTriggers * kSamplesPerTrigger;
// The DMM's node in the default chassis, and the most readings one chunk of its memory holds.
constexpr std::uint8_t kDmmNode = 2;
constexpr std::uint16_t kChunk = 2000;

// The peak memory per reading of each reader's last run.
double g_driver_bytes_per_reading = 0;
double g_raw_bytes_per_reading = 0;

// The DMM of the simulated mainframe, set to acquire a million readings at once on Initiate.
class Dmm {
 public:
  static Dmm& Get() {
    static Dmm dmm;
    return dmm;
  }
  bool ok() const { return ok_; }
  ImpDmm& dmm() { return dmm_; }
  // Fills the reading memory with a million readings.
  bool Fill() { return dmm_.Measurement->Initiate() >= 0; }

 private:
  Dmm() {
    ok_ = dmm_.Initialize("TCPIP::" + SimInstrument::Get().address() + "::INSTR", false, false) >=
              0 &&
          dmm_.Trigger->put_Delay(0) >= 0 && dmm_.Trigger->MultiPoint->put_SampleDelay(0) >= 0 &&
          dmm_.Trigger->MultiPoint->put_SampleInterval(0) >= 0 &&
          dmm_.Trigger->MultiPoint->put_Count(kTriggers) >= 0 &&
          dmm_.Trigger->MultiPoint->put_SampleCount(kSamplesPerTrigger) >= 0;
  }
  ImpDmm dmm_;
  bool ok_ = false;
};

// The DMM through the driver and a raw socket to the same instrument, the sides that `add` sets
// on them measured in turns; the benchmark is skipped when either cannot be had. `add` takes the
// sides, the DMM, the socket and the count of frames sent on it.
template <typename AddSides>
void CompareWithRaw(benchmark::State& state, AddSides add) {
  Dmm& dmm = Dmm::Get();
  const int fd = RawConnect(SimInstrument::Get().address());
  if (!dmm.ok() || fd < 0) {
    state.SkipWithError("cannot bring the DMM up or connect");
  } else {
    std::uint16_t frames = 0;
    SideBySide sides;
    add(sides, dmm, fd, &frames);
    sides.Run(state);
  }
  if (fd >= 0) ::close(fd);
}

// The multipoint fetch and the raw client in turns, each after the memory was filled anew
// (untimed); readings per second of each and the peak memory per reading of their last batch.
void BM_ReadMillion(benchmark::State& state) {
  CompareWithRaw(state, [](SideBySide& sides, Dmm& dmm, int fd, std::uint16_t* frames) {
    const auto fill = [&dmm] { return dmm.Fill(); };
    sides.Add(
        "driver",
        [&dmm]() -> std::int64_t {
          MemoryWatch watch;
          std::vector<double> readings, seconds, fractions;
          const std::int32_t status = dmm.dmm().Measurement->FetchMultiPointTimeStamped(
              10000, kReadings, readings, seconds, fractions);
          benchmark::DoNotOptimize(fractions.data());
          if (status < 0 || readings.size() != static_cast<std::size_t>(kReadings)) return -1;
          g_driver_bytes_per_reading = static_cast<double>(MemoryWatch::Peak()) / kReadings;
          return kReadings;
        },
        fill);
    sides.Add(
        "raw",
        [fd, frames]() -> std::int64_t {
          MemoryWatch watch;
          std::vector<double> readings, seconds, fractions;
          const bool ok = RawReadReadings(fd, kDmmNode, kReadings, kChunk, frames, readings,
                                          seconds, fractions);
          benchmark::DoNotOptimize(fractions.data());
          if (!ok) return -1;
          g_raw_bytes_per_reading = static_cast<double>(MemoryWatch::Peak()) / kReadings;
          return kReadings;
        },
        fill);
  });
}
BENCHMARK(BM_ReadMillion)->Iterations(4)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

// Reads of one reading each, a batch of them after the memory was filled anew (untimed): through
// the driver's multipoint fetch, one reading wanted per call, and as one-reading chunks through
// the raw client. Readings per second of both.
void BM_ReadOneAtATime(benchmark::State& state) {
  constexpr std::int32_t kReads = 200;
  CompareWithRaw(state, [](SideBySide& sides, Dmm& dmm, int fd, std::uint16_t* frames) {
    const auto fill = Refilled(kDmmNode, kReads);
    sides.Add(
        "driver",
        [&dmm]() -> std::int64_t {
          std::vector<double> readings, seconds, fractions;
          for (std::int32_t i = 0; i < kReads; ++i) {
            const std::int32_t status = dmm.dmm().Measurement->FetchMultiPointTimeStamped(
                10000, 1, readings, seconds, fractions);
            if (status < 0 || readings.size() != 1) return -1;
          }
          return kReads;
        },
        fill);
    sides.Add(
        "raw", [fd, frames] { return RawReadOneAtATime(fd, kDmmNode, kReads, frames); }, fill);
  });
}
BENCHMARK(BM_ReadOneAtATime)
    ->Iterations(20)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

void PrintRatio(const TimingReporter& reporter) {
  const Spread driver = SpreadOf(reporter.Counters("BM_ReadMillion", "driver"));
  const Spread raw = SpreadOf(reporter.Counters("BM_ReadMillion", "raw"));
  if (driver.count != 0 && raw.count != 0) {
    std::printf(
        "a million time-stamped readings, median: driver %.0f readings/s, raw socket %.0f "
        "readings/s\n",
        driver.median, raw.median);
    PrintSpread("driver/raw, readings per second",
                reporter.Ratios("BM_ReadMillion", "driver", "raw"), " (goal >= 0.9)");
    std::printf("peak memory per reading: driver %.1f bytes, raw %.1f bytes\n",
                g_driver_bytes_per_reading, g_raw_bytes_per_reading);
  }
  PrintSpread("one reading per read, driver/raw, readings per second",
              reporter.Ratios("BM_ReadOneAtATime", "driver", "raw"));
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatio); }
