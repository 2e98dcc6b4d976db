/*
 * Shows one video work as a card: the cover and play badge are child widgets, while the panel,
 * countdown, failure face and captions are painted by the card. bindTo() ties the card to the
 * logic of a work; that logic's updates run render(), and its countdown only repaints. The share
 * of the card that is visible decides whether the logic polls. The height is computed apart from
 * the painting, so cardHeight() and paintEvent() must use the same fonts and gaps.
 */
#include "app/features/works/video_work_card.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <algorithm>
#include <cmath>

#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/brand_font.h"
#include "app/paint/failure_mark.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr double kVideoCardRadiusUnits = 24;
// Used for measuring in cardHeight() and for drawing in paintEvent(), so the space reserved
// matches the text.
constexpr double kVideoCardTextUnits = 28;

// Reads a side stored as text: " 720 " gives 720, while an empty text, a word, "inf" or "nan"
// gives 0, which pictureHeight() treats as unknown.
double videoSide(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

// The round play badge over a done work's cover.
class VideoCardPlayBadge final : public QWidget {
 public:
  explicit VideoCardPlayBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 89));
    p.drawEllipse(r);
    // A white triangle, 40 of the badge's 45 units across, at 70 % opacity.
    const double s = r.width() * 40 / 45 * 0.5;
    // The triangle's centroid lies 0.1 * s left of its origin, so this shift to the right makes it
    // look centred in the circle.
    const QPointF c = r.center() + QPointF(s * 0.12, 0);
    QPainterPath tri;
    tri.moveTo(c + QPointF(-s * 0.4, -s * 0.5));
    tri.lineTo(c + QPointF(s * 0.5, 0));
    tri.lineTo(c + QPointF(-s * 0.4, s * 0.5));
    tri.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 179));
    p.drawPath(tri);
  }
};

}  // namespace

VideoWorkCard::VideoWorkCard(const VideoWorksInfo& work, double width, const QString& source,
                             std::function<void()> onTap,
                             std::function<void(const VideoWorksInfo&)> onUpdate, QWidget* parent)
    : QWidget(parent),
      width_(width),
      source_(source),
      onTap_(std::move(onTap)),
      onUpdate_(std::move(onUpdate)) {
  // Must exist before bindTo(), which asks it for the visible fraction. For the same reason the
  // callback checks for a logic: none is bound yet at this point.
  visibility_ = new VisibilityDetector(this, [this](double fraction) {
    if (binding_.logic()) binding_.logic()->state.polling = fraction > 0.5;
  });
  bindTo(work);
}

// The callbacks registered under bound_ capture this, so they are let go first.
VideoWorkCard::~VideoWorkCard() { bound_.release(); }

// The old callbacks are released before the new work is bound, so the former logic can no longer
// redraw this card.
void VideoWorkCard::bindTo(const VideoWorksInfo& work) {
  bound_.release();
  binding_.bind(work, source_, onUpdate_);
  const auto& logic = binding_.logic();
  logic->onUpdate(bound_, [this] { render(); });
  logic->state.leftTime.observe(bound_, [this] { update(); });
  // Sets polling from the present visibility instead of waiting for the detector's next report.
  // Exactly half visible does not count.
  logic->state.polling = visibility_->visibleFraction() > 0.5;
  render();
}

// Reuses the card for another work. A different tag binds anew, the same tag with a new width only
// lays out again, and otherwise just the tap handler changes. With the same tag the card goes on
// showing the bound logic's work. The width is stored first because both paths render with it.
void VideoWorkCard::showWork(const VideoWorksInfo& work, double width, std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  const bool resized = width != width_;
  width_ = width;
  if (VideoCardLogic::cardTag(work, source_) != binding_.tag())
    bindTo(work);
  else if (resized)
    render();
}

const VideoWorksInfo& VideoWorkCard::work() const { return binding_.logic()->state.work; }

