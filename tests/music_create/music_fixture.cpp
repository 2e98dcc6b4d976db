/*
 * Sets up and takes down the surroundings each music test runs in: a client connected to the local
 * back end, a fake clock, a window with overlays, and a router whose pages open without
 * transitions. Time moves only when settle() or settleUntil() steps the clock, and both run the
 * event loop, so page code proceeds only while a test waits. Toasts and the arguments of
 * "/inspireList" are recorded in fixture members for tests to read. The route table takes its
 * builders from the app's routes, so the pages must be installed before it is filled.
 */
#include "tests/music_create/music_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtWidgets/QLabel>

#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/units.h"
#include "app/features/music/music_create_page.h"
#include "app/features/music/music_detail_page.h"
#include "app/features/music/music_list_page.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/forms/create_button.h"
#include "tests/support/local_client.h"

namespace {

// processEvents() leaves deferred deletes alone, so objects released with deleteLater() would pile
// up without this explicit call.
void flushMusicDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The examples page: closes at once with what the test set.
class ExamplesPage : public Page {
 public:
  // back() runs while the page is still being constructed, so no test has to find and close it.
  ExamplesPage(const RouteArgs& args, const QVariant& result) : Page(args) { router().back(result); }
};

// Marks the busy indicator's widget, so the overlay counts can tell it from dialogs.
constexpr char kBusyName[] = "music_test_busy";

}  // namespace

ModuleInfo musicModule(const QString& type, const QString& from) {
  ModuleInfo m;
  m.type = type;
  m.from = from;
  m.title = QStringLiteral("AI音乐");
  return m;
}

// An absent value leaves its key out altogether, which a page can tell apart from a key holding
// something unusable.
RouteArgs musicArgs(const std::optional<ModuleInfo>& module, const QVariant& renew) {
  RouteArgs args;
  if (module) args.insert(QStringLiteral("module_info"), QVariant::fromValue(*module));
  if (renew.isValid()) args.insert(QStringLiteral("renew_data"), renew);
  return args;
}

void MusicFixture::SetUp() {
  clock = std::make_unique<FakeClock>();
  // A fatal failure here ends SetUp() and skips the test body, but TearDown() still runs, with
  // window and router null.
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  AppLogic::ensureRegistered();
  setDarkTheme(false);
  setAiPrivacyAsker([]() -> Task<bool> { co_return true; });
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  OverlayHost::install(window.get());
  OverlayLook look;
  // The label type matters: dialogsOpen() recognises a toast by its being a QLabel. The lambda
  // holds this fixture, so TearDown() clears the look.
  look.toast = [this](const QString& text) -> QWidget* {
    toasts.append(text);
    return new QLabel(text);
  };
  look.busyIndicator = [] {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(kBusyName));
    return w;
  };
  setOverlayLook(look);
  // These come before the table because the find() results below are dereferenced without a check.
  installMusicCreatePage();
  installMusicListPage();
  installMusicDetailPage();
  RouteTable table;
  table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none)
      .add("/aiMusicCreate", appRoutes().find("/aiMusicCreate")->build, Transition::none)
      .add("/aiMusicList", appRoutes().find("/aiMusicList")->build, Transition::none)
      .add("/aiMusicDetail", appRoutes().find("/aiMusicDetail")->build, Transition::none)
      .add("/inspireList",
           [this](const RouteArgs& a) -> Page* {
             examplesArgs = a;
             return new ExamplesPage(a, examplesResult);
           },
           Transition::none);
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
  router->toNamed(QStringLiteral("/nav"));
  window->show();
  settle(50);
}

void MusicFixture::TearDown() {
  router.reset();
  flushMusicDeletes();
  closeAllOverlays();
  // Drops the toast lambda, which points into this fixture.
  setOverlayLook({});
  window.reset();
  flushMusicDeletes();
  setRouter(nullptr);
  setAiPrivacyAsker({});
  setDarkTheme(false);
  testsupport::disconnectClient(backend);
  clock.reset();
}

void MusicFixture::settle(int ms) {
  // The time is rounded up to whole frames; settle(0) advances nothing but still flushes deferred
  // deletes.
  for (int t = 0; t < ms; t += Clock::kFrameMs) {
    if (clock) clock->advance(Clock::kFrameMs);
    QCoreApplication::processEvents();
  }
  flushMusicDeletes();
}

bool MusicFixture::settleUntil(const std::function<bool()>& done, int limitMs) {
  if (!clock) return pumpUntil(done, limitMs);
  return testsupport::settleInRealTime(*clock, done, limitMs);
}

AiMusicCreatePage* MusicFixture::openPage(const RouteArgs& args) {
  router->toNamed(QStringLiteral("/aiMusicCreate"), args);
  AiMusicCreatePage* page = nullptr;
  // A page that has closed may stay in the widget tree until its deferred delete runs, hence the
  // isDisposed() test.
  settleUntil([&] {
    // The page has no meta-object of its own: found by its C++ type.
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* p = dynamic_cast<AiMusicCreatePage*>(w); p && !p->isDisposed()) page = p;
    return page != nullptr;
  });
  return page;
}

bool MusicFixture::waitAnswered(const std::string& path, size_t count, int limitMs) {
  return testsupport::waitAnswered(backend, path, count, limitMs);
}

int MusicFixture::busyShown() const {
  int n = 0;
  if (OverlayHost* host = overlayHost())
    for (const Overlay& o : host->openOverlays())
      if (o.content() && o.content()->objectName() == QLatin1String(kBusyName)) ++n;
  return n;
}

// Counts by exclusion: whatever has content and is neither the busy indicator nor a toast label is
// taken for a dialog.
int MusicFixture::dialogsOpen() const {
  int n = 0;
  if (OverlayHost* host = overlayHost())
    for (const Overlay& o : host->openOverlays())
      if (o.content() && o.content()->objectName() != QLatin1String(kBusyName) &&
          !qobject_cast<QLabel*>(o.content()))
        ++n;
  return n;
}

// save() picks the format from the suffix, so the name has to end in ".png" to give a PNG.
QString MusicFixture::grabTo(QWidget* w, const QString& name) {
  const QString dir = QStringLiteral(TAVRIN_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name;
  w->grab().save(path);
  return path;
}
