// The video generators' page template on the promotion and shop-traffic pages and on a harness
// tab page: sections by configuration, the argument panel and its sheets, the prompt box, the
// start routine of every member, and the time from the push to a usable form.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <cstdio>
#include <random>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/units.h"
#include "app/features/generators/pages/ai_video_image_ai_pages.h"
#include "app/features/generators/pages/generator_start.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/keyboard_hook.h"
#include "app/state/events.h"
#include "app/state/shell_state.h"
#include "app/state/sora_generator_state.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/hot_case_strip.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/sheets/hot_case_sheet.h"
#include "app/widgets/sheets/model_option_sheets.h"
#include "app/widgets/sheets/prompt_sheet.h"
#include "tests/generators/generator_fixture.h"
#include "tests/support/pump.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Template pages are opened in the fixture's window against a scripted local back end, and their
// sections are compared with the form state behind them. The usual path is to script the answers,
// open the page, wait for loaded(), act through a section or the form logic, then wait again for
// the effect. Answers have to be in place before a page opens, because it asks for them while it
// starts. The fake clock stands still until a test moves it or drops it, so short delays can be
// checked from both sides. Theme, wide layout, keyboard inset and the prompt's page factory live
// outside the pages and are put back after use.
ModuleInfo templateModule(const QString& type) {
  ModuleInfo m;
  m.type = type;
  m.title = QStringLiteral("AI带货视频");
  m.from = QStringLiteral("create");
  return m;
}

// Two options for each of the four arguments, so a model with these gives four cells. Duration and
// sound are JSON numbers here, while the cells hand them on as text: 5 becomes the value "5" with
// the label "5s".
QJsonObject fullArgs() {
  return QJsonObject{{"aspect_ratio", QJsonArray{"9:16", "16:9"}},
                     {"duration", QJsonArray{5, 10}},
                     {"resolution", QJsonArray{"720p", "1080p"}},
                     {"sound", QJsonArray{1, 0}}};
}

// The id doubles as the name. Without args the key is left out altogether instead of being written
// as an empty object, and such a model gives no argument cells.
QJsonObject modelJson(const char* id, std::optional<QJsonObject> args) {
  QJsonObject m{{"model_id", id}, {"name", id}, {"desc", "d"}, {"tag", ""}, {"credits_type", "sora_daihuo_credits"}};
  if (args) m.insert("args", *args);
  return m;
}

// A short-drama tab on the template: no top bar, the prompt kept above the keyboard.
class HarnessAnimeTab : public SoraFormPage {
 public:
  // The tab index and the start tab are both 1, which makes this the tab shown first. The logic is
  // registered before buildForm(), which takes it and wires the sections to it.
  HarnessAnimeTab(const ModuleInfo& container, QWidget* parent) : SoraFormPage(RouteArgs(), parent) {
    const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoDuanjuAnime"));
    logic = putLogic(std::make_shared<AiVideoDuanjuAnimeLogic>());
    SoraFormOptions options;
    options.appBar = false;
    options.aiWritingLog = QStringLiteral("AI短剧 AI生成文案结果 ");
    buildForm(logic, row, generatorTabInputs(container, std::nullopt, 1, 1, row), options);
  }
  // dispose() runs in this destructor because the logic member is still alive here; once the base
  // destructor runs, it is already gone.
  ~HarnessAnimeTab() override { dispose(); }
  std::shared_ptr<AiVideoDuanjuAnimeLogic> logic;
};

// Judges the painted pixels, not the style sheet, so it shows what the user would see. One
// matching pixel is enough: (230, 60, 60) counts, while a light grey (210, 210, 210) fails on
// green and black text fails on red.
bool hasWarningInk(QWidget* w) {
  const QImage img = w->grab().toImage();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 140 && c.blue() < 120) return true;
    }
  return false;
}

}  // namespace

class TemplatePageTest : public GeneratorFixture {
 protected:
  void TearDown() override {
    // Tests delete some pages themselves. Their QPointer is then null and the delete does nothing.
    // The rest must go before the fixture's own teardown, as they are children of its window.
    for (const QPointer<QWidget>& p : pages_) delete p.data();
    pages_.clear();
    // The layout flag and the keyboard inset do not belong to a page, so deleting the pages leaves
    // them set; both are put back by hand.
    AppLogic::ensureRegistered()->state.isWideLayout = false;
    setKeyboardInset(0);
    GeneratorFixture::TearDown();
  }

