/*
 * Collects the time of each benchmark repetition while the library runs them, then turns the
 * figures into a pass or fail. Times are kept by run name in nanoseconds, so goals and references
 * with different units compare directly. The verdict reads what the reporter gathered, so it has
 * to come after the runs.
 */
#include "tests/bench/budget.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double toNanoseconds(double value, benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kSecond:
      return value * 1e9;
    case benchmark::kMillisecond:
      return value * 1e6;
    case benchmark::kMicrosecond:
      return value * 1e3;
    default:
      return value;
  }
}

}  // namespace

// Aggregate rows (mean, median) are skipped, as they would count as extra repetitions. One errored
// run fails the whole verdict.
void SpeedGoalReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) {
      erred_ = true;
      continue;
    }
    if (run.run_type != Run::RT_Iteration) continue;
    const std::string name = run.benchmark_name();
    auto it = std::find_if(times_.begin(), times_.end(), [&](const auto& e) { return e.first == name; });
    if (it == times_.end()) it = times_.emplace(times_.end(), name, Times{});
    it->second.cpuNs.push_back(toNanoseconds(run.GetAdjustedCPUTime(), run.time_unit));
    it->second.wallNs.push_back(toNanoseconds(run.GetAdjustedRealTime(), run.time_unit));
  }
}

bool SpeedGoalReporter::verdict() const {
  // Matches by prefix because the library appends settings to a run's name, such as "/real_time";
  // the first match in report order wins. Returns -1 when nothing was timed.
  auto figure = [this](const std::string& name, bool wall) -> double {
    for (const auto& [run, t] : times_) {
      const std::vector<double>& times = wall ? t.wallNs : t.cpuNs;
      if (run.rfind(name, 0) != 0 || times.empty()) continue;
      std::vector<double> sorted = times;
      std::sort(sorted.begin(), sorted.end());
      // With an even count this is the upper middle: of four repetitions, the third smallest.
      return sorted[sorted.size() / 2];
    }
    return -1;
  };
  bool ok = !erred_;
  for (const SpeedGoal& goal : goals_) {
    const double ns = figure(goal.benchmark, goal.wallClock);
    const double ref = figure(goal.reference, goal.wallClock);
    if (ns < 0 || ref <= 0) {
      std::fprintf(stderr, "%s: not measured (or its reference %s)\n", goal.benchmark.c_str(),
                   goal.reference.c_str());
      ok = false;
      continue;
    }
    // Only the printed figure is per call: 600 ms for 500 calls shows as 1.2 ms. The ratio
    // compares whole iterations, so the reference must do as many calls in each of its own.
    const double perCall = ns / goal.callsPerIteration;
    const double ratio = ns / ref;
    const bool regressed = ratio > goal.maxRatio;
    const std::string against =
        goal.goalNs > 0 ? "goal " + std::to_string(std::llround(goal.goalNs)) + " ns" +
                              (perCall > goal.goalNs ? ", over it on this run" : "")
                        : "its goal is the ratio";
    std::fprintf(stderr, "%s: %.0f ns per call%s (%s), %.2f x %s (limit %.2f x)%s\n", goal.benchmark.c_str(),
                 perCall, goal.wallClock ? " on the wall clock" : "", against.c_str(), ratio,
                 goal.reference.c_str(), goal.maxRatio, regressed ? ": REGRESSION" : "");
    ok &= !regressed;
  }
  return ok;
}

// Exits with 2 on an unknown argument, 1 on a failed verdict or when nothing ran. A filter that
// leaves out a goal's benchmark or reference therefore fails too.
int runWithSpeedGoals(int argc, char** argv, std::vector<SpeedGoal> goals) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  SpeedGoalReporter reporter(std::move(goals));
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.verdict() && ran > 0 ? 0 : 1;
}

bool checksOnlyRun() {
  const char* value = std::getenv("TAVRIN_BENCH_CI");
  return value && std::strcmp(value, "1") == 0;
}

// A count set here takes precedence over --benchmark_repetitions; otherwise the flag still
// applies.
void onceWhenChecksOnly(benchmark::internal::Benchmark* b) {
  if (checksOnlyRun()) b->Repetitions(1);
}
