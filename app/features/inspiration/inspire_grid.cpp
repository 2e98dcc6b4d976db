/*
 * Turns one set of design measures into a masonry grid's columns, gaps and insets, into the width
 * of a single card, and paints the backdrop behind the lists. The setup and the width calculation
 * read the same constants, so a changed margin or gap reaches both.
 */
#include "app/features/inspiration/inspire_grid.h"

#include <QtCore/QMarginsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <algorithm>

#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/lists/masonry_grid.h"

namespace {

// Design units.
constexpr double kGridSide = 30;
constexpr double kGridTop = 12;
constexpr double kGridBottom = 60;
constexpr double kGridColumnGap = 22;
constexpr double kGridRowGap = 20;

constexpr ColorPair kBackdropTop{argb(0xFFE3EEFF), argb(0xFF1B2335)};
constexpr ColorPair kBackdropBottom{argb(0xFFFFFFFF), argb(0xFF121212)};

}  // namespace

int inspireGridColumns(bool wideLayout) { return wideLayout ? 4 : 2; }

void setupInspireGrid(MasonryGrid* grid, bool wideLayout) {
  grid->setColumns(inspireGridColumns(wideLayout));
  grid->setSpacing(su(kGridColumnGap), su(kGridRowGap));
  grid->setPadding(QMarginsF(su(kGridSide), su(kGridTop), su(kGridSide), su(kGridBottom)));
}

double inspireCardWidth(double windowWidth, double leftInset, bool wideLayout) {
  const int columns = inspireGridColumns(wideLayout);
  const double room = windowWidth - (wideLayout ? leftInset : 0) - su(2 * kGridSide);
  // n columns have n - 1 gaps between them: with one unit per pixel, a narrow window of 1000
  // leaves 940, and (940 - 22) / 2 = 459.
  return (room - (columns - 1) * su(kGridColumnGap)) / columns;
}

void paintInspireBackdrop(QPainter& painter, const QRect& area) {
  QLinearGradient g(0, area.top(), 0, area.top() + std::max(1, area.height()));
  g.setColorAt(0, pickThemeColor(kBackdropTop));
  g.setColorAt(0.45, pickThemeColor(kBackdropBottom));
  g.setColorAt(1, pickThemeColor(kBackdropBottom));
  painter.fillRect(area, g);
}
