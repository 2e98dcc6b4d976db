/*
 * Runs the whole application in a window against a local back end and faked native channels, and
 * drives it with mouse and key events while the event loop turns in real time. SetUp prepares the
 * surroundings, startStudio then builds the window and root that clicks, keys and grabs need, and
 * TearDown takes it all down again. Waits go through waitUntil, which also delivers deferred
 * deletions, so conditions are judged on the widgets that are left. The pixel helpers at the end
 * measure the pictures that screenshot returns.
 */
#include "tests/support/studio_harness.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "app/backend/backend_hooks.h"
#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/core/modal_tracker.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/features/account/login_sheet.h"
#include "app/features/account/mine_page.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/paint/colors.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/shell/splash_logic.h"
#include "app/shell/startup_popups.h"
#include "app/shell/theme.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/image_crop_editor.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tavrin/channels.h"
#include "tests/support/pump.h"

namespace studio_e2e {

namespace {

using tavrin::ChannelRegistry;
using tavrin::ChannelReply;
using tavrin::MethodResult;

// A plain processEvents call leaves deleteLater requests queued, so they are sent here by type,
// for all objects at once.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// TearDown clears the handlers by this list. Two of them capture the fixture, so a channel faked
// in SetUp but not named here could be called after the fixture is gone.
const char* const kFakedChannels[] = {"secure_storage", "connectivity", "file_selector"};

}  // namespace

void StudioHarness::SetUp() {
  if (needsDisplay() && QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X display (run under Xvfb by its .sh)";
  ASSERT_TRUE(files.isValid());
  ASSERT_TRUE(backend.start()) << backend.lastError();
  // The address is known only once the back end has started, and the settings must be reloaded
  // after it is put in the environment.
  qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend.baseUrl()));
  reloadBackendSettings();
  ASSERT_TRUE(backendSettings().isComplete()) << backendSettings().error.toStdString();
  // No start-up popups: the flows begin on a quiet frame.
  backend.on("/activity/popup", [](const localbackend::Request&) {
    return localbackend::Reply::ok(QJsonObject());
  });

  auto& channels = ChannelRegistry::instance();
  channels.setMethodHandler(QStringLiteral("secure_storage"),
                            [this](const QString& method, const QVariant& args, MethodResult result) {
                              const QVariantMap a = args.toMap();
                              const QString key = a.value(QStringLiteral("key")).toString();
                              if (method == QLatin1String("read"))
                                return result(ChannelReply::success(secure_.value(key)));
                              // A change falls through to the empty success below; only a read
                              // returns early, with an invalid value for a key that was never
                              // written.
                              if (method == QLatin1String("write"))
                                secure_.insert(key, a.value(QStringLiteral("value")));
                              else if (method == QLatin1String("delete"))
                                secure_.remove(key);
                              else if (method == QLatin1String("deleteAll"))
                                secure_.clear();
                              result(ChannelReply::success());
                            });
  channels.setMethodHandler(QStringLiteral("connectivity"),
                            [](const QString& method, const QVariant&, MethodResult result) {
                              if (method != QLatin1String("check"))
                                return result(ChannelReply::notImplemented());
                              result(ChannelReply::success(QVariant(QStringList{QStringLiteral("wifi")})));
                            });
  // The file dialogs: each call takes the next queued answer; none left is a cancel.
  channels.setMethodHandler(
      QStringLiteral("file_selector"),
      [this](const QString& method, const QVariant& args, MethodResult result) {
        // Recorded before the method is looked at, so a call that is then refused as not
        // implemented is in the list too.
        dialogs.append({method, args.toMap()});
        QStringList* queue = method == QLatin1String("openFile")      ? &openAnswers
                             : method == QLatin1String("getSavePath") ? &saveAnswers
                                                                      : nullptr;
        if (!queue) return result(ChannelReply::notImplemented());
        // Taking from the test's own list uses the answer up. A queued "" and an empty queue both
        // end as an invalid value, which is the cancel.
        const QString path = queue->isEmpty() ? QString() : queue->takeFirst();
        result(ChannelReply::success(path.isEmpty() ? QVariant() : QVariant(path)));
      });

  // These objects belong to the process, not to the fixture, so an earlier test may have left
  // state in them. The clearing comes before the preferences below are seeded, or it would wipe
  // them.
  registry().clear();
  ModalTracker::instance().reset();
  resetBackendHooks();
  prefs().clear();
  // A returning user: the guide and the compliance notice were seen on an earlier start.
  prefs().setBool(QString::fromLatin1(kIsShowedGuideKey), true);
  prefs().setBool(QString::fromLatin1(kAlreadyShowenCompliant), true);
  setDarkTheme(false);
  // E2E_THEME=dark runs a case in the dark theme (its screenshots to look at), light otherwise.
  if (qgetenv("E2E_THEME") == "dark") prefs().setText(QString::fromLatin1(kSettingDarkKey), QStringLiteral("dark"));
  DioApi::instance(true);
  // A static library's unreferenced objects are not linked: the pages are given here.
  installCreateHomePage();
  installMinePage();
  installLoginSheet();
  // Runs a derived fixture's override last, when the back end, the channels and the preferences
  // are already in place.
  installPages();
}

