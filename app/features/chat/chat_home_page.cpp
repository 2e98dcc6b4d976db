/*
 * Builds the chat tab's page: an app bar with two tabs and two action buttons over a stack that
 * holds the main chat and the bots list. The constructor sets up the controller's tabs before the
 * widgets, because the tab bar is handed its tab controller, and then subscribes render() to the
 * state it draws from. A tab tap goes out as a bus event, comes back through AiLiaotianLogic and
 * its page controller, and render() finally turns the stack. The platform button opens a separate
 * overlay dialog with a link to copy.
 */
#include "app/features/chat/chat_home_page.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/backend/backend_hooks.h"
#include "app/core/animation.h"
#include "app/core/category_tabs.h"
#include "app/core/dialog_widths.h"
#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/bots_page.h"
#include "app/features/chat/chat_home_logic.h"
#include "app/features/chat/chat_page.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_logic.h"
#include "app/shell/nav_page.h"
#include "app/shell/route_name_page.h"
#include "app/state/app_state.h"
#include "app/state/events.h"
#include "app/widgets/animation/dialog_slide_transition.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/quick_access.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/tab_page_view.h"

namespace {

constexpr ColorPair kHomeBackground{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr ColorPair kHomeBarBackground{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kDialogPanel{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr ColorPair kDialogDesc{argb(0xFF555555), argb(0xFFEEEEEE)};
constexpr ColorPair kLinkField{argb(0xFFFFFFFF), argb(0xFF3D3D3D)};
constexpr ColorPair kLinkBorder{argb(0xFFDDDDDD), argb(0xFF3D3D3D)};
constexpr ColorPair kCopyTips{argb(0xFFAAAAAA), argb(0xFF888888)};
constexpr QRgb kAccentBlue = 0xFF1973F9;
constexpr int kDialogAnimationMs = 200;
// 210 of 255, so the mask is about 82 % black.
constexpr int kDialogMaskAlpha = 210;

QFont homeFont(double size, QFont::Weight weight = QFont::Normal) {
  QFont f(QStringLiteral("PingFang SC"));
  // Qt accepts only pixel sizes above 0, so a very small scale still gives 1.
  f.setPixelSize(std::max(1, int(std::lround(sp(size)))));
  f.setWeight(weight);
  return f;
}

// A tap area drawn by a function.
class HomeActionButton : public QAbstractButton {
 public:
  using Paint = std::function<void(QPainter&, const QRect&)>;
  explicit HomeActionButton(Paint paint, QWidget* parent = nullptr) : QAbstractButton(parent), paint_(std::move(paint)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The painter function runs at each repaint, so colours and pictures it picks inside follow a
  // theme or scale change without a new button.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (paint_) paint_(p, rect());
  }

 private:
  Paint paint_;
};

// The platform dialog's content: the close button over the panel with the link and its copy
// button.
class PlatformLinkDialog : public QWidget {
 public:
  explicit PlatformLinkDialog(QString text, QWidget* parent = nullptr) : QWidget(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("platform_link_dialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    close_ = new HomeActionButton([](QPainter& p, const QRect& r) {
      QColor grey(0x99, 0x99, 0x99);
      p.setOpacity(0.7);
      // The diameter gives up one pen width, because half of the stroke lies outside the ellipse
      // on either side and would be cut off at the widget's edge.
      const double d = std::min(r.width(), r.height()) - su(3);
      const QRectF c(r.center().x() - d / 2 + 0.5, r.center().y() - d / 2 + 0.5, d, d);
      p.setPen(QPen(grey, std::max(1.0, su(3))));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c);
      // The cross keeps 30 % of the diameter free at each end: in a circle 50 wide its strokes run
      // from 15 to 35.
      const double m = d * 0.3;
      p.drawLine(QPointF(c.left() + m, c.top() + m), QPointF(c.right() - m, c.bottom() - m));
      p.drawLine(QPointF(c.right() - m, c.top() + m), QPointF(c.left() + m, c.bottom() - m));
    }, this);
    close_->setObjectName(QStringLiteral("platform_close"));
    QObject::connect(close_, &QAbstractButton::clicked, this, [this] { OverlayHost::closeOverlayOf(this); });
    copy_ = new HomeActionButton([](QPainter& p, const QRect& r) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(kAccentBlue));
      p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
      p.setPen(Qt::white);
      p.setFont(homeFont(32, QFont::DemiBold));
      p.drawText(r, Qt::AlignCenter, tr_("dialog_platform_btn_copy"));
    }, this);
    copy_->setObjectName(QStringLiteral("platform_copy"));
    QObject::connect(copy_, &QAbstractButton::clicked, this, [this] {
      QPointer<PlatformLinkDialog> self(this);
      copyPlatformLink(text_, [self] {
        if (self) OverlayHost::closeOverlayOf(self);
      });
    });
  }

