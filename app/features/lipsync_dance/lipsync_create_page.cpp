/*
 * Shows one lip-sync template, cover and video, above a fixed create button, and leads from that
 * button to a submission. The constructor reads the route's arguments, registers the logic under
 * the template's tag, builds the widgets and starts the loading. A tap runs onCreate(), which asks
 * for consent and starts the picture selection with the logic's limits; the picked picture comes
 * back through acceptPicture(), which stores it and calls the logic's submit(). These steps are
 * coroutines the page may not outlive, so they work on a local copy of the logic and check a
 * QPointer before using the page.
 */
#include "app/features/lipsync_dance/lipsync_create_page.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <exception>

#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/lipsync_create_logic.h"
#include "app/media/own_picture.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/animation/hero_flight_layer.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_preview.h"

namespace {

constexpr double kMaxContentSu = 1024;
constexpr double kRadiusSu = 24;
constexpr double kTopGapSu = 20;
constexpr double kBelowPreviewSu = 30;
// Room at the body's end for the fixed bar, which takes 96 + 20 = 116 su, so the preview can be
// scrolled clear of it.
constexpr double kBarClearSu = 180;
constexpr double kBarBottomSu = 20;
constexpr double kButtonSu = 96;
constexpr ColorPair kButtonFill{argb(0xFF1973F9), argb(0xFF1973F9)};

// Height per width: "720" x "1280" gives about 1.78. Text that is no number, or a zero side, gives
// 1, a square, and so avoids a division by zero.
double previewRatio(const LipSyncTemplate& t) {
  bool wOk = false, hOk = false;
  const double w = t.width.toDouble(&wOk);
  const double h = t.height.toDouble(&hOk);
  if (!wOk || !hOk || w == 0 || h == 0) return 1;
  return h / w;
}

// A region consists of whole pixels and has a fixed size, so it must be made again whenever the
// widget's size changes.
QRegion roundedRegion(QSize size, double radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

LipSyncCreatePage::LipSyncCreatePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  std::optional<LipSyncTemplate> demo;
  std::optional<ModuleInfo> module;
  try {
    // The order matters when an argument throws: those read before it are kept, those after it
    // stay empty, and the page is still built.
    demo = routeArg<LipSyncTemplate>(QStringLiteral("demo_info"));
    module = routeArg<ModuleInfo>(QStringLiteral("module_info"));
    heroKey_ = routeArg<QString>(QStringLiteral("hreo_key")).value_or(QString());
  } catch (const std::exception& e) {
    log("AI对口型 route error ", QString::fromUtf8(e.what()));
  }
  log("AI对口型 demoInfo: ", demo ? json::compactText(demo->toJson()) : QStringLiteral("null"));
  log("AI对口型 heroKey: ", heroKey_);
  tag_ = lipSyncCreateTag(demo);
  auto fresh = std::make_shared<LipSyncCreateLogic>();
  // Filled before putLogic(), because the logic's onInit() checks moduleInfo and aborts without
  // it.
  fresh->state.demo = demo;
  fresh->state.moduleInfo = module;
  logic_ = putLogic(fresh, tag_);
  logic_->onUpdate(this, [this] { update(); });
  // Colours are picked while painting, so a repaint is enough to follow a change of theme.
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); });
  if (!heroKey_.isEmpty()) {
    markHero(this, heroKey_);
    if (Router* r = installedRouter()) HeroFlightLayer::ensureFor(*r);
  }
  buildUi();
  // Without a module the logic has aborted its start, so nothing is loaded for it.
  if (logic_->state.moduleInfo) logic_->loadPageData();
}

LipSyncCreatePage::~LipSyncCreatePage() { dispose(); }

double LipSyncCreatePage::contentWidth() const {
  return std::min(detailContentWidth(this), su(kMaxContentSu));
}

void LipSyncCreatePage::buildUi() {
  const LipSyncCreateState& s = logic_->state;
  AppBarOptions bar;
  // The template's title comes first, then the module's; with neither the bar has an empty title.
  bar.title = s.demo ? s.demo->title : (s.moduleInfo ? s.moduleInfo->title : QString());
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The body is laid out at the page's width; the wheel still scrolls it.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // layoutBody() sets the body's size itself; a resizable widget would be fitted to the viewport
  // instead.
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  body_ = new QWidget;
  // setWidget() switches the child's background filling on, so the call that switches it off has
  // to follow it.
  scroll_->setWidget(body_);
  // The page's colour shows through (the scroll area fills its child otherwise).
  body_->setAutoFillBackground(false);

  if (s.demo) {
    preview_ = new QWidget(body_);
    PictureViewOptions o;
    o.fit = BoxFit::cover;
    o.radius = su(kRadiusSu);
    // Created before the video and therefore below it in the stacking order. A template without a
    // video address shows just this cover, and video_ stays null.
    cover_ = new NetImageView(s.demo->cover_url, o, preview_);
    if (!s.demo->video_url.isEmpty()) {
      VideoPreviewOptions v;
      v.url = s.demo->video_url;
      v.autoplay = true;
      v.looping = false;
      v.initDelayMs = 300;
      v.visibleThreshold = 0.2;
      v.tapToToggle = true;
      v.showPlayIcon = true;
      v.showProgress = true;
      v.progressBottom = 0;
      v.fit = BoxFit::cover;
      QPointer<LipSyncCreatePage> page(this);
      v.onController = [page](VideoPlayerController* player) {
        if (page) page->onPreviewPlayer(player);
      };
      video_ = new VideoPreview(v, preview_);
    }
  }

  // A child of the page and not of body_, so the button stays in place while the body scrolls.
  bar_ = new QWidget(this);
  button_ = new DetailActionButton(tr_("aivideo_detail_btn_create"), kButtonFill, colorWhite,
                                   DetailActionButton::Icon::none, bar_);
  QPointer<LipSyncCreatePage> page(this);
  connect(button_, &QAbstractButton::clicked, this, [page] {
    if (page) page->onCreate();
  });
  layoutBody();
}

