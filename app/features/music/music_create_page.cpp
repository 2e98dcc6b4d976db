/*
 * Shows the music create page and keeps its switch, page controller and sliding tabs in step. A
 * change of the switch goes through onTabChanged to the page controller, whose observer calls
 * showTab; that builds the tab on first use and slides to it. The examples page's result travels
 * the same way, because the logic calls back into the switch through state.switchTo. Tabs read
 * their module and renew data from the logic's state when they are built, so that state is filled
 * before the first showTab.
 */
#include "app/features/music/music_create_page.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/music/music_create_logic.h"
#include "app/features/music/music_form_parts.h"
#include "app/features/music/music_lyrics_tab.h"
#include "app/features/music/music_prompt_tab.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/lists/tab_slider.h"

namespace {

// The renew data of the route as a JSON map; throws when it is something else.
std::optional<QJsonObject> musicRenewArg(const RouteArgs& args) {
  // A missing or null argument means there is nothing to renew. A map may arrive as a QJsonObject,
  // a QVariantMap or a QJsonValue holding an object; anything else, JSON text included, throws and
  // is logged by the constructor.
  const QVariant v = args.value(QStringLiteral("renew_data"));
  if (!v.isValid() || v.isNull()) return std::nullopt;
  if (v.metaType() == QMetaType::fromType<QJsonObject>()) return v.toJsonObject();
  if (v.metaType() == QMetaType::fromType<QVariantMap>()) return QJsonObject::fromVariantMap(v.toMap());
  if (v.metaType() == QMetaType::fromType<QJsonValue>() && v.toJsonValue().isObject())
    return v.toJsonValue().toObject();
  throw std::runtime_error("renew_data is not a map");
}

// The wait lasts as long as the examples page is open, and this page may be destroyed meanwhile,
// hence the QPointer checked after it. The module is taken by value so that it outlives the
// caller's local.
Task<> openMusicExamples(QPointer<AiMusicCreatePage> page, ModuleInfo module) {
  Router* r = installedRouter();
  // A second tap while the examples page is current must not open another one.
  if (!r || r->currentRouteName() == QLatin1String("/inspireList")) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  const QVariant result = co_await r->toNamed(QStringLiteral("/inspireList"), args);
  log("AI 音乐 示例返回: ", result);
  if (page) page->takeExampleResult(result);
}

}  // namespace

AiMusicCreatePage::AiMusicCreatePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) {
    update();
    if (switch_) switch_->update();
  });
  logic_ = putLogic(std::make_shared<AiMusicCreateLogic>());
  AiMusicCreateState& s = logic_->state;
  try {
    if (std::optional<ModuleInfo> module = routeArg<ModuleInfo>(QStringLiteral("module_info"))) {
      s.moduleInfo = *module;
      log("AI 音乐: ", module->toJson());
    }
  } catch (const std::exception& e) {
    log("AI 音乐 error: ", QString::fromUtf8(e.what()));
  }
  openingTab_ = musicOpeningTab(s.moduleInfo);
  if (routeArgs().contains(QStringLiteral("renew_data"))) {
    try {
      const std::optional<QJsonObject> renew = musicRenewArg(routeArgs());
      if (renew) {
        log("AI 音乐 renewData: ", *renew);
        s.renewData = MusicCreateParams::fromJson(*renew);
      }
    } catch (const std::exception& e) {
      log("AI 音乐 error: ", QString::fromUtf8(e.what()));
      s.renewData.reset();
    }
  }
  s.selectedTab = openingTab_;
  s.pageController = std::make_shared<PageController>(openingTab_);
  buildUi();
  // The callback reads the tab pointers at each call, so it returns null for a tab that is not
  // built yet and finds it once showTab has made it.
  slider_ = std::make_unique<TabSlider>(pages_, 2, kMusicTabSlideMs, openingTab_, [this](int i) -> QWidget* {
    return i == kMusicPromptTab ? static_cast<QWidget*>(promptTab_) : static_cast<QWidget*>(lyricsTab_);
  });
  // Held weakly because the controller owns the observed value; a strong pointer inside its own
  // observer could keep it alive for good.
  std::weak_ptr<PageController> pages = s.pageController;
  s.pageController->page.observe(this, [this, pages] {
    if (auto p = pages.lock()) showTab(p->page.get());
  });
  // Comes last, since showTab needs slider_ and the widgets from buildUi, and reads openingTab_
  // and the renew data to fill the first tab.
  showTab(openingTab_);
}

