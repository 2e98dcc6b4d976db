/*
 * Shows one inspiration item as a page of the detail pager: a picture, video or turning song disc,
 * with texts and actions below. After a short delay the constructor's timer loads the detail,
 * which the song needs, and starts the video beside it. Controller updates and view state changes
 * run render(), which sets what is visible and then calls place() for the geometry; the
 * description sheet's progress moves only the media. Playback shares playing_, leave_ (being left)
 * and hold_ (visibility must not interfere). Coroutines check that the page still lives before
 * touching it after a wait.
 */
#include "app/features/inspiration/inspire_pager_item.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/features/inspiration/inspire_description_sheet.h"
#include "app/features/inspiration/inspire_detail_logic.h"
#include "app/features/inspiration/inspire_make_same.h"
#include "app/media/audio_player_client.h"
#include "app/media/video_player_client.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/state/lipsync_records.h"
#include "app/state/sora_effect_records.h"
#include "app/state/sora_post_data.h"
#include "app/widgets/animation/loading_indicator.h"
#include "app/widgets/effects/frosted_panel.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/audio_progress_bar.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_frame_surface.h"
#include "app/widgets/media/video_time_label.h"

namespace {

constexpr double kPagerItemBarPx = 56;  // the top bar's height, logical pixels
constexpr double kPagerItemSongSu = 630 * 1.2;
constexpr double kPagerItemDiscSu = 510 * 1.2;
constexpr double kPagerItemCoverSu = 325 * 1.2;

// Shared by the bottom block, the origin row and the video bar in place(), so that they shift
// together.
double pagerItemBottomInset() { return su(10); }

QFont pagerItemFont(double px, int weight) {
  QFont f;
  // Clamped to one pixel because Qt rejects a pixel size of zero or less, which a very small scale
  // could round to.
  f.setPixelSize(std::max(1, int(std::lround(px))));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// A box that paints itself with a function; a tap runs `onTap` when set.
class PagerItemBox : public QAbstractButton {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&)>;
  PagerItemBox(Paint paint, std::function<void()> onTap, QWidget* parent)
      : QAbstractButton(parent), paint_(std::move(paint)) {
    // Without a callback the box lets the mouse through to what lies below. Code that wants clicks
    // on such a box, as for the origin thumbnails, has to switch the attribute off again.
    if (onTap) {
      setCursor(Qt::PointingHandCursor);
      connect(this, &QAbstractButton::clicked, this, std::move(onTap));
    } else {
      setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paint_(p, QRectF(rect()));
  }

 private:
  Paint paint_;
};

void pagerItemPlayGlyph(QPainter& p, const QRectF& box) {
  const double side = su(100);
  const QRectF glyph(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  const int px = suPx(80);
  p.drawPixmap(QRectF(glyph.center().x() - px / 2.0, glyph.center().y() - px / 2.0, px, px),
               builtinPicture(QStringLiteral("inspire_play"), QSize(px, px)), QRectF());
}

void pagerItemAiTag(QPainter& p, const QRectF& r) {
  p.setPen(QPen(argb(0xFFD9D9D9), std::max(1.0, su(1))));
  p.setBrush(argb(0x0D000000));
  // The pen is centred on the outline, so the half pixel inset keeps a one pixel border inside the
  // box instead of having it cut at the edge.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), su(8), su(8));
  p.setFont(pagerItemFont(sp(22), 400));
  p.drawText(r, Qt::AlignCenter, tr_("chat_generate_by_ai_tag"));
}

struct PagerItemOrigin {
  QString url;
  QString label;
};

// The origin pictures of an item, by its type.
QList<PagerItemOrigin> pagerItemOrigins(const ExploreItem& item) {
  // Stays empty for missing params, for params that are not a JSON object and for types not listed
  // below, and the origin row is then hidden.
  QList<PagerItemOrigin> out;
  if (item.params.isEmpty()) return out;
  const std::optional<QJsonValue> v = json::parse(item.params.toUtf8());
  if (!v || !v->isObject()) return out;
  const QJsonObject o = v->toObject();
  const QString plain = tr_("inspire_detail_origin_image");
  auto add = [&out](const QString& url, const QString& label) {
    // Empty addresses are skipped, so an item with only one of its two pictures gets one thumbnail
    // and no gap.
    if (!url.isEmpty()) out.append({url, label});
  };
  try {
    if (item.type == QLatin1String("sora_image2frame")) {
      const SoraFramesPostData d = SoraFramesPostData::fromJson(o);
      add(d.image_url, tr_("inspire_detail_origin_frames_first"));
      add(d.image_url2, tr_("inspire_detail_origin_frames_last"));
    } else if (item.type == QLatin1String("sora_image2effect")) {
      const SoraEffectPostData d = SoraEffectPostData::fromJson(o);
      add(d.image_url, plain);
      add(d.image_url2, plain);
    } else if (item.type == QLatin1String("sora")) {
      const SoraImagePostData d = SoraImagePostData::fromJson(o);
      add(d.image_url, plain);
      add(d.image_url2, plain);
    } else if (item.type == QLatin1String("lips_sync")) {
      add(LipSyncSubmit::fromJson(o).image_url, plain);
    }
  } catch (const std::exception& e) {
    log("灵感详情 origin error ", e.what());
    out.clear();
  }
  return out;
}

void pagerItemDrawCover(QPainter& p, const QImage& image, const QRectF& box) {
  if (image.isNull()) return;
  // Scales the picture to cover the box, then maps the centred cut back to picture pixels. A
  // 400x200 picture in a 100x100 box scales to 200x100; the source starts at x = 50 * 400 / 200 =
  // 100 and measures 200x200, the middle of the picture.
  const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF source((scaled.width() - box.width()) / 2 * image.width() / scaled.width(),
                      (scaled.height() - box.height()) / 2 * image.height() / scaled.height(),
                      box.width() * image.width() / scaled.width(), box.height() * image.height() / scaled.height());
  p.drawImage(box, image, source);
}

// The song's picture across the page under frosted glass. The picture behind never moves, so
// its blur is made once per picture and size rather than grabbed again on every frame of the
// turning disc.
class PagerItemBackdrop : public QWidget {
 public:
  PagerItemBackdrop(const QString& url, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    picture_ = new NetImageView(url, {.fit = BoxFit::cover}, this);
    picture_->hide();
    picture_->onLoaded(own_, [this](QSize) {
      blurred_ = QImage();
      update();
    });
  }

 protected:
  // The blurred copy has the widget's size, so a resize drops it and the next paint makes a new
  // one.
  void resizeEvent(QResizeEvent*) override { blurred_ = QImage(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Built on the first paint that has both a picture and a real size. Until then only the light
    // tint below is drawn.
    if (blurred_.isNull() && !picture_->image().isNull() && width() > 0 && height() > 0) {
      QImage cover(size(), QImage::Format_ARGB32_Premultiplied);
      cover.fill(Qt::black);
      QPainter c(&cover);
      c.setRenderHint(QPainter::SmoothPixmapTransform);
      pagerItemDrawCover(c, picture_->image(), QRectF(rect()));
      c.end();
      blurred_ = gaussianBlur(cover, 30);
    }
    if (!blurred_.isNull()) p.drawImage(QPointF(0, 0), blurred_);
    p.fillRect(rect(), argb(0x1AFFFFFF));
  }

 private:
  NetImageView* picture_ = nullptr;
  QImage blurred_;
  Lifetime own_;
};

}  // namespace

QSizeF inspireItemSizeForWidth(const ExploreItem& item, double width) { return inspireCardSize(item, width); }

// Audio pages have a fixed top; others are centred and never start above the page. With a width of
// 400 on a page 800 high, a ratio of 1.5 gives a height of 600 and a top of 100, while a ratio of
// 2.5 gives 1000 and is clamped to 0.
double inspirePagerPictureTop(const ExploreItem& item, QSizeF page) {
  if (item.media == QLatin1String("audio")) return kPagerItemBarPx + su(46);
  const double w = std::min(page.width(), su(InspirePagerItem::kMaxMediaWidthSu));
  return std::max(0.0, (page.height() - w * inspireCardRatio(item, false, false)) / 2);
}

// One line of text cut with an ellipsis.
class InspirePagerItem::TextLine : public QWidget {
 public:
  TextLine(double fontSu, int weight, QWidget* parent) : QWidget(parent), fontSu_(fontSu), weight_(weight) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
  }
  const QString& text() const { return text_; }
  // The full width before any cut, measured with the font the paint uses. place() needs it to put
  // the expand button right behind a short description.
  double textWidth() const { return QFontMetricsF(pagerItemFont(sp(fontSu_), weight_)).horizontalAdvance(text_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFont f = pagerItemFont(sp(fontSu_), weight_);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QString text_;
  double fontSu_;
  int weight_;
};

// The song square: the disc turned by the rotation, the cover at its centre, the play glyph.
class InspirePagerItem::Disc : public QAbstractButton {
 public:
  // Keeps no angle of its own: each paint reads the owner's rotation, so the disc turns only
  // because the owner calls update() on every animation value. buildUi() moves it into the media
  // layer afterwards.
  Disc(InspirePagerItem* owner) : QAbstractButton(owner), owner_(owner) {
    setCursor(Qt::PointingHandCursor);
    // Loads the cover; the disc paints its picture, clipped to the circle.
    cover_ = new NetImageView(owner->item()->image_url, {.fit = BoxFit::cover}, this);
    cover_->hide();
    cover_->onLoaded(own_, [this](QSize) { update(); });
  }
  NetImageView* cover() const { return cover_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(argb(0xFF141414));
    p.drawRoundedRect(r, su(52), su(52));
    p.save();
    // With the origin at the centre the rotation turns the disc about its middle, and the disc and
    // cover can be placed by half their size.
    p.translate(r.center());
    p.rotate(owner_->rotationTurn() * 360);
    const int disc = suPx(kPagerItemDiscSu);
    p.drawPixmap(QRectF(-disc / 2.0, -disc / 2.0, disc, disc),
                 builtinPicture(QStringLiteral("music_disc"), QSize(disc, disc)), QRectF());
    const double c = su(kPagerItemCoverSu);
    QPainterPath circle;
    circle.addEllipse(QRectF(-c / 2, -c / 2, c, c));
    p.setClipPath(circle);
    pagerItemDrawCover(p, cover_->image(), QRectF(-c / 2, -c / 2, c, c));
    // Drops the rotation and the circular clip, so that the play glyph stays upright and whole.
    p.restore();
    if (!owner_->isPlaying()) pagerItemPlayGlyph(p, r);
  }

 private:
  InspirePagerItem* owner_;
  NetImageView* cover_;
  Lifetime own_;
};

// A null item is replaced by an empty one, so item_ can be used without a check. The observers are
// registered before buildUi() makes the widgets, which is why the disc callback and placeMedia()
// test their pointers.
InspirePagerItem::InspirePagerItem(ExploreItemPtr item, std::shared_ptr<AudioPlayer> player, bool isBack,
                                   std::function<void(const QVariant&)> closePager, QWidget* parent)
    : QWidget(parent),
      item_(item ? std::move(item) : std::make_shared<ExploreItem>()),
      player_(std::move(player)),
      isBack_(isBack),
      closePager_(std::move(closePager)) {
  log("灵感详情 initState 标题 ", item_->title);
  log("灵感详情 initState 参数 heroKey: ", item_->heroTag);
  tag_ = inspireDetailTag(item_->explore_id);
  auto logic = std::make_shared<InspireDetailLogic>();
  logic->state.item = item_;
  logic->state.isBack = isBack_;
  logic_ = registry().put<InspireDetailLogic>(logic, tag_);
  if (logic_ != logic) {
    // Two pagers on the same item: each page keeps a controller of its own.
    logic_ = logic;
  }
  logic_->state.item = item_;
  logic_->state.isBack = isBack_;
  logic_->onUpdate(own_, [this] { render(); });
  QPointer<InspirePagerItem> self(this);
  // dispose() releases this timer, so a page that is gone before the delay ends asks for nothing
  // and starts no player.
  appClock().after(kStartDelayMs, startTimer_, [self] {
    if (!self) return;
    std::shared_ptr<InspireDetailLogic> l = self->logic_;
    // The page and controller are parameters, not captures: the lambda is a temporary, and its
    // captures would be gone when the coroutine continues after a wait, while parameters are kept
    // in the coroutine's frame.
    [](QPointer<InspirePagerItem> page, std::shared_ptr<InspireDetailLogic> logic) -> Task<> {
      co_await logic->loadDetail();
      // The song waits for the detail because startMusic() reads the music from the controller's
      // state.
      if (page && !page->disposed_) co_await page->startMusic();
    }(self, l);
    // The video does not wait for the detail, as its address is already in the item.
    self->startVideo();
  });
  rotation_ = std::make_unique<AnimationController>(kRotationMs);
  rotation_->onValue(own_, [this] {
    if (disc_) disc_->update();
  });
  // One turn after another while the song plays.
  rotation_->onStatus(own_, [this](AnimationStatus s) {
    // Only a finished turn starts the next one. The first may be a shortened rest of a turn; from
    // here each runs from 0 to 1 in the full time.
    if (s != AnimationStatus::completed || !playing_ || disposed_) return;
    rotation_->setValue(0);
    rotation_->animateTo(1, kRotationMs);
  });
  sheet_ = std::make_shared<AnimationController>(kSheetMs);
  // The router runs this animation as the sheet's transition, so the media moves in step with the
  // sheet, opening and closing alike.
  sheet_->onValue(own_, [this] { sheetProgress_.set(sheet_->value()); });
  sheetProgress_.observe(own_, [this] { placeMedia(); });
  viewState_.observe(own_, [this] { render(); });
  buildUi();
  render();
}

QWidget* InspirePagerItem::titleView() const { return title_; }

InspirePagerItem::~InspirePagerItem() {
  // The owner may have disposed the page already; this covers a page that is deleted without it.
  if (!disposed_) dispose();
}

bool InspirePagerItem::isRotating() const { return rotation_ && rotation_->isAnimating(); }
double InspirePagerItem::rotationTurn() const { return rotation_ ? rotation_->value() : 0; }

// The size before the sheet shrinks it: a width of 400 and a ratio of 1.5 give 400x600. The height
// is not limited to the page, so a tall picture may reach past it.
QSizeF InspirePagerItem::mediaSize() const {
  const double w = std::min(double(width()), su(kMaxMediaWidthSu));
  // Read once per size text: the layout asks on every frame of a turn.
  if (ratioFor_ != item_->image_size || ratio_ <= 0) {
    ratioFor_ = item_->image_size;
    ratio_ = inspireCardRatio(*item_, false);
  }
  return QSizeF(w, w * ratio_);
}

void InspirePagerItem::buildUi() {
  // Promises Qt that paintEvent() covers every pixel, which its black fill does. A paint that
  // leaves gaps would show stale content.
  setAttribute(Qt::WA_OpaquePaintEvent);
  const bool audio = item_->media == QLatin1String("audio");
  if (audio) backdrop_ = new PagerItemBackdrop(item_->image_url, this);
  media_ = new QWidget(this);
  if (audio) {
    disc_ = new Disc(this);
    disc_->setParent(media_);
    connect(disc_, &QAbstractButton::clicked, disc_, [this] { togglePlay(); });
    aiTag_ = new PagerItemBox(pagerItemAiTag, {}, this);
  } else {
    picture_ = new NetImageView(item_->image_url, {.fit = BoxFit::contain}, media_);
    if (item_->media == QLatin1String("video") && !item_->video_url.isEmpty()) {
      videoArea_ = new QWidget(media_);
      videoSurface_ = new VideoFrameSurface(videoArea_);
      // Asks for the controller through a function because video_ does not exist yet:
      // startVideoTask() sets it later and dispose() empties it.
      videoSurface_->setControllerSource([this] { return video_.get(); });
      videoSurface_->setAttribute(Qt::WA_TransparentForMouseEvents);
      videoLoading_ = buildLoadingIndicator(90);
      videoLoading_->setParent(videoArea_);
      videoTap_ = new PagerItemBox(
          [this](QPainter& p, const QRectF& r) {
            if (!playing_) pagerItemPlayGlyph(p, r);
          },
          [this] { togglePlay(); }, videoArea_);
      // Reports how much of the video is in view; onVisibilityChanged() plays or pauses by it as
      // pages are swiped.
      visibility_ = new VisibilityDetector(videoArea_, [this](double f) { onVisibilityChanged(f); });
    }
    aiTag_ = new PagerItemBox(pagerItemAiTag, {}, media_);
  }
  bottom_ = new PagerItemBox(
      [](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 102));
        p.fillRect(r, g);
      },
      {}, this);
  // The box has no tap and would let the mouse through; switched back so that a click on the
  // gradient ends here and does not reach what lies beneath.
  bottom_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  chip_ = new PagerItemBox(
      [this](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 51));
        p.drawRoundedRect(r, su(12), su(12));
        const int icon = suPx(34);
        const double x = su(10);
        p.drawPixmap(QRectF(x, (r.height() - icon) / 2, icon, icon),
                     builtinPicture(QStringLiteral("inspire_detail_chip"), QSize(icon, icon)), QRectF());
        p.setPen(Qt::white);
        p.setFont(pagerItemFont(sp(26), 500));
        p.drawText(r.adjusted(x + icon + su(8), 0, -su(10), 0), Qt::AlignLeft | Qt::AlignVCenter, item_->label2);
      },
      [this] {
        haptic();
        // The chip opens the module without the item's params. The large button passes no flag and
        // so leaves the choice to the item's use_params.
        makeSame(false);
      },
      this);
  title_ = new TextLine(38, 600, this);
  descRow_ = new QWidget(this);
  desc_ = new TextLine(28, 400, descRow_);
  expand_ = new PagerItemBox(
      [](QPainter& p, const QRectF& r) {
        p.setPen(Qt::white);
        p.setFont(pagerItemFont(sp(28), 400));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, tr_("inspire_detail_expand"));
      },
      [this] {
        haptic();
        openDescriptionSheet();
      },
      descRow_);
  makeSame_ = new PagerItemBox(
      [](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPrimaryColor);
        p.drawRoundedRect(r, su(20), su(20));
        const QFont f = pagerItemFont(su(30), 600);
        const QString text = tr_("inspire_detail_btn");
        const double icon = suPx(26);
        const double tw = QFontMetricsF(f).horizontalAdvance(text);
        // Centres icon, gap and text as one group: widths of 26, 7 and 87 make 120, so the icon
        // starts 60 left of the middle.
        const double x = r.center().x() - (icon + su(7) + tw) / 2;
        p.drawPixmap(QRectF(x, r.center().y() - icon / 2, icon, icon),
                     builtinPicture(QStringLiteral("inspire_make_same"), QSize(int(icon), int(icon)), Qt::white), QRectF());
        p.setPen(Qt::white);
        p.setFont(f);
        p.drawText(QRectF(x + icon + su(7), r.top(), tw + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
      },
      [this] { makeSame(); }, this);
  collect_ = new PagerItemBox(
      [this](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 51));
        p.drawRoundedRect(r, su(20), su(20));
        const int icon = suPx(40);
        const bool on = item_->is_collect == QLatin1String("1");
        p.drawPixmap(QRectF(r.center().x() - icon / 2.0, r.center().y() - icon / 2.0, icon, icon),
                     builtinPicture(on ? QStringLiteral("inspire_collected") : QStringLiteral("inspire_not_collected"),
                                    QSize(icon, icon)),
                     QRectF());
      },
      [this] { logic_->toggleCollect(); }, this);
  actionLoading_ = new QWidget(this);
  QWidget* spinner = buildLoadingIndicator(60);
  spinner->setParent(actionLoading_);
  spinner->setObjectName(QStringLiteral("inspireActionSpinner"));
  originRow_ = new QWidget(this);
  if (audio) {
    auto* bar = new AudioProgressBar();
    bar->setColor(Qt::white);
    audioRow_ = new AudioPlayerScope(bar, this);
    audioRow_->hide();
  }
  if (videoArea_) {
    videoBar_ = new VideoTimeLabel(this);
    videoBar_->hide();
  }
}

