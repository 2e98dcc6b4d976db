/*
 * Shows one task in two forms that share the same record, cover and label row. The page form adds
 * a button that runs the tap callback and then hands on the link, while the list form paints a
 * filled card and reacts to a release anywhere on it. The constructor fixes the form, and
 * buildParts creates just the child widgets that form and task need. From then on layoutFor is the
 * one source of geometry: height queries, child placement and painting each call it, so a change
 * to spacing belongs there.
 */
#include "app/widgets/controls/xingtu_task_card.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtGui/QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/controls/pill_button.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr double kXingtuCoverUnits = 150;
constexpr double kXingtuGapUnits = 20;
constexpr double kXingtuButtonUnits = 56;
constexpr double kXingtuStampUnits = 110;
inline constexpr ColorPair kXingtuGrey{argb(0xFF999999), argb(0xFF888888)};
// The list form.
constexpr double kXingtuListCoverW = 140;
constexpr double kXingtuListCoverH = 190;
constexpr double kXingtuListPadding = 24;
inline constexpr ColorPair kXingtuListFill{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};

QFont xingtuNameFont() { return pixelFont(sp(28), QFont::DemiBold); }
QFont xingtuPeriodFont() { return pixelFont(sp(24)); }
QFont xingtuListNameFont() { return pixelFont(sp(30), QFont::DemiBold); }
QFont xingtuListTextFont() { return pixelFont(sp(26)); }
QFont xingtuButtonFont() { return pixelFont(sp(24), QFont::DemiBold); }

