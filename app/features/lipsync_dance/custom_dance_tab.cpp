/*
 * Shows CustomDanceLogic's state and passes taps back to it. The constructor registers the
 * observers, builds the widgets once, renders them and then starts the loading. An update from the
 * logic runs the whole render, while a change of the video or the picture redraws just its own
 * box. Each of these paths ends in layoutBody, which places everything by hand from top to bottom,
 * as the heights depend on the width and on what the boxes hold.
 */
#include "app/features/lipsync_dance/custom_dance_tab.h"

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <algorithm>

#include "app/core/event_bus.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/custom_dance_logic.h"
#include "app/features/lipsync_dance/upload_boxes.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_view_dialog.h"

namespace {

constexpr double kDanceProSideSu = 30;
constexpr double kDanceProTopSu = 24;
constexpr double kDanceProTitleSp = 30;
constexpr double kDanceProGapSu = 20;
// Comes to 804 by 453.6 units. The width also caps the whole content, and the two together give
// the demo its shape.
constexpr double kDanceProDemoWidthSu = 670 * 1.2;
constexpr double kDanceProDemoHeightSu = 378 * 1.2;
constexpr double kDanceProDemoRadiusSu = 20;
constexpr double kDanceProBadgeSu = 88;
constexpr double kDanceProSectionGapSu = 40;
constexpr double kDanceProColumnGapSu = 30;
constexpr double kDanceProBottomSpaceSu = 320;
const QString kDanceProDemoPicture = QStringLiteral("assets/media/vindera_video_show_pro.jpg");
const QString kDanceProDemoClip = QStringLiteral("assets/media/vindera_video_show_pro.mp4");

// The lip-sync columns in this tab's sizes, with a solid blue add box.
UploadBoxLook danceProLook() {
  UploadBoxLook look;
  look.addSide = 318;
  look.filledWidth = 300;
  look.filledHeight = 400;
  look.dashed = false;
  look.dash = ColorPair{argb(0xFF1973F9), argb(0xFF1973F9)};
  look.plus = ColorPair{argb(0xFF1973F9), argb(0xFF1973F9)};
  look.plusSide = 96;
  look.previewCentred = true;
  return look;
}

}  // namespace

CustomDanceTab::CustomDanceTab(ModuleInfo module, std::optional<CustomDanceSubmit> renewData, QWidget* parent)
    : Page(RouteArgs(), parent) {
  auto fresh = std::make_shared<CustomDanceLogic>();
  // Filled in before loading starts, because the cost check and the configuration request both
  // send the module's type.
  fresh->state.moduleInfo = std::move(module);
  logic_ = putLogic(fresh);
  logic_->onUpdate(this, [this] { render(); });
  CustomDanceState& s = logic_->state;
  s.video.observe(this, [this] { renderVideo(); });
  s.videoUploading.observe(this, [this] { renderVideo(); });
  s.videoProgress.observe(this, [this] { renderVideo(); });
  s.image.observe(this, [this] { renderPicture(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); });
  buildUi();
  render();
  // Started last: the updates it brings run render, which needs the widgets from buildUi.
  logic_->loadPageData(std::move(renewData));
}

CustomDanceTab::~CustomDanceTab() { dispose(); }

int CustomDanceTab::contentWidth() const {
  // The tab's width less 30 units on either side, at most 804 units and never negative. At half a
  // pixel per unit, a tab 500 px wide has 470 px to offer, and the cap makes it 402.
  return std::max(0, std::min(width() - 2 * suRounded(kDanceProSideSu), suRounded(kDanceProDemoWidthSu)));
}

void CustomDanceTab::buildUi() {
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // layoutBody sizes body_ itself; with this on, the scroll area would resize it to the viewport.
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  body_ = new QWidget;
  scroll_->setWidget(body_);
  body_->setAutoFillBackground(false);  // setWidget turned it on

  demoTitle_ = new ThemedText(tr_("aivideo_videoshow_pro_demo"), colorBodyText, sp(kDanceProTitleSp), QFont::Bold, body_);
  demoTitle_->setAlignment(Qt::AlignLeft);
  demo_ = new UploadDemo(su(kDanceProDemoRadiusSu), kDanceProBadgeSu, body_);
  demo_->setObjectName(QStringLiteral("custom_dance_demo"));
  demo_->cover()->setUrl(kDanceProDemoPicture);
  connect(demo_, &QAbstractButton::clicked, this, [] { showVideoView(kDanceProDemoClip); });

  // The callbacks hold the logic weakly: no button keeps it alive, and a tap after it has gone
  // does nothing.
  std::weak_ptr<CustomDanceLogic> weak = logic_;
  section_ = new QWidget(body_);
  const UploadBoxLook look = danceProLook();
  UploadBoxActions videoActions;
  videoActions.onAdd = [weak] {
    if (auto l = weak.lock()) l->pickVideo();
  };
  videoActions.onRemove = [weak] {
    if (auto l = weak.lock()) l->removeVideo();
  };
  videoBox_ = new VideoUploadBox(look, videoActions);
  videoColumn_ = new UploadColumn(look, tr_("aivideo_videoshow_pro_upload_video"),
                                  tr_("aivideo_videoshow_pro_upload_video_tips"), videoBox_,
                                  tr_("aivideo_videoshow_pro_upload_video_demo"), section_);
  UploadBoxActions pictureActions;
  pictureActions.onAdd = [weak] {
    if (auto l = weak.lock()) l->pickPicture();
  };
  pictureActions.onRemove = [weak] {
    if (auto l = weak.lock()) l->removePicture();
  };
  // The preview needs the tab rather than the logic; the QPointer turns null once the tab is
  // destroyed.
  QPointer<CustomDanceTab> tab(this);
  pictureActions.onPreview = [tab] {
    if (tab) tab->previewPicture();
  };
  pictureBox_ = new PictureUploadBox(look, pictureActions);
  pictureColumn_ = new UploadColumn(look, tr_("aivideo_videoshow_pro_upload_image"),
                                    tr_("aivideo_videoshow_pro_upload_image_tips"), pictureBox_,
                                    tr_("aivideo_videoshow_pro_upload_image_demo"), section_);

  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  // render hands the button only the credits; whether it can be pressed reaches it through this
  // pointer into the logic's state.
  create.enabled = &logic_->state.submitActive;
  create_ = buildCreateButton(this, logic_->state.credits, tr_("aivideo_create_title_image_btn"), [weak] {
    if (auto l = weak.lock()) l->submit();
  }, create);
  // Laid out again for a new window scale, as a fresh tab would be (the resize came first).
  Units::observe(this, [this] { layoutBody(); });
}