void InspirePagerItem::rebuildOrigins() {
  const QString key = item_->params + item_->type;
  // render() runs on every state change, so the thumbnails are rebuilt only when the params or the
  // type differ, for example once the detail has filled them in.
  if (key == originsFor_) return;
  originsFor_ = key;
  // Each thumbnail owns its picture and label strip, so deleting it takes them along. The list is
  // then cleared so that place() meets no dangling pointers.
  qDeleteAll(origins_);
  origins_.clear();
  for (const PagerItemOrigin& o : pagerItemOrigins(*item_)) {
    auto* thumb = new PagerItemBox(
        [](QPainter& p, const QRectF& r) {
          p.setPen(Qt::NoPen);
          p.setBrush(QColor(255, 255, 255, 128));
          p.drawRoundedRect(r, su(13), su(13));
        },
        {}, originRow_);
    auto* picture = new NetImageView(o.url, {.fit = BoxFit::cover, .radius = su(10)}, thumb);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString label = o.label;
    auto* strip = new PagerItemBox(
        [label](QPainter& p, const QRectF& r) {
          QPainterPath path;
          path.addRoundedRect(r, su(12), su(12));
          p.fillPath(path, QColor(0, 0, 0, 51));
          p.setPen(QColor(255, 255, 255, 153));
          p.setFont(pagerItemFont(sp(18), 400));
          p.drawText(r, Qt::AlignCenter, label);
        },
        {}, thumb);
    const QString url = o.url;
    QPointer<InspirePagerItem> self(this);
    connect(thumb, &QAbstractButton::clicked, thumb, [self, url] {
      if (!self) return;
      // Marks the page as being left, so a video or song still loading does not start by itself
      // behind the preview.
      self->pause(true);
      showImagePreview(QStringList{url}, true);
    });
    // Made without a callback, the box ignores the mouse; this makes the click connected above
    // work.
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    thumb->setCursor(Qt::PointingHandCursor);
    const int side = suPx(112);
    thumb->setFixedSize(side, side);
    picture->setGeometry(suRounded(2), suRounded(2), side - 2 * suRounded(2), side - 2 * suRounded(2));
    // The strip lies along the picture's foot. At scale 1 a side of 112 gives y = 112 - 2 - 30 =
    // 80 and a width of 108.
    strip->setGeometry(suRounded(2), side - suRounded(2) - suRounded(30), side - 2 * suRounded(2), suRounded(30));
    thumb->show();
    origins_.append(thumb);
  }
  place();
}

