/*
 * Builds a two-tab page whose container holds the route's module and renew data and hands each tab
 * its own share of them. The container constructor stores the inputs in its controller's state,
 * works out the starting tab, creates both tab pages and passes them to buildTabs. A tab page
 * registers its controller first and then builds its form from a table row, the inputs and one
 * shared set of options. A tap on the examples action goes through openExamples, and the result
 * comes back to the container's controller rather than to a tab. Loading the library registers the
 * route.
 */
#include "app/features/generators/pages/ai_video_duanju_pages.h"

#include <QtWidgets/QLabel>

#include "app/core/haptic.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/generators/controllers/sora_members.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/state/shell_state.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/example_button.h"

namespace {

// Both halves of the pair are the same colour, so the accent does not change with the theme.
constexpr ColorPair kDuanjuAccent{kPrimaryColor, kPrimaryColor};
constexpr ColorPair kDuanjuWhite{argb(0xFFFFFFFF), argb(0xFFFFFFFF)};

// Shared by both tabs, so a change here alters the live and the anime form alike. The tab's own
// bar is turned off because the container supplies one above the pager.
SoraFormOptions duanjuTabOptions() {
  SoraFormOptions o;
  o.appBar = false;
  o.aiWritingLog = QStringLiteral("AI短剧 AI生成文案结果 ");
  o.promptTitleKey = QStringLiteral("aivideo_image_ai_video_prompt");
  o.createTitleKey = QStringLiteral("aivideo_image_ai_video_create");
  return o;
}

}  // namespace

AiVideoDuanjuLivePage::AiVideoDuanjuLivePage(const GeneratorInputs& inputs, QWidget* parent)
    : SoraFormPage(RouteArgs(), parent) {
  // The name must match a row of the table, since the result is dereferenced at once.
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoDuanjuLive"));
  logic_ = putLogic(std::make_shared<AiVideoDuanjuLiveLogic>());
  buildForm(logic_, row, inputs, duanjuTabOptions());
}

// Runs in the derived destructor body, while logic_ is still alive; members and base classes are
// destroyed after it.
AiVideoDuanjuLivePage::~AiVideoDuanjuLivePage() { dispose(); }

AiVideoDuanjuAnimePage::AiVideoDuanjuAnimePage(const GeneratorInputs& inputs, QWidget* parent)
    : SoraFormPage(RouteArgs(), parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoDuanjuAnime"));
  logic_ = putLogic(std::make_shared<AiVideoDuanjuAnimeLogic>());
  buildForm(logic_, row, inputs, duanjuTabOptions());
}

AiVideoDuanjuAnimePage::~AiVideoDuanjuAnimePage() { dispose(); }

AiVideoDuanjuPage::AiVideoDuanjuPage(const RouteArgs& args, QWidget* parent) : SoraTabContainerPage(args, parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoDuanju"));
  logic_ = putLogic(std::make_shared<AiVideoDuanjuLogic>());
  AiVideoDuanjuState& s = logic_->state;
  const GeneratorInputs inputs = generatorRouteInputs(routeArgs(), row);
  s.moduleInfo = inputs.module;
  s.renewData = inputs.renew;
  const GeneratorContainerStart start = startGeneratorContainer(row, inputs);
  // The state gets the starting tab and pager before buildTabs below receives that state.
  s.tabIndex.set(start.startTab);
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

  // Both tabs now: an example returned later always finds its tab's controller.
  const GeneratorPageRow& liveRow = *generatorPageRow(QStringLiteral("AiVideoDuanjuLive"));
  const GeneratorPageRow& animeRow = *generatorPageRow(QStringLiteral("AiVideoDuanjuAnime"));
  // The third argument is this tab's position and the fourth the starting one. With a start of 1,
  // this call passes 0 and 1, while the anime call passes 1 and 1 and so is the one that matches.
  live_ = new AiVideoDuanjuLivePage(generatorTabInputs(s.moduleInfo, s.renewData, 0, start.startTab, liveRow), this);
  anime_ = new AiVideoDuanjuAnimePage(generatorTabInputs(s.moduleInfo, s.renewData, 1, start.startTab, animeRow), this);
  Tabs tabs;
  tabs.appBar = buildAppBar(bar);
  tabs.first = live_;
  tabs.second = anime_;
  tabs.firstTitle = tr_("aivideo_duanju_type_live");
  tabs.secondTitle = tr_("aivideo_duanju_type_anime");
  tabs.gradient = kDuanjuAccent;
  buildTabs(s, start.startTab, tabs);
}

AiVideoDuanjuPage::~AiVideoDuanjuPage() { dispose(); }

void AiVideoDuanjuPage::openExamples() {
  // The callback holds the controller weakly: if it is gone when the result arrives, the result is
  // dropped.
  std::weak_ptr<AiVideoDuanjuLogic> weak = logic_;
  openSoraTabExamples(logic_, logic_->moduleInfoForTab(), [weak](QVariant result, ModuleInfo shown) -> Task<> {
    if (auto me = weak.lock()) co_await me->onExamplesReturned(std::move(result), std::move(shown));
  });
}

void installAiVideoDuanjuPage() {
  setRoutePage(QStringLiteral("/aiVideoDuanju"), [](const RouteArgs& args) -> Page* { return new AiVideoDuanjuPage(args); });
}

namespace {

// The initialiser runs during static initialisation, so the route is set without a call from
// elsewhere.
const bool kAiVideoDuanjuPageInstalled = [] {
  installAiVideoDuanjuPage();
  return true;
}();

}  // namespace
