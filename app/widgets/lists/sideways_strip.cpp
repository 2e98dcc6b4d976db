/*
 * Builds two pieces for rows of choices: a frameless scroll area with both bars off, and a pill
 * button that paints itself. The strip works purely through QScrollArea settings, while the chip
 * fixes its size from its text and measures again whenever the units change.
 */
#include "app/widgets/lists/sideways_strip.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>

#include "app/core/text_cut.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"

namespace {

constexpr ColorPair kTextChipFill{argb(0xFFF0F1F3), argb(0xFF2C2C2C)};

class TextChipButton : public QAbstractButton {
 public:
  TextChipButton(const QString& text, double heightUnits, QWidget* parent) : QAbstractButton(parent) {
    setText(shownText(text));
    setCursor(Qt::PointingHandCursor);
    // A chip shown while the window's scale changes (maximised) is sized again for it.
    auto applyScale = [this, heightUnits] {
      // Measured with the font that paintEvent() draws with, so the two must change together. The
      // 40 extra units leave about 20 on either side of the centred text.
      const QFontMetrics fm(pixelFont(su(24)));
      setFixedSize(fm.horizontalAdvance(this->text()) + suRounded(40), suRounded(heightUnits));
    };
    Units::follow(this, applyScale);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kTextChipFill));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(pickThemeColor(colorBodyText));
    p.setFont(pixelFont(su(24)));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

QScrollArea* buildSidewaysStrip(QWidget* content, int height, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Stretches a short row to fill the strip; a row whose minimum size is wider than the strip
  // keeps that size and scrolls.
  area->setWidgetResizable(true);
  area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  area->viewport()->setAutoFillBackground(false);
  area->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turns it on
  if (height > 0) area->setFixedHeight(height);
  return area;
}

QAbstractButton* buildTextChip(const QString& text, double heightUnits, QWidget* parent) {
  return new TextChipButton(text, heightUnits, parent);
}
