// The painting home and its tabs on screen: which tab gets the renew data, make-the-same
// into the other tab, the hand-over to the detail page, the size-tile shapes, the prompt
// box's typing rules, the time to a usable form, and pictures of both tabs.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <cstdio>

#include "app/core/event_bus.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/features/painting/paint_create_logic.h"
#include "app/features/painting/paint_create_page.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/features/painting/paint_image2image_logic.h"
#include "app/features/painting/paint_image2image_page.h"
#include "app/features/painting/paint_text2image_logic.h"
#include "app/features/painting/paint_text2image_page.h"
#include "app/paint/colors.h"
#include "app/shell/keyboard_hook.h"
#include "app/state/events.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/forms/create_button.h"
#include "tests/painting_create/paint_fixture.h"

namespace {

// Builds the module argument for tests that exercise the painting page from opening to submission
// against a local back end. The tests push the route, wait for the tab's form state to load, act
// through the widgets or the tab's logic, and then compare state, widgets, route stack and request
// counts. Tabs are built when first shown, so a tab's pointer is checked after the switch that
// creates it. Two plain tests cover the size shape and prompt filter functions without a page.
// Theme, wide layout and keyboard inset are set outside the page and affect what it shows.
ModuleInfo titledModuleOf(const char* type) {
  ModuleInfo m;
  m.type = QString::fromLatin1(type);
  m.title = QStringLiteral("AI绘画");
  return m;
}

class PaintPageTest : public PaintFixture {
 protected:
  // Gives null when the top route is not the painting page, so a failed push shows up at the
  // caller's check.
  AiPaintCreatePage* push(const RouteArgs& args) {
    router->toNamed(QStringLiteral("/paintCreate"), args);
    settle(32);
    return dynamic_cast<AiPaintCreatePage*>(router->top().widget);
  }
  // The tab's configuration, cost and hot cases have arrived.
  bool loaded(PaintFormState& s) {
    return settleUntil([&] {
      return !s.selectedModel.get().model.isEmpty() && s.credits.credits > 0 && !s.hotCases.isEmpty();
    });
  }
};

TEST_F(PaintPageTest, AnImageModuleOpensTheImageTabFirstAndOnlyItGetsTheRenewData) {
  // The renew data names a size and a model that must survive the configuration's arrival: the
  // checks run after loading, when a default choice could have replaced them.
  QJsonObject renew{{"prompt", "换成油画"}, {"size_id", "2"}, {"model", "model_flux"}, {"image_url", ""}};
  AiPaintCreatePage* page = push({{"module_info", QVariant::fromValue(titledModuleOf("image2image"))},
                                  {"renew_data", QVariant(renew)}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->initialTab(), 1);
  EXPECT_EQ(page->tabBar()->index(), 1);
  ASSERT_TRUE(page->imageTab());
  EXPECT_FALSE(page->textTab()) << "the other tab is built when first shown";
  auto& s = page->imageTab()->logic()->state;
  ASSERT_TRUE(loaded(s));
  EXPECT_EQ(s.moduleInfo->type, "image2image");
  EXPECT_EQ(s.moduleInfo->title, "AI绘画");
  EXPECT_EQ(s.postData.prompt, "换成油画");
  EXPECT_EQ(s.selectedModel.get().model, "model_flux");
  EXPECT_EQ(s.selectedSize.get().size_id, "2");

  // Make-the-same of a text-to-image example while the image tab shows.
  QJsonObject example{{"prompt", "霓虹城市"}, {"style_id", "art3"}, {"size_id", "4"}, {"model", "model_sd"}};
  // Here the renew data travels as JSON text, while the route above carried it as a JSON object;
  // the page has to accept both.
  const QString text = QString::fromUtf8(QJsonDocument(example).toJson(QJsonDocument::Compact));
  page->applyExampleResult(QVariantMap{{"renew_data", text}}, page->moduleForTab(0));
  EXPECT_EQ(page->tabBar()->index(), 0);
  ASSERT_TRUE(page->textTab());
  auto& t = page->textTab()->logic()->state;
  ASSERT_TRUE(loaded(t));
  EXPECT_EQ(t.moduleInfo->type, "text2image");
  EXPECT_EQ(t.postData.prompt, "霓虹城市");
  // The style has to select its group too: art3 belongs to the third one, so the group tabs stand
  // at index 2 as well as the style itself being chosen.
  EXPECT_EQ(t.styleTabs->index(), 2);
  EXPECT_EQ(t.selectedStyle.get().style_id, "art3");
  EXPECT_EQ(t.selectedSize.get().size_id, "4");

  // A result without renew data changes nothing.
  page->applyExampleResult(QVariantMap{{"other", 1}}, page->moduleForTab(1));
  EXPECT_EQ(page->tabBar()->index(), 0);
  // Renew data painting cannot read leaves the form as it was.
  for (const char* bad : {"{oops", "[1,2]", R"({"prompt":5})", ""}) {
    // The cases include broken JSON, an array where an object is expected, and a prompt of the
    // wrong type. Each is tried against the shown tab and the other one.
    page->applyExampleResult(QVariantMap{{"renew_data", QString::fromUtf8(bad)}}, page->moduleForTab(0));
    EXPECT_EQ(t.postData.prompt, "霓虹城市") << bad;
    EXPECT_EQ(t.selectedSize.get().size_id, "4") << bad;
    // Nor does an image example that cannot be read switch to the image tab.
    page->applyExampleResult(QVariantMap{{"renew_data", QString::fromUtf8(bad)}}, page->moduleForTab(1));
    EXPECT_EQ(page->tabBar()->index(), 0) << bad;
  }
  // The counterpart to the loop: the same call with readable data does switch, so the checks above
  // do not pass merely because switching never works.
  page->applyExampleResult(QVariantMap{{"renew_data", R"({"prompt":"水彩"})"}}, page->moduleForTab(1));
  EXPECT_EQ(page->tabBar()->index(), 1) << "a record that reads switches";
}

TEST_F(PaintPageTest, WithoutAModuleEachTabGetsItsOwnType) {
  AiPaintCreatePage* page = push({});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->moduleForTab(0).type, "text2image");
  EXPECT_EQ(page->moduleForTab(1).type, "image2image");
  // With no module in the route arguments, the page still supplies a tool id, "0", along with the
  // tab's type.
  EXPECT_EQ(page->moduleForTab(1).tool_id, "0");
  ASSERT_TRUE(loaded(page->textTab()->logic()->state));
  page->tabBar()->tapTab(1);
  settle(32);
  ASSERT_TRUE(page->imageTab());
  ASSERT_TRUE(loaded(page->imageTab()->logic()->state));
  // Building and showing the image tab must ask for its configuration once, not once for each
  // step.
  EXPECT_EQ(backend.requestCount("/draw/image2imageConfig"), 1u);
}

TEST_F(PaintPageTest, ACreatedPaintingLeavesForItsDetailPage) {
  AiPaintCreatePage* page = push({{"module_info", QVariant::fromValue(titledModuleOf("text2image"))}});
  auto* tab = page->textTab();
  ASSERT_TRUE(loaded(tab->logic()->state));
  tab->logic()->setPromptText(QStringLiteral("雪山"));
  CreateButton* button = tab->createButton();
  EXPECT_TRUE(button->costShown());
  EXPECT_TRUE(button->isTapEnabled());
  // Two taps with no event processing in between act like a quick double click. The second must be
  // dropped, which the count of one submit request at the end confirms.
  button->tap();
  button->tap();
  ASSERT_TRUE(waitAnswered("/draw/text2imageSubmit", 1));
  // The answer's arrival and the change of route are separate steps, so both are waited for. This
  // result is not checked because the next line reports the actual route name on failure.
  settleUntil([&] { return router->currentRouteName() == "/paintDetail"; });
  EXPECT_EQ(router->currentRouteName(), "/paintDetail");
  // The form is gone from the stack, not covered by the detail page, so going back does not return
  // to a form already submitted.
  EXPECT_FALSE(router->stackNames().contains("/paintCreate"));
  const PaintWorksInfo work = router->currentArgs().value("artinfo").value<PaintWorksInfo>();
  EXPECT_EQ(work.works_id, "9001");
  EXPECT_EQ(work.status, "0");
  EXPECT_EQ(router->currentArgs().value("from").toString(), "create");
  EXPECT_EQ(backend.requestCount("/draw/text2imageSubmit"), 1u);
}

TEST(PaintSizeShape, FollowsTheProportion) {
  struct Row {
    const char* proportion;
    double w, h;
  };
  // The shorter side is fixed and the longer follows the ratio: 4:3 gives 40 * 4 / 3 = 53.33 by
  // 40, and 21:9 gives 32 * 21 / 9 = 74.67 by 32. Equal sides give 50 by 50, which is also the
  // answer for text that is no ratio and for 0:0, where a division would have no result.
  const Row rows[] = {{"1:1", 50, 50},      {"4:3", 53.33, 40},  {"3:4", 40, 53.33},
                      {"16:9", 56.89, 32},  {"9:16", 32, 56.89}, {"2:3", 40, 60},
                      {"3:2", 60, 40},      {"21:9", 74.67, 32}, {"free", 50, 50},
                      {"0:0", 50, 50}};
  for (const Row& r : rows) {
    const QSizeF s = paintSizeShape(QString::fromLatin1(r.proportion));
    // The rows are rounded to two decimals, hence the tolerance.
    EXPECT_NEAR(s.width(), r.w, 0.01) << r.proportion;
    EXPECT_NEAR(s.height(), r.h, 0.01) << r.proportion;
  }
}

TEST(PaintPromptFilter, RemovesLineFeedsAndStopsTypingAt200) {
  const QString s250(250, QLatin1Char('a'));
  const QString s260(260, QLatin1Char('b'));
  struct Row {
    const char* name;
    QString before, typed, expected;
  };
  // The result depends on the text before the edit as well as the new one. Going from 200 to 201
  // characters is refused, but going from 260 to 259 is kept although it is still over 200;
  // otherwise deleting one character from a long text would lose 60.
  const Row rows[] = {
      {"line feeds are removed", "", "a\nb\nc", "abc"},
      {"a paste is cut to 200", "", s250, s250.left(200)},
      {"200 stays", "", s250.left(200), s250.left(200)},
      {"typing past 200 is refused", s250.left(200), s250.left(201), s250.left(200)},
      {"deleting from a longer text keeps it", s260, s260.left(259), s260.left(259)},
  };
  for (const Row& r : rows) EXPECT_EQ(filterPromptInput(r.before, r.typed), r.expected) << r.name;
}

TEST_F(PaintPageTest, ThePromptBoxFiltersTypingButNotTheControllersText) {
  AiPaintCreatePage* page = push({{"module_info", QVariant::fromValue(titledModuleOf("text2image"))}});
  auto* tab = page->textTab();
  ASSERT_TRUE(loaded(tab->logic()->state));
  QPlainTextEdit* box = tab->prompt()->box();
  // Inserting into the box itself takes the path of typed text, so the filter runs and the
  // filtered text, six characters, reaches both the form state and the counter.
  box->insertPlainText(QStringLiteral("第一行\n第二行"));
  EXPECT_EQ(box->toPlainText(), "第一行第二行");
  EXPECT_EQ(tab->logic()->state.postData.prompt, "第一行第二行");
  EXPECT_EQ(tab->prompt()->counter()->text(), "6/400");
  box->clear();
  box->insertPlainText(QString(250, QLatin1Char('x')));
  EXPECT_EQ(box->toPlainText().size(), 200);
  // Text set by the logic skips the typing limit of 200, so all 260 characters stay; the counter
  // shows them against its own figure of 400.
  tab->logic()->setPromptText(QString(260, QLatin1Char('y')));
  EXPECT_EQ(box->toPlainText().size(), 260);
  EXPECT_EQ(tab->prompt()->counter()->text(), "260/400");
  // Clearing has to reach the form state as well as the box: without a prompt, canSubmit must be
  // false again.
  tab->prompt()->clearButton()->click();
  EXPECT_EQ(box->toPlainText(), "");
  EXPECT_EQ(tab->prompt()->counter()->text(), "0/400");
  EXPECT_FALSE(tab->logic()->state.canSubmit.get());
  // A ready prompt goes into the box 10 ms after the tap.
  ASSERT_FALSE(tab->prompt()->chips().isEmpty());
  tab->prompt()->chips().first()->click();
  EXPECT_EQ(box->toPlainText(), "");
  // The box is still empty straight after the click, and 16 ms is enough to pass the 10 ms delay.
  settle(16);
  EXPECT_EQ(box->toPlainText(), tab->logic()->state.promptExamples.first().prompt);
}

TEST_F(PaintPageTest, TimeFromThePushToAUsableForm) {
  // This has to come before the push, so that the page's timers run on real time from the start.
  clock.reset();  // the real clock: the tab's 200 ms start wait is part of the time
  QElapsedTimer timer;
  timer.start();
  router->toNamed(QStringLiteral("/paintCreate"),
                  {{"module_info", QVariant::fromValue(titledModuleOf("text2image"))}});
  auto* page = dynamic_cast<AiPaintCreatePage*>(router->top().widget);
  ASSERT_TRUE(page && page->textTab());
  auto& s = page->textTab()->logic()->state;
  // Both values must be present before the time is taken, since a form with only one of them is
  // not yet usable.
  ASSERT_TRUE(pumpUntil([&] {
    return !s.selectedSize.get().size_id.isEmpty() && !s.selectedModel.get().model.isEmpty();
  }, 5000));
  const qint64 ms = timer.elapsed();
  std::printf("[ speed ] /paintCreate push to configuration applied (first size and model): %lld ms\n",
              static_cast<long long>(ms));
#ifdef NDEBUG
  // The limit is checked only in builds with NDEBUG defined; other builds just print the time.
  EXPECT_LT(ms, 300);
#endif
  pumpFor(100);
}

TEST_F(PaintPageTest, PicturesOfBothTabsInTheWideLayout) {
  // Set before the push, so the page is built wide from the start, and switched back at the end
  // because the setting outlives the page.
  useWideLayout(true);
  window->show();
  AiPaintCreatePage* page = push({{"module_info", QVariant::fromValue(titledModuleOf("text2image"))}});
  auto* text = page->textTab();
  ASSERT_TRUE(loaded(text->logic()->state));
  // Loading pictures needs real time, which pumpFor gives; settle then lets the page's own timers
  // act on what arrived.
  pumpFor(300);  // covers arrive
  settle(100);
  // Twelve tiles in ten columns make two rows, so the picture also shows how an incomplete row is
  // laid out.
  EXPECT_EQ(text->styles()->columns(), 10);
  EXPECT_EQ(text->styles()->tiles().size(), 12);
  EXPECT_TRUE(text->styles()->isVisible());
  EXPECT_TRUE(text->models()->isVisible());
  std::printf("text tab: %s\n", grabTo(window.get(), "text2image_tab.png").toStdString().c_str());
  std::printf("text tab styles: %s\n", grabTo(text->styles(), "text2image_styles.png").toStdString().c_str());

  page->tabBar()->tapTab(1);
  settle(32);
  auto* image = page->imageTab();
  ASSERT_TRUE(image);
  ASSERT_TRUE(loaded(image->logic()->state));
  Task<> picked = image->logic()->setPickedPicture(jpegOfSize(900, 600));
  // The picture is taken in asynchronously, so the upload box is checked only after the task has
  // finished and the page has settled.
  ASSERT_TRUE(pumpUntil([&] { return picked.isDone(); }));
  pumpFor(200);
  settle(50);
  EXPECT_EQ(image->uploadBox()->shown(), PaintUploadBox::Shown::picture);
  std::printf("image tab: %s\n", grabTo(window.get(), "image2image_tab.png").toStdString().c_str());
  // Removing the picture must undo both of its effects: the box returns to its empty state and the
  // create button stops taking taps.
  image->uploadBox()->removeButton()->click();
  EXPECT_EQ(image->uploadBox()->shown(), PaintUploadBox::Shown::empty);
  EXPECT_FALSE(image->createButton()->isTapEnabled());
  useWideLayout(false);
}

}  // namespace

