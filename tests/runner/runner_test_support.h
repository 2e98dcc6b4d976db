#pragma once
// Shared pieces of the runner tests: a clean message queue per test, a bounded message loop
// and a capture of what the process writes to stderr.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <string>

#include <windows.h>

#include "win32_shim.h"

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { TavrinShimResetMessageQueue(); }
  void TearDown() override {
    TavrinShimResetMessageQueue();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

// Runs the runner's message loop until the quit message; a quit with code 99 means the
// loop ran into the time limit.
inline int runMessageLoop(int limitMs = 5000) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { PostQuitMessage(99); });
  guard.start(limitMs);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return int(msg.wParam);
}

// Dispatches what is queued now, without waiting for more.
inline void dispatchPending() {
  QCoreApplication::processEvents();
  PostMessageW(nullptr, WM_USER + 77, 0, 0);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.hwnd == nullptr && msg.message == WM_USER + 77) break;
    DispatchMessageW(&msg);
  }
}

// What the code under test writes to stderr while alive.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  std::string text();

 private:
  int saved_ = -1;
  std::string path_;
};
