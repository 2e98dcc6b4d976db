// Signing plus enciphering one 2 KB body: the work every request does on the UI thread.
// Fails when the mean time is over 50 µs.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <cstdio>
#include <memory>

#include "app/backend/http_types.h"
#include "app/backend/sign_interceptor.h"
#include "app/state/app_state.h"

namespace {

constexpr double kBudgetNs = 50'000;
double g_signNs = 0;

QJsonObject twoKilobyteBody() {
  QJsonObject body;
  body.insert(QStringLiteral("prompt"), QString(600, QChar(0x732B)));  // 1800 UTF-8 bytes
  body.insert(QStringLiteral("model"), QStringLiteral("paint-v3"));
  body.insert(QStringLiteral("width"), 1024);
  body.insert(QStringLiteral("height"), 1024);
  body.insert(QStringLiteral("style"), QString(150, QLatin1Char('s')));
  return body;
}

void BM_SignAndEncipher2KbBody(benchmark::State& st) {
  auto state = std::make_shared<AppState>();
  state->bodyKey = QStringLiteral("0123456789abcdef");
  state->signSalt = QStringLiteral("a-salt-of-some-forty-eight-characters-0123456789");
  SignInterceptor signer(state);
  ApiRequest base;
  base.headers.set("Api-HaHa", "1");
  base.form.emplace(QStringLiteral("body"), twoKilobyteBody());
  for (auto _ : st) {
    ApiRequest r = base;
    signer.signRequest(r);
    benchmark::DoNotOptimize(r.headers.value("Api-Security"));
  }
}
BENCHMARK(BM_SignAndEncipher2KbBody);

class BudgetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_name.str().find("SignAndEncipher") != std::string::npos)
        g_signNs = run.GetAdjustedCPUTime();  // CPU time: a busy machine must not fail the budget
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  BudgetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (g_signNs > kBudgetNs) {
    std::fprintf(stderr, "signing a 2 KB body took %.1f us, over the 50 us budget\n", g_signNs / 1000);
    return 1;
  }
  return 0;
}
