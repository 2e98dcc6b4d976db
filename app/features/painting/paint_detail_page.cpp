/*
 * Shows one painting work and turns clicks into calls on its logic. The constructor gets the
 * logic, subscribes to it, builds the widgets once and then calls render, which writes the current
 * state into them. Every later logic update or resize goes through render again, while the ticking
 * time takes a shorter path straight to the picture area. Renew, video and HD open other pages
 * with data from the state; save and delete are handed to the logic. The page registers its own
 * route when the program loads.
 */
#include "app/features/painting/paint_detail_page.h"

#include <QtCore/QJsonObject>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <exception>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/painting/paint_detail_logic.h"
#include "app/features/painting/paint_detail_parts.h"
#include "app/features/works/module_jumps.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/dialogs/confirm_dialog.h"

using paint_detail::ActionButton;
using paint_detail::PictureArea;
using paint_detail::PromptBox;

namespace {

// Upper limit of the content width, in su units. pictureBoxSize and render both apply it, so the
// picture and the margins agree.
constexpr double kMaxContentUnits = 1024;

std::optional<PaintWorksInfo> artinfoOf(const RouteArgs& args) {
  return routeArgOrLogged<PaintWorksInfo>(args, QStringLiteral("artinfo"), "AiPaintDetail page artInfo");
}

std::optional<QString> fromOf(const RouteArgs& args) {
  return routeArgOrLogged<QString>(args, QStringLiteral("from"), "AiPaintDetail page from");
}

// Opens the painting home with a module and renew data; `onReturn` runs when it closes.
Task<> openPaintCreate(ModuleInfo module, std::optional<QJsonObject> renewData,
                       std::function<void()> onReturn) {
  // The parameters are taken by value, so the coroutine owns them for as long as the opened page
  // stays up, even if the detail page goes away.
  log("AI绘画 跳转");
  Router* r = installedRouter();
  // Without a router nothing opens, and onReturn is not called either.
  if (!r) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  // The key is always present; an invalid QVariant stands for no renew data.
  args.insert(QStringLiteral("renew_data"),
              renewData ? QVariant::fromValue(*renewData) : QVariant());
  const QString route = QStringLiteral("/paintCreate");
  co_await r->toNamed(route, args);
  if (onReturn) onReturn();
}

}  // namespace

// The order matters: render uses the widgets without null checks, so buildUi has to come first,
// and the closing render shows the state the logic already holds.
AiPaintDetailPage::AiPaintDetailPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  const std::optional<PaintWorksInfo> artinfo = artinfoOf(routeArgs());
  if (artinfo) log("AiPaintDetail page artInfo: ", artInfoForLog(*artinfo));
  // The tag is built from the work's id, or from an empty id when the route gave no work.
  const QString tag = paintDetailTag(artinfo ? artinfo->works_id : QString());
  logic_ = putLogic(std::make_shared<AiPaintDetailLogic>(artinfo, fromOf(routeArgs())), tag);
  logic_->onUpdate(this, [this] { render(); });
  // Goes past render, so a tick does not lay out the whole page. This observer is registered
  // before buildUi, hence the check on picture_.
  logic_->state.leftTime.observe(this, [this] {
    if (picture_) picture_->setLeftTime(logic_->state.leftTime.get());
  });
  // A repaint is enough for the page's own fill, since paintEvent picks the colour each time it
  // runs.
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); },
                                   QStringLiteral("AiPaintDetailPage"));
  buildUi();
  render();
}

AiPaintDetailPage::~AiPaintDetailPage() { dispose(); }

QAbstractButton* AiPaintDetailPage::deleteAction() const { return delete_; }

// Creates each widget once; sizes that depend on the window, visibility and texts are left to
// render. Widgets made here without a parent get one when they are added to a layout or set on the
// scroll area.
void AiPaintDetailPage::buildUi() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  delete_ = new AppBarTextAction(tr_("paint_detail_appbar_action"));
  QObject::connect(delete_, &QAbstractButton::clicked, this, [this] { confirmDelete(); });
  AppBarOptions bar;
  bar.title = tr_("aivideo_detail_appbar");
  bar.actions = {delete_};
  appBar_ = buildAppBar(bar);
  column->addWidget(appBar_);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Lets the body follow the viewport's width, so the prompt wraps to the window.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scrolled by the wheel and the keys; the native bar would stand out from the app's lists.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget();
  body->setAutoFillBackground(false);
  auto* content = new QVBoxLayout(body);
  content->setContentsMargins(0, int(su(20)), 0, 0);
  content->setSpacing(int(su(30)));
  picture_ = new PictureArea();
  content->addWidget(picture_, 0, Qt::AlignHCenter);
  prompt_ = new PromptBox();
  content->addWidget(prompt_);
  tip_ = new QLabel(tr_("chat_generate_by_ai_tips"));
  tip_->setAlignment(Qt::AlignCenter);
  content->addWidget(tip_);
  bottomSpace_ = new QWidget();
  content->addWidget(bottomSpace_);
  // Takes up the spare height, so short content stays at the top.
  content->addStretch(1);
  scroll_->setWidget(body);
  // The scroll area fills its widget by default: the page's own background shows instead.
  body->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);

  actionBar_ = new QWidget(this);
  auto* row = new QHBoxLayout(actionBar_);
  row->setSpacing(int(su(20)));
  // Both halves are the same, so the label is white in either theme.
  const ColorPair white{argb(0xFFFFFFFF), argb(0xFFFFFFFF)};
  renew_ = new ActionButton(tr_("aivideo_detail_btn_renew"), {accentGreenColor, accentGreenColor},
                            white);
  save_ = new ActionButton(tr_("aivideo_detail_btn_save"), {kPrimaryColor, kPrimaryColor}, white);
  video_ = new ActionButton(tr_("ai_tool_detail_btn_video"), paint_detail::kIconButtonFill,
                            colorBodyText, ActionButton::Icon::video);
  hd_ = new ActionButton(tr_("ai_tool_detail_btn_hd"), paint_detail::kIconButtonFill,
                         colorBodyText, ActionButton::Icon::hd);
  // Renew and save share the free width equally, while video and HD keep their own. A hidden
  // button takes no room, so save widens when renew is not offered.
  row->addWidget(renew_, 1);
  row->addWidget(save_, 1);
  row->addWidget(video_, 0);
  row->addWidget(hd_, 0);
  QObject::connect(renew_, &QAbstractButton::clicked, this, [this] {
    // The state is read at the click, not when the button is built, so a work that has just
    // finished can be renewed at once.
    if (logic_->state.done) renew();
  });
  QObject::connect(save_, &QAbstractButton::clicked, this, [this] {
    if (logic_->state.done) logic_->saveWork();
  });
  // These two open their module even before the work is done.
  QObject::connect(video_, &QAbstractButton::clicked, this, [this] { openWithModule(false); });
  QObject::connect(hd_, &QAbstractButton::clicked, this, [this] { openWithModule(true); });
  column->addWidget(actionBar_);
}

