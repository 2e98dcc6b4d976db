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

QString modeName(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

TEST(OralSpeedSlider, StandsOutOnItsSheetInBothThemesAndAfterSwitches) {
  for (bool startDark : {false, true}) {
    applyThemeMode(modeName(startDark));
    QWidget host;
    fillWithThemeColour(&host, kSpeedSheet);
    auto* card = new OralSpeedCard({});
    (new QVBoxLayout(&host))->addWidget(card);
    host.resize(600, card->sizeHint().height() + 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (bool dark : {startDark, !startDark}) {
      applyThemeMode(modeName(dark));
      const SliderContrast c = measureSlider(&host, card->slider());
      const std::string where = "started " + modeName(startDark).toStdString() + ", now " + modeName(dark).toStdString();
      EXPECT_GE(c.filled, 3.0) << where;
      EXPECT_GE(c.rest, 3.0) << where;
      EXPECT_GE(c.handle, 3.0) << where;
      if (const QByteArray dir = qgetenv("E2E_SHOT_DIR"); !dir.isEmpty())
        host.grab().save(QStringLiteral("%1/slider_voice_speed_card_from_%2_%3.png")
                             .arg(QString::fromLocal8Bit(dir), modeName(startDark), modeName(dark)));
    }
  }
  applyThemeMode(QStringLiteral("light"));
}

}  // namespace