// Two states are combined here: the item's load state decides on texts and buttons, the view state
// on the player parts. Both may change in any order, so everything is set anew on each call.
void InspirePagerItem::render() {
  const bool loaded = item_->loadState == ViewStateCode::finished();
  chip_->setVisible(loaded && !item_->label2.isEmpty());
  title_->setVisible(loaded);
  title_->setText(item_->title);
  descRow_->setVisible(loaded && !item_->desc.isEmpty());
  desc_->setText(item_->desc);
  makeSame_->setVisible(loaded);
  collect_->setVisible(loaded);
  actionLoading_->setVisible(!loaded);
  const ViewStateCode vs = viewState_.get();
  if (videoArea_) {
    videoLoading_->setVisible(vs == ViewStateCode::loading());
    videoSurface_->setVisible(vs == ViewStateCode::finished());
    videoTap_->setVisible(vs == ViewStateCode::finished());
    videoTap_->update();
  }
  if (videoBar_) videoBar_->setVisible(video_ != nullptr);
  if (audioRow_) {
    // A song without a known duration shows no progress bar, as there would be nothing to measure
    // the position against.
    const bool show = vs == ViewStateCode::finished() && player_ && durationMs_ > 0;
    if (show && audioRow_->player() != player_) audioRow_->setPlayer(player_);
    if (show) audioRow_->setDurationMs(durationMs_);
    audioRow_->setVisible(show);
  }
  if (disc_) disc_->update();
  collect_->update();
  chip_->update();
  rebuildOrigins();
  // Comes last because place() gives room only to the rows made visible above.
  place();
}

