/*
 * Points the client at a local back end for a test and drives it until requests and pages settle.
 * connectClient starts the server, passes its address through the environment and resets shared
 * client state; disconnectClient stops the server and resets that state again. The waiting helpers
 * pump the event loop up to a limit, and those given a FakeClock also step it frame by frame.
 */
#include "tests/support/local_client.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>

#include "app/backend/backend_hooks.h"
#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/modal_tracker.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/paint/colors.h"
#include "app/widgets/lists/refresh_list.h"
#include "tavrin/channels.h"
#include "tests/support/pump.h"

namespace testsupport {

namespace {

// Every call succeeds with no value, so a read finds nothing stored. The handler stays until
// disconnectClient removes it.
void useEmptySecureStorage() {
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("secure_storage"),
      [](const QString&, const QVariant&, tavrin::MethodResult result) {
        result(tavrin::ChannelReply::success());
      });
}

}  // namespace

::testing::AssertionResult connectClient(localbackend::LocalBackend& backend, Login login) {
  if (!backend.start()) return ::testing::AssertionFailure() << "local back end: " << backend.lastError();
  if (login == Login::none) {
    backend.setTokenCheck(false);
    useEmptySecureStorage();
  }
  // Set before the reload, so that the settings are read with the new address in place. The resets
  // below run only once the settings are complete.
  qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend.baseUrl()));
  reloadBackendSettings();
  if (!backendSettings().isComplete())
    return ::testing::AssertionFailure() << "settings: " << backendSettings().error.toStdString();
  registry().clear();
  ModalTracker::instance().reset();
  setDarkTheme(false);
  prefs().clear();
  resetBackendHooks();
  DioApi::instance(true);
  return ::testing::AssertionSuccess();
}

void disconnectClient(localbackend::LocalBackend& backend) {
  registry().clear();
  ModalTracker::instance().reset();
  setDarkTheme(false);
  backend.stop();
  resetBackendHooks();
  DioApi::instance(true);
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("secure_storage"), {});
  // Removed before the reload, so the settings no longer take the stopped back end's address from
  // it.
  qunsetenv("TAVRIN_API_BASE");
  reloadBackendSettings();
}

size_t answeredCount(const localbackend::LocalBackend& backend, const std::string& path) {
  size_t n = 0;
  for (const auto& r : backend.requestsTo(path))
    if (r.answeredStatus != 0) ++n;
  return n;
}

// count is a total over the requests the back end lists for path, not new ones from here on. The
// result tells only of the first wait: the up to 3000 ms and the 30 ms after it come on top of
// limitMs and do not change it.
bool waitAnswered(const localbackend::LocalBackend& backend, const std::string& path, size_t count,
                  int limitMs) {
  const bool ok = pumpUntil([&] { return answeredCount(backend, path) >= count; }, limitMs);
  // A loaded machine may take a while to read the answer: wait until the client has it.
  pumpUntil([&] { return DioApi::requestsUnderWay(QString::fromStdString(path)) == 0; }, 3000);
  pumpFor(30);
  return ok;
}

void serveProfile(localbackend::LocalBackend& backend, const QString& credits, const QString& showPhone,
                  int verifyPhone) {
  // QJsonObject has value semantics, so each changed inner object must be put back into profile.
  // The other fields keep their canned values.
  QJsonObject profile = backend.cannedData("/account/profile").toObject();
  QJsonObject info = profile.value("account_info").toObject();
  info["credits"] = credits;
  profile["account_info"] = info;
  QJsonObject manage = profile.value("account_manage").toObject();
  manage["show_phone"] = showPhone;
  manage["verify_phone"] = verifyPhone;
  profile["account_manage"] = manage;
  backend.on("/account/profile",
             [profile](const localbackend::Request&) { return localbackend::Reply::ok(profile); });
}

// How far fake time may run ahead of real time: far below the 5 s connect time-out, and
// enough for the frames and short delays a page's first request waits for.
constexpr qint64 kFakeLeadMs = 1000;

bool settleInRealTime(FakeClock& clock, const std::function<bool()>& done, int limitMs,
                      const std::function<void()>& eachTurn) {
  QElapsedTimer real;
  real.start();
  qint64 stepped = 0;
  return pumpUntil(
      [&] {
        // Steps one frame per turn at most. With 200 ms of real time gone, fake time may reach
        // 1200 ms; beyond that a turn only polls, so fake time-outs do not run out long before a
        // real answer can come.
        if (stepped + Clock::kFrameMs <= real.elapsed() + kFakeLeadMs) {
          clock.advance(Clock::kFrameMs);
          stepped += Clock::kFrameMs;
        }
        if (eachTurn) eachTurn();
        return done();
      },
      limitMs);
}

void pullToRefresh(RefreshList& list, FakeClock& clock, QString* said, int limitMs,
                   const std::function<void()>& meanwhile) {
  list.jumpTo(0);
  // 40 steps of 10 pull the list by 400 in all. If letting go does not start a refresh, the
  // assertion below returns from here and said stays untouched.
  for (int i = 0; i < 40; ++i) list.dragBy(10);
  list.releaseDrag();
  ASSERT_EQ(list.headerState(), RefreshHeaderState::refreshing);
  // Runs while the refresh is under way, before this function first steps the clock.
  if (meanwhile) meanwhile();
  ASSERT_TRUE(pumpUntil([&] {
    stepFrames(clock, 16);
    return list.headerState() != RefreshHeaderState::refreshing;
  }, limitMs));
  *said = list.headerText();
}

void stepFrames(FakeClock& clock, int ms) {
  // Rounds up to whole frames: an ms of 1 still steps one frame, 0 steps none. Events are
  // processed after each frame, so its effects land before the next.
  for (int t = 0; t < ms; t += Clock::kFrameMs) {
    clock.advance(Clock::kFrameMs);
    QCoreApplication::processEvents();
  }
}

}  // namespace testsupport
