// The engine behind the C embedding interface: one view, the plugin registrars, the
// delegates for top-level window messages, and the application library with its entry point.

#include "tavrin/engine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QThreadPool>
#include <QtGui/QFontDatabase>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#if defined(TAVRIN_ENGINE_HAVE_DBUS)
#include <QtDBus/QDBusConnection>
#endif

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_view.h"
#include "tavrin/channels.h"
#include "tavrin/engine_host.h"
#include "tavrin/plugin_registrar.h"
#include "tavrin/process_clock.h"
#include "tavrin/texture_registry.h"
#include "tavrin/window_proc_delegate.h"

namespace tavrin::detail {
namespace {

bool logEnabled() {
#ifdef NDEBUG
  return qgetenv("TAVRIN_LOG") == "1";
#else
  return true;
#endif
}

void logLine(const QString& line) {
  if (!logEnabled()) return;
  std::fputs(line.toUtf8().append('\n').constData(), stdout);
  std::fflush(stdout);
}

// Errors always print: they are what a user sees when the data folder is broken.
void errorLine(const QString& line) {
  std::fputs(line.toUtf8().append('\n').constData(), stderr);
  std::fflush(stderr);
}

QString fromWide(const wchar_t* s) { return s ? QString::fromWCharArray(s) : QString(); }

// Relative paths count from the program's folder, whatever the working folder is.
QString resolvePath(const QString& path) {
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (p.isEmpty()) return p;
  if (QDir::isRelativePath(p)) p = QDir(QCoreApplication::applicationDirPath()).filePath(p);
  return QDir::cleanPath(p);
}

}  // namespace

// The first text the application measures makes Qt read the font configuration and list
// every installed font, milliseconds that otherwise come before the first frame: the list is
// made here, on a pool thread, while the application library loads. The font database locks
// itself, so a text measured meanwhile waits for the list rather than making its own.
void warmUpFonts() {
  static std::once_flag once;
  std::call_once(once, [] { QThreadPool::globalInstance()->start([] { QFontDatabase::families(); }); });
}

// The application library loaded ahead (TavrinEnginePreloadAppLibrary): the dynamic loader's
// work for it and for the libraries it needs, milliseconds of the start, overlaps the runner's
// making of its window instead of following it.
class AppLibraryPreload {
 public:
  struct Loaded {
    long long tookMs = 0;
    long long atMs = 0;
  };

  static AppLibraryPreload& instance() {
    static auto* preload = new AppLibraryPreload;  // never destroyed: its threads may outlive main
    return *preload;
  }

  // Once per library.
  void start(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (find(path)) return;
    auto entry = std::make_unique<Entry>();
    entry->path = path;
    Entry* e = entry.get();
    entries_.push_back(std::move(entry));
    e->thread = std::thread([this, e] {
      const long long start = msSinceProcessStart();
      // Stays loaded when this object goes: a QLibrary unloads only when told to.
      QLibrary library(e->path);
      const bool ok = library.load();
      std::lock_guard<std::mutex> done(mutex_);
      if (ok) e->loaded = Loaded{msSinceProcessStart() - start, msSinceProcessStart()};
    });
  }

  // Waits for a preload of `path`; its times when it loaded, none when there was none.
  std::optional<Loaded> wait(const QString& path) {
    std::thread running;
    Entry* e = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      e = find(path);
      if (!e) return std::nullopt;
      running = std::move(e->thread);
    }
    if (running.joinable()) running.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return e->loaded;
  }

 private:
  struct Entry {
    QString path;
    std::thread thread;
    std::optional<Loaded> loaded;
  };
  Entry* find(const QString& path) const {
    for (const auto& e : entries_)
      if (e->path == path) return e.get();
    return nullptr;
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<Entry>> entries_;
};

// Showing the first window makes Qt's accessibility bridge connect to the session bus, and the
// UI thread waits for that connection (milliseconds, more where no bus runs and one is looked
// for): it is made here, on a pool thread, while the window is made.
void warmUpSessionBus() {
#if defined(TAVRIN_ENGINE_HAVE_DBUS)
  static std::once_flag once;
  std::call_once(once, [] { QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); }); });
#endif
}

class Engine;

class Registrar final : public PluginRegistrar {
 public:
  Registrar(Engine& engine, QString name) : engine_(engine), name_(std::move(name)) {}
  QWidget* view() const override;
  TextureRegistry& textures() const override { return TextureRegistry::instance(); }
  QString name() const override { return name_; }
  Engine& engine() const { return engine_; }

 private:
  Engine& engine_;
  QString name_;
};