void InspirePagerItem::placeMedia() {
  if (!media_) return;
  const double W = width(), H = height();
  const double p = sheetProgress_.get();
  const bool audio = item_->media == QLatin1String("audio");
  if (audio) {
    // The song square keeps its size and only moves up, by a third of the page's height when the
    // sheet is fully open.
    const double side = su(kPagerItemSongSu);
    const double t = kPagerItemBarPx + su(46);
    media_->setGeometry(QRectF((W - side) / 2, t - H / 3 * p, side, side).toRect());
    disc_->setGeometry(0, 0, media_->width(), media_->height());
    // The tag sits over the square's corner, outside the media layer's box.
    const QRect m = media_->geometry();
    aiTag_->setGeometry(QRectF(m.right() + su(25) - su(82), m.top() - su(70), su(82), su(40)).toRect());
    aiTag_->raise();
    return;
  }
  const QSizeF m = mediaSize();
  const double t = (H - m.height()) / 2;
  // The scale that brings the media to two fifths of the page less a margin. With a page of 1000,
  // a margin of 41 and media 718 high, u = 359 / 718 = 0.5. Media lower than that target is
  // enlarged.
  const double u = m.height() > 0 ? (H - 3 * H / 5 - su(82)) / m.height() : 1;
  // Runs from 1 with the sheet closed to u with it open: for u = 0.5 and half progress it is 0.5 *
  // 0.5 + 0.5 = 0.75.
  const double s = (1 - u) * (1 - p) + u;
  // The centre moves from the middle of the page to a sixth of its height, whatever the scale,
  // because the top offset and half the height add up to H / 2.
  const QPointF centre(W / 2, t - H / 3 * p + m.height() / 2);
  const QSizeF scaled = m * s;
  media_->setGeometry(QRectF(centre.x() - scaled.width() / 2, centre.y() - scaled.height() / 2, scaled.width(), scaled.height()).toRect());
  const QRect inside(0, 0, media_->width(), media_->height());
  picture_->setGeometry(inside);
  if (videoArea_) {
    videoArea_->setGeometry(inside);
    videoSurface_->setGeometry(inside);
    videoTap_->setGeometry(inside);
    videoLoading_->move((inside.width() - videoLoading_->width()) / 2, (inside.height() - videoLoading_->height()) / 2);
  }
  // Media higher than the page starts above its edge, so the tag is pushed down by the hidden
  // part: 1100 on a page of 1000 adds 50.
  const double tagTop = std::max((m.height() - H) / 2, 0.0) + su(30);
  aiTag_->setGeometry(QRectF(inside.width() - su(30) - su(82), tagTop, su(82), su(40)).toRect());
}