void LipSyncCreatePage::layoutBody() {
  // A resize may arrive before buildUi() has made the widgets; buildUi() ends with a layout of its
  // own.
  if (!appBar_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  scroll_->setGeometry(0, barH, width(), std::max(0, height() - barH));
  const double w = contentWidth();
  double y = su(kTopGapSu);
  if (preview_ && logic_->state.demo) {
    const double h = w * previewRatio(*logic_->state.demo);
    // Centred: with a page width of 1200 and w = 1000 the box starts at x = 100, and a 720 x 1280
    // template makes it 1778 high.
    const QRect box(qRound((width() - w) / 2), qRound(y), qRound(w), qRound(h));
    preview_->setGeometry(box);
    cover_->setGeometry(QRect(QPoint(0, 0), box.size()));
    if (video_) {
      video_->setGeometry(QRect(QPoint(0, 0), box.size()));
      video_->setMask(roundedRegion(box.size(), su(kRadiusSu)));
    }
    y += h;
  }
  // Added with or without a preview: 30 + 180 + 20 = 230 su below it.
  y += su(kBelowPreviewSu) + su(kBarClearSu) + su(kBarBottomSu);
  body_->resize(width(), qRound(y));

  const int buttonH = qRound(su(kButtonSu));
  const int barBottom = qRound(su(kBarBottomSu));
  bar_->setGeometry(0, height() - buttonH - barBottom, width(), buttonH);
  button_->setGeometry(qRound((width() - w) / 2), 0, qRound(w), buttonH);
  bar_->raise();
}

void LipSyncCreatePage::onPreviewPlayer(VideoPlayerController* player) { player_ = player; }

Task<> LipSyncCreatePage::onCreate() {
  QPointer<LipSyncCreatePage> page(this);
  // Paused before the first wait, so the video does not play on behind the consent question.
  if (video_) video_->pause();
  std::shared_ptr<LipSyncCreateLogic> logic = logic_;
  const bool audit = AppLogic::ensureRegistered()->state.isAudit;
  const bool agreed = co_await ensureAiPrivacyConsent(audit);
  // The page can be destroyed or the logic closed during the question, so both are checked again;
  // from here on the code uses the local logic, not the page's members.
  if (!agreed || !page || logic->isClosed()) co_return;
  OwnPictureSettings s = ownPictureSettings(OwnPictureMember::lipSyncTemplate);
  s.minSide = logic->state.minSide;
  s.cropRatios = logic->state.cropRatios;
  // Receives the picture when the selection is done. If the page has gone by then, the picture is
  // dropped.
  s.handOn = [page](PickedImage picked) -> Task<> {
    if (page) co_await page->acceptPicture(picked);
  };
  // Held weakly, so this callback does not keep the logic alive; once it is gone, an empty picture
  // is returned.
  std::weak_ptr<LipSyncCreateLogic> weak = logic;
  s.picked = [weak]() {
    auto l = weak.lock();
    return l ? l->state.pickedImage.get() : PickedImage();
  };
  co_await ownpicture::start(std::move(s));
}

Task<> LipSyncCreatePage::acceptPicture(PickedImage picked) {
  std::shared_ptr<LipSyncCreateLogic> logic = logic_;
  try {
    // Must come before submit(), which reads the picture from the state. Just these three fields
    // are overwritten.
    logic->state.pickedImage.mutate([&](PickedImage& p) {
      p.path = picked.path;
      p.image_width = picked.image_width;
      p.image_height = picked.image_height;
    });
    // Every accepted picture is uploaded anew.
    logic->state.postData.image_url.clear();
    // The cleared address is what makes submit() upload; with the old one left in place it would
    // send the previous picture.
    co_await logic->submit();
  } catch (const std::exception& e) {
    log("AI对口型 image error ", QString::fromUtf8(e.what()));
  }
}

void LipSyncCreatePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void LipSyncCreatePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installLipSyncCreatePage() {
  setRoutePage(QStringLiteral("/aiVideoLipSyncCreate"),
               [](const RouteArgs& args) -> Page* { return new LipSyncCreatePage(args); });
}

namespace {

// Registers the route during static initialisation, so setRoutePage() has to work before main()
// runs. The constant exists just to trigger the call.
const bool kLipSyncCreateInstalled = [] {
  installLipSyncCreatePage();
  return true;
}();

}  // namespace
