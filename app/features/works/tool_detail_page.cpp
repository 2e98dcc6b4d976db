/*
 * Puts the "/aiToolDetail" page together: an app bar, a media area of stacked layers, a tip and a
 * row of action buttons. The page turns its route arguments into a logic object, and that object's
 * state is what both the page and the media area draw from. Logic updates, theme changes and
 * resizes all lead to the page's render(), which sets the bars and then calls MediaArea::render().
 * Data also flows back: a loaded result picture writes its size into the work and lays the media
 * out again. The widgets must be built before the first render, and a static initialiser registers
 * the route.
 */
#include "app/features/works/tool_detail_page.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/core/dialog_widths.h"
#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/works/module_jumps.h"
#include "app/features/works/tool_detail_logic.h"
#include "app/media/video_player_client.h"
#include "app/paint/colors.h"
#include "app/paint/failure_mark.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/state/play_records.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/effects/frosted_panel.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_preview.h"

using tool_detail::CompareButton;
using tool_detail::MediaArea;

namespace {

// Caps both the width the media is fitted from and the width of a save button that stands alone.
constexpr double kToolPageMaxUnits = 1024;
// Shared by the box's mask and the shadow's cut-out; the two outlines must stay the same or a gap
// or overlap shows at the corners.
constexpr double kToolMediaRadiusUnits = 24;
inline constexpr ColorPair kToolGrey{argb(0xFF999999), argb(0xFF888888)};
inline constexpr ColorPair kIconButtonFill{argb(0xFFF2F3F5), argb(0xFF2C2C2C)};

// Every module key the studio has a page for; renew opens only these.
const QStringList& knownModuleKeys() {
  // Built once, on the first call. renew() looks up the work's module page here, or its module
  // type when the page is empty.
  static const QStringList keys{
      "play_photo_repair", "play_photo_enhance", "play_inpaint", "play_remove_people",
      "play_remove_watermark", "play_remove_bg", "play_outpaint", "play_image_add",
      "play_image_replace", "play_common_1", "play_common_4", "play_common_5", "sora",
      "sora_image2frame", "sora_image2effect", "sora_text2video", "sora_daihuo", "sora_mendian",
      "lips_sync", "lips_video", "lips_image", "videomix", "text2video", "audio2text_lianjie",
      "audio2text_shipin", "text2image", "image2image", "music_inspiration", "music_lyrics",
      "video_dance", "video_dance_pro", "sora_zhenrenduanju", "sora_dongmanduanju", "chat",
      "chat_bot", "chat_tool"};
  return keys;
}

// The top bar's text action.
class ToolTextAction final : public QAbstractButton {
 public:
  explicit ToolTextAction(const QString& text, QWidget* parent = nullptr)
      : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    // Adds 60 units to the text width. Painting keeps 30 of them free on the right, so the other
    // 30 lie left of the text and widen the click target.
    return QSize(QFontMetrics(font30()).horizontalAdvance(text()) + int(su(60)), int(su(88)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font30());
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(rect().adjusted(0, 0, -int(su(30)), 0), Qt::AlignRight | Qt::AlignVCenter, text());
  }

 private:
  static QFont font30() { return pixelFont(sp(30)); }
};

// Labels made here let mouse events through, so they never block a layer beneath. The colour is
// left to the caller, because it depends on the theme and on what lies behind.
QLabel* centredLabel(QWidget* parent, double units, QFont::Weight weight = QFont::Normal) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(pixelFont(sp(units), weight));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// The band behind the countdown and its hint: a translucent dark scrim while they stand on a
// picture (any picture, however bright, leaves white text over 4.5:1), nothing otherwise.
class ToolWaitingBand : public QWidget {
 public:
  explicit ToolWaitingBand(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setScrim(bool on) {
    // render() calls this on every pass, so an unchanged value must not schedule another repaint.
    if (scrim_ == on) return;
    scrim_ = on;
    update();
  }
  bool scrim() const { return scrim_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!scrim_) return;
    QPainter p(this);
    // Worst case is a white picture: 255 * (1 - 160/255) leaves grey 95, on which white text still
    // has a contrast of about 6.4:1.
    p.fillRect(rect(), QColor(0, 0, 0, 160));
  }