// The lines of `text` in `width`, at most `maxLines`, the last one ended with an ellipsis
// when the text goes on.
QStringList xingtuWrapLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList lines;
  // No lines come back for empty text or a width of one pixel or less, so callers that multiply
  // the line count by the line height get zero.
  if (text.isEmpty() || width <= 1) return lines;
  QTextLayout layout(text, font);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last permitted line takes all the remaining text and lets the elision cut it. With
    // maxLines = 2 the first line is stored as wrapped, and the second is everything after it,
    // shortened to the width if needed.
    if (lines.size() == maxLines - 1) {
      const QString rest = text.mid(line.textStart());
      lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

void xingtuDrawLines(QPainter& p, const QStringList& lines, const QFont& font, const QRectF& box) {
  p.setFont(font);
  // The same line height that layoutFor multiplies by the line count, so the lines fill their box
  // exactly.
  const double h = QFontMetricsF(font).height();
  for (int i = 0; i < lines.size(); ++i)
    p.drawText(QRectF(box.left(), box.top() + i * h, box.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
               lines.at(i));
}

}  // namespace

namespace xingtu_card {

TaskButton::TaskButton(QWidget* parent) : QAbstractButton(parent) {
  setText(tr_("aivideo_detail_btn_task"));
  setCursor(Qt::PointingHandCursor);
}

// Changes only the look and the cursor. The button still emits clicked, and it is the card's
// handler that drops the click for an ended task.
void TaskButton::setEnded(bool ended) {
  ended_ = ended;
  setCursor(ended ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
}

QSize TaskButton::sizeHint() const {
  // Text, arrow and the gap between them, as paintEvent places them, plus 48 units that the
  // centring there splits into 24 on each side. Change both methods together.
  const double w = QFontMetricsF(xingtuButtonFont()).horizontalAdvance(text()) + su(24) + su(4) + su(48);
  return QSize(int(std::ceil(w)), suPx(kXingtuButtonUnits));
}

void TaskButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (ended_) p.setOpacity(0.6);
  const QRectF r = QRectF(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(kPrimaryColor);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const double arrow = su(24);
  const QFontMetricsF fm(xingtuButtonFont());
  const double textW = fm.horizontalAdvance(text());
  // Centres the text, the gap and the arrow as one group.
  const double left = (r.width() - textW - su(4) - arrow) / 2;
  p.setFont(xingtuButtonFont());
  p.setPen(Qt::white);
  p.drawText(QRectF(left, 0, textW + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  const int a = std::max(8, int(arrow));
  p.drawPixmap(QPointF(left + textW + su(4), (r.height() - a) / 2),
               builtinPicture(QStringLiteral("chat_arrow_right"), QSize(a, a), Qt::white));
}

LabelRow::LabelRow(QWidget* parent) : QWidget(parent) {}

void LabelRow::setLabels(const QStringList& labels, std::optional<ColorPair> background) {
  labels_ = labels;
  background_ = background;
  // New labels start from the left; an old offset could lie beyond the new content.
  offset_ = 0;
  update();
}

double LabelRow::contentWidth() const {
  double w = 0;
  for (const QString& label : labels_) w += pill_chip::width(label) + su(10);
  // The loop adds a gap after each chip, so the last one is taken off again: three chips have two
  // gaps between them.
  return labels_.isEmpty() ? 0 : w - su(10);
}

QSize LabelRow::sizeHint() const {
  return QSize(int(std::ceil(contentWidth())), labels_.isEmpty() ? 0 : suPx(pill_chip::kHeightUnits));
}

void LabelRow::wheelEvent(QWheelEvent* event) {
  const double room = std::max(0.0, contentWidth() - width());
  // When everything fits, the base class gets the event and leaves it unaccepted, so a scrolling
  // parent can still use it.
  if (room <= 0) return QWidget::wheelEvent(event);
  const QPoint delta = event->angleDelta();
  // A usual wheel notch reports 120, which makes one step 60 units. Rolling down gives -120, so
  // the offset grows by 60 units until it reaches the hidden width. A sideways delta takes
  // precedence over a vertical one.
  const double step = (delta.x() != 0 ? delta.x() : delta.y()) / 120.0 * su(60);
  offset_ = std::clamp(offset_ - step, 0.0, room);
  update();
  event->accept();
}

void LabelRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  double x = -offset_;
  const double h = height();
  for (const QString& label : labels_) {
    const double w = pill_chip::width(label);
    pill_chip::paint(p, QRectF(x, 0, w, h), label, background_);
    x += w + su(10);
  }
}

}  // namespace xingtu_card

using xingtu_card::LabelRow;
using xingtu_card::TaskButton;

XingtuTaskCard::XingtuTaskCard(const XingtuTask& task, std::function<void()> onTap,
                               std::optional<ColorPair> labelBackground,
                               std::function<void(const QString&)> openLink, QWidget* parent)
    : QWidget(parent), task_(task), onTap_(std::move(onTap)), openLink_(std::move(openLink)) {
  buildParts(labelBackground);
}

XingtuTaskCard::XingtuTaskCard(const XingtuTask& task, std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent), task_(task), onTap_(std::move(onOpen)), listForm_(true) {
  setCursor(Qt::PointingHandCursor);
  buildParts(std::nullopt);
}

void XingtuTaskCard::mouseReleaseEvent(QMouseEvent* event) {
  if (listForm_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
    onTap_();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// Called once from each constructor, after listForm_ is set, because the form decides what is
// created. cover_ stays null without a picture address and button_ stays null in the list form, so
// code shared by both forms has to check them.
void XingtuTaskCard::buildParts(std::optional<ColorPair> labelBackground) {
  if (!task_.demand_icon.isEmpty()) {
    PictureViewOptions options;
    options.fit = BoxFit::cover;
    options.radius = su(16);
    options.placeholder = [] { return newPictureLoadingMark(36); };
    options.errorView = [] { return newBrokenPictureMark(48); };
    // http(s) only, cached without the query.
    cover_ = new NetImageView(task_.demand_icon, options, this);
    // Mouse events over the picture go to the card beneath, which the list form needs to open from
    // there too.
    cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  labels_ = new LabelRow(this);
  labels_->setLabels(task_.labels, labelBackground);
  if (listForm_) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Layouts ask heightForWidth only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    return;
  }
  button_ = new TaskButton(this);
  button_->setEnded(task_.isEnded());
  connect(button_, &QAbstractButton::clicked, this, [this] {
    // The card's own task record decides here, not the button's dimmed state.
    if (task_.isEnded()) return;
    if (onTap_) onTap_();
    if (openLink_) openLink_(task_.task_url);
  });
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QString XingtuTaskCard::periodText() const {
  return task_.expiration_time + QStringLiteral("~") + task_.expiration_time_end;
}

// Computes every box in the card's own coordinates from the width alone. Boxes that do not apply,
// such as the button in the list form or the labels when there are none, stay empty rectangles.
XingtuTaskCard::Layout XingtuTaskCard::layoutFor(double width) const {
  Layout l;
  if (listForm_) {
    const double pad = su(kXingtuListPadding);
    double x = pad;
    if (cover_) {
      l.cover = QRectF(pad, pad, su(kXingtuListCoverW), su(kXingtuListCoverH));
      // With a cover the text starts at 24 + 140 + 20 = 184 units; without one it starts at the
      // padding, 24 units.
      x = l.cover.right() + su(kXingtuGapUnits);
    }
    // Keeps the text width positive when the card is narrower than its cover and padding.
    const double w = std::max(1.0, width - x - pad);
    const double nameH = QFontMetricsF(xingtuListNameFont()).height();
    const double textH = QFontMetricsF(xingtuListTextFont()).height();
    l.name = QRectF(x, pad, w, nameH);
    l.period = QRectF(x, l.name.bottom() + su(12), w, textH);
    double y = l.period.bottom() + su(14);
    if (!task_.labels.isEmpty()) {
      l.labels = QRectF(x, y, w, su(pill_chip::kHeightUnits));
      y = l.labels.bottom() + su(14);
    }
    l.commission = QRectF(x, y, w, textH);
    // The taller of the text column and the cover sets the height. A missing cover has its bottom
    // at 0 and so never wins. With a cover the card is at least 24 + 190 + 24 = 238 units high.
    // Rounding up keeps a fraction of a pixel from being cut off.
    l.height = std::ceil(std::max(l.commission.bottom(), l.cover.bottom()) + pad);
    return l;
  }
  double x = 0;
  if (cover_) {
    l.cover = QRectF(0, 0, su(kXingtuCoverUnits), su(kXingtuCoverUnits));
    x = l.cover.right() + su(kXingtuGapUnits);
  }
  const double w = std::max(1.0, width - x);
  // The name takes up to two lines, and everything below moves with the count. paintEvent wraps
  // the same text again with this font and width, so the two calls must stay alike or the text
  // will no longer match its box.
  const double nameH = xingtuWrapLines(shownText(task_.xiaoshuo_name), xingtuNameFont(), w, 2).size() *
                       QFontMetricsF(xingtuNameFont()).height();
  l.name = QRectF(x, 0, w, nameH);
  const double periodH =
      xingtuWrapLines(periodText(), xingtuPeriodFont(), w, 2).size() * QFontMetricsF(xingtuPeriodFont()).height();
  l.period = QRectF(x, l.name.bottom() + su(8), w, periodH);
  double y = l.period.bottom() + su(12);
  if (!task_.labels.isEmpty()) {
    l.labels = QRectF(x, y, w, su(pill_chip::kHeightUnits));
    y = l.labels.bottom() + su(14);
  }
  // Only the page form gets this far, and buildParts has given it a button.
  const QSize b = button_->sizeHint();
  // A button wider than the text column is narrowed to fit it.
  l.button = QRectF(x, y, std::min<double>(b.width(), w), b.height());
  l.height = std::ceil(std::max(l.button.bottom(), l.cover.bottom()));
  return l;
}

int XingtuTaskCard::heightForWidth(int width) const { return int(layoutFor(width).height); }

QSize XingtuTaskCard::sizeHint() const {
  // Before the card has a width, a width of 600 units stands in so that a height can be computed.
  const int w = width() > 0 ? width() : suPx(600);
  return QSize(w, heightForWidth(w));
}

QRect XingtuTaskCard::stampRect() const {
  // The empty rectangle also tells paintEvent to draw no stamp, so the condition is kept in one
  // place.
  if (!task_.isEnded() || listForm_) return {};
  const int d = suPx(kXingtuStampUnits);
  return QRect(width() - d, 0, d, d);
}

void XingtuTaskCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const Layout l = layoutFor(width());
  if (cover_) cover_->setGeometry(l.cover.toRect());
  // Without labels the row is hidden as well as given an empty box.
  labels_->setVisible(!task_.labels.isEmpty());
  labels_->setGeometry(l.labels.toRect());
  if (button_) button_->setGeometry(l.button.toRect());
}

void XingtuTaskCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const Layout l = layoutFor(width());
  if (listForm_) {
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kXingtuListFill));
    p.drawRoundedRect(QRectF(rect()), su(20), su(20));
    // Draws one elided line per box, in keeping with layoutFor, which allows the list form's texts
    // a single line each and does not wrap them.
    auto line = [&](const QString& text, const QFont& font, const QColor& color, const QRectF& box) {
      p.setFont(font);
      p.setPen(color);
      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(shownText(text), Qt::ElideRight, box.width()));
    };
    line(task_.xiaoshuo_name, xingtuListNameFont(), pickThemeColor(colorBodyText), l.name);
    line(periodText(), xingtuListTextFont(), pickThemeColor(kXingtuGrey), l.period);
    line(task_.commission_rate_text, xingtuListTextFont(), kPrimaryColor, l.commission);
    return;
  }
  p.setPen(pickThemeColor(colorBodyText));
  xingtuDrawLines(p, xingtuWrapLines(shownText(task_.xiaoshuo_name), xingtuNameFont(), l.name.width(), 2), xingtuNameFont(),
            l.name);
  p.setPen(pickThemeColor(kXingtuGrey));
  xingtuDrawLines(p, xingtuWrapLines(periodText(), xingtuPeriodFont(), l.period.width(), 2), xingtuPeriodFont(), l.period);
  const QRect stamp = stampRect();
  if (!stamp.isEmpty())
    p.drawPixmap(stamp.topLeft(), builtinPicture(QStringLiteral("xingtu_task_ended"), stamp.size()));
}

XingtuTaskCard* buildActions(const XingtuTask& task, std::function<void()> onTap,
                             std::optional<ColorPair> labelBackground,
                             std::function<void(const QString&)> openLink) {
  // The card is created without a parent, so it belongs to the caller until it is placed in a
  // layout or given a parent.
  return new XingtuTaskCard(task, std::move(onTap), labelBackground, std::move(openLink));
}
