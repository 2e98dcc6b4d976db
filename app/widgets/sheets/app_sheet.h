#pragma once
// The app's plain modal sheet and its full-width blue button.
//
//   QVariant picked = co_await showAppSheet(new TemplatePicker(...));
//
// The sheet starts fully open at its content's height (at most the page area), rounded 60
// at the top, over a barrier of black at 26 % (45 % in the dark theme). It can be dragged
// down: let go, it springs back open, or closes when dragged past 40 % of its height or
// flicked down. The content closes it with a value through router().back(value).

#include <QtCore/QVariant>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/spring_simulation.h"
#include "app/core/task.h"
#include "app/paint/colors.h"

class Ticker;

// Opens `child` (the sheet takes it) as a modal sheet route; completes with the value the
// sheet is closed with, or an empty value.
Task<QVariant> showAppSheet(QWidget* child);

// The sheet itself: the background and rounded top around the child, and its drag.
class AppSheetFrame final : public QWidget {
 public:
  static constexpr ColorPair kBackground{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
  static constexpr quint32 kBarrierLight = 0x42000000;
  static constexpr quint32 kBarrierDark = 0x73000000;
  static constexpr double kCornerRadius = 60;  // design units
  static constexpr SpringDescription kSettleSpring{0.5, 100, 15.556};
  static constexpr double kCloseShare = 0.4;      // of its height dragged down closes it
  static constexpr double kCloseVelocity = 700;   // px/s down closes it too

  explicit AppSheetFrame(QWidget* child, QWidget* parent = nullptr);
  ~AppSheetFrame() override;

  QWidget* child() const { return child_; }
  // How far the sheet is dragged down from its open place, in logical pixels.
  double dragOffset() const { return offset_; }
  void dragBy(double delta);
  // Springs back, or closes the sheet (router().back()) after a long drag or a flick.
  void releaseDrag(double velocity = 0);
  // The current barrier colour, for the theme in force.
  static quint32 barrierArgb();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void applyOffset();
  void updateMask();

  QWidget* child_;
  double offset_ = 0;
  int restY_ = 0;  // the top the router gave it
  bool moving_ = false;
  std::optional<SpringSimulation> spring_;
  std::unique_ptr<Ticker> ticker_;
};

// The full-width blue button: as wide as the window less 80 (at most 1024) and 106 high, its
// text white at 32. Disabled it shows at 60 % and ignores taps.
class WideButton final : public QAbstractButton {
 public:
  explicit WideButton(const QString& text, std::function<void()> onTap = {}, bool disabled = false,
                      QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> onTap_;
};
