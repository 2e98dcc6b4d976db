#pragma once
// "/xingtuTask": a switch in the app bar between the open Xingtu tasks (with filter chips and
// their option panels) and the user's own tasks; the guide action when the route brings a
// "guid". A tap on a task opens its detail.

#include <QtCore/QList>
#include <memory>
#include <optional>

#include "app/core/page.h"
#include "app/state/storyboard_records.h"
#include "app/state/xingtu_records.h"

class AnimationController;
class EmptyView;
class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;
class RefreshList;
class ToggleSwitch;
class XingtuLogic;
class XingtuTaskCard;
class XingtuTaskListLogic;
class XingtuTaskMineLogic;
class XingtuTaskPagesLogic;
struct XingtuTaskPagesState;

namespace xingtu_list {
class FilterChip;
class OptionPanel;
}  // namespace xingtu_list

// A task list: pull-to-refresh, one card per task, the empty face. A page that load-more
// appended adds only its own cards; a reload builds them anew.
class XingtuTaskListView : public Page {
 public:
  ~XingtuTaskListView() override;
  RefreshList* list() const { return list_; }
  const QList<XingtuTaskCard*>& cards() const { return cards_; }
  EmptyView* emptyView() const { return empty_; }

 protected:
  XingtuTaskListView(std::shared_ptr<XingtuTaskPagesLogic> logic, const char* emptyKey, QWidget* parent);
  virtual void render();
  QVBoxLayout* column_ = nullptr;
  std::shared_ptr<XingtuTaskPagesLogic> pagesLogic_;

 private:
  // True when the shown cards are the controller's first tasks of the same list.
  bool showsStartOf(const XingtuTaskPagesState& s) const;
  void addCard(const XingtuTask& task);

  const char* emptyKey_;
  quint64 shownResets_ = 0;  // the controller's resets the cards were built for
  RefreshList* list_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  EmptyView* empty_ = nullptr;
  QList<XingtuTaskCard*> cards_;
};

class XingtuTaskListPage : public XingtuTaskListView {
 public:
  static constexpr int kPanelSlideMs = 100;

  explicit XingtuTaskListPage(QWidget* parent = nullptr);
  ~XingtuTaskListPage() override;

  const std::shared_ptr<XingtuTaskListLogic>& logic() const { return logic_; }
  QWidget* filterBar() const { return filterBar_; }
  const QList<xingtu_list::FilterChip*>& chips() const { return chips_; }
  xingtu_list::OptionPanel* panel() const { return panel_; }
  // The open panel's option chips and buttons (none while no panel is open).
  QList<QWidget*> optionChips() const;
  QAbstractButton* resetButton() const;
  QAbstractButton* confirmButton() const;
  QString chipLabel(int index) const;
  QWidget* chip(int index) const;
  // The shown panel's barrier (nullptr while none is open).
  QWidget* barrier() const { return barrier_; }
  void openPanel(const XingtuFilterFieldPtr& field);
  void closePanel();

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placePanel();

  std::shared_ptr<XingtuTaskListLogic> logic_;
  QWidget* filterBar_ = nullptr;
  QHBoxLayout* chipRow_ = nullptr;
  QList<xingtu_list::FilterChip*> chips_;
  QWidget* barrier_ = nullptr;
  xingtu_list::OptionPanel* panel_ = nullptr;
  std::unique_ptr<AnimationController> slide_;
};

class XingtuTaskMinePage : public XingtuTaskListView {
 public:
  explicit XingtuTaskMinePage(QWidget* parent = nullptr);
  ~XingtuTaskMinePage() override;
  const std::shared_ptr<XingtuTaskMineLogic>& logic() const { return logic_; }

 private:
  std::shared_ptr<XingtuTaskMineLogic> logic_;
};

class XingtuPage : public Page {
 public:
  static constexpr int kPagerSlideMs = 260;

  explicit XingtuPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~XingtuPage() override;

  const std::shared_ptr<XingtuLogic>& logic() const { return logic_; }
  ToggleSwitch* switcher() const { return switch_; }
  QAbstractButton* guideAction() const { return action_; }
  XingtuTaskListPage* taskList() const { return taskList_; }
  XingtuTaskMinePage* taskMine() const { return taskMine_; }
  // How far the pager has moved to the second page (0..1).
  double pagerPosition() const;
  void runGuide();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void layoutPager();

  std::shared_ptr<XingtuLogic> logic_;
  std::optional<XingtuGuide> guide_;
  ToggleSwitch* switch_ = nullptr;
  QAbstractButton* action_ = nullptr;
  QWidget* appBar_ = nullptr;
  QWidget* pager_ = nullptr;
  XingtuTaskListPage* taskList_ = nullptr;
  XingtuTaskMinePage* taskMine_ = nullptr;
  std::unique_ptr<AnimationController> slide_;
};
