/*
 * Turns rendered widgets into numbers that a theme check can compare. Colour counts over a
 * rectangle yield its background, and WCAG contrast against that background tells how far text,
 * icons or other marks stand out. The image probes read scan lines as QRgb values, so they need
 * images with 32 bits per pixel, such as Format_RGB32. Painted texts take another path: the widget
 * renders into a paint device whose engine stores each text with its pen, transform and clip and
 * puts down no pixels. No state outlives a call.
 */
#include "tests/theme_audit/theme_probe.h"

#include <QtCore/QHash>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace theme_probe {

// Each sRGB channel is made linear before weighting, so the result runs from 0 for black to 1 for
// white. Alpha is ignored.
double luminance(QRgb c) {
  auto lin = [](int v) {
    const double s = v / 255.0;
    // Channel values 0 to 10 take the straight segment (10 / 255 is 0.0392), and 11 upwards the
    // power curve.
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

// The order of the colours does not matter. Adding 0.05 keeps the divisor above zero and limits
// the range: black on white gives 1.05 / 0.05 = 21, equal colours give 1.
double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// `r` must already lie inside the image, because rows and columns are read without a bounds check;
// both callers clip first.
QHash<QRgb, int> colourCounts(const QImage& img, const QRect& r) {
  QHash<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    // The top byte is forced to opaque so that one colour cannot split into several keys by its
    // alpha.
    for (int x = r.left(); x <= r.right(); ++x) ++counts[line[x] | 0xFF000000u];
  }
  return counts;
}

// The colour drawn most in `counts` of `area` pixels and its share of them.
QRgb mostCounted(const QHash<QRgb, int>& counts, int area, double* share) {
  QRgb bg = 0;
  int most = 0;
  // On a tie the colour met first wins, and a hash has no fixed order, so either one may come
  // back.
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), bg = it.key();
  *share = double(most) / area;
  return bg;
}

}  // namespace

QRgb commonColour(const QImage& img, const QRect& area, double* share) {
  const QRect r = area.intersected(img.rect());
  *share = 0;
  if (r.width() < 2 || r.height() < 2) return 0;
  return mostCounted(colourCounts(img, r), r.width() * r.height(), share);
}

// A return of 0 leaves `background` and `ink` unwritten. An area of one flat colour returns 1 with
// the ink equal to the background.
double inkContrast(const QImage& img, const QRect& area, QRgb* background, QRgb* ink) {
  const QRect r = area.intersected(img.rect());
  if (r.width() < 2 || r.height() < 2) return 0;
  const QHash<QRgb, int> counts = colourCounts(img, r);
  double share = 0;
  const QRgb bg = mostCounted(counts, r.width() * r.height(), &share);
  // In a 100 x 20 area the background must hold at least 800 of the 2000 pixels, otherwise there
  // is no single ground to measure against.
  if (share < 0.4) return 0;
  // The ink: the colour farthest from the background among those drawn a few times (the core
  // of the strokes; single antialiased pixels are not the text's colour).
  double best = 1;
  QRgb inkColour = bg;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() < 3) continue;
    const double c = contrast(it.key(), bg);
    if (c > best) best = c, inkColour = it.key();
  }
  *background = bg;
  *ink = inkColour;
  return best;
}

// ---- Marks that are no text

bool surroundColour(const QImage& img, const QRect& area, QRgb* colour, int width) {
  const QRect outer = area.adjusted(-width, -width, width, width);
  QHash<QRgb, int> counts;
  int total = 0;
  for (int y = outer.top(); y <= outer.bottom(); ++y) {
    if (y < 0 || y >= img.height()) continue;
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = outer.left(); x <= outer.right(); ++x) {
      // Skipping the inside leaves the ring: for a 20 x 10 area and width 2 that is 24 * 14 - 200
      // = 136 pixels, of which one colour must hold 68.
      if (x < 0 || x >= img.width() || area.contains(x, y)) continue;
      ++counts[line[x] | 0xFF000000u];
      ++total;
    }
  }
  int most = 0;
  // `colour` is written as soon as one ring pixel was counted, even if the result is then false,
  // so callers must look at the result first.
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), *colour = it.key();
  return total > 0 && most * 2 >= total;
}

MarkContrast markContrast(const QImage& img, const QRect& area, QRgb background, double share) {
  const QRect r = area.intersected(img.rect());
  std::vector<std::pair<double, QRgb>> marks;
  const QRgb bg = background | 0xFF000000u;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = r.left(); x <= r.right(); ++x)
      if (const QRgb c = line[x] | 0xFF000000u; c != bg) marks.emplace_back(contrast(c, bg), c);
  }
  MarkContrast m;
  m.markPixels = int(marks.size());
  if (marks.empty()) return m;
  // The contrast the strongest `share` of the mark's pixels reach, at least four pixels: a
  // stray pixel is not a mark.
  const size_t k = std::max<size_t>(4, size_t(std::ceil(share * double(marks.size())))) - 1;
  // With 250 marks and a share of 0.03, ceil(7.5) = 8 selects index 7, the eighth strongest. With
  // three marks the index is held at 2, the weakest of them.
  const size_t at = std::min(k, marks.size() - 1);
  // A partial sort is enough, since the one element read afterwards is the one at `at`.
  std::nth_element(marks.begin(), marks.begin() + long(at), marks.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  m.ratio = marks[at].first;
  m.mark = marks[at].second;
  return m;
}

