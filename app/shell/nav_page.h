#pragma once
// "/nav": the five tab bodies of the main frame in a stack that only the frame's page
// controller moves (the user cannot swipe between tabs). The chat and create bodies are kept
// once built; the other three are built when they come into view and disposed when they
// leave it. Bodies built after this page's own build are built in its route's scope, so
// their controllers live and go with "/nav".

#include <QtCore/QPointer>
#include <array>
#include <functional>
#include <memory>

#include "app/core/page.h"

class DexLogic;
class NavLogic;
class QStackedLayout;

// Makes the body of tab `index` (0 chat ... 4 mine); `mineSubTab` is the works sub-tab the
// mine body opens on. Until a feature sets one, a tab shows its placeholder.
using TabBodyFactory = std::function<QWidget*(int mineSubTab)>;
// The frame's tabs, in side-bar order.
inline constexpr int kChatTabIndex = 0;
inline constexpr int kCreateTabIndex = 1;
inline constexpr int kInspireTabIndex = 2;
inline constexpr int kMineTabIndex = 4;

void setTabBodyFactory(int index, TabBodyFactory factory);

class NavPage : public Page {
 public:
  static constexpr int kTabCount = 5;

  explicit NavPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);

  const std::shared_ptr<NavLogic>& logic() const { return logic_; }
  // The body of tab `index`, or nullptr while it is not built.
  QWidget* tabBody(int index) const;
  int shownIndex() const { return shown_; }

  static bool isKeptAlive(int index) { return index == 0 || index == 1; }

 protected:
  void onDispose() override;

 private:
  void showPage(int index);
  QWidget* buildBody(int index);
  void dropBody(int index);

  std::shared_ptr<NavLogic> logic_;
  std::shared_ptr<DexLogic> dex_;
  QStackedLayout* stack_ = nullptr;
  std::array<QPointer<QWidget>, kTabCount> bodies_{};
  int shown_ = -1;
};
