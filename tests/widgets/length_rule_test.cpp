// The one length rule the pages share: the counter's text and ink, the cut flag of a typed
// limit, the refusal and cut toasts, and a disabled control that says why it does not act.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <memory>

#include "app/core/overlay_host.h"
#include "app/paint/colors.h"
#include "app/widgets/text/typed_limit.h"

namespace {

TEST(LengthRule, CounterTextAndInkInBothThemes) {
  struct Row {
    const char* name;
    int count, max;
    const char* text;
    bool over;
  };
  // Over means count > max: 500 of 500 is still within, 501 is not. A max of 0 does not mean
  // unlimited, so 3 of 0 is over.
  const Row rows[] = {
      {"empty", 0, 500, "0/500", false},
      {"at the max", 500, 500, "500/500", false},
      {"one past", 501, 500, "501/500", true},
      {"a paste far past", 608, 500, "608/500", true},
      {"no max", 3, 0, "3/0", true},
  };
  // The ink for a count within the limit is the caller's own, handed back unchanged in both
  // themes.
  const QColor grey(0x99, 0x99, 0x99);
  for (const bool dark : {false, true}) {
    setDarkTheme(dark);
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (dark ? " (dark)" : " (light)"));
      const LengthCount c{r.count, r.max};
      EXPECT_EQ(c.text(), r.text);
      EXPECT_EQ(c.over(), r.over);
      const QColor ink = lengthInk(c, grey);
      EXPECT_EQ(ink, r.over ? (dark ? kOverLimitInk.dark : kOverLimitInk.light) : grey);
      if (r.over) EXPECT_GT(ink.red(), 200) << "red enough to read as a warning";
    }
  }
  // This test has no fixture to restore the process-wide theme, so it does so itself.
  setDarkTheme(false);
}

TEST(LengthRule, TypedLimitsFlagWhatTheyCut) {
  // One code point but two UTF-16 units, so "abcd" with it is 6 units long and 5 code points long.
  // The same edit is therefore cut under one rule and fits under the other.
  const QString smile = QString::fromUtf8("😀");
  struct Row {
    const char* name;
    bool codePoints;
    QString before, after;
    int max;
    QString kept;
    bool cut;
  };
  // Only the inserted part is shortened. From "ab" to "aXYZb" with a max of 4 there is room for 4
  // - 2 = 2 units, so "XY" stays and the "b" after it is kept. A deletion inserts nothing, so text
  // still over the max passes uncut. A surrogate pair with one unit of room is dropped whole, as
  // half of it would be broken text.
  const Row rows[] = {
      {"units: fits", false, "ab", "abc", 3, "abc", false},
      {"units: a paste cut to the room", false, "ab", "aXYZb", 4, "aXYb", true},
      {"units: typing at the max adds nothing", false, "abc", "abcd", 3, "abc", true},
      {"units: deleting from an over-long text", false, "abcdef", "abcdf", 3, "abcdf", false},
      {"units: a pair without room for both halves", false, "abcd", "abcd" + smile, 5, "abcd", true},
      {"code points: an emoji is one", true, "abcd", "abcd" + smile, 5, "abcd" + smile, false},
      {"code points: a paste of emoji cut to the room", true, "ab", "ab" + smile.repeated(3), 4,
       "ab" + smile.repeated(2), true},
      {"code points: typing at the max adds nothing", true, smile.repeated(3), smile.repeated(4), 3, smile.repeated(3),
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TypedLimit t = r.codePoints ? limitTypedCodePoints(r.before, r.after, r.max) : limitTyped(r.before, r.after, r.max);
    EXPECT_EQ(t.text, r.kept);
    EXPECT_EQ(t.cut, r.cut);
  }
}

class LengthRuleToasts : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(600, 400);
    OverlayHost::install(window.get());
    OverlayLook look;
    // Each toast passes through this maker, so recording the text here shows both what was said
    // and how often.
    look.toast = [this](const QString& text) -> QWidget* {
      toasts << text;
      return new QLabel(text);
    };
    setOverlayLook(look);
    window->show();
  }
  void TearDown() override {
    // Overlays close while the window still stands. The look is cleared next because its lambda
    // holds this fixture, which is gone after the test.
    if (overlayHost()) overlayHost()->closeAll();
    setOverlayLook({});
    window.reset();
  }
  std::unique_ptr<QWidget> window;
  QStringList toasts;
};

TEST_F(LengthRuleToasts, RefusalAndCutSayTheMax) {
  EXPECT_EQ(overLimitText(500), "内容超过 500 个字，请删减后再试");
  EXPECT_EQ(cutToLimitText(2000), "最多 2000 个字，超出的部分已截去");

  // True means refused and said so; at exactly the max the call returns false and stays silent.
  EXPECT_FALSE(refuseOverLimit({500, 500}));
  EXPECT_TRUE(toasts.isEmpty()) << "nothing to say at the max";
  EXPECT_TRUE(refuseOverLimit({608, 500}));
  EXPECT_EQ(toasts, QStringList{overLimitText(500)});

  // Emptied so that the checks below see only the toasts of the cut.
  toasts.clear();
  EXPECT_FALSE(tellWhenCut(limitTyped("ab", "abc", 3), 3));
  EXPECT_TRUE(toasts.isEmpty());
  // One unit of room is left beside "ab", so "X" is kept and "YZ" cut. The max is passed again for
  // the toast's number.
  EXPECT_TRUE(tellWhenCut(limitTyped("ab", "abXYZ", 3), 3));
  EXPECT_EQ(toasts, QStringList{cutToLimitText(3)});
}

TEST_F(LengthRuleToasts, ADisabledControlSaysWhyOnlyWhenThereIsAReason) {
  auto* button = new QPushButton(QStringLiteral("确定生成"), window.get());
  button->setGeometry(10, 10, 200, 60);
  button->show();
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  QString reason = overLimitText(500);
  // The reason is asked for through a callback that reads the local variable, so each step below
  // can change it without registering again.
  explainDisabledTaps(button, [&] { return reason; });

  struct Step {
    const char* name;
    bool enabled;
    QString reason;
    int clicks;
    QStringList toasts;
  };
  // The first step has a reason too, which shows that a reason alone does not raise a toast: the
  // button must also be disabled.
  const Step steps[] = {
      {"enabled: the tap acts, nothing is said", true, overLimitText(500), 1, {}},
      {"disabled with a reason: it is said", false, overLimitText(500), 0, {overLimitText(500)}},
      {"disabled without one: silence", false, QString(), 0, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    clicks = 0;
    toasts.clear();
    button->setEnabled(s.enabled);
    reason = s.reason;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Delivers events still waiting in the queue, so that a late click or toast would be counted
    // in its own step.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, s.clicks);
    EXPECT_EQ(toasts, s.toasts);
  }
}

}  // namespace
