/*
 * Paints a widget whose background is a blurred, tinted picture of what is stacked below it. On
 * every paint the panel renders its ancestors and lower siblings into an image, blurs that with
 * repeated box averages and draws it under the tint; Qt then paints the child on top. Nothing is
 * cached between paints, so the cost grows with the panel's area and with what lies behind it. The
 * setters just store a value and schedule a repaint.
 */
#include "app/widgets/effects/frosted_panel.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Box widths whose three passes approximate a Gaussian of `sigma`.
std::vector<int> boxesForGauss(double sigma, int n = 3) {
  // A box of width w has variance (w * w - 1) / 12, and the variances of successive passes add up,
  // which gives this ideal width. For sigma 3 it is sqrt(37) = 6.08, so the widths are 5 and 7; m
  // is 1.5, rounded to 2, and the result is 5, 5, 7.
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(ideal));
  // Odd widths have a centre pixel, so the picture does not shift and the radius is a whole
  // number.
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
  const int m = int(std::lround(mIdeal));
  std::vector<int> sizes;
  for (int i = 0; i < n; ++i) sizes.push_back(i < m ? wl : wu);
  return sizes;
}

// One box pass along rows (horizontal) or columns, edges repeated.
void boxPass(const QImage& src, QImage& dst, int radius, bool horizontal) {
  // Source and target must be different images of equal size with 32-bit pixels, since pixels
  // already passed are read again when they leave the window.
  const int w = src.width();
  const int h = src.height();
  const int lines = horizontal ? h : w;
  const int length = horizontal ? w : h;
  const double scale = 1.0 / (2 * radius + 1);
  for (int line = 0; line < lines; ++line) {
    auto at = [&](int i) -> QRgb {
      i = std::clamp(i, 0, length - 1);
      return horizontal ? reinterpret_cast<const QRgb*>(src.constScanLine(line))[i]
                        : reinterpret_cast<const QRgb*>(src.constScanLine(i))[line];
    };
    // The sums start with the window around pixel 0; positions before the edge repeat the first
    // pixel.
    double a = 0, r = 0, g = 0, b = 0;
    for (int i = -radius; i <= radius; ++i) {
      const QRgb c = at(i);
      a += qAlpha(c); r += qRed(c); g += qGreen(c); b += qBlue(c);
    }
    for (int i = 0; i < length; ++i) {
      const QRgb out = qRgba(int(r * scale + 0.5), int(g * scale + 0.5), int(b * scale + 0.5), int(a * scale + 0.5));
      if (horizontal)
        reinterpret_cast<QRgb*>(dst.scanLine(line))[i] = out;
      else
        reinterpret_cast<QRgb*>(dst.scanLine(i))[line] = out;
      // Slides the window by one pixel, so the cost per pixel does not depend on the radius. With
      // radius 2, going from pixel 0 to 1 adds pixel 3 and drops pixel -2, which is clamped to 0.
      const QRgb in = at(i + radius + 1);
      const QRgb gone = at(i - radius);
      a += qAlpha(in) - qAlpha(gone);
      r += qRed(in) - qRed(gone);
      g += qGreen(in) - qGreen(gone);
      b += qBlue(in) - qBlue(gone);
    }
  }
}

}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
  if (sigma <= 0 || image.isNull()) return image;
  const double dpr = image.devicePixelRatio();
  QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QSize full = work.size();
  // A large blur loses nothing on a smaller copy and costs far less there.
  double s = sigma * dpr;
  // Sigma is brought down to 3 by shrinking the picture by the same factor. Sigma 10 at a pixel
  // ratio of 2 is 20 pixels, so the factor is 6.67, a width of 310 becomes 46 and the boxes are
  // those for sigma 3.
  const double factor = s > 3 ? s / 3 : 1;
  if (factor > 1) {
    work = work.scaled(std::max(1, int(full.width() / factor)), std::max(1, int(full.height() / factor)),
                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    s /= factor;
  }
  QImage tmp(work.size(), work.format());
  for (int box : boxesForGauss(s)) {
    const int radius = std::max(0, (box - 1) / 2);
    // A box of width 1 changes nothing. Skipping both directions together leaves the result in
    // work, where the next round expects it.
    if (radius == 0) continue;
    boxPass(work, tmp, radius, true);
    boxPass(tmp, work, radius, false);
  }
  if (work.size() != full) work = work.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  work.setDevicePixelRatio(dpr);
  return work;
}

QImage grabBehind(QWidget* widget) {
  const qreal dpr = widget->devicePixelRatioF();
  QImage image(widget->size() * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter p(&image);
  QList<QWidget*> chain;
  // Runs from the window down to the widget itself, so painting in list order puts the outer
  // layers first.
  for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) chain.prepend(w);
  // Stops one short of the end: the widget's own content must not enter its background.
  for (int i = 0; i + 1 < chain.size(); ++i) {
    QWidget* ancestor = chain[i];
    QWidget* towards = chain[i + 1];
    // The panel's box in the ancestor's coordinates, and where the ancestor's origin lands.
    const QRect box(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
    const QPoint origin = -box.topLeft();
    // Without DrawChildren, because the children are painted one by one below, up to the branch
    // that leads to the widget.
    ancestor->render(&p, origin + box.topLeft(), QRegion(box), QWidget::DrawWindowBackground);
    for (QObject* o : ancestor->children()) {
      auto* sibling = qobject_cast<QWidget*>(o);
      if (!sibling) continue;
      if (sibling == towards) break;  // stacked above from here on
      if (sibling->isWindow() || !sibling->isVisible()) continue;
      const QRect overlap = sibling->geometry() & box;
      if (overlap.isEmpty()) continue;
      // render() wants the region in the sibling's own coordinates and the target in the image's.
      // A sibling at (20, 10) sized 100 x 40 under a box at (50, 0) sized 200 x 30 overlaps in
      // (50, 10) sized 70 x 20; its local region starts at (30, 0) and lands at (0, 10).
      const QRect local = overlap.translated(-sibling->pos());
      sibling->render(&p, origin + overlap.topLeft(), QRegion(local),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
  }
  return image;
}

FrostedPanel::FrostedPanel(FrostedPanelOptions options, QWidget* child, QWidget* parent)
    : QWidget(parent), options_(options) {
  setAttribute(Qt::WA_TranslucentBackground);
  setChild(child);
}

void FrostedPanel::setChild(QWidget* child) {
  // Passing the current child again must not reach the delete below. A different child, or null,
  // destroys the old one, so pointers to it become invalid.
  if (child_ == child) return;
  delete child_;
  child_ = child;
  if (!child_) return;
  child_->setParent(this);
  child_->setGeometry(rect());
  // A widget added to a parent that is already visible stays hidden until it is shown.
  child_->show();
}

void FrostedPanel::setBlur(double sigma) {
  options_.blur = sigma;
  update();
}

void FrostedPanel::setTint(const QColor& tint) {
  options_.tint = tint;
  update();
}

void FrostedPanel::setRadius(double radius) {
  options_.radius = radius;
  update();
}

void FrostedPanel::resizeEvent(QResizeEvent*) {
  if (child_) child_->setGeometry(rect());
}

void FrostedPanel::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  const QImage behind = gaussianBlur(grabBehind(this), options_.blur);
  QPainter p(this);
  if (options_.radius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), options_.radius, options_.radius);
    p.setClipPath(clip);
  }
  p.drawImage(QPointF(0, 0), behind);
  p.fillRect(rect(), options_.tint);
}
