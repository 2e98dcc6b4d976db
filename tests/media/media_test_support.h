#pragma once
// Helpers of the media tests: pumping the event loop until a task ends, a fresh temporary
// folder per test, recorded overlay and dialog hooks, and media made with ffmpeg's lavfi.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <ostream>

#include "app/core/task.h"
#include "tests/support/pump.h"
#include "app/media/media_hooks.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE


// Toasts, the busy indicator and the dialogs the media flows open, as they happened.
struct OverlayRecorder {
  QStringList toasts;
  int busyShown = 0;
  int busyDismissed = 0;
  QStringList warnings;
  QList<ConfirmDialogRequest> confirms;
  void install();
  static void uninstall();
};

// A temporary folder of the app's own for one test, removed afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QString tempPath(const QString& name) const { return QDir(tempDir).filePath(name); }
  QTemporaryDir root;  // holds the app's temporary folder and an "outside" folder
  QString tempDir;     // the app's temporary folder
  QString outsideDir;  // a folder beside it that the app does not own
  OverlayRecorder overlays;
};

// Runs ffmpeg (from PATH) to make a fixture; fails the test when it cannot.
void makeMedia(const QStringList& args);
// A test video of `seconds` from lavfi's testsrc (with a sine tone unless `audio` is false).
QString makeVideo(const QString& path, int width, int height, double seconds, bool audio = true);
QByteArray pngBytes(int width, int height);