 private:
  bool scrim_ = false;
};

// Copies the palette and changes WindowText alone, the role a QLabel draws its text with; the
// other roles stay as they were.
void setLabelColor(QLabel* label, const QColor& color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

// An exception while reading an argument is logged and becomes nullopt, so one bad argument counts
// as absent and the page still opens.
template <class T>
std::optional<T> argOf(const RouteArgs& args, const char* key) {
  try {
    return routeArg<T>(args, QString::fromLatin1(key));
  } catch (const std::exception& e) {
    log("工具详情 route argument ", key, " skipped: ", QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

}  // namespace

// ---- compare button

CompareButton::CompareButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
}

// Square, so that the ellipse painted into it comes out as a circle.
QSize CompareButton::sizeHint() const { return QSize(suPx(72), suPx(72)); }

void CompareButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the antialiased rim inside the widget, where it would otherwise be
  // cut flat.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, isDown() ? 140 : 90));
  p.drawEllipse(r);
  // Two half squares side by side: the picture before and after.
  const double d = r.width() * 0.46;
  const QRectF icon(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
  QPen pen(Qt::white, std::max(1.5, su(3)));
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(icon, d * 0.15, d * 0.15);
  p.setBrush(Qt::white);
  // Only the left half is filled, the right half stays an outline, and the dividing line sticks
  // out by a fifth of the icon's height at both ends.
  p.drawRoundedRect(QRectF(icon.left(), icon.top(), d / 2, d), d * 0.15, d * 0.15);
  p.drawLine(QPointF(icon.center().x(), icon.top() - d * 0.2),
             QPointF(icon.center().x(), icon.bottom() + d * 0.2));
}

// ---- media area

MediaArea::MediaArea(AiToolDetailLogic* logic, QWidget* parent) : QWidget(parent), logic_(logic) {
  buildLayers();
}

MediaArea::~MediaArea() = default;

// Siblings stack in the order they are created: sources, result, creating mark, failure, compare
// button. The frosted panel and the video come later, from render(), and are slipped in under the
// creating mark. Nothing has a geometry until render() runs.
void MediaArea::buildLayers() {
  box_ = new QWidget(this);
  sourceLayer_ = new QWidget(box_);
  sourceLayer_->setAutoFillBackground(false);

  PictureViewOptions options;
  options.fit = BoxFit::cover;
  options.placeholder = [] { return newPictureLoadingMark(); };
  options.errorView = [] { return newBrokenPictureMark(); };
  result_ = new NetImageView(QString(), options, box_);
  // The picture's real size is known only after loading; onResultLoaded() feeds it back into the
  // layout.
  result_->onLoaded(this, [this](QSize size) { onResultLoaded(size); });
  result_->setCursor(Qt::PointingHandCursor);
  // Lets eventFilter() turn a click on the result into the full preview without subclassing the
  // view.
  result_->installEventFilter(this);

  creating_ = new QWidget(box_);
  creating_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(creating_);
  column->setSpacing(suRounded(20));
  // This stretch and its twin at the end keep the mark and the countdown centred vertically.
  column->addStretch(1);
  QWidget* mark = buildCreatingAnimation(su(122));
  column->addWidget(mark, 0, Qt::AlignHCenter);
  waitingBand_ = new ToolWaitingBand(creating_);
  waitingBand_->setObjectName(QStringLiteral("tool_detail_waiting_band"));
  auto* bandColumn = new QVBoxLayout(waitingBand_);
  bandColumn->setContentsMargins(0, suRounded(12), 0, suRounded(12));
  bandColumn->setSpacing(suRounded(8));
  leftTime_ = centredLabel(waitingBand_, 28);
  leftDesc_ = centredLabel(waitingBand_, 24);
  leftDesc_->setText(tr_("aivideo_create_left_desc"));
  bandColumn->addWidget(leftTime_);
  bandColumn->addWidget(leftDesc_);
  column->addWidget(waitingBand_);
  column->addStretch(1);

  failure_ = new QWidget(box_);
  auto* fail = new QVBoxLayout(failure_);
  fail->setSpacing(suRounded(16));
  fail->addStretch(1);
  failurePicture_ = new QLabel(failure_);
  failurePicture_->setAlignment(Qt::AlignCenter);
  fail->addWidget(failurePicture_);
  failureTitle_ = centredLabel(failure_, 32, QFont::DemiBold);
  failureTitle_->setText(tr_("aivideo_create_fail_title"));
  fail->addWidget(failureTitle_);
  failureText_ = centredLabel(failure_, 26);
  fail->addWidget(failureText_);
  fail->addStretch(1);

  compare_ = new CompareButton(box_);
  compare_->setObjectName(QStringLiteral("tool_detail_compare"));
  // The handlers only set the state; the observer below does the hiding. Hiding the result is
  // enough to compare, since the source pictures lie right under it.
  QObject::connect(compare_, &QAbstractButton::pressed, this, [this] {
    haptic();
    logic_->state.compare.set(tool_compare::kHeld);
  });
  QObject::connect(compare_, &QAbstractButton::released, this, [this] {
    haptic();
    logic_->state.compare.set(tool_compare::kReleased);
  });
  logic_->state.compare.observe(this, [this] {
    // resultShown_ is tested too, so letting go of the button cannot bring up a result that the
    // last render() left out.
    result_->setVisible(resultShown_ && logic_->state.compare.get() != tool_compare::kHeld);
  });
  // A countdown tick changes this one label and does not need a full render().
  logic_->state.leftTime.observe(this, [this] { leftTime_->setText(logic_->state.leftTime.get()); });
}

void MediaArea::onResultLoaded(QSize size) {
  log("图片加载完成: ", size.width(), "x", size.height());
  // An empty size would give no usable proportions, so the work keeps the size it had.
  if (size.width() <= 0 || size.height() <= 0) return;
  // A reference into the shared state, not a copy: the size written below is what toolArtSize()
  // reads in the next render().
  ToolWorksInfo& w = logic_->state.work;
  const QString width = QString::number(size.width());
  const QString height = QString::number(size.height());
  // render() calls setUrl() on the same view, so a repeated report of a size already laid out must
  // stop here instead of starting another round. Without a known size the layout still runs.
  if (w.img_width == width && w.img_height == height && sizeKnown_) return;
  w.video_width = w.img_width = width;
  w.video_height = w.img_height = height;
  render();
}

// The views are rebuilt only when the address list changes, while the cells are computed on every
// call. A resize therefore moves the pictures without loading them again.
void MediaArea::placeSources(const QStringList& urls) {
  if (urls != sourceUrls_) {
    qDeleteAll(sources_);
    sources_.clear();
    sourceUrls_ = urls;
    PictureViewOptions options;
    options.fit = BoxFit::contain;
    options.placeholder = [] { return newPictureLoadingMark(); };
    options.errorView = [] { return newBrokenPictureMark(); };
    // At most four pictures are shown, as many as the grid below has cells; further addresses are
    // ignored.
    for (const QString& url : urls.mid(0, 4)) {
      auto* view = new NetImageView(url, options, sourceLayer_);
      view->setAttribute(Qt::WA_TransparentForMouseEvents);
      // A child added to a parent that is already visible stays hidden until it is shown
      // explicitly.
      view->show();
      sources_ << view;
    }
  }
  const double w = fitted_.width();
  const double h = fitted_.height();
  const qsizetype n = sources_.size();
  for (qsizetype i = 0; i < n; ++i) {
    QRectF cell;
    // One picture fills the box, two split it along its longer side, three or four use a 2 x 2
    // grid, with three leaving the bottom right cell empty. In a 400 x 300 box, picture 3 gets
    // column 3 % 2 = 1 and row 3 / 2 = 1, so its cell is 200 x 150 at (200, 150). The row relies
    // on integer division.
    if (n == 1)
      cell = QRectF(0, 0, w, h);
    else if (n == 2)
      cell = w > h ? QRectF(i * w / 2, 0, w / 2, h) : QRectF(0, i * h / 2, w, h / 2);
    else
      cell = QRectF((i % 2) * w / 2, (i / 2) * h / 2, w / 2, h / 2);
    sources_[i]->setGeometry(cell.toRect());
  }
}

// Derives every layer's geometry and visibility from the state alone, so it can be called at any
// time and as often as needed. Layers made on demand are kept and hidden when they are not due.
void MediaArea::render() {
  AiToolDetailState& s = logic_->state;
  const ToolWorksInfo& w = s.work;
  const QString& status = w.status;
  // A refused work counts as failed, so it gets the failure layer and neither sources nor result.
  const bool failed = status == QLatin1String(works_status::kFailed) ||
                      status == QLatin1String(works_status::kRefused);
  const bool done = status == QLatin1String(works_status::kDone);
  const bool unfinished = works_status::isUnfinished(status);
  const bool hasUrl = !w.works_url.isEmpty();
  const bool video = hasUrl && isVideoFile(w.works_url);

  if (s.loading) {
    box_->hide();
    // An empty rectangle also stops paintEvent() from drawing the shadow of a box that is now
    // hidden.
    fitted_ = QRectF();
    update();
    return;
  }
  box_->show();
  const double base = std::min(detailContentWidth(this), su(kToolPageMaxUnits));
  const ToolArtSize art = toolArtSize(w, base);
  sizeKnown_ = art.known;
  const QSizeF fitted = fitToolMedia(art.size, QSizeF(width(), height()));
  // Centred across but aligned to the top: in an area 1000 wide, a box 600 wide starts at x = 200,
  // y = 0.
  fitted_ = QRectF((width() - fitted.width()) / 2, 0, fitted.width(), fitted.height());
  log("作品详情页面 artSize ", width(), " ", height(), " ", art.size.width(), "x",
      art.size.height(), " -> ", fitted.width(), "x", fitted.height());
  box_->setGeometry(fitted_.toRect());
  // The layers are children of the box, so they are placed in its coordinates, starting at (0, 0),
  // and not in those of the area.
  const QRect inner(QPoint(0, 0), fitted_.size().toSize());
  QPainterPath clip;
  clip.addRoundedRect(QRectF(inner), su(kToolMediaRadiusUnits), su(kToolMediaRadiusUnits));
  // A mask on the parent clips all its child widgets, which rounds the corners of pictures and
  // video alike.
  box_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
  shadow_ = done && sizeKnown_;

  const bool showSources = !failed && sizeKnown_;
  sourceLayer_->setVisible(showSources);
  sourceLayer_->setGeometry(inner);
  // The layer has the page's colour: a picture narrower than the box stands on it.
  sourceLayer_->setAutoFillBackground(true);
  followThemeColour(sourceLayer_, QPalette::Window, colorPageBackground);
  // An empty list deletes the source views, so a failed work or one without a known size keeps
  // none of them.
  placeSources(showSources ? toolSourcePictures(s.params) : QStringList());

  const bool showResult = !failed && hasUrl && !video;
  // Remembered apart from the actual visibility, because the compare observer has to know whether
  // the result is due while it is hidden.
  resultShown_ = showResult;
  if (showResult) result_->setUrl(w.works_url);
  result_->setGeometry(inner);
  result_->setVisible(showResult && s.compare.get() != tool_compare::kHeld);

  const bool showFrost = unfinished && hasUrl && video;
  // Created the first time an unfinished work already has a video address, then reused.
  if (showFrost && !frosted_) {
    frosted_ = new FrostedPanel({}, nullptr, box_);
    frosted_->stackUnder(creating_);
  }
  if (frosted_) {
    frosted_->setVisible(showFrost);
    frosted_->setGeometry(inner);
  }

  const bool showVideo = done && video;
  // The player is replaced only when the address changes. A resize or theme change keeps the
  // existing one, so playback does not start over.
  if (showVideo && (!video_ || videoUrl_ != w.works_url)) {
    delete video_;
    VideoPreviewOptions o;
    o.url = w.works_url;  // http(s) only: the view refuses any other text
    o.autoplay = true;
    o.looping = false;
    o.width = inner.width();
    o.height = inner.height();
    o.visibleThreshold = 0.2;
    o.initDelayMs = 300;
    o.onController = [](VideoPlayerController*) { log("作品详情页面 videoController "); };
    video_ = new VideoPreview(o, box_);
    // Keeps the video above the result and the sources but below the creating mark, the failure
    // layer and the compare button.
    video_->stackUnder(creating_);
    videoUrl_ = w.works_url;
  }
  if (video_) {
    video_->setVisible(showVideo);
    video_->setGeometry(inner);
  }

  creating_->setVisible(unfinished);
  creating_->setGeometry(inner);
  // Over a picture (a source, the result, the frosted or playing video) the texts take the scrim.
  const bool onPicture = (showSources && !sources_.isEmpty()) || showResult || showFrost || showVideo ||
                         !w.video_cover_url.isEmpty();
  // The cast holds because buildLayers() always creates a ToolWaitingBand here; the member is a
  // plain QWidget since that class is local to the anonymous namespace.
  static_cast<ToolWaitingBand*>(waitingBand_)->setScrim(onPicture);
  const QColor textColor = onPicture ? QColor(Qt::white) : pickThemeColor(kToolGrey);
  setLabelColor(leftTime_, textColor);
  setLabelColor(leftDesc_, textColor);
  // The observer reports changes only, so the current value is also set here.
  leftTime_->setText(s.leftTime.get());

  failure_->setVisible(failed);
  failure_->setGeometry(inner);
  // The colours follow a theme change; the mark is the same in both themes.
  const int d = std::max(16, suRounded(120));
  failurePicture_->setPixmap(failureMark(d));
  setLabelColor(failureTitle_, pickThemeColor(colorBodyText));
  setLabelColor(failureText_, pickThemeColor(kToolGrey));
  // The work's own reason comes first; the general text stands in when it is empty.
  failureText_->setText(w.status_desc.isEmpty() ? tr_("aivideo_create_fail_desc") : w.status_desc);
  // 40 units of room on either side of the reason.
  failure_->layout()->setContentsMargins(suRounded(40), 0, suRounded(40), 0);

  compare_->setVisible(done);
  const QSize c = compare_->sizeHint();
  // Sits 24 units in from the box's right and bottom edges, and is raised so that no layer takes
  // its presses.
  compare_->setGeometry(inner.right() - c.width() - suRounded(24),
                        inner.bottom() - c.height() - suRounded(24), c.width(), c.height());
  compare_->raise();
  // The shadow is painted by the area itself, outside the box, so moving the box does not refresh
  // all of it.
  update();
}

void MediaArea::pauseVideo() {
  // Does nothing when there is no video view or the view has no controller, so callers need not
  // check first.
  if (video_ && video_->controller()) video_->controller()->pause();
}

bool MediaArea::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button release on the result is taken, and returning true ends its handling here.
  // Other events go the normal way.
  if (watched == result_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    pauseVideo();
    // The viewer takes http(s) addresses only.
    showImagePreview(QStringList{logic_->state.work.works_url}, true);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MediaArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The fit depends on the area's width and height, so each new size needs a new layout.
  render();
}

void MediaArea::paintEvent(QPaintEvent*) {
  if (!shadow_ || fitted_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Outside the box only: nothing of it shows through the box's own layers.
  QPainterPath outside;
  outside.addRect(QRectF(rect()));
  QPainterPath box;
  box.addRoundedRect(fitted_, su(kToolMediaRadiusUnits), su(kToolMediaRadiusUnits));
  // Subtracting the rounded box leaves just the area around it to paint on.
  p.setClipPath(outside.subtracted(box));
  // A soft shadow: a few widening rounded rings, fading out.
  for (int i = 6; i >= 1; --i) {
    // Ring i grows by 3 * i units and sits 6 units lower. For i = 6 that is 18 units of growth,
    // reaching 12 above the box and 24 below it. The faint fills add up where they overlap: all
    // six cover the strip right below the box and only the widest reaches the rim, which makes the
    // fade. The corner radius grows along to keep the curves parallel.
    const double grow = su(3) * i;
    p.setBrush(QColor(0, 0, 0, 6));
    p.drawRoundedRect(fitted_.adjusted(-grow, -grow + su(6), grow, grow + su(6)),
                      su(kToolMediaRadiusUnits) + grow, su(kToolMediaRadiusUnits) + grow);
  }
}

// ---- the page

AiToolDetailPage::AiToolDetailPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  const std::optional<ToolWorksInfo> artinfo = argOf<ToolWorksInfo>(routeArgs(), "artinfo");
  if (artinfo) log("工具详情 artInfo: ", artinfo->works_id, " ", artinfo->status);
  // The tag is made from the work's id, or from an empty id when the route brought no work.
  const QString tag = toolDetailTag(artinfo ? artinfo->works_id : QString());
  logic_ = putLogic(std::make_shared<AiToolDetailLogic>(
                        artinfo, argOf<ModuleInfo>(routeArgs(), "module_info"),
                        argOf<bool>(routeArgs(), "is_back")),
                    tag);
  // The callback touches widgets that buildUi() creates, so nothing may trigger an update before
  // that call.
  logic_->onUpdate(this, [this] { render(); });
  // Colours are picked while rendering, so a theme change needs a new pass.
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); },
                                   QStringLiteral("AiToolDetailPage"));
  buildUi();
  render();
}

