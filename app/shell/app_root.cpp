/*
 * Builds the root widget with the process-wide set-up its pages rely on, then keeps orientation,
 * theme and locale current. The constructor's order matters: controller and hooks first, then the
 * window's overlays and units, palette and theme, language loading, the frame, the router, and
 * last the first route. Layout and theme handling work on the AppState owned by the shared
 * AppLogic. Two event-filter objects watch painting: one releases the callers of
 * firstFrameShown(), the other logs when "/nav" first paints.
 */
#include "app/shell/app_root.h"

#include "app/shell/lifecycle.h"

#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <utility>
#include <vector>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_page.h"
#include "app/shell/restart_scope.h"
#include "app/shell/route_helpers.h"
#include "app/shell/theme.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/text/paste_guard.h"
#include "tavrin/process_clock.h"

namespace {

constexpr int kApplyLocaleDelayMs = 10;

// Holds the waiters of firstFrameShown() until a widget of its root has painted, after that
// paint (so the frame reaches the screen first), or until the next frame tick, or until the
// root goes.
class FirstFrameGate final : public QObject {
 public:
  // The gate is a child of the root and goes with it. A newer gate takes its place in latest(),
  // while the older one still opens for its own waiters.
  explicit FirstFrameGate(QWidget* root) : QObject(root), root_(root) {
    latest() = this;
    // The filter sits on the application because the first paint may go to a descendant of the
    // root; eventFilter narrows the events down to that tree.
    qApp->installEventFilter(this);
    appClock().after(Clock::kFrameMs, this, [this] { open(); });
  }
  // Opening here releases the remaining waiters, which would otherwise wait for a paint that can
  // no longer come.
  ~FirstFrameGate() override { open(); }

  // The gate of the root built last, while it is shut.
  static FirstFrameGate* shut() {
    FirstFrameGate* g = latest();
    return g && !g->opened_ ? g : nullptr;
  }
  Task<bool> wait() {
    Completer<void> shown;
    waiters_.push_back(shown);
    return shown.task();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // painted_ lets only the first matching paint queue an open().
    if (event->type() == QEvent::Paint && !painted_ && root_ && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w == root_ || root_->isAncestorOf(w)) {
        painted_ = true;
        // A filter sees the event before the widget handles it, so the call is queued to run after
        // the paint instead of ahead of it.
        QMetaObject::invokeMethod(this, [this] { open(); }, Qt::QueuedConnection);
      }
    }
    // Returning false passes the event on; true would swallow the paint itself.
    return false;
  }

 private:
  static QPointer<FirstFrameGate>& latest() {
    static QPointer<FirstFrameGate> gate;
    return gate;
  }
  void open() {
    // The paint, the timer and the destructor can each get here, and only the first has an effect.
    if (opened_) return;
    opened_ = true;
    // The application object may already be gone when the root is destroyed late in shutdown.
    if (qApp) qApp->removeEventFilter(this);
    // The list is emptied before completing, so code resumed by a completion cannot alter the
    // vector being walked.
    for (Completer<void>& c : std::exchange(waiters_, {})) c.complete();
  }

  QPointer<QWidget> root_;
  std::vector<Completer<void>> waiters_;
  bool painted_ = false;
  bool opened_ = false;
};

// One decimal each: 390 and 844 give "Size(390.0, 844.0)".
QString sizeText(double w, double h) {
  return QStringLiteral("Size(%1, %2)").arg(QString::number(w, 'f', 1), QString::number(h, 'f', 1));
}

}  // namespace

LocaleTag localeFromLanguageType(const QString& languageType) {
  log("getLanguage locale languageType: ", languageType);
  LocaleTag locale{QStringLiteral("zh"), QString(), QStringLiteral("CN")};
  if (languageType == QLatin1String("zh_hant"))
    locale = LocaleTag{QStringLiteral("zh"), QString(), QStringLiteral("TW")};
  else if (languageType == QLatin1String("en"))
    locale = LocaleTag{QStringLiteral("en"), QString(), QStringLiteral("US")};
  log("getLanguage locale locale: ", locale.name());
  return locale;
}

Task<LocaleTag> loadLanguage(QPointer<QObject> owner) {
  const QString type = co_await getLanguageType();
  const LocaleTag locale = localeFromLanguageType(type);
  log("locale locale: ", locale.name());
  // The owner may have been destroyed during the wait; the locale is then still returned but not
  // applied.
  if (owner) applyLocaleLater(locale, owner.data());
  co_return locale;
}

void applyLocaleLater(const LocaleTag& locale, QObject* owner) {
  log("加载语言1 ", locale.language);
  // The locale is captured by value because the caller's reference may end before the timer fires.
  appClock().after(kApplyLocaleDelayMs, owner, [locale] {
    QLocale::setDefault(QLocale(locale.name()));
    // Only the language part counts here, so zh_TW gets the same pull-to-refresh texts as zh_CN.
    RefreshTexts::setCurrent(locale.language == QLatin1String("zh") ? RefreshTexts::chinese()
                                                                     : RefreshTexts::english());
    log("加载语言2 ", RefreshTexts::current().pullToRefresh);
  });
}

const RefreshTexts& localeRefreshTexts() { return RefreshTexts::current(); }

