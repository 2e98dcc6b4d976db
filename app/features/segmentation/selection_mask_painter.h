#pragma once
// The stroke layer of the selection canvas and the mask picture the tools upload, both drawn
// from the stroke list in display coordinates.
//
// The stroke layer is drawn into a layer of its own, so that erasing removes stroke pixels
// and never the picture below. A segmented lasso holds tens of thousands of points: they are
// drawn once into a cached picture per stroke and scale, not on every repaint.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QTransform>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/selection_canvas_records.h"

class QPainter;

inline const QColor kSelectionColour = QColor(25, 115, 249, 127);
inline constexpr double kLassoPointSize = 5;
inline constexpr double kRingRadiusShare = 0.47;

struct SelectionMaskInput {
  const std::vector<CanvasStrokePtr>* strokes = nullptr;
  std::optional<QPointF> cursor;
  double brushDiameter = 0;
  double zoom = 1;
  QSizeF display;
};

class SelectionMaskPainter {
 public:
  SelectionMaskPainter();
  ~SelectionMaskPainter();
  // Draws the layer in `targetSize` device pixels; `toTarget` maps display coordinates to
  // them. The layer is clipped to the display area. Null when there is nothing to draw.
  const QImage* render(QSize targetSize, const QTransform& toTarget, const SelectionMaskInput& in);
  // Whether the cached lasso pictures may be rebuilt at a new scale (false during a zoom, so
  // the cache of the last scale is stretched instead of redrawn on every step).
  void setRebuildAllowed(bool allowed) { rebuildAllowed_ = allowed; }
  int cacheBuilds() const { return cacheBuilds_; }

 private:
  struct Cache;
  const Cache& pointsCache(const CanvasStroke& stroke, double scale, QSizeF display);
  std::vector<std::unique_ptr<Cache>> caches_;
  QImage layer_;
  bool rebuildAllowed_ = true;
  int cacheBuilds_ = 0;
};

// The mask: black over the picture, then in stroke order erase strokes black, brush strokes
// white, lasso points white dots; a lasso without points adds nothing. Drawn at `pixelSize`,
// display coordinates scaled by pixelSize.width / display width. A null picture when the
// display width or the pixel size is 0.
QImage renderSelectionMask(const std::vector<CanvasStrokePtr>& strokes, double displayWidth, QSize pixelSize);
