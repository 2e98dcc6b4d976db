#pragma once
// The body of the AI-writing sheet: a tab bar over the page's writing tools (none for fewer
// than two: a gap stands in its place) and, under it, the chosen tool's tab. Only the shown
// tool's tab exists; the pager follows the tab bar and cannot be dragged. Filled into the
// sheet's factory slot when the library loads.

#include <QtCore/QList>
#include <memory>

#include "app/core/page.h"
#include "app/state/works_records.h"

class AVPSwitchLogic;
class AiVideoTextPromptPage;
class TabBarView;

class AVPSwitchPage : public Page {
 public:
  static constexpr double kNoTabsGap = 40;  // design units in place of the tab bar

  explicit AVPSwitchPage(const QList<ModuleInfo>& tools, QWidget* parent = nullptr);
  ~AVPSwitchPage() override;

  const std::shared_ptr<AVPSwitchLogic>& logic() const { return logic_; }
  TabBarView* tabBar() const { return bar_; }
  QWidget* gap() const { return gap_; }
  QWidget* pager() const { return pager_; }
  // The shown tool's tab; none when no tool is kept.
  AiVideoTextPromptPage* shownPage() const { return shown_; }
  int shownIndex() const { return shownIndex_; }
  // As high as the sheet lets it be.
  QSize sizeHint() const override;

 protected:
  void onDispose() override;

 private:
  void showPage(int index);

  std::shared_ptr<AVPSwitchLogic> logic_;
  TabBarView* bar_ = nullptr;
  QWidget* gap_ = nullptr;
  QWidget* pager_ = nullptr;
  AiVideoTextPromptPage* shown_ = nullptr;
  int shownIndex_ = -1;
};

// Puts the switch page into the AI-writing sheet's factory slot.
void installPromptTools();
