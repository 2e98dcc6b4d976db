#pragma once
// A box the user drags inside its parent widget: limited to the parent's area, optionally
// locked to one axis, snapping onto its home axes within 5 pixels, reporting its position.
// It places itself from its initial offset after every layout of its child.

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/core/lifetime.h"
#include "app/core/obs.h"

class LayoutReporter;

// By position: 0 moves freely, 1 does not move, 2 moves only vertically, 3 only horizontally.
enum class LockType { unknown = 0, lockAll = 1, lockX = 2, lockY = 3 };

class DragMoveBox : public QWidget {
 public:
  using OnMove = std::function<void(QPointF)>;

  // `onMove` gets the shown offset with half the box's height taken off its vertical part;
  // `initialOffset` is expected in that same form.
  DragMoveBox(const QString& key, QWidget* child, LockType lockType, QPointF initialOffset,
              std::function<void()> onTap, OnMove onMove, QWidget* parent = nullptr);

  // The translation shown.
  Obs<QPointF> shownOffset;
  // The accumulated, unlimited offset.
  QPointF offset() const { return offset_; }
  // The box's untranslated top-left corner in the parent (0, 0 unless set).
  void setOrigin(QPointF origin);
  QPointF origin() const { return origin_; }
  std::optional<QSizeF> boxSize() const { return boxSize_; }
  bool isPlaced() const { return placed_; }
  bool isPaused() const { return paused_; }

  // A drag step of (dx, dy) logical pixels (the mouse moves come here).
  void panUpdate(QPointF delta);
  // `p` kept inside the parent's area; unchanged while the parent or the size is unknown.
  QPointF limit(QPointF p) const;

  static constexpr double kSnap = 5;
  static constexpr int kPauseMs = 80;

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void laidOut(QSizeF size);
  void report(QPointF shown);

  QString key_;
  LockType lockType_;
  QPointF initialOffset_;
  std::function<void()> onTap_;
  OnMove onMove_;
  LayoutReporter* reporter_;
  QPointF origin_;
  QPointF offset_;
  std::optional<QSizeF> boxSize_;
  bool placed_ = false;
  bool paused_ = false;
  Lifetime pauseTimer_;
  QPointF lastPointer_;
};
