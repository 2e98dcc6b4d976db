/*
 * Measures and paints a text chip, either through a caller's painter or as a small widget that
 * wraps the same two functions. Text passes through shownText both when measured and when drawn,
 * so the width fits what appears.
 */
#include "app/widgets/controls/pill_button.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <cmath>

#include "app/core/text_cut.h"
#include "app/core/units.h"
#include "app/paint/pixel_font.h"

namespace {

inline constexpr ColorPair kPillChipText{argb(0xFF666666), argb(0xFFBBBBBB)};
inline constexpr ColorPair kPillChipFill{argb(0xFFF3F5F9), argb(0xFF2A2B2E)};

QFont pillChipFont() { return pixelFont(sp(pill_chip::kTextUnits)); }

class PillChipView : public QWidget {
 public:
  // The size is fixed here once, from the scale and text at construction.
  PillChipView(QString text, std::optional<ColorPair> background) : text_(std::move(text)), background_(background) {
    setFixedSize(int(std::ceil(pill_chip::width(text_))), suPx(pill_chip::kHeightUnits));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    pill_chip::paint(p, QRectF(rect()), text_, background_);
  }

 private:
  QString text_;
  std::optional<ColorPair> background_;
};

}  // namespace

namespace pill_chip {

double width(const QString& text) {
  // The lead and trail added here are the insets paint() takes off the box again.
  return QFontMetricsF(pillChipFont()).horizontalAdvance(shownText(text)) + su(kLeadUnits) + su(kTrailUnits);
}

void paint(QPainter& p, const QRectF& box, const QString& text, std::optional<ColorPair> background) {
  // The painter belongs to the caller, so its pen, brush, font and hints are put back at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(background.value_or(kPillChipFill)));
  p.drawRoundedRect(box, su(kRadiusUnits), su(kRadiusUnits));
  p.setFont(pillChipFont());
  p.setPen(pickThemeColor(kPillChipText));
  p.drawText(box.adjusted(su(kLeadUnits), 0, -su(kTrailUnits), 0), Qt::AlignLeft | Qt::AlignVCenter, shownText(text));
  p.restore();
}

}  // namespace pill_chip

QWidget* buildPillButton(const QString& text, std::optional<ColorPair> background) {
  // The widget has no parent yet; the caller must give it one or delete it.
  return new PillChipView(text, background);
}
