#pragma once
// The answer step of every lip-sync and dance submission: a new work (the answer's
// `works_id`) closes the creation routes, shows the mine page's video works and opens the
// work's page (status "0") over them; the warning code shows the answer's warning dialog,
// any other failure a toast. An answer without `works_id` does nothing; a `works_id` that is
// not text throws, as any other bad answer does. The submission's `hold` ends once the work's
// page is pushed (or with the failure), not when that page is closed.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/task.h"
#include "app/state/works_records.h"

struct ApiResult;

struct SubmittedVideoWork {
  std::optional<ModuleInfo> module;  // handed to the work's page
  QStringList keepRoutes;            // the routes the closing keeps
  qint64 warningCode = 0;
  QString answerLog;  // the log line's head for the answer's data
  QString backLog;    // the log line's head for the work page's return
};

Task<> openSubmittedVideoWork(ApiResult answer, SubmittedVideoWork how, ActionGuard::Hold hold = {});
