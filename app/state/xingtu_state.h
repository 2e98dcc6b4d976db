#pragma once
// State of the Xingtu screens: the two-page "/xingtuTask" (open tasks with their filters, the
// user's own tasks) and a task's detail "/xingtuTaskDetail".

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

#include "app/state/works_records.h"
#include "app/state/xingtu_records.h"

class RefreshController;

// A pull-to-refresh list of tasks, page by page.
struct XingtuTaskPagesState {
  std::shared_ptr<RefreshController> refresher;  // the logic makes it
  bool loading = true;                           // until the first answer
  int page = 1;                                  // the page the next read asks for
  QList<XingtuTask> tasks;
  // Counts the times the tasks were replaced as a whole (first load, refresh), so the list
  // can tell a reload from an appended page.
  quint64 resets = 0;
};

struct XingtuTaskListState : XingtuTaskPagesState {
  QList<XingtuFilterFieldPtr> filters;
};

using XingtuTaskMineState = XingtuTaskPagesState;

struct XingtuState {
  int page = 0;  // the pager's page
};

struct XingtuTaskDetailState {
  QList<ModuleInfo> createOptions;  // the create dialog's tiles
  XingtuTask task;
  bool loading = true;  // until the detail answer was handled
  QList<VideoWorksInfo> works;
  int worksRevision = 0;  // counts the answers that replaced the works
};

// "#super-xingtu-task-d:" followed by the task's id.
QString xingtuDetailTag(const QString& xiaoshuoId);
