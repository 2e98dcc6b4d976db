// How long one redraw of a sheet's preview takes after a caption drag step (over the frosted
// layer) and after a colour tap: the median of many, each painted at once.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/features/storyboard/sheet_sbg.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/widgets/layout/drag_move_box.h"

namespace {

constexpr int kSteps = 60;
// Both tests compare their median strictly against this, so a median of exactly 16 ms fails.
constexpr double kFrameMs = 16;

// Takes the vector by value, so sorting leaves the caller's samples in order. It needs at least
// one sample; with an even count it returns the upper middle one, for 60 samples v[30], the 31st
// smallest.
double medianMs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

VideomixMaterial speedMaterial() {
  VideomixMaterial m;
  m.width = "1920";
  m.height = "1080";
  return m;
}

}  // namespace

TEST(SheetRedrawSpeed, CaptionDragStepOverTheFrostedPreview) {
  FakeClock clock;
  Units::setScale(0.5);
  SheetSSInputs in;
  in.videoSize = {1080, 1920};
  in.material = speedMaterial();
  in.subtitleBackground = SubtitleBackground{"g1", "blur", "blur"};
  auto font = std::make_shared<FontOption>();
  font->font_id = "1";
  font->name = "普惠体";
  in.fonts << font;
  auto preset = std::make_shared<FontStylePreset>();
  preset->font_style_id = "w";
  preset->color = "#ffffff";
  preset->stcolor = "#000000";
  in.stylePresets << preset;
  in.titleFontMin = in.subtitleFontMin = 20;
  in.titleFontMax = in.subtitleFontMax = 90;
  // Both caption styles repeat the id and name of the one font above and the id and colours of the
  // one preset.
  in.titleStyle = CaptionStyle{"1", "普惠体", 80, "w", "#ffffff", "#000000", "", 0.5, 0.1};
  in.subtitleStyle = CaptionStyle{"1", "普惠体", 50, "w", "#ffffff", "#000000", "", 0.5, 0.8};
  QWidget window;
  window.resize(1200, 1600);
  // The window is the parent and deletes the sheet when it goes out of scope.
  auto* sheet = new SheetSS(in, &window);
  sheet->resize(1000, 1500);
  window.show();
  DragMoveBox* box = sheet->captionBox(SheetSS::kSubtitleTab);
  // Time moves only by hand here: up to 50 rounds of 16 ms, 800 ms of fake time, with events
  // handled after each, ending early once the box is placed.
  for (int i = 0; i < 50 && !box->isPlaced(); ++i) {
    clock.advance(16);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(box->isPlaced());
  std::vector<double> ms;
  for (int i = 0; i < kSteps; ++i) {
    QElapsedTimer t;
    t.start();
    // Even steps pass -3 and odd ones 3, so the 60 offsets add up to zero.
    box->panUpdate(QPointF(0, i % 2 ? 3 : -3));
    // repaint() paints before it returns; update() would only queue the paint, outside the timed
    // span.
    sheet->preview()->repaint();
    // Nanoseconds keep the fraction: 2,500,000 ns becomes 2.5 ms.
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  const double median = medianMs(ms);
  std::printf("SheetSS caption drag step redraw: median %.2f ms over %d steps\n", median, kSteps);
  EXPECT_LT(median, kFrameMs);
}

TEST(SheetRedrawSpeed, ColourTapInTheBackgroundSheet) {
  FakeClock clock;
  Units::setScale(0.5);
  auto tinted = std::make_shared<BackgroundOption>();
  tinted->bgt_id = "g2";
  tinted->hsb = "0,1,0.5,1,0.5,1";
  QWidget window;
  window.resize(1200, 1600);
  auto* sheet = new SheetSBG({1920, 1080}, speedMaterial(), {tinted}, {}, {}, {}, &window);
  sheet->resize(1000, 1200);
  window.show();
  QCoreApplication::processEvents();
  std::vector<double> ms;
  for (int i = 0; i < kSteps; ++i) {
    QElapsedTimer t;
    t.start();
    sheet->select(tinted);
    sheet->preview()->repaint();
    // The tiles are fetched after select() and painted within the same sample as the preview.
    for (QWidget* tile : sheet->tiles()) tile->repaint();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  const double median = medianMs(ms);
  std::printf("SheetSBG colour tap redraw: median %.2f ms over %d taps\n", median, kSteps);
  EXPECT_LT(median, kFrameMs);
}
