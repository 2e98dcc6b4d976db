#include "tests/bench/budget.h"

#include <algorithm>
#include <cstdio>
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

void SpeedGoalReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) {
      erred_ = true;
      continue;
    }
    if (run.run_type != Run::RT_Iteration) continue;
    const std::string name = run.benchmark_name();
    const double ns = toNanoseconds(run.GetAdjustedCPUTime(), run.time_unit);
    auto it = std::find_if(cpuNs_.begin(), cpuNs_.end(), [&](const auto& e) { return e.first == name; });
    if (it == cpuNs_.end())
      cpuNs_.emplace_back(name, std::vector<double>{ns});
    else
      it->second.push_back(ns);
  }
}

bool SpeedGoalReporter::verdict() const {
  auto figure = [this](const std::string& name) -> double {
    for (const auto& [run, times] : cpuNs_) {
      if (run.rfind(name, 0) != 0 || times.empty()) continue;
      std::vector<double> sorted = times;
      std::sort(sorted.begin(), sorted.end());
      return sorted[sorted.size() / 2];
    }
    return -1;
  };
  bool ok = !erred_;
  for (const SpeedGoal& goal : goals_) {
    const double ns = figure(goal.benchmark);
    const double ref = figure(goal.reference);
    if (ns < 0 || ref <= 0) {
      std::fprintf(stderr, "%s: not measured (or its reference %s)\n", goal.benchmark.c_str(),
                   goal.reference.c_str());
      ok = false;
      continue;
    }
    const double perCall = ns / goal.callsPerIteration;
    const double ratio = ns / ref;
    const bool regressed = ratio > goal.maxRatio;
    std::fprintf(stderr, "%s: %.0f ns per call (goal %.0f ns%s), %.2f x %s (limit %.2f x)%s\n",
                 goal.benchmark.c_str(), perCall, goal.goalNs,
                 perCall > goal.goalNs ? ", over it on this run" : "", ratio,
                 goal.reference.c_str(), goal.maxRatio, regressed ? ": REGRESSION" : "");
    ok &= !regressed;
  }
  return ok;
}

int runWithSpeedGoals(int argc, char** argv, std::vector<SpeedGoal> goals) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  SpeedGoalReporter reporter(std::move(goals));
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.verdict() && ran > 0 ? 0 : 1;
}
