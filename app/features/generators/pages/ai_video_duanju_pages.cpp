#include "app/features/generators/pages/ai_video_duanju_pages.h"

#include <QtCore/QPointer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>

#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/generators/controllers/sora_members.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/state/shell_state.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/code_pager.h"
#include "app/widgets/colors.h"
#include "app/widgets/example_button.h"
#include "app/widgets/type_tab_bar.h"

namespace {

constexpr ColorPair kDuanjuAccent{kPrimaryColor, kPrimaryColor};
constexpr ColorPair kDuanjuWhite{argb(0xFFFFFFFF), argb(0xFFFFFFFF)};
constexpr ColorPair kDuanjuPageColour{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr double kDuanjuHeaderUnits = 128;
constexpr double kDuanjuGradientPx = 200;

SoraFormOptions duanjuTabOptions() {
  SoraFormOptions o;
  o.appBar = false;
  o.aiWritingLog = QStringLiteral("AI短剧 AI生成文案结果 ");
  o.promptTitleKey = QStringLiteral("aivideo_image_ai_video_prompt");
  o.createTitleKey = QStringLiteral("aivideo_image_ai_video_create");
  return o;
}

Task<> duanjuExamples(std::shared_ptr<AiVideoDuanjuLogic> logic) {
  Router* r = installedRouter();
  if (!r) co_return;
  const ModuleInfo module = logic->moduleInfoForTab();
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  const QVariant result = co_await r->toNamed(QStringLiteral("/inspireList"), args);
  if (logic->isClosed() || !result.isValid() || result.isNull()) co_return;
  co_await logic->onExamplesReturned(result, module);
}

}  // namespace

AiVideoDuanjuLivePage::AiVideoDuanjuLivePage(const GeneratorInputs& inputs, QWidget* parent)
    : SoraFormPage(RouteArgs(), parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoDuanjuLive"));
  logic_ = putLogic(std::make_shared<AiVideoDuanjuLiveLogic>());
  buildForm(logic_, row, inputs, duanjuTabOptions());
}

AiVideoDuanjuLivePage::~AiVideoDuanjuLivePage() { dispose(); }

AiVideoDuanjuAnimePage::AiVideoDuanjuAnimePage(const GeneratorInputs& inputs, QWidget* parent)
    : SoraFormPage(RouteArgs(), parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoDuanjuAnime"));
  logic_ = putLogic(std::make_shared<AiVideoDuanjuAnimeLogic>());
  buildForm(logic_, row, inputs, duanjuTabOptions());
}

AiVideoDuanjuAnimePage::~AiVideoDuanjuAnimePage() { dispose(); }

AiVideoDuanjuPage::AiVideoDuanjuPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoDuanju"));
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { recolour(); });
  logic_ = putLogic(std::make_shared<AiVideoDuanjuLogic>());
  AiVideoDuanjuState& s = logic_->state;
  const GeneratorInputs inputs = generatorRouteInputs(routeArgs(), row);
  s.moduleInfo = inputs.module;
  s.renewData = inputs.renew;
  const GeneratorContainerStart start = startGeneratorContainer(row, inputs);
  startTab_ = start.startTab;
  s.tabIndex.set(startTab_);
  s.pageController = start.pages;

  AppBarOptions bar;
  auto* title = new QLabel(tr_("aivideo_duanju_appbar"));
  QFont f = title->font();
  f.setBold(true);
  f.setPixelSize(int(sp(34)));
  title->setFont(f);
  title->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
  bar.titleView = title;
  auto* back = new AppBarBackButton(AppBarIcon::back, 40);
  back->setIconColor(Qt::white);
  bar.leading = back;
  bar.background = kDuanjuAccent;
  bar.actions = {new DemoAppBarButton(
      [this] {
        haptic();
        openExamples();
      },
      {}, kDuanjuWhite)};
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  // Both tabs now: an example returned later always finds its tab's controller.
  const GeneratorPageRow& liveRow = *generatorPageRow(QStringLiteral("AiVideoDuanjuLive"));
  const GeneratorPageRow& animeRow = *generatorPageRow(QStringLiteral("AiVideoDuanjuAnime"));
  live_ = new AiVideoDuanjuLivePage(generatorTabInputs(s.moduleInfo, s.renewData, 0, startTab_, liveRow), this);
  anime_ = new AiVideoDuanjuAnimePage(generatorTabInputs(s.moduleInfo, s.renewData, 1, startTab_, animeRow), this);
  live_->hide();
  anime_->hide();
  pager_ = new CodePager(s.pageController, 2, [this](int i) -> QWidget* {
    if (i == 0) return live_;
    return anime_;
  }, this);

  header_ = new QWidget(this);
  header_->setAttribute(Qt::WA_TranslucentBackground);
  tabBar_ = new TypeTabBar(startTab_, [this](int i) { onTabChanged(i); },
                           {TypeTabItem{0, tr_("aivideo_duanju_type_live")}, TypeTabItem{1, tr_("aivideo_duanju_type_anime")}},
                           header_);
  s.tabIndex.observe(this, [this] {
    const int i = logic_->state.tabIndex.get();
    if (tabBar_->index() != i) tabBar_->switchTo(i);
    logic_->state.pageController->jumpToPage(i);
    followScroll();
  });
  for (SoraFormPage* tab : {static_cast<SoraFormPage*>(live_), static_cast<SoraFormPage*>(anime_)})
    connect(tab->list()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
  Units::observe(this, [this] { layoutPage(); });
  layoutPage();
}