void CustomDanceTab::render() {
  const CustomDanceState& s = logic_->state;
  create_->setCredits(s.credits, s.creditsKnown);
  // Set before renderVideo below, whose layout leaves out a hidden section. onConfig sets the flag
  // for a failed answer too, so the boxes appear even without a usable configuration.
  section_->setVisible(s.configLoaded);
  QStringList videos, pictures;
  for (const PickedVideo& v : s.videoExamples) videos << v.cover;
  for (const PickedImage& p : s.imageExamples) pictures << p.image;
  std::weak_ptr<CustomDanceLogic> weak = logic_;
  // render runs on each update, so the examples are set again only when their list has changed.
  // examplesSet_ forces the first call, when an empty list would equal the stored one.
  if (!examplesSet_ || videos != videoExamples_) {
    // Just the index is kept; chooseExampleVideo looks the example up when it is tapped.
    videoColumn_->setExamples(videos, [weak](int i) {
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
  renderVideo();
  renderPicture();
}

void CustomDanceTab::renderVideo() {
  const CustomDanceState& s = logic_->state;
  videoBox_->show(s.video.get(), s.videoUploading.get(), s.videoProgress.get());
  // The box may need another height for what it now shows, which moves the end of the page.
  layoutBody();
}

void CustomDanceTab::renderPicture() {
  pictureBox_->show(logic_->state.image.get());
  layoutBody();
}

void CustomDanceTab::previewPicture() {
  const PickedImage& p = logic_->state.image.get();
  // The local file comes first, then the address, as with an example that has no file. With
  // neither, nothing opens.
  if (!p.path.isEmpty()) showImagePreview(QList<ImageProvider>{imageProviderForFile(LocalFile::own(p.path))});
  else if (!p.image.isEmpty()) showImagePreview(QStringList{p.image});
}

void CustomDanceTab::layoutBody() {
  // Before buildUi has run there is nothing to place.
  if (!scroll_) return;
  const QRect area = rect();
  scroll_->setGeometry(area);
  const int w = contentWidth();
  const int left = (width() - w) / 2;
  int y = suRounded(kDanceProTopSu);
  const int titleH = demoTitle_->heightForWidth(w);
  demoTitle_->setGeometry(left, y, w, titleH);
  y += titleH + suRounded(kDanceProGapSu);
  // Keeps the 804 to 453.6 shape: a width of 402 px gives 226.8, rounded to 227.
  demo_->setGeometry(left, y, w, qRound(w * kDanceProDemoHeightSu / kDanceProDemoWidthSu));
  y += demo_->height() + suRounded(kDanceProSectionGapSu);
  // isVisibleTo asks whether the section would show if body_ did. isVisible would be false while
  // the tab is off screen, and the section would get no place.
  if (section_->isVisibleTo(body_)) {
    const int gap = suRounded(kDanceProColumnGapSu);
    // Whole pixels: a width of 402 with a gap of 15 gives two columns of 193, and the odd pixel
    // stays free on the right. Both columns then take the height of the taller one.
    const int columnW = std::max(0, (w - gap) / 2);
    const int h = std::max(videoColumn_->heightFor(columnW), pictureColumn_->heightFor(columnW));
    section_->setGeometry(left, y, w, h);
    videoColumn_->setGeometry(0, 0, columnW, h);
    pictureColumn_->setGeometry(columnW + gap, 0, columnW, h);
    // An unchanged geometry brings no resize event, so the columns are told outright to place
    // their changed content.
    videoColumn_->relayout();
    pictureColumn_->relayout();
    y += h;
  }
  y += suRounded(kDanceProBottomSpaceSu);
  // The summed height, with the bottom space in it, sets how far the page scrolls.
  body_->resize(width(), y);
  placeCentredCreateBar(create_, area, scroll_);
}

void CustomDanceTab::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}
