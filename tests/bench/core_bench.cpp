// Speed goals: an observable set that reaches 10 listeners, and a registry find, each under
// 1 µs. Each is reported against its goal and measured against a reference doing the bare
// work (ten std::function calls; a hash lookup), which fails the run on a regression.

#include <benchmark/benchmark.h>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/logic.h"
#include "app/core/obs.h"
#include "app/core/registry.h"
#include "tests/bench/budget.h"

namespace {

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
BENCHMARK(ObsSetWithTenListeners)->Unit(benchmark::kNanosecond)->MinWarmUpTime(0.02);

// The bare work of a set: ten listeners behind shared pointers, called in turn.
void TenFunctionCalls(benchmark::State& state) {
  int heard = 0;
  std::vector<std::shared_ptr<std::function<void()>>> listeners;
  for (int i = 0; i < 10; ++i) listeners.push_back(std::make_shared<std::function<void()>>([&heard] { ++heard; }));
  for (auto _ : state) {
    for (const auto& fn : listeners) (*fn)();
    benchmark::DoNotOptimize(heard);
  }
}
BENCHMARK(TenFunctionCalls)->Unit(benchmark::kNanosecond)->MinWarmUpTime(0.02);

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
BENCHMARK(RegistryFind)->Unit(benchmark::kNanosecond)->MinWarmUpTime(0.02);

// The bare work of two finds: two lookups in a hash of 65 tagged entries.
void TwoHashLookups(benchmark::State& state) {
  QHash<QString, std::shared_ptr<int>> entries;
  for (int i = 0; i < 64; ++i) entries.insert(QStringLiteral("work-%1").arg(i), std::make_shared<int>(i));
  entries.insert(QString(), std::make_shared<int>(64));
  const QString tag = QStringLiteral("work-42");
  for (auto _ : state) {
    benchmark::DoNotOptimize(entries.value(QString()));
    benchmark::DoNotOptimize(entries.value(tag));
  }
}
BENCHMARK(TwoHashLookups)->Unit(benchmark::kNanosecond)->MinWarmUpTime(0.02);

}  // namespace

int main(int argc, char** argv) {
  // Limits: about four times the highest ratios seen in plain and sanitizer builds (3.5-4.4
  // and 1.7-2.4).
  return runWithSpeedGoals(argc, argv,
                           {{"ObsSetWithTenListeners", 1000, "TenFunctionCalls", 16},
                            {"RegistryFind", 1000, "TwoHashLookups", 8, 2}});
}
