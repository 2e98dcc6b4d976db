#pragma once
// Reports how much of a widget shows: the share of its area inside every ancestor (its scroll
// viewports, its page, its window), 0 while it or an ancestor is hidden. Moves, resizes and
// show/hide changes of the widget and its ancestors are gathered and looked at once per
// frame; the callback hears only changes (the start counts as 0, so a widget that is never
// seen is never reported).
//
//   new VisibilityDetector(card, [this](double f) { state.polling = f > 0.5; });

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>
#include <vector>

#include "app/core/lifetime.h"

class QWidget;

class VisibilityDetector final : public QObject {
 public:
  using Callback = std::function<void(double fraction)>;

  // Belongs to `target` (a child QObject of it).
  VisibilityDetector(QWidget* target, Callback onChange);
  ~VisibilityDetector() override;

  // The fraction last looked at (0 before the first look).
  double visibleFraction() const { return fraction_; }
  // Looks now and reports a change.
  void recheck();

  // The visible share of `widget`'s area, from 0 to 1.
  static double visibleFractionOf(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchAncestors();
  void unwatch();
  void schedule();

  QPointer<QWidget> target_;
  Callback onChange_;
  std::vector<QPointer<QWidget>> watched_;
  double fraction_ = 0;
  bool scheduled_ = false;
  Lifetime frame_;
};

// Runs `build` once, the first time any part of `holder` shows (a row or a card whose heavy
// content is made only as it scrolls into view); nothing when the holder goes unseen.
void buildWhenSeen(QWidget* holder, std::function<void()> build);