AiToolDetailPage::~AiToolDetailPage() { dispose(); }

void AiToolDetailPage::buildUi() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Made without a parent and handed to the app bar through its actions.
  delete_ = new ToolTextAction(tr_("paint_detail_appbar_action"));
  QObject::connect(delete_, &QAbstractButton::clicked, this, [this] { confirmDelete(); });
  AppBarOptions bar;
  bar.title = tr_("aivideo_detail_appbar");
  bar.leading = new AppBarBackButton(AppBarIcon::back, 40, [this] {
    // Stops the playback before leaving the page.
    pauseDetailVideo();
    if (Router* r = installedRouter()) r->back();
  });
  bar.actions = {delete_};
  appBar_ = buildAppBar(bar);
  column->addWidget(appBar_);

  media_ = new MediaArea(logic_.get(), this);
  // The only stretching item in the column: the media takes whatever height the bars and the tip
  // leave.
  column->addWidget(media_, 1);
  tip_ = new QLabel(tr_("chat_generate_by_ai_tips"), this);
  tip_->setAlignment(Qt::AlignCenter);
  column->addWidget(tip_);

  actionBar_ = new QWidget(this);
  auto* row = new QHBoxLayout(actionBar_);
  row->setSpacing(suRounded(20));
  row->setAlignment(Qt::AlignCenter);
  const ColorPair white{argb(0xFFFFFFFF), argb(0xFFFFFFFF)};
  renew_ = new DetailActionButton(tr_("aivideo_detail_btn_renew"),
                                  {accentGreenColor, accentGreenColor}, white);
  save_ = new DetailActionButton(tr_("aivideo_detail_btn_save"), {kPrimaryColor, kPrimaryColor},
                                 white);
  video_ = new DetailActionButton(tr_("ai_tool_detail_btn_video"), kIconButtonFill, colorBodyText,
                                  DetailActionButton::Icon::video);
  hd_ = new DetailActionButton(tr_("ai_tool_detail_btn_hd"), kIconButtonFill, colorBodyText,
                               DetailActionButton::Icon::hd);
  for (auto* b : {renew_, save_, video_, hd_}) row->addWidget(b);
  QObject::connect(renew_, &QAbstractButton::clicked, this, [this] {
    // The handler tests done itself, as save does below, and does not rely on setActive() to hold
    // clicks back.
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

// Renew and save share one width. With both shown it is 230 units scaled beside a follow-up button
// and 320 without one. Save alone gets 320 beside a follow-up button, otherwise the full content
// width up to the page maximum.
double AiToolDetailPage::mainButtonWidth() const {
  const AiToolDetailState& s = logic_->state;
  const double scale = wideScreenScale(double(width()));
  const bool extra = s.hdModule.has_value() || s.videoModule.has_value();
  if (s.allowAgain) return (extra ? 230 : 320) * scale;
  if (extra) return 320 * scale;
  return std::min(detailContentWidth(double(width())), su(kToolPageMaxUnits));
}

void AiToolDetailPage::render() {
  const AiToolDetailState& s = logic_->state;
  const ToolWorksInfo& w = s.work;
  // The title view is changed only if it really is a ThemedText; a module without a title leaves
  // the general page title.
  if (auto* title = dynamic_cast<ThemedText*>(appBar_->titleView()))
    title->setText(s.module && !s.module->title.isEmpty() ? s.module->title
                                                          : tr_("aivideo_detail_appbar"));
  // Deleting needs an id to name the work, and is not offered while the work is still being made.
  delete_->setVisible(!w.works_id.isEmpty() && !works_status::isUnfinished(w.status));

  tip_->setFont(pixelFont(sp(22)));
  setLabelColor(tip_, pickThemeColor(kToolGrey));
  tip_->setContentsMargins(0, suRounded(16), 0, suRounded(16));

  renew_->setVisible(s.allowAgain);
  video_->setVisible(s.videoModule.has_value());
  hd_->setVisible(s.hdModule.has_value());
  const int mainWidth = int(mainButtonWidth());
  for (DetailActionButton* b : {renew_, save_}) b->setFixedSize(mainWidth, suRounded(100));
  for (DetailActionButton* b : {video_, hd_}) b->setFixedHeight(suRounded(100));
  for (DetailActionButton* b : {renew_, save_, video_, hd_}) b->setActive(s.done);
  actionBar_->layout()->setContentsMargins(0, suRounded(15), 0, suRounded(20));
  // Comes after the bars are set. If their new heights change the area's size later, its
  // resizeEvent() lays it out again.
  media_->render();
  update();
}

void AiToolDetailPage::pauseDetailVideo() { media_->pauseVideo(); }

void AiToolDetailPage::renew() {
  pauseDetailVideo();
  const AiToolDetailState& s = logic_->state;
  // The module's page key wins; the type is used only when there is none.
  const QString key = s.modulePage.isEmpty() ? s.moduleType : s.modulePage;
  if (!knownModuleKeys().contains(key)) {
    showToast(tr_("global_client_not_support"));
    return;
  }
  // Without the work's inputs there is nothing to fill the tool with, so the click ends here
  // without a message.
  if (!s.params) return;
  // A copy, so filling in the empty type and page below leaves the state untouched.
  ModuleInfo module = s.module.value_or(ModuleInfo());
  if (module.type.isEmpty()) module.type = s.moduleType;
  if (module.page.isEmpty()) module.page = s.modulePage;
  // The tool page toasts for a key that is no image tool.
  openToolPage(module, PlayPostData::fromWorkParams(*s.params));
}

void AiToolDetailPage::openWithModule(bool hd) {
  const AiToolDetailState& s = logic_->state;
  const std::optional<ModuleInfo>& module = hd ? s.hdModule : s.videoModule;
  // Hands over the result's address; without such a module the call does nothing.
  if (module) openWithImage(*module, s.work.works_url);
}

void AiToolDetailPage::confirmDelete() {
  // The confirmation may be answered after the page has gone. A weak pointer neither keeps the
  // logic alive nor leaves a dangling one, and a closed logic is skipped as well.
  std::weak_ptr<AiToolDetailLogic> weak = logic_;
  showDeleteWorkConfirm([weak] {
    if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->deleteWork();
  });
}

void AiToolDetailPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // The button widths depend on the window's width.
  render();
}

void AiToolDetailPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installToolDetailPage() {
  setRoutePage(QStringLiteral("/aiToolDetail"),
               [](const RouteArgs& args) -> Page* { return new AiToolDetailPage(args); });
}

namespace {

// The constant exists only so that its initialiser runs at load time and registers the route; its
// value is not used.
const bool kToolDetailInstalled = [] {
  installToolDetailPage();
  return true;
}();

}  // namespace
