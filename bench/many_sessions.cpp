// Many sessions at once, as a test rack drives several mainframes from one process. N threads
// (1, 2, 4, 8), each with its own IVI-C session on its own simulated mainframe (own loopback
// address, own simulator), against N raw-socket clients doing the same exchanges with the same
// mainframes, measured in turns:
//   - attribute reads: ZELKScanner_GetAttributeViReal64 of the DMM range, one request each;
//   - scan readings: ZELKScanner_Read of readings put into the DMM's memory before each batch.
// A lock that sessions share would hold the driver's aggregate below the raw clients' as N grows.
// Also N threads sharing one session (whose lock serialises them) against one thread alone, next
// to N raw clients sharing one connection under a mutex against one alone.
// Prints, for each N, the driver's aggregate rate over the raw clients' (the median of the
// repetitions' ratios, and their range), and the shared session's over the lone thread's.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/raw_client.h"
#include "bench/side_by_side.h"
#include "bench/sim_instrument.h"
#include "bench/timing_reporter.h"
#include "driver/ivic/ZELKScanner.h"

namespace {

constexpr int kMaxThreads = 8;
constexpr std::uint32_t kGetRange = 0x00020006;       // the DMM's range, read
constexpr std::uint8_t kDmmNode = 2;                  // the default mainframe's DMM slot
constexpr int kCallsPerThread = 100;                  // attribute reads per thread and batch
constexpr std::int32_t kReadingsPerThread = 100'000;  // scan readings per thread and batch
constexpr std::uint16_t kChunk = 2000;                // the most readings one chunk of memory holds

// ---- Threads ----

// A fixed set of threads that run one piece of work each per round: Run hands every thread its
// index and returns when all are done, so a round's time is that of its slowest thread.
class Crew {
 public:
  explicit Crew(int size) {
    for (int i = 0; i < size; ++i) threads_.emplace_back([this, i] { Loop(i); });
  }
  ~Crew() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    go_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  int size() const { return static_cast<int>(threads_.size()); }

  // Runs work(index) on every thread; false when any of them returned false.
  bool Run(const std::function<bool(int)>& work) {
    std::unique_lock lock(m_);
    work_ = &work;
    busy_ = size();
    failed_ = false;
    ++round_;
    go_.notify_all();
    done_.wait(lock, [&] { return busy_ == 0; });
    work_ = nullptr;
    return !failed_;
  }