void InspirePagerItem::place() {
  const double W = width(), H = height();
  // Nothing can be laid out before the first real size; the resize event calls again.
  if (W <= 0 || H <= 0) return;
  if (backdrop_) backdrop_->setGeometry(rect());
  placeMedia();
  const QSizeF m = mediaSize();
  const double mW = m.width();
  const double inset = pagerItemBottomInset();
  // The bottom block, built from its foot upwards.
  double y = H - su(30) - inset;
  // The media's width less a margin on both sides; the text rows above the buttons share this
  // width and the left edge below.
  const double innerW = mW - 2 * su(40);
  const double left = (W - mW) / 2 + su(40);
  y -= su(6);
  const double rowH = su(100);
  // Qt reports the children of a hidden page as not visible, so the second test also places the
  // spinner before the page is first shown.
  if (actionLoading_->isVisible() || !makeSame_->isVisible()) {
    actionLoading_->setGeometry(QRectF(left, y - rowH, innerW, rowH).toRect());
    if (QWidget* spinner = actionLoading_->findChild<QWidget*>(QStringLiteral("inspireActionSpinner")))
      spinner->move((actionLoading_->width() - spinner->width()) / 2, (actionLoading_->height() - spinner->height()) / 2);
  }
  // Chosen so that the row is as wide as the texts: for media 750 units wide the button gets 550,
  // and 550 + 20 + 100 = 670 = 750 - 2 * 40. The minimum matters only for very narrow media.
  const double makeW = std::max(su(100), mW - su(200));
  const double rowW = makeW + su(20) + rowH;
  const double rowX = (W - rowW) / 2;
  makeSame_->setGeometry(QRectF(rowX, y - rowH, makeW, rowH).toRect());
  collect_->setGeometry(QRectF(rowX + makeW + su(20), y - rowH, rowH, rowH).toRect());
  y -= rowH + su(35);
  // A hidden row does not move y, so the rows above it slide down and leave no gap.
  if (descRow_->isVisible()) {
    descRow_->setGeometry(QRectF(left, y - su(48), innerW, su(48)).toRect());
    const double expandW = QFontMetricsF(pagerItemFont(sp(28), 400)).horizontalAdvance(tr_("inspire_detail_expand")) + 2;
    // The expand button has priority: in a row of 300 with a button of 50 the text gets at most
    // 250 and is cut with an ellipsis. A shorter text pulls the button in right behind it.
    const double textW = std::min(desc_->textWidth() + su(10), descRow_->width() - expandW);
    desc_->setGeometry(QRectF(0, 0, textW, descRow_->height()).toRect());
    expand_->setGeometry(QRectF(textW, 0, expandW, descRow_->height()).toRect());
    y -= su(48);
  }
  if (title_->isVisible()) {
    y -= su(11);
    title_->setGeometry(QRectF(left, y - su(53), innerW, su(53)).toRect());
    y -= su(53) + su(20);
  }
  if (chip_->isVisible()) {
    const double chipW = su(10) + su(34) + su(8) +
                         QFontMetricsF(pagerItemFont(sp(26), 500)).horizontalAdvance(item_->label2) + su(10) + 2;
    chip_->setGeometry(QRectF(left, y - su(66), std::min(chipW, innerW), su(66)).toRect());
    y -= su(66) + su(99);
  }
  // By now y is the top of the highest visible row plus its spacing, so the gradient grows with
  // the block it backs.
  bottom_->setGeometry(QRectF(0, y, W, H - y).toRect());
  // The order matters: the backdrop is lowered after the gradient and so ends up beneath it, with
  // both under the media and the texts.
  bottom_->lower();
  if (backdrop_) backdrop_->lower();
  // The origin row, right-aligned beside the media and above the bottom block.
  const double thumbsW = origins_.size() * (su(112) + su(10));
  const double right = (W - mW) / 2 + su(10);
  // The distance from the page's foot is the larger of the space under the media and the room kept
  // for the bottom block. With a page of 1000, media 600 high and scale 1, that is max(200, 390) =
  // 390.
  const double bottomGap = std::max((H - m.height()) / 2, su(380) + inset);
  originRow_->setGeometry(QRectF(W - right - thumbsW, H - bottomGap - su(112), thumbsW, su(112)).toRect());
  for (int i = 0; i < origins_.size(); ++i) origins_.at(i)->move(int(i * (su(112) + su(10))), 0);
  originRow_->setVisible(!origins_.isEmpty());
  originRow_->raise();
  if (audioRow_) {
    const double top = kPagerItemBarPx + su(kPagerItemSongSu) + su(60);
    const double w = su(kPagerItemSongSu + 5);
    audioRow_->setGeometry(QRectF((W - w) / 2, top + su(10), w, audioRow_->heightForWidth(int(w))).toRect());
  }
  if (videoBar_) videoBar_->setGeometry(QRectF(0, H - inset - su(136) - su(40), W, su(40)).toRect());
}