  // Builds the page straight into the window instead of pushing it, so the router's current route
  // stays as it was. The arguments are taken by value, and the caller's map does not gain the
  // module entry.
  template <class P>
  P* openPage(const QString& type, RouteArgs args = {}) {
    args.insert(QStringLiteral("module_info"), QVariant::fromValue(templateModule(type)));
    auto* p = new P(args, window.get());
    place(p);
    return p;
  }
  void place(QWidget* p) {
    // The page fills the window before it is shown, so the widths that tests derive from the
    // list's viewport are those of a full-size page.
    p->setGeometry(window->rect());
    p->show();
    pages_.append(p);
  }
  // Loaded, the first model chosen (or none offered) and its cost answered.
  bool loaded(SoraFormPage* page) {
    // Returns false when the wait runs out, so callers assert on it before they read sections that
    // depend on the answers.
    const SoraGeneratorState& s = page->formLogic()->form();
    return settleUntil([&] {
      // Three outcomes end the model step: no model list in the configuration, an empty list, or a
      // chosen model. The request count covers the whole back end, so an earlier page's cost
      // request already satisfies the last part unless clearRequests() ran in between.
      return s.loaded && (!s.hasModels || s.models.isEmpty() || !s.selectedModel.get().model_id.isEmpty()) &&
             backend.requestCount("/credits/check") > 0;
    });
  }
  void answerConfig(QJsonObject config) {
    // The configuration is captured by value because the reply is built later, when the caller's
    // temporary object no longer exists.
    backend.on("/tweetSora/commonConfig", [config](const Request&) { return Reply::ok(config); });
  }
  // Looks once without waiting and gives null when no such sheet exists, which is how a test can
  // tell that a sheet has gone.
  template <class S>
  S* openSheetNow() const {
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* s = dynamic_cast<S*>(w)) return s;
    return nullptr;
  }
  template <class S>
  S* openSheet() {
    // The sheets have no meta-object of their own: findChild would match any widget.
    S* found = nullptr;
    // Finding the sheet is not enough: the router must also have finished its transition, or a tap
    // could fall into the opening animation.
    settleUntil([&] {
      // Reset on each pass, since a sheet seen in the previous pass may have been deleted while
      // events ran, which would leave a dangling pointer.
      found = nullptr;
      for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* s = dynamic_cast<S*>(w)) found = s;
      return found && !router->isTransitioning();
    });
    return found;
  }

  // Pages placed by the current test. The guarded pointers turn null when a test deletes a page
  // early, which keeps TearDown from deleting it twice.
  QList<QPointer<QWidget>> pages_;
};

