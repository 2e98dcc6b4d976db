// The short-drama page with its two tabs and the text-to-video page with its controller,
// against the local back end.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "app/core/event_bus.h"
#include "app/core/registry.h"
#include "app/features/generators/controllers/ai_video_text_ai_video_logic.h"
#include "app/features/generators/pages/ai_video_duanju_pages.h"
#include "app/features/generators/pages/ai_video_text_ai_video_page.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/state/shell_state.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/code_pager.h"
#include "tests/backend/sora_studio.h"
#include "tests/generators/generator_fixture.h"

using localbackend::Reply;
using localbackend::Request;
using localbackend::SoraStudio;

namespace {

// Only the type varies between callers. The fixed title, from and tool_id let DramaStartTable
// build the same module again and compare what each tab received.
ModuleInfo dramaModule(const QString& type) {
  ModuleInfo m;
  m.type = type;
  m.title = QStringLiteral("AI短剧");
  m.from = QStringLiteral("create");
  m.tool_id = QStringLiteral("7");
  return m;
}

// Examples come back as JSON text under renew_data, whereas the route argument of the same name
// holds a QJsonObject. Tests that imitate a returned example need this form.
QString exampleText(const QJsonObject& renew) {
  return QString::fromUtf8(QJsonDocument(renew).toJson(QJsonDocument::Compact));
}

}  // namespace

// Tests either drive a bare controller from textLogic() or put a whole page in the fixture's
// window. Both work against the backend's handlers, and waiting goes through finish, settleUntil
// or pumpUntil, because replies arrive asynchronously.
class DramaTextTest : public GeneratorFixture {
 protected:
  // Pages go before the base fixture is torn down, while the window they were built on and the
  // backend still exist. A page that a test has already deleted has turned its QPointer null, and
  // deleting null does nothing.
  void TearDown() override {
    for (const QPointer<QWidget>& p : pages_) delete p.data();
    pages_.clear();
    GeneratorFixture::TearDown();
  }
  // Sizes the page to the window before showing it, so visibility, scrolling and pixel checks see
  // a real layout, and records it for TearDown.
  template <class P>
  P* place(P* p) {
    p->setGeometry(window->rect());
    p->show();
    pages_.append(p);
    return p;
  }
  // A nullopt type leaves module_info out of the arguments altogether, which is not the same as
  // passing a module with an empty type. DramaStartTable covers that case.
  AiVideoDuanjuPage* openDrama(std::optional<QString> type, std::optional<QJsonObject> renew = std::nullopt) {
    RouteArgs args;
    if (type) args.insert(QStringLiteral("module_info"), QVariant::fromValue(dramaModule(*type)));
    if (renew) args.insert(QStringLiteral("renew_data"), QVariant::fromValue(*renew));
    return place(new AiVideoDuanjuPage(args, window.get()));
  }
  AiVideoTextAiVideoPage* openText(std::optional<QJsonObject> renew = std::nullopt) {
    RouteArgs args;
    args.insert(QStringLiteral("module_info"), QVariant::fromValue(dramaModule(QStringLiteral("sora_text2video"))));
    if (renew) args.insert(QStringLiteral("renew_data"), QVariant::fromValue(*renew));
    return place(new AiVideoTextAiVideoPage(args, window.get()));
  }
  // The handler owns a copy of the config, since it answers requests long after this call has
  // returned. Calling this again before a fetch changes what the next controller or page receives.
  void answerText(QJsonValue config) {
    backend.on("/tweetSora/text2videoConfig", [config](const Request&) { return Reply::ok(config); });
  }
  // A controller without a page. The module type must be set: startPage closes the page when it is
  // missing, and the credits type is expected to begin with it.
  std::shared_ptr<AiVideoTextAiVideoLogic> textLogic() {
    auto l = std::make_shared<AiVideoTextAiVideoLogic>();
    ModuleInfo m;
    m.type = QStringLiteral("sora_text2video");
    l->state.moduleInfo = m;
    return l;
  }
  // Waits for the config, then for a selected model if there are any to select, then for a cost
  // request. The count runs from the last clearRequests, so requests by an earlier page in the
  // same test count too. An offered but empty model list sends no cost request of its own.
  bool textLoaded(const AiVideoTextAiVideoState& s) {
    return settleUntil([&] {
      return s.loaded && (!s.hasModels || s.models.isEmpty() || !s.selectedModel.get().model_id.isEmpty()) &&
             backend.requestCount("/credits/check") > 0;
    });
  }
  static bool tabLoaded(SoraFormPage* tab) { return tab->formLogic()->form().loaded; }

