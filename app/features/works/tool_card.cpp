/*
 * Draws one AI-tool work as a card and keeps it in step with the controller bound to the work's
 * tag. The controller's state.work is the source of the card's size, face and texts. Its updates
 * run render(), which sizes the card and shows or hides the picture view, while a change of
 * leftTime only asks for a repaint. In the other direction, the visibility detector writes the
 * polling flag into the controller. work(), sizeHint() and painting all read the bound controller,
 * so the constructor binds one before it returns.
 */
#include "app/features/works/tool_card.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/works/tool_detail_logic.h"
#include "app/paint/brand_font.h"
#include "app/paint/failure_mark.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr double kToolCardRadiusUnits = 24;
constexpr double kToolCardTextUnits = 28;

bool isFailed(const QString& status) {
  return status == QLatin1String(works_status::kFailed) ||
         status == QLatin1String(works_status::kRefused);
}

}  // namespace

namespace tool_works {

ToolCard::ToolCard(const ToolWorksInfo& work, double width, const QString& place,
                   std::function<void()> onTap, std::function<void(const ToolWorksInfo&)> onUpdate,
                   QWidget* parent)
    : QWidget(parent),
      width_(width),
      place_(place),
      onTap_(std::move(onTap)),
      onUpdate_(std::move(onUpdate)) {
  // The detector has to exist before bindTo, which reads its visible fraction. Its callback can
  // only write to a bound controller, hence the early return. Exactly half visible (0.5) does not
  // count as visible enough to poll.
  visibility_ = new VisibilityDetector(this, [this](double fraction) {
    if (!binding_.logic()) return;
    binding_.logic()->state.polling = fraction > 0.5;
  });
  bindTo(work);
}

ToolCard::~ToolCard() { bound_.release(); }

void ToolCard::bindTo(const ToolWorksInfo& work) {
  // The listeners go first: they belong to the controller being left, and would otherwise keep
  // redrawing this card for a work it no longer shows.
  bound_.release();
  binding_.bind(work, place_, onUpdate_);
  const auto& logic = binding_.logic();
  logic->onUpdate(bound_, [this] { render(); });
  logic->state.leftTime.observe(bound_, [this] { update(); });
  // A newly bound controller takes over the present visibility here, without waiting for the
  // detector's next report.
  logic->state.polling = visibility_->visibleFraction() > 0.5;
  render();
}

void ToolCard::showWork(const ToolWorksInfo& work, double width, std::function<void()> onTap) {
  // The tap action is replaced even when the tag is unchanged, since it may refer to another list
  // position. The width is stored before bindTo because render() lays out with it.
  onTap_ = std::move(onTap);
  const bool resized = width != width_;
  width_ = width;
  // With an equal tag the controller and its state stay, and `work` is used for nothing but this
  // comparison; the card goes on showing state.work.
  if (ToolCardLogic::cardTag(work, place_) != binding_.tag())
    bindTo(work);
  else if (resized)
    render();
}

const ToolWorksInfo& ToolCard::work() const { return binding_.logic()->state.work; }

double ToolCard::captionUnits(const QString& place) {
  return place == QLatin1String(work_card_source::kXingtuTask) ? 40 : 50;
}

double ToolCard::timeUnits(const QString& place) {
  return place == QLatin1String(work_card_source::kXingtuTask) ? 18 : 24;
}

QFont ToolCard::textFont(double units) {
  // The size is cut to whole pixels and held at 1 or more, because Qt does not accept a pixel size
  // of 0.
  QFont f;
  f.setPixelSize(std::max(1, int(sp(units))));
  return f;
}

QString ToolCard::failureText(const ToolWorksInfo& work) {
  return work.status_desc.isEmpty() ? tr_("aivideo_create_fail_desc") : work.status_desc;
}

QString ToolCard::pictureUrl(const ToolWorksInfo& work) {
  // A video result is no picture: its cover stands for it.
  if (isVideoFile(work.works_url) && !work.video_cover_url.isEmpty()) return work.video_cover_url;
  return work.works_url;
}

ToolCard::Face ToolCard::face() const {
  const ToolWorksInfo& w = work();
  // A finished work without a result address is blank, not a failure. A status that fits none of
  // the groups below also ends as blank.
  if (w.status == QLatin1String(works_status::kDone))
    return w.works_url.isEmpty() ? Face::blank : Face::picture;
  if (works_status::isUnfinished(w.status)) return Face::working;
  if (isFailed(w.status)) return Face::failure;
  return Face::blank;
}

// Adds up the same steps as paintEvent: su(12) and a line for a title, su(2) and a line for a
// time, nothing for an empty text. Change both together, or the last row is cut off. Rounding up
// keeps the fraction: a width of 101 with no texts gives 157.56, so 158.
double ToolCard::cardHeight(const ToolWorksInfo& work, double width) {
  const double line = QFontMetricsF(textFont(kToolCardTextUnits)).height();
  double h = width * kPictureRatio;
  if (!work.tweet_title.isEmpty()) h += su(12) + line;
  if (!work.create_time.isEmpty()) h += su(2) + line;
  return std::ceil(h);
}

QRectF ToolCard::pictureRect() const { return QRectF(0, 0, width_, width_ * kPictureRatio); }

QSize ToolCard::sizeHint() const {
  return QSize(int(std::ceil(width_)), int(cardHeight(work(), width_)));
}

void ToolCard::render() {
  const ToolWorksInfo& w = work();
  if (face() == Face::picture) {
    const QString url = pictureUrl(w);
    // The view is built at the first finished result and reused after that, so a recycled card
    // only changes its address.
    if (!picture_) {
      PictureViewOptions options;
      options.fit = BoxFit::cover;
      options.radius = su(kToolCardRadiusUnits);
      options.placeholder = [] { return newPictureLoadingMark(45); };
      options.errorView = [] { return newBrokenPictureMark(64, captionGreyColor); };
      // The view takes http(s) addresses only, cached without their query.
      picture_ = new NetImageView(url, options, this);
      // Mouse presses pass through the view to the card, whose mousePressEvent decides on the tap.
      picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
      picture_->setUrl(url);
    }
    picture_->setGeometry(pictureRect().toRect());
    picture_->show();
  } else if (picture_) {
    // Hidden, not deleted: the same view serves again when the card next shows a finished work.
    picture_->hide();
  }
  updateGeometry();
  resize(sizeHint());
  update();
}

void ToolCard::mousePressEvent(QMouseEvent* event) {
  if (pictureRect().contains(event->position()) && onTap_) onTap_();
  QWidget::mousePressEvent(event);
}

void ToolCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const ToolWorksInfo& w = work();
  const QRectF area = pictureRect();
  const Face shown = face();