AiVideoDuanjuPage::~AiVideoDuanjuPage() { dispose(); }

void AiVideoDuanjuPage::onTabChanged(int index) {
  logic_->state.tabIndex.set(index);
  logic_->state.pageController->jumpToPage(index);
}

void AiVideoDuanjuPage::openExamples() { duanjuExamples(logic_); }

void AiVideoDuanjuPage::followScroll() {
  SoraFormPage* tab = logic_->state.tabIndex.get() == 0 ? static_cast<SoraFormPage*>(live_) : anime_;
  const int headerH = int(su(kDuanjuHeaderUnits));
  const int scrolled = tab && tab->list() ? tab->list()->verticalScrollBar()->value() : 0;
  const int c = std::clamp(scrolled, 0, headerH);
  if (c == collapsed_) return;
  collapsed_ = c;
  layoutPage();
}

void AiVideoDuanjuPage::recolour() {
  // The switch takes its colours from the theme as it paints.
  if (tabBar_) tabBar_->update();
  if (appBar_) appBar_->update();
  update();
}

void AiVideoDuanjuPage::layoutPage() {
  if (!appBar_ || !pager_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  const int side = int(su(15));
  const int headerH = int(su(kDuanjuHeaderUnits));
  header_->setGeometry(0, barH - collapsed_, width(), headerH);
  tabBar_->setGeometry(side, int(su(18)), std::max(0, width() - 2 * side), tabBar_->sizeHint().height());
  const int top = barH + headerH - collapsed_;
  pager_->setGeometry(side, top, std::max(0, width() - 2 * side), std::max(0, height() - top));
  header_->raise();
  appBar_->raise();
}

void AiVideoDuanjuPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
}

void AiVideoDuanjuPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kDuanjuPageColour));
  const int top = appBar_ ? appBar_->height() : 0;
  QLinearGradient g(0, top, 0, top + kDuanjuGradientPx);
  QColor accent = pickThemeColor(kDuanjuAccent);
  g.setColorAt(0, accent);
  accent.setAlpha(0);
  g.setColorAt(1, accent);
  p.fillRect(QRect(0, top, width(), int(kDuanjuGradientPx)), g);
}

void installAiVideoDuanjuPage() {
  setRoutePage(QStringLiteral("/aiVideoDuanju"), [](const RouteArgs& args) -> Page* { return new AiVideoDuanjuPage(args); });
}

namespace {

const bool kAiVideoDuanjuPageInstalled = [] {
  installAiVideoDuanjuPage();
  return true;
}();

}  // namespace
