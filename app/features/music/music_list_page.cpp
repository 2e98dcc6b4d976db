/*
 * Fills the shared grid with songs: a state change calls render(), which hands the grid its tips,
 * count, resets and first-load flag, and the grid asks back for heights and item widgets. Taps and
 * polls travel the other way through weak pointers, so one that arrives after the controller has
 * gone does nothing. The route is registered by a static initializer when the code loads.
 */
#include "app/features/music/music_list_page.h"

#include "app/core/log.h"
#include "app/core/router.h"
#include "app/features/music/music_list_item.h"
#include "app/features/music/music_list_logic.h"
#include "app/features/works/work_card_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

const QString kMusicDetailRoute = QStringLiteral("/aiMusicDetail");

// Opens the detail; a "delete" answer takes the entry out, any other return reloads page 1.
Task<> openMusicDetailOf(std::weak_ptr<AiMusicListLogic> weak, MusicWorksInfo work) {
  Router* r = installedRouter();
  // A tap while the detail is already on top is dropped, so quick taps do not stack detail pages.
  if (!r || r->currentRouteName() == kMusicDetailRoute) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("music_info"), QVariant::fromValue(work));
  const QString route = kMusicDetailRoute;
  const QVariant result = co_await r->toNamed(route, args);
  log("AiMusicListPage page back of ", work.detail_id);
  // The list may have closed while the detail was open, so the controller is looked up only after
  // the wait.
  auto logic = weak.lock();
  if (!logic || logic->isClosed()) co_return;
  if (result.toString() == QLatin1String("delete"))
    logic->removeItem(work.works_id, work.detail_id);
  else
    logic->reloadFirstPage();
}

}  // namespace

AiMusicListPage::AiMusicListPage(const RouteArgs& args, QWidget* parent) : WorksGridPage(args, parent) {
  // The mine page's list and a pushed "/aiMusicList" can be open together: each its own.
  logic_ = putLogic(std::make_shared<AiMusicListLogic>(), isEmbedded() ? QStringLiteral("embedded") : QString());
  logic_->onUpdate(this, [this] { render(); });
  std::weak_ptr<AiMusicListLogic> weak = logic_;
  buildGrid([this](RefreshList* list) { bindRefreshList(list, logic_); },
            [this](int i, double width) {
              const auto& items = logic_->state.items;
              // An index outside the current list, such as 5 with five items, gets height 0
              // instead of an out-of-range read.
              if (i < 0 || i >= items.size()) return 0.0;
              return AiMusicListItem::itemHeight(items.at(i), width);
            },
            [this, weak](int i, QWidget* reused) -> QWidget* {
              // value() gives a default record for an index out of range, where at() would not
              // allow one.
              const MusicWorksInfo work = logic_->state.items.value(i);
              const double width = grid()->columnWidth();
              auto onTap = [weak, work] { openMusicDetailOf(weak, work); };
              if (auto* item = dynamic_cast<AiMusicListItem*>(reused)) {
                // Only the work, width and tap are replaced; the update callback from construction
                // still fits, because it captures just the controller.
                item->showWork(work, width, onTap);
                return item;
              }
              // A poll's newer record goes where its work stands now, whatever the list did meanwhile.
              auto onUpdate = [weak](const MusicWorksInfo& fresh) {
                if (auto logic = weak.lock()) logic->replaceItem(fresh);
              };
              return new AiMusicListItem(work, width, QString::fromLatin1(work_card_source::kList), onTap,
                                         onUpdate);
            },
            [this] { render(); }, 48);
  render();
}

AiMusicListPage::~AiMusicListPage() { dispose(); }

void AiMusicListPage::render() {
  const AiMusicListState& s = logic_->state;
  syncGrid(s.cursor.tips, s.items.size(), s.resets, s.cursor.firstLoad);
}

void AiMusicListPage::openDetail(const MusicWorksInfo& work) { openMusicDetailOf(logic_, work); }

void installMusicListPage() {
  setRoutePage(QStringLiteral("/aiMusicList"),
               [](const RouteArgs& args) -> Page* { return new AiMusicListPage(args); });
}

namespace {

const bool kMusicListInstalled = [] {
  installMusicListPage();
  return true;
}();

}  // namespace
