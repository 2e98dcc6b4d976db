/*
 * Holds what the canvas shows and how gestures change it: one pointer draws strokes, more pointers
 * zoom and pan, and a finished lasso is segmented. handleSelectImage() decodes a picture and
 * starts a timed measurement, and gestures are refused until that has placed the picture. A stroke
 * enters the step at its first move, and the page hears of it through onChange when the gesture
 * ends, after any segmentation. Coroutines keep a weak reference to alive_ and stop after a wait
 * if the state has gone.
 */
#include "app/features/segmentation/selection_canvas_state.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/core/animation.h"
#include "app/core/app_bar_metrics.h"
#include "app/core/clock.h"
#include "app/core/lifetime.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/units.h"
#include "app/features/segmentation/edge_sam_service.h"
#include "app/features/segmentation/selection_mask_painter.h"
#include "app/media/download.h"
#include "app/media/image_ops.h"
#include "app/media/picture_decode.h"

namespace {

constexpr int kPanSettleMs = 150;
constexpr int kZoomingHoldMs = 100;
constexpr int kMeasureRetryMs = 500;
constexpr int kLoadingDelayMs = 100;
constexpr double kTopAllowance = 32;
// Not below 1, or the lower pan bound in applyPan() would pass the upper one, which std::clamp
// does not allow.
constexpr double kMinZoom = 1.0;
constexpr double kMaxZoom = 4.0;

// Compares pointers, not contents: the question is whether this very stroke is in the list. Null
// is never held.
bool holds(const std::vector<CanvasStrokePtr>& strokes, const CanvasStrokePtr& stroke) {
  return stroke && std::find(strokes.begin(), strokes.end(), stroke) != strokes.end();
}

QString tensorText(const std::shared_ptr<const FloatTensor>& t) {
  if (!t) return QStringLiteral("null");
  QStringList dims;
  for (int64_t d : t->shape) dims << QString::number(d);
  return QStringLiteral("FloatTensor[%1]").arg(dims.join(QStringLiteral(", ")));
}

}  // namespace

SelectionCanvasState::SelectionCanvasState(SelectionCanvasInputs inputs)
    : inputs_(std::move(inputs)),
      panAnimation_(std::make_unique<AnimationController>(kPanSettleMs)),
      panLife_(std::make_unique<Lifetime>()),
      measureTimer_(std::make_unique<ClockTimer>()),
      zoomingTimer_(std::make_unique<ClockTimer>()),
      loadingTimer_(std::make_unique<ClockTimer>()) {
  mode = inputs_.mode;
  previousResult = inputs_.previousResult;
  // Drawing goes into the copy; inputs_ keeps the page's own pointer, against which
  // applyNewInputs() compares.
  if (inputs_.step) step = copyCanvasState(*inputs_.step);
  margin = su(30);
  globalTop = appBarFullHeight() + margin;
  brushDiameter = diameterFor(inputs_.brushWidth);
  // An early start shortens the wait at the first lasso. The result can be dropped because the
  // encoding paths await ensureInitialized() themselves.
  Task<> warmUp = EdgeSamService::instance().ensureInitialized();
  (void)warmUp;
}

SelectionCanvasState::~SelectionCanvasState() {
  // First of all, so that a waiting coroutine finds the reference expired when it resumes. The
  // timers' callbacks hold a bare `this` and are stopped next.
  alive_.reset();
  measureTimer_->stop();
  zoomingTimer_->stop();
  loadingTimer_->stop();
  panLife_->release();
  panAnimation_.reset();
  // A hand-over or lasso cut short must not leave its indicator up.
  hideBusy();
  EdgeSamService::instance().release();
}

double SelectionCanvasState::diameterFor(double brushWidth) const { return std::floor(su(1.5) * brushWidth); }

double SelectionCanvasState::lensSize() const { return su(210); }

void SelectionCanvasState::rebuild() {
  if (onRebuild) onRebuild();
}

