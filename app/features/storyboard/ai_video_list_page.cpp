/*
 * Fills the shared works grid with video cards and ties their taps to the detail page. The
 * controller only gives the list base its endpoint, log name and tab; the page hands buildGrid the
 * callbacks that bind the list, measure a card, and build or reuse one. A tap runs a coroutine
 * that waits for the detail page's result and then changes the controller's items.
 */
#include "app/features/storyboard/ai_video_list_page.h"

#include "app/core/log.h"
#include "app/core/router.h"
#include "app/features/works/video_work_card.h"
#include "app/features/works/work_card_logic.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

// Opens the work's page; "delete" takes the card out without a request, any other return
// reloads page 1.
Task<> openVideoDetailOf(std::weak_ptr<AiVideoListLogic> weak, VideoWorksInfo work) {
  Router* r = installedRouter();
  if (!r) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
  const QString route = QStringLiteral("/aiVideoDetail");
  const QVariant result = co_await r->toNamed(route, args);
  log("AiVideoList page back of ", result.toString());
  // The list may have been closed while the detail page was on top, so the controller is looked up
  // again after the wait. The work itself was passed by value and lives in the coroutine.
  auto logic = weak.lock();
  if (!logic || logic->isClosed()) co_return;
  if (result.toString() == QLatin1String("delete"))
    logic->removeItem(work.works_id);
  else
    logic->reloadFirstPage();
}

}  // namespace

AiVideoListLogic::AiVideoListLogic()
    : WorksListLogic(QStringLiteral("/tweet/works"), QStringLiteral("AiVideoListLogic"),
                     MineWorksTab::videos),
      app_(AppLogic::ensureRegistered()) {}

AiVideoListLogic::~AiVideoListLogic() = default;


AiVideoListPage::AiVideoListPage(const RouteArgs& args, QWidget* parent) : WorksGridPage(args, parent) {
  // The mine page's list and a pushed list route can be open together: each its own.
  logic_ = putLogic(std::make_shared<AiVideoListLogic>(), isEmbedded() ? QStringLiteral("embedded") : QString());
  logic_->onUpdate(this, [this] { render(); });
  std::weak_ptr<AiVideoListLogic> weak = logic_;
  buildGrid([this](RefreshList* list) { bindRefreshList(list, logic_); },
            [this](int i, double width) {
              const auto& items = logic_->state.items;
              // An index outside the current items measures as height zero instead of reading past
              // the list.
              if (i < 0 || i >= items.size()) return 0.0;
              return VideoWorkCard::cardHeight(items.at(i), width);
            },
            [this, weak](int i, QWidget* reused) -> QWidget* {
              const VideoWorksInfo work = logic_->state.items.value(i);
              const double width = grid()->columnWidth();
              auto onTap = [weak, work] { openVideoDetailOf(weak, work); };
              // A null or different widget fails the cast and gets a new card below. A reused card
              // needs a new onTap, which carries its work, but no new onUpdate, which receives the
              // work as its argument.
              if (auto* card = dynamic_cast<VideoWorkCard*>(reused)) {
                card->showWork(work, width, onTap);
                return card;
              }
              // A card's own poll brings a newer record: it takes its item's place (no rebuild).
              auto onUpdate = [weak](const VideoWorksInfo& fresh) {
                if (auto logic = weak.lock()) logic->replaceItem(fresh);
              };
              return new VideoWorkCard(work, width, QString::fromLatin1(work_card_source::kList), onTap, onUpdate);
            },
            [this] { render(); });
  render();
}

AiVideoListPage::~AiVideoListPage() { dispose(); }

void AiVideoListPage::render() {
  const AiVideoListState& s = logic_->state;
  syncGrid(s.cursor.tips, s.items.size(), s.resets, s.cursor.firstLoad);
}

// Takes the same path as a tap on a card, so the return is handled alike.
void AiVideoListPage::openDetail(const VideoWorksInfo& work) { openVideoDetailOf(logic_, work); }

void installVideoListPage() {
  setRoutePage(QStringLiteral("/aiVideoList"),
               [](const RouteArgs& args) -> Page* { return new AiVideoListPage(args); });
}

namespace {

// Registers the route while static objects are initialized; the value itself is not used.
const bool kVideoListInstalled = [] {
  installVideoListPage();
  return true;
}();

}  // namespace
