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

QString brushModeName(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

TEST(CanvasBrushSlider, StandsOutOnThePanelInBothThemesAndAfterSwitches) {
  for (bool startDark : {false, true}) {
    applyThemeMode(brushModeName(startDark));
    QWidget host;
    fillWithThemeColour(&host, colorPageBackground);
    auto* bar = new CanvasToolBar(406);
    (new QVBoxLayout(&host))->addWidget(bar);
    host.resize(900, bar->sizeHint().height() + 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (bool dark : {startDark, !startDark}) {
      applyThemeMode(brushModeName(dark));
      const SliderContrast c = measureSlider(&host, bar->slider());
      const std::string where =
          "started " + brushModeName(startDark).toStdString() + ", now " + brushModeName(dark).toStdString();
      EXPECT_GE(c.filled, 3.0) << where;
      EXPECT_GE(c.rest, 3.0) << where;
      EXPECT_GE(c.handle, 3.0) << where;
      if (const QByteArray dir = qgetenv("E2E_SHOT_DIR"); !dir.isEmpty())
        host.grab().save(QStringLiteral("%1/slider_brush_from_%2_%3.png")
                             .arg(QString::fromLocal8Bit(dir), brushModeName(startDark), brushModeName(dark)));
    }
  }
  applyThemeMode(QStringLiteral("light"));
}

}  // namespace
