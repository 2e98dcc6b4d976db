#pragma once
// The in-process local back end with the client pointed at it, a FakeClock that stands still
// while replies arrive in real time, toasts recorded, and a router over a window.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <memory>
#include <mutex>
#include <vector>

#include "app/core/clock.h"
#include "app/core/router.h"
#include "tests/backend/local_backend.h"
#include "tests/support/pump.h"

namespace video_test {

// Answers a path from a script, one reply per request (the last one repeats).
class VideoScript {
 public:
  explicit VideoScript(std::vector<localbackend::Reply> replies) : replies_(std::move(replies)) {}
  localbackend::Reply next() {
    std::lock_guard lock(mutex_);
    const size_t i = std::min(calls_++, replies_.size() - 1);
    return replies_[i];
  }

 private:
  std::mutex mutex_;
  std::vector<localbackend::Reply> replies_;
  size_t calls_ = 0;
};

class VideoFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void script(const std::string& path, std::vector<localbackend::Reply> replies);
  size_t requests(const std::string& path) const { return backend.requestCount(path); }
  bool waitAnswered(const std::string& path, size_t count, int limitMs = 10000);
  // Advances the clock by `ms` in steps, letting answers arrive between them.
  void advance(int ms, int stepMs = 100);
  // Whole seconds, each poll's answer let in.
  void seconds(int n);
  // Until no request the controllers asked for is still under way.
  void settle();
  // A window with a router over `table` (the program's routes when none), `/setting` below.
  void makeRouter(int width = 1200, int height = 800, const RouteTable* table = nullptr);
  QString grabTo(QWidget* widget, const QString& name);
  QString base() const { return QString::fromStdString(backend.baseUrl()); }

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QStringList toasts;
  QList<QPointer<QWidget>> loadingViews;  // the loading overlays shown
  bool loadingShown() const;
};

localbackend::Reply infoReply(QJsonObject info, QJsonObject extra = {});
QJsonObject videoWork(const QString& id, const QString& status, const QString& waiting = {});

}  // namespace video_test
