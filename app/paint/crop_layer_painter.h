#pragma once
// The crop page's lines and corner handles, drawn after the editor's own mask step: a thin
// translucent frame, a dashed rule-of-thirds grid, L-shaped corner handles with round ends
// and, while the ratio is free, four short handles in the middle of the edges.

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>

class QPainter;

// What the editor hands to each step.
struct CropLayerInputs {
  QRectF cropRect;
  // Width: arm length of a corner handle; height: its thickness.
  QSizeF cornerSize;
  // Width of the frame and grid strokes.
  double lineHeight = 0;
  QColor lineColor;
  QColor cornerColor;

  // The crop page's values: corners 29 x 8 and lines 2 screen units, white at alpha 100.
  static CropLayerInputs forCropPage(const QRectF& cropRect);
};

// Every contour walked in steps of 2 units, skip first: the pieces [2, 4), [6, 8), ...
QPainterPath dashPath(const QPainterPath& source);

class CropLayerPainter {
 public:
  explicit CropLayerPainter(bool ratioLocked) : ratioLocked_(ratioLocked) {}
  bool ratioLocked() const { return ratioLocked_; }

  void drawCropLines(QPainter& painter, QSizeF layerSize, const CropLayerInputs& in) const;
  void drawCropCorners(QPainter& painter, QSizeF layerSize, const CropLayerInputs& in) const;

 private:
  bool ratioLocked_;
};
