// Speed budgets: an observable set that reaches 10 listeners, and a registry find, each
// under 1 µs. The run fails (exit code 1) when a benchmark goes over its budget.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/core/clock.h"
#include "app/core/logic.h"
#include "app/core/obs.h"
#include "app/core/registry.h"

namespace {

constexpr double kBudgetNs = 1000;

void ObsSetWithTenListeners(benchmark::State& state) {
  Obs<int> value{0};
  Lifetime owner;
  int heard = 0;
  for (int i = 0; i < 10; ++i) value.observe(owner, [&heard] { ++heard; });
  int next = 0;
  for (auto _ : state) {
    value.set(++next);  // a change every time, so all ten are told
    benchmark::DoNotOptimize(heard);
  }
  if (heard != next * 10) state.SkipWithError("listeners were not all told");
}
BENCHMARK(ObsSetWithTenListeners)->Unit(benchmark::kNanosecond);

class BenchLogic : public Logic {};
class OtherLogic : public Logic {};

void RegistryFind(benchmark::State& state) {
  FakeClock clock;
  registry().clear();
  // A registry as full as a busy session: per-item controllers under tags.
  for (int i = 0; i < 64; ++i)
    registry().put(std::make_shared<OtherLogic>(), QStringLiteral("work-%1").arg(i));
  auto logic = registry().put(std::make_shared<BenchLogic>());
  const QString tag = QStringLiteral("work-42");
  bool same = true;
  for (auto _ : state) {
    same &= registry().find<BenchLogic>() == logic;
    benchmark::DoNotOptimize(registry().find<OtherLogic>(tag));
  }
  if (!same) state.SkipWithError("find returned another instance");
  state.SetItemsProcessed(state.iterations() * 2);
  registry().clear();
}
// Two finds per iteration: the budget is checked per find.
BENCHMARK(RegistryFind)->Unit(benchmark::kNanosecond);

double nanoseconds(double value, benchmark::TimeUnit unit) {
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

class BudgetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed = true;
        continue;
      }
      double ns = nanoseconds(run.GetAdjustedCPUTime(), run.time_unit);
      const std::string name = run.benchmark_name();
      if (name.rfind("RegistryFind", 0) == 0) ns /= 2;
      if (ns > kBudgetNs) {
        failed = true;
        std::fprintf(stderr, "%s: %.0f ns per call, over the %.0f ns budget\n", name.c_str(), ns,
                     kBudgetNs);
      }
    }
  }
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  BudgetReporter reporter;
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.failed || ran == 0 ? 1 : 0;
}
