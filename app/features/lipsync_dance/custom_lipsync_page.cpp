/*
 * Builds the widgets once and afterwards only refreshes them from the controller's state. A
 * controller update runs render for the button, the demo and the example strips, while a change to
 * the picked video, the upload or the picture refreshes just its own box. These paths and a resize
 * all end in layoutBody, which positions everything by hand. Picking, removing and submitting go
 * the other way, through weak pointers to the controller. Loading this code also registers the
 * page for its route.
 */
#include "app/features/lipsync_dance/custom_lipsync_page.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <exception>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/custom_lipsync_logic.h"
#include "app/features/lipsync_dance/upload_boxes.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_view_dialog.h"

namespace {

constexpr double kCustomMaxWidthSu = 1200;
constexpr double kCustomSideSu = 30;
constexpr double kCustomTopSu = 24;
constexpr double kCustomDemoTitleSp = 30;
constexpr double kCustomDemoGapSu = 20;
constexpr double kCustomDemoHeightSu = 378;
constexpr double kCustomDemoRadiusSu = 20;
constexpr double kCustomDemoBadgeSu = 88;
constexpr double kCustomSectionGapSu = 40;
constexpr double kCustomColumnGapSu = 30;
// Free room below the columns, so their end can be scrolled clear of the create button, which lies
// over the scroll area.
constexpr double kCustomBottomSpaceSu = 320;

}  // namespace

CustomLipSyncPage::CustomLipSyncPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  auto fresh = std::make_shared<CustomLipSyncLogic>();
  try {
    // An argument that cannot be read is logged and leaves moduleInfo empty, which makes the
    // controller's onInit go back. Both arguments are stored before putLogic takes the controller,
    // because onInit tests them.
    fresh->state.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
  } catch (const std::exception& e) {
    log("自定义口型 route error ", QString::fromUtf8(e.what()));
  }
  fresh->state.renewData = readCustomLipSyncRenewData(routeArgs().value(QStringLiteral("renew_data")));
  logic_ = putLogic(fresh);
  logic_->onUpdate(this, [this] { render(); });
  CustomLipSyncState& s = logic_->state;
  s.pickedVideo.observe(this, [this] { renderVideo(); });
  s.uploading.observe(this, [this] { renderVideo(); });
  s.progress.observe(this, [this] { renderVideo(); });
  s.pickedImage.observe(this, [this] { renderPicture(); });
  // A repaint is enough for the page itself, since paintEvent picks the background colour anew.
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); });
  // The widgets have to exist before render and before loading starts, because the observers above
  // draw into them.
  buildUi();
  render();
  if (logic_->state.moduleInfo) logic_->loadPageData();
}

// Called here while this class's own members still exist; when the base destructor runs they are
// already gone.
CustomLipSyncPage::~CustomLipSyncPage() { dispose(); }

// With one pixel per unit, a page 1000 wide gives 1000 - 60 = 940, and one 1400 wide gives 1340,
// cut to 1200. A page narrower than its two margins gives 0, not a negative width.
int CustomLipSyncPage::contentWidth() const {
  return std::max(0, std::min(width() - 2 * suRounded(kCustomSideSu), suRounded(kCustomMaxWidthSu)));
}