  // QPointer rather than a raw pointer, because some tests delete their page inside a loop and
  // TearDown must not delete it twice.
  QList<QPointer<QWidget>> pages_;
};

// prompt and model_id are written even when empty, while the other arguments are optionals that
// appear only when engaged. Here resolution and aspect_ratio were never set, so the object has
// four keys.
TEST_F(DramaTextTest, TextPostDataWritesArgumentsOnlyWhenSet) {
  SoraTextPostData p;
  p.prompt = QStringLiteral("海");
  p.duration = QStringLiteral("5");
  // Assigning a null QString still engages the optional, so sound is written as an empty string
  // and survives the round trip.
  p.sound = QString();  // set, though empty
  const QJsonObject o = p.toJson();
  EXPECT_EQ(o, (QJsonObject{{"prompt", "海"}, {"model_id", ""}, {"duration", "5"}, {"sound", ""}}));
  EXPECT_EQ(SoraTextPostData::fromJson(o), p);
  const SoraTextPostData bare = SoraTextPostData::fromJson(QJsonObject{});
  EXPECT_TRUE(bare.prompt.isEmpty() && bare.model_id.isEmpty());
  EXPECT_FALSE(bare.sound || bare.duration || bare.resolution || bare.aspect_ratio);
  // A number where text is expected throws instead of being converted or ignored.
  EXPECT_THROW(SoraTextPostData::fromJson(QJsonObject{{"sound", 1}}), std::exception);
  EXPECT_EQ(SoraTextPostData::fromCommon(p.toCommon()), p);
}

