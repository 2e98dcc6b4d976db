/*
 * Builds a small running client around each login test and takes it apart again. Setup goes
 * outwards from the local back end: its address goes into the environment, the settings and API
 * client are refreshed from there, shared state is cleared, and only then are the window, frame
 * and router made and the first route opened. The helpers drive that window with clicks, keys and
 * clock steps, and read back the login pages on the router's stack. Teardown begins with the
 * router and ends by dropping the environment variable, so that the next test starts without the
 * old address.
 */
#include "tests/login_guide/studio.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include "app/backend/backend_hooks.h"
#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/backend/token_store.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/features/account/login_sheet.h"
#include "app/features/account/phone_login_page.h"
#include "app/media/media_source.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_page.h"
#include "app/shell/guide_page.h"
#include "app/shell/route_helpers.h"
#include "app/shell/route_name_page.h"
#include "app/shell/webview_page.h"

namespace loginguide {

namespace {

// Objects released with deleteLater() stay alive until a DeferredDelete event reaches them, and
// processEvents() called from plain test code leaves those events queued. Sending them for all
// receivers makes the deletion happen here.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

void StudioTest::SetUp() {
  ASSERT_TRUE(backend_.start()) << backend_.lastError();
  // The address is known only once the back end has started, and the settings take it up only on a
  // reload, so these steps cannot be swapped.
  qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend_.baseUrl()));
  reloadBackendSettings();
  ASSERT_TRUE(backendSettings().isComplete()) << backendSettings().error.toStdString();
  registry().clear();
  ModalTracker::instance().reset();
  resetBackendHooks();
  prefs().clear();
  DioApi::instance(true);
  // Signed in with a device token, as after the splash.
  waitFor(saveToken(tokenOf(backend_.issueTokens())));
  setDarkTheme(false);
  setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));

  window_ = std::make_unique<QWidget>();
  window_->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  host_ = OverlayHost::install(window_.get());
  app()->state.isStarted.set(true);
  frame_ = new DexPage(window_.get());
  frame_->setGeometry(0, 0, 1200, 800);
  RouteTable table;
  table.add("/home", routeNamePageFactory("/home"), Transition::none)
      .add("/nav", routeNamePageFactory("/nav"))
      .add("/guide", [](const RouteArgs& a) -> Page* { return new GuidePage(a); }, Transition::fade)
      .add("/webview", [](const RouteArgs& a) -> Page* { return new WebViewPage(a); });
  router_ = std::make_unique<Router>(frame_->pageArea(), std::move(table));
  setRouter(router_.get());
  // The frame points the client's hooks at the shell; the account screens add the sheet.
  installLoginSheet();
  window_->show();
  router_->toNamed(QStringLiteral("/home"));
  settle();
}

void StudioTest::TearDown() {
  // The router goes before the window because its pages live in the frame's page area, which the
  // window's destruction takes away.
  router_.reset();
  flushDeletes();
  // Sheets closed with the router still load the profile; let them finish here, not in the
  // next test.
  EXPECT_TRUE(pumpUntil([] { return LoginSheet::openCount() == 0; }));
  window_.reset();
  flushDeletes();
  setRouter(nullptr);
  registry().clear();
  ModalTracker::instance().reset();
  setLoginSheetHandler({});
  resetBackendHooks();
  backend_.stop();
  DioApi::instance(true);
  qunsetenv("TAVRIN_API_BASE");
  reloadBackendSettings();
  setAssetsDirForTests(QString());
}

std::shared_ptr<AppLogic> StudioTest::app() const { return AppLogic::ensureRegistered(); }

void StudioTest::settle(int ms) {
  // Whole frames only, so the time is rounded up: with a 16 ms frame 400 ms would be 25 steps and
  // 401 ms would be 26. Events run after each step, letting work started by one frame see the
  // next.
  for (int t = 0; t < ms; t += Clock::kFrameMs) {
    clock_.advance(Clock::kFrameMs);
    QCoreApplication::processEvents();
  }
  flushDeletes();
}

bool StudioTest::pump(const std::function<bool()>& done, int limitMs) {
  return pumpUntil(done, limitMs);
}

void StudioTest::tap(QWidget* w) {
  ASSERT_TRUE(w);
  const QPoint centre = w->mapTo(window_.get(), w->rect().center());
  // The click goes to the window at the widget's centre, not to the widget itself, so an overlay
  // lying on top receives it as it would from a user.
  QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, centre);
}

void StudioTest::type(QWidget* field, const QString& text) {
  ASSERT_TRUE(field);
  QTest::keyClicks(field, text);
}

QRect StudioTest::inWindow(const QWidget* w) const {
  return QRect(w->mapTo(window_.get(), QPoint()), w->size());
}

QList<PhoneLoginPage*> StudioTest::loginPages() const {
  QList<PhoneLoginPage*> pages;
  if (!router_) return pages;
  for (const RouteInfo& r : router_->stack())
    if (auto* p = dynamic_cast<PhoneLoginPage*>(r.widget); p && !r.leaving) pages << p;
  return pages;
}

PhoneLoginPage* StudioTest::topLoginPage() const {
  const auto pages = loginPages();
  return pages.isEmpty() ? nullptr : pages.back();
}

void StudioTest::serveVerifyPhone() {
  // The handler holds its own reference to the shared record and writes it under the mutex. A
  // refused code returns before that point and leaves the last accepted token in place.
  auto issued = issued_;
  auto* backend = &backend_;
  backend_.on("/account/verifyPhone", [issued, backend](const localbackend::Request& r) {
    const QJsonObject body = r.bodyObject();
    if (body.value("code").toString() != QLatin1String(kKnownSmsCode))
      return localbackend::Reply::failure(12001, "验证码错误");
    const auto tokens = backend->issueTokens();
    {
      std::lock_guard lock(issued->mutex);
      issued->accessToken = tokens.accessToken;
    }
    localbackend::Reply reply = localbackend::Reply::ok(QJsonObject{{"token", tokens.toJson()}});
    reply.msg = "登录成功";
    return reply;
  });
}

std::string StudioTest::issuedAccessToken() const {
  std::lock_guard lock(issued_->mutex);
  return issued_->accessToken;
}

}  // namespace loginguide
