#pragma once
// The in-process local back end with the client pointed at it, a FakeClock that stands
// still while network replies arrive in real time (pumpUntil), and a clean registry.

#include "tests/support/pump.h"
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <atomic>
#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/core/task.h"
#include "tests/backend/local_backend.h"

namespace works_test {

using ::pumpFor;
using ::pumpUntil;

class WorksFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Waits until `path` has received `count` requests and every one was answered.
  bool waitRequests(const std::string& path, size_t count, int limitMs = 10000);
  // Advances the clock one second at a time, letting the answers of polls arrive.
  void tickSeconds(int seconds);
  // The body's `works_id` of every request to `path`.
  size_t answered(const std::string& path) const;

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
};

// {info: work} as a poll answers.
localbackend::Reply infoReply(QJsonObject work);

}  // namespace works_test