// The placeholder has three outcomes: the config's own text, a built-in text when config is an
// object without one, and empty when there is no config object. The limit stays 500 if text_length
// is absent or not an object, but an object lacking max gives 0. Odd shapes must not make the
// fetch fail.
TEST_F(DramaTextTest, TextConfigurationTable) {
  struct Case {
    const char* name;
    QJsonValue config;
    QString placeholder;
    int max;
    bool hasModels;
  };
  const QJsonObject two = SoraStudio::textToVideoConfig(2);
  const QList<Case> cases{
      {"two models", two, QStringLiteral("描述你想看到的画面"), 500, true},
      {"no gen_models", SoraStudio::textToVideoConfig(0), QStringLiteral("描述你想看到的画面"), 500, false},
      {"no config", QJsonObject{{"prompt", QJsonArray{}}}, QString(), 500, false},
      {"text_length without max", QJsonObject{{"config", QJsonObject{{"text_length", QJsonObject{{"min", 2}}}}}},
       QStringLiteral("可通过画面描述辅助视频生成，描述文案以短句、短语为佳"), 0, false},
      {"config a list, prompt an object", QJsonObject{{"config", QJsonArray{1}}, {"prompt", QJsonObject{{"a", 1}}}},
       QString(), 500, false},
      {"text_length a list", QJsonObject{{"config", QJsonObject{{"text_length", QJsonArray{1, 2}}}}},
       QStringLiteral("可通过画面描述辅助视频生成，描述文案以短句、短语为佳"), 500, false},
      {"data a list", QJsonArray{1, 2}, QString(), 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row expects exactly one cost request, so those of the row before must not be counted.
    backend.clearRequests();
    answerText(c.config);
    auto l = textLogic();
    finish(l->fetchConfig());
    EXPECT_EQ(l->state.placeholder, c.placeholder);
    EXPECT_EQ(l->state.promptLimit.max, c.max);
    EXPECT_EQ(l->state.hasModels, c.hasModels);
    const auto checks = backend.requestsTo("/credits/check");
    ASSERT_EQ(checks.size(), 1u);
    if (!c.hasModels) {
      EXPECT_EQ(checks[0].bodyObject().value("credits_type").toString(), "sora_text2video_credits");
    } else {
      // With models, the selected model's id goes into the credits type: t1 turns
      // sora_text2video_credits into sora_text2video_t1_credits. The first model is chosen without
      // any action by the user.
      EXPECT_EQ(checks[0].bodyObject().value("credits_type").toString(), "sora_text2video_t1_credits");
      EXPECT_EQ(l->state.promptExamples.size(), 2);
      EXPECT_EQ(l->state.postData->model_id, "t1");
    }
  }
}

// The limit of 500 is inclusive and counts UTF-16 units, as QString::size does. The emoji takes
// two units, so 499 letters plus one emoji make 501 and disable the button, although a reader sees
// 500 characters.
TEST_F(DramaTextTest, TextFormCheck) {
  answerText(SoraStudio::textToVideoConfig(0));
  auto l = textLogic();
  finish(l->fetchConfig());
  struct Case {
    QString prompt;
    bool enabled;
  };
  const QList<Case> cases{{QStringLiteral("a"), true},
                          {QString(500, QLatin1Char('x')), true},
                          {QString(501, QLatin1Char('x')), false},
                          {QString(), false},
                          {QString(499, QLatin1Char('x')) + QString::fromUtf8("😀"), false}};
  for (const Case& c : cases) {
    l->setPrompt(c.prompt);
    EXPECT_EQ(l->state.submitEnabled.get(), c.enabled) << c.prompt.size();
  }
  // Models offered but none chosen: disabled, and submit sends nothing.
  l->state.hasModels = true;
  // The state is edited directly here, which does not by itself refresh submitEnabled. The
  // setPrompt call that follows runs the check again, with a prompt that is valid, so the missing
  // model is the only reason for refusal.
  l->state.postData->model_id.clear();
  l->setPrompt(QStringLiteral("海边"));
  EXPECT_FALSE(l->state.submitEnabled.get());
  // submit makes the check itself and does not rely on the button being disabled.
  finish(l->submit());
  EXPECT_EQ(backend.requestCount("/tweetSora/text2videoSubmit"), 0u);
}

// An empty gen_models differs from an absent one. Absent means the form works without a model;
// empty means a model is required but none can be chosen, so the button stays disabled and there
// is no cost to ask for.
TEST_F(DramaTextTest, EmptyModelListLeavesTheButtonDisabled) {
  QJsonObject config = SoraStudio::textToVideoConfig(0);
  config.insert("gen_models", QJsonArray{});
  answerText(config);
  auto l = textLogic();
  finish(l->fetchConfig());
  l->setPrompt(QStringLiteral("海边"));
  EXPECT_TRUE(l->state.hasModels);
  EXPECT_FALSE(l->state.submitEnabled.get());
  EXPECT_EQ(backend.requestCount("/credits/check"), 0u);
}

TEST_F(DramaTextTest, StartPageLeavesAtOnceWithoutOverlayAndClosesWithoutModule) {
  auto l = textLogic();
  // Deliberately not wrapped in finish, so the test can see the config and hot-case requests both
  // pending at once, neither waiting for the other.
  l->startPage();
  // Both requests are under way before the clock moves.
  ASSERT_TRUE(pumpUntil([&] {
    return backend.requestCount("/tweetSora/text2videoConfig") == 1 && backend.requestCount("/tweet/hotCase") == 1;
  }, 10000));
  ASSERT_TRUE(textLoaded(l->state));
  EXPECT_EQ(loadingShown, 0);
  EXPECT_EQ(backend.requestCount("/tweet/toolModule"), 0u);

  backend.clearRequests();
  // Pushes a route first, so that closing has something to leave. A controller with no module then
  // returns to /home before sending any request.
  router->toNamed(QStringLiteral("/aiVideoTextAiVideo"));
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/aiVideoTextAiVideo"); }));
  auto bare = std::make_shared<AiVideoTextAiVideoLogic>();
  finish(bare->startPage());
  EXPECT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
  EXPECT_EQ(backend.requestCount(), 0u);
}

TEST_F(DramaTextTest, RenewalKeepsUnofferedArgumentsUntilSubmit) {
  auto l = textLogic();
  finish(l->fetchConfig());
  // Model t2 offers duration only; the sound and resolution stay until submit.
  SoraTextPostData renew;
  renew.prompt = QStringLiteral("雪夜的小镇");
  renew.model_id = QStringLiteral("t2");
  renew.sound = QStringLiteral("1");
  renew.resolution = QStringLiteral("1080p");
  finish(l->applyRenewData(renew));
  EXPECT_EQ(l->state.selectedModel.get().model_id, "t2");
  EXPECT_EQ(l->state.postData->sound, QStringLiteral("1"));
  // The renewal named no duration, yet the post data has one, because t2 offers that argument. At
  // submit the arguments t2 does not offer are dropped, so the body keeps the duration and loses
  // sound and resolution.
  EXPECT_EQ(l->state.postData->duration, QStringLiteral("5"));
  EXPECT_EQ(l->state.promptController.text, renew.prompt);
  finish(l->submit());
  ASSERT_EQ(backend.requestCount("/tweetSora/text2videoSubmit"), 1u);
  const QJsonObject body = backend.lastRequest("/tweetSora/text2videoSubmit")->bodyObject();
  EXPECT_EQ(body, (QJsonObject{{"prompt", "雪夜的小镇"}, {"model_id", "t2"}, {"duration", "5"}}));
  // A successful submit opens the detail page, and the navigation may finish after submit itself
  // has completed.
  EXPECT_TRUE(settleUntil([&] {
    return !opened.empty() && opened.back().route == QLatin1String("/aiVideoDetail");
  }));
  ASSERT_FALSE(minePageTabs.empty());

  // An unknown model takes the first one.
  renew.model_id = QStringLiteral("gone");
  // The prompt is still usable when the model has gone, so the renewal falls back to t1, the first
  // in the list, instead of being rejected.
  finish(l->applyRenewData(renew));
  EXPECT_EQ(l->state.selectedModel.get().model_id, "t1");
}

// Code 11002 is handled apart from other failures: its message is not shown as a toast. The
// submitting flag must still drop, or the form would stay busy after the refusal.
TEST_F(DramaTextTest, Code11002AsksNoCostAndShowsNoToast) {
  auto l = textLogic();
  finish(l->fetchConfig());
  l->setPrompt(QStringLiteral("海边日落"));
  backend.on("/tweetSora/text2videoSubmit", [](const Request&) { return Reply::failure(11002, "积分不足"); });
  // fetchConfig has already asked for the cost once. Clearing here makes the zero below speak for
  // the submit alone.
  backend.clearRequests();
  finish(l->submit());
  EXPECT_EQ(backend.requestCount("/tweetSora/text2videoSubmit"), 1u);
  EXPECT_EQ(backend.requestCount("/credits/check"), 0u);
  EXPECT_FALSE(toasts.contains(QStringLiteral("积分不足")));
  EXPECT_FALSE(l->isSubmitting());
}

TEST_F(DramaTextTest, TextExamplesReturned) {
  auto l = textLogic();
  finish(l->fetchConfig());
  l->setPrompt(QStringLiteral("原来的"));
  // A list closed without a choice, a map without renew_data and text that is not JSON must all
  // leave the user's own prompt in place.
  for (const QVariant& bad : {QVariant(), QVariant(QVariantMap{{"x", 1}}),
                              QVariant(QVariantMap{{"renew_data", QStringLiteral("{not json")}})}) {
    finish(l->onExamplesReturned(bad));
    EXPECT_EQ(l->state.postData->prompt, "原来的");
  }
  // The example carries a picture, but this form has no picture section, so image_url is dropped
  // while the prompt and model are taken over.
  finish(l->onExamplesReturned(QVariantMap{
      {"renew_data", exampleText(QJsonObject{{"prompt", "新的"}, {"model_id", "t2"}, {"image_url", "http://x/a.png"}})}}));
  EXPECT_TRUE(settleUntil([&] { return l->state.selectedModel.get().model_id == QLatin1String("t2"); }));
  EXPECT_EQ(l->state.postData->prompt, "新的");
  EXPECT_TRUE(l->state.postData->image_url.isEmpty());

  // The hot-case sheet's map goes through the family's reader: its picture is neither kept
  // nor fetched.
  backend.clearRequests();
  finish(l->setRenewData(SoraCommonPostData::fromJson(
      QJsonObject{{"prompt", "热门"}, {"model_id", "t1"}, {"image_url", "http://127.0.0.1:1/x.png"}})));
  EXPECT_EQ(l->state.postData->prompt, "热门");
  EXPECT_TRUE(l->state.postData->image_url.isEmpty());
  EXPECT_FALSE(l->state.imageDownloading.get());
  EXPECT_TRUE(l->state.pickedImage.get().path.isEmpty());
  EXPECT_EQ(l->state.selectedModel.get().model_id, "t1");
}

// Renew data given in the route must reach the widgets as well as the state: the prompt box is
// filled, the button is enabled and the panel shows the cells of t2, not those of the default t1.
TEST_F(DramaTextTest, TextRouteRenewDataFillsThePage) {
  auto* page = openText(QJsonObject{{"prompt", "雪夜"}, {"model_id", "t2"}, {"duration", "5"}});
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.selectedModel.get().model_id == QLatin1String("t2"); }));
  EXPECT_EQ(page->prompt()->box()->toPlainText(), "雪夜");
  EXPECT_TRUE(page->createButton()->isTapEnabled());
  EXPECT_EQ(page->argsPanel()->cellButtons().size(), 1) << "t2 offers the duration only";
}