QSizeF AiPaintDetailPage::pictureBoxSize() const {
  const double width = std::min(detailContentWidth(double(this->width())), su(kMaxContentUnits));
  return QSizeF(width, PictureArea::boxHeight(logic_->state.info, width));
}

// Copies the whole state into the widgets and may run any number of times. It must not create
// widgets, because it runs on every update and every resize.
void AiPaintDetailPage::render() {
  const AiPaintDetailState& s = logic_->state;
  const PaintWorksInfo& w = s.info;
  const bool unfinished = works_status::isUnfinished(w.status);
  // Deleting needs an id and a work that is no longer being made.
  delete_->setVisible(!unfinished && !w.works_id.isEmpty());

  const QSizeF box = pictureBoxSize();
  picture_->setWork(w, box);
  picture_->setLeftTime(s.leftTime.get());

  const double contentWidth = detailContentWidth(double(width()));
  // Centres the content. With a limit of 1024 pixels, a 1400 wide page whose content could take
  // 1300 gets (1400 - 1024) / 2 = 188 on each side; an 800 wide page with 720 of content gets 40.
  const double side = contentWidth > su(kMaxContentUnits)
                          ? (width() - su(kMaxContentUnits)) / 2
                          : (width() - contentWidth) / 2;
  // The cast relies on buildUi giving the body a QVBoxLayout; change both together.
  auto* content = static_cast<QVBoxLayout*>(scroll_->widget()->layout());
  content->setContentsMargins(int(side), int(su(20)), int(side), 0);
  prompt_->setVisible(!unfinished && !w.prompt.isEmpty());
  prompt_->setTexts(w.title.isEmpty() ? tr_("paint_title_prompt") : w.title, w.prompt);

  QFont tipFont;
  // A font's pixel size must be above zero, so a very small scale is held at 1.
  tipFont.setPixelSize(std::max(1, int(sp(22))));
  tip_->setFont(tipFont);
  QPalette pal = tip_->palette();
  pal.setColor(QPalette::WindowText, paint_detail::kGreyText);
  tip_->setPalette(pal);
  bottomSpace_->setFixedHeight(int(su(60)));

  // These three appear only when the answer offers them. Save has no such condition and stays in
  // the row, inactive until the work is done.
  renew_->setVisible(s.allowAgain);
  video_->setVisible(s.videoModule.has_value());
  hd_->setVisible(s.hdModule.has_value());
  for (ActionButton* b : {renew_, save_, video_, hd_}) b->setActive(s.done);
  actionBar_->layout()->setContentsMargins(int(side), int(su(15)), int(side), int(su(20)));
  update();
}

void AiPaintDetailPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // The picture's size and the side margins come from the width, so both are worked out again.
  render();
}

void AiPaintDetailPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

// Uses the module sent with the work, or a plain text2image one when there is none. The work's
// params go along as the renew data.
void AiPaintDetailPage::renew() {
  const AiPaintDetailState& s = logic_->state;
  ModuleInfo module;
  if (s.tweetModule) {
    module = *s.tweetModule;
  } else {
    module.type = QStringLiteral("text2image");
    module.title = tr_("paint_appbar_title");
  }
  openPaintCreate(module, s.params, [] {});
}

void AiPaintDetailPage::openWithModule(bool hd) {
  const AiPaintDetailState& s = logic_->state;
  // Without the chosen module the click does nothing.
  const std::optional<ModuleInfo>& module = hd ? s.hdModule : s.videoModule;
  if (module) openWithImage(*module, s.info.works_url);
}

void AiPaintDetailPage::confirmDelete() {
  // The dialog can outlive the page, so it holds only a weak pointer and deletes nothing once the
  // logic is gone or closed.
  std::weak_ptr<AiPaintDetailLogic> weak = logic_;
  showDeleteWorkConfirm([weak] {
    if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->deleteWork();
  });
}

void installPaintDetailPage() {
  setRoutePage(QStringLiteral("/paintDetail"),
               [](const RouteArgs& args) -> Page* { return new AiPaintDetailPage(args); });
}

namespace {

// Exists for its initializer, which registers the route during static initialization, before any
// code asks for the page.
const bool kPaintDetailInstalled = [] {
  installPaintDetailPage();
  return true;
}();

}  // namespace
