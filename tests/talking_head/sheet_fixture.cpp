/*
 * Builds the surroundings a sheet needs, namely a shown window, overlay, router, temporary folder
 * and fake clock, and moves time and the mouse for the tests. step() goes through stepTo(), which
 * turns the event loop and carries out pending deletions after each frame. settleUntil() instead
 * waits in real time and adds fake frames as it goes. Much of the state is shared by the whole
 * process, so SetUp() and TearDown() both reset it.
 */
#include "tests/talking_head/sheet_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/media/temp_folder.h"
#include "app/paint/colors.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "tests/support/pump.h"

namespace {
// processEvents() does not carry out deleteLater() by itself, so the deletions are sent by hand.
void flushSheetDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}  // namespace

void SheetFixture::SetUp() {
  ASSERT_TRUE(dir.isValid());
  registry().clear();
  ModalTracker::instance().reset();
  setDarkTheme(false);
  clock = std::make_unique<FakeClock>();
  setAppTempDir(dir.filePath(QStringLiteral("tmp")));
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  // Fixes the answer, so the layout does not depend on the window's 1200 pixels.
  MiSheet::setWideLayoutQuery([] { return false; });
  OverlayHost::install(window.get());
  OverlayLook look;
  look.toast = [this](const QString& text) -> QWidget* {
    toasts << text;
    return new QLabel(text);
  };
  setOverlayLook(look);
  RouteTable table;
  table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none)
      .add("/below", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
  router->toNamed(QStringLiteral("/home"));
  window->show();
  step(400);
}

void SheetFixture::TearDown() {
  // The router was given the window and goes first. Deletions are flushed after each, while the
  // clock still exists; the clock goes last.
  router.reset();
  flushSheetDeletes();
  window.reset();
  flushSheetDeletes();
  setRouter(nullptr);
  setOverlayLook({});
  MiSheet::setWideLayoutQuery({});
  setAppTempDir(QString());
  registry().clear();
  ModalTracker::instance().reset();
  setDarkTheme(false);
  clock.reset();
}

void SheetFixture::step(qint64 ms) { stepTo(clock->nowMs() + ms); }

void SheetFixture::stepTo(qint64 atMs) {
  while (clock->nowMs() < atMs) {
    // The last step is cut to the time left, so a target such as 2999 ms is met exactly.
    clock->advance(std::min<qint64>(Clock::kFrameMs, atMs - clock->nowMs()));
    QCoreApplication::processEvents();
    flushSheetDeletes();
  }
  QCoreApplication::processEvents();
}

bool SheetFixture::stepUntil(const std::function<bool()>& done, qint64 limitMs) {
  const qint64 end = clock->nowMs() + limitMs;
  // The condition is tested before time moves and once more after the last frame.
  while (!done()) {
    if (clock->nowMs() >= end) return false;
    step(Clock::kFrameMs);
  }
  return true;
}

bool SheetFixture::settleUntil(const std::function<bool()>& done, int limitMs) {
  return pumpUntil(
      [&] {
        clock->advance(Clock::kFrameMs);
        flushSheetDeletes();
        return done();
      },
      limitMs);
}

QWidget* SheetFixture::find(const QString& name) const {
  for (QWidget* w : window->findChildren<QWidget*>(name))
    if (w->isVisibleTo(window.get())) return w;
  return nullptr;
}

void SheetFixture::tap(QWidget* w) {
  ASSERT_TRUE(w);
  // The click goes to the window at the widget's centre, so whatever lies on top there receives
  // it.
  const QPoint centre = w->mapTo(window.get(), w->rect().center());
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, centre);
  QCoreApplication::processEvents();
}

QString SheetFixture::tempPath(const QString& name) const { return dir.filePath(QStringLiteral("tmp/") + name); }
