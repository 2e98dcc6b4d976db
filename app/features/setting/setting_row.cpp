/*
 * Paints the settings rows and stacks them without Qt layouts: a card places its rows at equal
 * heights on a rounded ground, and a column places cards and footer with equal gaps. Heights pass
 * upward through sizeHint(), which the column reads in place() to set positions and its own
 * minimum height. It reads them as they are at that moment, so rows added to a card already in the
 * column count only from the next placement.
 */
#include "app/features/setting/setting_row.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>
#include <algorithm>
#include <cmath>

#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"

namespace {

// Design units of the rows and cards.
constexpr double kSideInset = 30;
constexpr double kIconSize = 44;
constexpr double kIconGap = 20;
constexpr double kValueSize = 26;
constexpr double kChevronSize = 14;
constexpr double kCardRadius = 24;
constexpr double kCardGap = 24;
constexpr double kColumnInset = 30;

constexpr ColorPair kRowCard{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr ColorPair kRowTitle{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kRowValue{argb(0xFF888888), argb(0xFF999999)};
constexpr ColorPair kRowDivider{argb(0xFFEEEEEE), argb(0xFF2C2C2C)};
constexpr ColorPair kRowIcon{argb(0xFF333333), argb(0xFFDDDDDD)};

}  // namespace

SettingEntryRow::SettingEntryRow(SettingRowOptions options, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)) {
  setText(options_.title);
  // A row without an action keeps the default cursor and gets no click handler.
  if (!action) return;
  setCursor(Qt::PointingHandCursor);
  QObject::connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

void SettingEntryRow::setValue(const QString& value) {
  if (value == value_) return;
  value_ = value;
  update();
}

QSize SettingEntryRow::sizeHint() const { return QSize(int(su(600)), int(su(kHeight))); }

void SettingEntryRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  const QColor title = options_.colour ? *options_.colour : pickThemeColor(kRowTitle);
  p.setFont(pixelFont(sp(options_.titleSize), QFont::DemiBold));
  p.setPen(title);
  // A centred row shows its title alone: icon, chevron and value are skipped, while the divider is
  // still drawn.
  if (options_.centred) {
    p.drawText(box, Qt::AlignCenter, options_.title);
  } else {
    // x and right close in on the title from both sides. In a row 600 units wide with icon and
    // chevron, x becomes 30 + 44 + 20 = 94 and right 570 - 14 - 12 = 544, which leaves 450 for
    // value and title.
    double x = su(kSideInset);
    if (!options_.icon.isEmpty()) {
      const double icon = su(kIconSize);
      const QRectF iconBox(x, (box.height() - icon) / 2, icon, icon);
      p.drawPixmap(iconBox.toRect(), builtinPicture(options_.icon, iconBox.size().toSize(), pickThemeColor(kRowIcon)));
      x += icon + su(kIconGap);
    }
    double right = box.width() - su(kSideInset);
    if (options_.chevron) {
      const double c = su(kChevronSize);
      QPen pen(pickThemeColor(kRowValue), std::max(1.5, su(3)));
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      p.setPen(pen);
      const double cy = box.height() / 2;
      const double cx = right - c / 2;
      p.drawPolyline(QPolygonF{QPointF(cx - c / 4, cy - c / 2), QPointF(cx + c / 4, cy), QPointF(cx - c / 4, cy + c / 2)});
      right -= c + su(12);
    }
    if (!value_.isEmpty()) {
      p.setFont(pixelFont(sp(kValueSize)));
      p.setPen(pickThemeColor(kRowValue));
      const QRectF valueBox(x, 0, right - x, box.height());
      p.drawText(valueBox, Qt::AlignVCenter | Qt::AlignRight, value_);
      // Measured while the value's font is still set; the title's font must be back before the
      // elision below measures with it.
      right -= QFontMetricsF(p.font()).horizontalAdvance(value_) + su(16);
      p.setFont(pixelFont(sp(options_.titleSize), QFont::DemiBold));
    }
    p.setPen(title);
    const QRectF titleBox(x, 0, std::max(0.0, right - x), box.height());
    p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(options_.title, Qt::ElideRight, titleBox.width()));
  }
  if (options_.divider) {
    p.setPen(QPen(pickThemeColor(kRowDivider), 1));
    // Half a pixel up, the 1-pixel line covers exactly the last pixel row and stays sharp under
    // antialiasing.
    const double y = box.height() - 0.5;
    p.drawLine(QPointF(su(kSideInset), y), QPointF(box.width() - su(kSideInset), y));
  }
}

// ---- SettingCard

SettingCard::SettingCard(QWidget* parent) : QWidget(parent) {}

void SettingCard::addRow(SettingEntryRow* row) {
  row->setParent(this);
  // setParent() leaves a widget hidden, so it has to be shown again.
  row->show();
  rows_ << row;
  place();
  updateGeometry();
}

// One row's height is rounded before multiplying, as in place(), so the card ends where its last
// row does: at 100.4 pixels a row, five rows make 500, not 502.
QSize SettingCard::sizeHint() const { return QSize(int(su(600)), int(rows_.size() * std::round(su(SettingEntryRow::kHeight)))); }

void SettingCard::place() {
  const int h = int(std::round(su(SettingEntryRow::kHeight)));
  for (int i = 0; i < rows_.size(); ++i) rows_[i]->setGeometry(0, i * h, width(), h);
}

void SettingCard::resizeEvent(QResizeEvent*) { place(); }

void SettingCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kRowCard));
  p.drawRoundedRect(QRectF(rect()), su(kCardRadius), su(kCardRadius));
}

// ---- SettingColumn

SettingColumn::SettingColumn(QWidget* parent) : QWidget(parent) {}

void SettingColumn::clear() {
  // Deletion waits for the event loop, because a rebuild may start inside the click handler of a
  // row in one of these cards. Hiding keeps the old items out of sight until then.
  for (QWidget* w : items_) {
    w->hide();
    w->deleteLater();
  }
  items_.clear();
}

void SettingColumn::addCard(SettingCard* card) {
  card->setParent(this);
  card->show();
  items_ << card;
  place();
}

void SettingColumn::addFooter(QWidget* footer) {
  footer->setParent(this);
  footer->show();
  items_ << footer;
  place();
}

int SettingColumn::contentHeight() const {
  // Has to add up as place() does, with one gap on top and one after each item: heights of 200 and
  // 60 with gaps of 24 give 24 + 224 + 84 = 332.
  int y = int(su(kCardGap));
  for (QWidget* w : items_) y += w->sizeHint().height() + int(su(kCardGap));
  return y;
}

void SettingColumn::place() {
  const int inset = int(su(kColumnInset));
  int y = int(su(kCardGap));
  for (QWidget* w : items_) {
    const int h = w->sizeHint().height();
    w->setGeometry(inset, y, std::max(0, width() - 2 * inset), h);
    y += h + int(su(kCardGap));
  }
  // Gives a scroll area around the column the height to scroll over, the gap below the last item
  // included.
  setMinimumHeight(y);
}

void SettingColumn::resizeEvent(QResizeEvent*) { place(); }
