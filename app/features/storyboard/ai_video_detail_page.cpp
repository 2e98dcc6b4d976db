/*
 * Shows one video work and turns taps on its page into a modify, renew, save or delete.
 * AiVideoDetailPage holds an AiVideoDetailLogic and reads its state; a logic update, a theme
 * change, a resize or a newly loaded cover leads to render(), which brings the whole page in line
 * with that state. MediaArea stacks panel, cover, frost, video, progress and failure layers and
 * shows them by the work's status. inputViewFor reduces the submitted parameters to an InputView,
 * from which a text or picture card is built. The logic must exist before buildUi, and buildUi
 * must run before render.
 */
#include "app/features/storyboard/ai_video_detail_page.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/dialog_widths.h"
#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/inspiration/module_open.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/features/works/lipsync_jumps.h"
#include "app/features/works/module_jumps.h"
#include "app/features/works/xingtu_task_lookup.h"
#include "app/media/save_flows.h"
#include "app/paint/colors.h"
#include "app/paint/failure_mark.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/state/lipsync_records.h"
#include "app/state/module_kind.h"
#include "app/state/sora_effect_records.h"
#include "app/state/sora_post_data.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/controls/xingtu_task_card.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/effects/frosted_panel.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_preview.h"
#include "app/widgets/media/video_view_dialog.h"

using video_detail::DetailInputSummary;
using video_detail::InputView;
using video_detail::MediaArea;

