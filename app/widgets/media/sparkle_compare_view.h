#pragma once
// Two pictures of one scene split by a vertical divider, the left one with white stars
// twinkling over it. The divider sweeps across and back by itself; the user can drag it,
// which pauses the sweep until the release.

#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/obs.h"

class AnimationController;
class SparkleField;
class CompareDividerHandle;

class SparkleCompareView : public QWidget {
 public:
  // Sizes in logical pixels; `upper` and `lower` bound the swept fraction.
  SparkleCompareView(QWidget* firstPicture, QWidget* secondPicture, double width, double height,
                     double dividerLength, double upper = 1, double lower = 0,
                     QWidget* parent = nullptr);
  ~SparkleCompareView() override;

  // The divider's position as a fraction of the width; 0.5 before the first sweep frame.
  Obs<double> fraction{0.5};

  // Replaces the pictures; the sweep's bounds go back to 0 and 1.
  void setPictures(QWidget* firstPicture, QWidget* secondPicture);
  void setBounds(double lower, double upper);
  double lowerBound() const { return lower_; }
  double upperBound() const { return upper_; }

  // The divider drag (the handle's mouse events come here).
  void panStart();
  void panUpdate(double dx);
  void panEnd();
  bool isDragging() const { return dragging_; }

  const AnimationController& controller() const { return *controller_; }
  QRect dividerHandleGeometry() const;
  static constexpr int kSweepMs = 2000;

 private:
  enum class Phase { sweep, forwardAfterDrag, reverseAfterDrag, stopped };
  void layoutLayers();
  void onStatus();

  double width_;
  double height_;
  double dividerLength_;
  double upper_;
  double lower_;
  std::unique_ptr<AnimationController> controller_;
  QWidget* second_ = nullptr;
  QWidget* leftPane_ = nullptr;
  QWidget* first_ = nullptr;
  SparkleField* field_ = nullptr;
  CompareDividerHandle* handle_ = nullptr;
  bool dragging_ = false;
  double dragX_ = 0;
  Phase phase_ = Phase::sweep;
};

using BeforeAfterView = SparkleCompareView;
