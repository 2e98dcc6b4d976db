#pragma once
// The in-process local back end with the client pointed at it, a FakeClock that stands still
// while replies arrive in real time, the overlay host (toasts, busy indicator and dialogs
// recorded), a router over a 1200 x 800 window with "/nav" at the bottom, the real
// "/aiMusicCreate", "/aiMusicList" and "/aiMusicDetail", and an "/inspireList" that closes at
// once with the result a test gives.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/clock.h"
#include "app/core/router.h"
#include "app/state/music_records.h"
#include "app/state/works_records.h"
#include "tests/backend/local_backend.h"
#include "tests/support/pump.h"

class AiMusicCreatePage;

class MusicFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Advances the clock frame by frame for `ms`, running the event loop in between.
  void settle(int ms = 300);
  // Runs the event loop until `done` holds, stepping the clock a frame at a time, at most a
  // second ahead of real time (testsupport::settleInRealTime).
  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000);
  // Opens "/aiMusicCreate" with these arguments and returns its page once it is on top.
  AiMusicCreatePage* openPage(const RouteArgs& args = RouteArgs());
  // Waits until `path` has answered `count` requests.
  bool waitAnswered(const std::string& path, size_t count, int limitMs = 10000);
  // The busy indicators on screen now.
  int busyShown() const;
  int dialogsOpen() const;
  // Saves `w`'s picture as a PNG under the test output folder; returns its path.
  QString grabTo(QWidget* w, const QString& name);

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QStringList toasts;
  // What "/inspireList" closes with; the arguments it was opened with.
  QVariant examplesResult;
  std::optional<RouteArgs> examplesArgs;
};

// The first live widget of type T under `root` (our widgets have no meta-object of their own,
// so findChild cannot tell them apart).
template <class T>
T* findWidget(QWidget* root) {
  for (QWidget* w : root->findChildren<QWidget*>())
    if (auto* t = dynamic_cast<T*>(w)) return t;
  return nullptr;
}

// A module of `type` (and `from`).
ModuleInfo musicModule(const QString& type, const QString& from = QString());
// Route arguments {module_info, renew_data}.
RouteArgs musicArgs(const std::optional<ModuleInfo>& module, const QVariant& renew = QVariant());
