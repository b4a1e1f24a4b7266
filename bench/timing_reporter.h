// A console reporter that also keeps each benchmark's measurements, so a benchmark program can
// print the ratio of two measurements taken in the same run: the real time per iteration, and
// the user counters of every repetition (see side_by_side.h for benchmarks that measure the sides
// of a comparison in turns and report one counter per side).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The median of a set of figures and the range they span.
struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
  std::size_t count = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  spread.count = values.size();
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  spread.median = values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  spread.low = values.front();
  spread.high = values.back();
  return spread;
}

class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        Repetition repetition{run.GetAdjustedRealTime(), {}};
        for (const auto& [name, counter] : run.counters) repetition.counters[name] = counter.value;
        // Also under the benchmark's function name and arguments alone ("BM_X", "BM_X/4"), which
        // leaves out what the registration adds (iterations, repetitions, real time).
        std::string short_name = run.run_name.function_name;
        if (!run.run_name.args.empty()) short_name += "/" + run.run_name.args;
        if (short_name != run.benchmark_name()) runs_[short_name].push_back(repetition);
        runs_[run.benchmark_name()].push_back(std::move(repetition));
      }
    }
  }

  // The median real time of a benchmark by its full name ("BM_X/4", "BM_Y/real_time"); 0 when
  // it did not run.
  double Time(const std::string& name) const {
    std::vector<double> times;
    for (const Repetition& r : Repetitions(name)) times.push_back(r.time);
    return SpreadOf(std::move(times)).median;
  }

  // For each repetition of a benchmark (by its full name, or by its function name and arguments
  // alone) in which both counters are positive, counter `a` over counter `b`: the ratio of two
  // sides measured in the same repetition.
  std::vector<double> Ratios(const std::string& name, const std::string& a,
                             const std::string& b) const {
    std::vector<double> ratios;
    for (const Repetition& r : Repetitions(name)) {
      const auto x = r.counters.find(a), y = r.counters.find(b);
      if (x != r.counters.end() && y != r.counters.end() && x->second > 0 && y->second > 0) {
        ratios.push_back(x->second / y->second);
      }
    }
    return ratios;
  }

  // The values of one counter of a benchmark, one per repetition.
  std::vector<double> Counters(const std::string& name, const std::string& counter) const {
    std::vector<double> values;
    for (const Repetition& r : Repetitions(name)) {
      const auto it = r.counters.find(counter);
      if (it != r.counters.end()) values.push_back(it->second);
    }
    return values;
  }

 private:
  struct Repetition {
    double time;
    std::map<std::string, double> counters;
  };
  const std::vector<Repetition>& Repetitions(const std::string& name) const {
    static const std::vector<Repetition> kNone;
    const auto it = runs_.find(name);
    return it == runs_.end() ? kNone : it->second;
  }

  std::map<std::string, std::vector<Repetition>> runs_;
};

// Prints "<what> <median> (<low>-<high> over <n> repetitions)<goal>" for a set of figures; prints
// that there are none when the benchmark did not run.
inline void PrintSpread(const char* what, const std::vector<double>& values,
                        const char* goal = "") {
  const Spread s = SpreadOf(values);
  if (s.count == 0) {
    std::printf("%s: not measured\n", what);
    return;
  }
  std::printf("%s %.3f (%.3f-%.3f over %zu repetitions)%s\n", what, s.median, s.low, s.high,
              s.count, goal);
}

// Runs the benchmarks that the command line selects through `reporter`; false on a bad argument.
inline bool RunBenchmarks(int* argc, char** argv, TimingReporter& reporter) {
  benchmark::Initialize(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return true;
}

// The whole of a benchmark program: runs the benchmarks that the command line selects, then hands
// the measurements to `print`, which prints the ratios. The program's exit status.
inline int RunBenchmarksAndPrint(int argc, char** argv,
                                 const std::function<void(const TimingReporter&)>& print) {
  TimingReporter reporter;
  if (!RunBenchmarks(&argc, argv, reporter)) return 1;
  print(reporter);
  benchmark::Shutdown();
  return 0;
}
