/*
 * Shows a magnified piece of the window above the text line while the left button drags in a
 * field. A driver object watches the field's mouse events, writes pointer, caret and line geometry
 * into one observable, and has the configured builder make the loupe on the first move. The loupe
 * observes that value, places itself by magnifierPosition and paints by rendering the window
 * around its focal point. Releasing the button deletes the loupe, and the next drag builds a new
 * one.
 */
#include "app/widgets/text/text_magnifier.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractScrollArea>
#include <cmath>
#include <memory>

namespace {

// Set while the loupe renders its window, so that it does not draw itself into itself.
bool g_grabbing = false;

// Only the widget's origin goes through the integer mapping, so the fraction in `local` is kept.
QPointF toWindow(const QWidget* w, QPointF local) {
  return QPointF(w->mapTo(w->window(), QPoint(0, 0))) + local;
}

// A child of the field, so it goes when the field does. It owns the info_ that the loupe refers
// to, which is why the destructor deletes the loupe before the members go.
class MagnifierDriver : public QObject {
 public:
  MagnifierDriver(QWidget* field, TextMagnifierConfig config)
      : QObject(field), field_(field), config_(std::move(config)) {
    target_ = field;
    // A scroll area's mouse events go to its viewport, so the filter has to sit there.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(field)) target_ = area->viewport();
    target_->installEventFilter(this);
  }
  ~MagnifierDriver() override { hide(); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
        pressed_ = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
        break;
      case QEvent::MouseMove:
        // Needs both a press that began in this field and a button still held, so plain hovering
        // shows nothing.
        if (pressed_ && (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton))
          showAt(static_cast<QMouseEvent*>(e)->position());
        break;
      case QEvent::MouseButtonRelease:
      case QEvent::FocusOut:
      case QEvent::Hide:
        pressed_ = false;
        hide();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void showAt(QPointF local) {
    QWidget* window = field_->window();
    const QRectF caret = field_->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const QPointF caretTopLeft = toWindow(target_, caret.topLeft());
    MagnifierInfo info;
    info.globalGesturePosition = toWindow(target_, local);
    info.caretRect = QRectF(caretTopLeft, caret.size());
    const QRectF field(toWindow(field_, QPointF(0, 0)), QSizeF(field_->size()));
    info.fieldBounds = field;
    const QRect content = field_->contentsRect();
    // The line spans the field's contents in width and the caret in height, at least 1 high even
    // when the caret rectangle is empty.
    info.currentLineBoundaries =
        QRectF(field.left() + content.left(), caretTopLeft.y(), content.width(), std::max(1.0, caret.height()));
    // Set before the loupe is built, because its constructor already reads the value; a loupe that
    // exists follows through its observer.
    info_.set(info);
    if (!loupe_ && config_.builder) {
      loupe_ = config_.builder(info_, window);
      if (loupe_) loupe_->show();
    }
  }
  void hide() {
    // The window may have deleted the loupe already; the QPointer is then null and the delete does
    // nothing.
    delete loupe_.data();
    loupe_ = nullptr;
  }

  QWidget* field_;
  QWidget* target_;
  TextMagnifierConfig config_;
  Obs<MagnifierInfo> info_;
  QPointer<QWidget> loupe_;
  bool pressed_ = false;
};

}  // namespace

// With a line from x 20 to 300 at top 200 and a pointer at (10, 210), x is held at 20 and the 120
// x 55 loupe goes to (-40, 130), leaving a gap of 15 above the line. The pointer is 80 below that
// top, so the loupe shows; at y 231 it would be 101 below, and the result is empty.
std::optional<QPointF> magnifierPosition(const MagnifierInfo& info, QSizeF size) {
  const QRectF& line = info.currentLineBoundaries;
  const QPointF& g = info.globalGesturePosition;
  double x = g.x();
  // NaN fails every comparison, so it is tested by name and taken as the line's right end.
  if (std::isnan(x) || x > line.right())
    x = line.right();
  else if (x < line.left())
    x = line.left();
  QPointF p(x - size.width() / 2, line.top() - size.height());
  p.ry() -= 15;
  if (g.y() - p.y() > 100) return std::nullopt;
  return p;
}

AppTextMagnifier::AppTextMagnifier(Obs<MagnifierInfo>& info, QSizeF size, QWidget* window)
    : QWidget(window), info_(info), size_(size) {
  // Mouse events pass through to what lies beneath, so the loupe does not interrupt the drag.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  info_.observe(this, [this] { follow(); });
  follow();
}

QPointF AppTextMagnifier::focalPoint() const {
  if (!position_) return {};
  // For a 55 high loupe at (-40, 130) this gives (20, 212.5), which is 12.5 below the top of a
  // line at 200.
  return *position_ + QPointF(size_.width() / 2, size_.height() / 2 + 55);
}

void AppTextMagnifier::follow() {
  position_ = magnifierPosition(info_.get(), size_);
  if (!position_) {
    setGeometry(QRect());
    hide();
    return;
  }
  const double m = kShadowBlur;
  // The widget is larger than the loupe by the shadow's width on each side: 120 x 55 becomes 140 x
  // 75.
  setGeometry(QRectF(*position_ - QPointF(m, m), size_ + QSizeF(2 * m, 2 * m)).toAlignedRect());
  raise();
  show();
  update();
}

void AppTextMagnifier::paintEvent(QPaintEvent*) {
  // The render() call below also reaches this widget as a child of the window; returning here ends
  // that recursion.
  if (g_grabbing || !position_ || !parentWidget()) return;
  QWidget* window = parentWidget();
  // At scale 1.2 a 120 x 55 loupe takes in about 100 x 45.8, which is then widened to whole
  // pixels.
  const QSizeF source = size_ / kScale;
  const QPointF focal = focalPoint();
  const QRect from = QRectF(focal - QPointF(source.width() / 2, source.height() / 2), source).toAlignedRect();
  const qreal dpr = devicePixelRatioF();
  QImage under(from.size() * dpr, QImage::Format_ARGB32_Premultiplied);
  under.setDevicePixelRatio(dpr);
  under.fill(Qt::transparent);
  {
    g_grabbing = true;
    QPainter grab(&under);
    window->render(&grab, QPoint(0, 0), QRegion(from), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    g_grabbing = false;
  }

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double m = kShadowBlur;
  const QRectF shape(m, m, size_.width(), size_.height());
  // A soft shadow outside the shape only: rings of fading colour around it.
  for (int i = int(m); i >= 1; --i) {
    QPainterPath ring;
    ring.addRoundedRect(shape.adjusted(-i, -i, i, i), kRadius + i, kRadius + i);
    QPainterPath inner;
    inner.addRoundedRect(shape, kRadius, kRadius);
    const double share = 1.0 - double(i) / (m + 1);
    p.fillPath(ring.subtracted(inner), QColor(0, 0, 0, int(0x1F * share * share / 3)));
  }
  QPainterPath clip;
  clip.addRoundedRect(shape, kRadius, kRadius);
  p.setClipPath(clip);
  // White lies under the grabbed image wherever that stayed transparent.
  p.fillRect(shape, Qt::white);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(shape, under);
}

TextMagnifierConfig textMagnifierConfig() {
  TextMagnifierConfig config;
  config.shouldDisplayHandlesInMagnifier = true;
  config.size = kTextMagnifierSize;
  config.builder = [](Obs<MagnifierInfo>& info, QWidget* window) -> QWidget* {
    return new AppTextMagnifier(info, kTextMagnifierSize, window);
  };
  return config;
}

void installTextMagnifier(QWidget* field, TextMagnifierConfig config) {
  if (!field) return;
  new MagnifierDriver(field, std::move(config));
}