double VideoWorkCard::captionUnits(const QString& source) {
  return source == QLatin1String(work_card_source::kXingtuTask) ? 40 : 50;
}

double VideoWorkCard::timeUnits(const QString& source) {
  return source == QLatin1String(work_card_source::kXingtuTask) ? 18 : 24;
}

// The lower limit keeps the font size from reaching zero at a very small scale.
QFont VideoWorkCard::textFont(double units) { return pixelFont(std::max(1.0, sp(units))); }

QString VideoWorkCard::failureText(const VideoWorksInfo& work) {
  if (!work.status_desc.isEmpty()) return work.status_desc;
  if (work.status == QLatin1String(works_status::kRefused))
    return tr_("aivideo_create_fail_violations");
  return tr_("aivideo_create_fail_desc");
}

// The panel stands for every status but done, so an unfamiliar status shows a bare panel. A done
// work without a cover address has the badge but neither cover nor panel.
VideoWorkCard::Layers VideoWorkCard::layersFor(const VideoWorksInfo& w) {
  Layers l;
  const bool done = w.status == QLatin1String(works_status::kDone);
  l.cover = done && !w.video_cover_url.isEmpty();
  l.playBadge = done;
  l.panel = !done;
  l.generating = works_status::isUnfinished(w.status);
  // A refused work failed too: it shows the failure face with its own text.
  l.failure = w.status == QLatin1String(works_status::kFailed) ||
              w.status == QLatin1String(works_status::kRefused);
  return l;
}

double VideoWorkCard::pictureHeight(const VideoWorksInfo& work, double width) {
  const double vw = videoSide(work.video_width);
  const double vh = videoSide(work.video_height);
  double ratio = kDefaultRatio;
  // A size that reads as zero (or is no number) gives the default; an absurd one is held in.
  if (vw != 0 && vh != 0) ratio = std::clamp(std::fabs(vh / vw), kMinPictureRatio, kMaxPictureRatio);
  return width * ratio;
}

// Each caption adds its gap and one line only if it has text, just as paintEvent() skips empty
// ones. Rounding up keeps the last line from being cut.
double VideoWorkCard::cardHeight(const VideoWorksInfo& work, double width) {
  const double line = QFontMetricsF(textFont(kVideoCardTextUnits)).height();
  double h = pictureHeight(work, width);
  if (!work.module_title.isEmpty()) h += su(12) + line;
  if (!work.create_time.isEmpty()) h += su(2) + line;
  return std::ceil(h);
}

QRectF VideoWorkCard::pictureRect() const {
  return QRectF(0, 0, width_, pictureHeight(work(), width_));
}

QRectF VideoWorkCard::playBadgeRect() const {
  const double d = su(45);
  const QRectF area = pictureRect();
  return QRectF(area.right() - su(17) - d, area.top() + su(20), d, d);
}

QSize VideoWorkCard::sizeHint() const {
  return QSize(int(std::ceil(width_)), int(cardHeight(work(), width_)));
}

void VideoWorkCard::render() {
  const VideoWorksInfo& w = work();
  if (layers().cover) {
    if (!cover_) {
      PictureViewOptions options;
      options.fit = BoxFit::cover;
      options.radius = su(kVideoCardRadiusUnits);
      options.placeholder = [] { return newPictureLoadingMark(45); };
      options.errorView = [] { return newBrokenPictureMark(64, captionGreyColor); };
      // http(s) addresses only, cached without their query.
      cover_ = new NetImageView(w.video_cover_url, options, this);
      cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
      // Keeps the cover beneath the badge, whichever of the two was created first.
      cover_->lower();
    } else {
      cover_->setUrl(w.video_cover_url);
    }
    cover_->setGeometry(pictureRect().toRect());
    cover_->show();
  } else if (cover_) {
    // Hidden, not deleted, so the view can be reused when a cover is due again.
    cover_->hide();
  }
  if (layers().playBadge) {
    if (!badge_) badge_ = new VideoCardPlayBadge(this);
    badge_->setGeometry(playBadgeRect().toRect());
    badge_->show();
    badge_->raise();
  } else if (badge_) {
    badge_->hide();
  }
  updateGeometry();
  // updateGeometry() informs a surrounding layout; the resize sets the new size directly, which
  // also serves a card that is in none.
  resize(sizeHint());
  update();
}

