#pragma once
// The magnifying loupe of the app's text fields: while the caret or a selection end is
// dragged with the mouse, a 120 x 55 loupe above the current line shows what lies under it
// at 1.2 times its size.
//
//   installTextMagnifier(promptEdit);   // with textMagnifierConfig()

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/core/obs.h"

// What the field tells the loupe, in the coordinates of the window the loupe lies in.
struct MagnifierInfo {
  QPointF globalGesturePosition;  // the pointer
  QRectF currentLineBoundaries;
  QRectF caretRect;
  QRectF fieldBounds;
  bool operator==(const MagnifierInfo&) const = default;
};

inline constexpr QSizeF kTextMagnifierSize{120, 55};

// The loupe's top-left corner for `info`, or nothing when the pointer has moved more than
// 100 below the loupe's top (the loupe hides).
std::optional<QPointF> magnifierPosition(const MagnifierInfo& info, QSizeF size = kTextMagnifierSize);

class AppTextMagnifier : public QWidget {
 public:
  static constexpr double kScale = 1.2;
  static constexpr double kRadius = 12;
  static constexpr double kShadowBlur = 10;

  // `info` outlives the loupe; the loupe follows each of its changes.
  AppTextMagnifier(Obs<MagnifierInfo>& info, QSizeF size, QWidget* window);

  // Where the loupe is shown (top-left, in window coordinates), nothing while hidden.
  std::optional<QPointF> position() const { return position_; }
  // The point whose surroundings the loupe magnifies: 55 below the loupe's centre.
  QPointF focalPoint() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();

  Obs<MagnifierInfo>& info_;
  QSizeF size_;
  std::optional<QPointF> position_;
};

struct TextMagnifierConfig {
  bool shouldDisplayHandlesInMagnifier = true;
  QSizeF size = kTextMagnifierSize;
  std::function<QWidget*(Obs<MagnifierInfo>& info, QWidget* window)> builder;
};

// The configuration every prompt field gets: the app's loupe at 120 x 55 logical pixels.
TextMagnifierConfig textMagnifierConfig();

// Shows the loupe over a QLineEdit, QTextEdit or QPlainTextEdit while its caret or selection
// is dragged with the mouse.
void installTextMagnifier(QWidget* field, TextMagnifierConfig config = textMagnifierConfig());