TEST_F(TemplatePageTest, SectionsFollowTheConfiguration) {
  // Before the load: the picture block, an empty prompt box and a disabled create button only.
  auto* page = openPage<AiVideoImageAiDaihuoPage>("sora_daihuo");
  // No events have run since the page was built, so no answer can have arrived yet. isHidden()
  // asks for the widget's own hide state and does not depend on whether its parents are visible.
  EXPECT_FALSE(page->pictureSection()->isHidden());
  EXPECT_TRUE(page->prompt()->box()->toPlainText().isEmpty());
  EXPECT_FALSE(page->createButton()->isTapEnabled());
  EXPECT_TRUE(page->hotCases()->isHidden());
  EXPECT_TRUE(page->models()->isHidden());
  EXPECT_TRUE(page->argsPanel()->cellButtons().isEmpty());
  ASSERT_TRUE(loaded(page));
  EXPECT_EQ(page->hotCases()->cardCount(), 3);
  EXPECT_FALSE(page->prompt()->aiWritingButton()->isHidden());
  EXPECT_EQ(page->models()->rows().size(), 2);
  EXPECT_EQ(page->argsPanel()->cellButtons().size(), 4);
  EXPECT_EQ(page->prompt()->counter()->text(), "0/500");

  // Each case replaces one answer and lists which sections must then show: the hot examples, the
  // AI writing button and the model picker, followed by the number of model rows and argument
  // cells.
  struct Case {
    const char* name;
    std::function<void()> answer;
    bool hot, ai, picker;
    int rows, cells;
  };
  // The last two cases differ only in the picker. A configuration without the gen_models key hides
  // it, while an empty gen_models list still shows it with zero rows.
  const Case cases[] = {
      {"no hot examples", [&] { backend.on("/tweet/hotCase", [](const Request&) { return Reply::ok(QJsonObject{{"case", QJsonArray{}}}); }); },
       false, true, true, 2, 4},
      {"no tool modules", [&] { backend.on("/tweet/toolModule", [](const Request&) { return Reply::ok(QJsonObject{{"list", QJsonArray{}}}); }); },
       true, false, true, 2, 4},
      {"no gen_models", [&] { answerConfig(QJsonObject{{"placeholder", "只有描述"}}); }, true, true, false, 0, 0},
      {"an empty model list", [&] { answerConfig(QJsonObject{{"gen_models", QJsonArray{}}}); }, true, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    // Drops what the previous case installed, so that only the answer under test deviates. The
    // expectations rely on the other paths giving the fixture's usual answers again.
    for (const char* path : {"/tweet/hotCase", "/tweet/toolModule", "/tweetSora/commonConfig"}) backend.off(path);
    backend.clearRequests();
    c.answer();
    auto* p = openPage<AiVideoImageAiMendianPage>("sora_mendian");
    ASSERT_TRUE(settleUntil([&] { return p->formLogic()->form().loaded; })) << c.name;
    // The result is not asserted. With a model list this ends at once; without one it gives the
    // cost request up to 2 s to arrive, and the checks below decide.
    settleUntil([&] { return backend.requestCount("/credits/check") > 0 || p->formLogic()->form().hasModels; }, 2000);
    EXPECT_EQ(!p->hotCases()->isHidden(), c.hot) << c.name;
    EXPECT_EQ(!p->prompt()->aiWritingButton()->isHidden(), c.ai) << c.name;
    EXPECT_EQ(!p->models()->isHidden(), c.picker) << c.name;
    EXPECT_EQ(p->models()->rows().size(), c.rows) << c.name;
    EXPECT_EQ(p->argsPanel()->cellButtons().size(), c.cells) << c.name;
    // Only the cases with zero cells are constrained: there the panel must never have been shown,
    // because a panel shown once keeps its room.
    EXPECT_FALSE(p->argsPanel()->shownOnce() && c.cells == 0) << c.name << ": no panel, no gap";
    // The next case opens the same page class, and a page still alive would pass its controller,
    // with this case's state, on to it.
    delete p;
  }
}

TEST_F(TemplatePageTest, ArgumentCellsAndWhatTheirSheetsGive) {
  // The first half needs no page: soraArgCells() turns the chosen values and the model's options
  // into cells on its own.
  SoraModelArgs all = SoraModelArgs::fromJson(fullArgs());
  SoraCommonPostData post;
  post.sound = "1";
  post.duration = "5";
  post.aspect_ratio = "9:16";
  post.resolution = "720p";
  const QList<SoraArgCell> cells = soraArgCells(post, all);
  ASSERT_EQ(cells.size(), 4);
  // The cells come in the order sound, duration, aspect ratio, resolution, whatever the order in
  // the JSON. Labels and values run in parallel: index 1 of the resolution shows "1080P" but
  // stores "1080p".
  struct Row {
    QString value;
    QStringList labels;
    int columns;
    QStringList values;
  } rows[] = {{"有声", {"有声", "无声"}, 2, {"1", "0"}},
              {"5s", {"5s", "10s"}, 3, {"5", "10"}},
              {"9:16", {"9:16", "16:9"}, 0, {"9:16", "16:9"}},
              {"720P", {"720P", "1080P"}, 3, {"720p", "1080p"}}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cells[i].value, rows[i].value) << i;
    EXPECT_EQ(cells[i].current, rows[i].value) << i << ": the sheet marks what the cell shows";
    EXPECT_EQ(cells[i].labels, rows[i].labels) << i;
    EXPECT_EQ(cells[i].columns, rows[i].columns) << i;
    EXPECT_EQ(cells[i].values, rows[i].values) << i;
  }
  // An argument without options gives no cell, and the remaining ones close up: duration takes
  // index 0 and resolution index 1. The post data is empty here, so a cell does not need a chosen
  // value to exist.
  SoraModelArgs some;
  some.duration = {5};
  some.resolution = {"720p"};
  const QList<SoraArgCell> two = soraArgCells(SoraCommonPostData(), some);
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two[0].kind, SoraArgCell::Kind::duration);
  EXPECT_EQ(two[1].kind, SoraArgCell::Kind::resolution);
  EXPECT_TRUE(soraArgCells(post, SoraModelArgs()).isEmpty());
  // The gaps come off before the division. If one unit were one pixel, four cells in a width of
  // 1000 would get (1000 - 60) / 4 = 235 each, and two cells (1000 - 20) / 2 = 490.
  EXPECT_NEAR(soraArgCellWidth(1000, true), (1000 - su(60)) / 4, 1e-9);
  EXPECT_NEAR(soraArgCellWidth(1000, false), (1000 - su(20)) / 2, 1e-9);

  // On the page: four cells in one row on the wide layout, each (W - 60) / 4 wide.
  AppLogic::ensureRegistered()->state.isWideLayout = true;
  auto* page = openPage<AiVideoImageAiDaihuoPage>("sora_daihuo");
  ASSERT_TRUE(loaded(page));
  page->render();
  const QList<QAbstractButton*> buttons = page->argsPanel()->cellButtons();
  ASSERT_EQ(buttons.size(), 4);
  // The panel is narrower than the viewport by 30 units on either side, so the cells divide this
  // width and not the full one.
  const double area = page->list()->viewport()->width() - 2 * su(30);
  for (QAbstractButton* b : buttons) {
    EXPECT_EQ(b->y(), buttons.first()->y());
    // Widths are rounded down to whole pixels, so four cells and their gaps cannot exceed the row.
    // The equal y values above show that none has wrapped.
    EXPECT_EQ(b->width(), int(std::floor((area - su(60)) / 4)));
  }

  // A sheet's index goes through the cell's setter and asks the cost again; no answer and an
  // index outside the options change nothing.
  SoraGeneratorState& s = page->formLogic()->form();
  ASSERT_EQ(s.postData->resolution.value_or(""), "720p");
  // Counting from zero lets the checks below demand exactly one new cost request for the one
  // choice made.
  backend.clearRequests();
  // Index 3 is the resolution, the last of the four cells.
  page->argsPanel()->tapCell(3);
  auto* grid = openSheet<ModelArgOptionSheet>();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->currentLabel(), "720P");
  // The resolution cell allows three columns, but the sheet uses no more columns than it has
  // options.
  EXPECT_EQ(grid->columns(), 2) << "two options take two columns";
  grid->choose(1);
  // Both conditions are needed: the request is counted when it reaches the back end, while the
  // credits change only once the answer has been taken into the state.
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/credits/check") == 1 && s.credits.credits == 35; }));
  EXPECT_EQ(s.postData->resolution.value_or(""), "1080p") << "stored as the model gave it";
  // The cell shows the label form, "1080P", although the state holds "1080p".
  ASSERT_TRUE(settleUntil([&] { return page->argsPanel()->cells().value(3).value == "1080P"; }));
  EXPECT_TRUE(page->createButton()->costText().contains("35"));
  page->argsPanel()->tapCell(1);
  grid = openSheet<ModelArgOptionSheet>();
  ASSERT_NE(grid, nullptr);
  // Closed without a result, which stands for a user who dismisses the sheet.
  MiSheet::close(grid);
  settleUntil([&] { return !router->isTransitioning() && window->findChild<QWidget*>("model_arg_option_sheet") == nullptr; });
  EXPECT_EQ(s.postData->duration.value_or(""), "5");
  // The duration has two options, so 2 is the first index past the end. A refused answer returns
  // false and leaves the stored value alone.
  EXPECT_FALSE(applySoraArgAnswer(*page->formLogic(), page->argsPanel()->cells().at(1), 2));
  EXPECT_FALSE(applySoraArgAnswer(*page->formLogic(), page->argsPanel()->cells().at(1), std::nullopt));
  EXPECT_EQ(s.postData->duration.value_or(""), "5");
  // Still the one request from the resolution: neither the dismissed sheet nor the refused answers
  // asked for the cost again.
  EXPECT_EQ(backend.requestCount("/credits/check"), 1u);
}

