/*
 * Shows a short guide clip before the creation page and passes the module and the renewal data on
 * to it. The video and image variants share one page and differ in the kind their logic carries,
 * which names the clip, the cover and the log prefix. The logic reads the route's arguments first,
 * then build() makes the widgets from its state, and the button opens the creation page. Both
 * routes are registered while the program's globals are initialised.
 */
#include "app/features/talking_head/oral_guide_page.h"

#include <QtCore/QJsonObject>
#include <algorithm>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/oral_page_parts.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/video_preview.h"

namespace {
constexpr ColorPair kGuidePageFill{argb(0xFFFFFFFF), argb(0xFF121212)};
}  // namespace

OralGuideKind OralGuideKind::video_() {
  return {QStringLiteral("/aiVideoOralGuidVideo"), QStringLiteral("assets/media/vindera_oral_upload_guid.mp4"),
          QStringLiteral("assets/media/vindera_oral_upload_guid.jpg"), QStringLiteral("AiVideoOralGuidVideo")};
}

OralGuideKind OralGuideKind::image() {
  return {QStringLiteral("/aiVideoOralGuidImage"), QStringLiteral("assets/media/vindera_oral_upload_guid_image.mp4"),
          QStringLiteral("assets/media/vindera_oral_upload_guid_image.jpg"), QStringLiteral("AiVideoOralGuidImage")};
}

void OralGuideLogic::onInit() {
  // A module argument that makes routeArg() throw is only logged; moduleInfo then stays empty and
  // the start is aborted below.
  try {
    state.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
  } catch (const std::exception& e) {
    log(kind_.logName, " logic module ", e.what());
  }
  const QVariant renew = routeArgs().value(QStringLiteral("renew_data"));
  const int renewType = renew.metaType().id();
  // Just these two map types are taken. A missing argument is an invalid QVariant, which matches
  // neither, so renewData keeps its initial value.
  if (renewType == QMetaType::QJsonObject || renewType == QMetaType::QVariantMap) state.renewData = renew;
  log(kind_.logName, " logic module ",
      state.moduleInfo ? json::compactText(state.moduleInfo->toJson()) : QStringLiteral("null"));
  if (!state.moduleInfo) {
    abortStart();
    return;
  }
  Logic::onInit();
}

OralGuidePage::OralGuidePage(const RouteArgs& args) : Page(args) { setObjectName(QStringLiteral("oral_guide_page")); }

void OralGuidePage::build(std::shared_ptr<OralGuideLogic> logic) {
  logic_ = std::move(logic);
  fillWithThemeColour(this, kGuidePageFill);
  AppBarOptions bar;
  bar.title = logic_->state.moduleInfo ? logic_->state.moduleInfo->title : QString();
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);
  VideoPreviewOptions o;
  o.url = logic_->kind().video;
  o.cover = logic_->kind().cover;
  o.autoplay = true;
  o.looping = false;
  // The frame is the view's own size, set by place().
  preview_ = new VideoPreview(o, this);
  preview_->setObjectName(QStringLiteral("oral_guide_video"));
  button_ = new OralBarButton(tr_("aivideo_oral_guid_btn"));
  button_->setObjectName(QStringLiteral("oral_guide_start"));
  connect(button_, &QAbstractButton::clicked, this, [this] { start(); });
  bar_ = buildOralBottomBar(button_);
  bar_->setParent(this);
  // Called by hand because a resize that came before the widgets existed was skipped in place().
  place();
}

void OralGuidePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  place();
}

void OralGuidePage::place() {
  if (!appBar_) return;
  const int top = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), top);
  const int barW = std::min(width(), suRounded(2048));
  const int barH = bar_->sizeHint().height();
  // The bar never slides over the app bar: with a height of 100, a top of 60 and a bar of 80, it
  // starts at 60, not 20.
  bar_->setGeometry((width() - barW) / 2, std::max(top, height() - barH), barW, barH);
  // The guide's frame, scaled down to the free space when it does not fit.
  const double freeW = width();
  // At least 1, so the scale stays above zero in a window too low for both bars.
  const double freeH = std::max(1, height() - top - barH);
  // One factor for both sides keeps the proportions, and 1.0 prevents enlarging. A 400 x 800 frame
  // in 300 x 400 of free space gets min(1, 0.75, 0.5) = 0.5, so 200 x 400.
  const double scale = std::min({1.0, freeW / su(kGuideWidth), freeH / su(kGuideHeight)});
  const int w = std::max(1, int(su(kGuideWidth) * scale));
  const int h = std::max(1, int(su(kGuideHeight) * scale));
  preview_->setGeometry((width() - w) / 2, top + int((freeH - h) / 2), w, h);
}

Task<> OralGuidePage::start() {
  // Paused as by a tap, so going back shows it paused.
  preview_->pauseAsUser();
  RouteArgs args;
  if (logic_->state.moduleInfo) args.insert(QStringLiteral("module_info"), QVariant::fromValue(*logic_->state.moduleInfo));
  args.insert(QStringLiteral("renew_data"), logic_->state.renewData);
  co_await router().toNamed(QStringLiteral("/aiVideoOralCreate"), args);
}

OralGuideVideoPage::OralGuideVideoPage(const RouteArgs& args) : OralGuidePage(args) {
  // The logic is put first, as build() reads the title and the clip from it.
  build(putLogic(std::make_shared<OralGuideVideoLogic>()));
}
OralGuideVideoPage::~OralGuideVideoPage() { dispose(); }

OralGuideImagePage::OralGuideImagePage(const RouteArgs& args) : OralGuidePage(args) {
  build(putLogic(std::make_shared<OralGuideImageLogic>()));
}
OralGuideImagePage::~OralGuideImagePage() { dispose(); }

void installOralGuidePages() {
  setRoutePage(QStringLiteral("/aiVideoOralGuidVideo"), [](const RouteArgs& a) -> Page* { return new OralGuideVideoPage(a); });
  setRoutePage(QStringLiteral("/aiVideoOralGuidImage"), [](const RouteArgs& a) -> Page* { return new OralGuideImagePage(a); });
}

namespace {
// The constant exists for its initialiser, which registers the routes. The order of initialisation
// across source files is not fixed, so installOralGuidePages() must not rely on another file's
// globals being ready.
const bool kOralGuidesInstalled = [] {
  installOralGuidePages();
  return true;
}();
}  // namespace
