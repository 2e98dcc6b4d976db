#pragma once
// The pieces the two canvas tool pages (add/replace, erasure) put under their canvas: an
// icon button (optionally with a label under the icon) and the tool bar with undo, redo and
// the brush-size slider, whose value shows above it while it is dragged. The pages add their
// own buttons after the slider.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/paint/colors.h"

class QLabel;
class QSlider;

inline constexpr QColor kCanvasToolAccent = argb(0xFF1973F9);
inline constexpr ColorPair kCanvasToolIcon{argb(0xFF222222), argb(0xFFEEEEEE)};

class CanvasIconButton : public QAbstractButton {
 public:
  // `iconUnits` the icon's side in screen units; a non-empty `label` goes under the icon.
  CanvasIconButton(QString purpose, double iconUnits, QString label = {}, QWidget* parent = nullptr);
  // The accent colour instead of the icon colour (the current mode).
  void setAccent(bool accent);
  // How strongly it is drawn (1 usable; a dimmed button still takes taps).
  void setDrawnOpacity(double opacity);
  double drawnOpacity() const { return opacity_; }
  bool isAccent() const { return accent_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString purpose_;
  double iconUnits_;
  bool accent_ = false;
  double opacity_ = 1;
};

class CanvasToolBar : public QWidget {
 public:
  // `sliderUnits` the slider's width in screen units; 0 lets it take the free width.
  explicit CanvasToolBar(double sliderUnits = 0, QWidget* parent = nullptr);
  ~CanvasToolBar() override;

  CanvasIconButton* undoButton() const { return undo_; }
  CanvasIconButton* redoButton() const { return redo_; }
  QSlider* slider() const { return slider_; }
  // The size shown above the slider while it is dragged; hidden otherwise.
  QLabel* sizeLabel() const { return sizeLabel_; }
  // A button after the slider, in the order added.
  void addTrailing(QWidget* w);
  void setBrushSize(double size);

  std::function<void()> onUndo;
  std::function<void()> onRedo;
  std::function<void(double)> onSizeChanged;
  // The drag began (true) or ended (false).
  std::function<void(bool)> onSliderActive;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  double sliderUnits_;
  CanvasIconButton* undo_ = nullptr;
  CanvasIconButton* redo_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* sizeLabel_ = nullptr;
  QList<QWidget*> trailing_;
  bool dragging_ = false;
};
