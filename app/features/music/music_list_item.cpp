/*
 * Shows one music work as a card: a rounded square with the cover, the waiting text or the
 * failure, and below it the title and creation time when there are any. The card keeps no copy of
 * the work; it reads it from the logic that binding_ holds, and repaints when that logic reports a
 * change. In return it tells the logic through state.polling whether more than half of the card is
 * visible. Height and painting follow the same steps and have to be changed together.
 */
#include "app/features/music/music_list_item.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/failure_mark.h"
#include "app/widgets/layout/visibility_detector.h"

namespace {

constexpr char kMusicCover[] = "music_cover";
constexpr ColorPair colorMusicItemFill{argb(0xFFF2F3F5), argb(0xFF1E1F22)};
constexpr ColorPair colorMusicItemGrey{argb(0xFF999999), argb(0xFF777777)};

// The badge is 56 units wide, at least 16 px, and sits 16 units in from the top right corner. At
// 56 px s is about 12.3, which makes the triangle some 21 px wide and 25 high. It is only painted;
// taps are handled for the whole square.
void drawPlayBadge(QPainter& p, const QRectF& square) {
  const double d = std::max(16.0, su(56));
  const QRectF badge(square.right() - d - su(16), square.top() + su(16), d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, int(255 * 0.35)));
  p.drawEllipse(badge);
  p.setBrush(QColor(255, 255, 255, int(255 * 0.7)));
  const QPointF c = badge.center();
  const double s = d * 0.22;
  QPainterPath tri;
  tri.moveTo(c.x() - s * 0.7, c.y() - s);
  tri.lineTo(c.x() + s, c.y());
  tri.lineTo(c.x() - s * 0.7, c.y() + s);
  tri.closeSubpath();
  p.drawPath(tri);
}

QString elided(const QString& text, const QFont& font, double width) {
  return QFontMetricsF(font).elidedText(shownText(text), Qt::ElideRight, width);
}

}  // namespace

AiMusicListItem::AiMusicListItem(const MusicWorksInfo& info, double width, const QString& source,
                                 std::function<void()> onTap,
                                 std::function<void(const MusicWorksInfo&)> onUpdate,
                                 QWidget* parent)
    : QWidget(parent),
      width_(width),
      source_(source),
      onTap_(std::move(onTap)),
      onUpdate_(std::move(onUpdate)) {
  // Has to exist before bindTo(), which asks it for the visible fraction. The callback may find no
  // logic bound yet, hence the check in it.
  visibility_ = new VisibilityDetector(this, [this](double fraction) {
    if (!binding_.logic()) return;
    log("AI音乐列表: ", binding_.logic()->state.work.works_id, ", ", fraction);
    binding_.logic()->state.polling = fraction > 0.5;
  });
  bindTo(info);
}

// The observers capture `this`, so they are dropped while the card's members still exist.
AiMusicListItem::~AiMusicListItem() { bound_.release(); }

// Moves the card to another work. The old observers go first, or the previous work's logic would
// go on repainting this card.
void AiMusicListItem::bindTo(const MusicWorksInfo& info) {
  bound_.release();
  binding_.bind(info, source_, onUpdate_);
  const auto& logic = binding_.logic();
  logic->onUpdate(bound_, [this] { render(); });
  // The remaining time is drawn inside the square and cannot change the card's size, so a repaint
  // is enough; other updates may add a title or time and need render().
  logic->state.leftTime.observe(bound_, [this] { update(); });
  // Hands the new logic the current visibility at once instead of waiting for the detector's next
  // report. Exactly half visible does not count.
  logic->state.polling = visibility_->visibleFraction() > 0.5;
  render();
}

// Reuses the card for a list entry. With an unchanged tag `info` is not taken over: the card goes
// on showing the logic's own work, and only the tap handler and width are renewed.
void AiMusicListItem::showWork(const MusicWorksInfo& info, double width, std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  const bool resized = width != width_;
  width_ = width;
  if (MusicCardLogic::cardTag(info, source_) != binding_.tag())
    bindTo(info);
  else if (resized)
    render();
}

// Needs a bound logic. The reference points into that logic's state, so it should not be kept
// across bindTo().
const MusicWorksInfo& AiMusicListItem::work() const { return binding_.logic()->state.work; }

QString AiMusicListItem::failureText(const MusicWorksInfo& info) {
  return info.status_desc.isEmpty() ? tr_("aivideo_create_fail_desc") : info.status_desc;
}

double AiMusicListItem::gap() { return su(12); }

QFont AiMusicListItem::titleFont() {
  QFont f;
  // Qt rejects a pixel size of 0, which the cast could give at a very small scale.
  f.setPixelSize(std::max(1, int(sp(26))));
  return f;
}