// Each input is compared with the page's previous one, not with the current state, so a rebuild
// with unchanged inputs keeps what the canvas has altered since. That is why inputs_ is replaced
// last.
void SelectionCanvasState::applyNewInputs(SelectionCanvasInputs next) {
  if (next.step != inputs_.step) {
    const QString before = inputs_.step ? inputs_.step->base.works_url : QString();
    const QString after = next.step ? next.step->base.works_url : QString();
    step = next.step ? copyCanvasState(*next.step) : nullptr;
    // A new step on the same picture keeps the embeddings, which depend on the picture and not on
    // the strokes.
    if (before != after) {
      cachedEmbeddings.reset();
      pixelSize.reset();
    }
  }
  if (next.previousResult != inputs_.previousResult) previousResult = next.previousResult;
  if (next.brushWidth != inputs_.brushWidth) {
    log("brush width changed, picture width ", displayWidth);
    brushDiameter = diameterFor(next.brushWidth);
  }
  if (next.mode != inputs_.mode) mode = next.mode;
  inputs_ = std::move(next);
  rebuild();
}

// Asked at start, update and end alike, so a gesture already running is no longer followed once
// `busy` or `inputFocused` turns true.
bool SelectionCanvasState::acceptsGestures() const {
  // A picture not decoded or shown 0 wide starts nothing: the mapping would divide by it.
  return inputs_.drawingEnabled && laidOut && !busy && !inputFocused && enginePicture && displayWidth > 0 &&
         displayHeight > 0;
}

// Where the canvas's own origin lies: a picture placed at globalLeft 230 with leftOffset 30 means
// the canvas starts at 200.
QPointF SelectionCanvasState::frameOrigin() const { return {globalLeft - leftOffset, globalTop - topOffset}; }

QPointF SelectionCanvasState::toView(QPointF display) const {
  return pan + QPointF(leftOffset, topOffset) + display * zoom;
}

// Undoes toView() for a point that has frameOrigin() added. With globalLeft 230, pan -100 and zoom
// 2, x 330 gives 430 / 2 - 115 = 100.
QPointF SelectionCanvasState::toCanvasPoint(QPointF p) const {
  return (p - pan) / zoom - QPointF(globalLeft / zoom, globalTop / zoom);
}

// Returns the pan unclamped, so the picture may be dragged past its edge, and keeps the clamped
// one as the target for settling. At zoom 2 a picture 800 wide may rest between -800 and 0.
QPointF SelectionCanvasState::applyPan(QPointF rawPan) {
  const QPointF next = rawPan + QPointF(leftOffset * (zoom - 1), topOffset * (zoom - 1));
  clampedPan = QPointF(std::clamp(next.x(), displayWidth * (1 - zoom), 0.0),
                       std::clamp(next.y(), displayHeight * (1 - zoom), 0.0));
  return next;
}

void SelectionCanvasState::setPointer(QPointF p, bool down) {
  pointerPosition = p;
  pointerDown = down;
  lens.checkPlacement(p, zoom, pan + magnifierOffset, canvasWidth ? canvasWidth() : 0, lensSize(), su(50), su(1));
}

void SelectionCanvasState::onScaleStart(QPointF focal, int pointers) {
  if (!acceptsGestures()) return;
  // A new gesture takes the picture where it is.
  panAnimation_->stop();
  // A single pointer arriving while `zooming` still holds, such as the finger left over from a
  // pinch, continues the pan instead of drawing a stroke.
  if (pointers != 1 || zooming) {
    // The zoom works in the canvas's own coordinates, where the picture sits at the offsets.
    const QPointF f = focal - frameOrigin();
    const QPointF o(leftOffset * (zoom - 1), topOffset * (zoom - 1));
    zoomAtStart = zoom;
    // Comes to the display point under the fingers plus the offset, whatever the zoom. With offset
    // 30, pan 0 and zoom 1, a focal x of 130 gives 130; at zoom 2 the update gets 130 - 260 + 30 =
    // -100, which keeps display point 100 at 130.
    focalContentPoint = (f - pan) / zoom + o / zoom;
    rebuild();
    return;
  }
  const QPointF start = toCanvasPoint(focal);
  auto stroke = std::make_shared<CanvasStroke>();
  stroke->path.moveTo(start);
  // Strokes are stored in display units and drawn under the zoom: a brush of 40 at zoom 2 is
  // stored as 20 and still looks 40 wide.
  stroke->width = brushDiameter / zoom;
  stroke->untouched = true;
  stroke->erase = mode == BrushMode::erase;
  stroke->lasso = mode == BrushMode::lasso;
  currentStroke = stroke;
  workingStrokes = step ? step->strokes : std::vector<CanvasStrokePtr>{};
  // A last stroke that never moved is replaced, so taps do not pile up. The step itself is not
  // touched until the first move.
  if (workingStrokes.empty() || !workingStrokes.back()->untouched) {
    workingStrokes.push_back(stroke);
  } else {
    workingStrokes.back() = stroke;
  }
  cursor = start;
  setPointer(start, true);
  rebuild();
}

