/*
 * Builds the window that the settings tests run in, drives it for them and takes it down again.
 * SetUp works outside in: client and stored token first, then assets, database and channel
 * handlers, then window, frame and router, ending on /home. From there tests navigate through
 * router_, send clicks and keys to the native window, and step clock_ or turn the event loop until
 * the effect shows. Fake handlers and route builders record what the app asked for in members that
 * tests read back. TearDown removes the router and its pages before the window, then empties the
 * global handlers.
 */
#include "tests/settings/settings_studio.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibrary>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "app/backend/backend_hooks.h"
#include "app/backend/token_store.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "tests/support/shown_toast.h"
#include "tests/support/system_sqlite.h"
#include "app/core/page.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/features/account/login_sheet.h"
#include "app/state/chat_db.h"
#include "app/features/setting/account_manage_page.h"
#include "app/features/setting/dark_mode_page.h"
#include "app/features/setting/setting_page.h"
#include "app/features/setting/watermark_page.h"
#include "app/media/media_source.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_page.h"
#include "app/shell/route_helpers.h"
#include "app/state/app_state.h"
#include "app/widgets/effects/themed_parts.h"
#include "engine/include/tavrin/channels.h"
#include "tests/support/local_client.h"

namespace settingtest {

namespace {

// Runs pending deleteLater calls now; a null receiver means the posted deletes of all objects.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

QLibrary* SettingsStudio::sqliteLibrary() { return testsupport::systemSqlite(); }

namespace {

// Null tells the route builder in SetUp that no real page exists for the name, so it records the
// route and makes a bare Page.
Page* settingsPageFor(const QString& name, const RouteArgs& a) {
  if (name == QLatin1String("/setting")) return new SettingPage(a);
  if (name == QLatin1String("/account_manage")) return new AccountManagePage(a);
  if (name == QLatin1String("/dark_manage")) return new DarkModePage(a);
  if (name == QLatin1String("/watermark_manage")) return new WatermarkPage(a);
  return nullptr;
}

}  // namespace

void SettingsStudio::SetUp() {
  ASSERT_TRUE(testsupport::connectClient(backend_));
  waitFor(saveToken(tokenOf(backend_.issueTokens())));
  profileLinks() = ProfileLinks{};
  setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  ASSERT_TRUE(historyDir_.isValid());
  // A failed ASSERT leaves SetUp at once, so ChatDb never gets an unloaded library. gtest then
  // skips the test body but still runs TearDown, which finds router_ and window_ null.
  ASSERT_TRUE(sqliteLibrary()->isLoaded()) << sqliteLibrary()->errorString().toStdString();
  ChatDb::instance().setLocation(sqliteLibrary(), historyDir_.path());

  auto& channels = tavrin::ChannelRegistry::instance();
  // Both channel handlers capture this and live in a shared registry, so TearDown has to replace
  // them with empty ones before the fixture is destroyed.
  channels.setMethodHandler(QStringLiteral("url_launcher"),
                            [this](const QString&, const QVariant& args, tavrin::MethodResult result) {
                              launched_ << args.toMap();
                              // Read at call time, so a test can change the answer between taps. A
                              // QVariant holding false is still valid and is sent as a success;
                              // only an invalid one gives the error.
                              if (launcherAnswer_.isValid())
                                result(tavrin::ChannelReply::success(launcherAnswer_));
                              else
                                result(tavrin::ChannelReply::error(QStringLiteral("launch_error"), QStringLiteral("broken")));
                            });
  channels.setMethodHandler(QStringLiteral("share"),
                            [this](const QString&, const QVariant& args, tavrin::MethodResult result) {
                              shared_ << args.toMap();
                              result(tavrin::ChannelReply::success(true));
                            });

  window_ = std::make_unique<QWidget>();
  window_->resize(1200, 800);
  // Set before the frame and pages are built, from the same size as the window, so that they find
  // the right scale when constructed.
  Units::setScale(Units::scaleFor(1200, 800));
  host_ = OverlayHost::install(window_.get());
  app()->state.isStarted.set(true);
  frame_ = new DexPage(window_.get());
  frame_->setGeometry(0, 0, 1200, 800);
  RouteTable table;
  table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
  // The builders share ownership of the list instead of capturing this; what they append shows up
  // in opened_.
  auto opened = opened_;
  for (const QString& name : appRouteNames()) {
    table.add(name, [opened, name](const RouteArgs& a) -> Page* {
      // "/setting" returns a SettingPage and leaves the list alone; a name outside the four
      // appends its name and arguments.
      if (Page* real = settingsPageFor(name, a)) return real;
      opened->append(OpenedRoute{name, a});
      return new Page(a);
    }, Transition::none);
  }
  // The table is moved away here, so all routes must have been added by now.
  router_ = std::make_unique<Router>(frame_->pageArea(), std::move(table));
  setRouter(router_.get());
  installLoginSheet();
  backendHooks().restartApp = [this] {
    ++restarts_;
    router_->offAllNamed(QStringLiteral("/splash"));
  };
  // tap and pressEsc need windowHandle(), which is null until the widget has a native window;
  // show() creates it.
  window_->show();
  router_->toNamed(QStringLiteral("/home"));
  settle();
}

void SettingsStudio::TearDown() {
  router_.reset();
  flushDeletes();
  // Login sheets may need turns of the event loop to finish, so this waits for them while the
  // window still exists.
  EXPECT_TRUE(pumpUntil([] { return LoginSheet::openCount() == 0; }));
  window_.reset();
  flushDeletes();
  setRouter(nullptr);
  // historyDir_ removes its folder when the fixture is destroyed, after TearDown, so the database
  // file must be closed by then.
  ChatDb::instance().close();
  auto& channels = tavrin::ChannelRegistry::instance();
  channels.setMethodHandler(QStringLiteral("url_launcher"), {});
  channels.setMethodHandler(QStringLiteral("share"), {});
  setLoginSheetHandler({});
  profileLinks() = ProfileLinks{};
  setAssetsDirForTests(QString());
  testsupport::disconnectClient(backend_);
}

std::shared_ptr<AppLogic> SettingsStudio::app() const { return AppLogic::ensureRegistered(); }

// The handler keeps its own copy of the edited profile. The app sees the change at its next fetch,
// for example through loadProfile.
void SettingsStudio::serveProfile(const std::function<void(QJsonObject&)>& edit) {
  QJsonObject profile = backend_.cannedData("/account/profile").toObject();
  edit(profile);
  backend_.on("/account/profile", [profile](const localbackend::Request&) { return localbackend::Reply::ok(profile); });
}

void SettingsStudio::loadProfile() { waitFor(app()->fetchAccountProfile()); }

Page* SettingsStudio::topPage() const { return router_->top().widget ? dynamic_cast<Page*>(router_->top().widget) : nullptr; }

void SettingsStudio::settle(int ms) {
  // Flushing after the frames removes widgets that were closed along the way, so a following find
  // does not meet them.
  testsupport::stepFrames(clock_, ms);
  flushDeletes();
}

bool SettingsStudio::pump(const std::function<bool()>& done, int limitMs) { return pumpUntil(done, limitMs); }

bool SettingsStudio::settleUntil(const std::function<bool()>& done, int limitMs) {
  return testsupport::settleInRealTime(clock_, done, limitMs);
}

void SettingsStudio::tap(QWidget* w) {
  ASSERT_TRUE(w);
  // The click goes to the native window at w's centre and Qt picks the receiver, so an overlay
  // covering w gets it instead.
  QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, w->mapTo(window_.get(), w->rect().center()));
}

void SettingsStudio::pressEsc() { QTest::keyClick(window_->windowHandle(), Qt::Key_Escape); }

QRect SettingsStudio::inWindow(const QWidget* w) const { return QRect(w->mapTo(window_.get(), QPoint()), w->size()); }

// Several pages can hold the same object name, so hidden matches are skipped. A visible widget may
// still be covered by another.
QWidget* SettingsStudio::find(const char* objectName) const {
  for (QWidget* w : window_->findChildren<QWidget*>(QLatin1String(objectName)))
    if (w->isVisible()) return w;
  return nullptr;
}

QString SettingsStudio::toastText() const { return shownToastText(host_); }

QString SettingsStudio::dialogTitle() const {
  // dynamic_cast passes a null from find through, so a missing dialog and a dialog without a title
  // both give an empty string.
  auto* title = dynamic_cast<ThemedText*>(find("confirm_title"));
  return title ? title->text() : QString();
}

QString SettingsStudio::dialogMessage() const {
  auto* message = dynamic_cast<ThemedText*>(find("confirm_message"));
  return message ? message->text() : QString();
}

}  // namespace settingtest
