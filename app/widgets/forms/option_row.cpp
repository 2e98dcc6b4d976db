/*
 * Shows one setting as a label, a value and an arrow, and reports taps through a callback. Two
 * child labels hold the texts; the row paints the frame and the arrow itself with colours picked
 * at each paint, while the labels' colours must be written into their style sheets again on a
 * theme event. A mouse release inside the row ends in tap(), which other code can call directly.
 */
#include "app/widgets/forms/option_row.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "app/core/event_bus.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/state/events.h"

namespace {

constexpr ColorPair kOptionRowBorder{argb(0xFFE6E8EE), argb(0xFF3A3A3C)};
constexpr ColorPair kOptionRowFill{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr ColorPair kOptionRowValue{argb(0xFF999999), argb(0xFF8E8E93)};

// The size is rounded to whole pixels and held at 1 or more, so a tiny scale that gives 0.4 still
// yields 1px.
QString optionRowTextStyle(const ColorPair& color, double px, bool bold) {
  return QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
      .arg(pickThemeColor(color).name())
      .arg(std::max(1, int(std::lround(px))))
      .arg(bold ? 600 : 400);
}

}  // namespace

OptionRow::OptionRow(const QString& label, const QString& value, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("option_row"));
  setFixedHeight(suRounded(104));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  // The right margin keeps the value clear of the arrow, which is centred 36 units from the edge
  // and reaches about 42 units in.
  row->setContentsMargins(suRounded(30), 0, suRounded(60), 0);
  label_ = new QLabel(label, this);
  value_ = new QLabel(value, this);
  value_->setObjectName(QStringLiteral("option_row_value"));
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(label_);
  row->addWidget(value_, 1);
  applyTextColours();
  // The texts' colours live in their style sheets: picked again when the theme changes.
  appEventBus().on<ThemeModeEvent>(this, [this](const ThemeModeEvent&) { applyTextColours(); });
}

void OptionRow::applyTextColours() {
  label_->setStyleSheet(optionRowTextStyle(colorBodyText, sp(28), true));
  value_->setStyleSheet(optionRowTextStyle(kOptionRowValue, sp(26), false));
}

void OptionRow::setValue(const QString& value) { value_->setText(value); }
QString OptionRow::value() const { return value_->text(); }

// Does nothing when the row was built with an empty callback.
void OptionRow::tap() {
  if (onTap_) onTap_();
}

void OptionRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pickThemeColor(kOptionRowBorder), 1));
  p.setBrush(pickThemeColor(kOptionRowFill));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), su(20), su(20));
  // The forward arrow.
  const double s = su(12);
  const QPointF c(width() - su(36), height() / 2.0);
  p.setPen(QPen(pickThemeColor(kOptionRowValue), std::max(1.0, su(3)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath arrow;
  // With s at 12 units the arrow is 12 wide and 24 high, and its tip lies 30 units from the right
  // edge.
  arrow.moveTo(c.x() - s / 2, c.y() - s);
  arrow.lineTo(c.x() + s / 2, c.y());
  arrow.lineTo(c.x() - s / 2, c.y() + s);
  p.drawPath(arrow);
}

// QWidget ignores a press by default and passes it to the parent. Accepting it makes this row
// receive the matching release.
void OptionRow::mousePressEvent(QMouseEvent* e) { e->accept(); }

// The release also arrives here when the pointer was dragged off the row, so the position test
// lets the user cancel a tap.
void OptionRow::mouseReleaseEvent(QMouseEvent* e) {
  if (rect().contains(e->position().toPoint())) tap();
}

// The row has no parent yet; the caller must give it one, for example by adding it to a layout.
OptionRow* buildOptionRow(const QString& label, const QString& value, std::function<void()> onTap) {
  return new OptionRow(label, value, std::move(onTap));
}
