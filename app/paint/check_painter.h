#pragma once
// The app checkbox's painter: a box that fills as it becomes checked, an animated check mark
// or dash stroked with round ends, and the border, over the hover, focus and press
// highlight circle. Every setter asks for a repaint only when its value changes.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <functional>
#include <optional>

#include "app/core/animation.h"

class QPainter;

struct CheckboxSide {
  QColor color;
  double width = 0;
  bool operator==(const CheckboxSide&) const = default;
  static CheckboxSide lerp(const CheckboxSide& a, const CheckboxSide& b, double t);
};

class AppCheckboxPainter {
 public:
  // The position of the change between the previous and the current value.
  void setPosition(double value, AnimationStatus status);
  void setActiveColor(const QColor& c) { set(activeColor_, c); }
  void setInactiveColor(const QColor& c) { set(inactiveColor_, c); }
  void setCheckColor(const QColor& c) { set(checkColor_, c); }
  void setEdgeSize(double e) { set(edgeSize_, e); }
  void setStrokeWidth(double w) { set(strokeWidth_, w); }
  // std::nullopt is the mixed value, drawn as a dash.
  void setValue(std::optional<bool> v) { set(value_, v); }
  void setPreviousValue(std::optional<bool> v) { set(previousValue_, v); }
  // The box's outline: a rounded rectangle of this corner radius.
  void setShapeRadius(double r) { set(shapeRadius_, r); }
  void setCheckedSide(const CheckboxSide& s) { set(checkedSide_, s); }
  void setUncheckedSide(const CheckboxSide& s) { set(uncheckedSide_, s); }

  // Inputs of the highlight circle only.
  void setHovering(bool on) { set(hovering_, on); }
  void setFocused(bool on) { set(focused_, on); }
  void setReaction(double v) { set(reaction_, v); }
  void setHoverFade(double v) { set(hoverFade_, v); }
  void setFocusFade(double v) { set(focusFade_, v); }
  void setSplashRadius(double r) { set(splashRadius_, r); }
  void setHoverColor(const QColor& c) { set(hoverColor_, c); }
  void setFocusColor(const QColor& c) { set(focusColor_, c); }
  void setActivePressedColor(const QColor& c) { set(activePressedColor_, c); }
  void setInactivePressedColor(const QColor& c) { set(inactivePressedColor_, c); }
  void setPressedPosition(std::optional<QPointF> p) { set(pressedPosition_, p); }

  // Called after a setter changed a value.
  void setRepaint(std::function<void()> fn) { repaint_ = std::move(fn); }

  void paint(QPainter& painter, QSizeF size) const;

  double edgeSize() const { return edgeSize_; }
  double strokeWidth() const { return strokeWidth_; }
  // The box for a progress t: smallest (E - W wide) at t = 0.5.
  QRectF outerRect(QPointF origin, double t) const;
  QColor fillColor(double t) const;

 private:
  template <typename T>
  void set(T& field, const T& v) {
    if (field == v) return;
    field = v;
    if (repaint_) repaint_();
  }
  void drawBox(QPainter& p, const QRectF& r, const QColor& fill, const CheckboxSide& side) const;
  void drawCheck(QPainter& p, QPointF origin, double t) const;
  void drawDash(QPainter& p, QPointF origin, double t) const;
  void paintReaction(QPainter& p, QPointF centre) const;

  double position_ = 0;
  AnimationStatus status_ = AnimationStatus::dismissed;
  QColor activeColor_;
  QColor inactiveColor_;
  QColor checkColor_;
  double edgeSize_ = 18;
  double strokeWidth_ = 1.5;
  std::optional<bool> value_ = false;
  std::optional<bool> previousValue_ = false;
  double shapeRadius_ = 1;
  CheckboxSide checkedSide_;
  CheckboxSide uncheckedSide_;
  bool hovering_ = false;
  bool focused_ = false;
  double reaction_ = 0;
  double hoverFade_ = 0;
  double focusFade_ = 0;
  double splashRadius_ = 20;
  QColor hoverColor_;
  QColor focusColor_;
  QColor activePressedColor_;
  QColor inactivePressedColor_;
  std::optional<QPointF> pressedPosition_;
  std::function<void()> repaint_;
};
