#pragma once
// Two rings that grow from the ring diameter to the largest diameter and fade out, every
// 2 s, the second one a second after the first, under a child drawn on top.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <array>
#include <memory>

class AnimationController;

class PulseRings : public QWidget {
 public:
  // Diameters in logical pixels; the box is as large as the largest ring.
  PulseRings(QWidget* child, double ringDiameter, double largestDiameter, const QColor& ringColor,
             QWidget* parent = nullptr);
  ~PulseRings() override;

  double ringScale(int ring) const;
  double ringOpacity(int ring) const;
  bool isRingRunning(int ring) const;
  QWidget* child() const { return child_; }
  QSize sizeHint() const override;

  static constexpr int kRingMs = 2000;
  static constexpr double kBorderWidth = 40;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_;
  double ringDiameter_;
  double largestDiameter_;
  QColor ringColor_;
  std::array<std::unique_ptr<AnimationController>, 2> rings_;
};
