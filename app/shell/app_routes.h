#pragma once
// The named routes of the whole program, built once on first use. A route whose screen has
// not landed yet opens the route-name page (its name and a back button).

#include <QtCore/QStringList>
#include <functional>

#include "app/core/route_args.h"

class Page;
class RouteTable;

// A feature's page for one of the table's routes. The shell cannot name features, so each
// feature gives its pages when the application library loads (a static initialiser), before
// the table is first used; a later call for the same name replaces the earlier one. A name
// missing from the table is logged and ignored, and fails a check in debug builds.
void setRoutePage(const QString& name, std::function<Page*(const RouteArgs&)> factory);

const RouteTable& appRoutes();
// Every route name, in the table's order.
const QStringList& appRouteNames();
