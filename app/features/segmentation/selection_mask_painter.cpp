/*
 * Turns a list of strokes into two pictures: a translucent selection layer to lay over the canvas,
 * and an opaque black and white mask. The layer path replays the strokes in list order into a
 * reused image, with composition modes deciding how each stroke meets the earlier ones, and then
 * draws the cursor ring on top. Lasso dots come from cached images that are matched to their
 * stroke by address and dropped once it leaves the list. The mask path uses neither the layer nor
 * the caches and redraws each stroke at the requested pixel size.
 */
#include "app/features/segmentation/selection_mask_painter.h"

#include <QtGui/QPainter>
#include <cmath>

// The two pointers serve as identity only and are compared, never dereferenced.
struct SelectionMaskPainter::Cache {
  const CanvasStroke* stroke = nullptr;
  const std::vector<QPointF>* points = nullptr;
  size_t count = 0;
  double scale = 0;
  QImage cover;   // the points opaque: clears what lies under them first
  QImage colour;  // the points in the selection colour
};

SelectionMaskPainter::SelectionMaskPainter() = default;
SelectionMaskPainter::~SelectionMaskPainter() = default;

namespace {

QPen strokePen(const QColor& colour, double width) {
  QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return pen;
}

void drawPointDots(QPainter& p, const std::vector<QPointF>& points, const QColor& colour) {
  // The round cap turns each point into a disc. Its width is in the painter's units, so callers
  // scale the painter first.
  p.setPen(QPen(colour, kLassoPointSize, Qt::SolidLine, Qt::RoundCap));
  p.drawPoints(points.data(), int(points.size()));
}

}  // namespace

const SelectionMaskPainter::Cache& SelectionMaskPainter::pointsCache(const CanvasStroke& stroke, double scale,
                                                                     QSizeF display) {
  Cache* found = nullptr;
  for (auto& c : caches_) {
    if (c->stroke == &stroke) found = c.get();
  }
  // Freshness is judged by the address of the point list and its length, not by comparing
  // positions.
  const bool fresh = found && found->points == &*stroke.points && found->count == stroke.points->size();
  if (fresh && (found->scale == scale || !rebuildAllowed_)) return *found;
  if (!found) {
    caches_.push_back(std::make_unique<Cache>());
    found = caches_.back().get();
  }
  ++cacheBuilds_;
  found->stroke = &stroke;
  found->points = &*stroke.points;
  found->count = stroke.points->size();
  found->scale = scale;
  // Rounded up so that a fraction of a pixel at the edge is kept: a width of 300.5 at scale 1.5
  // gives 450.75, hence 451 pixels.
  const QSize size(std::max(1, int(std::ceil(display.width() * scale))),
                   std::max(1, int(std::ceil(display.height() * scale))));
  found->cover = QImage(size, QImage::Format_ARGB32_Premultiplied);
  found->cover.fill(Qt::transparent);
  {
    QPainter p(&found->cover);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    drawPointDots(p, *stroke.points, Qt::black);
  }
  // The dots are drawn opaque first and tinted afterwards through SourceIn, so overlapping dots
  // end up with one even translucency instead of darkening each other.
  found->colour = found->cover;
  {
    QPainter p(&found->colour);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(found->colour.rect(), kSelectionColour);
  }
  return *found;
}

// The result points at the painter's own layer, which the next call overwrites.
const QImage* SelectionMaskPainter::render(QSize targetSize, const QTransform& toTarget,
                                           const SelectionMaskInput& in) {
  const bool anyStroke = in.strokes && !in.strokes->empty();
  if (!anyStroke && !in.cursor) return nullptr;
  if (targetSize.isEmpty()) return nullptr;
  if (layer_.size() != targetSize) layer_ = QImage(targetSize, QImage::Format_ARGB32_Premultiplied);
  layer_.fill(Qt::transparent);
  const double zoom = in.zoom > 0 ? in.zoom : 1;
  {
    QPainter p(&layer_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(toTarget);
    p.setClipRect(QRectF(QPointF(0, 0), in.display));
    // Caches live as long as their strokes are on the list.
    std::erase_if(caches_, [&](const std::unique_ptr<Cache>& c) {
      if (!anyStroke) return true;
      for (const auto& s : *in.strokes) {
        if (s.get() == c->stroke) return false;
      }
      return true;
    });
    if (anyStroke) {
      // The square root of the determinant is the linear scale, whatever the rotation or
      // mirroring: a uniform scale of 3 has determinant 9 and gives 3.
      const double scale = std::sqrt(std::abs(toTarget.determinant()));
      for (const CanvasStrokePtr& s : *in.strokes) {
        if (!s) continue;
        if (s->erase) {
          p.setCompositionMode(QPainter::CompositionMode_Clear);
          p.strokePath(s->path, strokePen(Qt::transparent, s->width));
        } else if (s->lasso && s->points) {
          if (s->points->empty()) continue;
          const Cache& c = pointsCache(*s, scale, in.display);
          // Dividing by the cache's own scale gives its size in display units, so a picture kept
          // from another scale still lands in the right place.
          const QRectF where(QPointF(0, 0), QSizeF(c.cover.width() / c.scale, c.cover.height() / c.scale));
          // Punching the dots out before painting them replaces what was below, while pixels
          // between the dots stay. Drawing the image with Source would wipe those too.
          p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
          p.drawImage(where, c.cover);
          p.setCompositionMode(QPainter::CompositionMode_SourceOver);
          p.drawImage(where, c.colour);
        } else {
          // Source replaces instead of blending, so crossing strokes keep alpha 127; blended over
          // each other they would reach about 191.
          p.setCompositionMode(QPainter::CompositionMode_Source);
          p.strokePath(s->path, strokePen(kSelectionColour, s->width));
        }
      }
    }
    if (in.cursor) {
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      // The ring may reach past the picture's edge, so the clip is lifted for it.
      p.setClipping(false);
      p.setPen(QPen(Qt::white, in.brushDiameter / 15 / zoom));
      p.setBrush(Qt::NoBrush);
      const double r = in.brushDiameter * kRingRadiusShare / zoom;
      p.drawEllipse(*in.cursor, r, r);
    }
  }
  return &layer_;
}

QImage renderSelectionMask(const std::vector<CanvasStrokePtr>& strokes, double displayWidth, QSize pixelSize) {
  // Written as a negation so that a NaN width is refused as well.
  if (!(displayWidth > 0) || pixelSize.isEmpty()) return {};
  QImage mask(pixelSize, QImage::Format_RGB32);
  mask.fill(Qt::black);
  QPainter p(&mask);
  p.setRenderHint(QPainter::Antialiasing);
  const double scale = pixelSize.width() / displayWidth;
  p.scale(scale, scale);
  for (const CanvasStrokePtr& s : strokes) {
    if (!s) continue;
    if (s->erase) {
      // The mask is opaque, so erasing means painting black; a later brush stroke can turn the
      // same spot white again.
      p.strokePath(s->path, strokePen(Qt::black, s->width));
    } else if (s->lasso) {
      if (s->points && !s->points->empty()) drawPointDots(p, *s->points, Qt::white);
    } else {
      p.strokePath(s->path, strokePen(Qt::white, s->width));
    }
  }
  p.end();
  return mask;
}
