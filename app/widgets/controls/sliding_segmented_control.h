#pragma once
// A box with a coloured thumb sliding (250 ms) under any number of segment views; selection
// by tap or by horizontal drag, one segment per drag step.

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

class AnimationController;

struct SegmentBorder {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  QColor color = Qt::transparent;
};

// Sizes in logical pixels.
struct SlidingSegmentConfig {
  double height = 0;
  double width = 0;
  // The thumb takes the first entry, whatever the index.
  QList<QColor> thumbColors;
  SegmentBorder border;
  double radius = 0;
  QColor backgroundColor = Qt::transparent;
  double innerPadding = 0;
  bool isAllContainerTap = false;
  int initialIndex = 0;
};

class SlidingSegmentedControl : public QWidget {
 public:
  using OnChange = std::function<void(int index)>;
  // Checks the configuration first: a set `isAllContainerTap` with other than two children,
  // or children that cannot fit, is logged in red and thrown as std::invalid_argument.
  SlidingSegmentedControl(QList<QWidget*> children, OnChange onChange,
                          SlidingSegmentConfig config, QWidget* parent = nullptr);
  ~SlidingSegmentedControl() override;

  int index() const { return index_; }
  int previousIndex() const { return previous_; }
  double itemWidth() const { return itemWidth_; }
  double itemHeight() const { return itemHeight_; }
  double thumbRadius() const { return thumbRadius_; }
  bool squareEnds() const { return squareEnds_; }
  QRectF thumbRect() const;
  QRectF segmentRect(int i) const;

  void select(int index);
  void tapSegment(int i);
  // One horizontal drag update.
  void dragBy(double dx);

  static constexpr int kSlideMs = 250;
  // Movement before a press becomes a drag.
  static constexpr double kDragSlop = 4;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QList<QWidget*> children_;
  OnChange onChange_;
  SlidingSegmentConfig config_;
  double itemWidth_ = 0;
  double itemHeight_ = 0;
  double thumbRadius_ = 0;
  bool squareEnds_ = false;
  int index_ = 0;
  int previous_ = -1;
  std::unique_ptr<AnimationController> slide_;
  std::optional<QPointF> pressAt_;
  double lastX_ = 0;
  bool dragging_ = false;
};

using SlidingSegmentBar = SlidingSegmentedControl;
