#pragma once
// The body of a main-frame tab until its feature lands: it shows the tab's name and does what
// the tab's page does on the frame's tab events: the create home refreshes, the mine page
// refreshes the account and moves to a works sub-tab.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "app/core/logic.h"
#include "app/core/page.h"
#include "app/state/shell_state.h"

class AppLogic;
class QLabel;
class TabController;
struct TabChangeEvent;

struct TabPlaceholderState {
  int tabIndex = 0;  // the NavItem index
  QString title;
  // Mine: the five works sub-tabs.
  std::shared_ptr<TabController> tabController;
  std::shared_ptr<PageController> pageController;
  int refreshes = 0;               // create home: reloads done
  int profileRefreshes = 0;        // mine: account refreshes asked for
};

class TabPlaceholderLogic : public Logic {
 public:
  static constexpr int kMineWorksTabs = 5;

  TabPlaceholderState state;

  TabPlaceholderLogic(int tabIndex, int initialSubTab, std::shared_ptr<AppLogic> app);
  void onInit() override;

  // Create home: a pull-to-refresh request; reloads and ends the refresh.
  void requestRefresh();
  void onRefresh();

  static QString tagFor(int tabIndex);

 private:
  void createHomeOnTabChange(const TabChangeEvent& e);
  void mineOnTabChange(const TabChangeEvent& e);

  std::shared_ptr<AppLogic> app_;
};

class TabPlaceholderPage : public Page {
 public:
  // `initialSubTab`: the works sub-tab the mine tab opens on.
  TabPlaceholderPage(int tabIndex, int initialSubTab = 0, QWidget* parent = nullptr);

  const std::shared_ptr<TabPlaceholderLogic>& logic() const { return logic_; }

 private:
  void render();

  std::shared_ptr<TabPlaceholderLogic> logic_;
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
};
