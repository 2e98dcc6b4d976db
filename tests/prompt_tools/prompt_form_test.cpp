// A writing tool's form: the block of each kind, text area heights, length limits, starting
// choices, chip widths, the enabled rule, bad form answers and the keyboard hook.
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include "app/core/log.h"
#include "app/shell/dex_logic.h"
#include "app/shell/keyboard_hook.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "tests/prompt_tools/prompt_tools_fixture.h"

namespace prompttest {
namespace {

class PromptFormTest : public PromptToolsFixture {};

// Key presses carrying `text`, one character each (any script).
void typeInto(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    // The key code is 0 and the character travels as the event's text, which is what the edit
    // inserts, so no key has to exist for it. sendEvent delivers before it returns, so the event
    // can live on the stack; postEvent would take ownership of it.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(w, &press);
  }
}

// Gives the option's value, not its label. The result is empty both when no chip is checked and
// when there are no chips.
QString checkedValue(ToolChoiceChips* chips) {
  for (QAbstractButton* c : chips->chips())
    if (c->isChecked()) return c->property("optionValue").toString();
  return QString();
}

TEST_F(PromptFormTest, EveryKindItsBlockHeightsLimitsAndStartingChoices) {
  // Capturing starts before the tool opens, because the lines checked below are logged while its
  // form loads.
  LogCapture logs;
  AiVideoTextPromptPage* page = openTool("1201");
  ASSERT_TRUE(page);
  const AiVideoTextPromptState& s = page->logic()->state;
  ASSERT_EQ(s.form.size(), 7);
  // The slider has neither block nor value; everything else one of each.
  EXPECT_EQ(page->formBlockCount(), 6);
  // Three text fields, two chip groups and one select make up the six values of the seven items.
  EXPECT_EQ(s.fields.size(), 6);
  EXPECT_EQ(page->logic()->field("speed"), nullptr);
  // The three counts are ASSERTs because the code below indexes into these lists.
  ASSERT_EQ(page->textFields().size(), 3);
  ASSERT_EQ(page->chipFields().size(), 2);
  ASSERT_EQ(page->selectFields().size(), 1);
  for (const char* id : {"title", "body", "note", "mood", "empty", "shots"})
    EXPECT_TRUE(logs.contains(QStringLiteral("AiVideoTextPrompt logic fetchData ") + id)) << id;

  struct TextRow {
    int lines;
    int limit;
  };
  // "input" max 20; "text" max "0" and "abc": both 510; the form begins with an input: 6 lines.
  const TextRow want[] = {{1, 20}, {6, 510}, {6, 510}};
  for (int i = 0; i < 3; ++i) {
    ToolTextField* f = page->textFields()[i];
    EXPECT_EQ(f->lines(), want[i].lines) << i;
    EXPECT_EQ(f->maxLength(), want[i].limit) << i;
    EXPECT_TRUE(f->pasteButton()) << i;
  }
  // QLineEdit enforces the limit through its own maxLength. QPlainTextEdit has no such property,
  // so the text area is tested by putting in one character too many.
  EXPECT_EQ(page->textFields()[0]->lineEdit()->maxLength(), 20);
  // Typing past the limit keeps 510 characters, not 511.
  QPlainTextEdit* body = page->textFields()[1]->textEdit();
  ASSERT_TRUE(body);
  body->setPlainText(QString(511, QLatin1Char('x')));
  // The stored value and the visible text must be cut alike, or the form would send something
  // other than what it shows.
  EXPECT_EQ(page->logic()->field("body")->value->get().size(), 510);
  EXPECT_EQ(body->toPlainText().size(), 510);

  // Choices start on their default values; an empty options text gives no chips.
  EXPECT_EQ(page->logic()->field("mood")->value->get(), "suspense");
  EXPECT_EQ(checkedValue(page->chipFields()[0]), "suspense");
  EXPECT_EQ(page->chipFields()[0]->chips().size(), 3);
  EXPECT_EQ(page->chipFields()[1]->chips().size(), 0);
  QComboBox* combo = page->selectFields()[0]->comboBox();
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentData().toString(), "3");

  // Every value filled: sendable; try on the field without an example empties it again.
  page->logic()->field("empty")->value->set("z");  // no chip to choose it with
  // These two characters complete the form: "body" holds its 510 characters, "mood" and "shots"
  // start on defaults, "empty" was set by hand, and the first and third text fields are filled
  // here.
  QTest::keyClicks(page->textFields()[0]->lineEdit(), "x");
  QTest::keyClicks(page->textFields()[2]->textEdit(), "y");
  EXPECT_TRUE(page->logic()->state.submitEnabled.get());
  // The try buttons are found in the order of the text fields, so index 2 belongs to the third
  // one.
  page->formArea()->findChildren<QAbstractButton*>("tool_detail_try_btn").value(2)->click();
  EXPECT_TRUE(page->textFields()[2]->text().isEmpty());
  EXPECT_FALSE(page->logic()->state.submitEnabled.get());
  // One missing value empties the whole result; the values that are filled do not come back as a
  // partial form.
  EXPECT_TRUE(page->logic()->formValues().isEmpty());

