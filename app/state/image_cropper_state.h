#pragma once
// State of the picture crop sheet.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/core/clock.h"
#include "app/core/obs.h"

struct ImageCropperState {
  // The crop rectangle in picture pixels right after the last reset; empty until one ran.
  QRectF initialRect{0, 0, 0, 0};
  // Above the crop area: the window's top inset (none on the desktop) plus 88 screen units.
  double topPadding = 0;
  QStringList ratios;
  bool resetVisible = false;
  // Width over height of the selected ratio; 0 for a free crop.
  double aspectRatio = 1.0;
  Obs<QString> selectedRatio{QStringLiteral("1:1")};
  QString pictureFile;
  TimerId debounceTimer = 0;  // the pending reset check; 0 when none
};
