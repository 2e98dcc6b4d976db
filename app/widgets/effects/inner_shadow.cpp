/*
 * Draws a shadow that falls inwards from the edges of a child widget. An overlay stacked above the
 * child takes a picture of it on each paint, computes the shadow layer from the picture's alpha
 * and draws just that layer, leaving the child to paint itself. The layer comes from a
 * colour-filled image with the child's shape cut out, blurred and then masked by the child.
 * Colour, blur and offset live in the owning widget, and the overlay reads them when it paints.
 */
#include "app/widgets/effects/inner_shadow.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <vector>

namespace {

std::vector<float> gaussianKernel(double sigma) {
  // Weights beyond three sigma are dropped, and dividing by the sum makes up for them. Sigma 2
  // gives radius 6 and 13 weights. Sigma must be above zero, which gaussianBlurred checks first.
  const int radius = std::max(1, int(std::ceil(sigma * 3)));
  std::vector<float> k(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double v = std::exp(-(i * i) / (2 * sigma * sigma));
    k[i + radius] = float(v);
    sum += v;
  }
  for (float& v : k) v = float(v / sum);
  return k;
}

// One pass along rows (horizontal) or columns of premultiplied ARGB32.
QImage blurPass(const QImage& src, const std::vector<float>& k, bool horizontal) {
  const int w = src.width(), h = src.height();
  const int radius = int(k.size() / 2);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const int n = horizontal ? w : h;
  const int lines = horizontal ? h : w;
  std::vector<float> acc(4 * n);
  for (int line = 0; line < lines; ++line) {
    const auto px = [&](int i) -> QRgb {
      return horizontal ? reinterpret_cast<const QRgb*>(src.constScanLine(line))[i]
                        : reinterpret_cast<const QRgb*>(src.constScanLine(i))[line];
    };
    for (int i = 0; i < n; ++i) {
      float a = 0, r = 0, g = 0, b = 0;
      for (int j = -radius; j <= radius; ++j) {
        const int s = i + j;
        // The weights of skipped pixels are not shared out among the rest, so an opaque picture
        // fades near its borders. innerShadowLayer adds its margin to keep that fade out of the
        // result.
        if (s < 0 || s >= n) continue;
        const QRgb c = px(s);
        const float f = k[j + radius];
        a += f * qAlpha(c);
        r += f * qRed(c);
        g += f * qGreen(c);
        b += f * qBlue(c);
      }
      // Rounding errors in the float weights could push a full channel past 255, hence the clamp.
      const auto q = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
      const QRgb c = qRgba(q(r), q(g), q(b), q(a));
      if (horizontal)
        reinterpret_cast<QRgb*>(out.scanLine(line))[i] = c;
      else
        reinterpret_cast<QRgb*>(out.scanLine(i))[line] = c;
    }
  }
  return out;
}

}  // namespace

QImage gaussianBlurred(const QImage& image, double sigma) {
  QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (sigma <= 0 || src.isNull()) return src;
  const auto k = gaussianKernel(sigma);
  return blurPass(blurPass(src, k, true), k, false);
}

QImage innerShadowLayer(const QImage& child, const QColor& color, double blur, QPointF offset) {
  const QImage base = child.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double dpr = base.devicePixelRatio();
  const QSizeF size = base.deviceIndependentSize();
  // The complement of the child's shifted copy (kept inside the box less the offset) in the
  // shadow colour. Around the box there is nothing to take away, so the colour runs on
  // there and the blur spreads it in along every edge.
  const int margin = int(std::ceil(std::max(0.0, blur) * dpr * 3)) + 1;
  QImage complement(base.width() + 2 * margin, base.height() + 2 * margin,
                    QImage::Format_ARGB32_Premultiplied);
  complement.fill(color);
  {
    QPainter p(&complement);
    p.translate(margin, margin);
    p.scale(dpr, dpr);
    // Set in logical units. For an opaque child 100 wide and an offset of 4, the copy covers 4 to
    // 104 and the clip ends at 96, so colour remains at 0 to 4 and at 96 to 100.
    p.setClipRect(QRectF(0, 0, size.width() - offset.x(), size.height() - offset.y()));
    // Removes colour in proportion to the child's alpha: a half-transparent pixel leaves half of
    // it behind.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    QImage shifted = base;
    // The copy is drawn pixel for pixel, with its own ratio set to 1 and the painter's scale
    // undone below; the offset is therefore converted to pixels.
    shifted.setDevicePixelRatio(1);
    p.scale(1 / dpr, 1 / dpr);
    p.drawImage(offset * dpr, shifted);
  }
  QImage layer =
      gaussianBlurred(complement, blur * dpr).copy(margin, margin, base.width(), base.height());
  // Kept only where the child is opaque (source-atop).
  {
    QPainter p(&layer);
    // Multiplies the layer by the child's alpha, so partly transparent pixels keep a matching part
    // of the shadow.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QImage mask = base;
    mask.setDevicePixelRatio(1);
    p.drawImage(0, 0, mask);
  }
  // Set last, because the mask above was drawn in plain pixels.
  layer.setDevicePixelRatio(dpr);
  return layer;
}

// Draws the shadow over the child; lets the pointer through to it.
class InnerShadowOverlay final : public QWidget {
 public:
  explicit InnerShadowOverlay(InnerShadow* owner) : QWidget(owner), owner_(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!owner_->child_ || owner_->color_.alpha() == 0) return;
    // The overlay is the child's sibling and not its descendant, so the grabbed picture does not
    // contain the shadow.
    const QImage child = owner_->child_->grab().toImage();
    if (child.isNull()) return;
    QPainter p(this);
    p.drawImage(QPointF(0, 0),
                innerShadowLayer(child, owner_->color_, owner_->blur_, owner_->offset_));
  }

 private:
  InnerShadow* owner_;
};

InnerShadow::InnerShadow(QWidget* child, double blur, const QColor& color, QPointF offset,
                         QWidget* parent)
    : QWidget(parent), child_(child), blur_(blur), color_(color), offset_(offset) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child_) layout->addWidget(child_);
  overlay_ = new InnerShadowOverlay(this);
  overlay_->raise();
}

void InnerShadow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The overlay is not in the layout and has to be sized here. With zero layout margins its origin
  // matches the child's.
  overlay_->setGeometry(rect());
  overlay_->raise();
}

void InnerShadow::restyle() { overlay_->update(); }
void InnerShadow::setColor(const QColor& color) {
  color_ = color;
  restyle();
}
void InnerShadow::setBlur(double blur) {
  blur_ = blur;
  restyle();
}
void InnerShadow::setOffset(QPointF offset) {
  offset_ = offset;
  restyle();
}
