// The voice speed slider on its card in both themes and across switches made while it shows.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <memory>

#include "app/features/talking_head/oral_page_parts.h"
#include "app/paint/colors.h"
#include "app/shell/theme.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/support/contrast.h"

namespace {

// The voice list's fill behind the card.
constexpr ColorPair kSpeedSheet{argb(0xFFF5F6FA), argb(0xFF1E1E1E)};


// Each starting theme gets a new host and card, checked first in that theme and then after a
// switch while they show, which makes four checks.
TEST(OralSpeedSlider, StandsOutOnItsSheetInBothThemesAndAfterSwitches) {
  for (bool startDark : {false, true}) {
    applyThemeMode(themeModeName(startDark));
    QWidget host;
    fillWithThemeColour(&host, kSpeedSheet);
    auto* card = new OralSpeedCard({});
    (new QVBoxLayout(&host))->addWidget(card);
    host.resize(600, card->sizeHint().height() + 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (bool dark : {startDark, !startDark}) {
      applyThemeMode(themeModeName(dark));
      EXPECT_TRUE(sliderStandsOut(&host, card->slider(),
                                  QStringLiteral("slider_voice_speed_card_from_%1_%2").arg(themeModeName(startDark), themeModeName(dark))))
          << "started " << themeModeName(startDark).toStdString() << ", now " << themeModeName(dark).toStdString();
    }
  }
  // The theme holds for the whole process and is put back to light for the tests that follow.
  applyThemeMode(QStringLiteral("light"));
}

}  // namespace