// The picker appears only when there is a choice to make. A single model is selected silently and
// still brings its four argument cells.
TEST_F(DramaTextTest, TextPagePickerCounterAndRandom) {
  struct Case {
    int models;
    bool picker;
    int cells;
  };
  for (const Case& c : {Case{1, false, 4}, Case{2, true, 4}}) {
    SCOPED_TRACE(c.models);
    answerText(SoraStudio::textToVideoConfig(c.models));
    auto* page = openText();
    const AiVideoTextAiVideoState& s = page->logic()->state;
    ASSERT_TRUE(textLoaded(s));
    // The result is ignored on purpose: if the cells never arrive, the expectation below reports
    // the actual count.
    settleUntil([&] { return page->argsPanel()->cellButtons().size() == c.cells; }, 3000);
    EXPECT_EQ(page->models()->isVisible(), c.picker);
    EXPECT_EQ(page->argsPanel()->cellButtons().size(), c.cells);
    EXPECT_EQ(s.selectedModel.get().model_id, "t1");
    EXPECT_EQ(page->pictureSection(), nullptr);
    EXPECT_FALSE(page->prompt()->aiWritingButton()->isVisible());
    delete page;
  }
  answerText(QJsonObject{{"config", QJsonObject{}}, {"prompt", QJsonArray{}}});
  auto* page = openText();
  ASSERT_TRUE(textLoaded(page->logic()->state));
  page->logic()->setPrompt(QString::fromUtf8("a😀"));
  // The prompt was set through the controller, so the widget is rendered before its counter is
  // read. The counter uses UTF-16 units too: one for the letter and two for the emoji give 3.
  page->prompt()->render();
  EXPECT_TRUE(page->prompt()->counter()->text().startsWith(QStringLiteral("3/")));
  // The config's prompt list is empty, so there is no example to draw, and the tap must keep the
  // text instead of clearing it.
  page->prompt()->tapRandom();
  EXPECT_EQ(page->logic()->state.postData->prompt, QString::fromUtf8("a😀"));
  EXPECT_TRUE(page->createButton()->isTapEnabled());
}

