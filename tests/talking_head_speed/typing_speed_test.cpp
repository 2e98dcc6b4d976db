// 500 characters typed into the stock page's script field, each one stored as the last
// script (the field's filter, the change handler, the counter and the settings write): the
// median cost of a keystroke over a few runs, reported against its goal of 1 ms. A loaded
// machine slows every keystroke alike, so the run fails only when the field costs more than
// four times a bare text input that stores its text on each keystroke, measured alongside.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/core/clock.h"
#include "app/core/prefs.h"
#include "app/core/units.h"
#include "app/features/talking_head/oral_page_parts.h"
#include "app/features/talking_head/oral_voice_logic.h"

namespace {
constexpr int kTypedCharacters = 500;
constexpr double kKeystrokeGoalMs = 1.0;
constexpr double kMaxRatio = 4.0;

double typingMedian(const std::function<QPlainTextEdit*(QWidget*)>& build) {
  std::vector<double> runs;
  for (int run = 0; run < 3; ++run) {  // the median of three: its ratio stays far from the limit
    QWidget window;
    window.resize(750, 900);
    QPlainTextEdit* field = build(&window);
    window.show();
    field->setFocus();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kTypedCharacters; ++i) QTest::keyClick(field, 'a');
    runs.push_back(t.nsecsElapsed() / 1e6 / kTypedCharacters);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}
}  // namespace

TEST(VoiceScriptTyping, EachKeystrokeStored) {
  FakeClock clock;
  Units::setScale(0.5);
  ModuleInfo m;
  m.type = QStringLiteral("lips_video");
  std::vector<std::shared_ptr<OralSystemLogic>> logics;
  const double field = typingMedian([&](QWidget* window) {
    auto logic = std::make_shared<OralSystemLogic>();
    logic->state.moduleInfo = m;
    logics.push_back(logic);
    auto* section = new OralScriptSection(logic, QStringLiteral("aivideo_oral_system_prompt"),
                                          QStringLiteral("aivideo_oral_system_by_ai"), window);
    section->resize(750, 600);
    return section->field();
  });
  EXPECT_EQ(loadLastOralScript(QStringLiteral("lips_video"), DubbingType::system).size(), kTypedCharacters);
  const double bare = typingMedian([](QWidget* window) {
    auto* edit = new QPlainTextEdit(window);
    edit->resize(750, 400);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                     [edit] { prefs().setText(QStringLiteral("TYPING_REFERENCE"), edit->toPlainText()); });
    return edit;
  });
  const double ratio = field / std::max(bare, 1e-6);
  std::printf("voice script typing, %d characters each stored: median %.3f ms per keystroke (goal %.1f ms); "
              "a bare storing input %.3f ms, ratio %.2f (limit %.1f)\n",
              kTypedCharacters, field, kKeystrokeGoalMs, bare, ratio, kMaxRatio);
  EXPECT_LT(ratio, kMaxRatio);
}