 private:
  // Thread `index` keeps to processor 2 × index, station `index`'s mainframe to the next one.
  void Loop(int index) {
    KeepToProcessor(2 * index);
    std::uint64_t seen = 0;
    std::unique_lock lock(m_);
    for (;;) {
      go_.wait(lock, [&] { return stop_ || round_ != seen; });
      if (stop_) return;
      seen = round_;
      const std::function<bool(int)>& work = *work_;
      lock.unlock();
      const bool ok = work(index);
      lock.lock();
      if (!ok) failed_ = true;
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::mutex m_;
  std::condition_variable go_, done_;
  std::uint64_t round_ = 0;
  int busy_ = 0;
  bool failed_ = false;
  bool stop_ = false;
  const std::function<bool(int)>* work_ = nullptr;
  std::vector<std::thread> threads_;
};

// ---- The rack ----

// One mainframe of the rack, the IVI-C session on it and a raw connection to it.
struct Station {
  SimInstrument mainframe;
  ViSession vi = 0;
  int fd = -1;
  std::uint16_t frames = 0;  // frames sent on the raw connection
  // The caller's arrays of the driver's Read, and the raw client's.
  std::vector<double> data, seconds, fractions;
  std::vector<double> raw_data, raw_seconds, raw_fractions;

  // Station `index` has its mainframe on the processor after its crew thread's (see Crew).
  explicit Station(int index) : mainframe(2 * index + 1) {
    std::string resource = mainframe.resource();
    if (ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE,
                                    "QueryInstrumentStatus=false", &vi) != VI_SUCCESS) {
      std::fprintf(stderr, "no session on %s\n", resource.c_str());
      vi = 0;
    }
    fd = RawConnect(mainframe.address());
    data.resize(kReadingsPerThread);
    seconds.resize(kReadingsPerThread);
    fractions.resize(kReadingsPerThread);
  }
  ~Station() {
    if (vi != 0) (void)ZELKScanner_close(vi);
    if (fd >= 0) ::close(fd);
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  bool ok() const { return vi != 0 && fd >= 0; }

  bool DriverGets(int calls) {
    for (int i = 0; i < calls; ++i) {
      ViReal64 range = 0;
      if (ZELKScanner_GetAttributeViReal64(vi, "", ZELKSCANNER_ATTR_DMM_RANGE, &range) !=
          VI_SUCCESS) {
        return false;
      }
      benchmark::DoNotOptimize(range);
    }
    return true;
  }

  // The request's header and end frames, then the reply's header frame and its payload frame
  // "%4 %8" (status, range).
  bool RawGets(int calls) {
    std::uint8_t reply[12 + 4 + 12];
    for (int i = 0; i < calls; ++i) {
      if (!RawQuery(fd, kDmmNode, kGetRange, &frames, reply, sizeof reply) ||
          BigEndian32(reply + 16) != 0) {
        return false;
      }
      benchmark::DoNotOptimize(reply);
    }
    return true;
  }

  bool DriverRead() {
    ViInt32 got[3] = {};
    const ViStatus status = ZELKScanner_Read(
        vi, 10000, kReadingsPerThread, kReadingsPerThread, data.data(), &got[0], kReadingsPerThread,
        seconds.data(), &got[1], kReadingsPerThread, fractions.data(), &got[2]);
    benchmark::DoNotOptimize(fractions.data());
    return status >= VI_SUCCESS && got[0] == kReadingsPerThread;
  }

  bool RawRead() {
    raw_data.clear();
    raw_seconds.clear();
    raw_fractions.clear();
    const bool ok = RawReadReadings(fd, kDmmNode, kReadingsPerThread, kChunk, &frames, raw_data,
                                    raw_seconds, raw_fractions);
    benchmark::DoNotOptimize(raw_fractions.data());
    return ok;
  }
};

// The stations, made the first time a benchmark needs them and closed before the program ends
// (CloseStations), while the driver is still whole.
std::unique_ptr<Station> stations[kMaxThreads];

Station& StationAt(int index) {
  if (!stations[index]) stations[index] = std::make_unique<Station>(index);
  return *stations[index];
}

void CloseStations() {
  for (std::unique_ptr<Station>& station : stations) station.reset();
}

// The first `count` stations, or false when one of them cannot be used.
bool Stations(int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) ok = StationAt(i).ok() && ok;
  return ok;
}

// ---- Benchmarks ----

// Attribute reads by N sessions on N mainframes, against N raw clients.
void BM_AttributeReads(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!Stations(n)) return state.SkipWithError("a mainframe cannot be used");
  Crew crew(n);
  SideBySide sides;
  sides.Add("ivic", [&]() -> std::int64_t {
    if (!crew.Run([](int i) { return StationAt(i).DriverGets(kCallsPerThread); })) return -1;
    return std::int64_t{n} * kCallsPerThread;
  });
  sides.Add("raw", [&]() -> std::int64_t {
    if (!crew.Run([](int i) { return StationAt(i).RawGets(kCallsPerThread); })) return -1;
    return std::int64_t{n} * kCallsPerThread;
  });
  sides.Run(state);
}
BENCHMARK(BM_AttributeReads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(20)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

// Scan readings by N sessions, each out of its own mainframe's DMM memory, against N raw clients;
// before each batch every memory gets its readings (untimed).
void BM_ScanReadings(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!Stations(n)) return state.SkipWithError("a mainframe cannot be used");
  Crew crew(n);
  const auto fill = [n] {
    for (int i = 0; i < n; ++i) FillDmmMemory(kDmmNode, kReadingsPerThread, StationAt(i).mainframe);
    return true;
  };
  SideBySide sides;
  sides.Add(
      "ivic",
      [&]() -> std::int64_t {
        if (!crew.Run([](int i) { return StationAt(i).DriverRead(); })) return -1;
        return std::int64_t{n} * kReadingsPerThread;
      },
      fill);
  sides.Add(
      "raw",
      [&]() -> std::int64_t {
        if (!crew.Run([](int i) { return StationAt(i).RawRead(); })) return -1;
        return std::int64_t{n} * kReadingsPerThread;
      },
      fill);
  sides.Run(state);
}
BENCHMARK(BM_ScanReadings)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(6)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

// N threads reading attributes through one session, against one thread making as many reads. As
// a measure of what serialising costs on this machine at all, the same for a raw client: N
// threads taking turns on one connection under one mutex, against one thread alone.
void BM_SharedSession(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!Stations(1)) return state.SkipWithError("the mainframe cannot be used");
  Crew shared(n), alone(1);
  std::mutex raw_lock;
  const auto raw_turns = [&](int calls) {
    for (int i = 0; i < calls; ++i) {
      std::lock_guard hold(raw_lock);
      if (!StationAt(0).RawGets(1)) return false;
    }
    return true;
  };
  const std::int64_t calls = std::int64_t{n} * kCallsPerThread;
  SideBySide sides;
  sides.Add("shared", [&]() -> std::int64_t {
    return shared.Run([](int) { return StationAt(0).DriverGets(kCallsPerThread); }) ? calls : -1;
  });
  sides.Add("alone", [&]() -> std::int64_t {
    return alone.Run([n](int) { return StationAt(0).DriverGets(n * kCallsPerThread); }) ? calls
                                                                                        : -1;
  });
  sides.Add("raw_shared", [&]() -> std::int64_t {
    return shared.Run([&](int) { return raw_turns(kCallsPerThread); }) ? calls : -1;
  });
  sides.Add("raw_alone", [&]() -> std::int64_t {
    return alone.Run([&](int) { return raw_turns(n * kCallsPerThread); }) ? calls : -1;
  });
  sides.Run(state);
}
BENCHMARK(BM_SharedSession)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(20)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

