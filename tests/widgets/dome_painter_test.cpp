// The arched backdrop of the hold-to-talk overlay, probed pixel by pixel.

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>

#include "app/paint/dome_painter.h"

namespace {

QImage drawDome(bool highlighted, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  DomePainter{highlighted}.paint(p, QSizeF(size));
  return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

TEST(DomePainter, TheArchAcrossA120HighBox) {
  const QSize size(600, int(kDomeHeight));
  const double h = kDomeHeight;
  struct Row {
    const char* name;
    bool highlighted;
    QColor top;     // just under the middle of the top edge
    QColor bottom;  // the middle of the bottom edge
  } rows[] = {
      {"dark while not recording", false, QColor(57, 57, 57), QColor(57, 57, 57)},
      {"light while recording: rim on top, the face's gradient to the bottom", true, QColor(176, 176, 176),
       QColor(213, 213, 213)},
  };
  for (const Row& r : rows) {
    const QImage img = drawDome(r.highlighted, size);
    EXPECT_TRUE(near(img.pixelColor(300, 1), r.top)) << r.name << " " << img.pixelColor(300, 1).name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(300, size.height() - 1), r.bottom, 8)) << r.name;
    EXPECT_TRUE(near(img.pixelColor(1, size.height() - 1), r.bottom, 20)) << r.name << ": the bottom edge is covered";
    EXPECT_TRUE(near(img.pixelColor(598, size.height() - 1), r.bottom, 20)) << r.name;
    // The arch meets the sides about 0.253h below the top.
    const int meet = int(std::round(0.253 * h));
    EXPECT_EQ(img.pixelColor(0, meet - 6).alpha(), 0) << r.name << ": above the arch at the side";
    EXPECT_EQ(img.pixelColor(0, meet + 6).alpha(), 255) << r.name << ": below it";
    EXPECT_EQ(img.pixelColor(120, 0).alpha(), 0) << r.name << ": the top corners stay clear";
  }
  // Recording, the lit face starts 4 below the top: the rim shows above it.
  const QRectF inner = DomePainter::innerEllipse(QSizeF(size));
  EXPECT_NEAR(inner.top(), 4, 1e-9);
  EXPECT_EQ(inner.center(), DomePainter::outerEllipse(QSizeF(size)).center());
  const QImage lit = drawDome(true, size);
  EXPECT_TRUE(near(lit.pixelColor(300, 2), QColor(176, 176, 176)));
  const QColor face = lit.pixelColor(300, 7);
  EXPECT_TRUE(std::abs(face.red() - 153) <= 10) << face.name().toStdString() << ": the face's top is the darker end";
}

}  // namespace
