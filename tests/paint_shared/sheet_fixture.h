#pragma once
// A 600 x 800 window with a router over it, the overlay host, the app's temporary folder in
// a folder of the test's own and a FakeClock; settle() steps the clock frame by frame while
// the event loop delivers worker results.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "tests/support/shown_toast.h"
#include "app/core/page.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/media/temp_folder.h"
#include "app/paint/colors.h"
#include "tests/paint_shared/qt_print.h"

namespace paint_shared_test {

// The first descendant of class T (our widgets have no meta-object of their own, so
// findChild would match any widget).
template <class T>
T* descendant(QWidget* root) {
  if (!root) return nullptr;
  if (auto* t = dynamic_cast<T*>(root)) return t;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (auto* t = dynamic_cast<T*>(w)) return t;
  return nullptr;
}

class SheetTest : public ::testing::Test {
 protected:
  static QWidget* window() {
    static QWidget* w = [] {
      auto* win = new QWidget();
      win->resize(600, 800);
      win->show();
      OverlayHost::install(win);
      return win;
    }();
    return w;
  }

  void SetUp() override {
    Units::setScale(0.5);
    registry().clear();
    ModalTracker::instance().reset();
    setAppTempDir(root.filePath(QStringLiteral("tmp")));
    QDir().mkpath(root.filePath(QStringLiteral("user")));
    RouteTable table;
    table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    nav = std::make_unique<Router>(window(), std::move(table));
    setRouter(nav.get());
    nav->toNamed("/home");
    settle([] { return false; }, 50);
  }
  void TearDown() override {
    closeAllOverlays();
    settle([] { return false; }, 50);
    setRouter(nullptr);
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    registry().clear();
    setAppTempDir(QString());
    setDarkTheme(false);
    Units::setScale(1.0);
  }

  // Steps the clock a frame at a time until `done` holds (true) or `limitMs` of real time.
  bool settle(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limitMs) {
      if (done()) return true;
      clock.advance(Clock::kFrameMs);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QCoreApplication::sendPostedEvents();
    }
    return done();
  }

  QString toastText() const { return shownToastText(overlayHost()); }

  // A picture file of `size` at `path`.
  static QString writePicture(const QString& path, QSize size, const char* format = "PNG") {
    QImage image(size, QImage::Format_RGB32);
    // Four quadrants, so a cut shows where it came from.
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        image.setPixel(x, y, (x < size.width() / 2) == (y < size.height() / 2) ? 0xFFE0A040 : 0xFF3060C0);
    image.save(path, format);
    return path;
  }
  QString userFile(const QString& name) const { return root.filePath(QStringLiteral("user/") + name); }
  QString tempFile(const QString& name) const { return QDir(appTempDir()).filePath(name); }

  // Kept for a look when TAVRIN_GRAB_DIR names a folder.
  static QImage grabPicture(QWidget* w, const QString& name) {
    const QImage picture = w->grab().toImage();
    const QString dir = qEnvironmentVariable("TAVRIN_GRAB_DIR");
    if (!dir.isEmpty()) {
      QDir().mkpath(dir);
      picture.save(dir + u'/' + name);
    }
    return picture;
  }

  QTemporaryDir root;
  FakeClock clock;
  std::unique_ptr<Router> nav;
};

}  // namespace paint_shared_test