  QAbstractButton* closeButton() const { return close_; }
  QAbstractButton* copyButton() const { return copy_; }
  const QString& text() const { return text_; }

  // As wide as the capped page width of `window`, 480 units high.
  static QSize sizeFor(const QWidget* window) {
    // The width comes from the window in pixels, with 750 standing in when there is none; only the
    // height is in scaled units.
    const double capped = pageWidthCapped(window ? window->width() : 750);
    return QSize(std::max(1, int(std::lround(capped))), suPx(480));
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int d = suPx(60);
    close_->setGeometry(width() - d, 0, d, d);
    const QRectF field = linkField();
    // The copy button covers the right end of the link field. Its 184 units are also taken off the
    // text box in paintEvent, so change both together or the link runs under the button.
    const int cw = std::max(suPx(184), 1);
    copy_->setGeometry(int(std::lround(field.right())) - cw, int(std::lround(field.top())), cw,
                       int(std::lround(field.height())));
  }

  // QWidget ignores a press by default, which passes it on to the parent; accepting it keeps a tap
  // on the panel from reaching what lies behind it in the overlay.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF panel = panelRect();
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kDialogPanel));
    p.drawRoundedRect(panel, su(40), su(40));
    const double inner = panel.width() - su(2 * 40);
    double y = panel.top() + su(48);
    p.setPen(pickThemeColor(colorBodyText));
    p.setFont(homeFont(36, QFont::DemiBold));
    // The title and description heights are measured from the fonts here and once more in
    // linkField(); fonts and gaps must match there, or the field drifts from the text above it.
    const double titleH = QFontMetricsF(p.font()).height();
    p.drawText(QRectF(panel.left(), y, panel.width(), titleH), Qt::AlignCenter, tr_("dialog_platform_title"));
    y += titleH + su(24);
    p.setFont(homeFont(30));
    p.setPen(pickThemeColor(kDialogDesc));
    const double descH = QFontMetricsF(p.font()).height();
    p.drawText(QRectF(panel.left() + su(40), y, inner, descH), Qt::AlignLeft | Qt::AlignVCenter,
               tr_("dialog_platform_desc"));
    const QRectF field = linkField();
    p.setPen(QPen(pickThemeColor(kLinkBorder), std::max(1.0, su(2))));
    p.setBrush(pickThemeColor(kLinkField));
    p.drawRoundedRect(field, field.height() / 2, field.height() / 2);
    p.setPen(pickThemeColor(colorBodyText));
    p.setFont(homeFont(32));
    // Leaves 30 units before the text, and the button's 184 and a gap of 10 after it: a field of
    // 496 units has 272 for the link. A longer link is shortened in the middle, so its start and
    // end stay readable.
    const QRectF textBox(field.left() + su(30), field.top(), field.width() - su(30) - su(184) - su(10), field.height());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(text_, Qt::ElideMiddle, textBox.width()));
    p.setFont(homeFont(24));
    p.setPen(pickThemeColor(kCopyTips));
    const double tipsY = field.bottom() + su(24);
    p.drawText(QRectF(panel.left() + su(40), tipsY, inner, QFontMetricsF(p.font()).height()),
               Qt::AlignLeft | Qt::AlignVCenter, tr_("dialog_platform_copy_tips"));
  }

 private:
  QRectF panelRect() const {
    const double w = std::max(1.0, width() - su(64));
    // Starts 60 units down, which leaves the row above the panel to the close button. 60 + 406 =
    // 466 of the dialog's 480 units are used.
    return QRectF((width() - w) / 2, su(60), w, su(406));
  }
  QRectF linkField() const {
    const QRectF panel = panelRect();
    // At a width of 750 units the panel is 686 and the field 496, centred with 95 on either side;
    // on a narrow panel the field shrinks to keep 30 at each side.
    const double w = std::min(su(496), panel.width() - su(2 * 30));
    // Repeats the vertical steps of paintEvent: if the title were 50 units high and the
    // description 42, the field would begin 48 + 50 + 24 + 42 + 48 = 212 below the panel's top.
    const double top = panel.top() + su(48) + QFontMetricsF(homeFont(36, QFont::DemiBold)).height() + su(24) +
                       QFontMetricsF(homeFont(30)).height() + su(48);
    return QRectF(panel.left() + (panel.width() - w) / 2, top, w, su(84));
  }

  QString text_;
  QAbstractButton* close_;
  QAbstractButton* copy_;
};

}  // namespace

