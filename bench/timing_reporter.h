// A console reporter that also keeps each benchmark's real time per iteration, so a benchmark
// program can print the ratio of two measurements taken in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }

  // The real time of a benchmark by its full name ("BM_X/4", "BM_Y/real_time"); 0 when it did
  // not run.
  double Time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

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
