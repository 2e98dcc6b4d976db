#pragma once
// The selection canvas's state and its operations: the picture hand-over and measuring, the
// scale gestures (strokes, zoom and pan), the lasso refined by segmentation, the hand-over of
// every finished drawing as a new step, and the mask export. The view (SelectionCanvas) turns
// pointer events into the gestures and draws what is here; the page reaches the canvas
// through this state, its key.
//
// Positions handed to the gestures are window coordinates: the canvas's own coordinates
// moved by `frameOrigin()` (the side panels on the left, the toolbar and its allowance on top).

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/task.h"
#include "app/media/picked_image.h"
#include "app/state/selection_canvas_records.h"

class AnimationController;
class ClockTimer;
class Lifetime;
struct FloatTensor;

struct SelectionCanvasInputs {
  CanvasStepPtr step;
  std::shared_ptr<const ToolSubmitResult> previousResult;
  double brushWidth = 50;  // the page's brush size
  double areaHeight = 0;
  BrushMode mode = BrushMode::brush;
  bool drawingEnabled = true;
  // Chooses a picture file; none when the user chose nothing.
  std::function<Task<std::optional<QString>>()> pick;
  std::function<void(CanvasStepPtr)> onChange;
  // The main frame's side panels; 0 when not given.
  std::function<double()> sideWidth;
};

class SelectionCanvasState {
 public:
  explicit SelectionCanvasState(SelectionCanvasInputs inputs);
  ~SelectionCanvasState();  // stops every timer and animation, releases the segmentation
  SelectionCanvasState(const SelectionCanvasState&) = delete;
  SelectionCanvasState& operator=(const SelectionCanvasState&) = delete;

  // The page rebuilt the canvas with new inputs.
  void applyNewInputs(SelectionCanvasInputs inputs);
  const SelectionCanvasInputs& inputs() const { return inputs_; }

  // Gestures; each does nothing unless drawing is enabled, the canvas is laid out, not busy
  // and no text field has focus.
  bool acceptsGestures() const;
  void onScaleStart(QPointF focal, int pointers);
  void onScaleUpdate(QPointF focal, int pointers, double scale);
  Task<> onScaleEnd(int pointersLeft);
  QPointF toCanvasPoint(QPointF p) const;
  QPointF applyPan(QPointF rawPan);

  Task<> onLassoEnd();
  Task<> segmentLasso(QString file, std::vector<QPointF> corners);

  // The picture hand-over: shows the busy indicator after 100 ms, reads and decodes the
  // picture (encoding it first in lasso mode), then measures until the layer has a size.
  Task<> handleSelectImage(QString file);
  Task<> pick();
  // The mask picture saved as "<ms>_crop.jpg"; its record keeps the rendered size.
  Task<std::optional<PickedImage>> exportMask();
  QImage renderMask() const;

  void reset();
  void resetZoom();
  void setSliderDragging(bool dragging);
  void setInputFocused(bool focused);
  void setBeforePicture(bool before);

  // The view: its rebuild, the measured size of the picture layer (none until laid out) and
  // the canvas's width.
  std::function<void()> onRebuild;
  std::function<std::optional<QSizeF>()> measureLayer;
  std::function<double()> canvasWidth;
  // Called on the first measuring and on every retry (tests count them).
  std::function<void()> onMeasure;

  // Where window coordinates start in the canvas (see above).
  QPointF frameOrigin() const;
  // The canvas's own position of a display point, and back.
  QPointF toView(QPointF display) const;

  BrushMode mode = BrushMode::brush;
  CanvasStepPtr step;
  std::shared_ptr<const ToolSubmitResult> previousResult;
  QByteArray pictureBytes;
  QString pictureFile;  // the file handed over, the lasso's picture when the step has no address
  std::optional<QImage> enginePicture;
  double brushDiameter = 0;
  std::vector<CanvasStrokePtr> workingStrokes;
  CanvasStrokePtr currentStroke;
  double zoom = 1;
  QPointF pan;
  double zoomAtStart = 1;
  QPointF focalContentPoint;
  bool zooming = false;
  QPointF clampedPan;
  std::optional<QPointF> cursor;
  QPointF pointerPosition;
  bool pointerDown = false;
  double margin = 0;
  double displayWidth = 0;
  double displayHeight = 0;
  double leftOffset = 0;
  double topOffset = 0;
  double globalLeft = 0;
  double globalTop = 0;
  QPointF magnifierOffset;
  QPointF brushCirclePosition;
  bool laidOut = false;
  bool busy = false;
  bool sliderDragging = false;
  bool beforePicture = false;
  bool inputFocused = false;
  std::shared_ptr<const FloatTensor> cachedEmbeddings;
  std::optional<QSizeF> pixelSize;
  FloatingTipState lens;
  double lensSize() const;

  AnimationController* panAnimation() const { return panAnimation_.get(); }

 private:
  void rebuild();
  void setPointer(QPointF p, bool down);
  void newZoomAnimation();
  void measurePicture();
  void placeMeasured(QSizeF box);
  double diameterFor(double brushWidth) const;
  void showBusy();
  void hideBusy();

  SelectionCanvasInputs inputs_;
  std::unique_ptr<AnimationController> panAnimation_;
  std::unique_ptr<Lifetime> panLife_;
  std::unique_ptr<ClockTimer> measureTimer_;
  std::unique_ptr<ClockTimer> zoomingTimer_;
  std::unique_ptr<ClockTimer> loadingTimer_;
  QPointF panFrom_;
  bool busyShown_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