void InspirePagerItem::resizeEvent(QResizeEvent*) { place(); }

void InspirePagerItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

// ---- playback

void InspirePagerItem::startVideo() {
  if (item_->media != QLatin1String("video") || item_->video_url.isEmpty() || disposed_) return;
  startVideoTask();
}

Task<> InspirePagerItem::startVideoTask() {
  QPointer<InspirePagerItem> self(this);
  // The indicator appears only if the start takes longer than the delay; a quick video goes
  // straight to its first picture.
  appClock().after(kLoadingDelayMs, loadingTimer_, [self] {
    if (self) self->viewState_.set(ViewStateCode::loading());
  });
  std::shared_ptr<VideoPlayerController> video = VideoPlayerController::network(item_->video_url);
  // Stored before the first wait, so that dispose() can find and close a video that is still
  // starting.
  video_ = video;
  video->onValue(videoSubs_, [self] {
    if (self) self->onVideoTick();
  });
  render();
  co_await video->setLooping(true);
  const bool ok = co_await video->initialize();
  // dispose() empties video_, so the comparison also stops a start whose controller is no longer
  // the page's.
  if (!self || self->disposed_ || self->video_ != video) co_return;
  if (!ok) co_return;  // a video that cannot start keeps the loading indicator
  // If the page was left meanwhile, the video is made ready but stays paused with the play glyph.
  if (!leave_) co_await play();
  if (!self || self->disposed_) co_return;
  // Released before the state is set, because a late timer would otherwise put the loading state
  // back over a video that is ready.
  loadingTimer_.release();
  viewState_.set(ViewStateCode::finished());
  render();
}

