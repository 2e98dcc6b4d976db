/*
 * Builds a notice card and shows it on the overlay host, with one process-wide slot recording the
 * latest check. showReplaceCheckDialog stores the count in the slot, fills a NoticeCard and hands
 * it to openNoticeDialog, which sizes the card from the host window and opens it. The close
 * function that comes back goes into the slot, where closeReplaceCheckDialog finds it. The card
 * uses no layouts: its parts are placed by hand from the top down, each measured height setting
 * where the next part starts.
 */
#include "app/widgets/dialogs/replace_check_dialog.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <cmath>

#include "app/core/dialog_widths.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

// Each pair holds the colour's two theme variants. pickThemeColor chooses between them while
// painting, so nothing here stores a resolved colour.
constexpr ColorPair kNoticeSecondary{argb(0xFF555555), argb(0xFFEEEEEE)};
constexpr ColorPair kNoticeAccent{argb(0xFFFF5E3E), argb(0xFFFF5E3E)};
constexpr ColorPair kNoticeTitle{argb(0xFF222222), argb(0xFFFFFFFF)};
constexpr ColorPair kNoticeButton{kPrimaryColor, kPrimaryColor};
constexpr int kNoticeFadeMs = 200;
const QString kReplaceCheckGroup = QStringLiteral("replace_check");

// Nothing resets close when the dialog goes away, so a set function does not prove that a dialog
// is still open.
struct ReplaceCheckSlot {
  int count = 0;
  std::function<void()> close;
};
// The slot is built on the first call, which keeps it independent of the order in which static
// objects are initialised.
ReplaceCheckSlot& replaceCheckSlot() {
  static ReplaceCheckSlot slot;
  return slot;
}

// Qt rejects a pixel size of zero or less, hence the floor: 27.6 gives 28, and 0.3 rounds to 0 and
// becomes 1.
QFont noticeFont(const QFont& base, double px) {
  QFont f = base;
  f.setPixelSize(std::max(1, int(std::lround(px))));
  return f;
}

}  // namespace

ColouredLine::ColouredLine(QList<ColouredRun> runs, double pixelSize, double lineHeight, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), pixelSize_(pixelSize), lineHeight_(lineHeight) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Runs are joined without a separator, so any space must be part of a run. The colour ranges in
// paintEvent are offsets into this string.
QString ColouredLine::text() const {
  QString out;
  for (const ColouredRun& r : runs_) out += r.text;
  return out;
}

// Divides the one-line width of the text by the available width and rounds up. Text 500 wide in a
// width of 300 counts as 2 lines; at size 28 and factor 1.5 a line takes 42, giving 84. Empty text
// still counts as one line.
int ColouredLine::heightForWidth(int width) const {
  const QFontMetricsF fm(noticeFont(font(), pixelSize_));
  const double advance = pixelSize_ * lineHeight_;
  const int lines = std::max(1, int(std::ceil(fm.horizontalAdvance(text()) / std::max(1, width))));
  return int(std::ceil(lines * advance));
}

void ColouredLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  QTextLayout layout(text(), noticeFont(font(), pixelSize_));
  QList<QTextLayout::FormatRange> formats;
  int at = 0;
  for (const ColouredRun& r : runs_) {
    QTextLayout::FormatRange f;
    // Ranges follow each other without gaps: runs of 5 and 2 characters start at 0 and 5.
    f.start = at;
    f.length = int(r.text.size());
    f.format.setForeground(pickThemeColor(r.color));
    formats.append(f);
    at += f.length;
  }
  layout.setFormats(formats);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The wrap mode has to be set before the lines are created, because createLine uses it to choose
  // the breaks.
  layout.setTextOption(option);
  const double advance = pixelSize_ * lineHeight_;
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width());
    // Centres the line's natural height in its slot: a 33 high line in a 42 slot moves down by
    // 4.5.
    line.setPosition(QPointF(0, y + (advance - line.height()) / 2));
    y += advance;
  }
  layout.endLayout();
  // y now holds the height of the whole block, which is centred vertically. The floor of 0 keeps
  // the first line in view when the block is taller than the widget.
  layout.draw(&p, QPointF(0, std::max(0.0, (height() - y) / 2)));
}