void CustomLipSyncPage::buildUi() {
  const CustomLipSyncState& s = logic_->state;
  AppBarOptions bar;
  bar.title = s.moduleInfo ? s.moduleInfo->title : QString();
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // layoutBody sizes the body itself from the summed heights of its parts, so the scroll area must
  // not stretch it to the viewport.
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  body_ = new QWidget;
  scroll_->setWidget(body_);
  body_->setAutoFillBackground(false);  // setWidget turned it on

  demoTitle_ = new ThemedText(tr_("aivideo_lip_sync_custom_pro_demo"), colorBodyText, sp(kCustomDemoTitleSp),
                              QFont::Bold, body_);
  demoTitle_->setAlignment(Qt::AlignLeft);
  auto* demo = new UploadDemo(su(kCustomDemoRadiusSu), kCustomDemoBadgeSu, body_);
  demo->setObjectName(QStringLiteral("custom_lipsync_demo"));
  demo_ = demo;
  demoCover_ = demo->cover();
  // Weak, so the callbacks stored in the widgets do not keep the controller alive; once it is
  // gone, a tap does nothing.
  std::weak_ptr<CustomLipSyncLogic> weak = logic_;
  connect(demo, &QAbstractButton::clicked, this, [weak] {
    // The address is read at the tap, since this is connected before the configuration has named a
    // guide video.
    if (auto l = weak.lock()) showVideoView(l->state.guideVideo.video);
  });

  section_ = new QWidget(body_);
  const UploadBoxLook look;
  UploadBoxActions videoActions;
  videoActions.onAdd = [weak] {
    if (auto l = weak.lock()) l->pickVideo();
  };
  videoActions.onRemove = [weak] {
    if (auto l = weak.lock()) l->removeVideo();
  };
  videoBox_ = new VideoUploadBox(look, videoActions);
  videoColumn_ = new UploadColumn(look, tr_("aivideo_lip_sync_custom_pro_upload_video"),
                                  tr_("aivideo_lip_sync_custom_pro_upload_video_tips"), videoBox_,
                                  tr_("aivideo_lip_sync_custom_pro_upload_video_demo"), section_);
  UploadBoxActions pictureActions;
  pictureActions.onAdd = [weak] {
    if (auto l = weak.lock()) l->pickPicture();
  };
  pictureActions.onRemove = [weak] {
    if (auto l = weak.lock()) l->removePicture();
  };
  // The preview is a method of the page and not of the controller, so it needs its own guard;
  // QPointer turns null when the page is destroyed.
  QPointer<CustomLipSyncPage> page(this);
  pictureActions.onPreview = [page] {
    if (page) page->previewPicture();
  };
  pictureBox_ = new PictureUploadBox(look, pictureActions);
  pictureColumn_ = new UploadColumn(look, tr_("aivideo_lip_sync_custom_pro_upload_image"),
                                    tr_("aivideo_lip_sync_custom_pro_upload_image_tips"), pictureBox_,
                                    tr_("aivideo_lip_sync_custom_pro_upload_image_demo"), section_);

  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  // The address of the value is handed over, not its present content, so the button can follow
  // checkSubmitActive. The controller must therefore live as long as the button uses it.
  create.enabled = &logic_->state.canSubmit;
  create_ = buildCreateButton(this, s.credits, tr_("aivideo_create_title_image_btn"), [weak] {
    if (auto l = weak.lock()) l->submit();
  }, create);
}

void CustomLipSyncPage::render() {
  const CustomLipSyncState& s = logic_->state;
  create_->setCredits(s.credits, s.creditsKnown);
  // The demo needs a cover to show and a video to play; with only one of them, both title and
  // picture stay hidden.
  const bool hasDemo = !s.guideVideo.video.isEmpty() && !s.guideVideo.cover.isEmpty();
  demoTitle_->setVisible(hasDemo);
  demo_->setVisible(hasDemo);
  demoCover_->setUrl(hasDemo ? s.guideVideo.cover : QString());
  section_->setVisible(s.configLoaded);

  QStringList videos, pictures;
  for (const PickedVideo& v : s.exampleVideos) videos << v.cover;
  for (const PickedImage& p : s.exampleImages) pictures << p.image;
  std::weak_ptr<CustomLipSyncLogic> weak = logic_;
  // examplesSet_ forces the first pass: an empty list equals the initial videoExamples_, and
  // without the flag the strip would never be told that it has no examples.
  if (!examplesSet_ || videos != videoExamples_) {
    videoColumn_->setExamples(videos, [weak](int i) {
      // The index counts in the order of state.exampleVideos, from which the covers were listed
      // above, so the two must keep the same order.
      if (auto l = weak.lock()) l->chooseExampleVideo(i);
    });
    videoExamples_ = videos;
  }
  if (!examplesSet_ || pictures != pictureExamples_) {
    pictureColumn_->setExamples(pictures, [weak](int i) {
      if (auto l = weak.lock()) l->chooseExampleImage(i);
    });
    pictureExamples_ = pictures;
  }
  examplesSet_ = true;
  // These two calls also lay out the body, which gives the parts shown or hidden above their
  // places.
  renderVideo();
  renderPicture();
}

