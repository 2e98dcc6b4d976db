/*
 * Shows the selection state as a widget and turns mouse, wheel, touch and native zoom events into
 * the state's gesture calls: start, update, end. The state reaches back through hooks set in the
 * constructor, which refresh the placeholder, schedule a repaint and give sizes. A paint renders
 * the stroke layer once and draws the same content for the canvas and, while a pointer is down,
 * again for the lens. Positions handed to the state are shifted by its frameOrigin(), which the
 * state takes off again.
 */
#include "app/features/segmentation/selection_canvas.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTouchEvent>
#include <QtGui/QWheelEvent>
#include <cmath>
#include <map>
#include <set>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/features/segmentation/selection_mask_painter.h"
#include "app/media/download.h"
#include "app/media/picture_decode.h"
#include "app/widgets/controls/add_picture_box.h"

namespace {

constexpr int kWheelEndMs = 100;
constexpr double kWheelStepScale = 1.2;

// A picture scaled once for the size it is shown at, not on every repaint.
struct ScaledPicture {
  qint64 key = 0;
  QSize size;
  QImage image;
  // With `rebuild` false a new size is ignored for the same picture, so zooming stretches the last
  // scaled copy instead of scaling smoothly on each step. Another picture, told by its cacheKey(),
  // is scaled in either case.
  const QImage& of(const QImage& source, QSize target, bool rebuild) {
    if (source.isNull() || target.isEmpty()) return image;
    const bool same = key == source.cacheKey();
    if (same && (size == target || !rebuild)) return image;
    key = source.cacheKey();
    size = target;
    // Only shrinks: 4000 pixels shown on 800 are stored as 800, while a picture 600 wide is kept
    // as it is and enlarged when drawn.
    image = source.width() <= target.width() ? source
                                              : source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
  }
};

}  // namespace

struct SelectionCanvas::Impl {
  SelectionMaskPainter painter;
  ScaledPicture base;
  ScaledPicture before;
  // Remote pictures by address: fetched once through the file cache, then kept.
  std::map<QString, QImage> remote;
  // Entries stay after the fetch, so the repaints during a download do not start it again.
  std::set<QString> fetching;
  ClockTimer wheelEnd;
  bool wheelActive = false;
  // The product of all step factors since the wheel gesture began, because the state scales from
  // the zoom at the start.
  double wheelScale = 1;
  bool leftDown = false;
  bool middleDown = false;
  int touchCount = 0;
  // Mean distance of the fingers from their centre when the current touch gesture began.
  double touchSpan = 0;
};

SelectionCanvas::SelectionCanvas(SelectionCanvasInputs inputs, QWidget* parent)
    : QWidget(parent), state_(std::make_unique<SelectionCanvasState>(std::move(inputs))), d(std::make_unique<Impl>()) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(false);
  placeholder_ = new AddPictureBox(1, 1, [this] { state_->pick(); }, QStringLiteral("选择图片"), this);
  // The hooks hold a bare `this`, so the destructor has to clear them before the widget goes.
  state_->onRebuild = [this] {
    syncPlaceholder();
    update();
  };
  state_->measureLayer = [this] { return layerSize(); };
  state_->canvasWidth = [this] { return double(width()); };
  syncPlaceholder();
}

// The hooks go first, so that nothing the state does while it is torn down calls into a widget
// being destroyed.
SelectionCanvas::~SelectionCanvas() {
  state_->onRebuild = nullptr;
  state_->measureLayer = nullptr;
  state_->canvasWidth = nullptr;
  state_.reset();
}

void SelectionCanvas::setInputs(SelectionCanvasInputs inputs) { state_->applyNewInputs(std::move(inputs)); }

int SelectionCanvas::pointsCacheBuilds() const { return d->painter.cacheBuilds(); }

// Returning nothing while hidden or too small makes the state's measuring try again later. A
// canvas of 860 × 660 with margin 30 leaves 800 × 600, into which a 1600 × 900 picture fits as 800
// × 450.
std::optional<QSizeF> SelectionCanvas::layerSize() const {
  const SelectionCanvasState& s = *state_;
  if (!s.enginePicture || s.enginePicture->isNull()) return std::nullopt;
  const double area = s.inputs().areaHeight > 0 ? s.inputs().areaHeight : height();
  const QSizeF box(width() - 2 * s.margin, area - 2 * s.margin);
  if (!(box.width() > 0) || !(box.height() > 0) || !isVisible()) return std::nullopt;
  return QSizeF(s.enginePicture->size()).scaled(box, Qt::KeepAspectRatio);
}

QRectF SelectionCanvas::lensRect() const {
  const double side = state_->lensSize();
  const double x = state_->lens.corner == FloatingTipState::Corner::topLeft ? 0 : width() - side;
  return {x, 0, side, side};
}