void StudioHarness::TearDown() {
  // GoogleTest calls TearDown even after a skip in SetUp, and the skip comes before anything was
  // set up.
  if (IsSkipped()) return;
  window.reset();  // the root goes with it, pages before the frame
  // Objects that were waiting for deletion go now, while the router and the registry are still in
  // place.
  flushDeletes();
  setRouter(nullptr);
  registry().clear();
  ModalTracker::instance().reset();
  resetBackendHooks();
  backend.stop();
  DioApi::instance(true);
  for (const char* name : kFakedChannels)
    ChannelRegistry::instance().setMethodHandler(QString::fromLatin1(name), {});
  setTabBodyFactory(1, {});
  setTabBodyFactory(4, {});
  // Unset before the reload, so the settings do not pick up the stopped back end's address again.
  qunsetenv("TAVRIN_API_BASE");
  reloadBackendSettings();
  prefs().clear();
}

void StudioHarness::startStudio() {
  window = std::make_unique<QWidget>();
  window->setWindowTitle(QStringLiteral("Tavrin e2e"));
  window->resize(1200, 800);
  // The window owns the root, so this plain pointer is valid only as long as `window` is.
  root = new AppRoot(window.get(), window.get());
  root->setGeometry(window->rect());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // nav() gives null without a router, so testing it first keeps the router() call behind it from
  // going through a null pointer.
  ASSERT_TRUE(waitUntil([&] { return nav() != nullptr && router()->currentRouteName() == "/nav"; }, 10000))
      << "the splash did not lead to the frame; top route "
      << (router() ? router()->currentRouteName().toStdString() : std::string("none"));
  waitForRoutesAtRest();  // past the frame's fade-in
}

// Follows the order of TearDown but leaves the preferences, the secure storage, the channel
// handlers and the environment alone, so a login stored there is found again.
void StudioHarness::restartStudio() {
  window.reset();
  // router() and nav() go through this pointer, which the line above left dangling.
  root = nullptr;
  flushDeletes();
  setRouter(nullptr);
  registry().clear();
  ModalTracker::instance().reset();
  resetBackendHooks();
  DioApi::instance(true);
  startStudio();
}

void StudioHarness::waitForRoutesAtRest() {
  // No router counts as at rest. A time-out records a failure but does not stop the caller.
  EXPECT_TRUE(waitUntil([&] { return !router() || !router()->isTransitioning(); }, 15000))
      << "a route transition never ended";
}

Router* StudioHarness::router() const { return root ? root->router() : nullptr; }

NavPage* StudioHarness::nav() const {
  if (!router()) return nullptr;
  // The whole stack is searched, not just its top, so the frame is found while other pages lie
  // over it.
  for (const RouteInfo& r : router()->stack())
    if (r.name == QLatin1String("/nav")) return dynamic_cast<NavPage*>(r.widget);
  return nullptr;
}

bool StudioHarness::waitUntil(const std::function<bool()>& done, int limitMs) {
  return pumpUntil(
      [&] {
        // Done before each look, so the condition does not find a widget that was closed and
        // merely awaits deletion.
        flushDeletes();
        return done();
      },
      limitMs);
}

void StudioHarness::pause(int ms) {
  pumpFor(ms);
  flushDeletes();
}

namespace {

// Scrolls every list holding `w` until it shows, clear of the create bar at the bottom.
void scrollIntoView(QWidget* w) {
  // The walk goes on past the first scroller, since an inner one may itself lie out of view in an
  // outer one.
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      // Clear of the create bar that lies over the bottom of the creation forms.
      if (area->widget() && area->widget()->isAncestorOf(w)) area->ensureWidgetVisible(w, 0, 160);
    } else if (auto* list = dynamic_cast<RefreshList*>(p)) {
      // The create home and the works lists scroll by offset, not through a scroll area.
      QWidget* content = list->content();
      if (list->direction() != Qt::Vertical || !content || !content->isAncestorOf(w)) continue;
      const double top = w->mapTo(content, QPoint(0, 0)).y();
      // The 160 is the room kept free below the widget. In a list 600 high at offset 0, a widget
      // 40 high at 700 has its bottom at 900, so the offset becomes 300 and the widget shows from
      // 400 to 440.
      const double bottom = top + w->height() + 160;
      double offset = list->scrollOffset();
      if (top < offset) offset = top;
      else if (bottom > offset + list->height()) offset = bottom - list->height();
      list->jumpTo(offset);
    }
}

}  // namespace