namespace {

TEST_F(PaintPageTest, TheTypeBarTakesTheDarkColoursOnAThemeChange) {
  AiPaintCreatePage* page = push({});
  page->resize(1000, 700);
  TypeTabBar* bar = page->tabBar();
  // Each call grabs the bar afresh, so the second reading shows the colours after the theme
  // change.
  auto backgroundAt = [&] {
    const QImage shot = bar->grab().toImage();
    // Inside the unselected (right) half, below the raised tab's curve.
    return shot.pixelColor(shot.width() * 3 / 4, shot.height() - 4).rgb();
  };
  EXPECT_EQ(backgroundAt(), QColor(238, 238, 238).rgb());
  setDarkTheme(true);
  // No settling follows, so the bar has to take its new colours while the event is handled or when
  // it is next drawn.
  appEventBus().fire(ThemeModeEvent{});
  EXPECT_EQ(backgroundAt(), QColor(44, 44, 44).rgb());
}

}  // namespace

namespace {

TEST_F(PaintPageTest, AClosingKeyboardTakesTheFocusFromThePromptAndKeepsTheText) {
  window->show();
  AiPaintCreatePage* page = push({});
  auto* tab = page->textTab();
  ASSERT_TRUE(loaded(tab->logic()->state));
  QPlainTextEdit* box = tab->prompt()->box();
  window->activateWindow();
  // Qt gives keyboard focus only within the active window, so the window is made active before the
  // box asks for focus.
  QApplication::setActiveWindow(window.get());
  box->setFocus();
  pumpFor(20);
  box->insertPlainText(QStringLiteral("湖泊"));
  EXPECT_TRUE(tab->logic()->state.promptFocus.get());
  // It is the fall from 300 to 0 that counts as closing. Settling in between lets the open state
  // be seen first; without it the two changes could pass as none.
  setKeyboardInset(300);
  settle(50);
  setKeyboardInset(0);
  settle(50);
  EXPECT_FALSE(tab->logic()->state.promptFocus.get());
  EXPECT_FALSE(box->hasFocus());
  EXPECT_EQ(box->toPlainText(), "湖泊");
}

}  // namespace