void SelectionCanvas::syncPlaceholder() {
  const bool empty = !state_->enginePicture;
  placeholder_->setVisible(empty);
  if (!empty) return;
  // The dashed box inset by the margin; the corner marks sit just outside it.
  const double m = state_->margin;
  const double area = state_->inputs().areaHeight > 0 ? state_->inputs().areaHeight : height();
  // At least 1 on a side, since a canvas smaller than its two margins would give a negative size.
  const QSizeF box(std::max(1.0, width() - 2 * m), std::max(1.0, area - 2 * m));
  if (placeholder_->boxRect().size() != box) placeholder_->setBoxSize(box.width(), box.height());
  const QPointF corner = placeholder_->boxRect().topLeft();
  // The box lies inside its widget, so the widget is moved back by the box's own corner: with the
  // corner at 10 and a margin of 30 it goes to 20.
  placeholder_->move(QPointF(m - corner.x(), m - corner.y()).toPoint());
}

void SelectionCanvas::resizeEvent(QResizeEvent*) { syncPlaceholder(); }

QPointF SelectionCanvas::toWindow(QPointF local) const { return local + state_->frameOrigin(); }

// Draws from the bottom up: the step's picture, the stroke layer, then the before-picture. The two
// pictures are drawn in display coordinates under zoom and pan; the layer has both rendered in
// already, hence the restore around it.
void SelectionCanvas::paintContent(QPainter& p, const QImage* layer) {
  SelectionCanvasState& s = *state_;
  const QRectF display(0, 0, s.displayWidth, s.displayHeight);
  const double dpr = devicePixelRatioF();
  const QSize shown = (display.size() * s.zoom * dpr).toSize();
  const bool rebuild = !s.zooming;
  auto pictureFor = [&](const QString& address) -> const QImage* {
    if (address.isEmpty()) return s.enginePicture ? &*s.enginePicture : nullptr;
    auto found = d->remote.find(address);
    if (found != d->remote.end()) return &found->second;
    if (!d->fetching.count(address)) {
      d->fetching.insert(address);
      QPointer<SelectionCanvas> self(this);
      // The coroutine takes its values as parameters because captures would die with this
      // temporary lambda. The canvas may be gone after either wait, so `self` is tested each time.
      [](QPointer<SelectionCanvas> self, QString address) -> Task<> {
        const std::optional<LocalFile> file = co_await downloadFile(address);
        if (!self || !file) co_return;
        const std::optional<QImage> picture = co_await decodeImageFile(file->path());
        if (!self || !picture) co_return;
        self->d->remote[address] = *picture;
        self->update();
      }(self, address);
    }
    return nullptr;
  };
  p.save();
  p.translate(s.pan + QPointF(s.leftOffset, s.topOffset));
  p.scale(s.zoom, s.zoom);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (s.step) {
    if (const QImage* base = pictureFor(s.step->base.works_url)) p.drawImage(display, d->base.of(*base, shown, rebuild));
  }
  p.restore();
  // The layer is in device pixels: 1600 of them at a ratio of 2 cover 800 units.
  if (s.step && layer) p.drawImage(QRectF(QPointF(0, 0), QSizeF(layer->size()) / dpr), *layer);
  p.save();
  p.translate(s.pan + QPointF(s.leftOffset, s.topOffset));
  p.scale(s.zoom, s.zoom);
  const QImage* before = s.previousResult ? pictureFor(s.previousResult->works_url) : (s.enginePicture ? &*s.enginePicture : nullptr);
  if (before) {
    // Even at 0.01 the picture is fetched and scaled, so both are under way before it is switched
    // on.
    p.setOpacity(s.beforePicture ? 1.0 : 0.01);
    p.drawImage(display, d->before.of(*before, shown, rebuild));
  }
  p.restore();
}

