// The sliders of the storyboard's sheets (caption size, music volume, voice speed) on their
// sheets in both themes and across switches made while they show.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/paint/colors.h"
#include "app/shell/theme.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/support/contrast.h"
#include "tests/support/fake_audio_plugin.h"

namespace {

// The bottom sheet's panel behind every sheet.
constexpr ColorPair kSlidersSheetPanel{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};


// Shows each sheet that has a slider on a host widget painted in the panel's colours and asks a
// contrast helper whether the slider stands out. One maker function per sheet fills in the least
// data the sheet needs, and the test's table pairs each maker with the slider's object name. Every
// sheet is built afresh in each theme and then switched to the other while visible, so colours
// fixed at construction would be caught as well as wrong ones.
SheetSSInputs sliderCaptionInputs() {
  SheetSSInputs in;
  in.videoSize = {1080, 1920};
  auto font = std::make_shared<FontOption>();
  font->font_id = "1";
  font->name = QStringLiteral("普惠体");
  in.fonts << font;
  auto preset = std::make_shared<FontStylePreset>();
  preset->font_style_id = "w";
  preset->color = "#ffffff";
  in.stylePresets << preset;
  in.titleFontMin = 20;
  in.titleFontMax = 40;
  in.subtitleFontMin = 10;
  in.subtitleFontMax = 30;
  in.titleStyle.font_size = 30;
  in.subtitleStyle.font_size = 20;
  return in;
}

// The volume is left empty; the sheet opens such an entry at 1.
std::unique_ptr<QWidget> sliderMusicSheet() {
  auto m = std::make_shared<BgmOption>();
  m->bgm_id = m->bgm_name = QStringLiteral("a");
  m->bgm_url = QStringLiteral("http://127.0.0.1/a.wav");
  return std::make_unique<SheetSelectBgmList>(QList<BgmOptionPtr>{m}, m, SheetSelectBgmList::OnConfirm{});
}

std::unique_ptr<QWidget> sliderVoiceSheet() {
  auto v = std::make_shared<CommentatorOption>();
  v->commentator_id = QStringLiteral("v");
  v->voice_url = QStringLiteral("http://127.0.0.1/voice/v.wav");
  v->voice_speed = QStringLiteral("1.2");
  return std::make_unique<SheetSelectSpeakerList>(QList<CommentatorOptionPtr>{v}, v, SheetSelectSpeakerList::OnConfirm{});
}

class SheetSlidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    Units::setScale(0.5);
  }
  // The theme outlives a test, so it is put back for whichever test runs next, also after a failed
  // assertion.
  void TearDown() override { applyThemeMode(QStringLiteral("light")); }
  std::unique_ptr<FakeClock> clock;
  FakeAudioPlugin audio;
};

TEST_F(SheetSlidersTest, TracksAndHandlesStandOutInBothThemesAndAfterSwitches) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    const char* slider;
  } sheets[] = {
      {"caption size", [] { return std::make_unique<SheetSS>(sliderCaptionInputs()); }, "ss_size_slider"},
      {"music volume", sliderMusicSheet, "sheet_level_slider"},
      {"voice speed", sliderVoiceSheet, "sheet_level_slider"},
  };
  // Three sheets, two starting themes and two themes shown from each start make twelve checks.
  for (const auto& kind : sheets) {
    for (bool startDark : {false, true}) {
      applyThemeMode(themeModeName(startDark));
      QWidget host;
      fillWithThemeColour(&host, kSlidersSheetPanel);
      std::unique_ptr<QWidget> sheet = kind.make();
      auto* layout = new QVBoxLayout(&host);
      // Adding the sheet to the layout makes the host its parent, while the unique_ptr goes on
      // owning it.
      layout->addWidget(sheet.get());
      host.resize(750, std::max(400, sheet->sizeHint().height()));
      host.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&host)) << kind.name;
      auto* slider = sheet->findChild<QSlider*>(QString::fromLatin1(kind.slider));
      ASSERT_NE(slider, nullptr) << kind.name;
      // True only if the slider and all its parents are shown, so a slider on a hidden page cannot
      // slip through the check.
      ASSERT_TRUE(slider->isVisible()) << kind.name;
      // The first pass applies the theme the sheet was built in and the second switches it while
      // it shows.
      for (bool dark : {startDark, !startDark}) {
        applyThemeMode(themeModeName(dark));
        // The label names the sheet, the starting theme and the current one, so no two checks
        // share it. Spaces in the sheet's name become underscores.
        EXPECT_TRUE(sliderStandsOut(&host, slider,
                                    QStringLiteral("slider_%1_from_%2_%3")
                                        .arg(QString::fromLatin1(kind.name).replace(' ', '_'), themeModeName(startDark),
                                             themeModeName(dark))))
            << kind.name << ", started " << themeModeName(startDark).toStdString() << ", now "
            << themeModeName(dark).toStdString();
      }
      layout->removeWidget(sheet.get());
      // Deleting a child takes it out of its parent, so freeing the sheet while the host still
      // exists leaves the host nothing to delete a second time.
      sheet.reset();
    }
  }
}

}  // namespace
