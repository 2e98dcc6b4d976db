#pragma once
// A progress bar with a slanted percentage tag that moves with it. Two runs:
// - fixed: 3 s at the pace of a 5 s run (to 60 %), then 0.5 s to 100 %, then the end
//   callback 0.8 s later;
// - job polling: the same 5 s start, a status check every 3 s; each "in progress" answer
//   restarts a 20 s run over the remaining distance, "done" fills the bar in 0.5 s and ends
//   0.8 s later, any other status stops polling and the bar where it stands.
// Destroying the bar cancels every pending step: the end callback never reaches an owner
// that has gone.

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"

class AnimationController;

class TimedProgressAnimation : public QWidget {
 public:
  // Answers the job's status: 0 in progress, 2 done, 3 failed; nothing when unknown.
  using StatusCheck = std::function<Task<std::optional<int>>()>;

  // The fixed run. `width` is the bar's width in logical pixels.
  TimedProgressAnimation(double width, const QColor& fillColor, const QColor& labelColor,
                         std::function<void()> onProgressEnd, QWidget* parent = nullptr);
  // The job-polling run.
  TimedProgressAnimation(double width, const QColor& fillColor, const QColor& labelColor,
                         StatusCheck statusCheck, std::function<void()> onProgressEnd,
                         QWidget* parent = nullptr);
  ~TimedProgressAnimation() override;

  // The shown fraction, 0..1.
  Obs<double> progress{0.0};

  // Runs from the current progress to 1 over `ms`, linearly.
  void animateProgress(int ms);
  // Fills the bar in 0.5 s; the end callback follows 0.8 s later.
  void complete();

  // The whole part of progress x 100 followed by "%".
  QString percentText() const;
  // Where the bar and the tag are drawn; the widget leaves room on both sides for the tag.
  QRectF barRect() const;
  QRectF tagRect() const;
  bool isPolling() const { return bool(statusCheck_); }

  static constexpr int kRunMs = 5000;
  static constexpr int kFixedRunMs = 3000;
  static constexpr int kPollMs = 3000;
  static constexpr int kFinishMs = 500;
  static constexpr int kEndDelayMs = 800;
  static constexpr int kPollRunMs = 20000;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend Task<> pollJobStatus(QPointer<TimedProgressAnimation> self);
  void start();
  double runValueNow() const;
  void syncProgress(double runValue);

  double width_;
  QColor fillColor_;
  QColor labelColor_;
  StatusCheck statusCheck_;
  std::function<void()> onProgressEnd_;
  std::unique_ptr<AnimationController> controller_;
  double startValue_ = 0.0;
  qint64 runStartMs_ = 0;
  int runMs_ = kRunMs;
  bool completing_ = false;
  Lifetime timers_;
  Lifetime pollTimer_;
};