void VideoWorkCard::mousePressEvent(QMouseEvent* event) {
  // Acts on the press, not the release, and only inside the picture: the captions below do not
  // open the work. An empty handler is skipped.
  if (pictureRect().contains(event->position()) && onTap_) onTap_();
  QWidget::mousePressEvent(event);
}

void VideoWorkCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const VideoWorksInfo& w = work();
  const QRectF area = pictureRect();
  const Layers shown = layers();

  QPainterPath clip;
  clip.addRoundedRect(area, su(kVideoCardRadiusUnits), su(kVideoCardRadiusUnits));
  // The rounded clip is meant for the picture area only. It has to be undone before the captions,
  // which lie below that area and would be clipped away.
  p.save();
  p.setClipPath(clip);
  if (shown.panel) p.fillRect(area, pickThemeColor(colorVideoCardFill));
  if (shown.generating) {
    const QFont caption = brandCaptionFont(sp(captionUnits(source_)));
    const QFont time = textFont(timeUnits(source_));
    const double boxH = su(70);
    const double th = QFontMetricsF(time).height();
    // Centres caption box, gap and time as one block. At one pixel per unit, with a 400 high
    // picture and a 30 high time line, the block is 70 + 18 + 30 = 118 and starts at 200 - 59 =
    // 141.
    const double top = area.center().y() - (boxH + su(18) + th) / 2;
    p.setFont(caption);
    p.setPen(pickThemeColor(colorVideoCardCaption));
    p.drawText(QRectF(area.left(), top, area.width(), boxH), Qt::AlignCenter, QStringLiteral(" Tavrin "));
    p.setFont(time);
    p.setPen(pickThemeColor(colorVideoCardGrey));
    p.drawText(QRectF(area.left(), top + boxH + su(18), area.width(), th), Qt::AlignCenter,
               logic()->state.leftTime.get());
  } else if (shown.failure) {
    const int d = std::max(16, int(su(92)));
    const QPixmap pic = failureMark(d);
    const QFont text = textFont(24);
    const double textW = std::max(1.0, area.width() - 2 * su(40));
    const QString failure = shownText(failureText(w));
    // Measures the wrapped text with the same font, width and string it is drawn with below, so
    // mark and text can be centred together.
    const QRectF bounds = QFontMetricsF(text).boundingRect(
        QRectF(0, 0, textW, area.height() / 2), Qt::AlignHCenter | Qt::TextWordWrap, failure);
    const double top = area.center().y() - (d + su(15) + bounds.height()) / 2;
    p.drawPixmap(QPointF(area.center().x() - d / 2.0, top), pic);
    p.setFont(text);
    p.setPen(pickThemeColor(colorVideoCardGrey));
    p.drawText(QRectF(area.left() + su(40), top + d + su(15), textW, area.height() / 2),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, failure);
  }
  p.restore();

  const QFont font = textFont(kVideoCardTextUnits);
  const QFontMetricsF fm(font);
  p.setFont(font);
  // y moves down past each caption drawn, so without a title the time takes its place right under
  // the picture.
  double y = area.bottom();
  const double inset = su(7);
  const double textWidth = std::max(1.0, width_ - inset);
  if (!w.module_title.isEmpty()) {
    y += su(12);
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(QRectF(inset, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(shownText(w.module_title), Qt::ElideRight, textWidth));
    y += fm.height();
  }
  if (!w.create_time.isEmpty()) {
    y += su(2);
    p.setPen(pickThemeColor(colorVideoCardGrey));
    p.drawText(QRectF(inset, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(shownText(w.create_time), Qt::ElideRight, textWidth));
  }
}
