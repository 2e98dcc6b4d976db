// 500 characters typed into the stock page's script field, each one stored as the last
// script (the field's filter, the change handler, the counter and the settings write): the
// median cost of a keystroke over a few runs.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/features/talking_head/oral_page_parts.h"
#include "app/features/talking_head/oral_voice_logic.h"

namespace {
constexpr int kTypedCharacters = 500;
constexpr double kKeystrokeGoalMs = 1.0;
}  // namespace

TEST(VoiceScriptTyping, EachKeystrokeStoredUnderAMillisecond) {
  FakeClock clock;
  Units::setScale(0.5);
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    auto logic = std::make_shared<OralSystemLogic>();
    ModuleInfo m;
    m.type = QStringLiteral("lips_video");
    logic->state.moduleInfo = m;
    QWidget window;
    window.resize(750, 900);
    auto* section = new OralScriptSection(logic, QStringLiteral("aivideo_oral_system_prompt"),
                                          QStringLiteral("aivideo_oral_system_by_ai"), &window);
    section->resize(750, 600);
    window.show();
    section->field()->setFocus();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kTypedCharacters; ++i) QTest::keyClick(section->field(), 'a');
    runs.push_back(t.nsecsElapsed() / 1e6 / kTypedCharacters);
    ASSERT_EQ(loadLastOralScript(QStringLiteral("lips_video"), DubbingType::system).size(), kTypedCharacters);
    logic->setScriptText(QString());
  }
  std::sort(runs.begin(), runs.end());
  const double median = runs[runs.size() / 2];
  std::printf("voice script typing, %d characters each stored: median %.3f ms per keystroke (goal %.1f ms)\n",
              kTypedCharacters, median, kKeystrokeGoalMs);
  EXPECT_LT(median, kKeystrokeGoalMs);
}