// Returns without effect until the controller has the music, so it has to run after loadDetail().
// The player given by the pager is used when there is one; otherwise the page makes its own.
Task<> InspirePagerItem::startMusic() {
  QPointer<InspirePagerItem> self(this);
  const std::optional<MusicWorksInfo> music = logic_->state.music;
  if (item_->media != QLatin1String("audio") || disposed_ || !music || leave_) co_return;
  if (!player_) player_ = std::make_shared<AudioPlayer>();
  std::shared_ptr<AudioPlayer> player = player_;
  // Drops earlier observers, so that a repeated start does not handle each change twice.
  playerSubs_.release();
  player->state().observe(playerSubs_, [self, player] {
    if (!self) return;
    self->playing_ = player->state().get() == PlayerState::playing;
    // The disc stops whenever the player does, whatever the cause: a tap, the end of the song or
    // another user of the shared player.
    if (!self->playing_) self->rotation_->stop();
    self->render();
  });
  player->positionMs().observe(playerSubs_, [self, player] {
    if (!self || self->durationMs_ <= 0 || !self->audioRow_) return;
    if (auto* bar = dynamic_cast<AudioProgressBar*>(self->audioRow_->child()))
      bar->updateProgress(player->positionMs().get(), self->durationMs_);
  });
  viewState_.set(ViewStateCode::loading());
  // From here on play() and pause() may touch the player. Before, it may still belong to another
  // page's song.
  musicStarted_ = true;
  co_await player->setSourceUrl(music->music_url);
  if (!self || self->disposed_) co_return;
  const std::optional<qint64> duration = co_await player->getDuration();
  if (!self || self->disposed_) co_return;
  // An unknown duration becomes 0, which keeps the progress bar hidden and its updates off.
  durationMs_ = duration.value_or(0);
  viewState_.set(ViewStateCode::finished());
  render();
  // A pause that marked the page as left during loading keeps the song silent, with its source set
  // for a later tap.
  if (leave_) co_return;
  co_await player->resume();
  if (!self || self->disposed_ || leave_) co_return;
  runRotation();
}

void InspirePagerItem::runRotation() {
  if (rotation_->isAnimating()) return;
  // Carries on from where it stood.
  const double from = rotation_->value();
  // The remaining part gets its share of the time, so the speed stays the same: from 0.25 the rest
  // takes three quarters of a turn's time. At least one millisecond is given, for a disc standing
  // at 1.
  rotation_->animateTo(1, std::max(1, int((1 - from) * kRotationMs)));
}

// Resumes whichever player the page has. For a video the flag is read back from the controller
// after the wait, since a play request may fail; for a song the state observer sets it.
Task<> InspirePagerItem::play() {
  QPointer<InspirePagerItem> self(this);
  if (disposed_) co_return;
  if (std::shared_ptr<VideoPlayerController> video = video_; video && !playing_) {
    log("灵感详情 play ", item_->title);
    co_await video->play();
    if (!self || self->disposed_) co_return;
    playing_ = video->value().isPlaying;
    render();
  }
  if (std::shared_ptr<AudioPlayer> player = player_; player && musicStarted_) co_await player->resume();
}

