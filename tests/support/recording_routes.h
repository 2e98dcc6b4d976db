#pragma once
// A route table for page tests: "/home" opens a bare page, and every other route of the
// program opens one too, told to `opened` with its arguments first.

#include <QtCore/QString>
#include <functional>

#include "app/core/page.h"
#include "app/core/router.h"
#include "app/shell/app_routes.h"

inline RouteTable recordingRouteTable(std::function<void(const QString&, const RouteArgs&)> opened) {
  RouteTable table;
  table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
  for (const QString& name : appRouteNames()) {
    if (name == QLatin1String("/home")) continue;
    table.add(name, [opened, name](const RouteArgs& a) {
      opened(name, a);
      return new Page(a);
    }, Transition::none);
  }
  return table;
}
