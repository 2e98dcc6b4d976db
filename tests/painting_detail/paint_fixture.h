#pragma once
// The in-process local back end with the client pointed at it, a FakeClock that stands still
// while network replies arrive in real time, a clean registry and a router over a window.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/clock.h"
#include "app/core/router.h"
#include "tests/backend/local_backend.h"
#include "tests/support/pump.h"

namespace paint_test {

class PaintFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Waits until `path` has received `count` requests and every one was answered.
  bool waitAnswered(const std::string& path, size_t count, int limitMs = 10000);
  size_t answered(const std::string& path) const;
  // Advances the clock by `ms` in steps, letting answers arrive between them.
  void advance(int ms, int stepMs = 100);
  // Until no works-info poll the controllers asked for is still under way.
  void settlePolls();
  // A window with a router over the program's route table.
  void makeRouter(int width = 1200, int height = 800);
  // Saves `widget`'s picture under the build folder and returns the path.
  QString grabTo(QWidget* widget, const QString& name);

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
};

localbackend::Reply infoReply(QJsonObject info, QJsonObject extra = {});
QJsonObject work(const QString& id, const QString& status, const QString& waiting = {});

}  // namespace paint_test