void CustomLipSyncPage::renderVideo() {
  const CustomLipSyncState& s = logic_->state;
  videoBox_->show(s.pickedVideo.get(), s.uploading.get(), s.progress.get());
  layoutBody();
}

void CustomLipSyncPage::renderPicture() {
  pictureBox_->show(logic_->state.pickedImage.get());
  layoutBody();
}

void CustomLipSyncPage::previewPicture() {
  const PickedImage& p = logic_->state.pickedImage.get();
  // The local file comes before the web address; with neither, nothing opens.
  if (!p.path.isEmpty()) showImagePreview(QList<ImageProvider>{imageProviderForFile(LocalFile::own(p.path))});
  else if (!p.image.isEmpty()) showImagePreview(QStringList{p.image});
}

void CustomLipSyncPage::layoutBody() {
  // A resize can arrive before buildUi has made the widgets.
  if (!appBar_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  const QRect area(0, barH, width(), std::max(0, height() - barH));
  scroll_->setGeometry(area);
  const int w = contentWidth();
  const int left = (width() - w) / 2;
  int y = suRounded(kCustomTopSu);
  // Asks only whether the demo is hidden within the body. isVisible() would be false until the
  // page is on screen, and the layout run from the constructor would leave the part out.
  if (demo_->isVisibleTo(body_)) {
    const int titleH = demoTitle_->heightForWidth(w);
    demoTitle_->setGeometry(left, y, w, titleH);
    y += titleH + suRounded(kCustomDemoGapSu);
    demo_->setGeometry(left, y, w, suRounded(kCustomDemoHeightSu));
    y += demo_->height() + suRounded(kCustomSectionGapSu);
  }
  if (section_->isVisibleTo(body_)) {
    const int gap = suRounded(kCustomColumnGapSu);
    // With one pixel per unit and w = 1200, each column is (1200 - 30) / 2 = 585 wide and the
    // right one starts at 615. Both get the height of the taller one.
    const int columnW = std::max(0, (w - gap) / 2);
    const int h = std::max(videoColumn_->heightFor(columnW), pictureColumn_->heightFor(columnW));
    section_->setGeometry(left, y, w, h);
    videoColumn_->setGeometry(0, 0, columnW, h);
    pictureColumn_->setGeometry(columnW + gap, 0, columnW, h);
    // Called explicitly because setGeometry sends no resize event when the size stays the same,
    // although the contents may have changed.
    videoColumn_->relayout();
    pictureColumn_->relayout();
    y += h;
  }
  y += suRounded(kCustomBottomSpaceSu);
  // The body spans the full page width, not contentWidth, which is why the parts are centred by
  // left.
  body_->resize(width(), y);
  placeCentredCreateBar(create_, area);
}

void CustomLipSyncPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void CustomLipSyncPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installCustomLipSyncPage() {
  setRoutePage(QStringLiteral("/aiVideoLipSyncCustom"),
               [](const RouteArgs& args) -> Page* { return new CustomLipSyncPage(args); });
}

namespace {

// Initialising this constant registers the route without a call from elsewhere. That normally
// happens before main, so setRoutePage must not need the application object.
const bool kCustomLipSyncInstalled = [] {
  installCustomLipSyncPage();
  return true;
}();

}  // namespace
