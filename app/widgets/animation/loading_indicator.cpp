/*
 * Wraps the built-in loading picture in a linear SpinningView; picture, label and view get the
 * same fixed side, so a layout cannot stretch the view away from the picture.
 */
#include "app/widgets/animation/loading_indicator.h"

#include <QtWidgets/QLabel>

#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/widgets/animation/looping_animations.h"

QWidget* buildLoadingIndicator(double units) {
  const int side = suPx(units);
  auto* picture = new QLabel();
  picture->setPixmap(builtinPicture(QStringLiteral("loading_indicator"), QSize(side, side)));
  picture->setFixedSize(side, side);
  auto* view = new SpinningView(picture, kLoadingIndicatorTurnMs, Curve::linear());
  view->setFixedSize(side, side);
  return view;
}