Task<> firstFrameShown() {
  FirstFrameGate* gate = FirstFrameGate::shut();
  if (!gate) co_return;
  // Nothing of the gate is touched after the wait, since it may be completing from its own
  // destructor.
  co_await gate->wait();
}

AppRoot::AppRoot(QWidget* window, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("app_root"));
  // Construction: the controller of the whole run (the registry keeps a live one) and the
  // translation holder.
  logic_ = AppLogic::ensureRegistered();
  translations_.insert(QStringLiteral("zh_CN"), &translationTable());

  // Start.
  std::weak_ptr<AppLogic> weak = logic_;
  // The query holds the controller weakly so that it does not prolong its life; asking after the
  // controller is gone throws.
  MiSheet::setWideLayoutQuery([weak] {
    auto app = weak.lock();
    if (!app) throw std::runtime_error("application controller not registered");
    return app->state.isWideLayout;
  });
  installShellBackendHooks();
  observeAppLifecycle(this, logic_->state);
  backendHooks().restartApp = [] { restartApp(); };
  if (window) {
    OverlayHost::install(window);
    installEmptyPasteGuard();
    setLoadingMaskColor(QColor(0, 0, 0, 153));  // black at 0.6
    AppLifecycle::instance().watch(window);
    Units::track(window);
    // The scale is set at once from the present window size, before the frame and the first page
    // are built.
    Units::setScale(Units::scaleFor(window->width(), window->height()));
  }
  // The palette follows the process-wide dark flag, which a restart keeps.
  applyThemePalette();
  applyThemeMode();
  Task<LocaleTag> language = loadLanguage(QPointer<QObject>(this));
  // The answer may arrive after this root is gone, hence the QPointer. Until it arrives locale_
  // stays empty and appLocale() falls back to the device's locale.
  language.then([self = QPointer<AppRoot>(this), language]() mutable {
    if (self) self->locale_ = language.result();
  });
  log("AppLogic getDesignSize ", sizeText(Units::kDesignWidth, Units::kDesignHeight));

  // Build: the frame around every page, the navigator in its page area.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  frame_ = new DexPage(this);
  column->addWidget(frame_);
  // Wide before the first route is built; each layout pass after that sets it again.
  logic_->state.isWideLayout = true;
  // The router needs the frame's page area, so the frame comes first; setRouter then publishes the
  // router before the first route opens.
  router_ = std::make_unique<Router>(frame_->pageArea(), appRoutes());
  setRouter(router_.get());
  // Esc and the mouse back button: the top overlay takes them first, else the top route.
  if (OverlayHost* overlays = window ? OverlayHost::install(window) : nullptr)
    overlays->setBackFallback([router = QPointer<Router>(router_.get())] {
      return router && router->handleBackRequest();
    });
  // Both watchers are set before the first route is pushed, so no route or paint from that push is
  // missed.
  watchFirstFrame();
  watchFirstNavFrame();
  router_->toNamed(QStringLiteral("/splash"));
}

AppRoot::~AppRoot() {
  // Pages and their controllers go first, while the frame they sit in still exists.
  router_.reset();
}

AppState& AppRoot::appState() const { return logic_->state; }

LocaleTag AppRoot::appLocale() const { return locale_.language.isEmpty() ? deviceLocale() : locale_; }

void AppRoot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPass();
}

bool AppRoot::event(QEvent* event) {
  if (event->type() == QEvent::ThemeChange) onPlatformBrightnessChanged();
  return QWidget::event(event);
}

void AppRoot::layoutPass() {
  AppState& s = logic_->state;
  // Equal sides count as portrait: 800 by 800 is not wider than high.
  s.orientation.set(width() > height() ? Orientation::landscape : Orientation::portrait);
  const double ratio = devicePixelRatioF();
  log("main physicalSize ", sizeText(width() * ratio, height() * ratio));
  log("main devicePixelRatio ", ratio);
  log("main size ", sizeText(width(), height()));
  s.isWideLayout = true;
}

void AppRoot::onPlatformBrightnessChanged() {
  const std::optional<QString>& lifecycle = logic_->state.lifecycleState;
  if (!lifecycle || *lifecycle != QLatin1String("inactive")) return;
  applyThemeMode();
  log("main 系统主题发生变化 ", *lifecycle);
}

namespace {

// Logs the time from process start to the first frame of "/nav" (the inspiration tab).
class FirstFrameWatcher final : public QObject {
 public:
  explicit FirstFrameWatcher(QWidget* page) : QObject(page) { page->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      log("AppRoot first frame /nav ", tavrin::msSinceProcessStart(), " ms");
      // The filter is removed at the first paint so the time is logged once. Deletion is deferred
      // because this object's own eventFilter is still running.
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }
};

}  // namespace

void AppRoot::watchFirstFrame() { new FirstFrameGate(this); }

void AppRoot::watchFirstNavFrame() {
  // The flag is shared because the push and replace observers each hold a copy of the lambda;
  // whichever sees "/nav" first stops the other from watching too.
  auto shown = std::make_shared<bool>(false);
  auto watch = [shown](const RouteInfo& route, const RouteInfo&) {
    if (*shown || route.name != QLatin1String("/nav") || !route.widget) return;
    *shown = true;
    new FirstFrameWatcher(route.widget);
  };
  router_->observer().onDidPush(this, watch);
  router_->observer().onDidReplace(this, watch);
}
