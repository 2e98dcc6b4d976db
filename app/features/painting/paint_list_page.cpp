/*
 * Connects the painting controller's items to a grid of reusable cards. Controller updates run
 * render(), which passes the list's counters to the base grid, while the callbacks given to
 * buildGrid() supply card heights and widgets by index. Taps start a coroutine that waits for the
 * detail page's answer. That coroutine and the card callbacks hold the controller weakly, so an
 * open detail page or a leftover card does not keep it alive.
 */
#include "app/features/painting/paint_list_page.h"

#include "app/core/router.h"
#include "app/features/painting/paint_list_logic.h"
#include "app/features/works/pic_card.h"
#include "app/features/works/work_card_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

// Opens the detail page; its "delete" answer takes the card out without a reload (a deletion
// anywhere else reaches the list as a WorkDeletedEvent).
Task<> openDetailOf(std::weak_ptr<AiPaintListLogic> weak, PaintWorksInfo work) {
  Router* r = installedRouter();
  if (!r) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
  const QVariant result = co_await r->toNamed(QStringLiteral("/paintDetail"), args);
  if (result.toString() != QLatin1String("delete")) co_return;
  // The list page may have gone while the detail page was open, so the controller is looked up
  // again after the wait.
  if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->removeItem(work.works_id);
}

}  // namespace

AiPaintListPage::AiPaintListPage(const RouteArgs& args, QWidget* parent) : WorksGridPage(args, parent) {
  // The mine page's list and a pushed "/paintList" can be open together: each its own.
  logic_ = putLogic(std::make_shared<AiPaintListLogic>(), isEmbedded() ? QStringLiteral("embedded") : QString());
  logic_->onUpdate(this, [this] { render(); });
  std::weak_ptr<AiPaintListLogic> weak = logic_;
  buildGrid([this](RefreshList* list) { bindRefreshList(list, logic_); },
            [this](int i, double width) {
              const auto& items = logic_->state.items;
              // An index outside the current items measures zero instead of reading past the list.
              if (i < 0 || i >= items.size()) return 0.0;
              return PicCard::cardHeight(items.at(i), width);
            },
            [this, weak](int i, QWidget* reused) -> QWidget* {
              // The record is copied, so the tap handler still has its work after the list
              // changes; value() gives a default record for an index out of range.
              const PaintWorksInfo work = logic_->state.items.value(i);
              const double width = grid()->columnWidth();
              auto onTap = [weak, work] { openDetailOf(weak, work); };
              // A reused card gets a new work and tap handler but keeps its first update callback,
              // which stays valid because it captures the controller and no particular work.
              if (auto* card = dynamic_cast<PicCard*>(reused)) {
                card->showWork(work, width, onTap);
                return card;
              }
              // A card's own poll brings a newer record: it takes its item's place.
              auto onUpdate = [weak](const PaintWorksInfo& fresh) {
                if (auto logic = weak.lock()) logic->replaceItem(fresh);
              };
              return new PicCard(work, width, QString::fromLatin1(work_card_source::kList), onTap, onUpdate);
            },
            [this] { render(); }, 48);
  render();
}

AiPaintListPage::~AiPaintListPage() { dispose(); }

void AiPaintListPage::render() {
  const AiPaintListState& s = logic_->state;
  syncGrid(s.cursor.tips, s.items.size(), s.resets, s.cursor.firstLoad);
}

void AiPaintListPage::openDetail(const PaintWorksInfo& work) { openDetailOf(logic_, work); }

void installPaintListPage() {
  setRoutePage(QStringLiteral("/paintList"),
               [](const RouteArgs& args) -> Page* { return new AiPaintListPage(args); });
}

namespace {

const bool kPaintListInstalled = [] {
  installPaintListPage();
  return true;
}();

}  // namespace