TEST_F(TemplatePageTest, TheArgumentPanelLeavesAGapOnlyOnceShown) {
  // The model with arguments comes first because the first model is chosen on load, so the panel
  // is shown before the switch to the bare one.
  answerConfig(QJsonObject{{"gen_models", QJsonArray{modelJson("full", fullArgs()), modelJson("bare", std::nullopt)}}});
  auto* page = openPage<AiVideoImageAiDaihuoPage>("sora_daihuo");
  ASSERT_TRUE(loaded(page));
  ASSERT_TRUE(page->argsPanel()->panelShown());
  SoraGeneratorLogic& logic = *page->formLogic();
  finish(logic.selectModel(logic.form().models.at(1)));
  page->render();
  EXPECT_FALSE(page->argsPanel()->panelShown());
  // The panel is hidden, yet its size hint keeps the height of 306.4 units, so the sections below
  // do not jump up when the model changes.
  EXPECT_EQ(page->argsPanel()->sizeHint().height(), suRounded(306.4));

  // A fresh page whose first model has no arguments keeps no room.
  answerConfig(QJsonObject{{"gen_models", QJsonArray{modelJson("bare", std::nullopt)}}});
  // Without this, loaded() would accept the first page's cost request for the new page.
  backend.clearRequests();
  // The first page is still alive, so a page of another class is used; one of the same class would
  // take over its controller and its state.
  auto* fresh = openPage<AiVideoImageAiMendianPage>("sora_mendian");
  ASSERT_TRUE(loaded(fresh));
  EXPECT_FALSE(fresh->argsPanel()->shownOnce());
  // Qt reports -1 as the height of an invalid size hint, so zero and negative values both mean
  // that no room is taken.
  EXPECT_LE(fresh->argsPanel()->sizeHint().height(), 0);
}

// The prompt box grows with the laid-out lines of a text put in, each line break starting
// one; the text keeps its paragraphs while the user types and a typed break is filtered out;
// past six lines it scrolls with its bar shown.
TEST_F(TemplatePageTest, PromptBoxGrowsWithTheParagraphsOfAText) {
  auto* page = openPage<AiVideoImageAiDaihuoPage>("sora_daihuo");
  ASSERT_TRUE(loaded(page));
  SoraPromptSection* prompt = page->prompt();
  QPlainTextEdit* box = prompt->box();
  // Joins n numbered paragraphs with n - 1 breaks and no break at the end, so the expected number
  // of lines is n.
  auto paragraphs = [](int n) {
    QStringList parts;
    for (int i = 1; i <= n; ++i) parts << QStringLiteral("第%1段").arg(i);
    return parts.join(QLatin1Char('\n'));
  };
  // The text goes in through the form logic, not as typed input, since a typed break would be
  // filtered out. The events have to run before the height is read, or it could be the one from
  // the previous layout.
  auto heightOf = [&](int n) {
    page->formLogic()->setPrompt(paragraphs(n));
    prompt->syncText();
    QCoreApplication::processEvents();
    return box->height();
  };
  // The one-line height includes the box's padding. The difference to two lines leaves the padding
  // out, which gives the pure line height.
  const int one = heightOf(1);
  const int line = heightOf(2) - one;
  ASSERT_GT(line, 0) << "a second paragraph takes a line of its own";
  struct Row {
    int paragraphs, lines;
    bool scrolls;
  };
  // Five paragraphs take one + 4 * line. Nine are capped at six lines and take one + 5 * line, and
  // the rest has to be scrolled to. Two pixels are allowed for rounding.
  for (const Row& r : {Row{5, 5, false}, Row{9, 6, true}}) {
    SCOPED_TRACE(r.paragraphs);
    EXPECT_NEAR(heightOf(r.paragraphs), one + (r.lines - 1) * line, 2);
    EXPECT_EQ(box->toPlainText(), paragraphs(r.paragraphs)) << "shown with its breaks";
    EXPECT_EQ(box->verticalScrollBar()->isVisible(), r.scrolls);
    // A scroll range without a visible bar would hide text from the user, so visibility and range
    // are checked separately.
    EXPECT_EQ(box->verticalScrollBar()->maximum() > 0, r.scrolls);
  }
  heightOf(5);
  box->moveCursor(QTextCursor::End);
  box->insertPlainText(QStringLiteral("完"));
  // The break is inserted alone after a character that was accepted, so the result shows that only
  // the break is dropped and that the five paragraphs already there keep theirs.
  box->insertPlainText(QStringLiteral("\n"));
  EXPECT_EQ(box->toPlainText(), paragraphs(5) + QStringLiteral("完"));
  EXPECT_EQ(page->formLogic()->form().postData->prompt, box->toPlainText());
}