namespace {

TEST_F(PaintPageTest, SubmitAnswersWithoutAWorkOrWithALoginPrompt) {
  AiPaintCreatePage* page = push({{"module_info", QVariant::fromValue(titledModuleOf("text2image"))}});
  auto* tab = page->textTab();
  ASSERT_TRUE(loaded(tab->logic()->state));
  tab->logic()->setPromptText(QStringLiteral("雪山"));

  // The login prompt: the cost is asked again, the page stays.
  backend.on("/draw/text2imageSubmit", [](const localbackend::Request&) {
    return localbackend::Reply::failure(11002, "请先登录");
  });
  // The page has already asked for the cost while loading, so the wait below must look for one
  // request more than this count, not for the first.
  const size_t costs = backend.requestCount("/credits/check");
  tab->logic()->submit();
  ASSERT_TRUE(waitAnswered("/draw/text2imageSubmit", 1));
  ASSERT_TRUE(waitAnswered("/credits/check", costs + 1));
  settle(50);
  // The failed submit must leave the form usable, because the second half submits from the same
  // page with the same prompt.
  EXPECT_EQ(router->currentRouteName(), "/paintCreate");

  // A success without a work id closes the page without opening the detail.
  backend.on("/draw/text2imageSubmit", [](const localbackend::Request&) {
    return localbackend::Reply::ok(QJsonObject());
  });
  tab->logic()->submit();
  // The request count runs on from the first half, so the second submit is number 2. It also shows
  // that a failed submit does not block the next one.
  ASSERT_TRUE(waitAnswered("/draw/text2imageSubmit", 2));
  // With no work to show, the page is popped and the home route beneath it comes up.
  settleUntil([&] { return router->currentRouteName() == "/home"; }, 3000);
  EXPECT_EQ(router->currentRouteName(), "/home");
  EXPECT_FALSE(router->stackNames().contains("/paintDetail"));
}

}  // namespace
