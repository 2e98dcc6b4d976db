#pragma once
// The records of the selection canvas: brush modes, strokes, the history step a tool page
// keeps, the submit result a step shows, and the two pure placements (the picture once its
// box is measured, the magnifier lens beside the pointer).

#include <QtCore/QJsonObject>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QPainterPath>
#include <memory>
#include <optional>
#include <vector>

// Labelled "圈选", "涂抹", "擦除" and "重置" by the pages; reset is a page action.
enum class BrushMode { lasso = 0, brush = 1, erase = 2, reset = 3 };

struct ToolSubmitResult {
  QString status;
  QString works_id;
  QString works_url;  // the picture's address
  QString download_works_url;

  // A missing or null key reads as "".
  static ToolSubmitResult fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const ToolSubmitResult&) const = default;
};

struct CanvasStroke {
  QPainterPath path;  // display coordinates
  double width = 0;   // brush diameter / zoom at the stroke's start
  bool untouched = true;
  bool erase = false;
  bool lasso = false;
  // The selected region of a segmented lasso (display coordinates); none until segmented.
  std::optional<std::vector<QPointF>> points;
};
using CanvasStrokePtr = std::shared_ptr<CanvasStroke>;

// One history entry: the picture it shows and its strokes in drawing order. Steps are handed
// around as shared objects: the canvas tells a new step from the one it has by identity.
struct CanvasStep {
  ToolSubmitResult base;
  std::vector<CanvasStrokePtr> strokes;
};
using CanvasStepPtr = std::shared_ptr<CanvasStep>;

// Whether a step paints anything into the mask: a brush stroke, or a lasso that was
// segmented into points. A lasso whose segmentation failed stays an outline that selects
// nothing, so it cannot make a submission.
bool stepSelectsSomething(const CanvasStep& step);

// A new step: the base copied through its JSON form, a new list of the same stroke objects.
CanvasStepPtr copyCanvasState(const CanvasStep& step);

// Where the canvas puts a measured picture. Window coordinates: x from the window's left,
// y from its top; the canvas area starts below the toolbar and the top allowance.
struct CanvasPlacementInput {
  double boxWidth = 0;   // the measured picture box
  double boxHeight = 0;
  double areaHeight = 0;   // the height the page gives the canvas
  double screenWidth = 0;  // the window's width
  double sideWidth = 0;    // the main frame's side panels
  double margin = 0;
  double statusInset = 0;
  double toolbarHeight = 0;
  double topAllowance = 32;
};
struct CanvasPlacement {
  double verticalMargin = 0;
  double horizontalMargin = 0;
  double globalLeft = 0;  // the picture's top-left in the window
  double globalTop = 0;
  QPointF touchPoint;     // the middle of the picture
  double leftOffset = 0;  // the picture's top-left inside the canvas
  double topOffset = 0;
  QPointF viewCentre;     // the middle of the canvas
};
CanvasPlacement placePicture(const CanvasPlacementInput& in);

// The magnifier lens: which top corner it sits in and how far the content under it moves.
struct FloatingTipState {
  enum class Corner { topLeft, topRight };
  Corner corner = Corner::topLeft;
  QPointF transform;  // a translation of the content (canvas coordinates)

  // `touch` in display coordinates, `offset` the picture's position on screen (pan plus
  // offsets), `screenWidth` the canvas's width; sizes in screen units (already scaled).
  void checkPlacement(QPointF touch, double zoom, QPointF offset, double screenWidth, double lensSize,
                      double margin, double unit);
};
