#pragma once
// "/toolHistory": the user's tool answers as a pull-to-refresh list of rows (tool icon and
// title, the submitted form, the short answer, time and length); a tap reopens one, a drag to
// the left reveals its delete action.

#include <QtCore/QList>
#include <memory>

#include "app/core/page.h"

class EmptyView;
class QVBoxLayout;
class RefreshList;
class SwipeDeleteRow;
class ToolsHistoryLogic;

class ToolsHistoryPage : public Page {
 public:
  explicit ToolsHistoryPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~ToolsHistoryPage() override;

  const std::shared_ptr<ToolsHistoryLogic>& logic() const { return logic_; }
  RefreshList* list() const { return list_; }
  const QList<SwipeDeleteRow*>& rows() const { return rows_; }
  EmptyView* emptyView() const { return empty_; }

 private:
  void render();

  std::shared_ptr<ToolsHistoryLogic> logic_;
  RefreshList* list_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* rowsBox_ = nullptr;
  EmptyView* empty_ = nullptr;
  QList<SwipeDeleteRow*> rows_;
};

void installToolsHistoryPage();
