/*
 * Draws one painting work as a card: a picture area, then the title and the creation time.
 * bindTo() ties the card to the controller holding its record; that controller's updates come back
 * through render(), which places the picture and sets the size, while paintEvent() draws the rest.
 * The height functions and paintEvent() use the same fonts, gaps and line limits and must change
 * together, or the text no longer fits the reported height. How much of the card is visible
 * decides whether its controller polls.
 */
#include "app/features/works/pic_card.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QTextLayout>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/brand_font.h"
#include "app/paint/failure_mark.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"

namespace {

bool isDecimal(const QString& text, double* out) {
  bool ok = false;
  *out = text.toDouble(&ok);
  return ok;
}

// Lays `text` out in at most `maxLines` lines of `width`, the last one elided. The grid asks
// for every card's height, so a back-end text is cut before it is laid out.
QStringList wrapLines(const QString& fullText, const QFont& font, double width, int maxLines) {
  const QString text = shownText(fullText);
  QStringList lines;
  QTextLayout layout(text, font);
  layout.beginLayout();
  QFontMetricsF fm(font);
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width must be set before the line's length is read, since setting it is what makes the
    // layout break the text.
    line.setLineWidth(width);
    // The last permitted line takes all the remaining text and elides it. With maxLines 2, the
    // first line is stored as broken; when the second is created, one line is stored, so the rest
    // is cut to fit. maxLines must be at least 1, or this test never matches.
    if (lines.size() == maxLines - 1) {
      lines << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

}  // namespace

PicCard::PicCard(const PaintWorksInfo& work, double width, const QString& source,
                 std::function<void()> onTap, std::function<void(const PaintWorksInfo&)> onUpdate,
                 QWidget* parent)
    : QWidget(parent),
      width_(width),
      source_(source),
      onTap_(std::move(onTap)),
      onUpdate_(std::move(onUpdate)) {
  // The detector has to exist before bindTo() runs, because bindTo() reads its visible fraction.
  visibility_ = new VisibilityDetector(this, [this](double fraction) {
    if (!binding_.logic()) return;
    log("AI绘画列表: ", binding_.logic()->state.work.works_id, ", ", fraction);
    // More than half of the card must be visible: 0.5 does not poll, 0.51 does.
    binding_.logic()->state.polling = fraction > 0.5;
  });
  bindTo(work);
}

void PicCard::bindTo(const PaintWorksInfo& work) {
  // Listeners on the previous controller go first, so it can no longer redraw a card that shows
  // another work.
  bound_.release();
  binding_.bind(work, source_, onUpdate_);
  const auto& logic = binding_.logic();
  logic->onUpdate(bound_, [this] { render(); });
  // A new remaining time changes text inside the picture area, not the layout, so a repaint is
  // enough and render() is not needed.
  logic->state.leftTime.observe(bound_, [this] { update(); });
  // A card built out of view would otherwise poll until it is first seen; a recycled one
  // keeps what its detector last saw until the detector looks again.
  logic->state.polling = visibility_->visibleFraction() > 0.5;
  render();
}

// Reuses the card for another grid item. The tap callback is replaced in every case; the
// controller is kept when work and source give the same tag, and then just a changed width needs a
// new layout.
void PicCard::showWork(const PaintWorksInfo& work, double width, std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  const bool resized = width != width_;
  width_ = width;
  if (PicCardLogic::cardTag(work, source_) != binding_.tag())
    bindTo(work);
  else if (resized)
    render();
}

PicCard::~PicCard() {
  // The listeners go before the binding lets the controller go.
  bound_.release();
}

// The record lives in the bound controller, so do not keep this reference across a rebind.
const PaintWorksInfo& PicCard::work() const { return binding_.logic()->state.work; }

void PicCard::setWork(const PaintWorksInfo& work) {
  if (binding_.rebind(work, source_)) render();
}

double PicCard::pictureHeight(const PaintWorksInfo& work, double width) {
  double w = 0;
  double h = 0;
  // A size that is not a decimal number (or is 0) cannot size the area: the default ratio.
  if (!isDecimal(work.width, &w) || !isDecimal(work.height, &h) || w == 0 || h == 0)
    return width * kDefaultRatio;
  // Sizes out of any picture's range ("nan", "1e308", a negative side) change this card only.
  const double ratio = h / w;
  // Gives a square. The test must precede the clamp, which would let a NaN through because
  // comparisons with NaN are false.
  if (!std::isfinite(ratio) || ratio <= 0) return width;
  return width * std::clamp(ratio, kMinPictureRatio, kMaxPictureRatio);
}

// The back end's own description wins; the translated texts are fallbacks, with refusal told apart
// from other failures.
QString PicCard::failureText(const PaintWorksInfo& work) {
  if (!work.status_desc.isEmpty()) return work.status_desc;
  if (work.status == QLatin1String(works_status::kRefused))
    return tr_("aivideo_create_fail_violations");
  return tr_("aivideo_create_fail_desc");
}

QRectF PicCard::pictureRect() const { return QRectF(0, 0, width_, pictureHeight(work(), width_)); }

double PicCard::gap() { return su(12); }
double PicCard::radius() const { return su(16); }

QFont PicCard::titleFont() {
  QFont f;
  // int() cuts the scaled size and could leave 0, which is no valid pixel size, hence the floor of
  // 1.
  f.setPixelSize(std::max(1, int(sp(26))));
  return f;
}

QFont PicCard::timeFont() {
  QFont f;
  f.setPixelSize(std::max(1, int(sp(22))));
  return f;
}

// Wraps with the same font, width and two-line limit as paintEvent(). Two lines of 30 and a gap of
// 12 give 72; an empty title takes no room, not even the gap.
double PicCard::titleHeight(const PaintWorksInfo& work, double width) {
  if (work.title.isEmpty()) return 0;
  const QStringList lines = wrapLines(work.title, titleFont(), width, 2);
  return gap() + lines.size() * QFontMetricsF(titleFont()).height();
}

double PicCard::timeHeight(const PaintWorksInfo& work) {
  if (work.create_time.isEmpty()) return 0;
  return gap() / 2 + QFontMetricsF(timeFont()).height();
}

// Rounds the sum up once, so that the last text line is not clipped: 300.2 + 72 + 33 gives 406.
double PicCard::cardHeight(const PaintWorksInfo& work, double width) {
  return std::ceil(pictureHeight(work, width) + titleHeight(work, width) + timeHeight(work));
}

QSize PicCard::sizeHint() const {
  return QSize(int(std::ceil(width_)), int(cardHeight(work(), width_)));
}

void PicCard::render() {
  const PaintWorksInfo& w = work();
  const bool showPicture =
      w.status == QLatin1String(works_status::kDone) && !w.works_url.isEmpty();
  if (showPicture) {
    if (!picture_) {
      PictureViewOptions options;
      options.fit = BoxFit::cover;
      options.radius = radius();
      options.placeholder = [] { return newPictureLoadingMark(); };
      options.errorView = [] { return newBrokenPictureMark(); };
      picture_ = new NetImageView(w.works_url, options, this);
      // Lets presses pass through the picture to the card, whose mousePressEvent() handles the
      // tap.
      picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
      picture_->setUrl(w.works_url);
    }
    // Placed here as well as in resizeEvent(), because the resize() below sends no event when the
    // size stays the same.
    picture_->setGeometry(pictureRect().toRect());
    picture_->show();
  } else if (picture_) {
    // Hidden rather than deleted, so a recycled card can use the view again with another address.
    picture_->hide();
  }
  updateGeometry();
  resize(sizeHint());
  update();
}

void PicCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (picture_) picture_->setGeometry(pictureRect().toRect());
}

void PicCard::mousePressEvent(QMouseEvent* event) {
  // Presses on the title or time do not count as taps.
  if (pictureRect().contains(event->position()) && onTap_) onTap_();
  QWidget::mousePressEvent(event);
}

void PicCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const PaintWorksInfo& w = work();
  const QRectF area = pictureRect();
  const QString& status = w.status;
  const bool done = status == QLatin1String(works_status::kDone);

