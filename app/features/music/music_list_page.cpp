#include "app/features/music/music_list_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/music/music_list_item.h"
#include "app/features/music/music_list_logic.h"
#include "app/features/works/work_card_logic.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/colors.h"
#include "app/widgets/masonry_grid.h"
#include "app/widgets/refresh_list.h"

namespace {

const QString kMusicDetailRoute = QStringLiteral("/aiMusicDetail");

// Opens the detail; a "delete" answer takes the entry out, any other return reloads page 1.
Task<> openMusicDetailOf(std::weak_ptr<AiMusicListLogic> weak, MusicWorksInfo work) {
  Router* r = installedRouter();
  if (!r || r->currentRouteName() == kMusicDetailRoute) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("music_info"), QVariant::fromValue(work));
  const QString route = kMusicDetailRoute;
  const QVariant result = co_await r->toNamed(route, args);
  log("AiMusicListPage page back of ", work.detail_id);
  auto logic = weak.lock();
  if (!logic || logic->isClosed()) co_return;
  if (result.toString() == QLatin1String("delete"))
    logic->removeItem(work);
  else
    logic->reloadFirstPage();
}

}  // namespace

AiMusicListPage::AiMusicListPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  embedded_ = routeArgs().value(QStringLiteral("embedded")).toBool();
  app_ = AppLogic::ensureRegistered();
  // The mine page's list and a pushed "/aiMusicList" can be open together: each its own.
  logic_ = putLogic(std::make_shared<AiMusicListLogic>(),
                    embedded_ ? QStringLiteral("embedded") : QString());
  logic_->onUpdate(this, [this] { render(); });
  buildUi();
  render();
}

AiMusicListPage::~AiMusicListPage() { dispose(); }

int AiMusicListPage::columns() const { return app_->state.isWideLayout ? 6 : 2; }

void AiMusicListPage::buildUi() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tip_ = new works_tips::TipLine(this);
  column->addWidget(tip_);

  list_ = new RefreshList(this);
  bindRefreshList(list_, logic_);
  grid_ = new MasonryGrid();
  grid_->setSpacing(su(22), su(24));
  grid_->setPadding(QMarginsF(su(30), su(24), su(30), su(48)));
  std::weak_ptr<AiMusicListLogic> weak = logic_;
  grid_->setItemHeight([this](int i, double width) {
    const auto& items = logic_->state.items;
    if (i < 0 || i >= items.size()) return 0.0;
    return AiMusicListItem::itemHeight(items.at(i), width);
  });
  grid_->setItemBuilder(buildInRouteOf(this, [this, weak](int i, QWidget* reused) -> QWidget* {
    const MusicWorksInfo work = logic_->state.items.value(i);
    const double width = grid_->columnWidth();
    auto onTap = [weak, work] { openMusicDetailOf(weak, work); };
    if (auto* item = dynamic_cast<AiMusicListItem*>(reused)) {
      item->showWork(work, width, onTap);
      return item;
    }
    // A poll's newer record goes where its work stands now, whatever the list did meanwhile.
    auto onUpdate = [weak](const MusicWorksInfo& fresh) {
      if (auto logic = weak.lock()) logic->replaceItem(fresh);
    };
    return new AiMusicListItem(work, width, QString::fromLatin1(work_card_source::kList), onTap,
                               onUpdate);
  }));
  list_->setContent(grid_);
  column->addWidget(list_, 1);

  empty_ = std::make_unique<WorksEmptyView>(list_);
}

void AiMusicListPage::render() {
  const AiMusicListState& s = logic_->state;
  tip_->setTips(s.cursor.tips);
  grid_->setColumns(columns());
  feed_.sync(grid_, s.items.size(), s.resets);

  empty_->sync(s.items.isEmpty(), s.cursor.firstLoad);
}

void AiMusicListPage::openDetail(const MusicWorksInfo& work) { openMusicDetailOf(logic_, work); }

void AiMusicListPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  render();
}

void AiMusicListPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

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
