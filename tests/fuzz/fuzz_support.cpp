/*
 * Backs the fuzz targets: one Qt application for the process, bounded reads from the front of an
 * input, an abort when a check fails, and an event loop turned until a condition holds.
 */
#include "tests/fuzz/fuzz_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

void startQt(bool widgets) {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("TAVRIN_LOG", "0");
  // Settings of a run of its own, never the user's.
  const QString prefs = QDir::tempPath() + QStringLiteral("/tavrin-fuzz-prefs-%1.ini").arg(QCoreApplication::applicationPid());
  qputenv("TAVRIN_PREFS_FILE", prefs.toUtf8());
  // Qt refers to argc and argv for as long as the application lives, so they are static.
  static int argc = 1;
  static char name[] = "tavrin-fuzz";
  static char* argv[] = {name, nullptr};
  if (widgets)
    new QApplication(argc, argv);
  else
    new QCoreApplication(argc, argv);
}

QByteArray Input::piece(size_t most) {
  // With most 64, a length byte of 70 gives 70 % 65 = 5.
  const size_t want = most ? byte() % (most + 1) : 0;
  const size_t n = std::min(want, size_ - std::min(pos_, size_));
  QByteArray out(data_ + pos_, qsizetype(n));
  pos_ += n;
  return out;
}

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "reader fault: %s\n", what);
  std::abort();
}

void runUntilDone(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace fuzz
