/*
 * Measures how strongly a themed slider's track and handle stand out from the sheet behind them,
 * both on sliders made after a theme switch and on one shown through several. SliderOnSheet builds
 * the slider on a coloured panel, measure() hands the two to measureSlider, and expectVisible
 * judges the three ratios that come back. switchTheme changes state the whole application shares,
 * so the fixture ends each test in light.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSlider>
#include <memory>

#include "app/core/event_bus.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/widgets/controls/themed_slider.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/support/contrast.h"

namespace {

// The sheets sliders sit on: pages, field and card fills, bottom sheets.
const ColorPair kSliderSheets[] = {
    colorPageBackground,
    {argb(0xFFF5F6FA), argb(0xFF1E1E1E)},
    {argb(0xFFF5F6FA), argb(0xFF2C2C2E)},
    colorCard,
};

// The switch as the shell makes it: the flag, the application's palette, then the event.
void switchTheme(bool dark) {
  // The flag goes first because the palette colours below are picked by theme, and the event last,
  // so whatever reacts to it finds flag and palette already changed.
  setDarkTheme(dark);
  QPalette p = QApplication::palette();
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
    p.setColor(role, pickThemeColor(colorPageBackground));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(role, pickThemeColor(colorBodyText));
  QApplication::setPalette(p);
  appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
}

// A slider at half its range on a sheet of `sheet`, as the app lays them out.
class SliderOnSheet {
 public:
  explicit SliderOnSheet(ColorPair sheet) : panel_(std::make_unique<QWidget>()) {
    fillWithThemeColour(panel_.get(), sheet);
    panel_->resize(320, 60);
    slider_ = new QSlider(Qt::Horizontal, panel_.get());
    slider_->setRange(0, 100);
    // Half way along, so there is both a filled stretch and a rest to measure.
    slider_->setValue(50);
    styleThemedSlider(slider_);
    slider_->setGeometry(10, 10, 300, 40);
  }
  QWidget* panel() const { return panel_.get(); }

  SliderContrast measure() const { return measureSlider(panel_.get(), slider_); }

 private:
  std::unique_ptr<QWidget> panel_;
  QSlider* slider_ = nullptr;
};

void expectVisible(const SliderContrast& c, const QString& where) {
  // WCAG asks at least 3:1 of graphical parts. Each part has its own EXPECT, so one failure does
  // not hide the others.
  EXPECT_GE(c.filled, 3.0) << "the filled track, " << where.toStdString();
  EXPECT_GE(c.rest, 3.0) << "the track beyond the handle, " << where.toStdString();
  EXPECT_GE(c.handle, 3.0) << "the handle, " << where.toStdString();
}

class ThemedSliderTest : public ::testing::Test {
 protected:
  void TearDown() override { switchTheme(false); }
};

TEST_F(ThemedSliderTest, TrackAndHandleStandOutOnEverySheetInBothThemes) {
  for (bool dark : {false, true}) {
    switchTheme(dark);
    for (const ColorPair& sheet : kSliderSheets) {
      SliderOnSheet s(sheet);
      expectVisible(s.measure(), QStringLiteral("%1 on %2").arg(dark ? "dark" : "light", pickThemeColor(sheet).name()));
    }
  }
}

TEST_F(ThemedSliderTest, FollowsThemeSwitchesWhileShown) {
  for (bool startDark : {false, true}) {
    switchTheme(startDark);
    SliderOnSheet s(kSliderSheets[2]);
    s.panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.panel()));
    // A start in light goes to dark and back to light, so both directions are tried on a slider
    // that already exists.
    for (bool dark : {!startDark, startDark}) {
      switchTheme(dark);
      expectVisible(s.measure(), QStringLiteral("switched to %1 from %2").arg(dark ? "dark" : "light",
                                                                            startDark ? "dark" : "light"));
    }
  }
}

TEST_F(ThemedSliderTest, LightThemeKeepsTheBlueFillAndRingedWhiteHandle) {
  switchTheme(false);
  SliderOnSheet s(colorPageBackground);
  const QImage img = s.panel()->grab().toImage();
  // The slider covers x 10 to 310 and y 10 to 50, so 30 is its middle row, x 60 lies in the filled
  // half and the handle sits near x 160.
  const int y = 30;
  EXPECT_EQ(img.pixelColor(60, y), kSliderAccent) << "the filled track";
  bool white = false;
  for (int x = 140; x < 180; ++x) white = white || img.pixelColor(x, y) == QColor(Qt::white);
  EXPECT_TRUE(white) << "the handle's white middle near the slider's middle";
}

}  // namespace