  // A form whose first item is a text area: its text areas 14 lines high, not 6.
  const int sixLines = body->height();
  MiSheet::close(page);
  ASSERT_TRUE(sheetClosed());
  AiVideoTextPromptPage* story = openTool("12");
  ASSERT_TRUE(story);
  ASSERT_EQ(story->textFields().size(), 1);
  EXPECT_EQ(story->textFields()[0]->lines(), 14);
  // The height grows in proportion to the lines, rounded to the nearest pixel: if six lines took
  // 110, fourteen would take 256.67, so 257.
  EXPECT_EQ(story->textFields()[0]->textEdit()->height(), int(sixLines * 14 / 6.0 + 0.5));
}

TEST_F(PromptFormTest, TheEnabledRule) {
  // The clipboard outlives a single test, so it is emptied here for the step that pastes nothing.
  QGuiApplication::clipboard()->setText(QString());
  AiVideoTextPromptPage* page = openTool("15");
  ASSERT_TRUE(page);
  AiVideoTextPromptLogic& l = *page->logic();
  ASSERT_EQ(page->textFields().size(), 2);
  ToolTextField* subject = page->textFields()[0];
  ToolTextField* detail = page->textFields()[1];
  QAbstractButton* trySubject = page->formArea()->findChildren<QAbstractButton*>("tool_detail_try_btn").value(0);
  QAbstractButton* tryDetail = page->formArea()->findChildren<QAbstractButton*>("tool_detail_try_btn").value(1);
  ASSERT_TRUE(trySubject && tryDetail);

  struct Step {
    const char* name;
    std::function<void()> act;
    bool enabled;
    QString subject;
  };
  // The steps run in order on one page, each starting from the state the one before it left.
  // Typing the subject is not enough while the detail is empty; after "try fills the other" the
  // detail stays filled, so from there the subject alone decides.
  const Step steps[] = {
      {"empty text fields", [] {}, false, ""},
      {"typed into one", [&] { typeInto(subject->lineEdit(), QStringLiteral("灯塔")); }, false, "灯塔"},
      {"try fills the other", [&] { tryDetail->click(); }, true, "灯塔"},
      {"clear empties one", [&] { subject->clearButton()->click(); }, false, ""},
      {"paste of nothing changes nothing", [&] { subject->pasteButton()->click(); }, false, ""},
      {"paste from the clipboard",
       [&] {
         // The text has 24 characters and the field keeps the first 20, so a paste is cut at the
         // limit rather than refused.
         QGuiApplication::clipboard()->setText(QStringLiteral("一座很高很高很高很高很高很高很高很高的灯塔在海边"));
         subject->pasteButton()->click();
       },
       true, "一座很高很高很高很高很高很高很高很高的灯"},
      {"try fills the example", [&] { trySubject->click(); }, true, "海边的灯塔"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    st.act();
    EXPECT_EQ(l.state.submitEnabled.get(), st.enabled);
    // The rule's result, the button, the stored value and the visible text are checked after every
    // step, so none of them can fall behind the others.
    EXPECT_EQ(page->submitButton()->isEnabled(), st.enabled);
    EXPECT_EQ(l.field("subject")->value->get(), st.subject);
    EXPECT_EQ(subject->text(), st.subject);
  }
  // The clear button keeps the example: try brings it back after a clear.
  detail->clearButton()->click();
  // The subject still holds its example here, so it is the emptied detail alone that switches
  // sending off.
  EXPECT_FALSE(l.state.submitEnabled.get());
  tryDetail->click();
  EXPECT_EQ(detail->text(), "黄昏，海浪拍岸");
  EXPECT_TRUE(l.state.submitEnabled.get());
}

TEST_F(PromptFormTest, OptionOnlyFormIsSendableAtOnceAndChoicesRecompute) {
  AiVideoTextPromptPage* page = openTool("1208");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->logic()->state.submitEnabled.get()) << "both choices start on their defaults";
  // An empty choice turns it off, a chip tap on again.
  page->logic()->field("mood")->value->set(QString());
  // The value was set directly and not through a chip, so the rule is run by hand; the chip tap
  // below needs no such call.
  page->logic()->checkSubmitEnabled();
  EXPECT_FALSE(page->submitButton()->isEnabled());
  page->chipFields()[0]->chips()[1]->click();
  EXPECT_TRUE(page->logic()->state.submitEnabled.get());
  EXPECT_EQ(page->logic()->field("mood")->value->get(), page->chipFields()[0]->chips()[1]->property("optionValue").toString());
}