// Logs the time from process start to the first paint of the view or anything in it; an
// application filter because the application's widgets may cover the view entirely.
class FirstPaintWatcher final : public QObject {
 public:
  FirstPaintWatcher(QWidget* view, QObject* parent) : QObject(parent), view_(view) {
    qApp->installEventFilter(this);
  }
  ~FirstPaintWatcher() override {
    if (qApp) qApp->removeEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || done_ || !view_ || !watched->isWidgetType())
      return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w != view_ && !view_->isAncestorOf(w)) return false;
    done_ = true;
    logLine(QStringLiteral("engine first paint %1 ms").arg(msSinceProcessStart()));
    qApp->removeEventFilter(this);
    return false;
  }

 private:
  QPointer<QWidget> view_;
  bool done_ = false;
};

class Engine final : public QObject {
 public:
  Engine(int width, int height, const TavrinEngineProperties& p) : startedAt_(msSinceProcessStart()) {
    assetsDir_ = resolvePath(fromWide(p.assets_path));
    appLibrary_ = resolvePath(fromWide(p.app_library_path));
    entryPoint_ = (p.entry_point && *p.entry_point) ? QString::fromUtf8(p.entry_point)
                                                     : QStringLiteral(TAVRIN_APP_ENTRY_POINT);
    for (int i = 0; i < p.entry_point_argc; ++i)
      args_.emplace_back(p.entry_point_argv && p.entry_point_argv[i] ? p.entry_point_argv[i] : "");
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);

    view_ = new EngineView;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
    view_->resize(qMax(1, qRound(width / dpr)), qMax(1, qRound(height / dpr)));
    new FirstPaintWatcher(view_, this);

