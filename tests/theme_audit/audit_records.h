#pragma once
// The records the theme audit opens the routes that show one with: the finished works, tasks,
// songs and chats the local back end serves (or the studio keeps), each named by its kind. A
// route with several records is opened once per record, as "<route> <kind>".
//
//   for (const AuditRecord& r : auditRecords("/aiVideoDetail", backend)) {
//     if (r.prepare) r.prepare();
//     router()->toNamed("/aiVideoDetail", r.args);
//   }

#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

#include "app/core/route_args.h"

namespace localbackend {
class LocalBackend;
}

struct AuditRecord {
  QString kind;                   // "" for the one record of a route that takes no kinds
  RouteArgs args;
  std::function<bool()> prepare;  // what the studio must hold first (a chat's history); false: it failed
};

// The route's records; empty for a route that shows none. Records the back end does not
// serve (a list without the work) are left out, so the audit names the route as unopened.
QList<AuditRecord> auditRecords(const QString& route, const localbackend::LocalBackend& backend);

// The name the audit reports a record's screen under: "<route> <kind>", or the route.
QString auditRecordName(const QString& route, const AuditRecord& record);
