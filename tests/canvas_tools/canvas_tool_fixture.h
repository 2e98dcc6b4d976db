#pragma once
// The add and erasure pages in process (the tool fixture's window, routes and back end):
// opened with a module, a picture given to the canvas through the fake picker, and strokes
// drawn with mouse events on the canvas.

#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <vector>

#include "app/features/segmentation/selection_canvas.h"
#include "tests/image_tools/tool_fixture.h"

class CanvasToolFixture : public ToolFixture {
 protected:
  void SetUp() override;

  template <class P>
  P* open(const char* route, const ModuleInfo& module, QVariant renew = {}) {
    RouteArgs args{{"module_info", QVariant::fromValue(module)}, {"renew_data", renew}};
    router->toNamed(QString::fromLatin1(route), args);
    P* page = nullptr;
    EXPECT_TRUE(settleUntil([&] { return (page = window->findChild<P*>()) != nullptr; }));
    return page;
  }
  // The canvas's pick: the picture uploaded, decoded, measured and placed.
  bool loadPicture(SelectionCanvas* canvas, int width = 800, int height = 600);
  // A drag over points of the shown picture, given as fractions of its width and height.
  void drag(SelectionCanvas* canvas, std::vector<QPointF> at);
  // Where a fraction of the shown picture lies in the canvas.
  static QPoint spot(SelectionCanvas* canvas, QPointF at);
  bool loadingOpen() const;
  // Requests to `path` that were answered.
  size_t answered(const std::string& path) const;
};
