// What the COM interface adds to a call: a DMM property read and a Read of 100,000 scan readings,
// each through the driver object's COM interface (wrapper, call context, bridge, conversions,
// arrays) and straight through the library facade the body calls, on the same driver object and
// simulated mainframe in one run, in alternating batches. Prints the fastest batch of each per
// call and the ratio COM / library.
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

// One call through COM and the same through the library; each returns false on a failure.
bool ComPropertyGet(Driver& d) {
  double range = 0;
  const bool ok = SUCCEEDED(d.dmm->get_Range(&range));
  benchmark::DoNotOptimize(range);
  return ok;
}

bool LibraryPropertyGet(Driver& d) {
  double range = 0;
  try {
    (void)d.library->Dmm->Range.Get(&range);  // a warning is no failure here
  } catch (const ZELKException&) {
    return false;
  }
  benchmark::DoNotOptimize(range);
  return true;
}

// The arrays of the previous round go back in, as a client reading in a loop passes them.
SAFEARRAY* com_arrays[3] = {};

bool ComRead(Driver& d) {
  return SUCCEEDED(
             d.scanner->Read(10000, kReadings, &com_arrays[0], &com_arrays[1], &com_arrays[2])) &&
         com_arrays[0]->rgsabound[0].cElements == static_cast<ULONG>(kReadings);
}

bool LibraryRead(Driver& d) {
  std::vector<double> readings, seconds, fractions;
  try {
    (void)d.library->Read(10000, kReadings, &readings, &seconds, &fractions);
  } catch (const ZELKException&) {
    return false;
  }
  benchmark::DoNotOptimize(fractions.data());
  return readings.size() == static_cast<std::size_t>(kReadings);
}

// The fastest batch of each side, per call, in microseconds.
struct Best {
  double com = 0, library = 0;
};
Best property_get, read;

using Call = bool (*)(Driver&);
using Clock = std::chrono::steady_clock;

// Times `calls` calls of `call` after `prepare` (untimed); false when one fails.
bool Batch(Driver& d, Call call, void (*prepare)(), int calls, double* best) {
  if (prepare != nullptr) prepare();
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    if (!call(d)) return false;
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
  if (*best == 0 || us < *best) *best = us;
  return true;
}

// COM and library batches alternate, so the load of a shared machine weighs on both alike; the
// fastest batch of each is kept. The benchmark's own time is that of one COM batch plus one
// library batch.
void Alternate(benchmark::State& state, Call com, Call library, void (*prepare)(), int calls,
               Best* best) {
  Driver& d = Driver::Get();
  if (!d.ok()) return state.SkipWithError("no driver");
  for (auto _ : state) {
    if (!Batch(d, com, prepare, calls, &best->com) ||
        !Batch(d, library, prepare, calls, &best->library)) {
      return state.SkipWithError("a call failed");
    }
  }
  state.counters["com_us"] = best->com;
  state.counters["library_us"] = best->library;
}

void FillMemory() { FillDmmMemory(kDmmNode, kReadings); }

void BM_PropertyGet(benchmark::State& state) {
  Alternate(state, ComPropertyGet, LibraryPropertyGet, nullptr, 500, &property_get);
}
BENCHMARK(BM_PropertyGet)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Read100k(benchmark::State& state) {
  Alternate(state, ComRead, LibraryRead, FillMemory, 1, &read);
  for (SAFEARRAY*& a : com_arrays) {
    SafeArrayDestroy(a);
    a = nullptr;
  }
}
BENCHMARK(BM_Read100k)->Unit(benchmark::kMillisecond)->Iterations(10);

void PrintRatios(const TimingReporter&) {
  const struct {
    const char* what;
    const Best& best;
  } pairs[] = {{"DMM property get (get_Range)", property_get}, {"Read of 100,000 readings", read}};
  for (const auto& p : pairs) {
    if (p.best.com > 0 && p.best.library > 0) {
      std::printf("%s: COM %.1f us, library %.1f us, COM/library %.2f (goal <= 1.10)\n", p.what,
                  p.best.com, p.best.library, p.best.com / p.best.library);
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatios); }
