// The sides of one comparison (the driver and its raw baseline) measured in turns: every iteration
// of the benchmark runs one batch of each side, starting with a different side each time, so the
// load of a shared machine weighs on all sides alike. A side's figure is its rate: the units
// (calls, readings) a batch did over the time it took, the median of its batches, so that a batch
// that lost the processor to another program for a while does not decide the figure. Short
// batches and many iterations keep the sides close in time. The benchmark reports one counter per
// side, and a program repeats it and prints the median of the per-repetition ratios
// (TimingReporter::Ratios).
//
//   SideBySide sides;
//   sides.Add("driver", [&] { ...100 calls...; return 100; });   // -1 on a failure
//   sides.Add("raw", [&] { ...; return 100; }, [&] { return Refill(); });  // untimed set-up first
//   sides.Run(state);   // counters "driver" and "raw", units per second
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/timing_reporter.h"

// How often a benchmark that compares sides is repeated; the programs print the median.
inline constexpr int kRepetitions = 7;

class SideBySide {
 public:
  // One batch: the units it did, or -1 when it failed.
  using Batch = std::function<std::int64_t()>;
  // Untimed work before each batch of a side; false when it failed.
  using Prepare = std::function<bool()>;

  void Add(std::string name, Batch batch, Prepare prepare = nullptr) {
    sides_.push_back({std::move(name), std::move(batch), std::move(prepare)});
  }

  // Runs the turns for the benchmark's iterations and sets the counters; on a failure the
  // benchmark is skipped with the failing side's name.
  void Run(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::size_t n = sides_.size();
    std::vector<std::vector<double>> rates(n);
    std::size_t first = 0;
    for (auto _ : state) {
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (first + k) % n;
        Side& side = sides_[i];
        if (side.prepare && !side.prepare()) {
          return state.SkipWithError((side.name + ": set-up failed").c_str());
        }
        const auto start = Clock::now();
        const std::int64_t done = side.batch();
        const auto end = Clock::now();
        if (done < 0) return state.SkipWithError((side.name + " failed").c_str());
        const double seconds = std::chrono::duration<double>(end - start).count();
        rates[i].push_back(seconds > 0 ? static_cast<double>(done) / seconds : 0);
      }
      first = (first + 1) % n;
    }
    for (std::size_t i = 0; i < n; ++i) state.counters[sides_[i].name] = SpreadOf(rates[i]).median;
  }

 private:
  struct Side {
    std::string name;
    Batch batch;
    Prepare prepare;
  };
  std::vector<Side> sides_;
};
