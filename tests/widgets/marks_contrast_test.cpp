#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "app/core/obs.h"
#include "app/paint/colors.h"
#include "app/widgets/controls/confirm_switch.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "tests/support/contrast.h"

namespace {

struct MarkCase {
  const char* name;
  ColorPair behind;  // the sheet or page it lies on
  std::function<QWidget*(QWidget* host)> make;
  double fromX = 0;  // the share of the width left out (an off switch's knob)
};

class MarksContrastTest : public ::testing::Test {
 protected:
  void TearDown() override { setDarkTheme(false); }
};

// The marks that are no text (a sheet's close icon, an off switch, an unselected chip's
// outline) at 3:1 against the sheet or page behind them, started in either theme and after
// the theme is switched with them shown.
TEST_F(MarksContrastTest, MarksStandOutInBothThemesAndAfterASwitch) {
  const auto closeButton = [](QWidget* host) -> QWidget* { return new RoundCloseButton(host); };
  const auto offSwitch = [](QWidget* host) -> QWidget* {
    return new ConfirmSwitch(false, [](int) { return Task<bool>::ready(true); }, host);
  };
  // A chip with a blank label: only its outline can stand out.
  const auto blankChip = [](QWidget* host) -> QWidget* {
    auto* chips = new ToolChoiceChips(std::make_shared<Obs<QString>>(QString()),
                                      {{QStringLiteral(" "), QStringLiteral("a")}}, 120, {}, host);
    chips->adjustSize();
    return chips;
  };
  const MarkCase cases[] = {
      {"sheet close button on a sheet", colorCard, closeButton},
      {"sheet close button on a page", colorPageBackground, closeButton},
      // The track beyond the knob: the white knob stands out on a dark card by itself.
      {"off switch on a card", colorCard, offSwitch, 0.6},
      {"off switch on a page", colorPageBackground, offSwitch, 0.6},
      {"unselected chip on a sheet", colorCard, blankChip},
      {"unselected chip on a page", colorPageBackground, blankChip},
  };
  for (const MarkCase& c : cases) {
    for (const bool startDark : {false, true}) {
      setDarkTheme(startDark);
      RoundedPanel host(c.behind, 0);
      host.resize(240, 160);
      QWidget* mark = c.make(&host);
      mark->move(20, 20);
      host.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
      for (const bool dark : {startDark, !startDark}) {
        SCOPED_TRACE(std::string(c.name) + ", " + themeModeName(dark).toStdString() +
                     (dark == startDark ? " from the start" : " after a switch"));
        setDarkTheme(dark);
        const QImage img = host.grab().toImage();
        const QColor behind = pickThemeColor(c.behind);
        // A solid mark's own colour is its strongest pixel (its antialiased rim is fainter).
        const QRect g = mark->geometry();
        const int left = int(g.width() * c.fromX);
        const double ratio = strongestContrast(img, g.adjusted(left, 0, 0, 0), behind);
        EXPECT_GE(ratio + 0.05, 3.0) << ratio << ":1";
      }
    }
  }
}

}  // namespace