void SelectionCanvas::paintEvent(QPaintEvent*) {
  SelectionCanvasState& s = *state_;
  if (!s.enginePicture || !s.laidOut) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(rect());
  const double dpr = devicePixelRatioF();
  const QImage* layer = nullptr;
  if (s.step && s.inputs().drawingEnabled) {
    QTransform toTarget;
    toTarget.translate(s.pan.x() + s.leftOffset, s.pan.y() + s.topOffset);
    toTarget.scale(s.zoom, s.zoom);
    // The device ratio is applied last: with zoom 2, an offset of 10, no pan and a ratio of 2,
    // display x 5 goes to 20 and then to device pixel 40.
    toTarget = toTarget * QTransform::fromScale(dpr, dpr);
    SelectionMaskInput in;
    in.strokes = &s.step->strokes;
    in.cursor = s.cursor;
    in.brushDiameter = s.brushDiameter;
    in.zoom = s.zoom;
    in.display = QSizeF(s.displayWidth, s.displayHeight);
    d->painter.setRebuildAllowed(!s.zooming);
    layer = d->painter.render((QSizeF(size()) * dpr).toSize(), toTarget, in);
  }
  paintContent(p, layer);

  if (s.sliderDragging) {
    p.setPen(QPen(Qt::white, s.brushDiameter / 15));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(s.brushCirclePosition, s.brushDiameter / 2, s.brushDiameter / 2);
  }
  if (s.pointerDown) {
    const QRectF lens = lensRect();
    QPainterPath shape;
    shape.addRoundedRect(lens, su(24), su(24));
    p.save();
    p.setClipPath(shape);
    p.fillPath(shape, palette().color(QPalette::Window));
    // Moved after the clip is set, so the lens frame stays put while the content slides beneath
    // it.
    p.translate(s.lens.transform);
    paintContent(p, layer);
    p.restore();
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
  }
}

bool SelectionCanvas::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* t = static_cast<QTouchEvent*>(e);
      QPointF sum;
      int count = 0;
      for (const QEventPoint& pt : t->points()) {
        if (pt.state() == QEventPoint::Released) continue;
        sum += pt.position();
        ++count;
      }
      const QPointF centre = count ? sum / count : QPointF();
      double span = 0;
      for (const QEventPoint& pt : t->points()) {
        if (pt.state() != QEventPoint::Released) span += QLineF(pt.position(), centre).length();
      }
      span = count ? span / count : 0;
      // A second finger landing during a stroke gives onScaleEnd(2) and then a start with 2;
      // lifting the last one gives only onScaleEnd(0).
      if (count != d->touchCount) {
        // Another pointer count is another gesture: the running one ends first.
        if (d->touchCount > 0) state_->onScaleEnd(count);
        d->touchCount = count;
        d->touchSpan = span;
        if (count > 0) state_->onScaleStart(toWindow(centre), count);
      } else if (count > 0) {
        // Two fingers 100 apart have a span of 50; at 150 apart it is 75, which gives scale 1.5. A
        // single finger has span 0 and so gets 1.0.
        state_->onScaleUpdate(toWindow(centre), count, d->touchSpan > 0 ? span / d->touchSpan : 1.0);
      }
      e->accept();
      return true;
    }
    case QEvent::NativeGesture: {
      auto* g = static_cast<QNativeGestureEvent*>(e);
      if (g->gestureType() == Qt::ZoomNativeGesture) {
        zoomStep(g->position(), 1 + g->value());
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::event(e);
}

// Wheel and pinch steps have no release of their own, so the first one opens a two-pointer gesture
// and the timer closes it.
void SelectionCanvas::zoomStep(QPointF local, double factor) {
  if (!d->wheelActive) {
    d->wheelActive = true;
    d->wheelScale = 1;
    state_->onScaleStart(toWindow(local), 2);
  }
  d->wheelScale *= factor;
  state_->onScaleUpdate(toWindow(local), 2, d->wheelScale);
  d->wheelEnd.start(kWheelEndMs, false, [this] {
    d->wheelActive = false;
    state_->onScaleEnd(0);
  });
}

void SelectionCanvas::wheelEvent(QWheelEvent* e) {
  // One wheel notch is 120, so a half notch of 60 zooms by the square root of 1.2, about 1.095.
  const double steps = e->angleDelta().y() / 120.0;
  if (steps != 0) zoomStep(e->position(), std::pow(kWheelStepScale, steps));
  e->accept();
}

void SelectionCanvas::mousePressEvent(QMouseEvent* e) {
  // Mouse events made from touches are dropped, since event() has handled the touch already.
  if (e->source() != Qt::MouseEventNotSynthesized) return;
  // One button at a time: the second is ignored while the first is held, so starts and ends stay
  // paired.
  if (e->button() == Qt::LeftButton && !d->middleDown) {
    d->leftDown = true;
    state_->onScaleStart(toWindow(e->position()), 1);
  } else if (e->button() == Qt::MiddleButton && !d->leftDown) {
    d->middleDown = true;
    state_->onScaleStart(toWindow(e->position()), 2);
  }
}

void SelectionCanvas::mouseMoveEvent(QMouseEvent* e) {
  if (d->leftDown) state_->onScaleUpdate(toWindow(e->position()), 1, 1.0);
  if (d->middleDown) state_->onScaleUpdate(toWindow(e->position()), 2, 1.0);
}

void SelectionCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && d->leftDown) {
    d->leftDown = false;
    state_->onScaleEnd(0);
  } else if (e->button() == Qt::MiddleButton && d->middleDown) {
    d->middleDown = false;
    state_->onScaleEnd(0);
  }
}