    warmUpFonts();
    live().push_back(this);
    ChannelRegistry::instance().setChannelLoader([](const QString& channel) {
      if (!live().empty()) live().back()->loadDeferredPluginFor(channel);
    });
    // The first turn of the message loop: after the runner registered the plugins, so the
    // entry point's first channel call finds its plugin.
    QMetaObject::invokeMethod(this, &Engine::runEntryPoint, Qt::QueuedConnection);
  }

  ~Engine() override {
    auto& engines = live();
    engines.erase(std::remove(engines.begin(), engines.end(), this), engines.end());
    delegates_.clear();
    // Handlers go before the view: widgets torn down with it may still cancel a stream, and
    // the plugin behind that handler may already be gone.
    if (engines.empty()) {
      ChannelRegistry::instance().setChannelLoader({});
      ChannelRegistry::instance().clear();
    }
    delete view_.data();
    registrars_.clear();
  }

  static std::vector<Engine*>& live() {
    static std::vector<Engine*> engines;
    return engines;
  }

  QWidget* view() const { return view_; }
  const QString& assetsDirectory() const { return assetsDir_; }
  QString dataDirectory() const { return QFileInfo(appLibrary_).absolutePath(); }

  Registrar* registrar(const QString& name) {
    auto it = registrars_.find(name);
    if (it == registrars_.end())
      it = registrars_.emplace(name, std::make_unique<Registrar>(*this, name)).first;
    return it->second.get();
  }

  void addDeferredPlugin(QString name, QString library, QString registerFunction, QStringList channels) {
    deferred_.push_back({std::move(name), resolvePath(library), std::move(registerFunction), std::move(channels)});
  }

  // Loads the deferred plugin that serves `channel`, once; the library stays loaded.
  void loadDeferredPluginFor(const QString& channel) {
    for (DeferredPlugin& p : deferred_) {
      if (p.tried || !p.channels.contains(channel)) continue;
      p.tried = true;
      const long long start = msSinceProcessStart();
      QLibrary library(p.library);
      if (!library.load()) {
        errorLine(QStringLiteral("Engine plugin %1 failed to load: %2").arg(p.name, library.errorString()));
        return;
      }
      using RegisterFunction = void (*)(TavrinPluginRegistrarRef);
      auto fn = reinterpret_cast<RegisterFunction>(library.resolve(p.registerFunction.toUtf8()));
      if (!fn) {
        errorLine(QStringLiteral("Engine plugin %1 has no %2").arg(p.name, p.registerFunction));
        return;
      }
      fn(reinterpret_cast<TavrinPluginRegistrarRef>(static_cast<PluginRegistrar*>(registrar(p.name))));
      logLine(QStringLiteral("engine plugin %1 loaded for %2 in %3 ms")
                  .arg(p.name, channel)
                  .arg(msSinceProcessStart() - start));
      return;
    }
  }

  int addDelegate(TopLevelWindowProcDelegate delegate) {
    const int id = nextDelegateId_++;
    delegates_.emplace(id, std::move(delegate));
    return id;
  }
  void removeDelegate(int id) { delegates_.erase(id); }

  std::optional<intptr_t> handleTopLevelWindowProc(void* window, uint32_t message,
                                                   uintptr_t wparam, intptr_t lparam) {
    // A copy: a delegate may unregister itself or another while it runs.
    const auto delegates = delegates_;
    for (const auto& [id, delegate] : delegates) {
      if (!delegates_.count(id)) continue;
      if (std::optional<intptr_t> r = delegate(window, message, wparam, lparam)) return r;
    }
    return std::nullopt;
  }

  void reloadSystemFonts() {
    if (!view_) return;
    QList<QWidget*> widgets = view_->findChildren<QWidget*>();
    widgets.prepend(view_);
    for (QWidget* w : widgets) {
      QEvent e(QEvent::ApplicationFontChange);
      QCoreApplication::sendEvent(w, &e);
    }
    view_->update();
  }

 private:
  void runEntryPoint() {
    if (!QFileInfo::exists(appLibrary_)) {
      errorLine(QStringLiteral("Engine app library missing: %1").arg(appLibrary_));
      return;
    }
    app_ = std::make_unique<QLibrary>(appLibrary_);
    logLine(QStringLiteral("engine started at %1 ms").arg(startedAt_));
    const std::optional<AppLibraryPreload::Loaded> ahead = AppLibraryPreload::instance().wait(appLibrary_);
    const long long loadStart = msSinceProcessStart();
    // Never unloaded: the application's objects and static data live until the process ends.
    // Loaded ahead, this only takes the library that is there.
    const bool loaded = app_->load();
    if (loaded) {
      const long long loadedAt = msSinceProcessStart();
      const long long took = ahead ? ahead->tookMs : loadedAt - loadStart;
      logLine(QStringLiteral("engine app library loaded in %1 ms at %2 ms").arg(took).arg(ahead ? ahead->atMs : loadedAt));
    }
    if (!loaded) {
      errorLine(QStringLiteral("Engine app library failed to load: %1").arg(app_->errorString()));
      return;
    }
    auto entry = reinterpret_cast<TavrinAppMainFunction>(app_->resolve(entryPoint_.toUtf8()));
    if (!entry) {
      errorLine(QStringLiteral("Engine entry point %1 missing in %2").arg(entryPoint_, appLibrary_));
      return;
    }
    const int rc = entry(static_cast<int>(args_.size()), argv_.data(), view_.data());
    logLine(QStringLiteral("engine entry point returned at %1 ms").arg(msSinceProcessStart()));
    if (rc != 0) errorLine(QStringLiteral("Engine entry point %1 returned %2").arg(entryPoint_).arg(rc));
  }

  QString assetsDir_;
  QString appLibrary_;
  QString entryPoint_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  QPointer<QWidget> view_;  // QWidget: plugins may ask for it while it is being destroyed
  std::map<QString, std::unique_ptr<Registrar>> registrars_;
  std::map<int, TopLevelWindowProcDelegate> delegates_;
  struct DeferredPlugin {
    QString name;
    QString library;
    QString registerFunction;
    QStringList channels;
    bool tried = false;
  };
  std::vector<DeferredPlugin> deferred_;
  int nextDelegateId_ = 1;
  std::unique_ptr<QLibrary> app_;
  long long startedAt_ = -1;
};

QWidget* Registrar::view() const { return engine_.view(); }

namespace {

Engine* fromController(TavrinViewControllerRef ref) { return reinterpret_cast<Engine*>(ref); }
Engine* fromEngine(TavrinEngineRef ref) { return reinterpret_cast<Engine*>(ref); }
Engine* fromView(TavrinViewRef ref) { return reinterpret_cast<Engine*>(ref); }

Engine* engineOf(PluginRegistrar& registrar) {
  auto* r = dynamic_cast<Registrar*>(&registrar);
  if (!r) return nullptr;
  const auto& engines = Engine::live();
  Engine* e = &r->engine();
  return std::find(engines.begin(), engines.end(), e) != engines.end() ? e : nullptr;
}

}  // namespace
}  // namespace tavrin::detail

using tavrin::detail::Engine;

