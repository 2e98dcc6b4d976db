#pragma once
// The named routes of the whole program, built once on first use. A route whose screen has
// not landed yet opens the route-name page (its name and a back button).

#include <QtCore/QStringList>

class RouteTable;

const RouteTable& appRoutes();
// Every route name, in the table's order.
const QStringList& appRouteNames();
