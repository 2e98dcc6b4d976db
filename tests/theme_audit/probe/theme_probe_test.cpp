#include <gtest/gtest.h>

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>
#include <memory>

#include "tests/theme_audit/theme_probe.h"

namespace {

using namespace theme_probe;

// A 24 px glyph (a ring and a cross, 2 px strokes, antialiased) in `ink`, and, when
// `strayPixels`, a few white pixels of noise over it.
QPixmap glyph(const QColor& ink, int strayPixels = 0) {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 2));
  p.drawEllipse(QRectF(3, 3, 18, 18));
  p.drawLine(QPointF(8, 8), QPointF(16, 16));
  p.drawLine(QPointF(16, 8), QPointF(8, 16));
  for (int i = 0; i < strayPixels; ++i) p.fillRect(QRect(12, 3 + i, 1, 1), Qt::white);
  return pm;
}

struct MarkCase {
  const char* name;
  QRgb ink;
  QRgb sheet;
  int strayPixels;
  bool standsOut;
};

// The icon-only picture label and the icon-only button the audit measures, each on a sheet.
TEST(ThemeProbeMarks, AnIconStandsOutOnlyWhenItsCoreReachesThreeToOne) {
  const MarkCase cases[] = {
      {"#333 on the dark sheet", 0xFF333333, 0xFF2C2C2C, 0, false},
      {"white on the dark sheet", 0xFFFFFFFF, 0xFF2C2C2C, 0, true},
      {"#333 on white", 0xFF333333, 0xFFFFFFFF, 0, true},
      {"light grey on white", 0xFFDDDDDD, 0xFFFFFFFF, 0, false},
      // Two white pixels do not make a faint icon visible.
      {"#333 with stray white pixels", 0xFF333333, 0xFF2C2C2C, 2, false},
  };
  for (const MarkCase& c : cases) {
    for (const bool button : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (button ? " (button)" : " (label)"));
      QWidget host;
      host.setAutoFillBackground(true);
      QPalette pal = host.palette();
      pal.setColor(QPalette::Window, QColor::fromRgb(c.sheet));
      pal.setColor(QPalette::Button, QColor::fromRgb(c.sheet));
      host.setPalette(pal);
      host.resize(120, 80);
      QWidget* mark = nullptr;
      if (button) {
        auto* b = new QToolButton(&host);
        b->setAutoRaise(true);
        b->setIcon(QIcon(glyph(QColor::fromRgb(c.ink), c.strayPixels)));
        b->setIconSize(QSize(24, 24));
        mark = b;
      } else {
        auto* l = new QLabel(&host);
        l->setPixmap(glyph(QColor::fromRgb(c.ink), c.strayPixels));
        mark = l;
      }
      mark->setGeometry(40, 20, 32, 32);
      const QImage img = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
      QRgb behind = 0;
      ASSERT_TRUE(surroundColour(img, mark->geometry(), &behind));
      EXPECT_EQ(QColor(behind), QColor::fromRgb(c.sheet));
      const MarkContrast m = markContrast(img, mark->geometry(), behind);
      EXPECT_GT(m.markPixels, 20) << "the glyph is drawn";
      EXPECT_EQ(m.ratio >= 3.0, c.standsOut) << m.ratio << ":1, mark " << QColor(m.mark).name().toStdString();
    }
  }
}

// An icon on a disc of its own: it stands out when the disc does against the sheet, or the
// glyph does against the disc, however few of the pixels the thin glyph takes.
TEST(ThemeProbeMarks, AnIconOnADiscIsMeasuredOnTheDiscToo) {
  struct DiscCase {
    const char* name;
    QRgb disc;
    QRgb glyph;
    bool standsOut;
  };
  const DiscCase cases[] = {
      {"a thin dark chevron on a pale disc", 0xFFF2F3F5, 0xFF555555, true},
      {"a white cross on a pale grey disc", 0xFFDDDDDD, 0xFFFFFFFF, false},
      {"a grey cross on a pale grey disc", 0xFFDDDDDD, 0xFF666666, true},
      {"a white cross on a dark disc", 0xFF555555, 0xFFFFFFFF, true},
  };
  for (const DiscCase& c : cases) {
    SCOPED_TRACE(c.name);
    QImage img(80, 80, QImage::Format_RGB32);
    img.fill(0xFFFFFFFF);
    {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgb(c.disc));
      p.drawEllipse(QRectF(10, 10, 60, 60));
      p.setPen(QPen(QColor::fromRgb(c.glyph), 2));
      p.drawLine(QPointF(36, 32), QPointF(44, 40));
      p.drawLine(QPointF(44, 40), QPointF(36, 48));
    }
    const QRect area(10, 10, 60, 60);
    QRgb behind = 0;
    ASSERT_TRUE(surroundColour(img, area, &behind));
    const MarkContrast m = iconContrast(img, area, behind);
    EXPECT_EQ(m.ratio >= 3.0, c.standsOut) << m.ratio << ":1, mark " << QColor(m.mark).name().toStdString();
  }
}

TEST(ThemeProbeMarks, NothingDrawnAndAMixedSurroundAreNotMeasured) {
  QImage img(60, 40, QImage::Format_RGB32);
  img.fill(0xFF2C2C2C);
  EXPECT_EQ(markContrast(img, QRect(10, 10, 20, 20), 0xFF2C2C2C).ratio, 0);
  // A picture round the widget (three colours, none half of the ring): nothing behind it to
  // measure against.
  const QRgb mixed[] = {0xFFFFFFFF, 0xFF2C2C2C, 0xFFE34F47};
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, mixed[(x + y) % 3]);
  QRgb behind = 0;
  EXPECT_FALSE(surroundColour(img, QRect(20, 10, 20, 20), &behind));
}

}  // namespace
