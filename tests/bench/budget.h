#pragma once
// Speed goals for benchmarks that run on any machine. Each measured benchmark is reported
// against its goal in nanoseconds, but the run fails only on a regression: when its CPU time
// over a reference benchmark's, measured in the same run, passes a limit. A loaded or slow
// machine (or a sanitizer build) slows both alike; a slower implementation moves the ratio.
// Benchmarks warm up before their timed loop (MinWarmUpTime), so a first slow iteration
// (lazy set-up, cold caches) is not taken as the figure, and a run with repetitions
// (--benchmark_repetitions) is judged by the median of each benchmark's repetitions, so one
// repetition that a burst of load slowed does not fail it.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

struct SpeedGoal {
  std::string benchmark;  // the run's name, or its start
  double goalNs = 0;      // reported, not asserted
  std::string reference;  // the benchmark it is measured against
  double maxRatio = 0;    // fails above this many references per measured call
  double callsPerIteration = 1;
  bool wallClock = false;  // the wall-clock time (work on other threads and processes), not the CPU's
};

class SpeedGoalReporter : public benchmark::ConsoleReporter {
 public:
  explicit SpeedGoalReporter(std::vector<SpeedGoal> goals) : goals_(std::move(goals)) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  // Prints each goal's figure and ratio; false when one failed, a benchmark erred or a goal's
  // benchmark or reference never ran.
  bool verdict() const;

 private:
  std::vector<SpeedGoal> goals_;
  struct Times {
    std::vector<double> cpuNs, wallNs;  // each repetition
  };
  std::vector<std::pair<std::string, Times>> times_;  // per benchmark
  bool erred_ = false;
};

// Runs the benchmarks the command line selects with the goals' reporter; the process exit code.
int runWithSpeedGoals(int argc, char** argv, std::vector<SpeedGoal> goals);

// A run for the regression checks alone, at CI's cost: TAVRIN_BENCH_CI=1, which CTest sets
// unless the tree is configured with TAVRIN_BENCH_FULL (scripts/bench-release's is). A
// benchmark may then measure less where its ratio keeps a wide margin; the figures to hold
// against the goals come from a full run.
bool checksOnlyRun();
// For ->Apply(): one repetition in a checks-only run, for a benchmark whose single run stays far
// inside its limit.
void onceWhenChecksOnly(benchmark::internal::Benchmark* b);