namespace {

// Caps the media width in artSize, and in renderInput marks the page width above which the input
// card is inset.
constexpr double kVideoPageMaxUnits = 1024;
// Height of the media area as long as no usable video ratio is known.
constexpr double kVideoDefaultHeightUnits = 1100;
constexpr double kVideoMediaRadiusUnits = 24;
// Side of both the picture and the clip tile, so the two line up in the lip-sync row.
constexpr double kTileUnits = 190;
inline constexpr ColorPair kVideoGrey{argb(0xFF999999), argb(0xFF888888)};
inline constexpr ColorPair kVideoPanel{argb(0xFFF2F3F5), argb(0xFF2C2C2C)};
inline constexpr ColorPair kXingtuLabelFill{argb(0xFFF4F5F7), argb(0xFF3D3D3D)};

bool isVideoStatusUnfinished(const QString& status) { return works_status::isUnfinished(status); }

QLabel* videoLabel(QWidget* parent, double units, QFont::Weight weight = QFont::Normal,
                   Qt::Alignment align = Qt::AlignCenter) {
  auto* label = new QLabel(parent);
  label->setAlignment(align);
  label->setWordWrap(true);
  label->setFont(pixelFont(sp(units), weight));
  // Labels let mouse events through to what lies beneath; a label that needs the mouse must switch
  // this off again, as buildTextCard does for its selectable text.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// The pair, not a colour picked now: the cards are built once and outlive a theme switch.
void setVideoLabelColor(QLabel* label, const ColorPair& color) { followThemeColour(label, QPalette::WindowText, color); }

// Reads an optional route argument without letting a bad one stop the page: when routeArg throws,
// the key is logged and the logic gets nullopt, the same as for an absent argument.
template <class T>
std::optional<T> videoArgOf(const RouteArgs& args, const char* key) {
  try {
    return routeArg<T>(args, QString::fromLatin1(key));
  } catch (const std::exception& e) {
    log("AiVideoDetail route argument ", key, " skipped: ", QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

// A rounded panel in the card colour.
class VideoCardPanel final : public QWidget {
 public:
  explicit VideoCardPanel(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The colour is picked at paint time, so after a theme switch a repaint is enough and no
    // colour is stored here.
    p.setBrush(pickThemeColor(colorCard));
    p.drawRoundedRect(QRectF(rect()), su(24), su(24));
  }
};

// The top bar's text action.
class VideoTextAction final : public QAbstractButton {
 public:
  explicit VideoTextAction(const QString& text, QWidget* parent = nullptr) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
  }
  // The width is the text plus 60 units: paintEvent keeps 30 free on the right, which leaves 30 on
  // the left. Both must use the same font, or the text gets clipped.
  QSize sizeHint() const override {
    return QSize(QFontMetrics(pixelFont(sp(30))).horizontalAdvance(text()) + int(su(60)), int(su(88)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(pixelFont(sp(30)));
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(rect().adjusted(0, 0, -int(su(30)), 0), Qt::AlignRight | Qt::AlignVCenter, text());
  }
};

// A picture tile of the input card: a tap shows the picture with a save button.
class VideoPictureTile final : public NetImageView {
 public:
  VideoPictureTile(const QString& url, std::function<void()> beforeOpen, QWidget* parent)
      : NetImageView(url, tileOptions(), parent), beforeOpen_(std::move(beforeOpen)) {
    setFixedSize(suPx(kTileUnits), suPx(kTileUnits));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    // The page passes its pause function here, so the work's video does not play on beneath the
    // viewer.
    if (beforeOpen_) beforeOpen_();
    // The viewer takes http(s) addresses only.
    showImagePreview(QStringList{url()}, true);
  }

 private:
  // Static because the constructor calls it to build the base class's argument, before any part of
  // this object exists.
  static PictureViewOptions tileOptions() {
    PictureViewOptions o;
    o.fit = BoxFit::cover;
    o.radius = su(16);
    o.placeholder = [] { return newPictureLoadingMark(36); };
    o.errorView = [] { return newBrokenPictureMark(48); };
    return o;
  }
  std::function<void()> beforeOpen_;
};

// The video tile of the lip-sync card: a still square preview; a tap opens the viewer.
class VideoClipTile final : public QWidget {
 public:
  VideoClipTile(const QString& url, std::function<void()> beforeOpen, QWidget* parent)
      : QWidget(parent), url_(url), beforeOpen_(std::move(beforeOpen)) {
    const int d = suPx(kTileUnits);
    setFixedSize(d, d);
    setCursor(Qt::PointingHandCursor);
    VideoPreviewOptions o;
    o.url = url;  // http(s) only
    o.autoplay = false;
    o.width = d;
    o.height = d;
    o.tapToToggle = false;
    auto* preview = new VideoPreview(o, this);
    preview->setGeometry(0, 0, d, d);
    // The preview covers the whole tile; without this it would take the press and release, and
    // mouseReleaseEvent below would not open the viewer.
    preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, d, d), su(16), su(16));
    // A widget mask also clips child widgets, which is what rounds the preview's corners; painting
    // a rounded background alone would leave them square.
    setMask(QRegion(clip.toFillPolygon().toPolygon()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    if (beforeOpen_) beforeOpen_();
    showVideoView(url_, true);
  }

 private:
  QString url_;
  std::function<void()> beforeOpen_;
};

// The card is returned without a parent; renderInput hands it to the content layout, which gives
// it one, and deletes it when another card is needed.
QWidget* buildTextCard(const InputView& v, double width) {
  auto* panel = new VideoCardPanel();
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(suRounded(30), suRounded(30), suRounded(30), suRounded(30));
  column->setSpacing(suRounded(16));
  QLabel* title = videoLabel(panel, 30, QFont::DemiBold, Qt::AlignLeft);
  title->setText(shownText(v.title));
  setVideoLabelColor(title, colorBodyText);
  QLabel* text = videoLabel(panel, 26, QFont::Normal, Qt::AlignLeft);
  text->setText(v.text);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Undoes the mouse transparency set by videoLabel; with it on, the text could not be selected.
  text->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setVideoLabelColor(text, kVideoGrey);
  column->addWidget(title);
  column->addWidget(text);
  // The width is fixed to the exact integer renderInput asked for, since renderInput later
  // compares the card's width() with it to decide whether to rebuild.
  panel->setFixedWidth(int(width));
  return panel;
}

// Lays the card out in one of three ways: lip-sync tiles with no prompt, up to two pictures with
// the prompt below, or one picture with the prompt beside it. The tiles call pause before they
// open a viewer.
QWidget* buildInputCard(const InputView& v, double width, const std::function<void()>& pause) {
  auto* panel = new VideoCardPanel();
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(suRounded(30), suRounded(30), suRounded(30), suRounded(30));
  column->setSpacing(suRounded(20));
  QLabel* title = videoLabel(panel, 30, QFont::DemiBold, Qt::AlignLeft);
  title->setText(tr_("aivideo_detail_sora_title"));
  setVideoLabelColor(title, colorBodyText);
  column->addWidget(title);
  auto promptLabel = [&](const QString& prompt) {
    QLabel* label = videoLabel(panel, 26, QFont::Normal, Qt::AlignLeft | Qt::AlignTop);
    label->setText(shownText(prompt));
    setVideoLabelColor(label, kVideoGrey);
    return label;
  };
  auto* row = new QHBoxLayout();
  row->setSpacing(suRounded(20));
  if (v.kind == InputView::Kind::lipSync) {
    row->addWidget(new VideoPictureTile(v.imageUrl, pause, panel));
    // Only the clip is optional here: inputViewFor gives the lipSync kind just when the picture
    // address is not empty.
    if (!v.videoUrl.isEmpty()) row->addWidget(new VideoClipTile(v.videoUrl, pause, panel));
    row->addStretch(1);
    column->addLayout(row);
  } else if (v.input.image_num == QLatin1String("2")) {
    // Either address may be missing, in which case the remaining picture stands alone at the left.
    for (const QString& url : {v.input.image_url, v.input.image_url2})
      if (!url.isEmpty()) row->addWidget(new VideoPictureTile(url, pause, panel));
    row->addStretch(1);
    column->addLayout(row);
    if (!v.input.prompt.isEmpty()) column->addWidget(promptLabel(v.input.prompt));
  } else {
    if (!v.input.image_url.isEmpty())
      row->addWidget(new VideoPictureTile(v.input.image_url, pause, panel), 0, Qt::AlignTop);
    // The label is added even for an empty prompt, as effects have; its stretch takes up the rest
    // of the row and keeps the picture at the left.
    row->addWidget(promptLabel(v.input.prompt), 1);
    column->addLayout(row);
  }
  panel->setFixedWidth(int(width));
  return panel;
}

double numberOfText(const QString& text, bool& ok) {
  const double v = text.trimmed().toDouble(&ok);
  if (!std::isfinite(v)) ok = false;
  return v;
}

}  // namespace

// ---- pure pieces

namespace video_detail {

// Fits the video's ratio to the page width. aspectKnown is carried between calls: a usable ratio
// sets it, a zero side clears it, and unreadable or absurd sizes leave it as it was. In all but
// the first case the default height is returned.
QSizeF artSize(const VideoWorksInfo& work, double contentWidth, bool& aspectKnown) {
  const double width = std::min(contentWidth, su(kVideoPageMaxUnits));
  QSizeF size(width, su(kVideoDefaultHeightUnits));
  bool okW = false;
  bool okH = false;
  const double w = numberOfText(work.video_width, okW);
  const double h = numberOfText(work.video_height, okH);
  if (!okW || !okH) {
    log("作品详情页面 artSize error: ", work.video_width, " x ", work.video_height);
    return size;
  }
  // Zero is tested before the division below; it counts as a size not yet known rather than an
  // error, so nothing is logged.
  if (w == 0 || h == 0) {
    aspectKnown = false;
    return size;
  }
  // With a width of 1000, a 720 x 1280 video gets 1000 * 1280 / 720, about 1778, and a 1280 x 720
  // one gets 562.5. A 100 x 900 video would need 9000, more than eight times the width, and falls
  // back to the default height.
  const double height = width * h / w;
  // A negative or absurd ratio cannot size the area.
  if (!(height > 0) || !std::isfinite(height) || height > width * 8) {
    log("作品详情页面 artSize error: ", work.video_width, " x ", work.video_height);
    return size;
  }
  aspectKnown = true;
  return QSizeF(width, height);
}

// Decides by module type what the input card shows. Each path that finds nothing to show returns a
// default InputView, and renderInput compares the result with the last one, so everything visible
// on the card has to be part of this value.
InputView inputViewFor(const QString& type, const VideoWorksInfo& work,
                       const std::optional<QJsonObject>& params) {
  InputView v;
  // These two types take their text from the work itself, so they come before the check for
  // params, which may be absent for them.
  if (type == QLatin1String("text2video") || type == QLatin1String("videomix")) {
    if (work.text.isEmpty()) return v;
    v.kind = InputView::Kind::text;
    v.title = work.title.isEmpty() ? tr_("aivideo_detail_text_title") : work.title;
    v.text = work.text;
    return v;
  }
  // From here on each type reads the submitted parameters; without them there is no card.
  if (!params) return v;
  try {
    if (type == QLatin1String("sora_zhenrenduanju") || type == QLatin1String("sora_dongmanduanju") ||
        type == QLatin1String("sora_daihuo") || type == QLatin1String("sora_mendian")) {
      const SoraCommonPostData d = SoraCommonPostData::fromJson(*params);
      // The image count is fixed at "1" because buildInputCard picks its layout by it: one picture
      // with the prompt beside it.
      v.input = {QStringLiteral("1"), d.image_url, QString(), d.prompt};
    } else if (type == QLatin1String("sora_image2frame")) {
      const SoraFramesPostData d = SoraFramesPostData::fromJson(*params);
      // The count "2" selects the layout with both frames in a row and the prompt below.
      v.input = {QStringLiteral("2"), d.image_url, d.image_url2, d.prompt};
    } else if (type == QLatin1String("sora")) {
      const SoraImagePostData d = SoraImagePostData::fromJson(*params);
      // This type carries its own count, so the same module can end in either layout: "2" gives
      // the two-picture row, any other value the single picture.
      v.input = {d.image_num, d.image_url, d.image_url2, d.prompt};
    } else if (type == QLatin1String("sora_image2effect")) {
      // Effects have no prompt of their own to show.
      v.input = {json::text(*params, QStringLiteral("image_num")),
                 json::text(*params, QStringLiteral("image_url")),
                 json::text(*params, QStringLiteral("image_url2")), QString()};
    } else if (type == QLatin1String("sora_text2video")) {
      const QString prompt = json::text(*params, QStringLiteral("prompt"));
      // A text-only work becomes a text card and returns at once, because the check of v.input at
      // the end would otherwise drop it.
      if (prompt.isEmpty()) return v;
      v.kind = InputView::Kind::text;
      v.title = tr_("aivideo_detail_sora_title");
      v.text = prompt;
      return v;
    } else if (type == QLatin1String("lips_sync")) {
      const LipSyncSubmit d = LipSyncSubmit::fromJson(*params);
      // Without its picture the work gets no card, even if a clip address is present;
      // buildInputCard relies on this.
      if (d.image_url.isEmpty()) return v;
      v.kind = InputView::Kind::lipSync;
      v.imageUrl = d.image_url;
      v.videoUrl = d.video_url;
      return v;
    } else if (type == QLatin1String("lips_video") || type == QLatin1String("lips_image")) {
      // These two types show no card; their parameters are only logged.
      log("作品详情 params: ", json::compactText(*params));
      return v;
    } else {
      log("作品详情 类型未匹配: ", type);
      log("作品详情 params: ", json::compactText(*params));
      return v;
    }
  } catch (const std::exception& e) {
    log("作品详情 params error ", QString::fromUtf8(e.what()));
    // A fresh value is returned instead of v, so nothing filled in before the exception reaches
    // the page.
    return InputView();
  }
  // Reached only by the types that filled v.input; the kind is set last, so an empty input yields
  // no card instead of a card with just a heading.
  if (v.input.isEmpty()) return InputView();
  v.kind = InputView::Kind::input;
  return v;
}

// ---- media area

MediaArea::MediaArea(AiVideoDetailLogic* logic, QWidget* parent) : QWidget(parent), logic_(logic) {
  // The fixed layers are made once here and render() only shows, hides and places them; the frost
  // and the video are made there when first needed.
  panel_ = new QWidget(this);
  panel_->setAutoFillBackground(true);

  PictureViewOptions options;
  options.fit = BoxFit::cover;
  options.placeholder = [] { return newPictureLoadingMark(); };
  options.errorView = [] { return newBrokenPictureMark(); };
  cover_ = new NetImageView(QString(), options, this);
  cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
  cover_->onLoaded(this, [this](QSize size) {
    // The page sets onCoverLoaded after construction, hence the check before the call.
    if (onCoverLoaded) onCoverLoaded(size);
  });

  creating_ = new QWidget(this);
  creating_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(creating_);
  column->setSpacing(suRounded(20));
  column->addStretch(1);
  column->addWidget(buildCreatingAnimation(su(122)), 0, Qt::AlignHCenter);
  leftTime_ = videoLabel(creating_, 30, QFont::DemiBold);
  leftDesc_ = videoLabel(creating_, 24);
  leftDesc_->setText(tr_("aivideo_create_left_desc"));
  column->addWidget(leftTime_);
  column->addWidget(leftDesc_);
  column->addStretch(1);

  failure_ = new QWidget(this);
  failure_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* fail = new QVBoxLayout(failure_);
  fail->setSpacing(suRounded(16));
  fail->setContentsMargins(suRounded(40), 0, suRounded(40), 0);
  fail->addStretch(1);
  failurePicture_ = new QLabel(failure_);
  failurePicture_->setAlignment(Qt::AlignCenter);
  fail->addWidget(failurePicture_);
  failureTitle_ = videoLabel(failure_, 32, QFont::DemiBold);
  failureTitle_->setText(tr_("aivideo_create_fail_title"));
  fail->addWidget(failureTitle_);
  failureText_ = videoLabel(failure_, 26);
  fail->addWidget(failureText_);
  fail->addStretch(1);

  // A change of the remaining time rewrites this one label and needs no full render; render() sets
  // the same text so that the label is also right when the layer first appears.
  logic_->state.leftTime.observe(this, [this] { leftTime_->setText(logic_->state.leftTime.get()); });
}

MediaArea::~MediaArea() = default;

// Maps the work's status to layers. Unfinished: progress over the frosted cover, or over the plain
// panel when there is no cover. Done: the video over the cover. Failed: the failure message
// without the cover. Raise calls run from bottom to top, so their order decides what covers what.
void MediaArea::render(const QSizeF& size) {
  const AiVideoDetailState& s = logic_->state;
  const VideoWorksInfo& w = s.work;
  const QString& status = w.status;
  const bool unfinished = isVideoStatusUnfinished(status);
  const bool done = status == QLatin1String(works_status::kDone);
  const bool failed = status == QLatin1String(works_status::kFailed);
  const bool hasCover = !w.video_cover_url.isEmpty();

  const QRect box(QPoint(0, 0), size.toSize());
  // The fixed size is what the page's layout goes by, so the area's height follows the video's
  // ratio.
  setFixedSize(box.size());
  QPainterPath clip;
  clip.addRoundedRect(QRectF(box), su(kVideoMediaRadiusUnits), su(kVideoMediaRadiusUnits));
  // The mask clips the cover and video children too, and must be made again for each size.
  setMask(QRegion(clip.toFillPolygon().toPolygon()));

  // The panel is the backdrop for a work that is not done and has no cover to stand on.
  const bool showPanel = !done && !hasCover;
  panel_->setVisible(showPanel);
  panel_->setGeometry(box);
  followThemeColour(panel_, QPalette::Window, kVideoPanel);

  const bool showCover = !failed && hasCover;
  // The address is set only when it changes. A loaded cover leads through onCoverLoaded back into
  // render(), and polls and resizes come here as well, so setting it each time could start the
  // same load over.
  if (showCover && coverUrl_ != w.video_cover_url) {
    cover_->setUrl(w.video_cover_url);  // http(s) only
    coverUrl_ = w.video_cover_url;
  }
  cover_->setVisible(showCover);
  cover_->setGeometry(box);

  const bool showFrost = unfinished && hasCover;
  // Built on first need and then kept; later renders only show or hide it. The tint is black at
  // alpha 0x42, 66 of 255 or about a quarter, which darkens the cover behind the white text.
  if (showFrost && !frosted_) {
    FrostedPanelOptions o;
    o.blur = 15;
    o.tint = argb(0x42000000);
    frosted_ = new FrostedPanel(o, nullptr, this);
  }
  if (frosted_) {
    frosted_->setVisible(showFrost);
    frosted_->setGeometry(box);
    frosted_->raise();
  }

  const bool showVideo = done && !w.video_url.isEmpty();
  // A player is built only for a new address, so a resize or an update with the same address does
  // not restart playback. Deleting a null video_ on the first pass is harmless.
  if (showVideo && (!video_ || videoUrl_ != w.video_url)) {
    delete video_;
    VideoPreviewOptions o;
    o.url = w.video_url;  // http(s) only: the view refuses any other text
    o.autoplay = true;
    o.looping = false;
    o.width = box.width();
    o.height = box.height();
    o.onController = [](VideoPlayerController* c) { log("作品详情页面 videoController ", c ? "ready" : "none"); };
    video_ = new VideoPreview(o, this);
    videoUrl_ = w.video_url;
  }
  if (video_) {
    // When the work stops being done the player is hidden, not deleted, and is used again if the
    // same address returns.
    video_->setVisible(showVideo);
    video_->setGeometry(box);
    video_->raise();
  }

  creating_->setVisible(unfinished);
  creating_->setGeometry(box);
  creating_->raise();
  // White in both themes, because over a cover the text stands on a darkened picture and not on a
  // themed background.
  const ColorPair onCover{QColor(Qt::white), QColor(Qt::white)};
  const ColorPair title = hasCover ? onCover : colorBodyText;
  const ColorPair grey = hasCover ? onCover : kVideoGrey;
  setVideoLabelColor(leftTime_, title);
  setVideoLabelColor(leftDesc_, grey);
  leftTime_->setText(s.leftTime.get());

  failure_->setVisible(failed);
  failure_->setGeometry(box);
  failure_->raise();
  // The lower bound of 16 pixels keeps the mark visible when the unit scale is very small.
  const int d = std::max(16, suRounded(120));
  failurePicture_->setPixmap(failureMark(d));
  setVideoLabelColor(failureTitle_, colorBodyText);
  setVideoLabelColor(failureText_, kVideoGrey);
  failureText_->setText(shownText(w.status_desc.isEmpty() ? tr_("aivideo_create_fail_desc") : w.status_desc));
}

void MediaArea::pauseVideo() {
  // There is no player until a done work with a video address has been rendered, so callers may
  // pause at any time.
  if (video_) video_->pause();
}

}  // namespace video_detail

// ---- the page

AiVideoDetailPage::AiVideoDetailPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  // The argument is read before the logic is made because the tag the logic is put under derives
  // from the work's id.
  const std::optional<VideoWorksInfo> artinfo = videoArgOf<VideoWorksInfo>(routeArgs(), "artinfo");
  if (artinfo) log("AiVideoDetail page artInfo: ", artinfo->works_id, " ", artinfo->status);
  tag_ = videoDetailHeroTag(artinfo ? artinfo->works_id : QString());
  logic_ = putLogic(std::make_shared<AiVideoDetailLogic>(
                        artinfo, videoArgOf<ModuleInfo>(routeArgs(), "module_info"),
                        videoArgOf<QString>(routeArgs(), "from"), videoArgOf<bool>(routeArgs(), "is_back")),
                    tag_);
  logic_->onUpdate(this, [this] { render(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); },
                                   QStringLiteral("AiVideoDetailPage"));
  // buildUi hands logic_ to MediaArea, and render uses the widgets buildUi makes, so neither call
  // can move up.
  buildUi();
  render();
}

// dispose runs here, while this class's own members still exist; in the base destructor they would
// already be gone.
AiVideoDetailPage::~AiVideoDetailPage() { dispose(); }

void AiVideoDetailPage::buildUi() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  delete_ = new VideoTextAction(tr_("paint_detail_appbar_action"));
  QObject::connect(delete_, &QAbstractButton::clicked, this, [this] { confirmDelete(); });
  AppBarOptions bar;
  bar.title = tr_("aivideo_detail_appbar");
  bar.leading = new AppBarBackButton(AppBarIcon::back, 40, [this] {
    pauseDetailVideo();
    if (Router* r = installedRouter()) r->back();
  });
  bar.actions = {delete_};
  appBar_ = buildAppBar(bar);
  column->addWidget(appBar_);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Neither the viewport nor the content fills itself, so the background painted by paintEvent
  // shows through.
  scroll_->viewport()->setAutoFillBackground(false);
  content_ = new QWidget();
  auto* body = new QVBoxLayout(content_);
  body->setContentsMargins(0, suRounded(20), 0, 0);
  body->setSpacing(0);
  media_ = new MediaArea(logic_.get(), content_);
  media_->onCoverLoaded = [this](QSize size) { onCoverLoaded(size); };
  body->addWidget(media_, 0, Qt::AlignHCenter);
  xingtuPanel_ = new VideoCardPanel(content_);
  // renderXingtu adds its card through this layout, so the panel must keep one.
  auto* xingtuBox = new QVBoxLayout(xingtuPanel_);
  xingtuBox->setContentsMargins(suRounded(25), suRounded(28), suRounded(25), suRounded(26));
  body->addSpacing(suRounded(20));
  body->addWidget(xingtuPanel_, 0, Qt::AlignHCenter);
  body->addSpacing(suRounded(20));
  tip_ = videoLabel(content_, 22);
  tip_->setText(tr_("chat_generate_by_ai_tips"));
  tip_->setContentsMargins(0, suRounded(20), 0, suRounded(20));
  body->addWidget(tip_);
  // Room under the content, so the pinned bar never covers it (no bottom inset here).
  body->addSpacing(suRounded(180));
  body->addStretch(1);
  scroll_->setWidget(content_);
  content_->setAutoFillBackground(false);  // setWidget turns it on: the page paints its own background
  column->addWidget(scroll_, 1);

  // The bar is a child of the page but in no layout: it floats over the scroll area, and
  // layoutActionBar has to place it after each change of size.
  actionBar_ = new QWidget(this);
  const ColorPair white{argb(0xFFFFFFFF), argb(0xFFFFFFFF)};
  modify_ = new DetailActionButton(tr_("aivideo_detail_btn_modify"), {accentGreenColor, accentGreenColor},
                                   white, DetailActionButton::Icon::none, actionBar_);
  renew_ = new DetailActionButton(tr_("aivideo_detail_btn_renew"), {accentGreenColor, accentGreenColor},
                                  white, DetailActionButton::Icon::none, actionBar_);
  save_ = new DetailActionButton(tr_("aivideo_detail_btn_save"), {kPrimaryColor, kPrimaryColor}, white,
                                 DetailActionButton::Icon::none, actionBar_);
  // Taps count only once the work is done.
  QObject::connect(modify_, &QAbstractButton::clicked, this, [this] {
    // The state is read at the moment of the tap, so a work that changed since the button was made
    // is judged by its present state.
    if (logic_->state.done) modify();
  });
  QObject::connect(renew_, &QAbstractButton::clicked, this, [this] {
    if (logic_->state.done) renew();
  });
  QObject::connect(save_, &QAbstractButton::clicked, this, [this] {
    if (logic_->state.done) save();
  });
}

QSizeF AiVideoDetailPage::artSize() {
  // Besides returning the size this refreshes aspectKnown_. A render calls it twice, here for the
  // media and again in layoutActionBar; both give the same size, as the work and the page width do
  // not change in between.
  return video_detail::artSize(logic_->state.work, detailContentWidth(double(width())), aspectKnown_);
}

void AiVideoDetailPage::onCoverLoaded(QSize size) {
  log("视频封面加载完成: ", size.width(), "x", size.height());
  // An empty picture size would give no ratio, so the size already in use stays.
  if (size.width() <= 0 || size.height() <= 0) return;
  VideoWorksInfo& w = logic_->state.work;
  const QString width = json::decimalText(size.width());
  const QString height = json::decimalText(size.height());
  // An unchanged size needs no new layout. The aspectKnown_ test matters when the same texts are
  // already stored but the ratio has not been accepted yet; then the render must still run.
  if (w.video_width == width && w.video_height == height && aspectKnown_) return;
  // The loaded cover's size replaces the work's own video size, as text because artSize parses
  // text. The state is changed directly, without an update from the logic, so render() has to be
  // called here.
  w.video_width = width;
  w.video_height = height;
  render();
}

// Safe to repeat: the media, Xingtu and input steps rebuild a part only when its data, or for the
// card its width, has changed. A new step should keep to that, as this runs on each resize.
void AiVideoDetailPage::render() {
  const AiVideoDetailState& s = logic_->state;
  const VideoWorksInfo& w = s.work;
  const bool unfinished = isVideoStatusUnfinished(w.status);
  // Deleting is offered only for a work that has an id and is no longer queued or running.
  delete_->setVisible(!w.works_id.isEmpty() && !unfinished);

  const QSizeF size = artSize();
  media_->render(size);
  setVideoLabelColor(tip_, kVideoGrey);
  renderXingtu();
  renderInput();
  layoutActionBar();
  update();
}

void AiVideoDetailPage::renderXingtu() {
  const AiVideoDetailState& s = logic_->state;
  const bool show = s.xingtuTask && !isVideoStatusUnfinished(s.work.status);
  // The task's JSON text serves as its identity: the card is rebuilt only when some field differs,
  // and a task that goes away gives an empty key, which removes the card.
  const QString key = s.xingtuTask ? json::compactText(s.xingtuTask->toJson()) : QString();
  if (key != xingtuShown_) {
    delete xingtu_;
    xingtu_ = nullptr;
    xingtuShown_ = key;
    if (s.xingtuTask) {
      xingtu_ = buildActions(
          *s.xingtuTask, [this] { pauseDetailVideo(); }, kXingtuLabelFill,
          [](const QString& url) { openXingtuTaskLink(url); });
      xingtuPanel_->layout()->addWidget(xingtu_);
    }
  }
  const double width = detailContentWidth(double(this->width()));
  xingtuPanel_->setFixedWidth(int(std::max(1.0, width)));
  // The card may be built while the work is still unfinished; the panel then stays hidden until
  // the status changes.
  xingtuPanel_->setVisible(show);
}

void AiVideoDetailPage::renderInput() {
  const AiVideoDetailState& s = logic_->state;
  InputView wanted;
  if (!isVideoStatusUnfinished(s.work.status)) wanted = video_detail::inputViewFor(s.moduleType, s.work, s.params);
  const double width = std::max(1.0, detailContentWidth(double(this->width())));
  // On wide pages the card is inset by 100 units on each side: at one pixel per unit, a width of
  // 1200 gives 1000, while 1024 stays as it is.
  const int w = int(width > su(kVideoPageMaxUnits) ? width - 2 * su(100) : width);
  // Most renders leave the card alone, which also keeps a text selection alive. inputBuilt_ tells
  // the first run from a later one, and without a card the width does not matter.
  if (inputBuilt_ && wanted == shownInput_ && (!input_ || input_->width() == w)) return;
  delete input_;
  input_ = nullptr;
  shownInput_ = wanted;
  inputBuilt_ = true;
  auto pause = [this] { pauseDetailVideo(); };
  if (wanted.kind == InputView::Kind::text)
    input_ = buildTextCard(wanted, w);
  else if (wanted.kind != InputView::Kind::none)
    input_ = buildInputCard(wanted, w, pause);
  if (!input_) return;
  // The cast relies on buildUi giving content_ a QVBoxLayout; another layout type there would make
  // it undefined behaviour.
  auto* body = static_cast<QVBoxLayout*>(content_->layout());
  // After the Xingtu panel and its gap.
  body->insertWidget(body->indexOf(tip_), input_, 0, Qt::AlignHCenter);
}

void AiVideoDetailPage::layoutActionBar() {
  const AiVideoDetailState& s = logic_->state;
  const double scale = wideScreenScale(double(width()));
  const int side = int(320 * scale);
  const int gap = int(30 * scale);
  const int h = suRounded(100);
  modify_->setVisible(s.allowModify);
  renew_->setVisible(s.allowAgain);
  const bool other = s.allowModify || s.allowAgain;
  // With no button beside it, save is as wide as the media area; otherwise it takes the common
  // button width.
  const int saveWidth = other ? side : int(artSize().width());
  int total = saveWidth;
  // At scale 1 with one extra button the total is 320 + 320 + 30 = 670, so on a page 750 wide the
  // row starts at x = 40.
  if (s.allowModify) total += side + gap;
  if (s.allowAgain) total += side + gap;
  // The button's 100 units plus 15 above and 20 below make 135, which fits in the 180 units
  // buildUi leaves under the content. A taller bar needs more room there too.
  const int barH = h + suRounded(15) + suRounded(20);
  actionBar_->setGeometry(0, height() - barH, width(), barH);
  int x = (width() - total) / 2;
  const int y = suRounded(15);
  for (DetailActionButton* b : {modify_, renew_}) {
    if (!b->isVisible()) continue;
    b->setGeometry(x, y, side, h);
    x += side + gap;
  }
  save_->setGeometry(x, y, saveWidth, h);
  for (DetailActionButton* b : {modify_, renew_, save_}) b->setActive(s.done);
  // The bar overlaps the scroll area and must stay above it to be seen and tapped.
  actionBar_->raise();
}

void AiVideoDetailPage::pauseDetailVideo() { media_->pauseVideo(); }

Task<> AiVideoDetailPage::save() {
  // The address is copied into the coroutine before the wait, so a later change of the work, or
  // the page closing, does not affect the running save.
  const QString url = logic_->state.work.video_url;
  log("AiVideoDetail page save ", addressForLog(url));
  ActionGuard::Hold hold = saving_.tryStart();
  // A second tap during a running save gets no hold and ends here, so one page runs one save at a
  // time.
  if (!hold) co_return;
  // saveVideo refuses a text that is no web address before any dialog opens. The page is not
  // touched after it: the hold outlives the page safely.
  co_await saveVideo(url);
}

void AiVideoDetailPage::modify() {
  pauseDetailVideo();
  Router* r = installedRouter();
  if (!r) return;
  const AiVideoDetailState& s = logic_->state;
  RouteArgs args;
  args.insert(QStringLiteral("works_id"), s.work.works_id);
  // The key is present even without a module; its value is then an invalid QVariant.
  args.insert(QStringLiteral("module_info"),
              s.module ? QVariant::fromValue(*s.module) : QVariant());
  const QString worksId = s.work.works_id;
  // The lambda captures nothing and takes all it needs by value: parameters are copied into the
  // coroutine's frame, while captures would die with the temporary lambda at the first suspension.
  // It does not touch the page, which may close while the modify page is open.
  [](Router* router, RouteArgs a, QString id) -> Task<> {
    QVariant result = co_await router->toNamed(QStringLiteral("/aiVideoModify"), a);
    Q_UNUSED(result);
    log("AiVideoDetail page 修改视频 ", id);
  }(r, std::move(args), worksId);
}

void AiVideoDetailPage::renew() {
  pauseDetailVideo();
  const AiVideoDetailState& s = logic_->state;
  const QString type = s.moduleType;
  // Tested before anything else, so an unsupported type gets a toast even when its module or
  // parameters are missing; those two cases end silently.
  if (!ModuleKind(type).isSupported()) {
    showToast(tr_("global_client_not_support"));
    return;
  }
  if (!s.module) return;
  // A copy, so that filling in the type below does not alter the logic's state.
  ModuleInfo module = *s.module;
  // A work's module may come without its type; the page made again is the work's own kind,
  // which names its title, settings and cost.
  if (module.type.isEmpty()) module.type = type;
  // The opened page's return changes nothing here.
  auto onReturn = [type] { log("AiVideoDetail page renew back ", type); };
  // These types are rebuilt from the state's textVideo and must be handled before the check for
  // params. The new page receives its own AVTCPostData object, not the one in the state.
  if (type == QLatin1String("text2video") || type == QLatin1String("videomix")) {
    jumpToTextVideoCreate(module, onReturn, textVideoHeroTag(module.type, QString()),
                          std::make_shared<AVTCPostData>(s.textVideo));
    return;
  }
  if (!s.params) return;
  const QJsonObject& params = *s.params;
  // Turning the stored parameters into typed data may throw; the error is logged and the user
  // stays on this page.
  try {
    if (type == QLatin1String("sora_zhenrenduanju") || type == QLatin1String("sora_dongmanduanju")) {
      jumpToShortDrama(module, onReturn, SoraCommonPostData::fromJson(params));
    } else if (type == QLatin1String("sora_daihuo") || type == QLatin1String("sora_mendian")) {
      openVideoPage(module, onReturn, SoraCommonPostData::fromJson(params));
    } else if (type == QLatin1String("sora_image2frame")) {
      openVideoPage(module, onReturn, SoraFramesPostData::fromJson(params));
    } else if (type == QLatin1String("sora")) {
      openVideoPage(module, onReturn, SoraImagePostData::fromJson(params));
    } else if (type == QLatin1String("sora_image2effect")) {
      openVideoPage(module, onReturn, SoraEffectPostData::fromJson(params));
    } else if (type == QLatin1String("sora_text2video")) {
      // Its page takes the params map as its renew data.
      openVideoPage(module, onReturn, params);
    } else if (type == QLatin1String("lips_sync")) {
      const LipSyncSubmit submit = LipSyncSubmit::fromJson(params);
      // A submit made from a template reopens that template by its id alone; any other submit goes
      // to the custom page with all its data.
      if (!submit.template_id.isEmpty()) {
        LipSyncTemplate demo;
        demo.template_id = submit.template_id;
        openLipSyncTemplate(module, onReturn, demo);
      } else {
        openLipSyncCustom(module, onReturn, submit);
      }
    } else if (type == QLatin1String("lips_video") || type == QLatin1String("lips_image")) {
      jumpToOralVideo(module, onReturn, false, params);
    } else if (type == QLatin1String("video_dance") || type == QLatin1String("video_dance_pro")) {
      jumpToVideoShow(module, onReturn, QString::fromUtf8(json::compact(params)));
    }
  } catch (const std::exception& e) {
    log("AiVideoDetail page renew error ", QString::fromUtf8(e.what()));
  }
}

void AiVideoDetailPage::confirmDelete() {
  // The dialog's callback holds the logic weakly, so an open dialog does not keep it alive, and
  // confirming after the page has closed deletes nothing.
  std::weak_ptr<AiVideoDetailLogic> weak = logic_;
  showDeleteWorkConfirm([weak] {
    if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->deleteWork();
  });
}

void AiVideoDetailPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // Widths throughout the page are computed from width(), and the action bar is in no layout, so a
  // new size needs a full render.
  render();
}

void AiVideoDetailPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installVideoDetailPage() {
  setRoutePage(QStringLiteral("/aiVideoDetail"),
               [](const RouteArgs& args) -> Page* { return new AiVideoDetailPage(args); });
}

namespace {

// Initialising this constant registers the route while the program starts. The order of such
// initialisers across source files is not fixed, so setRoutePage must not depend on a global of
// another file being constructed already.
const bool kVideoDetailInstalled = [] {
  installVideoDetailPage();
  return true;
}();

}  // namespace
