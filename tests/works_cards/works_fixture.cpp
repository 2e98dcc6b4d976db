#include "tests/works_cards/works_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include "app/backend/backend_hooks.h"
#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/shell/app_logic.h"
#include "app/widgets/colors.h"
#include "tavrin/channels.h"

namespace works_test {

void WorksFixture::SetUp() {
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(backend.start()) << backend.lastError();
  backend.setTokenCheck(false);
  qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend.baseUrl()));
  reloadBackendSettings();
  ASSERT_TRUE(backendSettings().isComplete()) << backendSettings().error.toStdString();
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("secure_storage"),
      [](const QString&, const QVariant&, tavrin::MethodResult result) {
        result(tavrin::ChannelReply::success());
      });
  registry().clear();
  setDarkTheme(false);
  prefs().clear();
  resetBackendHooks();
  DioApi::instance(true);
  AppLogic::ensureRegistered();
}

void WorksFixture::TearDown() {
  registry().clear();
  setDarkTheme(false);
  backend.stop();
  resetBackendHooks();
  DioApi::instance(true);
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("secure_storage"), {});
  qunsetenv("TAVRIN_API_BASE");
  reloadBackendSettings();
  clock.reset();
}

size_t WorksFixture::answered(const std::string& path) const {
  size_t n = 0;
  for (const auto& r : backend.requestsTo(path))
    if (r.answeredStatus != 0) ++n;
  return n;
}

bool WorksFixture::waitRequests(const std::string& path, size_t count, int limitMs) {
  const bool ok = pumpUntil([&] { return answered(path) >= count; }, limitMs);
  pumpFor(30);  // the answer reaches the client
  return ok;
}

void WorksFixture::tickSeconds(int seconds) {
  for (int i = 0; i < seconds; ++i) {
    clock->advance(1000);
    pumpFor(1);
  }
}

localbackend::Reply infoReply(QJsonObject work) {
  QJsonObject data;
  data.insert(QStringLiteral("info"), work);
  return localbackend::Reply::ok(data);
}

}  // namespace works_test
