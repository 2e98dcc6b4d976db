/*
 * Turns window resizes, screen changes and inset updates into one deferred call of a page's
 * routine. Any of these marks the hook as scheduled, and after the next frame run() hands the
 * routine the current inset beside the one kept from the last run. The inset is a single
 * process-wide value that the hooks share.
 */
#include "app/shell/keyboard_hook.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>
#include <exception>

#include "app/core/callbacks.h"
#include "app/core/clock.h"
#include "app/core/log.h"

namespace {

struct Inset {
  double height = 0;
  Callbacks<> changed;
};

Inset& inset() {
  static Inset* i = new Inset();
  return *i;
}

}  // namespace

double keyboardInset() { return inset().height; }

void setKeyboardInset(double height) {
  inset().height = std::max(0.0, height);
  inset().changed.notify();
}

std::optional<double> caretScrollTarget(const KeyboardChange& c, double inputBottom, double maxExtent) {
  if (!c.opening()) return std::nullopt;
  // Measured against the area left visible in the previous run. With a window of 800, a previous
  // height of 0 or -1 and an input bottom of 900, the overlap is 100; a maxExtent of 60 then
  // limits the jump to 60.
  const double overlap = inputBottom - (c.windowHeight - std::max(c.previous, 0.0));
  if (overlap <= 0) return std::nullopt;
  // The smaller of the two: jumping to the larger always landed on the end of the page.
  return std::max(0.0, std::min(overlap, maxExtent));
}

KeyboardHook::KeyboardHook(QWidget* page, QString label, double initialHeight, Routine routine)
    : QObject(page), page_(page), label_(std::move(label)), last_(initialHeight), routine_(std::move(routine)) {
  if (page_) page_->installEventFilter(this);
  watchWindow();
  inset().changed.add(this, [this] { onMetricsChanged(); });
}

void KeyboardHook::watchWindow() {
  QWidget* window = page_ ? page_->window() : nullptr;
  if (window == window_) return;
  // When the page is its own window, one filter serves both roles and must stay, or the page's
  // ParentChange and Show events would be lost.
  if (window_ && window_ != page_) window_->removeEventFilter(this);
  window_ = window;
  if (window_ && window_ != page_) window_->installEventFilter(this);
}

bool KeyboardHook::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
    watchWindow();
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::ScreenChangeInternal))
    onMetricsChanged();
  return QObject::eventFilter(watched, event);
}

void KeyboardHook::onMetricsChanged() {
  if (scheduled_) return;
  scheduled_ = true;
  // After the frame, so layout and scroll extents are up to date when the routine reads them.
  afterNextFrame(this, [this] { run(); });
}

void KeyboardHook::run() {
  // Cleared before the routine runs, so a metrics change raised inside it schedules another run.
  scheduled_ = false;
  try {
    KeyboardChange c;
    c.height = keyboardInset();
    c.previous = last_;
    c.windowHeight = window_ ? window_->height() : 0;
    if (routine_) routine_(c);
    // Reached only when the routine returns: after an exception the next run still compares with
    // the older height.
    last_ = c.height;
  } catch (const std::exception& e) {
    log(label_, " didChangeMetrics error ", e.what());
  } catch (...) {
    log(label_, " didChangeMetrics error unknown");
  }
}
