/*
 * Builds the page that holds a two-way switch above two tabs, and registers it for its route when
 * the library loads. Control runs both ways: a turn of the switch reaches onTabChanged, which
 * moves the page controller, builds the tab if needed and moves the slider, while the logic can
 * turn the switch through the handler bound to switchKey. The opening index is read once, before
 * any widget exists, and seeds the switch, the slider and the first tab.
 */
#include "app/features/lipsync_dance/ai_video_show_page.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <algorithm>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/ai_video_show_logic.h"
#include "app/features/lipsync_dance/custom_dance_tab.h"
#include "app/features/lipsync_dance/dance_template_tab.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/state/module_kind.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/lists/tab_slider.h"

namespace {

constexpr double kDanceShowBandSu = 126;
constexpr double kDanceShowSwitchSu = 300;

// A tab's own module record: every field at its default but the tab's type and the page's
// `from`.
ModuleInfo danceShowTabModule(const ModuleKind& kind, const std::optional<ModuleInfo>& page) {
  ModuleInfo m;
  m.type = kind.key();
  m.from = page ? page->from : QString();
  return m;
}

}  // namespace

AiVideoShowPage::AiVideoShowPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) {
    // This handler is in place before buildUi has run, so switch_ can still be null here.
    update();
    if (switch_) switch_->update();
  });
  // The order matters: readOpening needs the logic, and buildUi hands opening_ to the switch and
  // the slider as it makes them.
  logic_ = putLogic(std::make_shared<AiVideoShowLogic>());
  opening_ = logic_->readOpening(routeArgs());
  buildUi();
}

// Called here because once the base destructor runs, a virtual call no longer reaches this class's
// onDispose.
AiVideoShowPage::~AiVideoShowPage() { dispose(); }

void AiVideoShowPage::onDispose() {
  // Drops the handler buildUi bound, since the logic is shared and can outlive the switch.
  if (logic_) logic_->state.switchKey->unbind();
}

void AiVideoShowPage::buildUi() {
  std::weak_ptr<AiVideoShowLogic> weak = logic_;
  examples_ = new DemoAppBarButton([weak] {
    if (auto l = weak.lock()) l->openExamples();
  });
  AppBarOptions bar;
  bar.title = tr_("aivideo_videoshow_appbar_title");
  bar.actions = {examples_};
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  band_ = new QWidget(this);
  const QList<SwitchOption> options{{0, tr_("aivideo_videoshow_switch_template")},
                                    {1, tr_("aivideo_videoshow_switch_pro")}};
  // The switch is two options and their paddings wide.
  const double item = su(kDanceShowSwitchSu / 2 - 4);
  // Half of 300 less 4 is 146 units an option, which leaves 8 of the 300 for the paddings.
  switch_ = new SegmentedSwitch(opening_, [this](int i) { onTabChanged(i); }, options, item, band_);
  QPointer<SegmentedSwitch> key(switch_);
  logic_->state.switchKey->bind([key](int i) {
    if (key) key->switchTo(i);
  });

  pages_ = new QWidget(this);
  // The slider asks for a tab by index and gets null for one that has not been built yet.
  slider_ = std::make_unique<TabSlider>(pages_, 2, kDanceShowSlideMs, opening_, [this](int i) -> QWidget* {
    return i == 0 ? static_cast<QWidget*>(templateTab_) : static_cast<QWidget*>(customTab_);
  });
  // Runs after the slider is made, so that the new tab is placed at once; layoutBody comes last
  // because it uses every widget made above.
  ensureTab(opening_);
  layoutBody();
}

QWidget* AiVideoShowPage::ensureTab(int index) {
  const AiVideoShowState& s = logic_->state;
  if (index == 0 && !templateTab_) {
    templateTab_ = new DanceTemplateTab(danceShowTabModule(ModuleKind::video_dance, s.moduleInfo), pages_);
    // Qt keeps a child hidden when it is added to a parent already on screen, so it has to be
    // shown explicitly.
    templateTab_->show();
  } else if (index == 1 && !customTab_) {
    // Only a page that opened on this tab hands it its repeat record; a later example comes
    // through the tab's controller.
    std::optional<CustomDanceSubmit> renew = opening_ == 1 ? s.renewData : std::nullopt;
    customTab_ = new CustomDanceTab(danceShowTabModule(ModuleKind::video_dance_pro, s.moduleInfo), std::move(renew),
                                    pages_);
    customTab_->show();
  }
  // Placing again gives a tab built just now its geometry.
  if (slider_) slider_->place();
  return index == 0 ? static_cast<QWidget*>(templateTab_) : static_cast<QWidget*>(customTab_);
}

double AiVideoShowPage::position() const { return slider_ ? slider_->position() : 0; }

void AiVideoShowPage::onTabChanged(int index) {
  log("AiVideoShow page position ", index);
  // An index out of range goes to the nearest tab: 5 becomes 1 and -1 becomes 0. The log line
  // above keeps the raw value.
  index = std::clamp(index, 0, 1);
  logic_->state.pageController->jumpToPage(index);
  // The tab must exist before the slider moves, or there would be no widget to bring into view.
  ensureTab(index);
  if (firstChange_) {
    firstChange_ = false;
    slider_->jumpTo(index);
  } else {
    slider_->show(index);
    logic_->update();
  }
}

void AiVideoShowPage::layoutBody() {
  // A resize can arrive before buildUi has made the widgets.
  if (!appBar_) return;
  int y = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), y);
  const int bandH = suRounded(kDanceShowBandSu);
  band_->setGeometry(0, y, width(), bandH);
  const QSize hint = switch_->sizeHint();
  const int w = hint.isValid() && hint.width() > 0 ? hint.width() : suPx(kDanceShowSwitchSu);
  const int h = std::min(bandH, hint.isValid() && hint.height() > 0 ? hint.height() : suPx(78));
  switch_->setGeometry((width() - w) / 2, (bandH - h) / 2, w, h);
  y += bandH;
  // A window shorter than the bar and the band together gives the pages height 0, not a negative
  // one.
  pages_->setGeometry(0, y, width(), std::max(0, height() - y));
  slider_->place();
}

void AiVideoShowPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void AiVideoShowPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installVideoShowPage() {
  setRoutePage(QStringLiteral("/aiVideoShow"),
               [](const RouteArgs& args) -> Page* { return new AiVideoShowPage(args); });
}

namespace {

// The shell cannot name the dance show, so the page gives its route when the library loads.
const bool kVideoShowInstalled = [] {
  installVideoShowPage();
  return true;
}();

}  // namespace