Task<> InspirePagerItem::pause(bool leave) {
  QPointer<InspirePagerItem> self(this);
  // Set before any wait, so that a start in progress sees it at its next check. A plain pause()
  // clears the mark again.
  leave_ = leave;
  if (disposed_) co_return;
  if (std::shared_ptr<VideoPlayerController> video = video_; video && playing_) {
    log("灵感详情 pause ", item_->title, leave ? ", leave" : "");
    co_await video->pause();
    if (!self || self->disposed_) co_return;
    playing_ = video->value().isPlaying;
    render();
  }
  if (std::shared_ptr<AudioPlayer> player = player_; player && musicStarted_) co_await player->pause();
}

void InspirePagerItem::togglePlay() {
  haptic();
  // A song needs no hold_, because only video pages have a visibility detector. The disc is
  // started and stopped right away instead of waiting for the player.
  if (disc_) {
    if (!playing_) {
      play();
      runRotation();
    } else {
      pause();
      rotation_->stop();
    }
    return;
  }
  // A tap pause is kept: with hold_ set, visibility changes neither resume nor pause the video
  // until the next tap clears it.
  if (!playing_) {
    hold_ = false;
    play();
  } else {
    hold_ = true;
    pause();
  }
}

void InspirePagerItem::onVideoTick() {
  std::shared_ptr<VideoPlayerController> video = video_;
  if (!video || video->value().hasError()) return;
  const VideoPlayerValue& v = video->value();
  // Before the end the time bar follows the position. At the end a video not reported as completed
  // is sent back to the start; the duration test keeps an unprepared video, at 0 of 0, from
  // seeking.
  if (v.positionMs < v.durationMs) {
    if (v.isPlaying && videoBar_) videoBar_->setPosition(v.durationMs, v.positionMs);
  } else if (!v.isCompleted && v.durationMs > 0) {
    video->seekTo(0);
  }
  // The bar is attached on the first tick without an error and then left alone, as the comparison
  // holds until the controller changes.
  if (videoBar_ && videoBar_->controller() != video.get()) videoBar_->setController(video.get());
}

void InspirePagerItem::onVisibilityChanged(double fraction) {
  if (!video_ || disposed_) return;
  log("灵感详情 ", item_->title, " 可见 ", fraction);
  // A video that is not ready is left to startVideoTask(), which plays it once it is prepared.
  if (hold_ || !video_->value().initialized) return;
  if (fraction > kPlayFraction) play();
  else pause();
}

void InspirePagerItem::makeSame(std::optional<bool> useParams) {
  // Stops playback first and marks the page as left, so nothing sounds or starts under the
  // creation page.
  pause(true);
  const std::optional<QString> result = inspireMakeSame(*item_, logic_->state.music, logic_->state.isBack, useParams);
  // An empty text also closes the pager; only no result at all leaves it open.
  if (result && closePager_) closePager_(*result);
}

Task<> InspirePagerItem::openDescriptionSheet() {
  QPointer<InspirePagerItem> self(this);
  Router* router = installedRouter();
  if (!router || disposed_ || !router->host()) co_return;
  // Keeps visibility changes from starting or pausing the video while the sheet moves and shrinks
  // the media.
  hold_ = true;
  ModalOptions options;
  options.maskArgb = 0;  // a clear barrier: the page stays in sight above the sheet
  options.transition = sheet_;
  const QSize area = router->host()->size();
  const bool wide = AppLogic::ensureRegistered()->state.isWideLayout;
  // The item and music are copied for the sheet, which therefore does not depend on this page
  // staying alive; the hook reaches the page through a guarded pointer.
  const ExploreItem item = *item_;
  const std::optional<MusicWorksInfo> music = logic_->state.music;
  InspireSheetHooks hooks;
  hooks.pauseLeaving = [self] {
    if (self) self->pause(true);
  };
  std::function<QWidget*()> build = [item, music, hooks, area, wide]() -> QWidget* {
    return new InspireDescriptionSheet(item, music, hooks, area, wide, [] {
      if (Router* r = installedRouter()) r->back();
    });
  };
  Task<QVariant> closed = router->pushModal(std::move(build), std::move(options));
  co_await closed;
  if (!self) co_return;
  // Also after a tap pause before the sheet opened: visibility rules the video again.
  hold_ = false;
}

// Safe to call twice, as the flag ends the second run. The destructor also calls it, so the page
// may be gone at the first wait: everything needed later is moved or copied into locals, and no
// member is read after that point.
Task<> InspirePagerItem::dispose() {
  if (disposed_) co_return;
  registry().removeInstance<InspireDetailLogic>(logic_, tag_);
  leave_ = true;
  // Set before any wait, so that coroutines resuming later return without touching the page.
  disposed_ = true;
  loadingTimer_.release();
  startTimer_.release();
  rotation_->stop();
  playerSubs_.release();
  sheet_->stop();
  log("灵感详情 dispose ", item_->title);
  std::shared_ptr<AudioPlayer> player = player_;
  // Moving the controller out leaves video_ empty, so the video surface finds none while the local
  // one is paused and closed.
  std::shared_ptr<VideoPlayerController> video = std::move(video_);
  videoSubs_.release();
  const std::optional<MusicWorksInfo> music = logic_->state.music;
  // The player is the pager's: only this page's own song is stopped.
  if (player && music && !music->music_url.isEmpty() && player->source() == music->music_url) co_await player->stop();
  if (video) {
    co_await video->pause();
    co_await video->dispose();
  }
}
