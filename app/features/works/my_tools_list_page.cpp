/*
 * Shows the user's tool works from "/play/history" as a grid of recycled cards. The page creates
 * its MyToolsListLogic first, because the grid callbacks read their items from that logic's state,
 * and redraws through render() when the logic reports an update. Card callbacks hold the logic
 * weakly. A tap goes to openToolDetailOf(), which waits for the detail page's answer and removes
 * the item if it was deleted there.
 */
#include "app/features/works/my_tools_list_page.h"

#include "app/core/log.h"
#include "app/core/router.h"
#include "app/features/works/tool_card.h"
#include "app/features/works/work_card_logic.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/lists/refresh_list.h"

using tool_works::ToolCard;

namespace {

// Opens the work's page; its "delete" answer takes the card out without a request (a deletion
// anywhere else reaches the list as a WorkDeletedEvent).
Task<> openToolDetailOf(std::weak_ptr<MyToolsListLogic> weak, ToolWorksInfo work) {
  Router* r = installedRouter();
  if (!r) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
  const QVariant result = co_await r->toNamed(QStringLiteral("/aiToolDetail"), args);
  log("AiToolList page back of ", result.toString());
  if (result.toString() != QLatin1String("delete")) co_return;
  // The list may have gone away while the detail page was open. The weak pointer covers a
  // destroyed logic, isClosed() one that something else still holds.
  if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->removeItem(work.works_id);
}

}  // namespace

MyToolsListLogic::MyToolsListLogic()
    : WorksListLogic(QStringLiteral("/play/history"), QStringLiteral("我的工具"),
                     MineWorksTab::imageTools),
      app_(AppLogic::ensureRegistered()) {}

MyToolsListLogic::~MyToolsListLogic() = default;


// The tag keeps the two lists apart: "embedded" for the one inside the mine page, an empty tag for
// the pushed route.
MyToolsListPage::MyToolsListPage(const RouteArgs& args, QWidget* parent) : WorksGridPage(args, parent) {
  // The mine page's list and a pushed list route can be open together: each its own.
  logic_ = putLogic(std::make_shared<MyToolsListLogic>(), isEmbedded() ? QStringLiteral("embedded") : QString());
  logic_->onUpdate(this, [this] { render(); });
  std::weak_ptr<MyToolsListLogic> weak = logic_;
  buildGrid([this](RefreshList* list) { bindRefreshList(list, logic_); },
            [this](int i, double width) {
              const auto& items = logic_->state.items;
              // An index outside the current items gets height 0 instead of reading past the list.
              if (i < 0 || i >= items.size()) return 0.0;
              return ToolCard::cardHeight(items.at(i), width);
            },
            [this, weak](int i, QWidget* reused) -> QWidget* {
              const ToolWorksInfo work = logic_->state.items.value(i);
              const double width = grid()->columnWidth();
              // The callback carries its own copy of the record, so a recycled card must be given
              // the new callback along with the new work; otherwise a tap would open the previous
              // one.
              auto onTap = [weak, work] { openToolDetailOf(weak, work); };
              if (auto* card = dynamic_cast<ToolCard*>(reused)) {
                card->showWork(work, width, onTap);
                return card;
              }
              // A card's own poll brings a newer record: it takes its item's place (no rebuild).
              auto onUpdate = [weak](const ToolWorksInfo& fresh) {
                if (auto logic = weak.lock()) logic->replaceItem(fresh);
              };
              return new ToolCard(work, width, QString::fromLatin1(work_card_source::kList), onTap, onUpdate);
            },
            [this] { render(); });
  // Draws the state as it stands now, without waiting for the first update.
  render();
}

// dispose() runs in this body because logic_ is destroyed only after it ends.
MyToolsListPage::~MyToolsListPage() { dispose(); }

void MyToolsListPage::render() {
  const MyToolsListState& s = logic_->state;
  syncGrid(s.cursor.tips, s.items.size(), s.resets, s.cursor.firstLoad);
}

void MyToolsListPage::openDetail(const ToolWorksInfo& work) { openToolDetailOf(logic_, work); }

void installMyToolsListPage() {
  setRoutePage(QStringLiteral("/aiToolList"),
               [](const RouteArgs& args) -> Page* { return new MyToolsListPage(args); });
}

namespace {

// The value is not read; initialising it is what registers the route.
const bool kMyToolsListInstalled = [] {
  installMyToolsListPage();
  return true;
}();

}  // namespace