  // A finished work gets no fill, as the child view covers the area. An unknown status gets the
  // fill alone.
  if (w.status != QLatin1String(works_status::kDone)) {
    QPainterPath clip;
    clip.addRoundedRect(area, su(kToolCardRadiusUnits), su(kToolCardRadiusUnits));
    p.save();
    p.setClipPath(clip);
    p.fillRect(area, pickThemeColor(colorToolCardFill));
    if (shown == Face::working) {
      const QFont caption = brandCaptionFont(sp(captionUnits(place_)));
      const QFont time = textFont(timeUnits(place_));
      const double boxH = su(70);
      const double th = QFontMetricsF(time).height();
      // Centres the caption box, the gap and the time line as one block. With the centre at 150, a
      // box of 40, a gap of 10 and a line of 20, the block is 70 high and starts at 115.
      const double top = area.center().y() - (boxH + su(18) + th) / 2;
      p.setFont(caption);
      p.setPen(pickThemeColor(colorToolCardCaption));
      p.drawText(QRectF(area.left(), top, area.width(), boxH), Qt::AlignCenter,
                 QStringLiteral(" Tavrin "));
      p.setFont(time);
      p.setPen(pickThemeColor(colorToolCardGrey));
      p.drawText(QRectF(area.left(), top + boxH + su(18), area.width(), th), Qt::AlignCenter,
                 logic()->state.leftTime.get());
    } else if (shown == Face::failure) {
      const int d = std::max(16, int(su(92)));
      const QPixmap pic = failureMark(d);
      const QFont text = textFont(24);
      const QRectF textBox(area.left() + su(40), 0, std::max(1.0, area.width() - 2 * su(40)), 0);
      // The wrapped text is measured first, because its height decides where the mark above it
      // starts. Drawing below uses the same width and font, so the lines break in the same places.
      const QRectF bounds = QFontMetricsF(text).boundingRect(
          QRectF(0, 0, textBox.width(), area.height() / 2), Qt::AlignHCenter | Qt::TextWordWrap,
          shownText(failureText(w)));
      const double top = area.center().y() - (d + su(15) + bounds.height()) / 2;
      p.drawPixmap(QPointF(area.center().x() - d / 2.0, top), pic);
      p.setFont(text);
      p.setPen(pickThemeColor(colorToolCardGrey));
      p.drawText(QRectF(textBox.left(), top + d + su(15), textBox.width(), area.height() / 2),
                 Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shownText(failureText(w)));
    }
    // Ends the rounded clip; the title and time lie below the picture area and would not be drawn
    // inside it.
    p.restore();
  }

  const QFont font = textFont(kToolCardTextUnits);
  const QFontMetricsF fm(font);
  p.setFont(font);
  // y moves down only for a row that is present, so without a title the time takes the place right
  // under the picture.
  double y = area.bottom();
  const double inset = su(7);
  const double textWidth = std::max(1.0, width_ - inset);
  if (!w.tweet_title.isEmpty()) {
    y += su(12);
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(QRectF(inset, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(shownText(w.tweet_title), Qt::ElideRight, textWidth));
    y += fm.height();
  }
  if (!w.create_time.isEmpty()) {
    y += su(2);
    p.setPen(pickThemeColor(colorToolCardGrey));
    p.drawText(QRectF(inset, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(shownText(w.create_time), Qt::ElideRight, textWidth));
  }
}

}  // namespace tool_works