void SelectionCanvasState::onScaleUpdate(QPointF focal, int pointers, double scale) {
  if (!acceptsGestures()) return;
  if (pointers == 1 && !zooming) {
    if (workingStrokes.empty()) return;
    QPointF q = (focal - pan) / zoom - QPointF(globalLeft / zoom, globalTop / zoom);
    // With r 20 on a picture 800 wide, x 5 becomes 20 and x 795 becomes 780; on a picture 30 wide
    // every x becomes 10.
    const double r = brushDiameter / 2;
    // The upper bound wins when the picture is narrower than the brush.
    q.setX(std::min(std::max(q.x(), r), displayWidth - r));
    q.setY(std::min(std::max(q.y(), r), displayHeight - r));
    CanvasStroke& last = *workingStrokes.back();
    last.untouched = false;
    last.path.lineTo(q);
    // Unlike the path, the cursor is not held inside the picture, so it follows the pointer past
    // the edge.
    cursor = toCanvasPoint(focal);
    if (step) step->strokes = workingStrokes;
    setPointer(*cursor, true);
    rebuild();
    return;
  }
  // Set even by a drag at scale 1, so panning also keeps single pointers from drawing until the
  // hold time is over.
  zooming = true;
  // `scale` counts from the start of the gesture, not from the last update: zoomAtStart 2 with
  // scale 3 gives 6, cut to 4.
  zoom = std::clamp(zoomAtStart * scale, kMinZoom, kMaxZoom);
  pan = applyPan(focal - frameOrigin() - focalContentPoint * zoom);
  rebuild();
}

Task<> SelectionCanvasState::onScaleEnd(int pointersLeft) {
  if (!acceptsGestures()) co_return;
  const std::weak_ptr<int> alive = alive_;
  // Only a stroke that reached the step is a new drawing; a tap hands nothing over, so it
  // leaves no empty undo entry behind.
  const bool drew = step && holds(step->strokes, currentStroke);
  cursor.reset();
  rebuild();
  // Awaited before onChange, so the page receives a lasso together with its points.
  co_await onLassoEnd();
  if (alive.expired()) co_return;
  // With pointers left another gesture follows at once, and settling the pan would pull against
  // it.
  if (pointersLeft == 0) {
    if (zooming) {
      zoomingTimer_->start(kZoomingHoldMs, false, [this] {
        zooming = false;
        rebuild();
      });
    }
    newZoomAnimation();
    panFrom_ = pan;
    panAnimation_->onValue(*panLife_, [this] {
      const double t = panAnimation_->value();
      // Runs straight from the released pan to the clamped one: from -900 to -800 it is at -850
      // when t is 0.5.
      pan = panFrom_ + (clampedPan - panFrom_) * t;
      rebuild();
    });
    panAnimation_->forward();
  }
  if (!workingStrokes.empty() && step && drew && inputs_.onChange) inputs_.onChange(step);
  // Emptied so that a one-pointer update without a start of its own finds nothing to extend.
  workingStrokes = {};
}

// Lets go of the earlier subscription before its controller is replaced, so each settling run has
// one callback.
void SelectionCanvasState::newZoomAnimation() {
  panLife_->release();
  panAnimation_ = std::make_unique<AnimationController>(kPanSettleMs);
}