TEST_F(TemplatePageTest, PromptBox) {
  auto* page = openPage<AiVideoImageAiDaihuoPage>("sora_daihuo");
  ASSERT_TRUE(loaded(page));
  SoraPromptSection* prompt = page->prompt();
  SoraGeneratorState& s = page->formLogic()->form();
  QPlainTextEdit* box = prompt->box();

  // A pasted line feed never enters the text.
  box->setFocus();
  // insertPlainText() goes through the same text change as a paste: the break disappears and the
  // characters on both sides of it join up.
  box->insertPlainText(QStringLiteral("雨夜\n重逢"));
  EXPECT_EQ(box->toPlainText(), "雨夜重逢");
  EXPECT_EQ(s.postData->prompt, "雨夜重逢");

  // The counter turns red above the maximum; an emoji counts 1 there and 2 in the form check.
  page->formLogic()->setPrompt(QString(501, QLatin1Char('a')));
  prompt->syncText();
  EXPECT_EQ(prompt->counter()->text(), "501/500");
  EXPECT_TRUE(hasWarningInk(prompt->counter()));
  EXPECT_FALSE(page->createButton()->isTapEnabled());
  // Exactly 500 characters are still allowed; the limit is crossed at 501. There is no syncText()
  // here, as the counter and the button follow the form's prompt directly.
  page->formLogic()->setPrompt(QString(500, QLatin1Char('a')));
  EXPECT_FALSE(hasWarningInk(prompt->counter()));
  EXPECT_TRUE(page->createButton()->isTapEnabled());
  page->formLogic()->setPrompt(QStringLiteral("😀"));
  EXPECT_EQ(prompt->counter()->text(), "1/500");
  // The emoji is a surrogate pair, so QString holds two UTF-16 units while the counter shows one
  // character.
  EXPECT_EQ(s.postData->prompt.size(), 2);

  // Chips fill 10 ms after the tap; of two quick taps the later wins.
  ASSERT_EQ(prompt->chips().size(), 2);
  // Both taps fall before the clock moves. The box keeps its old text until 10 ms have passed and
  // then holds the second example.
  prompt->tapChip(0);
  prompt->tapChip(1);
  EXPECT_EQ(box->toPlainText(), "😀");
  clock->advance(10);
  EXPECT_EQ(box->toPlainText(), s.promptExamples.at(1).prompt);
  // Moving the clock further shows that the first tap's fill was dropped and not merely delayed.
  clock->advance(50);
  EXPECT_EQ(box->toPlainText(), s.promptExamples.at(1).prompt);

  // The random action draws from the injected source.
  auto seeded = std::make_shared<std::mt19937>(7);
  // A second engine with the same seed predicts the draw. This works only while the section asks
  // its source once per tap and passes the number of examples, here 2, so the range is 0 to 1 in
  // both places.
  std::mt19937 same(7);
  const int expected = std::uniform_int_distribution<int>(0, 1)(same);
  prompt->setRandomSource([seeded](int n) { return std::uniform_int_distribution<int>(0, n - 1)(*seeded); });
  prompt->tapRandom();
  EXPECT_EQ(box->toPlainText(), s.promptExamples.at(expected).prompt);

  // Clear on an empty box leaves it empty and the button disabled.
  page->formLogic()->setPrompt(QString());
  prompt->clearButton()->click();
  EXPECT_EQ(box->toPlainText(), "");
  EXPECT_EQ(prompt->counter()->text(), "0/500");
  EXPECT_FALSE(page->createButton()->isTapEnabled());

  // AI writing replaces the text; a sheet closed without a text keeps it.
  page->formLogic()->setPrompt(QStringLiteral("原文"));
  prompt->syncText();
  // The factory and the click handler share this pointer, so changing the value between rounds
  // changes what the next sheet returns without installing a new factory.
  auto answer = std::make_shared<QVariant>(QVariantMap{{"ai_prompt", "AI写好的带货文案"}});
  setPromptSwitchPageFactory([answer](const QList<ModuleInfo>&) -> QWidget* {
    auto* b = new QPushButton("take");
    b->setObjectName("fake_switch_page");
    // The button is also the connection's context object, so the handler goes away together with
    // the sheet's content.
    QObject::connect(b, &QPushButton::clicked, b, [b, answer] { MiSheet::close(b, *answer); });
    return b;
  });
  LogCapture logs;
  for (const char* result : {"AI写好的带货文案", ""}) {
    // The second round answers with a map without ai_prompt. The box still holds the first round's
    // text and must keep it.
    if (!*result) *answer = QVariantMap{};
    prompt->tapAiWriting();
    QPushButton* take = nullptr;
    ASSERT_TRUE(settleUntil([&] {
      take = window->findChild<QPushButton*>("fake_switch_page");
      return take && !router->isTransitioning();
    }));
    take->click();
    // The old button has to be gone before the next round, or the search by object name could find
    // it again.
    ASSERT_TRUE(settleUntil([&] { return !window->findChild<QPushButton*>("fake_switch_page"); }));
    settleUntil([&] { return logs.contains(QStringLiteral("带货视频 AI生成文案结果 ") + result); }, 2000);
    EXPECT_EQ(box->toPlainText(), "AI写好的带货文案") << "answer \"" << result << "\"";
  }
  // The factory is not part of a page and would outlive this test, so it is cleared here.
  setPromptSwitchPageFactory({});
}

