/*
 * Grabs a themed picture button as an image and checks its pixels: that the tint follows a theme
 * switch, and where the picture and the disc are drawn. OnPage sets the button on a page in the
 * theme's background, and each shot() paints it anew, so a grab after setDarkTheme shows what the
 * button picks at that moment. The dark flag outlives a test, so the fixture sets it back to
 * light.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <memory>

#include "app/paint/colors.h"
#include "app/widgets/controls/themed_picture_button.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/support/contrast.h"

namespace {

constexpr ColorPair kTint{argb(0xFF333333), argb(0xFFEEEEEE)};
constexpr ColorPair kDisc{argb(0xFFCC0000), argb(0xFF00AA00)};

// The button on a page of the theme's colour, as a page shows it.
struct OnPage {
  std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
  ThemedPictureButton* button = nullptr;
  explicit OnPage(int side) {
    fillWithThemeColour(page.get(), colorPageBackground);
    page->resize(side + 20, side + 20);
    button = new ThemedPictureButton(QStringLiteral("trash"), kTint, page.get());
    button->setGeometry(10, 10, side, side);
  }
  QImage shot() const { return button->grab().toImage(); }
};

// The strongest contrast any pixel of `img` has against `behind`.
double strongest(const QImage& img, const QColor& behind) {
  // Two equal colours have a contrast of 1, the lowest there is, so an image filled with `behind`
  // returns 1.
  double best = 1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) best = std::max(best, wcagContrast(img.pixelColor(x, y), behind));
  return best;
}

class ThemedPictureButtonTest : public ::testing::Test {
 protected:
  void TearDown() override { setDarkTheme(false); }
};

TEST_F(ThemedPictureButtonTest, TheTintIsPickedWhenItPaintsSoASwitchIsFollowed) {
  OnPage shown(48);
  shown.page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.page.get()));
  for (bool dark : {false, true, false}) {
    setDarkTheme(dark);
    const QColor page = pickThemeColor(colorPageBackground);
    EXPECT_GE(strongest(shown.shot(), page), 3.0) << (dark ? "dark" : "light");
    bool tinted = false;
    const QImage img = shown.shot();
    for (int y = 0; y < img.height() && !tinted; ++y)
      for (int x = 0; x < img.width() && !tinted; ++x) tinted = img.pixelColor(x, y) == pickThemeColor(kTint);
    EXPECT_TRUE(tinted) << "drawn in the theme's tint, " << (dark ? "dark" : "light");
  }
}

TEST_F(ThemedPictureButtonTest, APictureSideCentresItAndADiscHalvesIt) {
  struct Case {
    const char* name;
    int side;
    bool disc;
    QRect inked;  // where the picture may draw in a 48 px button
  };
  // A 16 px picture in a 48 px button leaves (48 - 16) / 2 = 16 px on each side; the 24 px one on
  // a disc leaves 12.
  const Case cases[] = {
      {"the button's side", 0, false, QRect(0, 0, 48, 48)},
      {"a side of its own", 16, false, QRect(16, 16, 16, 16)},
      {"on a disc", 0, true, QRect(12, 12, 24, 24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPage b(48);
    b.button->setPictureSide(c.side);
    if (c.disc) b.button->setDisc(kDisc);
    const QImage img = b.shot();
    const QColor tint = pickThemeColor(kTint);
    QRect drawn;
    // Grows `drawn` to the box round all pixels close to the tint; the slack of 1.2 also takes in
    // edge pixels that are slightly blended.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (wcagContrast(img.pixelColor(x, y), tint) < 1.2) drawn |= QRect(x, y, 1, 1);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(c.inked.adjusted(-1, -1, 1, 1).contains(drawn)) << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
    EXPECT_GE(drawn.height(), c.inked.height() / 2) << "drawn to its side";
    // Pixel (24, 2) is about 22 px above the centre: inside a disc of radius 24, yet above the
    // picture's top at 12.
    if (c.disc) EXPECT_EQ(img.pixelColor(24, 2), pickThemeColor(kDisc)) << "the disc fills the button's side";
  }
}

}  // namespace
