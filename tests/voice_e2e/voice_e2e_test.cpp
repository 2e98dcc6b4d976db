// The voice-source pages as a user sees them, on a real X display against the local back end:
// the recording page with its tip and example chips, the stock page with its dimmed button
// and the first voice framed, the same button at full strength once the script is long
// enough, the clone page with its green frame, and the clone tips. Each step is checked on
// the screen's own picture, kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "app/core/router.h"
#include "app/features/talking_head/clone_tips_sheet.h"
#include "app/features/talking_head/oral_page_parts.h"
#include "app/features/talking_head/oral_record_page.h"
#include "app/features/talking_head/oral_remake_page.h"
#include "app/features/talking_head/oral_system_page.h"
#include "app/features/talking_head/oral_voice_logic.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/paint/colors.h"
#include "tests/support/fake_record_plugin.h"
#include "tests/support/studio_harness.h"

namespace voice_e2e {
namespace {

using namespace studio_e2e;

ModuleInfo voiceE2eModule() {
  ModuleInfo m;
  m.type = QStringLiteral("lips_video");
  m.from = QStringLiteral("aiVideoOralCreate");
  m.title = QStringLiteral("数字人口播");
  return m;
}

int voiceDistance(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

// The colour `c` drawn at `opacity` over white.
QColor overWhite(QColor c, double opacity) {
  auto mix = [opacity](int v) { return int(std::lround(v * opacity + 255 * (1 - opacity))); };
  return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

// The bar button's fill, sampled left of its centred text.
QRgb buttonFill(const QImage& shot, const QRect& box) { return shot.pixel(box.left() + box.width() / 8, box.center().y()); }

// How many pixels of the frame colour lie on the cover's edge band.
int framePixels(const QImage& shot, const QRect& cover, QColor frame) {
  int n = 0;
  for (int x = cover.left(); x <= cover.right(); ++x)
    for (int y : {cover.top() + 2, cover.top() + 3, cover.bottom() - 2, cover.bottom() - 3})
      if (voiceDistance(shot.pixel(x, y), frame) < 60) ++n;
  return n;
}

class VoiceE2e : public StudioHarness {
 protected:
  void installPages() override {
    installOralRecordPage();
    installOralRemakePage();
    installOralSystemPage();
  }
  template <class P>
  P* openVoicePage(const QString& route) {
    RouteArgs args;
    args.insert(QStringLiteral("module_info"), QVariant::fromValue(voiceE2eModule()));
    router()->toNamed(route, args);
    P* page = nullptr;
    waitUntil([&] {
      page = topPage<P>();
      return page && page->logic()->loadsFinished() > 0;
    }, 15000);
    waitForRoutesAtRest();
    return page;
  }
  FakeRecordPlugin recorder;
};

TEST_F(VoiceE2e, RecordStockAndClonePages) {
  startStudio();

  auto* record = openVoicePage<OralRecordPage>(QStringLiteral("/aiVideoOralRecord"));
  ASSERT_NE(record, nullptr);
  OralScriptSection* script = record->scriptSection();
  ASSERT_EQ(script->chips().size(), 3);
  QWidget* chip = script->chips().first();
  const QImage recordShot = screenshot(QStringLiteral("voice_01_record"), [&](const QImage& s) {
    return inked(s, inWindow(chip)) > 20 && inked(s, inWindow(record->continueButton())) > 20;
  });
  EXPECT_GT(inked(recordShot, inWindow(chip)), 20) << "the example chip's title";
  EXPECT_LT(voiceDistance(buttonFill(recordShot, inWindow(record->continueButton())), kPrimaryColor), 60)
      << "继续 is always at full strength";
  router()->back();
  waitForRoutesAtRest();

  auto* stock = openVoicePage<OralSystemPage>(QStringLiteral("/aiVideoOralSystem"));
  ASSERT_NE(stock, nullptr);
  ASSERT_EQ(stock->voiceRows().size(), 4);
  OralVoiceRow* first = stock->voiceRows().first();
  const QImage stockShot = screenshot(QStringLiteral("voice_02_system"), [&](const QImage& s) {
    return colourCount(s, inWindow(first->cover())) > 10;
  });
  const QColor dimmed = overWhite(kPrimaryColor, OralBarButton::kDimmedOpacity);
  EXPECT_LT(voiceDistance(buttonFill(stockShot, inWindow(stock->submitButton())), dimmed), 40)
      << "the create button at 60 % without a script";
  EXPECT_TRUE(first->isSelected());
  EXPECT_GT(framePixels(stockShot, inWindow(first->cover()), kPrimaryColor), 6) << "the selected voice's blue frame";
  EXPECT_EQ(framePixels(stockShot, inWindow(stock->voiceRows().at(1)->cover()), kPrimaryColor), 0);

  script = stock->scriptSection();
  click(script->field());
  type(QStringLiteral("各位朋友大家好，我们的新店今天正式开业啦"));
  ASSERT_TRUE(waitUntil([&] { return stock->logic()->state.canSubmit.get(); }));
  const QImage readyShot = screenshot(QStringLiteral("voice_03_system_ready"), [&](const QImage& s) {
    return voiceDistance(buttonFill(s, inWindow(stock->submitButton())), kPrimaryColor) < 60;
  });
  EXPECT_LT(voiceDistance(buttonFill(readyShot, inWindow(stock->submitButton())), kPrimaryColor), 60)
      << "full strength once the script may go";
  router()->back();
  waitForRoutesAtRest();

  auto* clone = openVoicePage<OralRemakePage>(QStringLiteral("/aiVideoOralRemake"));
  ASSERT_NE(clone, nullptr);
  ASSERT_GE(clone->voiceRows().size(), 2);
  OralVoiceRow* chosen = clone->voiceRows().first();
  const QImage cloneShot = screenshot(QStringLiteral("voice_04_remake"), [&](const QImage& s) {
    return framePixels(s, inWindow(chosen->cover()), accentGreenColor) > 6;
  });
  EXPECT_GT(framePixels(cloneShot, inWindow(chosen->cover()), accentGreenColor), 6) << "the green frame of the choice";
  EXPECT_EQ(framePixels(cloneShot, inWindow(clone->voiceRows().at(1)->cover()), accentGreenColor), 0);

  click(clone->cloneLink());
  CloneTipsSheet* tips = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tips = findWidget<CloneTipsSheet>(window.get())) != nullptr; }));
  waitForRoutesAtRest();
  const QImage tipsShot = screenshot(QStringLiteral("voice_05_tips"), [&](const QImage& s) {
    return inked(s, inWindow(tips->continueButton())) > 20;
  });
  EXPECT_TRUE(tips->tipTexts().join("|").contains("10-30"));
  EXPECT_GT(inked(tipsShot, inWindow(tips)), 200) << "the three tips are drawn";
}

}  // namespace
}  // namespace voice_e2e