TEST_F(TemplatePageTest, StartRoutineOfTheMembers) {
  // A route page reads renew_data as its record and logs it.
  {
    LogCapture logs;
    RouteArgs args;
    // All values are strings, the duration included. The model is "m2", not the first one, so the
    // check below shows that the renewed choice beats the default.
    args.insert("renew_data", QVariant::fromValue(QJsonObject{{"prompt", "再来一次的描述"}, {"model_id", "m2"}, {"duration", "5"}}));
    auto* page = openPage<AiVideoImageAiDaihuoPage>("sora_daihuo", args);
    // Checked right after opening, before any wait: the record is logged while the page starts,
    // not when an answer arrives.
    EXPECT_TRUE(logs.contains("AiVideoImageAiDaihuo initState {"));
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page->prompt()->box()->toPlainText(), "再来一次的描述");
    EXPECT_EQ(page->formLogic()->form().selectedModel.get().model_id, "m2");
    delete page;  // the registry keeps a live page's controller for the next page of its class
  }
  // Bad renew data: no map, not read, logged; the page still loads.
  for (const QVariant& bad : {QVariant(QStringLiteral("not a map")), QVariant(5)}) {
    LogCapture logs;
    RouteArgs args;
    args.insert("renew_data", bad);
    auto* page = openPage<AiVideoImageAiMendianPage>("sora_mendian", args);
    EXPECT_TRUE(logs.contains("AiVideoImageAiMendian initState null"));
    ASSERT_TRUE(loaded(page));
    EXPECT_TRUE(page->prompt()->box()->toPlainText().isEmpty());
    delete page;
  }
  // Without module info the page closes itself after 200 ms, with no request.
  backend.clearRequests();
  // The page is pushed through the router this time, since it can close itself only if it has a
  // route. Other routes get null from this hook.
  realPages = [](const QString& route, const RouteArgs& a) -> Page* {
    return route == QLatin1String("/aiVideoImageAiDaihuo") ? new AiVideoImageAiDaihuoPage(a) : nullptr;
  };
  router->toNamed(QStringLiteral("/aiVideoImageAiDaihuo"));
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/aiVideoImageAiDaihuo"); }));
  // 150 ms is still inside the 200 ms wait, so the page must be on top here; a page that closed at
  // once would fail the next check.
  clock->advance(150);
  EXPECT_EQ(router->currentRouteName(), "/aiVideoImageAiDaihuo");
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
  // The requests were cleared before the push, so zero means that the page did not even begin to
  // load its configuration.
  EXPECT_EQ(backend.requestCount("/tweetSora/commonConfig"), 0u);

  // Containers: the start tab and a page controller on it.
  struct ContainerCase {
    const char* page;
    std::optional<QString> type;
    int tab;
  } containers[] = {{"AiVideoDuanju", "sora_dongmanduanju", 1}, {"AiVideoDuanju", "sora_zhenrenduanju", 0},
                    {"AiVideoDuanju", std::nullopt, 0},         {"AiVideoImageAiVideo", "sora_image2frame", 1},
                    {"AiVideoImageAiVideo", "sora", 0}};
  // The module's type picks the tab, and without a module the container starts on tab 0. The page
  // controller must already stand on that tab, or the first frame would show the wrong one.
  for (const ContainerCase& c : containers) {
    GeneratorInputs in;
    if (c.type) in.module = templateModule(*c.type);
    const GeneratorContainerStart start = startGeneratorContainer(*generatorPageRow(c.page), in);
    EXPECT_EQ(start.startTab, c.tab) << c.page << " " << c.type.value_or("none").toStdString();
    EXPECT_EQ(start.pages->page.get(), c.tab);
  }
  // The tab inputs: the tab's own type; renew data only for the tab shown first.
  const GeneratorPageRow& live = *generatorPageRow("AiVideoDuanjuLive");
  // No module is passed in, yet the tab gets one of its own with the tab's type and tool id "0".
  const GeneratorInputs shown = generatorTabInputs(std::nullopt, QJsonObject{{"prompt", "p"}}, 0, 0, live);
  EXPECT_EQ(shown.module->type, "sora_zhenrenduanju");
  EXPECT_EQ(shown.module->tool_id, "0");
  EXPECT_TRUE(shown.renew.has_value());
  // Same renew data, but the tab and the start tab differ. Only the tab shown first may take it,
  // otherwise both tabs would be filled from one record.
  EXPECT_FALSE(generatorTabInputs(std::nullopt, QJsonObject{{"prompt", "p"}}, 0, 1, live).renew.has_value());

  // The picture-count step.
  struct CountCase {
    const char* in;
    const char* out;
    int page;
  } counts[] = {{"", "1", 0}, {"1", "1", 0}, {"2", "2", 1}, {"1,2", "1,2", 0}};
  // The function also corrects its argument: an empty count becomes "1". Only a plain "2" starts
  // on page 1, while "1,2" is left as it is and starts on page 0.
  for (const CountCase& c : counts) {
    QString num = QString::fromLatin1(c.in);
    EXPECT_EQ(pictureCountStart(num), c.page) << c.in;
    EXPECT_EQ(num, c.out) << c.in;
  }
  // Every member has a row; the four tab pages keep their prompt above the keyboard.
  int keyboard = 0;
  for (const GeneratorPageRow& r : generatorPageRows()) keyboard += r.promptVisibility ? 1 : 0;
  EXPECT_EQ(generatorPageRows().size(), 10);
  EXPECT_EQ(keyboard, 4);
}

