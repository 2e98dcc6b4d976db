#pragma once
// The tools tab: the app bar with the history action, a search entry that collapses as the
// grid scrolls up, the categories as a pinned tab bar over one pull-to-refresh grid of tool
// cards per category (five columns in the wide layout). A card opens the tool's form page.

#include <QtCore/QString>
#include <memory>

#include "app/core/built_category_views.h"
#include "app/core/page.h"

class AppBar;
class AppLogic;
class MasonryGrid;
class RefreshList;
class TabPageView;
class ToolCard;
class ToolsListLogic;

class ToolsListPage : public Page {
 public:
  // Design units.
  static constexpr double kHeaderHeight = 110;
  static constexpr double kTabBarHeight = 96;
  static constexpr double kSideInset = 40;
  static constexpr double kTopInset = 42;
  static constexpr double kBottomInset = 60;
  static constexpr double kColumnGap = 28;
  static constexpr double kRowGap = 30;

  explicit ToolsListPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~ToolsListPage() override;

  const std::shared_ptr<ToolsListLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return appBar_; }
  QWidget* header() const { return header_; }
  TabPageView* tabs() const { return tabs_; }
  // The list and grid of a category once its page is built; null before.
  RefreshList* listOf(const QString& categoryId) const;
  MasonryGrid* gridOf(const QString& categoryId) const;
  // A built card of the shown category; null while it is out of view.
  ToolCard* cardAt(int index) const;
  static int columnsFor(bool wideLayout) { return wideLayout ? 5 : 2; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class CategoryView;
  void buildUi();
  void render();
  void syncTabs();
  void collapseHeader();
  QWidget* buildCategory(int index);

  std::shared_ptr<ToolsListLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  AppBar* appBar_ = nullptr;
  QWidget* header_ = nullptr;
  TabPageView* tabs_ = nullptr;
  QStringList shownTitles_;
  const void* shownController_ = nullptr;
  BuiltCategoryViews<CategoryView> views_;
};

// Makes the tools list the body of the frame's tools tab. Runs by itself when the application
// library loads; tests call it.
void installToolsListPage();