void StudioHarness::bringIntoView(QWidget* w) {
  scrollIntoView(w);
  pause(50);
}

bool StudioHarness::aim(QWidget* w, QPoint* at) {
  if (!w) {
    ADD_FAILURE() << "no widget to click";
    return false;
  }
  // A widget just made is shown and laid out a few frames later on a loaded machine.
  QPointer<QWidget> guard(w);
  // A list still growing may have clamped an earlier scroll: scroll again while waiting.
  waitUntil([&] {
    // A destroyed widget ends the wait at once, and the check after it reports the loss. Without
    // the guard the next call would touch freed memory.
    if (!guard) return true;
    if (!guard->isVisible()) return false;
    if (!guard->visibleRegion().isEmpty()) return true;
    scrollIntoView(guard);
    return false;
  }, 5000);
  if (!guard) {
    ADD_FAILURE() << "the widget went while waiting to be shown";
    return false;
  }
  if (!w->isVisible()) {
    ADD_FAILURE() << "not shown: " << w->metaObject()->className();
    return false;
  }
  // Only the part that shows is aimed at: a widget 100 high with just its top 30 rows in view is
  // clicked at row 14, not at its hidden middle.
  const QRect visible = w->visibleRegion().boundingRect();
  if (visible.isEmpty()) {
    ADD_FAILURE() << "covered or out of view: " << w->metaObject()->className();
    return false;
  }
  *at = w->mapTo(window.get(), visible.center());
  return true;
}

void StudioHarness::click(QWidget* w) {
  QPoint at;
  if (!aim(w, &at)) return;
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
  pause(30);
}

void StudioHarness::doubleClick(QWidget* w, int gapMs) {
  QPoint at;
  if (!aim(w, &at)) return;
  QWindow* win = window->windowHandle();
  const QPointF global = win->mapToGlobal(QPointF(at));
  // Past every timestamp QTest gave, which it spaces by more than a double click's interval.
  int t = QTest::lastMouseTimestamp + 1000;
  // The time stamps are passed by hand because Qt judges a double click by them, not by when the
  // events are handled. Processing events after each one lets the first click's handler run before
  // the second click arrives.
  auto send = [&](QEvent::Type type, Qt::MouseButtons state, int ts) {
    qt_handleMouseEvent(win, QPointF(at), global, state, Qt::LeftButton, type, Qt::NoModifier, ts);
    QCoreApplication::processEvents();
  };
  // At most a third of the gap, so the first release comes before the second press. A gap of 130
  // holds for 40: press at t, release at t + 40, press at t + 130, release at t + 170. A gap of 60
  // holds for 20.
  const int held = std::min(40, gapMs / 3);
  send(QEvent::MouseButtonPress, Qt::LeftButton, t);
  pumpFor(held);
  send(QEvent::MouseButtonRelease, Qt::NoButton, t + held);
  pumpFor(gapMs - held);
  send(QEvent::MouseButtonPress, Qt::LeftButton, t + gapMs);
  pumpFor(held);
  send(QEvent::MouseButtonRelease, Qt::NoButton, t + gapMs + held);
  // Moves QTest's own counter past these stamps, so its next click is neither earlier than them
  // nor taken as part of this double click.
  QTest::lastMouseTimestamp = t + gapMs + held + 1000;
  pause(30);
}

