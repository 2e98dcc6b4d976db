#pragma once
// The three voice-source pages against the in-process local back end under a FakeClock, in
// a shown window with the overlay host, the toasts and loading overlays counted, and fake
// recorder and player plugins. until() turns the event loop in real time while fake time
// moves a frame per turn (at most a second ahead of real time), so answers over loopback and
// the pages' timers both progress and no time-out runs out while an answer is on its way.

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/core/router.h"
#include "app/state/works_records.h"
#include "tests/backend/local_backend.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/fake_record_plugin.h"

class VoiceFixture : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  static ModuleInfo voiceModule(const QString& type = QStringLiteral("lips_video"));
  // Opens `route` with module_info and waits for its first load; the page, or nullptr.
  template <typename P>
  P* open(const QString& route, const ModuleInfo& module = voiceModule()) {
    return dynamic_cast<P*>(openRoute(route, module));
  }
  QWidget* openRoute(const QString& route, const ModuleInfo& module);
  // Turns the loop (fake time a frame per turn, at most a second ahead of real time) until
  // `done`; false after `limitMs` real ms.
  bool until(const std::function<bool()>& done, int limitMs = 15000);
  // Fake time forward `ms` while the loop turns.
  void step(qint64 ms);
  QWidget* find(const QString& name) const;
  void tap(QWidget* w);
  // A visible widget of the class, the topmost sheet's when several.
  template <typename T>
  T* shown() const {
    T* last = nullptr;
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* t = dynamic_cast<T*>(w); t && w->isVisible()) last = t;
    return last;
  }
  // A WAV take file in the app's temporary folder.
  QString writeTake(const QString& name);

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  std::unique_ptr<FakeRecordPlugin> recorder;
  std::unique_ptr<FakeAudioPlugin> player;
  QTemporaryDir dir;
  QStringList toasts;
  QList<QVariant> results;  // what the pages closed with
  int loadingShown = 0;
  int loadingGone = 0;
};