void PrintRatios(const TimingReporter& reporter) {
  for (const int n : {1, 2, 4, 8}) {
    const std::string arg = "/" + std::to_string(n);
    const Spread ivic = SpreadOf(reporter.Counters("BM_AttributeReads" + arg, "ivic"));
    const Spread raw = SpreadOf(reporter.Counters("BM_AttributeReads" + arg, "raw"));
    std::printf("N=%d attribute reads, median aggregate: IVI-C %.0f/s, raw %.0f/s\n", n,
                ivic.median, raw.median);
    PrintSpread(("N=" + std::to_string(n) + " attribute reads: IVI-C/raw aggregate").c_str(),
                reporter.Ratios("BM_AttributeReads" + arg, "ivic", "raw"), " (goal >= 0.8)");
  }
  for (const int n : {1, 2, 4, 8}) {
    const std::string arg = "/" + std::to_string(n);
    const Spread ivic = SpreadOf(reporter.Counters("BM_ScanReadings" + arg, "ivic"));
    const Spread raw = SpreadOf(reporter.Counters("BM_ScanReadings" + arg, "raw"));
    std::printf("N=%d scan readings, median aggregate: IVI-C %.0f/s, raw %.0f/s\n", n, ivic.median,
                raw.median);
    PrintSpread(("N=" + std::to_string(n) + " scan readings: IVI-C/raw aggregate").c_str(),
                reporter.Ratios("BM_ScanReadings" + arg, "ivic", "raw"), " (goal >= 0.8)");
  }
  for (const int n : {2, 4, 8}) {
    const std::string name = "BM_SharedSession/" + std::to_string(n);
    PrintSpread(
        ("N=" + std::to_string(n) + " threads sharing one session / one thread alone").c_str(),
        reporter.Ratios(name, "shared", "alone"), " (goal >= 0.9)");
    PrintSpread(("N=" + std::to_string(n) +
                 " raw threads sharing one connection under a mutex / one raw thread alone")
                    .c_str(),
                reporter.Ratios(name, "raw_shared", "raw_alone"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int status = RunBenchmarksAndPrint(argc, argv, PrintRatios);
  CloseStations();
  return status;
}
