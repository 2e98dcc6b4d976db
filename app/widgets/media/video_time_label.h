#pragma once
// The thin progress slider under a video with its "position / duration" label: 0 to 100 in
// 100 steps; the thumb is hidden at rest and grows to 10 screen units while the user drags;
// the label shows above the thumb while dragging. Letting go seeks the player.
//
// The video preview hands it its controller and calls refresh() whenever it rebuilds; the
// preview's listener and the inspiration feed move it with setPosition().

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class VideoPlayerController;

// "mm:ss / mm:ss"; minutes keep counting past an hour.
QString videoTimeLabelText(qint64 positionMs, qint64 durationMs);

class VideoTimeLabel : public QWidget {
 public:
  static constexpr double kTopPaddingSu = 20;
  static constexpr double kHeightSu = 40;
  static constexpr double kDragThumbSu = 10;

  explicit VideoTimeLabel(QWidget* parent = nullptr);

  // The player it follows and seeks (not owned; nullptr detaches).
  void setController(VideoPlayerController* controller);
  VideoPlayerController* controller() const { return controller_; }

  double percentage() const { return percentage_; }
  const QString& label() const { return label_; }
  double thumbSize() const { return thumbSize_; }
  bool isDragging() const { return dragging_; }

  // The preview rebuilt: percentage and label from the player, unless the user drags.
  void refresh();
  // Moves the slider unless the user drags; the label stays as it is.
  void setPosition(qint64 durationMs, qint64 positionMs);

  // The drag gesture, in slider values 0..100 (mouse input arrives here).
  void dragStart();
  void dragUpdate(double value);
  void dragEnd();
  // The slider value (whole steps of 1) at x in this widget.
  double valueAt(double x) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool playerReady() const;
  QRectF trackRect() const;

  VideoPlayerController* controller_ = nullptr;
  double percentage_ = 0;
  QString label_ = QStringLiteral("00:00 / 00:00");
  double thumbSize_ = 0;
  bool dragging_ = false;
};

// The name its state goes by where pages move it.
using ProgressSliderState = VideoTimeLabel;
