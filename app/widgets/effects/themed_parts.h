#pragma once
// Small painted pieces the dialogs, sheets and bars share. Colours are light / dark pairs
// picked when they paint, so the next repaint after a theme switch shows the new theme.

#include <QtCore/QMarginsF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/paint/colors.h"

// A text block: wraps at its width, may stop after `maxLines` with an ellipsis, and lays
// its lines out at `lineHeight` times the font size (0: the font's own line height). It
// keeps at most kMaxShownChars of its text (shownText), as the text may come from the back end.
class ThemedText : public QWidget {
  Q_OBJECT

 public:
  ThemedText(const QString& text, ColorPair color, double pixelSize, QFont::Weight weight,
             QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  void setColor(ColorPair color);
  void setPixelSize(double pixelSize);
  // Horizontal alignment of every line.
  void setAlignment(Qt::Alignment alignment);
  Qt::Alignment alignment() const { return alignment_; }
  // 0: no limit.
  void setMaxLines(int lines);
  void setLineHeight(double factor);
  // The widest the text asks to be (its size hint never exceeds it); 0: no limit.
  void setMaxTextWidth(int px);
  QColor currentColor() const { return pickThemeColor(color_); }

  // The lines as they show at `width` (the last one cut with an ellipsis when lines run out).
  QStringList linesFor(int width) const;
  QStringList visibleLines() const { return linesFor(width()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int lineAdvance() const;
  int naturalWidth() const;
  void changed();

  QString text_;
  ColorPair color_;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  int maxLines_ = 0;
  double lineHeight_ = 0;
  int maxTextWidth_ = 0;
};

// A button that is only its text: no padding, no background, no press highlight. Its text is
// cut as ThemedText's is.
class FlatTextButton : public QAbstractButton {
  Q_OBJECT

 public:
  FlatTextButton(const QString& text, ColorPair color, double pixelSize, QFont::Weight weight,
                 QWidget* parent = nullptr);
  QColor currentColor() const { return pickThemeColor(color_); }
  void setColor(ColorPair color) {
    color_ = color;
    update();
  }
  QSize sizeHint() const override;

  // The smallest tap target a text button gets, in logical pixels.
  static constexpr int kMinHeight = 36;
  static constexpr int kMinWidth = 64;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorPair color_;
};

// The round close button of dialogs and sheets: 45 x 45 screen units, the close picture of
// 30 inside.
class RoundCloseButton : public QAbstractButton {
 public:
  explicit RoundCloseButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A box of one colour pair with rounded corners (only the top ones when `topOnly`).
class RoundedPanel : public QWidget {
 public:
  RoundedPanel(ColorPair color, double radiusPx, bool topOnly = false, QWidget* parent = nullptr);
  void setRadius(double radiusPx);
  void setColor(ColorPair color);
  double radius() const { return radius_; }
  QColor currentColor() const { return pickThemeColor(color_); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorPair color_;
  double radius_;
  bool topOnly_;
};

// Sets `w`'s palette role `role` to the pair's colour now and again after every theme switch:
// a palette set once keeps the theme it was set in. A later call for the same role replaces
// the pair.
void followThemeColour(QWidget* w, QPalette::ColorRole role, ColorPair color);
// `w` filled with the pair's colour (its window role, filled behind it), in every theme.
void fillWithThemeColour(QWidget* w, ColorPair color);
// `w`'s style sheet as `build` makes it now and again after every theme switch, for a sheet
// that holds picked colours. A later call replaces `build`.
void followThemeStyleSheet(QWidget* w, std::function<QString()> build);
