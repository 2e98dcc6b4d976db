#pragma once
// Controllers of "/xingtuTask": the pager of its two lists, the open tasks with their filters
// ("/tweetXiaoShuo/filter", "/tweetXiaoShuo/task") and the user's own ("/tweetXiaoShuo/myTask").
// A task that cannot be read is left out (and logged), not the whole page; a failed page keeps
// the page number, so the next pull-up, or a tap on the list's failure footer, asks for it
// again, and only an empty page ends the paging. One load-more at a time; a page that a refresh overtook is dropped and keeps the page
// number where the refresh put it.

#include <QtCore/QJsonArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/xingtu_state.h"

struct XingtuTaskPage {
  bool ok = false;  // an answer that was read
  QList<XingtuTask> tasks;
};

class XingtuLogic : public Logic {
 public:
  XingtuState state;
};

// What both task lists share: paging, refresh and load-more over one path.
class XingtuTaskPagesLogic : public Logic {
 public:
  void onInit() override;
  Task<XingtuTaskPage> fetchTasks();
  Task<> onRefresh();
  Task<> onLoadMore();
  virtual XingtuTaskPagesState& pages() = 0;

 protected:
  XingtuTaskPagesLogic();
  virtual QString path() const = 0;
  virtual QString logPrefix() const = 0;
  virtual QJsonObject extraFields() const { return {}; }
  virtual Task<> beforeFirstLoad();

 private:
  ActionGuard loadingMore_;
  quint64 generation_ = 0;  // a refresh makes the answers of older loads stale
};

class XingtuTaskListLogic : public XingtuTaskPagesLogic {
 public:
  XingtuTaskListState state;
  XingtuTaskListLogic();
  XingtuTaskPagesState& pages() override { return state; }

  Task<> fetchFilterConfig();
  // {field, value} per field with a selection: a radio field's one value, the values of
  // other fields' selection in the order chosen.
  QJsonArray buildFilterValues() const;
  // The `filter` form field: the compact JSON text of buildFilterValues ("[]" for none).
  QString filterText() const;
  void toggleFilterOption(const XingtuFilterFieldPtr& field, const XingtuFilterOptionPtr& option);
  // Reset of a field's panel: nothing chosen, every option off.
  void resetField(const XingtuFilterFieldPtr& field);

 protected:
  QString path() const override;
  QString logPrefix() const override;
  QJsonObject extraFields() const override;
  Task<> beforeFirstLoad() override;
};

class XingtuTaskMineLogic : public XingtuTaskPagesLogic {
 public:
  XingtuTaskMineState state;
  XingtuTaskMineLogic();
  XingtuTaskPagesState& pages() override { return state; }

 protected:
  QString path() const override;
  QString logPrefix() const override;
};
