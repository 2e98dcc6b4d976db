#pragma once
// The window both mine page fixtures show the page in: 1200 x 800, the scale set for it, and
// a router over it with the routes the page opens.

#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/router.h"
#include "app/core/units.h"
#include "app/shell/route_name_page.h"

inline void makeMineWindow(std::unique_ptr<QWidget>& window, std::unique_ptr<Router>& router) {
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  RouteTable table;
  table.add("/home", routeNamePageFactory("/home"), Transition::none)
      .add("/setting", routeNamePageFactory("/setting"), Transition::none);
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
}