  if (!done) {
    QPainterPath clip;
    clip.addRoundedRect(area, radius(), radius());
    // The clip must end with this block; without the restore, the title and time below the area
    // would be clipped away.
    p.save();
    p.setClipPath(clip);
    p.fillRect(area, pickThemeColor(colorPicCardFill));
    if (works_status::isUnfinished(status)) {
      QFont caption = brandCaptionFont(sp(40));
      caption.setWeight(QFont::Bold);
      QFont text = timeFont();
      const double ch = QFontMetricsF(caption).height();
      const double th = QFontMetricsF(text).height();
      // Centres caption, gap and time as one block: heights 50, 12 and 30 make 92, so it starts 46
      // above the middle.
      const double top = area.center().y() - (ch + gap() + th) / 2;
      p.setPen(pickThemeColor(colorBodyText));
      p.setFont(caption);
      p.drawText(QRectF(area.left(), top, area.width(), ch), Qt::AlignCenter,
                 QStringLiteral(" Tavrin "));
      p.setFont(text);
      p.setPen(pickThemeColor(colorPicCardTime));
      p.drawText(QRectF(area.left(), top + ch + gap(), area.width(), th), Qt::AlignCenter,
                 logic()->state.leftTime.get());
    } else if (status == QLatin1String(works_status::kFailed) ||
               status == QLatin1String(works_status::kRefused)) {
      const int d = std::max(16, int(su(88)));
      const QPixmap pic = failureMark(d);
      QFont text = timeFont();
      // Wrapped to a width two gaps narrower than the area but drawn centred over all of it, which
      // leaves a margin at both sides.
      const QStringList lines = wrapLines(failureText(w), text, area.width() - 2 * gap(), 3);
      const double lh = QFontMetricsF(text).height();
      const double top = area.center().y() - (d + gap() + lines.size() * lh) / 2;
      p.drawPixmap(QPointF(area.center().x() - d / 2.0, top), pic);
      p.setFont(text);
      p.setPen(pickThemeColor(colorPicCardTime));
      double y = top + d + gap();
      for (const QString& line : lines) {
        p.drawText(QRectF(area.left(), y, area.width(), lh), Qt::AlignCenter, line);
        y += lh;
      }
    }
    p.restore();
  }

  // QRectF's bottom() is exactly top plus height, without the one-pixel offset of QRect, so the
  // text starts where pictureHeight() ends.
  double y = area.bottom();
  if (!w.title.isEmpty()) {
    y += gap();
    p.setFont(titleFont());
    p.setPen(pickThemeColor(colorBodyText));
    const double lh = QFontMetricsF(titleFont()).height();
    for (const QString& line : wrapLines(w.title, titleFont(), width_, 2)) {
      p.drawText(QRectF(0, y, width_, lh), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += lh;
    }
  }
  if (!w.create_time.isEmpty()) {
    y += gap() / 2;
    p.setFont(timeFont());
    p.setPen(pickThemeColor(colorPicCardTime));
    p.drawText(QRectF(0, y, width_, QFontMetricsF(timeFont()).height()),
               Qt::AlignLeft | Qt::AlignVCenter, w.create_time);
  }
}

// The header's moc output, compiled with this file rather than in a file of its own.
#include "moc_pic_card.cpp"
