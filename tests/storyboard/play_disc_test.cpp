// The round play control of the storyboard's sheets (the music list's rows) stands out on its
// sheet in both themes and after a switch made while it shows.

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "app/features/storyboard/sheet_parts.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/support/contrast.h"

namespace {

class PlayDiscTest : public ::testing::Test {
 protected:
  void TearDown() override { setDarkTheme(false); }
};

// Idle and loading looks (grey, not the blue of playing): the disc against the sheet or the
// play mark against the disc at 3:1, whichever makes it stand out.
TEST_F(PlayDiscTest, TheGreyLooksStandOutOnTheSheet) {
  for (const PlayDisc::Look look : {PlayDisc::Look::play, PlayDisc::Look::loading}) {
    for (const bool startDark : {false, true}) {
      setDarkTheme(startDark);
      RoundedPanel sheet(colorCard, 0);
      sheet.resize(120, 120);
      auto* disc = new PlayDisc(&sheet);
      disc->setLook(look);
      disc->move(30, 30);
      sheet.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
      for (const bool dark : {startDark, !startDark}) {
        SCOPED_TRACE(std::string(look == PlayDisc::Look::play ? "play, " : "loading, ") +
                     themeModeName(dark).toStdString() + (dark == startDark ? " from the start" : " after a switch"));
        setDarkTheme(dark);
        const QImage img = sheet.grab().toImage();
        const QColor behind = pickThemeColor(colorCard);
        const QRect r = disc->geometry();
        // The disc's (or the arc's) grey: the colour farthest from the sheet that the disc shows.
        const double grey = strongestContrast(img, r, behind);
        // The play mark, at the disc's centre, against the disc's most common colour.
        const QColor fill = commonColour(img, r.adjusted(4, 4, -4, -4));
        const double mark = look == PlayDisc::Look::play
                                ? strongestContrast(img, QRect(r.center() - QPoint(3, 3), QSize(7, 7)), fill)
                                : 0;
        EXPECT_GE(std::max(grey, mark) + 0.05, 3.0) << "grey " << grey << ":1, mark " << mark << ":1";
      }
    }
  }
}

}  // namespace