AiMusicCreatePage::~AiMusicCreatePage() {
  // The logic is shared and may outlive the page, so its way back to the switch is cut first.
  // dispose() is called here, while this class's members still exist.
  if (logic_) logic_->state.switchTo = nullptr;
  dispose();
}

void AiMusicCreatePage::buildUi() {
  switch_ = new ToggleSwitch(openingTab_, [this](int i) { onTabChanged(i); },
                             {{kMusicPromptTab, tr_("aimusic_create_switch_prompt")},
                              {kMusicLyricsTab, tr_("aimusic_create_switch_lyrics")}});
  QPointer<ToggleSwitch> toggle(switch_);
  logic_->state.switchTo = [toggle](int index) {
    if (toggle) toggle->switchTo(index);
  };
  // The bar sizes its title by its size hint, which a fixed-size widget without a layout
  // does not give.
  auto* title = new QWidget;
  auto* titleRow = new QHBoxLayout(title);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->addWidget(switch_);
  AppBarOptions bar;
  bar.titleView = title;
  bar.actions = {new DemoAppBarButton([this] { openExamples(); })};
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);
  pages_ = new QWidget(this);
  // slider_ does not exist at this point; placeTabs skips it, and later resizes place the tabs.
  layoutBody();
}

void AiMusicCreatePage::onTabChanged(int index) {
  logic_->state.selectedTab = index;
  logic_->state.pageController->jumpToPage(index);
}

void AiMusicCreatePage::showTab(int index) {
  // Any index other than the prompt tab's counts as the lyrics tab, so an odd value still leads to
  // a page.
  index = index == kMusicPromptTab ? kMusicPromptTab : kMusicLyricsTab;
  const AiMusicCreateState& s = logic_->state;
  // A tab is built when first shown; it takes the renew data when it is the opening tab, or
  // when an example for it is what builds it.
  auto renewFor = [&](int tab) -> std::optional<MusicCreateParams> {
    // Example: a page opened on lyrics with renew data gives it to the lyrics tab. A first plain
    // tap on the prompt tab builds that one empty, but an example of type "inspiration" sets
    // exampleTab and so hands it over.
    if (tab == openingTab_ || s.exampleTab == tab) return s.renewData;
    return std::nullopt;
  };
  if (index == kMusicPromptTab && !promptTab_) {
    promptTab_ = new AiMusicCreatePromptTab(logic_->moduleInfoForTab(kMusicPromptTab), renewFor(kMusicPromptTab), pages_);
  }
  if (index == kMusicLyricsTab && !lyricsTab_) {
    lyricsTab_ = new AiMusicCreateLyricsTab(logic_->moduleInfoForTab(kMusicLyricsTab), renewFor(kMusicLyricsTab), pages_);
  }
  slider_->show(index);
}

double AiMusicCreatePage::tabPosition() const { return slider_->position(); }

void AiMusicCreatePage::placeTabs() {
  if (slider_) slider_->place();
}

void AiMusicCreatePage::openExamples() {
  const ModuleInfo module = logic_->moduleInfoForTab();
  log("AI 音乐 示例: ", module.toJson());
  openMusicExamples(QPointer<AiMusicCreatePage>(this), module);
}

void AiMusicCreatePage::takeExampleResult(const QVariant& result) {
  if (!result.isValid() || result.isNull()) return;
  // A result that is not a map turns into an empty one, so the value is invalid and fails the type
  // check below. Only JSON text gets through, unlike the route argument, which has to be a map.
  const QVariant renew = result.toMap().value(QStringLiteral("renew_data"));
  if (renew.metaType() != QMetaType::fromType<QString>()) return;
  logic_->applyExampleResult(renew.toString());
}

void AiMusicCreatePage::layoutBody() {
  if (!appBar_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  // With a window shorter than the bar, say 40 high under a bar of 56, the pages get height 0
  // instead of -16.
  pages_->setGeometry(0, barH, width(), std::max(0, height() - barH));
  placeTabs();
}

void AiMusicCreatePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void AiMusicCreatePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kMusicPageColour));
}

void installMusicCreatePage() {
  setRoutePage(QStringLiteral("/aiMusicCreate"),
               [](const RouteArgs& args) -> Page* { return new AiMusicCreatePage(args); });
}

namespace {

// The shell cannot name the music screens, so the page gives its route when the application
// library loads.
const bool kMusicCreateInstalled = [] {
  // Runs during static initialisation, so setRoutePage must not rely on globals of other source
  // files having been constructed already.
  installMusicCreatePage();
  return true;
}();

}  // namespace
