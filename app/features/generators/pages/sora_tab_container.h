#pragma once
// The frame of a two-tab generator ("/aiVideoDuanju", "/aiVideoImageAiVideo"): a top bar, a
// type switch in a 128-unit header that collapses as the shown tab scrolls, and a pager only
// the switch turns. The subclass makes its controller, bar and both tab pages, then hands
// them to `buildTabs`.

#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/page.h"
#include "app/core/task.h"
#include "app/paint/colors.h"

class AppBar;
class Logic;
class QVariant;
struct ModuleInfo;
class CodePager;
class SoraFormPage;
class TypeTabBar;
struct SoraTabsState;

class SoraTabContainerPage : public Page {
 public:
  ~SoraTabContainerPage() override;

  int startTab() const { return startTab_; }
  AppBar* appBar() const { return appBar_; }
  TypeTabBar* typeTabBar() const { return tabBar_; }
  QWidget* header() const { return header_; }
  CodePager* pager() const { return pager_; }
  // How far the header has collapsed (logical pixels).
  int collapsed() const { return collapsed_; }

  void onTabChanged(int index);

 protected:
  struct Tabs {
    AppBar* appBar = nullptr;
    SoraFormPage* first = nullptr;
    SoraFormPage* second = nullptr;
    QString firstTitle;
    QString secondTitle;
    // Painted below the bar, fading out over 200 px.
    std::optional<ColorPair> gradient;
  };

  explicit SoraTabContainerPage(const RouteArgs& args, QWidget* parent = nullptr);
  // `state` lives in the subclass's controller, which the page keeps while it lives.
  void buildTabs(SoraTabsState& state, int startTab, Tabs tabs);

  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void layoutPage();
  void followScroll();
  void recolour();

  SoraTabsState* state_ = nullptr;
  int startTab_ = 0;
  AppBar* appBar_ = nullptr;
  QWidget* header_ = nullptr;
  TypeTabBar* tabBar_ = nullptr;
  CodePager* pager_ = nullptr;
  SoraFormPage* tabs_[2] = {nullptr, nullptr};
  std::optional<ColorPair> gradient_;
  int collapsed_ = 0;
};

// Opens the examples list for `module` and hands a returned example to `onReturned`
// unless `logic` closed meanwhile.
Task<> openSoraTabExamples(std::shared_ptr<Logic> logic, ModuleInfo module,
                           std::function<Task<>(QVariant, ModuleInfo)> onReturned);
