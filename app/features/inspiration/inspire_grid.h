#pragma once
// The card grid every inspiration list shares: four columns in the wide layout (two without),
// 30 units at the sides, 12 above the first row and 60 under the last, 22 between columns and
// 20 between the cards of a column.

class MasonryGrid;

int inspireGridColumns(bool wideLayout);
// Columns, gaps and insets of `grid` for the layout.
void setupInspireGrid(MasonryGrid* grid, bool wideLayout);
// The card width for a window `windowWidth` logical pixels wide; in the wide layout less the
// main frame's side bar and page offset (`leftInset`).
double inspireCardWidth(double windowWidth, double leftInset, bool wideLayout);

class QPainter;
class QRect;
// The vertical gradient behind the inspiration lists.
void paintInspireBackdrop(QPainter& painter, const QRect& area);
