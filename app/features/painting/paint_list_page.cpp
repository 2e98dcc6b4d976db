#include "app/features/painting/paint_list_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/core/log.h"
#include "app/core/text_cut.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/painting/paint_list_logic.h"
#include "app/features/works/pic_card.h"
#include "app/features/works/work_card_logic.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/colors.h"
#include "app/widgets/hex_color.h"
#include "app/widgets/masonry_grid.h"
#include "app/widgets/refresh_list.h"

namespace {

// Opens the detail page; its "delete" answer takes the card out without a reload.
Task<> openDetailOf(std::weak_ptr<AiPaintListLogic> weak, PaintWorksInfo work) {
  Router* r = installedRouter();
  if (!r) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
  const QString route = QStringLiteral("/paintDetail");
  const QVariant result = co_await r->toNamed(route, args);
  if (result.toString() != QLatin1String("delete")) co_return;
  if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->removeItem(work);
}

}  // namespace

AiPaintListPage::AiPaintListPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  embedded_ = routeArgs().value(QStringLiteral("embedded")).toBool();
  app_ = AppLogic::ensureRegistered();
  // The mine page's list and a pushed "/paintList" can be open together: each its own.
  logic_ = putLogic(std::make_shared<AiPaintListLogic>(),
                    embedded_ ? QStringLiteral("embedded") : QString());
  logic_->onUpdate(this, [this] { render(); });
  buildUi();
  render();
}

AiPaintListPage::~AiPaintListPage() { dispose(); }

int AiPaintListPage::columns() const { return app_->state.isWideLayout ? 6 : 2; }

void AiPaintListPage::buildUi() {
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
  std::weak_ptr<AiPaintListLogic> weak = logic_;
  grid_->setItemHeight([this](int i, double width) {
    const auto& items = logic_->state.items;
    if (i < 0 || i >= items.size()) return 0.0;
    return PicCard::cardHeight(items.at(i), width);
  });
  grid_->setItemBuilder(buildInRouteOf(this, [this, weak](int i, QWidget* reused) -> QWidget* {
    const PaintWorksInfo work = logic_->state.items.value(i);
    const double width = grid_->columnWidth();
    auto onTap = [weak, work] { openDetailOf(weak, work); };
    if (auto* card = dynamic_cast<PicCard*>(reused)) {
      card->showWork(work, width, onTap);
      return card;
    }
    // A card's own poll brings a newer record: it takes its item's place.
    auto onUpdate = [weak](const PaintWorksInfo& fresh) {
      if (auto logic = weak.lock()) logic->replaceItem(fresh);
    };
    return new PicCard(work, width, QString::fromLatin1(work_card_source::kList), onTap, onUpdate);
  }));
  list_->setContent(grid_);
  column->addWidget(list_, 1);

  empty_ = std::make_unique<WorksEmptyView>(list_);
}

void AiPaintListPage::render() {
  const AiPaintListState& s = logic_->state;
  tip_->setTips(s.cursor.tips);
  grid_->setColumns(columns());
  feed_.sync(grid_, s.items.size(), s.resets);

  empty_->sync(s.items.isEmpty(), s.cursor.firstLoad);
}

void AiPaintListPage::openDetail(const PaintWorksInfo& work) { openDetailOf(logic_, work); }

void AiPaintListPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  render();
}

void AiPaintListPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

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
