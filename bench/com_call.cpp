// What the COM interface adds to a call: a DMM property read and a Read of 100,000 scan readings,
// each through the driver object's COM interface (wrapper, call context, bridge, conversions,
// arrays) and straight through the library facade the body calls, on the same driver object and
// simulated mainframe in one run. Prints both and the ratio COM / library for each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/sim_instrument.h"
#include "bench/timing_reporter.h"
#include "driver/com/server.h"
#include "driver/com/zelk_scanner.h"
#include "libzelk/scanner/lib_scanner_dmm.h"
#include "sim/dmm_module.h"

namespace {

constexpr std::int32_t kReadings = 100'000;
constexpr std::uint8_t kDmmNode = 2;  // the DMM's node in the default chassis

// One initialised driver object on the simulated mainframe, for the whole run.
class Driver {
 public:
  static Driver& Get() {
    static Driver driver;
    return driver;
  }
  bool ok() const { return ok_; }
  ComPtr<IZELKScannerDmm> dmm;
  ComPtr<IZELKScanner> scanner;
  LibScanner* library = nullptr;  // the one the bodies call

 private:
  Driver() {
    com::EnterServerClasses();
    if (FAILED(ComObject<ZELKScanner>::CreateInstance(object_.Put()))) return;
    ComPtr<IIviDriver> driver;
    object_->QueryInterface(IIviDriver::kIid, driver.PutVoid());
    Bstr resource("TCPIP::" + SimInstrument::Get().address() + "::INSTR"), options("");
    if (FAILED(driver->Initialize(resource.Get(), VARIANT_FALSE, VARIANT_TRUE, options.Get()))) {
      std::fprintf(stderr, "the driver does not come up\n");
      return;
    }
    object_->QueryInterface(IZELKScannerDmm::kIid, dmm.PutVoid());
    object_->QueryInterface(IZELKScanner::kIid, scanner.PutVoid());
    library = object_->Library();
    ok_ = dmm && scanner && library != nullptr;
  }
  ComPtr<ComObject<ZELKScanner>> object_;
  bool ok_ = false;
};

// Puts the readings into the DMM's memory as a finished scan leaves them, 10 µs apart.
void FillMemory() {
  SimInstrument::Get().simulator().Modify([](sim::Instrument& instrument) {
    sim::DmmModule& dmm = *instrument.nodes[kDmmNode].dmm;
    dmm.fifo.clear();
    const auto taken = sim::DmmClock::now() - std::chrono::seconds(1);
    for (std::int32_t i = 0; i < kReadings; ++i) {
      dmm.fifo.push_back({1.25, 1'700'000'000 + i / 100'000, (i % 100'000) * 10'000, taken});
    }
  });
}

void BM_ComPropertyGet(benchmark::State& state) {
  Driver& d = Driver::Get();
  if (!d.ok()) return state.SkipWithError("no driver");
  for (auto _ : state) {
    double range = 0;
    if (FAILED(d.dmm->get_Range(&range))) return state.SkipWithError("get_Range failed");
    benchmark::DoNotOptimize(range);
  }
}
BENCHMARK(BM_ComPropertyGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LibraryPropertyGet(benchmark::State& state) {
  Driver& d = Driver::Get();
  if (!d.ok()) return state.SkipWithError("no driver");
  for (auto _ : state) {
    double range = 0;
    try {
      (void)d.library->Dmm->Range.Get(&range);
    } catch (const ZELKException&) {
      return state.SkipWithError("get_Range failed");
    }
    benchmark::DoNotOptimize(range);
  }
}
BENCHMARK(BM_LibraryPropertyGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ComRead(benchmark::State& state) {
  Driver& d = Driver::Get();
  if (!d.ok()) return state.SkipWithError("no driver");
  SAFEARRAY* arrays[3] = {};
  for (auto _ : state) {
    state.PauseTiming();
    FillMemory();
    state.ResumeTiming();
    // The arrays of the previous round go back in, as a client reading in a loop passes them.
    if (FAILED(d.scanner->Read(10000, kReadings, &arrays[0], &arrays[1], &arrays[2])) ||
        arrays[0]->rgsabound[0].cElements != static_cast<ULONG>(kReadings)) {
      state.SkipWithError("Read failed");
      break;
    }
  }
  for (SAFEARRAY* a : arrays) SafeArrayDestroy(a);
  state.SetItemsProcessed(state.iterations() * kReadings);
}
BENCHMARK(BM_ComRead)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LibraryRead(benchmark::State& state) {
  Driver& d = Driver::Get();
  if (!d.ok()) return state.SkipWithError("no driver");
  for (auto _ : state) {
    state.PauseTiming();
    FillMemory();
    state.ResumeTiming();
    std::vector<double> readings, seconds, fractions;
    try {
      (void)d.library->Read(10000, kReadings, &readings, &seconds, &fractions);
    } catch (const ZELKException&) {
    }
    benchmark::DoNotOptimize(fractions.data());
    if (readings.size() != static_cast<std::size_t>(kReadings)) {
      state.SkipWithError("Read failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kReadings);
}
BENCHMARK(BM_LibraryRead)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void PrintRatios(const TimingReporter& reporter) {
  const struct {
    const char* what;
    std::string com, library;
    const char* unit;
  } pairs[] = {
      {"DMM property get", "BM_ComPropertyGet/real_time", "BM_LibraryPropertyGet/real_time", "us"},
      {"Read of 100,000 readings", "BM_ComRead/iterations:10/real_time",
       "BM_LibraryRead/iterations:10/real_time", "ms"},
  };
  for (const auto& p : pairs) {
    const double com = reporter.Time(p.com), library = reporter.Time(p.library);
    if (com > 0 && library > 0) {
      std::printf("%s: COM %.2f %s, library %.2f %s, COM/library %.2f (goal <= 1.10)\n", p.what,
                  com, p.unit, library, p.unit, com / library);
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatios); }