Task<> SelectionCanvasState::onLassoEnd() {
  pointerDown = false;
  rebuild();
  if (mode != BrushMode::lasso || !step || step->strokes.empty()) co_return;
  const CanvasStrokePtr last = step->strokes.back();
  // The last stroke must be the one just drawn. Otherwise ending a zoom, or a tap, would segment
  // an older lasso again.
  if (!last->lasso || !holds(step->strokes, currentStroke) || busy) co_return;
  const std::weak_ptr<int> alive = alive_;
  // Closes acceptsGestures() while the segmentation runs, so no new stroke can come after this
  // one.
  busy = true;
  const QRectF box = last->path.boundingRect();
  std::optional<QString> file;
  const QString address = step->base.works_url;
  if (address.isEmpty()) {
    // The step shows the picture handed over here, whose file the canvas has.
    if (!pictureFile.isEmpty()) file = pictureFile;
  } else {
    // A back-end address: only the remote entry (http(s) through the file cache) reads it.
    const std::optional<LocalFile> got = co_await downloadFile(address);
    if (alive.expired()) co_return;
    if (got) file = got->path();
  }
  if (file) {
    showBusy();
    std::vector<QPointF> corners{box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    co_await segmentLasso(*file, std::move(corners));
    if (alive.expired()) co_return;
    hideBusy();
  }
  // Cleared whether or not points came back, so the next gesture's end does not run the same lasso
  // again.
  currentStroke.reset();
  busy = false;
  rebuild();
}

// Failures are logged and not passed on, so onLassoEnd() still takes the indicator down and clears
// `busy`.
Task<> SelectionCanvasState::segmentLasso(QString file, std::vector<QPointF> corners) {
  const std::weak_ptr<int> alive = alive_;
  EdgeSamService& sam = EdgeSamService::instance();
  try {
    co_await sam.ensureInitialized();
    if (alive.expired()) co_return;
    log("圈选: ", tensorText(cachedEmbeddings), " ");
    // The picture is encoded once; later lassos on it go straight to segmentBox().
    if (!cachedEmbeddings) {
      const std::optional<EdgeSamEncoding> encoded = co_await sam.encodeImage(file);
      if (alive.expired()) co_return;
      if (encoded) {
        cachedEmbeddings = encoded->embeddings;
        pixelSize = encoded->pixelSize;
      }
    }
    if (!cachedEmbeddings || !pixelSize) co_return;
    std::optional<PointList> points = co_await sam.segmentBox(cachedEmbeddings, *pixelSize, displayWidth, corners);
    if (alive.expired()) co_return;
    // The page may have swapped the step during the waits, so its last stroke is looked up afresh
    // and must still be a lasso.
    if (!points || !step || step->strokes.empty() || !step->strokes.back()->lasso) co_return;
    step->strokes.back()->points = std::move(*points);
    rebuild();
  } catch (const std::exception& e) {
    log("圈选 error: ", QString::fromUtf8(e.what()));
  }
}

// The flag pairs each indicator with one dismissal: repeated calls show it once, and hideBusy()
// does nothing if this canvas has none up.
void SelectionCanvasState::showBusy() {
  if (busyShown_) return;
  busyShown_ = true;
  showBusyIndicator();
}

void SelectionCanvasState::hideBusy() {
  if (!busyShown_) return;
  busyShown_ = false;
  dismissBusyIndicator();
}

Task<> SelectionCanvasState::handleSelectImage(QString file) {
  log("handleSelectImage: ", file);
  const std::weak_ptr<int> alive = alive_;
  loadingTimer_->start(kLoadingDelayMs, false, [this] { showBusy(); });
  try {
    co_await delayFor(std::chrono::milliseconds(300));
    if (alive.expired()) co_return;
    // Embeddings belong to one picture: a new one never segments with the last one's.
    cachedEmbeddings.reset();
    pixelSize.reset();
    // Encoding ahead in lasso mode spares the first lasso the wait; in other modes segmentLasso()
    // encodes when it is needed.
    if (mode == BrushMode::lasso && inputs_.drawingEnabled) {
      co_await EdgeSamService::instance().ensureInitialized();
      if (alive.expired()) co_return;
      const std::optional<EdgeSamEncoding> encoded = co_await EdgeSamService::instance().encodeImage(file);
      if (alive.expired()) co_return;
      if (encoded) {
        cachedEmbeddings = encoded->embeddings;
        pixelSize = encoded->pixelSize;
      }
    }
    const std::optional<QByteArray> bytes = co_await readFileBytes(file);
    if (alive.expired()) co_return;
    if (!bytes) throw std::runtime_error("the picture cannot be read");
    const std::optional<QImage> picture = co_await decodeUiImage(*bytes);
    if (alive.expired()) co_return;
    if (!picture || picture->isNull()) throw std::runtime_error("the picture does not decode");
    // Replaced only after decoding has succeeded, so a file that fails leaves the former picture
    // on show.
    pictureBytes = *bytes;
    pictureFile = file;
    enginePicture = *picture;
    // Placed again once the new picture is measured.
    laidOut = false;
    measurePicture();
    rebuild();
    co_await delayFor(std::chrono::milliseconds(100));
    if (alive.expired()) co_return;
    // The timer stops before hiding, here and on failure, or a pending one could put the indicator
    // up again.
    loadingTimer_->stop();
    hideBusy();
  } catch (const std::exception& e) {
    log("handleSelectImage error :", QString::fromUtf8(e.what()));
    loadingTimer_->stop();
    hideBusy();
  }
}

// The first try waits like the later ones, and the timer starts itself again until the layer has a
// size, so a hidden canvas is placed some time after it appears.
void SelectionCanvasState::measurePicture() {
  measureTimer_->start(kMeasureRetryMs, false, [this] {
    if (onMeasure) onMeasure();
    const std::optional<QSizeF> size = measureLayer ? measureLayer() : std::nullopt;
    if (!size || !(size->width() > 0) || !(size->height() > 0)) {
      measurePicture();
      return;
    }
    displayWidth = size->width();
    displayHeight = size->height();
    placeMeasured(*size);
    rebuild();
  });
}

void SelectionCanvasState::placeMeasured(QSizeF box) {
  const double side = inputs_.sideWidth ? inputs_.sideWidth() : 0;
  CanvasPlacementInput in;
  in.boxWidth = box.width();
  in.boxHeight = box.height();
  in.areaHeight = inputs_.areaHeight;
  in.screenWidth = (canvasWidth ? canvasWidth() : 0) + side;
  in.sideWidth = side;
  in.margin = margin;
  in.statusInset = statusBarInset();
  in.toolbarHeight = toolbarHeight();
  in.topAllowance = kTopAllowance;
  const CanvasPlacement out = placePicture(in);
  globalLeft = out.globalLeft;
  globalTop = out.globalTop;
  leftOffset = out.leftOffset;
  topOffset = out.topOffset;
  magnifierOffset = QPointF(out.leftOffset, out.topOffset);
  brushCirclePosition = out.viewCentre;
  pointerPosition = out.touchPoint;
  // Last, since it opens both painting and gestures, which rely on the values above.
  laidOut = true;
}

Task<> SelectionCanvasState::pick() {
  if (!inputs_.pick) co_return;
  const std::weak_ptr<int> alive = alive_;
  const std::optional<QString> file = co_await inputs_.pick();
  if (alive.expired()) co_return;
  if (!file) {
    // hideBusy() would do nothing here unless this canvas had put the indicator up itself.
    dismissBusyIndicator();
    co_return;
  }
  co_await handleSelectImage(*file);
}

QImage SelectionCanvasState::renderMask() const {
  if (!enginePicture || !step) return {};
  // Strokes are in display units, so the shown width goes along with the pixel size: 1600 pixels
  // shown 800 wide make two pixels per unit.
  return renderSelectionMask(step->strokes, displayWidth, enginePicture->size());
}

Task<std::optional<PickedImage>> SelectionCanvasState::exportMask() {
  const QImage mask = renderMask();
  if (mask.isNull()) co_return std::nullopt;
  co_return co_await saveCroppedImage(mask);
}

void SelectionCanvasState::reset() {
  // Without a picture layerSize() gives nothing, so a measurement still pending would keep
  // starting itself again.
  measureTimer_->stop();
  panAnimation_->stop();
  enginePicture.reset();
  pan = {};
  zoom = 1;
  focalContentPoint = {};
  zoomAtStart = 1;
  zooming = false;
  cursor.reset();
  margin = su(30);
  globalTop = appBarFullHeight();
  leftOffset = topOffset = 0;
  displayWidth = displayHeight = 0;
  clampedPan = {};
  magnifierOffset = {};
  // Laid out again only once a new picture is measured.
  laidOut = false;
  rebuild();
}

void SelectionCanvasState::resetZoom() {
  // Stopped first, or the settling run's next value would overwrite the pan set here.
  panAnimation_->stop();
  zoom = 1;
  zoomAtStart = 1;
  pan = {};
  clampedPan = {};
  focalContentPoint = {};
  rebuild();
}

void SelectionCanvasState::setSliderDragging(bool dragging) {
  // Sizes are 0 until a picture is placed, and the brush circle has no position before that.
  if (displayWidth == 0 && displayHeight == 0) return;
  sliderDragging = dragging;
  rebuild();
}

void SelectionCanvasState::setInputFocused(bool focused) {
  inputFocused = focused;
  rebuild();
}

void SelectionCanvasState::setBeforePicture(bool before) {
  beforePicture = before;
  rebuild();
}