// Only sora_dongmanduanju starts on tab 1; other types, or no module at all, start on tab 0. Renew
// data goes to the starting tab alone. Each tab replaces the route's type with its own, so
// sora_daihuo still gives sora_zhenrenduanju on the live tab, while title, from and tool_id are
// carried over.
TEST_F(DramaTextTest, DramaStartTable) {
  struct Case {
    std::optional<QString> type;
    int start;
  };
  const QJsonObject renew{{"prompt", "续写的故事"}, {"model_id", "m1"}};
  for (const Case& c : {Case{QStringLiteral("sora_dongmanduanju"), 1}, Case{QStringLiteral("sora_zhenrenduanju"), 0},
                        Case{QStringLiteral("sora_daihuo"), 0}, Case{std::nullopt, 0}}) {
    SCOPED_TRACE(c.type.value_or("none").toStdString());
    auto* page = openDrama(c.type, renew);
    EXPECT_EQ(page->startTab(), c.start);
    EXPECT_EQ(page->typeTabBar()->index(), c.start);
    EXPECT_EQ(page->pager()->shown(), c.start);
    // References into the tabs, not copies, so the checks after loading read the current state.
    // They dangle once the page is deleted at the end of the row.
    const SoraGeneratorState& live = page->liveTab()->formLogic()->form();
    const SoraGeneratorState& anime = page->animeTab()->formLogic()->form();
    EXPECT_EQ(bool(live.renewData), c.start == 0);
    EXPECT_EQ(bool(anime.renewData), c.start == 1);
    ASSERT_TRUE(live.moduleInfo && anime.moduleInfo);
    EXPECT_EQ(live.moduleInfo->type, "sora_zhenrenduanju");
    EXPECT_EQ(anime.moduleInfo->type, "sora_dongmanduanju");
    const ModuleInfo expected = c.type ? dramaModule(*c.type) : ModuleInfo::fromJson({});
    EXPECT_EQ(anime.moduleInfo->title, expected.title);
    EXPECT_EQ(anime.moduleInfo->tool_id, expected.tool_id);
    EXPECT_EQ(live.moduleInfo->from, expected.from);
    if (!c.type) {
      EXPECT_EQ(live.moduleInfo->tool_id, "0");
    }
    // Each tab loads on its own and the renewed one gets the prompt.
    ASSERT_TRUE(settleUntil([&] { return tabLoaded(page->liveTab()) && tabLoaded(page->animeTab()); }));
    const SoraGeneratorState& renewed = c.start == 1 ? anime : live;
    const SoraGeneratorState& other = c.start == 1 ? live : anime;
    EXPECT_EQ(renewed.postData->prompt, "续写的故事");
    EXPECT_TRUE(other.postData->prompt.isEmpty());
    delete page;
  }
}