void copyPlatformLink(const QString& text, const std::function<void()>& close) {
  // `text` may refer to the string inside the dialog that `close` takes down, so it is read before
  // `close` runs.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  // The dialog goes at once; the toast follows the finished copy.
  if (close) close();
  hooks::showToast(tr_("global_action_success_copy"));
}

// The text is taken by value because the coroutine outlives the call that started it. It ends once
// the overlay has delivered its result, whichever way the dialog was closed.
Task<> showPlatformLinkDialog(QString text) {
  OverlayHost* host = overlayHost();
  if (!host) {
    log("showPlatformLinkDialog error no overlay host");
    co_return;
  }
  // Shared between the transition and this coroutine, which still needs it after the overlay's
  // result to play the slide backwards. Slide and fade both last kDialogAnimationMs.
  auto animation = std::make_shared<AnimationController>(kDialogAnimationMs);
  auto* dialog = new PlatformLinkDialog(text);
  auto* slide = new DialogSlideTransition(animation, dialog);
  const QSize size = PlatformLinkDialog::sizeFor(host->window());
  slide->setFixedSize(size);
  OverlayOptions options;
  options.maskColor = QColor(0, 0, 0, kDialogMaskAlpha);
  options.closeOthers = true;
  options.modal = true;
  options.fadeInMs = kDialogAnimationMs;
  options.fadeOutMs = kDialogAnimationMs;
  const Overlay overlay = host->open(slide, options);
  animation->forward();
  co_await overlay.result();
  animation->reverse();
}

// ---- ChatHomePage

ChatHomePage::ChatHomePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AiLiaotianLogic>());
  // The module the frame's jump carried (a tab body has no route arguments of its own).
  std::optional<ModuleInfo> module;
  // The page's own arguments come first and the frame's jump data is asked only when they hold no
  // module. A malformed record throws, leaves `module` empty and so opens the main chat.
  try {
    module = moduleInfoFrom(routeArgs().value(QStringLiteral("module_info")));
    if (!module)
      if (auto dex = registry().tryFind<DexLogic>(); dex && dex->jumpData())
        module = moduleInfoFrom(dex->jumpData()->value(QStringLiteral("module_info")));
  } catch (const std::exception& e) {
    log("ChatHomePage initState error ", e.what());
  }
  if (module) logic_->state.moduleInfo = module;
  const int initial = AiLiaotianLogic::initialTabFor(module);
  log("ChatHomePage initState ", initial == AiLiaotianLogic::kBotsTab);
  // Has to precede buildUi(), which passes the tab controller to the tab bar, and the observers
  // below, which dereference the page controller.
  logic_->setupTabs(initial);
  buildUi();
  // The observers come after buildUi() because render() and the strip's update use widgets that
  // are created there.
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.firstTabShown.observe(this, [this] { render(); });
  logic_->state.pageController->page.observe(this, [this] { render(); });
  logic_->state.quickButtons.observe(this, [this] { strip_->setModules(logic_->state.quickButtons.get()); });
  Units::observe(this, [this] { render(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); },
                                   QStringLiteral("ChatHomePage theme"));
  render();
  // Not waited for: the fetched buttons reach the strip through the quickButtons observer, which
  // is why that is registered first.
  logic_->fetchButtons();
}

// Called while the object is still a ChatHomePage, since a virtual call from the base destructor
// would no longer reach the onDispose() below.
ChatHomePage::~ChatHomePage() { dispose(); }

