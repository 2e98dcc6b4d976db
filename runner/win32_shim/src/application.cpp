// The application object, screens and coordinate conversions.

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shim.h"
#include "shim_process.h"

namespace win32shim {

// Calls after the first return at once. The object is left to main(), which deletes it after
// wWinMain returns.
void ensureApplication() {
  if (QCoreApplication::instance()) return;
  // Qt sees only the program name: every argument belongs to the application.
  static std::string programName = processArguments().empty() ? std::string("Tavrin")
                                                              : processArguments().front();
  // QApplication keeps using argc and argv for its whole life, so these are static, and so is the
  // text they point into.
  static char* argv[] = {programName.data(), nullptr};
  static int argc = 1;
  new QApplication(argc, argv);
  // Only the runner's quit message ends the run; a nested loop must never be told to exit.
  QGuiApplication::setQuitOnLastWindowClosed(false);
}

QString toQString(LPCWSTR s) { return s ? QString::fromWCharArray(s) : QString(); }

std::wstring toWide(const QString& s) { return s.toStdWString(); }

namespace {

// Only the size is scaled, because the origin already is in physical pixels: a 1280x720 screen at
// 1.5 covers 1920x1080 from the same corner.
QRect physicalGeometry(const QScreen* s) {
  const QRect g = s->geometry();
  const qreal dpr = s->devicePixelRatio();
  return QRect(g.topLeft(), QSize(toPhysicalLength(g.width(), dpr), toPhysicalLength(g.height(), dpr)));
}

// Zero inside the rectangle. right() and bottom() are the last pixels within, so a point one past
// an edge gives 1.
qint64 distanceSquared(const QRect& r, QPoint p) {
  const qint64 dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
  const qint64 dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
  return dx * dx + dy * dy;
}

}  // namespace

// A point on no screen gets the nearest one, so a position off the desktop still has a scale; on a
// tie the earlier screen wins.
QScreen* screenAtPhysical(QPoint p) {
  QScreen* best = QGuiApplication::primaryScreen();
  qint64 bestDistance = -1;
  for (QScreen* s : QGuiApplication::screens()) {
    const qint64 d = distanceSquared(physicalGeometry(s), p);
    if (bestDistance < 0 || d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

// With the origin at x 1920 and a ratio of 1.5, physical 2220 is 300 past the edge and becomes
// 1920 + 200 = 2120.
QPoint toLogical(QPoint physical, const QScreen* screen) {
  if (!screen) return physical;
  const QPoint origin = screen->geometry().topLeft();
  const qreal dpr = screen->devicePixelRatio();
  return origin + QPoint(toLogicalLength(physical.x() - origin.x(), dpr),
                         toLogicalLength(physical.y() - origin.y(), dpr));
}

QPoint toPhysical(QPoint logical, const QScreen* screen) {
  if (!screen) return logical;
  const QPoint origin = screen->geometry().topLeft();
  const qreal dpr = screen->devicePixelRatio();
  return origin + QPoint(toPhysicalLength(logical.x() - origin.x(), dpr),
                         toPhysicalLength(logical.y() - origin.y(), dpr));
}

QRect toPhysical(const QRect& logical, const QScreen* screen) {
  const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
  return QRect(toPhysical(logical.topLeft(), screen),
               QSize(toPhysicalLength(logical.width(), dpr), toPhysicalLength(logical.height(), dpr)));
}

// Rounds to nearest, so converting there and back need not return the same number: at 1.5,
// physical 1 becomes 1 and then 2. A ratio of zero or less leaves the length unchanged.
int toLogicalLength(int physical, qreal dpr) {
  return dpr > 0 ? int(std::lround(physical / dpr)) : physical;
}

int toPhysicalLength(int logical, qreal dpr) { return int(std::lround(logical * dpr)); }

}  // namespace win32shim