// The tab is fixed when the list is opened, not when it returns. In the first row the list opens
// from tab 1, the page moves to tab 0, and the returned example both fills tab 1 and brings the
// page back to it.
TEST_F(DramaTextTest, DramaExamplesGoToTheTabOfTheirType) {
  auto* page = openDrama(QStringLiteral("sora_zhenrenduanju"));
  ASSERT_TRUE(settleUntil([&] { return tabLoaded(page->liveTab()) && tabLoaded(page->animeTab()); }));
  struct Case {
    int tab;
    const char* type;
  };
  for (const Case& c : {Case{1, "sora_dongmanduanju"}, Case{0, "sora_zhenrenduanju"}}) {
    page->onTabChanged(c.tab);
    // Without this, the second row would match the route opened by the first and go on too early.
    opened.clear();
    page->openExamples();
    ASSERT_TRUE(settleUntil([&] { return !opened.empty() && !router->isTransitioning(); }));
    EXPECT_EQ(opened.back().route, "/inspireList");
    EXPECT_EQ(opened.back().args.value("module_info").value<ModuleInfo>().type, c.type);
    EXPECT_EQ(opened.back().args.value("module_info").value<ModuleInfo>().title, "AI短剧");
    // Switch away, then the list returns an example of the tab it was opened on.
    page->onTabChanged(1 - c.tab);
    // The type doubles as the prompt, so the text found in a tab proves which row's example
    // reached it.
    router->back(QVariantMap{{"renew_data", exampleText(QJsonObject{{"prompt", QString::fromLatin1(c.type)}})}});
    // The two tabs have different classes, so one arm is cast to their common base to give the
    // conditional a single type.
    SoraFormPage* tab = c.tab == 0 ? static_cast<SoraFormPage*>(page->liveTab()) : page->animeTab();
    ASSERT_TRUE(settleUntil([&] { return tab->formLogic()->form().postData->prompt == QLatin1String(c.type); }));
    EXPECT_EQ(page->logic()->state.tabIndex.get(), c.tab);
    EXPECT_EQ(page->typeTabBar()->index(), c.tab);
  }
  // Nothing returned, no renew_data, or no JSON: nothing changes.
  const QString before = page->liveTab()->formLogic()->form().postData->prompt;
  for (const QVariant& bad : {QVariant(), QVariant(QVariantMap{{"x", 1}}),
                              QVariant(QVariantMap{{"renew_data", QStringLiteral("[oops")}})}) {
    // The page is on tab 0 after the last row, and the call names tab 1's module. A bad result
    // that was still acted on would therefore show up as a switch to tab 1.
    finish(page->logic()->onExamplesReturned(bad, page->logic()->moduleInfoForTab(1)));
    EXPECT_EQ(page->logic()->state.tabIndex.get(), 0);
  }
  EXPECT_EQ(page->liveTab()->formLogic()->form().postData->prompt, before);
}