void ChatHomePage::buildUi() {
  setAutoFillBackground(false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  tabBar_ = new TabBarView();
  tabBar_->setObjectName(QStringLiteral("chat_home_tabs"));
  tabBar_->setFont(homeFont(34, QFont::DemiBold));
  TabBarStyle style;
  style.fontSize = 34;
  style.selectedFontSize = 34;
  style.weight = QFont::DemiBold;
  style.selectedWeight = QFont::DemiBold;
  style.text = ColorPair{argb(0xFF999999), argb(0xFF888888)};
  style.selectedText = colorBodyText;
  style.indicator = ColorPair{argb(kAccentBlue), argb(kAccentBlue)};
  style.indicatorWidth = 0;
  style.indicatorHeight = 10;
  style.indicatorBottom = 28;
  style.indicatorFades = true;
  style.indicatorBehind = true;
  style.tabPadding = 40;
  style.tabPaddingEnd = 20;
  style.indicatorEndInsetPx = 4;
  tabBar_->setStyle(style);
  QStringList titles;
  // The titles come from the list whose size gave the tab controller its length, so the two counts
  // agree.
  for (const ChatHomeTab& t : std::as_const(logic_->state.tabs)) titles << t.title;
  tabBar_->setTabs(titles, logic_->state.tabController);
  // The tap does not move the tabs itself. It fires the event that AiLiaotianLogic subscribed to
  // in onInit, so a tap and a jump from elsewhere take the same path through switchTab.
  tabBar_->onTap(this, [](int index) {
    haptic();
    appEventBus().fire(ChatHomeTabEvent{index});
  });

  auto* actions = new QWidget();
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  platformButton_ = new HomeActionButton([](QPainter& p, const QRect& r) {
    // Within the 62 by 50 box the picture (41 square) sits bottom left and the badge (36 by 25)
    // top right. They overlap by 15 units across and 16 down, and the badge is drawn last to lie
    // on top.
    const QSizeF box(su(62), su(50));
    const QRectF b(r.center().x() - box.width() / 2, r.center().y() - box.height() / 2, box.width(), box.height());
    const QSize pic(suPx(41), suPx(41));
    p.drawPixmap(QPointF(b.left(), b.bottom() - pic.height()),
                 builtinPicture(QStringLiteral("chat_home_platform"), pic, pickThemeColor(colorBodyText)));
    const QSize badge(suPx(36), suPx(25));
    p.drawPixmap(QPointF(b.right() - badge.width(), b.top()),
                 builtinPicture(QStringLiteral("chat_home_platform_badge"), badge));
  });
  platformButton_->setObjectName(QStringLiteral("chat_home_platform"));
  connect(platformButton_, &QAbstractButton::clicked, this, [this] { onPlatformTap(); });
  settingsButton_ = new HomeActionButton([](QPainter& p, const QRect& r) {
    const QSize pic(suPx(40), suPx(40));
    p.drawPixmap(QPointF(r.center().x() - pic.width() / 2.0, r.center().y() - pic.height() / 2.0),
                 builtinPicture(QStringLiteral("chat_home_settings"), pic, pickThemeColor(colorBodyText)));
  });
  settingsButton_->setObjectName(QStringLiteral("chat_home_settings"));
  connect(settingsButton_, &QAbstractButton::clicked, this, [this] { onSettingsTap(); });
  row->addWidget(platformButton_);
  row->addWidget(settingsButton_);
  auto* gap = new QWidget();
  // render() finds this spacer and the actions row by their object names to size them, so a name
  // changed here must be changed there too.
  gap->setObjectName(QStringLiteral("chat_home_actions_gap"));
  row->addWidget(gap);
  actions->setObjectName(QStringLiteral("chat_home_actions"));

  AppBarOptions bar;
  bar.leading = tabBar_;
  bar.leadingWidth = kTabBarWidth;
  bar.actions = {actions};
  bar.background = kHomeBarBackground;
  appBar_ = new AppBar(bar);
  column->addWidget(appBar_);

  // Only the page controller moves between the bodies: they take no swipes.
  stack_ = new QStackedWidget(this);
  chatBody_ = new QWidget();
  chatBody_->setObjectName(QStringLiteral("chat_home_chat_body"));
  auto* chatColumn = new QVBoxLayout(chatBody_);
  chatColumn->setContentsMargins(0, 0, 0, 0);
  strip_ = new QuickAccess();
  strip_->setObjectName(QStringLiteral("chat_home_quick_strip"));
  // Without a chat page the body still gets the quick strip, because the cast below then yields
  // null and the strip goes into the column.
  if (Page* chat = buildMainChat()) {
    chatPage_ = chat;
    chatColumn->addWidget(chat);
  }
  // The strip goes into the chat's own slot between its list and its input area; a chat the
  // route table built otherwise gets it below.
  if (auto* chat = dynamic_cast<ChatPage*>(chatPage_.data()))
    chat->setAboveInput(strip_);
  else
    chatColumn->addWidget(strip_);
  // The order of the two bodies is the order of the tabs: render() uses the page controller's
  // index directly, so the chat must be 0 (kMainChatTab) and the bots list 1 (kBotsTab).
  stack_->addWidget(chatBody_);
  {
    // Ties what the bots page registers while it is built to this page's route. The braces end the
    // scope at once, so later registrations are not affected.
    Registry::RouteScope scope(routeId(), RouteArgs());
    bots_ = new BotsPage();
  }
  stack_->addWidget(bots_);
  column->addWidget(stack_, 1);
}

// Builds the chat through the route table, with the main bot's record and isMain as its arguments.
// A missing route or a builder that throws gives null, and the rest of the page still comes up.
Page* ChatHomePage::buildMainChat() {
  const RouteSpec* spec = appRoutes().find(QStringLiteral("/chat"));
  if (!spec || !spec->build) return nullptr;
  const RouteArgs args{{QStringLiteral("bot_info"), logic_->state.mainBot.toJson().toVariantMap()},
                       {QStringLiteral("isMain"), true}};
  try {
    // The chat's controllers go with the route this page belongs to.
    Registry::RouteScope scope(routeId(), args);
    return spec->build(args);
  } catch (const std::exception& e) {
    log("ChatHomePage build /chat error ", e.what());
  }
  return nullptr;
}

int ChatHomePage::shownBody() const { return stack_ ? stack_->currentIndex() : -1; }

// Brings the widgets in line with the current state, theme and scale. It keeps nothing between
// calls, so it can run at any time after buildUi() and as often as its observers fire.
void ChatHomePage::render() {
  if (isDisposed()) return;
  const AiLiaotianState& s = logic_->state;
  fillWithThemeColour(this, kHomeBackground);
  const bool chatShown = s.firstTabShown.get();
  settingsButton_->setVisible(chatShown);
  settingsButton_->setFixedSize(suPx(kSettingsButtonWidth), suPx(88));
  // The links are read anew at each render, so the button appears or goes with the next one after
  // they change.
  platformButton_->setVisible(!profileLinks().other_platform2.isEmpty());
  platformButton_->setFixedSize(suPx(kPlatformButtonWidth), suPx(88));
  if (QWidget* gap = appBar_->findChild<QWidget*>(QStringLiteral("chat_home_actions_gap")))
    gap->setFixedSize(suPx(kActionsGap), 1);
  appBar_->setElevation(chatShown ? kChatElevation : kBotsElevation);
  // Hiding a button or changing the scale alters the row's width. The row has to drop its cached
  // layout and resize before the app bar lays itself out, or the bar would work with the old
  // width.
  if (QWidget* actions = appBar_->findChild<QWidget*>(QStringLiteral("chat_home_actions"))) {
    actions->layout()->invalidate();
    actions->adjustSize();
  }
  appBar_->relayout();
  // Keeps the index inside the stack, 0 to 1 with its two bodies. The stack is touched only when
  // the body really changes.
  const int page = std::clamp(s.pageController->page.get(), 0, stack_->count() - 1);
  if (stack_->currentIndex() != page) stack_->setCurrentIndex(page);
  update();
}

void ChatHomePage::onSettingsTap() {
  haptic();
  logic_->openSettings();
}

void ChatHomePage::onPlatformTap() {
  const QString link = profileLinks().other_platform2;
  if (link.isEmpty()) return;
  std::weak_ptr<AiLiaotianLogic> weak = logic_;
  // The pointer and the link are parameters, not captures: the lambda object is gone at the end of
  // this statement, while parameters live on in the coroutine's frame across its waits. The
  // controller is held weakly until the coroutine starts; if it has gone, the dialog opens without
  // the wait.
  [](std::weak_ptr<AiLiaotianLogic> weak, QString link) -> Task<> {
    if (auto logic = weak.lock()) co_await logic->unfocusAndWait();
    co_await showPlatformLinkDialog(link);
  }(weak, link);
}

void ChatHomePage::onDispose() {
  // This page built both inner pages itself, so it passes its own disposal on to them. The chat
  // may be null when its route could not be built.
  if (chatPage_) chatPage_->dispose();
  if (bots_) bots_->dispose();
}

void installChatHomePage() {
  // The page is made without route arguments, so its constructor falls back on the frame's jump
  // data for the module.
  setTabBodyFactory(kChatTabIndex, [](int) -> QWidget* { return new ChatHomePage(); });
}

namespace {

// The shell cannot name the chat screens, so the chat home takes its tab when the application
// library loads.
const bool kChatHomeInstalled = [] {
  // Runs during static initialisation, possibly before a QApplication exists, so it only hands
  // over a factory; the widgets are created when that is called.
  installChatHomePage();
  return true;
}();

}  // namespace