void StudioHarness::pressTwice(Qt::Key key, int gapMs) {
  QWindow* win = window->windowHandle();
  // Synthetic key events carry only the text they are given, so space and return get the character
  // a keyboard would send; other keys go without.
  const QString text = key == Qt::Key_Space ? QStringLiteral(" ")
                       : key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r")
                                                                       : QString();
  // The window system's own clock stamps these, so the two lie `gapMs` apart.
  for (int i = 0; i < 2; ++i) {
    if (i) pumpFor(gapMs);
    // Sent to the window, which hands it to whatever has the focus at that moment: if the first
    // press moves the focus, the second goes to the new widget.
    qt_handleKeyEvent(win, QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::processEvents();
    pumpFor(20);
    qt_handleKeyEvent(win, QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::processEvents();
  }
  pause(30);
}

CreateHomePage* StudioHarness::openCreateHome(int tab) {
  click(root->frame()->sideItem(tab));
  CreateHomePage* home = nullptr;
  waitUntil([&] {
    // Looked up afresh on each turn, because the frame may not have the tab's body yet when the
    // click returns.
    home = nav() ? dynamic_cast<CreateHomePage*>(nav()->tabBody(tab)) : nullptr;
    return home && nav()->shownIndex() == tab && !home->cards().isEmpty();
  });
  // The cards are tested again because after a time-out `home` may be set while its cards never
  // came.
  return home && !home->cards().isEmpty() ? home : nullptr;
}

bool StudioHarness::clickCreateCard(const QString& type) {
  CreateHomePage* home = openCreateHome();
  if (!home) return false;
  DisplayCard* card = nullptr;
  // There is no early exit, so with several cards of the same type the last one is taken.
  for (DisplayCard* c : home->cards())
    if (c->item().type == type) card = c;
  if (!card) return false;
  // The create home scrolls in its own list: from the top down until the whole card is in view.
  RefreshList* list = home->list();
  list->jumpTo(0);
  waitUntil([&] {
    if (!card->visibleRegion().isEmpty() && card->visibleRegion().boundingRect().height() == card->height()) return true;
    // Small steps let the list lay out between moves. If the wait runs out, the click below is
    // still tried on whatever part of the card shows.
    list->jumpTo(list->scrollOffset() + 40);
    return false;
  });
  click(card);
  // True means the card was found; a click that could not land has already recorded its own
  // failure.
  return true;
}

ImageCropSheet* StudioHarness::cropSheetShowing() const {
  auto* sheet = findWidget<ImageCropSheet>(window.get());
  // A sheet that is hidden or still without its picture counts as none, so a caller can use the
  // editor at once.
  return sheet && sheet->isVisible() && sheet->editor() && sheet->editor()->hasPicture() ? sheet : nullptr;
}

ImageCropSheet* StudioHarness::shownCropSheet() {
  ImageCropSheet* sheet = nullptr;
  // The assignment inside the condition keeps the latest result, so `sheet` is null after a
  // time-out.
  waitUntil([&] { return (sheet = cropSheetShowing()) != nullptr; });
  return sheet;
}

void StudioHarness::type(const QString& text) {
  // Fetched once, so all the text goes to this widget even if typing moves the focus; it must live
  // until the last character is sent.
  QWidget* target = QApplication::focusWidget();
  ASSERT_TRUE(target) << "nothing has the keyboard focus";
  for (const QChar c : text) {
    // The character travels as the event's text with no real key code, which is what lets any
    // script through. Code that looks at the key code will not recognise it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &release);
  }
  pause(30);
}

QImage StudioHarness::screenshot(const QString& name, const std::function<bool(const QImage&)>& ready) {
  waitForRoutesAtRest();
  QScreen* screen = QGuiApplication::primaryScreen();
  auto grab = [&] {
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    // Window 0 is the whole screen, cut to this window's place on it, so anything lying over the
    // window is in the picture too. The fixed pixel format keeps two grabs comparable.
    return screen->grabWindow(0, at.x(), at.y(), window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  // Pending paints reach the X server before the first grab; then grabbed until it holds.
  QCoreApplication::processEvents();
  QImage shot, last;
  const bool held = waitUntil(
      [&] {
        // The previous grab moves to `last` as the new one takes its place. On the first turn
        // `last` is still a null image, so without `ready` at least two grabs are made.
        last = std::exchange(shot, grab());
        return ready ? ready(shot) : shot == last;
      },
      60000);
  // A time-out is only noted, not failed: the last grab is still returned and the caller's checks
  // decide.
  if (!held) std::cout << "note: " << name.toStdString() << ": taken before it was ready\n";
  const QByteArray dir = qgetenv("E2E_SHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(QString::fromLocal8Bit(dir));
    shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
  }
  return shot;
}

QRect StudioHarness::inWindow(const QWidget* w) const {
  QRect r = w->rect();
  r.moveTopLeft(w->mapTo(window.get(), QPoint(0, 0)));
  // Clipped to the window, so a widget wholly outside it gives an empty rectangle.
  return r.intersected(window->rect());
}

int inked(const QImage& img, const QRect& area) {
  const QRect a = area.intersected(img.rect());
  // The commonest colour of the area is taken as its background, so no colour has to be passed in.
  // An empty area leaves the table empty and the result 0.
  QHash<QRgb, int> counts;
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) ++counts[img.pixel(x, y)];
  QRgb background = 0;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), background = it.key();
  int n = 0;
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) {
      const QRgb c = img.pixel(x, y);
      // The three channel differences are added up. On white, a grey of 225 differs by 3 * 30 = 90
      // and is not counted, while 224 differs by 93 and is.
      if (std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
              std::abs(qBlue(c) - qBlue(background)) > 90)
        ++n;
    }
  return n;
}

int colourCount(const QImage& img, const QRect& area) {
  const QRect a = area.intersected(img.rect());
  QSet<QRgb> colours;
  for (int y = a.top(); y <= a.bottom(); y += 3)
    for (int x = a.left(); x <= a.right(); x += 3) colours.insert(img.pixel(x, y) & 0xF0F0F0);
  return int(colours.size());
}

}  // namespace studio_e2e
