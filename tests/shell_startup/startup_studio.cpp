/*
 * Builds the window, frame, router and back-end connection on which the start-up tests run, takes
 * them down again, and finds what is open in them. SetUp() works from the bottom up: the clock,
 * the client, the channels and AppLogic exist before the first page opens. Tests then call
 * serveUpgrade() to choose the version answer, openNav() to start the sequence and settle() to
 * move the FakeClock. The finders read the current overlay host and return nothing when there is
 * none.
 */
#include "tests/shell_startup/startup_studio.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QWindow>
#include <QtTest/QTest>

#include "app/core/page.h"
#include "app/core/prefs.h"
#include "app/core/units.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/shell/version_check.h"
#include "tavrin/channels.h"
#include "tests/support/local_client.h"

namespace startup {

namespace {

// An empty page for "/splash", so that no work of a real splash mixes with the tests.
class PlainPage : public Page {
 public:
  explicit PlainPage(const RouteArgs& args) : Page(args) {}
};

}  // namespace

QList<Overlay> openOverlaysNamed(const char* name) {
  QList<Overlay> out;
  if (OverlayHost* host = overlayHost())
    for (const Overlay& o : host->openOverlays())
      if (o.content() && o.content()->objectName() == QLatin1String(name)) out << o;
  return out;
}

bool isShowing(const char* name) { return !openOverlaysNamed(name).isEmpty(); }

// The card is a descendant of the overlay's content, not the content itself, hence findChild().
// With several confirm dialogs open, the first in the host's order is returned.
QWidget* openConfirmCard() {
  if (OverlayHost* host = overlayHost())
    for (const Overlay& o : host->openOverlays())
      if (QWidget* c = o.content())
        if (auto* card = c->findChild<QWidget*>(QStringLiteral("confirm_card"))) return card;
  return nullptr;
}

void clickThroughWindow(QWidget* window, QWidget* widget) {
  const QPoint at = widget->mapTo(window, widget->rect().center());
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

// keyClick() delivers to the widget it is given, so the key goes to the focused one, as a real key
// press would.
void pressEscape(QWidget* window) {
  QWidget* target = window->focusWidget() ? window->focusWidget() : window;
  QTest::keyClick(target, Qt::Key_Escape);
}

void StartupStudio::SetUp() {
  clock = std::make_unique<FakeClock>();
  // No keyring in tests: the token store reads an empty secure storage.
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));

  auto& channels = tavrin::ChannelRegistry::instance();
  channels.setMethodHandler(QStringLiteral("url_launcher"),
                            [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
                              if (method == QLatin1String("launch"))
                                launched << args.toMap().value(QStringLiteral("url")).toString();
                              result(tavrin::ChannelReply::success(true));
                            });
  channels.setMethodHandler(QStringLiteral("window_manager"),
                            [this](const QString& method, const QVariant&, tavrin::MethodResult result) {
                              windowManager << method;
                              if (method == QLatin1String("minimize") && window) window->showMinimized();
                              result(tavrin::ChannelReply::success(method == QLatin1String("isMinimized")
                                                                       ? QVariant(window && window->isMinimized())
                                                                       : QVariant()));
                            });

  AppLogic::ensureRegistered();  // builds the signing material from the settings

  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  OverlayHost::install(window.get());
  // The window owns the frame as its Qt child; `frame` only points to it. The router below needs
  // the frame's page area, so the frame has to exist first.
  frame = new DexPage(window.get());
  frame->setGeometry(0, 0, 1200, 800);
  RouteTable table;
  table.add("/splash", [](const RouteArgs& a) { return new PlainPage(a); }, Transition::none);
  table.add("/nav", [](const RouteArgs& a) { return new NavPage(a); }, Transition::navFrame);
  router = std::make_unique<Router>(frame->pageArea(), std::move(table));
  setRouter(router.get());
  // A back request that the overlays leave unused goes on to the router.
  overlayHost()->setBackFallback([this] { return router->handleBackRequest(); });
  installVersionCheckHook();
  window->show();
  router->toNamed(QStringLiteral("/splash"));
  settle();
}

// The router goes before the window, because its pages live in the frame's page area. Deferred
// deletes are flushed after each, while the clock still exists. The channel handlers capture this
// fixture, so they are removed from the shared registry before it ends.
void StartupStudio::TearDown() {
  router.reset();
  flushDeletes();
  window.reset();
  flushDeletes();
  testsupport::disconnectClient(backend);
  auto& channels = tavrin::ChannelRegistry::instance();
  for (const char* name : {"url_launcher", "window_manager"})
    channels.setMethodHandler(QString::fromLatin1(name), {});
  prefs().clear();
  clock.reset();
}

void StartupStudio::openNav() {
  app()->state.isStarted.set(true);
  router->offAllNamed(QStringLiteral("/nav"));
}

// The clock moves first: what a finished transition or fade releases with deleteLater() is then
// deleted in the same call.
void StartupStudio::settle(int ms) {
  clock->advance(ms);
  flushDeletes();
}

std::shared_ptr<AppLogic> StartupStudio::app() const { return AppLogic::ensureRegistered(); }

NavPage* StartupStudio::nav() const {
  for (const RouteInfo& r : router->stack())
    if (r.name == QLatin1String("/nav")) return dynamic_cast<NavPage*>(r.widget);
  return nullptr;
}

void StartupStudio::serveUpgrade(const std::string& variant) {
  const QJsonValue data = backend.cannedData("/client/checkAppVersion/" + variant);
  ASSERT_FALSE(data.isUndefined()) << variant;
  backend.on("/client/checkAppVersion", [data](const localbackend::Request&) {
    return localbackend::Reply::ok(data);
  });
}

}  // namespace startup
