#pragma once
// The keyboard hook of the text-input pages: a page watches its window's metrics and, after
// the frame in which they changed, reads the on-screen keyboard's height and reacts (takes
// the focus from its inputs when the keyboard has closed, scrolls its prompt input above a
// keyboard that is opening, keeps the height for its layout). The routine runs inside a
// catch-all that logs "<label> didChangeMetrics error <what>" and ends the run.
//
//   new KeyboardHook(this, QStringLiteral("AiVideoDuanjuAnime"), -1, [this](const KeyboardChange& c) {
//     if (c.closedFully()) unfocusPrompt();
//     if (auto y = caretScrollTarget(c, inputBottom, scroll->maximum())) scroll->setValue(*y);
//   });

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <algorithm>
#include <functional>
#include <optional>

class QWidget;

// The keyboard's height in logical pixels (the window's bottom view inset): 0 on the
// desktop, where no on-screen keyboard covers the window.
double keyboardInset();
// Sets the inset (tests; a platform that reports one); every hook hears it as a metrics
// change.
void setKeyboardInset(double height);

struct KeyboardChange {
  double height = 0;        // just read
  double previous = 0;      // what the previous run saw (the page's starting value at first)
  double windowHeight = 0;  // logical pixels

  // The keyboard has just closed completely.
  bool closedFully() const { return height < previous && height == 0; }
  // It grew past what was seen before. An unknown previous height (-1) counts as 0, so a
  // window resize with no keyboard (0 -> 0) is not an opening keyboard.
  bool opening() const { return height > std::max(previous, 0.0); }
};

// Where a page's scroll view jumps so that its prompt input (bottom edge `inputBottom` in
// window coordinates) shows above an opening keyboard: the overlap of the input with the
// area the keyboard covered in the previous run, but never past the scroll view's end
// (`maxExtent`). Nothing when the keyboard is not opening or nothing is covered.
std::optional<double> caretScrollTarget(const KeyboardChange& change, double inputBottom,
                                        double maxExtent);

class KeyboardHook final : public QObject {
 public:
  using Routine = std::function<void(const KeyboardChange&)>;

  // Watches `page`'s window from now until the page goes (the hook is the page's child).
  // `initialHeight` is the page's starting value of its last seen height (-1 or 0).
  KeyboardHook(QWidget* page, QString label, double initialHeight, Routine routine);

  double lastHeight() const { return last_; }
  bool isScheduled() const { return scheduled_; }

  // The metrics changed: runs the routine once after the current frame (several changes in
  // one frame give one run).
  void onMetricsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void run();

  QPointer<QWidget> page_;
  QPointer<QWidget> window_;
  QString label_;
  double last_;
  Routine routine_;
  bool scheduled_ = false;
};
