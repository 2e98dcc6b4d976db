#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/paint/colors.h"
#include "app/paint/failure_mark.h"
#include "tests/support/contrast.h"

namespace {

// The mark on the fills of failed cards and detail pages, in both themes: an orange triangle
// that stands out from the fill and a "!" that stands out from the triangle.
TEST(FailureMark, OrangeTriangleAndBangStandOutOnLightAndDarkFills) {
  const QColor fills[] = {colorPageBackground.light, colorCard.light, argb(0xFFF5F6FA),
                          colorPageBackground.dark,  colorCard.dark,  argb(0xFF1E1E1E), argb(0xFF2C2C2E)};
  for (const QColor& fill : fills) {
    SCOPED_TRACE(fill.name().toStdString());
    QImage img(120, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    {
      QPainter p(&img);
      p.drawPixmap(16, 16, failureMark(88));
    }
    const WarningMarkProbe mark = probeWarningMark(img, img.rect());
    ASSERT_GT(mark.orangePixels, 88 * 88 / 6) << "an orange triangle";
    EXPECT_GE(wcagContrast(mark.triangle, fill), 3.0) << "the triangle on its fill " << mark.triangle.name().toStdString();
    EXPECT_GE(mark.bangContrast, 3.0) << "the \"!\" on the triangle";
  }
}

}  // namespace
