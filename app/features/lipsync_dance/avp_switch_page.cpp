#include "app/features/lipsync_dance/avp_switch_page.h"

#include <QtWidgets/QVBoxLayout>

#include "app/core/category_tabs.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/ai_video_text_prompt_logic.h"
#include "app/features/lipsync_dance/ai_video_text_prompt_page.h"
#include "app/features/lipsync_dance/avp_switch_logic.h"
#include "app/widgets/lists/tab_page_view.h"
#include "app/widgets/sheets/prompt_sheet.h"

AVPSwitchPage::AVPSwitchPage(const QList<ModuleInfo>& tools, QWidget* parent) : Page(RouteArgs(), parent) {
  setObjectName(QStringLiteral("prompt_switch_page"));
  // One still registered belongs to a sheet on its way out; its page would remove it from
  // under this one.
  if (registry().isRegistered<AVPSwitchLogic>()) registry().remove<AVPSwitchLogic>();
  logic_ = putLogic(std::make_shared<AVPSwitchLogic>());
  logic_->state.sourceList = tools;
  logic_->loadTabs();
  const AVPSwitchState& s = logic_->state;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (s.tools.size() >= 2) {
    bar_ = new TabBarView();
    bar_->setObjectName(QStringLiteral("prompt_switch_tabs"));
    TabBarStyle style;
    style.scrollable = true;
    style.weight = QFont::Normal;
    style.selectedWeight = QFont::Bold;
    bar_->setStyle(style);
    QStringList titles;
    for (const CategoryItem& t : s.tabs) titles.append(t.name);
    bar_->setTabs(titles, s.tabController);
    column->addWidget(bar_);
  } else {
    gap_ = new QWidget();
    gap_->setObjectName(QStringLiteral("prompt_switch_gap"));
    gap_->setFixedHeight(suRounded(kNoTabsGap));
    column->addWidget(gap_);
  }
  // The pager: the shown tool's tab fills it; no drag moves it.
  pager_ = new QWidget();
  pager_->setObjectName(QStringLiteral("prompt_switch_pager"));
  auto* holder = new QVBoxLayout(pager_);
  holder->setContentsMargins(0, 0, 0, 0);
  column->addWidget(pager_, 1);
  logic_->onUpdate(this, [this] { showPage(logic_->state.page.get()); });
  // A tab tapped while the shown tool waits to send: that send is called off at once, before
  // the tab's move ends and the tool goes.
  logic_->state.selectedTab.observe(this, [this] {
    if (shown_ && logic_->state.selectedTab.get().index != shownIndex_) shown_->logic()->cancelPendingStart();
  });
  showPage(s.page.get());
}

AVPSwitchPage::~AVPSwitchPage() {
  // The tab goes before the switch controller.
  delete shown_;
  shown_ = nullptr;
  dispose();
}

QSize AVPSwitchPage::sizeHint() const {
  const int cap = maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : suRounded(1000);
  return {Page::sizeHint().width(), cap};
}

void AVPSwitchPage::onDispose() {
  // The shown tab lets go of its controller too (its stream ends, its wait is dropped); the
  // widget stays while the sheet slides out.
  if (shown_) shown_->dispose();
}

void AVPSwitchPage::showPage(int index) {
  if (isDisposed()) return;
  const AVPSwitchState& s = logic_->state;
  if (index < 0 || index >= s.tools.size()) return;
  if (index == shownIndex_ && shown_) return;
  // The tab that is left goes, with its form and answer.
  delete shown_;
  shown_ = new AiVideoTextPromptPage(s.tools.at(index), pager_);
  shownIndex_ = index;
  pager_->layout()->addWidget(shown_);
}

void installPromptTools() {
  setPromptSwitchPageFactory([](const QList<ModuleInfo>& tools) -> QWidget* { return new AVPSwitchPage(tools); });
}

namespace {

const bool kPromptToolsInstalled = [] {
  installPromptTools();
  return true;
}();

}  // namespace