TEST_F(TemplatePageTest, ThemeEventsRebuildAndTabPagesKeepThePromptAboveTheKeyboard) {
  auto* page = openPage<AiVideoImageAiDaihuoPage>("sora_daihuo");
  ASSERT_TRUE(loaded(page));
  // The style sheet carries the theme's colours, so comparing the text tells whether the frame was
  // built again.
  const QString light = page->prompt()->boxFrame()->styleSheet();
  setDarkTheme(true);
  // The theme is switched before the event is fired, because the rebuild picks up the colours in
  // force at that moment.
  appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
  EXPECT_NE(page->prompt()->boxFrame()->styleSheet(), light) << "a theme event rebuilds the page";
  setDarkTheme(false);
  appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
  EXPECT_EQ(page->prompt()->boxFrame()->styleSheet(), light);
  EXPECT_EQ(page->scrollY(), 0) << "a route page measures nothing";
  EXPECT_EQ(page->bottomSpace()->height(), suRounded(260)) << "and ends with the fixed space";
  // The route page goes before the window is resized and the tab page takes its place.
  delete page;

  // A tab page measures the prompt's bottom after its load and, with a keyboard opening,
  // jumps to the smaller of the overlap and the list's extent.
  window->resize(1200, 560);
  auto* tab = new HarnessAnimeTab(templateModule("sora_dongmanduanju"), window.get());
  place(tab);
  // A tab page keeps 520 units free below the form where a route page keeps 260.
  EXPECT_EQ(tab->bottomSpace()->height(), suRounded(520)) << "a tab page ends with more room";
  ASSERT_TRUE(loaded(tab));
  // Measuring is a separate step after the load; scrollY() has no prompt position before that.
  ASSERT_TRUE(settleUntil([&] { return tab->measured(); }));
  const QWidget* promptSection = tab->prompt();
  const QWidget* content = tab->list()->widget();
  // The measured value is the prompt's bottom edge in the coordinates of the scrolled content, not
  // of the window.
  EXPECT_NEAR(tab->scrollY(), promptSection->mapTo(content, QPoint(0, promptSection->height())).y(), 1.0);
  QScrollBar* bar = tab->list()->verticalScrollBar();
  // With the list at the top, content and viewport coordinates agree, so the sum below gives the
  // prompt's true position in the window.
  ASSERT_EQ(bar->value(), 0);
  const double inputBottom = tab->list()->viewport()->mapTo(window.get(), QPoint(0, 0)).y() + tab->scrollY();
  // Measured against the window's full height, without the keyboard. A viewport starting at 0 and
  // a prompt ending at 700 in a window 560 high give an overlap of 140; the list moves by 140, or
  // to its end if that comes sooner.
  const double overlap = inputBottom - window->height();
  ASSERT_GT(overlap, 0) << "the window is short enough for the prompt to reach below it";
  setKeyboardInset(300);
  ASSERT_TRUE(settleUntil([&] { return tab->lastKeyboardInset() == 300; }));
  EXPECT_EQ(bar->value(), int(std::min(overlap, double(bar->maximum()))));
  // The bottom space grows by the keyboard's height. Units and inset are added before rounding, so
  // the result is rounded only once.
  EXPECT_EQ(tab->bottomSpace()->height(), int(std::lround(su(520) + 300)));
}

TEST_F(TemplatePageTest, HotExamplesFillTheForm) {
  auto* page = openPage<AiVideoImageAiDaihuoPage>("sora_daihuo");
  ASSERT_TRUE(loaded(page));
  ASSERT_EQ(page->hotCases()->cardCount(), 3);
  EXPECT_EQ(page->hotCases()->card(0)->size(),
            QSize(suRounded(HotCaseStrip::kCardWidth * 1.2), suRounded(HotCaseStrip::kCardHeight * 1.2)));
  // The third card is used because its settings name model "m2", which the page would not choose
  // by itself.
  static_cast<QAbstractButton*>(page->hotCases()->card(2))->click();
  auto* sheet = openSheet<HotCaseSheet>();
  ASSERT_NE(sheet, nullptr);
  sheet->makeSame();
  SoraGeneratorState& s = page->formLogic()->form();
  // The prompt starts with the third example's own name, which shows that the tapped card's data
  // came back and not that of another card.
  ASSERT_TRUE(settleUntil([&] { return page->prompt()->box()->toPlainText().startsWith("示例3"); }));
  EXPECT_EQ(s.selectedModel.get().model_id, "m2");
  EXPECT_EQ(s.postData->duration.value_or(""), "5");
}

