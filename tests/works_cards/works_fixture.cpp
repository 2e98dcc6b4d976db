/*
 * Gives each test a new fake clock and a connected local back end, and takes them down in reverse
 * order. The waiting helpers leave the counting of answers to the shared test support.
 */
#include "tests/works_cards/works_fixture.h"

#include "app/shell/app_logic.h"
#include "tests/support/local_client.h"

namespace works_test {

void WorksFixture::SetUp() {
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  AppLogic::ensureRegistered();
}

void WorksFixture::TearDown() {
  testsupport::disconnectClient(backend);
  clock.reset();
}

size_t WorksFixture::answered(const std::string& path) const { return testsupport::answeredCount(backend, path); }

bool WorksFixture::waitRequests(const std::string& path, size_t count, int limitMs) {
  return testsupport::waitAnswered(backend, path, count, limitMs);
}

void WorksFixture::tickSeconds(int seconds) {
  for (int i = 0; i < seconds; ++i) {
    // For 3 seconds this makes three steps of 1000 ms with a pump after each, so an answer can
    // land between two ticks.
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