namespace tavrin {

PluginRegistrar* PluginRegistrar::fromRef(TavrinPluginRegistrarRef ref) {
  return reinterpret_cast<PluginRegistrar*>(ref);
}

int registerTopLevelWindowProcDelegate(PluginRegistrar& registrar,
                                       TopLevelWindowProcDelegate delegate) {
  Engine* e = detail::engineOf(registrar);
  return e && delegate ? e->addDelegate(std::move(delegate)) : 0;
}

void unregisterTopLevelWindowProcDelegate(PluginRegistrar& registrar, int id) {
  if (Engine* e = detail::engineOf(registrar)) e->removeDelegate(id);
}

QString assetsDirectory() {
  const auto& engines = Engine::live();
  if (!engines.empty()) return engines.back()->assetsDirectory();
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"));
}

QString dataDirectory() {
  const auto& engines = Engine::live();
  if (!engines.empty()) return engines.back()->dataDirectory();
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
}

}  // namespace tavrin

extern "C" {

TavrinViewControllerRef TavrinViewControllerCreate(int width, int height,
                                                   const TavrinEngineProperties* properties) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    tavrin::detail::errorLine(QStringLiteral("Engine needs the application object to start"));
    return nullptr;
  }
  if (!properties) return nullptr;
  return reinterpret_cast<TavrinViewControllerRef>(new Engine(width, height, *properties));
}

void TavrinViewControllerRelease(TavrinViewControllerRef controller) {
  delete tavrin::detail::fromController(controller);
}

TavrinEngineRef TavrinViewControllerGetEngine(TavrinViewControllerRef controller) {
  return reinterpret_cast<TavrinEngineRef>(tavrin::detail::fromController(controller));
}

TavrinViewRef TavrinViewControllerGetView(TavrinViewControllerRef controller) {
  Engine* e = tavrin::detail::fromController(controller);
  return e && e->view() ? reinterpret_cast<TavrinViewRef>(e) : nullptr;
}

bool TavrinViewControllerHandleTopLevelWindowProc(TavrinViewControllerRef controller,
                                                  void* window, uint32_t message,
                                                  uintptr_t wparam, intptr_t lparam,
                                                  intptr_t* result) {
  Engine* e = tavrin::detail::fromController(controller);
  if (!e) return false;
  const std::optional<intptr_t> r = e->handleTopLevelWindowProc(window, message, wparam, lparam);
  if (!r) return false;
  if (result) *result = *r;
  return true;
}

void* TavrinViewGetNativeWindow(TavrinViewRef view) {
  Engine* e = tavrin::detail::fromView(view);
  return e ? static_cast<void*>(e->view()) : nullptr;
}

void TavrinEngineReloadSystemFonts(TavrinEngineRef engine) {
  if (Engine* e = tavrin::detail::fromEngine(engine)) e->reloadSystemFonts();
}

TavrinPluginRegistrarRef TavrinEngineGetPluginRegistrar(TavrinEngineRef engine,
                                                        const char* plugin_name) {
  Engine* e = tavrin::detail::fromEngine(engine);
  if (!e) return nullptr;
  tavrin::PluginRegistrar* r = e->registrar(QString::fromUtf8(plugin_name ? plugin_name : ""));
  return reinterpret_cast<TavrinPluginRegistrarRef>(r);
}

void TavrinEngineRegisterDeferredPlugin(TavrinEngineRef engine, const char* plugin_name,
                                        const char* library, const char* register_function,
                                        const char* const* channels) {
  Engine* e = tavrin::detail::fromEngine(engine);
  if (!e || !library || !register_function || !channels) return;
  QStringList names;
  for (const char* const* c = channels; *c; ++c) names.append(QString::fromUtf8(*c));
  e->addDeferredPlugin(QString::fromUtf8(plugin_name ? plugin_name : ""), QString::fromUtf8(library),
                       QString::fromUtf8(register_function), names);
}

void TavrinEnginePreloadAppLibrary(const wchar_t* app_library_path) {
  if (!app_library_path || !QCoreApplication::instance()) return;
  // The pool's threads first: a thread that starts while the library loads waits for it.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    tavrin::detail::warmUpSessionBus();
    tavrin::detail::warmUpFonts();
  }
  tavrin::detail::AppLibraryPreload::instance().start(
      tavrin::detail::resolvePath(tavrin::detail::fromWide(app_library_path)));
}

unsigned int TavrinGetDpiForMonitor(void* monitor) {
  if (!QGuiApplication::instance()) return 96;
  QScreen* screen = nullptr;
  for (QScreen* s : QGuiApplication::screens())
    if (static_cast<void*>(s) == monitor) screen = s;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? static_cast<unsigned int>(qRound(96.0 * screen->devicePixelRatio())) : 96u;
}

void TavrinResyncOutputStreams(void) {
  // One C runtime in the process here: flushing is all that is left to do.
  std::fflush(nullptr);
}

}  // extern "C"
