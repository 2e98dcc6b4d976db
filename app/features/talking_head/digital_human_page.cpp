/*
 * Hosts two create pages side by side under a switch in the app bar and slides between them. A
 * switch change sets current_ and animates slide_, and placeTabs() derives both tab positions from
 * that single value. Examples take the other direction: openExamples() awaits the answer of
 * another route and gives its settings to the logic, which moves the switch through a callback set
 * here. A static initializer registers the page for its route.
 */
#include "app/features/talking_head/digital_human_page.h"

#include <QtCore/QJsonObject>
#include <QtCore/QVariantMap>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include "app/core/animation.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/talking_head/digital_human_logic.h"
#include "app/features/talking_head/oral_create_image_page.h"
#include "app/features/talking_head/oral_create_video_page.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/state/module_kind.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/controls/toggle_switch.h"

namespace {

constexpr double kDigitalHumanSwitchSu = 352;
constexpr double kDigitalHumanExamplesSu = 180;

// The tab a module's kind opens on the entry; the video tab for any other kind.
RouteArgs digitalHumanTabArgs(const ModuleInfo& module, const std::optional<QJsonObject>& renew) {
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  // Without repeat data the key is left out altogether instead of being sent empty.
  if (renew) args.insert(QStringLiteral("renew_data"), QVariant::fromValue(*renew));
  return args;
}

}  // namespace

DigitalHumanPage::DigitalHumanPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  auto fresh = std::make_shared<DigitalHumanLogic>();
  // Read before the rest is built, because the start tab and the repeat data decide the switch
  // position, the pager position and the tabs' arguments.
  fresh->readRouteArgs(routeArgs());
  logic_ = putLogic(fresh);
  current_ = logic_->state.startTab;
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); });

  const DigitalHumanState& s = logic_->state;
  switch_ = new ToggleSwitch(current_, [this](int i) { onSwitch(i); },
                             {SwitchOption{0, s.videoModule.title}, SwitchOption{1, s.imageModule.title}},
                             su(kDigitalHumanSwitchSu) / 2);
  switch_->setObjectName(QStringLiteral("digital_human_switch"));
  examples_ = new DemoAppBarButton([this] { openExamples(); }, su(kDigitalHumanExamplesSu));
  // The bar sizes its title by its size hint, which the fixed-size switch alone lacks.
  auto* title = new QWidget;
  auto* titleRow = new QHBoxLayout(title);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->addWidget(switch_);
  AppBarOptions bar;
  bar.titleView = title;
  bar.actions = {examples_};
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  pager_ = new QWidget(this);
  pager_->setObjectName(QStringLiteral("digital_human_pager"));
  const std::optional<QJsonObject> none;
  // Only the tab the page starts on receives the repeat data. With startTab 1 the image tab gets
  // it and the video tab gets none.
  tabs_[0] = new OralCreateVideoPage(digitalHumanTabArgs(s.videoModule, s.startTab == 0 ? s.renewData : none), pager_);
  tabs_[1] = new OralCreateImagePage(digitalHumanTabArgs(s.imageModule, s.startTab == 1 ? s.renewData : none), pager_);

  slide_ = std::make_unique<AnimationController>(kSwitchMs);
  // Starting at the tab's own index shows that tab in place, without a slide from the other one.
  slide_->setValue(current_);
  slide_->onValue(ownedControllers(), [this] { placeTabs(); });

  std::weak_ptr<DigitalHumanLogic> weak = logic_;
  QPointer<DigitalHumanPage> page(this);
  // The logic is shared and can outlive the page, so the callback holds a guarded pointer and does
  // nothing once the page is gone.
  logic_->moveSwitch = [page](int i) {
    if (page) page->switch_->switchTo(i);
  };
}

DigitalHumanPage::~DigitalHumanPage() { dispose(); }

double DigitalHumanPage::pagerPosition() const { return slide_->value(); }

void DigitalHumanPage::onSwitch(int index) {
  current_ = index;
  slide_->animateTo(index, kSwitchMs, Curve::cubic(0.25, 0.1, 0.25, 1.0));
}

Task<> DigitalHumanPage::openExamples() {
  QPointer<DigitalHumanPage> page(this);
  // Copied before the await: current_ may change while the list is open, but the answer belongs to
  // the module it was opened for.
  const ModuleInfo module = logic_->state.module(current_);
  std::weak_ptr<DigitalHumanLogic> weak = logic_;
  Router* router = installedRouter();
  if (!router) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  const QVariant answer = co_await router->toNamed(QStringLiteral("/inspireList"), args);
  log(QStringLiteral("数字人 示例返回: "), module.type, ", ", answer);
  // The page itself may be gone after the await, so from here on only locals and the weakly held
  // logic are used, no member.
  auto logic = weak.lock();
  if (!logic) co_return;
  QVariant renew;
  if (answer.metaType() == QMetaType::fromType<QVariantMap>()) renew = answer.toMap().value(QStringLiteral("renew_data"));
  else if (answer.metaType() == QMetaType::fromType<QJsonObject>()) renew = answer.value<QJsonObject>().value(QStringLiteral("renew_data")).toVariant();
  // toString() gives an empty string for a nested map, so settings have to arrive as text to go
  // further.
  if (!renew.isValid() || renew.isNull() || renew.toString().isEmpty()) co_return;
  logic->applyExample(module.type, renew.toString());
}

void DigitalHumanPage::placeTabs() {
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  // A page shorter than its bar would give a negative height, so it is held at 0.
  pager_->setGeometry(0, barH, width(), std::max(0, height() - barH));
  const double pos = slide_->value();
  for (int i = 0; i < 2; ++i) {
    // Each tab is offset by its distance from the slide position. At a width of 400 and position
    // 0.25, tab 0 lies at -100 and tab 1 at 300; at a whole position exactly one tab is visible.
    tabs_[i]->setGeometry(qRound((i - pos) * pager_->width()), 0, pager_->width(), pager_->height());
    // Off-screen tabs stay alive but out of the way of the focus chain.
    tabs_[i]->setVisible(std::abs(i - pos) < 1.0);
  }
}

void DigitalHumanPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // The bar and the pager are not in a layout, so a new size reaches them only through this call.
  placeTabs();
}

void DigitalHumanPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installDigitalHumanPage() {
  setRoutePage(QStringLiteral("/aiVideoOralCreate"), [](const RouteArgs& args) -> Page* { return new DigitalHumanPage(args); });
}

namespace {

// The constant exists for its initializer, which registers the route during static initialization
// without a call from elsewhere.
const bool kDigitalHumanInstalled = [] {
  installDigitalHumanPage();
  return true;
}();

}  // namespace