QFont AiMusicListItem::timeFont() {
  QFont f;
  f.setPixelSize(std::max(1, int(sp(22))));
  return f;
}

// Needs no card, so a list can work out heights beforehand. With a width of 300, a gap of 12, a 35
// px title and a 30 px time: 300 + 12 + 35 + 6 + 30 = 383. An empty text takes neither its line
// nor its gap.
double AiMusicListItem::itemHeight(const MusicWorksInfo& info, double width) {
  double h = width;
  if (!info.title.isEmpty()) h += gap() + QFontMetricsF(titleFont()).height();
  if (!info.create_time.isEmpty()) h += gap() / 2 + QFontMetricsF(timeFont()).height();
  return std::ceil(h);
}

QSize AiMusicListItem::sizeHint() const {
  return QSize(int(std::ceil(width_)), int(itemHeight(work(), width_)));
}

void AiMusicListItem::render() {
  updateGeometry();
  // Resizes directly as well, so that the card also gets its size where no layout manages it.
  resize(sizeHint());
  update();
}

void AiMusicListItem::mousePressEvent(QMouseEvent* event) {
  // Reacts to the press, not the release, and only inside the square; the title and time lines do
  // not open the work.
  if (squareRect().contains(event->position()) && onTap_) onTap_();
  QWidget::mousePressEvent(event);
}

void AiMusicListItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const MusicWorksInfo& w = work();
  const QRectF square = squareRect();
  QPainterPath clip;
  clip.addRoundedRect(square, su(16), su(16));
  p.save();
  p.setClipPath(clip);
  if (w.status == QLatin1String(works_status::kDone)) {
    p.drawPixmap(square.toRect(), builtinPicture(QString::fromLatin1(kMusicCover), square.size().toSize()));
    drawPlayBadge(p, square);
  } else {
    p.fillRect(square, pickThemeColor(colorMusicItemFill));
    // A status that is neither done, unfinished nor failed leaves just the plain fill.
    if (works_status::isUnfinished(w.status)) {
      QFont label(QStringLiteral("PuHui"));
      label.setFamilies({QStringLiteral("PuHui"), QStringLiteral("Noto Sans CJK SC")});
      label.setWeight(QFont::Black);
      label.setItalic(true);
      label.setPixelSize(std::max(1, int(sp(40))));
      const QFont text = timeFont();
      const double lh = QFontMetricsF(label).height();
      const double th = QFontMetricsF(text).height();
      // Centres label, gap and time as one block. In a 300 px square with heights 50, 12 and 30,
      // the block of 92 starts at 150 - 46 = 104 and the time line at 166.
      const double top = square.center().y() - (lh + gap() + th) / 2;
      p.setFont(label);
      p.setPen(pickThemeColor(colorBodyText));
      // The product's name, not a translation key.
      p.drawText(QRectF(square.left(), top, square.width(), lh), Qt::AlignCenter,
                 QStringLiteral(" Tavrin "));
      p.setFont(text);
      p.setPen(pickThemeColor(colorMusicItemGrey));
      p.drawText(QRectF(square.left(), top + lh + gap(), square.width(), th), Qt::AlignCenter,
                 logic()->state.leftTime.get());
    } else if (w.status == QLatin1String(works_status::kFailed)) {
      const int d = std::max(16, int(su(88)));
      const QFont text = timeFont();
      const double th = QFontMetricsF(text).height();
      const double top = square.center().y() - (d + gap() + th) / 2;
      p.drawPixmap(QPointF(square.center().x() - d / 2.0, top), failureMark(d));
      p.setFont(text);
      p.setPen(pickThemeColor(colorMusicItemGrey));
      p.drawText(QRectF(square.left() + gap(), top + d + gap(), square.width() - 2 * gap(), th),
                 Qt::AlignCenter, elided(failureText(w), text, square.width() - 2 * gap()));
    }
  }
  // Lifts the rounded clip; the title and time lie below the square and would not show with it.
  p.restore();

  // From here y takes the same steps as itemHeight(), so that the last line ends within the card.
  double y = square.bottom();
  if (!w.title.isEmpty()) {
    y += gap();
    const double lh = QFontMetricsF(titleFont()).height();
    p.setFont(titleFont());
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(QRectF(0, y, width_, lh), Qt::AlignLeft | Qt::AlignVCenter,
               elided(w.title, titleFont(), width_));
    y += lh;
  }
  if (!w.create_time.isEmpty()) {
    y += gap() / 2;
    p.setFont(timeFont());
    p.setPen(pickThemeColor(colorMusicItemGrey));
    p.drawText(QRectF(0, y, width_, QFontMetricsF(timeFont()).height()),
               Qt::AlignLeft | Qt::AlignVCenter, elided(w.create_time, timeFont(), width_));
  }
}
