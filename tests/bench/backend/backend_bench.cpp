// Signing plus enciphering one 2 KB body: the work every request does on the UI thread. Its
// goal is 50 µs, reported; the run fails only when it regresses against the bare primitives
// (the body's JSON, AES-128-ECB and MD5 over the same bytes) measured in the same run.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <memory>
#include <openssl/evp.h>

#include "app/backend/http_types.h"
#include "app/backend/sign_interceptor.h"
#include "app/state/app_state.h"
#include "tests/bench/budget.h"

namespace {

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
BENCHMARK(BM_SignAndEncipher2KbBody)->MinWarmUpTime(0.05);

// What signing cannot do without: the body's compact JSON, enciphered and hashed once.
void BM_BarePrimitives2KbBody(benchmark::State& st) {
  const QJsonObject body = twoKilobyteBody();
  const unsigned char key[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  for (auto _ : st) {
    const QByteArray plain = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int len = 0, tail = 0;
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr);
    EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                      reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail);
    out.truncate(len + tail);
    benchmark::DoNotOptimize(QCryptographicHash::hash(out.toHex(), QCryptographicHash::Md5));
  }
}
BENCHMARK(BM_BarePrimitives2KbBody)->MinWarmUpTime(0.05);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The limit: about four times the highest ratio seen in plain and sanitizer builds (1.3-4.1).
  return runWithSpeedGoals(argc, argv,
                           {{"BM_SignAndEncipher2KbBody", 50'000, "BM_BarePrimitives2KbBody", 14}});
}