TEST_F(DramaTextTest, DramaPagerMovesOnlyWithTheSwitchAndTabsKeepTheirOwnForms) {
  auto* page = openDrama(QStringLiteral("sora_zhenrenduanju"));
  ASSERT_TRUE(settleUntil([&] { return tabLoaded(page->liveTab()) && tabLoaded(page->animeTab()); }));
  // A drag across the pager does nothing.
  QWidget* pager = page->pager();
  const QPoint from(pager->width() - 20, pager->height() / 2), to(20, pager->height() / 2);
  QTest::mousePress(pager, Qt::LeftButton, {}, from);
  QTest::mouseMove(pager, to);
  QTest::mouseRelease(pager, Qt::LeftButton, {}, to);
  // The predicate is never true, so this simply lets the whole waiting time pass, giving a drag
  // the chance to have an effect.
  settleUntil([] { return false; }, 100);
  EXPECT_EQ(page->pager()->shown(), 0);
  EXPECT_EQ(page->logic()->state.tabIndex.get(), 0);

  // The switch slides in 260 ms of the clock.
  page->typeTabBar()->switchTo(1);
  // The index changes at once, while the pager's position follows with the clock.
  EXPECT_EQ(page->logic()->state.tabIndex.get(), 1);
  // 130 of 260 ms is halfway in time. The wide bounds check only that the slide is under way,
  // without fixing its easing curve. The later 140 ms brings the total to 270, past the end.
  clock->advance(130);
  EXPECT_GT(page->pager()->position(), 0.05);
  EXPECT_LT(page->pager()->position(), 0.95);
  clock->advance(140);
  EXPECT_NEAR(page->pager()->position(), 1.0, 0.001);
  settleUntil([&] { return page->pager()->position() == 1.0; }, 2000);
  EXPECT_EQ(page->pager()->shown(), 1);

  // Scrolling the shown tab collapses the switch's header by as much, up to its height.
  page->resize(1200, 500);
  QScrollBar* scroll = page->animeTab()->list()->verticalScrollBar();
  ASSERT_TRUE(settleUntil([&] { return scroll->maximum() > 40; }));
  const int headerTop = page->header()->y();
  scroll->setValue(30);
  EXPECT_EQ(page->collapsed(), 30);
  EXPECT_EQ(page->header()->y(), headerTop - 30);
  scroll->setValue(scroll->maximum());
  // At the bottom of the list the scroll value may exceed the header's height, but the collapse
  // stops there. Scrolling back to 0 must bring the header back in full.
  EXPECT_LE(page->collapsed(), page->header()->height());
  scroll->setValue(0);
  EXPECT_EQ(page->collapsed(), 0);

  auto live = page->liveTab()->logic();
  auto anime = page->animeTab()->logic();
  live->setPrompt(QStringLiteral("真人的"));
  anime->setPrompt(QStringLiteral("动漫的"));
  // Choosing the last model, m2, on one tab must leave the other on m1. Their costs then differ,
  // which shows that the credits are kept per tab as well.
  finish(live->selectModel(live->state.models.last()));
  EXPECT_EQ(live->state.postData->prompt, "真人的");
  EXPECT_EQ(anime->state.postData->prompt, "动漫的");
  EXPECT_EQ(anime->state.selectedModel.get().model_id, "m1");
  EXPECT_EQ(live->state.selectedModel.get().model_id, "m2");
  EXPECT_NE(live->state.credits.credits, anime->state.credits.credits);
  // The registry must hand out the very controller the live tab uses, not a second instance with a
  // form of its own.
  EXPECT_EQ(registry().tryFind<AiVideoDuanjuLiveLogic>(), live);
}

TEST_F(DramaTextTest, DramaThemeChangeRepaintsTheSwitchInTheNewColours) {
  setDarkTheme(false);
  auto* page = openDrama(QStringLiteral("sora_zhenrenduanju"));
  TypeTabBar* bar = page->typeTabBar();
  // The selected (left) half's middle, and the page body under the gradient.
  const QPoint probe(bar->width() / 4, bar->height() - 4);
  const QColor light = bar->grab().toImage().pixelColor(probe);
  setDarkTheme(true);
  // The switch is grabbed again only after both the theme and the event have changed, so the
  // second sample shows whether an existing widget picks up the new colours without being rebuilt.
  appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
  const QColor dark = bar->grab().toImage().pixelColor(probe);
  EXPECT_GT(light.lightness(), 200);
  EXPECT_LT(dark.lightness(), 100);
  const QImage body = page->grab().toImage();
  // Sampled 2 pixels above the bottom of the page, so the colour comes from the page body and not
  // from the switch at the top.
  EXPECT_LT(body.pixelColor(page->width() / 2, page->height() - 2).lightness(), 100) << "the dark page colour";
  // Restores the light theme this test started with and announces it, so the dark setting does not
  // outlast the test.
  setDarkTheme(false);
  appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
}