// The returned area has no parent, so the caller must hand it on or delete it; the parts belong to
// the area through their parents.
QWidget* buildNoticeCardArea(const NoticeCard& c, double windowWidth) {
  const int areaWidth = std::max(1, int(std::lround(dialogContentWidth(windowWidth))));
  const int cardWidth = std::max(1, int(std::lround(narrowDialogContentWidth(windowWidth))));
  const int cardHeight = suRounded(470);
  auto* area = new QWidget();
  area->setObjectName(c.name + QStringLiteral("_area"));
  area->setFixedSize(areaWidth, cardHeight + suRounded(72) + suRounded(20));

  auto* card = new RoundedPanel(colorCard, su(40), false, area);
  card->setObjectName(c.name + QStringLiteral("_card"));
  card->setGeometry((areaWidth - cardWidth) / 2, suRounded(72), cardWidth, cardHeight);

  int y = suRounded(46);
  auto* picture = new QLabel(card);
  picture->setObjectName(c.name + QStringLiteral("_picture"));
  const int side = suPx(88);
  picture->setPixmap(builtinPicture(c.picture, {side, side}));
  picture->setGeometry((cardWidth - side) / 2, y, side, side);
  y += side + suRounded(24);

  // Leaves 40 screen units on each side. Title and line must be measured at the same width they
  // are given, or their heights would not fit the wrapped text.
  const int textWidth = std::max(1, cardWidth - suRounded(80));
  auto* title = new ThemedText(c.title, kNoticeTitle, sp(32), QFont::Bold, card);
  title->setObjectName(c.name + QStringLiteral("_title"));
  title->setAlignment(Qt::AlignHCenter);
  const int titleH = std::max(1, title->heightForWidth(textWidth));
  title->setGeometry((cardWidth - textWidth) / 2, y, textWidth, titleH);
  y += titleH + suRounded(20);

  auto* line = new ColouredLine(c.line, sp(28), 1.5, card);
  line->setObjectName(c.name + QStringLiteral("_line"));
  const int lineH = std::max(1, line->heightForWidth(textWidth));
  line->setGeometry((cardWidth - textWidth) / 2, y, textWidth, lineH);

  const int buttonHeight = suRounded(90);
  const int barWidth = std::max(1, cardWidth - suRounded(174));
  auto* blue = new RoundedPanel(kNoticeButton, su(20), false, card);
  // Placed from the bottom edge, independent of y: in screen units the bar's top is 470 - 40 - 90
  // = 340, however tall the text is.
  blue->setGeometry((cardWidth - barWidth) / 2, cardHeight - suRounded(40) - buttonHeight, barWidth, buttonHeight);
  auto* ok = new FlatTextButton(c.button, colorWhite, su(30), QFont::DemiBold, blue);
  ok->setObjectName(c.name + QStringLiteral("_confirm"));
  ok->setGeometry(0, 0, barWidth, buttonHeight);
  QObject::connect(ok, &QAbstractButton::clicked, ok, [ok] { OverlayHost::closeOverlayOf(ok); });

  auto* close = new RoundCloseButton(area);
  close->setObjectName(c.name + QStringLiteral("_close"));
  // The button's centre lies 10 units inside the card's top right corner. Its parent is the area
  // because a child of the card would be clipped at the card's edge.
  close->move((areaWidth + cardWidth) / 2 - close->width() / 2 - suRounded(10), suRounded(72) - close->height() / 2 + suRounded(10));
  QObject::connect(close, &QAbstractButton::clicked, close, [close] { OverlayHost::closeOverlayOf(close); });
  return area;
}

std::function<void()> openNoticeDialog(const NoticeCard& card, const QString& group) {
  OverlayHost* host = overlayHost();
  // Without a host or window the width is 0, and the builder's lower bounds still give sizes of at
  // least 1.
  const double windowWidth = host && host->window() ? host->window()->width() : 0;
  DialogOptions options;
  options.group = group;
  options.closeOthers = true;  // one dialog of a kind
  options.maskColor = QColor(0, 0, 0, 153);
  options.closeOnMaskTap = true;
  options.back = BackBehavior::Close;
  options.fadeMs = kNoticeFadeMs;
  return openDialog(buildNoticeCardArea(card, windowWidth), options).closer();
}

std::function<void()> showReplaceCheckDialog(int count) {
  ReplaceCheckSlot& slot = replaceCheckSlot();
  slot.count = count;
  NoticeCard card;
  card.name = QStringLiteral("replace_check");
  card.picture = QStringLiteral("replace_check");
  card.title = tr_("dialog_replace_check_title");
  // The spaces around the number sit in the grey runs, since the line joins its runs as they are.
  card.line = {{tr_("dialog_replace_check_res") + QLatin1Char(' '), kNoticeSecondary},
               {QString::number(count), kNoticeAccent},
               {QLatin1Char(' ') + tr_("dialog_replace_check_res2"), kNoticeSecondary},
               {tr_("dialog_replace_check_res3"), kNoticeAccent}};
  card.button = tr_("dialog_replace_check_btn");
  slot.close = openNoticeDialog(card, kReplaceCheckGroup);
  return slot.close;
}

int replaceCheckCount() { return replaceCheckSlot().count; }

void closeReplaceCheckDialog() {
  // Before the first dialog the function is empty, and calling an empty std::function throws.
  if (replaceCheckSlot().close) replaceCheckSlot().close();
}