TEST_F(TemplatePageTest, TheExamplesPageAndAHotCaseWithoutReusableSettings) {
  auto* page = openPage<AiVideoImageAiDaihuoPage>("sora_daihuo");
  ASSERT_TRUE(loaded(page));
  SoraGeneratorState& s = page->formLogic()->form();
  // The examples action pushes "/inspireList" with the module; its renew_data text fills the
  // form, a result without one changes nothing.
  struct Case {
    // The two results without usable data come first, while the box is still empty. The last case
    // is the one that fills the form.
    const char* name;
    QVariant result;
    QString prompt;
  } cases[] = {
      {"no renew_data", QVariantMap{{"other", 1}}, ""},
      {"renew_data that is no JSON map", QVariantMap{{"renew_data", "[1,2]"}}, ""},
      {"an example", QVariantMap{{"renew_data", R"({"prompt":"示例返回的描述","model_id":"m1","duration":"10"})"}},
       "示例返回的描述"},
  };
  for (const Case& c : cases) {
    // The list of opened routes is cleared for each case, so exactly one entry means one push for
    // one call.
    opened.clear();
    LogCapture logs;
    page->openExamples();
    ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/inspireList") && !router->isTransitioning(); }))
        << c.name;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().args.value("module_info").value<ModuleInfo>().type, "sora_daihuo");
    // Going back with a result hands it to the page that pushed the route, just as choosing an
    // example there would.
    router->back(c.result);
    ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); })) << c.name;
    // Handled once it is logged; a filled form once its prompt is in the box.
    ASSERT_TRUE(settleUntil([&] {
      return logs.contains(QStringLiteral("示例返回: ")) && page->prompt()->box()->toPlainText() == c.prompt;
    })) << c.name;
  }
  // The renewed duration replaces the default of 5, so more than the prompt was taken from the
  // example.
  EXPECT_EQ(s.postData->duration.value_or(""), "10");

  // A hot case whose params are no JSON object: the sheet gives nothing back, the form stays.
  s.hotCases.first().params = QStringLiteral("[\"not\", \"an object\"]");
  page->openHotCase(0);
  auto* sheet = openSheet<HotCaseSheet>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->settings().has_value());
  sheet->makeSame();
  // Waits until the sheet is gone, so that anything it might have given back has had its chance to
  // reach the form before the prompt is checked.
  ASSERT_TRUE(settleUntil([&] { return !router->isTransitioning() && !openSheetNow<HotCaseSheet>(); }));
  EXPECT_EQ(page->prompt()->box()->toPlainText(), "示例返回的描述");
}

TEST_F(TemplatePageTest, ThePictureSlotsThreeLooks) {
  auto* page = openPage<AiVideoImageAiDaihuoPage>("sora_daihuo");
  ASSERT_TRUE(loaded(page));
  SoraGeneratorState& s = page->formLogic()->form();
  SoraPictureBox* slot = page->pictureSlot();
  EXPECT_EQ(slot->look(), SoraPictureBox::Look::empty);
  EXPECT_TRUE(slot->removeButton()->isHidden());
  EXPECT_EQ(slot->height(), suRounded(432));
  // The margin is rounded first and then taken off twice. Rounding the doubled margin instead
  // could differ by a pixel.
  EXPECT_EQ(slot->width(), page->list()->viewport()->width() - 2 * suRounded(45));
  // The look is read right after each change with no wait in between, so the slot must follow the
  // state synchronously.
  s.imageDownloading.set(true);
  EXPECT_EQ(slot->look(), SoraPictureBox::Look::loading);
  s.imageDownloading.set(false);
  PickedImage picture;
  // A real file with the stated size is needed, because the last part of the test checks what
  // happens to it on disk.
  picture.path = ownPicture(600, 800);
  picture.image_width = 600;
  picture.image_height = 800;
  page->formLogic()->acceptPickedImage(picture);
  EXPECT_EQ(slot->look(), SoraPictureBox::Look::picture);
  ASSERT_FALSE(slot->removeButton()->isHidden());
  slot->removeButton()->click();
  EXPECT_EQ(slot->look(), SoraPictureBox::Look::empty);
  EXPECT_FALSE(QFileInfo::exists(picture.path)) << "the page's own file is deleted";
  EXPECT_TRUE(s.postData->image_url.isEmpty());
}

TEST_F(TemplatePageTest, TimeFromThePushToAUsableForm) {
  // Tells against the fake clock, on which the start wait would never run out by itself.
  clock.reset();  // the real clock: the 200 ms start wait is part of the time
  realPages = [](const QString& route, const RouteArgs& a) -> Page* {
    return route == QLatin1String("/aiVideoImageAiDaihuo") ? new AiVideoImageAiDaihuoPage(a) : nullptr;
  };
  QElapsedTimer timer;
  timer.start();
  router->toNamed(QStringLiteral("/aiVideoImageAiDaihuo"),
                  {{"module_info", QVariant::fromValue(templateModule("sora_daihuo"))}});
  // The router has the page on top as soon as toNamed() returns, although its form is not loaded
  // yet.
  auto* page = dynamic_cast<AiVideoImageAiDaihuoPage*>(router->top().widget);
  ASSERT_NE(page, nullptr);
  // The shown cost is the last link in the chain: it needs the configuration, a chosen model and
  // the answered cost.
  ASSERT_TRUE(pumpUntil([&] { return page->createButton()->costShown(); }, 5000));
  const qint64 ms = timer.elapsed();
  std::printf("[ speed ] /aiVideoImageAiDaihuo push to configuration, first model and cost: %lld ms\n",
              static_cast<long long>(ms));
#ifdef NDEBUG
  // Checked in release builds only, as an unoptimised build is slower for reasons that have
  // nothing to do with the page. Of the 350 ms, 200 are the start wait, which leaves 150 for
  // everything else.
  EXPECT_LT(ms, 350);
#endif
}
