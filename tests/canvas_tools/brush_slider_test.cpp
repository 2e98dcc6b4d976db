// The brush size slider of the canvas tool bar in both themes and across switches made while
// it shows.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>

#include "app/features/image_tools/canvas_tool_bar.h"
#include "app/paint/colors.h"
#include "app/shell/theme.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/support/contrast.h"

namespace {


TEST(CanvasBrushSlider, StandsOutOnThePanelInBothThemesAndAfterSwitches) {
  // Each pass builds the bar in one theme, checks it, then switches and checks again. The two
  // passes cover light, light to dark, dark, and dark to light.
  for (bool startDark : {false, true}) {
    applyThemeMode(themeModeName(startDark));
    QWidget host;
    fillWithThemeColour(&host, colorPageBackground);
    // The layout makes the host the bar's parent, so the bar is destroyed with the host at the end
    // of each pass.
    auto* bar = new CanvasToolBar(406);
    (new QVBoxLayout(&host))->addWidget(bar);
    host.resize(900, bar->sizeHint().height() + 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (bool dark : {startDark, !startDark}) {
      applyThemeMode(themeModeName(dark));
      EXPECT_TRUE(sliderStandsOut(&host, bar->slider(),
                                  QStringLiteral("slider_brush_from_%1_%2").arg(themeModeName(startDark), themeModeName(dark))))
          << "started " << themeModeName(startDark).toStdString() << ", now " << themeModeName(dark).toStdString();
    }
  }
  // The theme outlives the host widget, so the test ends on light for whatever runs after it.
  applyThemeMode(QStringLiteral("light"));
}

}  // namespace