MarkContrast iconContrast(const QImage& img, const QRect& area, QRgb background) {
  const MarkContrast outer = markContrast(img, area, background);
  double share = 0;
  const QRgb fill = commonColour(img, area, &share) | 0xFF000000u;
  // An area too small to measure also leaves here, because its share is 0.
  if (share < 0.4 || fill == (background | 0xFF000000u)) return outer;
  // A thin glyph on a large disc is a small share of the disc's pixels: measured on the disc.
  MarkContrast inner = markContrast(img, area, fill);
  const double disc = contrast(fill, background);
  // A disc at 1.2 against the background with a glyph at 7 on it keeps the glyph's 7; a disc at 5
  // with a glyph at 2 reports the disc's colour and 5.
  if (disc >= inner.ratio) inner.ratio = disc, inner.mark = fill;
  return inner.ratio > outer.ratio ? inner : outer;
}

// ---- Painted texts

namespace {

// A paint engine that draws nothing and keeps each text item with the painter's state.
class TextRecorder final : public QPaintEngine {
 public:
  TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Nothing is copied here, because drawTextItem reads pen, transform, clip and opacity straight
  // from the painter.
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { picture(r); }
  void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { picture(r); }
  void drawTiledPixmap(const QRectF& r, const QPixmap&, const QPointF&) override { picture(r); }
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  Type type() const override { return QPaintEngine::User; }

  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    QPainter* painter = this->painter();
    const QString text = item.text().trimmed();
    if (!painter || text.isEmpty()) return;
    const QBrush brush = painter->pen().brush();
    if (brush.style() != Qt::SolidPattern) return;  // a gradient or a pattern: no one colour
    QColor color = brush.color();
    // A pen at half alpha under a painter at half opacity is stored with alpha 0.25.
    color.setAlphaF(color.alphaF() * painter->opacity());
    // `p` lies on the baseline, so the box starts one ascent above it.
    const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    QRectF mapped = painter->combinedTransform().mapRect(box);
    if (painter->hasClipping()) mapped = mapped.intersected(painter->clipBoundingRect());
    if (mapped.isEmpty()) return;
    const QFont f = item.font();
    // A font set in points has no pixel size and is converted at 96 dpi: 9 pt becomes 12 px.
    const double size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
    // Pictures are appended in paint order, so the ones found here were drawn before this text;
    // later ones do not count.
    const bool over = std::any_of(pictures.cbegin(), pictures.cend(), [&](const QRectF& p) { return p.intersects(mapped); });
    texts.append({text, mapped, color, size * painter->combinedTransform().m22(), over});
  }

  QList<PaintedText> texts;

 private:
  // A picture big enough to hold a text (not an icon beside one).
  void picture(const QRectF& r) {
    if (!painter()) return;
    const QRectF mapped = painter()->combinedTransform().mapRect(r);
    // Measured after the transform, so a 20 x 20 picture drawn at double scale counts and a 16 x
    // 16 icon does not.
    if (mapped.width() >= 40 && mapped.height() >= 40) pictures.append(mapped);
  }
  QList<QRectF> pictures;
};

class TextRecordDevice final : public QPaintDevice {
 public:
  explicit TextRecordDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  TextRecorder& recorder() { return engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 1 << 24;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  QSize size_;
  // Mutable because Qt asks for the engine through a const method, while recording changes it.
  mutable TextRecorder engine_;
};

}  // namespace

QList<PaintedText> paintedTexts(QWidget* w) {
  if (w->size().isEmpty()) return {};
  TextRecordDevice device(w->size());
  // Empty flags replace the defaults, which would draw the window background and the children too.
  w->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  return device.recorder().texts;
}

// ---- Scroll bars

double scrollBarLuminance(QScrollBar* bar, const QColor& behind) {
  if (bar->width() < 2 || bar->height() < 2) return -1;
  QImage shot(bar->size(), QImage::Format_RGB32);
  // Parts that the bar leaves unpainted keep this colour and so enter the mean.
  shot.fill(behind);
  bar->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  double sum = 0;
  for (int y = 0; y < shot.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) sum += luminance(line[x]);
  }
  return sum / (shot.width() * shot.height());
}

// ---- Renders compared

QImage thumbnail(const QImage& img, int cell) {
  // Qt's smooth scaling averages each cell well enough, and fast.
  return img.scaled(std::max(1, img.width() / cell), std::max(1, img.height() / cell), Qt::IgnoreAspectRatio,
                    Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

double differingShare(const QImage& a, const QImage& b, const QImage& ignore, QRect* where) {
  *where = QRect();
  if (a.size() != b.size()) return 1;
  int differing = 0, counted = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      // The mask is read at the same coordinates without a bounds check, so it must be at least as
      // large as the thumbnails.
      if (!ignore.isNull() && qAlpha(reinterpret_cast<const QRgb*>(ignore.constScanLine(y))[x]) != 0) continue;
      ++counted;
      const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
      const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
      const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      // The limit is on the sum of the three channels: 30 in each gives 90 and passes as equal, 31
      // in each gives 93 and differs.
      if (d > 90) {
        ++differing;
        *where |= QRect(x, y, 1, 1);
      }
    }
  // If the mask covers every cell nothing is counted, and the result is 0 instead of a division by
  // zero.
  return counted ? double(differing) / counted : 0;
}

}  // namespace theme_probe
