#pragma once
// The selection canvas's view: the "选择图片" placeholder until a picture is loaded, then the
// picture with its stroke layer under the zoom and pan, the before-picture layer, the brush
// circle while the page's size slider is dragged, and the magnifier lens while the left
// button is down. Its state (`state()`) is the page's key on the canvas.
//
// Pointers: a left-button drag is one pointer; touch gives its own count; the wheel and a
// touchpad pinch zoom at the cursor (two pointers, ended 100 ms after the last step); a
// middle-button drag pans as two pointers at scale 1.

#include <QtWidgets/QWidget>
#include <memory>

#include "app/features/segmentation/selection_canvas_state.h"

class AddPictureBox;
class ClockTimer;
class SelectionMaskPainter;

class SelectionCanvas : public QWidget {
 public:
  explicit SelectionCanvas(SelectionCanvasInputs inputs, QWidget* parent = nullptr);
  ~SelectionCanvas() override;

  SelectionCanvasState& state() { return *state_; }
  const SelectionCanvasState& state() const { return *state_; }
  // The page rebuilt the canvas.
  void setInputs(SelectionCanvasInputs inputs);
  AddPictureBox* placeholder() const { return placeholder_; }
  // The picture layer's measured size: the picture fitted into the canvas inside the margin;
  // none until the canvas has a size and a decoded picture.
  std::optional<QSizeF> layerSize() const;
  // Where the lens sits in the canvas.
  QRectF lensRect() const;
  // How many times the lasso points were drawn into their cached picture (tests, benchmarks).
  int pointsCacheBuilds() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Impl;
  QPointF toWindow(QPointF local) const;
  void zoomStep(QPointF local, double factor);
  void syncPlaceholder();
  void paintContent(QPainter& p, const QImage* layer);

  std::unique_ptr<SelectionCanvasState> state_;
  std::unique_ptr<Impl> d;
  AddPictureBox* placeholder_ = nullptr;
};
