// A million time-stamped readings out of the DMM's reading memory: through the driver's
// multipoint fetch, and as the same reply bytes through a minimal raw-socket client that only
// splits them into the three arrays, both in one run against the simulated instrument. Prints
// readings per second for both, their ratio, and the peak of memory the reading thread held per
// reading while it read.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/raw_client.h"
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

void BM_DriverReadMillion(benchmark::State& state) {
  Dmm& dmm = Dmm::Get();
  if (!dmm.ok()) {
    state.SkipWithError("cannot bring the DMM up");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!dmm.Fill()) {
      state.SkipWithError("initiate failed");
      break;
    }
    state.ResumeTiming();
    std::int64_t peak = 0;
    std::size_t got = 0;
    {
      MemoryWatch watch;
      std::vector<double> readings, seconds, fractions;
      const std::int32_t status = dmm.dmm().Measurement->FetchMultiPointTimeStamped(
          10000, kReadings, readings, seconds, fractions);
      peak = MemoryWatch::Peak();
      got = status < 0 ? 0 : readings.size();
      benchmark::DoNotOptimize(fractions.data());
    }
    if (got != static_cast<std::size_t>(kReadings)) {
      state.SkipWithError("fetch failed");
      break;
    }
    g_driver_bytes_per_reading = static_cast<double>(peak) / kReadings;
  }
  state.SetItemsProcessed(state.iterations() * kReadings);
}
BENCHMARK(BM_DriverReadMillion)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawReadMillion(benchmark::State& state) {
  Dmm& dmm = Dmm::Get();
  const int fd = RawConnect(SimInstrument::Get().address());
  if (!dmm.ok() || fd < 0) {
    state.SkipWithError("cannot connect");
    if (fd >= 0) ::close(fd);
    return;
  }
  std::uint16_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!dmm.Fill()) {
      state.SkipWithError("initiate failed");
      break;
    }
    state.ResumeTiming();
    bool ok = true;
    std::int64_t peak = 0;
    {
      MemoryWatch watch;
      std::vector<double> readings, seconds, fractions;
      ok = RawReadReadings(fd, kDmmNode, kReadings, kChunk, &frames, readings, seconds, fractions);
      peak = MemoryWatch::Peak();
      benchmark::DoNotOptimize(fractions.data());
    }
    if (!ok) {
      state.SkipWithError("raw chunk failed");
      break;
    }
    g_raw_bytes_per_reading = static_cast<double>(peak) / kReadings;
  }
  state.SetItemsProcessed(state.iterations() * kReadings);
  ::close(fd);
}
BENCHMARK(BM_RawReadMillion)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintRatio(const TimingReporter& reporter) {
  const double driver = reporter.Time("BM_DriverReadMillion/iterations:3/real_time");
  const double raw = reporter.Time("BM_RawReadMillion/iterations:3/real_time");
  if (driver > 0 && raw > 0) {
    // Times are in milliseconds per million readings.
    std::printf(
        "a million time-stamped readings: driver %.0f readings/s, raw socket %.0f readings/s, "
        "driver/raw %.2f; peak memory per reading: driver %.1f bytes, raw %.1f bytes\n",
        kReadings / (driver / 1e3), kReadings / (raw / 1e3), raw / driver,
        g_driver_bytes_per_reading, g_raw_bytes_per_reading);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatio); }