TEST_F(PromptFormTest, ChipWidths) {
  Units::setScale(1.0);
  struct Row {
    const char* name;
    bool wide;
    std::optional<double> sides;
    PromptChipLayout want;
    bool logged;
  };
  // The divisions are whole-number ones. Narrow: four columns with three gaps of 10 give 1090 / 4
  // = 272. Wide: six columns with five gaps of 20, less the sides, give 893 / 6 = 148. Wide
  // without known sides falls back to the narrow width of 272 but keeps the gap of 20, and logs
  // the error.
  const Row rows[] = {
      {"narrow", false, 127.0, {(1200 - 80 - 30) / 4, 10}, false},
      {"wide", true, 127.0, {(1200 - 127 - 80 - 100) / 6, 20}, false},
      {"wide without the main frame", true, std::nullopt, {(1200 - 80 - 30) / 4, 20}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    LogCapture logs;
    EXPECT_EQ(AiVideoTextPromptLogic::chipLayout(1200, r.wide, r.sides), r.want);
    EXPECT_EQ(logs.contains("_buildRadio error "), r.logged);
  }
}

TEST_F(PromptFormTest, ChipsOfTheShownFormFollowTheLayout) {
  // Set before the page opens, so its chips are laid out wide from the start. With no main frame
  // the sides are unknown, which gives the fallback width with the wide gap.
  AppLogic::ensureRegistered()->state.isWideLayout = true;
  LogCapture logs;
  AiVideoTextPromptPage* page = openTool("1208");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->chipFields().size(), 1);
  EXPECT_EQ(page->chipFields()[0]->chipWidth(), AiVideoTextPromptLogic::chipLayout(1200, true, std::nullopt).width);
  EXPECT_EQ(page->chipFields()[0]->gap(), suRounded(20));
  EXPECT_TRUE(logs.contains("_buildRadio error ")) << "no main frame here";
}

TEST_F(PromptFormTest, BadFormAnswersLeaveTheFormEmptyOrSkipTheItem) {
  struct Row {
    const char* id;
    QStringList fields;
    const char* log;
  };
  // A row without a log text makes no check of the log. In "1206" the bad item is logged and
  // skipped while its good neighbour "ok" stays.
  const Row rows[] = {
      {"1202", {}, nullptr},
      {"1203", {}, "AiVideoTextPrompt logic fetchData error no list"},
      {"1204", {}, "AiVideoTextPrompt logic fetchData error no list"},
      {"1205", {}, "AiVideoTextPrompt logic fetchData error "},
      {"1206", {"ok"}, "AiVideoTextPrompt logic fetchData error "},
      {"1207", {"mood"}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    LogCapture logs;
    AiVideoTextPromptPage* page = openTool(r.id);
    ASSERT_TRUE(page);
    QStringList ids;
    for (const WriterFieldValue& f : page->logic()->state.fields) ids.append(f.item_id);
    EXPECT_EQ(ids, r.fields);
    EXPECT_EQ(page->formBlockCount(), r.fields.size());
    if (r.log) EXPECT_TRUE(logs.contains(r.log));
    if (r.fields.isEmpty()) {
      EXPECT_FALSE(page->submitButton()->isEnabled()) << "an empty form is never sent";
      // Called directly, because a disabled button would stop a click before the logic had a
      // chance to refuse the empty form itself.
      page->logic()->submit();
      settle(400);
      EXPECT_EQ(requestsTo("/toolCollection/send"), 0u);
    }
    if (QString(r.id) == "1207") {
      // Only the options whose value is text or a number.
      ASSERT_EQ(page->chipFields().size(), 1);
      QStringList labels;
      for (QAbstractButton* c : page->chipFields()[0]->chips()) labels.append(c->text());
      EXPECT_EQ(labels, QStringList({"A", "B"}));
    }
    // The sheet has to be gone before the next row opens its own.
    MiSheet::close(page);
    ASSERT_TRUE(sheetClosed());
  }
}

TEST_F(PromptFormTest, KeyboardHookKeepsTheOverlapAndLogsOpenAndClose) {
  AiVideoTextPromptPage* page = openTool("15");
  ASSERT_TRUE(page);
  // Taken before the keyboard appears, as the base for both later height checks.
  const int tail = page->tailSpace()->height();
  LogCapture logs;
  setKeyboardInset(300);
  // The new inset reaches the page through the event loop, so the test waits for it before it
  // reads anything derived from it.
  ASSERT_TRUE(settleUntil([&] { return page->lastKeyboardHeight() == 300; }));
  // 300 - 56 = 244, the same amount by which the tail space grows below.
  EXPECT_EQ(page->keyboardOverlap(), 300 - 56);
  EXPECT_FALSE(page->keyboardClosed());
  EXPECT_TRUE(logs.contains("AiVideoTextPrompt page 0 300 键盘打开 2"));
  EXPECT_EQ(page->tailSpace()->height(), tail + 244);
  setKeyboardInset(0);
  ASSERT_TRUE(settleUntil([&] { return page->lastKeyboardHeight() == 0; }));
  EXPECT_EQ(page->keyboardOverlap(), 0);
  EXPECT_TRUE(page->keyboardClosed());
  EXPECT_TRUE(logs.contains("AiVideoTextPrompt page 300 0 键盘收起 1"));
  // The extra space must be removed in full, or each opening of the keyboard would lengthen the
  // page.
  EXPECT_EQ(page->tailSpace()->height(), tail);
}

}  // namespace
}  // namespace prompttest
