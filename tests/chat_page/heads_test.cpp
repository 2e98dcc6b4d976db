// The example questions at the head of the list and what a tap on one sends, the activity
// banner (its close period across a restart, its link, bad colours and values) and the
// scroll-to-end button's slide.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>

#include "app/backend/api_result.h"
#include "app/core/json.h"
#include "app/core/prefs.h"
#include "app/features/chat/chat_heads.h"
#include "app/shell/profile.h"
#include "app/state/app_state.h"
#include "tests/chat_page/chat_page_fixture.h"
#include "tests/support/cpu_budget.h"
#include "tests/support/cpu_time.h"
#include "tests/support/find_widget.h"

namespace {

using chatpage::bot;
using chatpage::mainArgs;

// With question left empty the row has just its display text, and that text is then what a tap
// sends; SendExampleQuestion's first case pins this.
ExampleQuestion example(const QString& show, const QString& question = {}, const QString& image = {}) {
  ExampleQuestion q;
  q.show_question = show;
  q.question = question;
  q.image = image;
  return q;
}

class HeadsTest : public chatpage::PageFixture {};

// Each case fills a ChatLogic by hand and builds the head over it, with no page and no request, so
// the counts depend on nothing but the state set here.
TEST_F(HeadsTest, ExampleHeads) {
  struct Case {
    const char* name;
    bool main;
    QString prompt;
    QList<QuestionGroup> groups;
    bool qa;  // the follow-up switch ("后续问题推荐"): it has no say over the examples
    bool empty;
    // Question rows, not groups: the two groups hold two and one questions, so a head that lists
    // them has 3. The prompt is not counted, which is why a prompt with no examples gives 0 rows
    // in a head that is not empty.
    int rows;
  };
  // One question of the three carries a picture, so the groups' head must hold exactly one image
  // widget. The address uses a reserved domain that does not resolve, so the widget has to exist
  // without the picture having loaded.
  const QList<QuestionGroup> two = {{QStringLiteral("写作"), {example("写诗"), example("写信")}},
                                    {QStringLiteral("生活"), {example("做饭", {}, "https://example.invalid/f.png")}}};
  const std::vector<Case> cases = {
      {"main chat with groups", true, {}, two, true, false, 3},
      {"main chat without groups", true, {}, {}, true, true, 0},
      {"main chat, follow-ups off, still shows its groups", true, {}, two, false, false, 3},
      {"bot with prompt, no examples", false, "我是翻译助手", {}, true, false, 0},
      {"bot with prompt and examples", false, "我是翻译助手", two, true, false, 3},
      {"bot without prompt or examples", false, {}, {}, true, true, 0},
      {"bot with prompt, follow-ups off, still lists its examples", false, "我是翻译助手", two, false, false, 3},
      {"bot without prompt, follow-ups off, lists its examples", false, {}, two, false, false, 3},
  };
  for (const Case& c : cases) {
    auto chat = std::make_shared<ChatLogic>();
    ChatBot b = bot("h");
    b.show_prompt = c.prompt;
    // The state is complete before the head is constructed, so its first build is what gets
    // checked, not a later refresh.
    chat->state.bot = b;
    chat->state.isMain = c.main;
    chat->state.exampleGroups = c.groups;
    chat->state.qaEnabled = c.qa;
    if (c.main) {
      ExampleQuestionGroups head(chat, {});
      EXPECT_EQ(head.isEmpty(), c.empty) << c.name;
      EXPECT_EQ(head.rows().size(), c.rows) << c.name;
      if (!c.empty) {
        EXPECT_EQ(head.titles(), (QStringList{"写作", "生活"})) << c.name;
      }
      EXPECT_EQ(head.findChildren<QWidget*>(QStringLiteral("chat_example_image")).size(), c.empty ? 0 : 1) << c.name;
    } else {
      ExampleQuestionList head(chat, {});
      EXPECT_EQ(head.isEmpty(), c.empty) << c.name;
      EXPECT_EQ(head.rows().size(), c.rows) << c.name;
      // The prompt widget follows the prompt alone: it is there with or without examples and
      // absent when the prompt is empty.
      EXPECT_EQ(head.findChild<QWidget*>(QStringLiteral("chat_show_prompt")) != nullptr, !c.prompt.isEmpty()) << c.name;
      if (c.empty) {
        // An empty head must claim no height, or a blank gap would stand above the first message.
        EXPECT_EQ(head.maximumHeight(), 0) << c.name;
      }
    }
  }
  // A bot chat never shows the groups' head.
  auto other = std::make_shared<ChatLogic>();
  other->state.isMain = false;
  other->state.qaEnabled = true;
  other->state.exampleGroups = two;
  EXPECT_TRUE(ExampleQuestionGroups(other, {}).isEmpty());
}

TEST_F(HeadsTest, SendExampleQuestion) {
  ChatPage* page = open(mainArgs(bot("1")));
  const std::shared_ptr<ChatLogic> chat = page->logic();
  struct Case {
    const char* name;
    ExampleQuestion q;
    QString sent;
    QString image;
  };
  // The order matters: the last case has no picture and follows one that has, so an image or
  // upload status left over from the earlier send would show up in its checks.
  const std::vector<Case> cases = {
      {"empty question sends show_question", example("显示的问题"), "显示的问题", ""},
      {"question and picture", example("显示", "真正的问题", "https://example.invalid/q.png"), "真正的问题",
       "https://example.invalid/q.png"},
      {"no picture", example("显示", "只有文字"), "只有文字", ""},
  };
  for (const Case& c : cases) {
    // The back end's request list grows across the cases, so the count taken here marks where this
    // case's requests begin.
    const size_t before = backend.requestCount("/chatV2/send");
    int unfocused = 0;
    // The image status and the callback are checked before any event runs, so sendExampleQuestion
    // must do both before its first wait. The callback must run once, not once per answer model.
    Task<> sent = sendExampleQuestion(chat, c.q, [&] { ++unfocused; });
    EXPECT_EQ(chat->state.imageStatus, c.image.isEmpty() ? ChatImageStatus::none : ChatImageStatus::uploaded) << c.name;
    EXPECT_EQ(unfocused, 1) << c.name;
    ASSERT_TRUE(settleUntil([&] { return sent.isDone(); })) << c.name;
    // One request per answer model, each with the question and its picture.
    const auto requests = backend.requestsTo("/chatV2/send");
    ASSERT_GT(requests.size(), before) << c.name;
    for (size_t i = before; i < requests.size(); ++i) {
      const QJsonObject body = requests[i].bodyObject();
      EXPECT_EQ(body.value(QStringLiteral("question")).toString(), c.sent) << c.name;
      EXPECT_EQ(body.value(QStringLiteral("image")).toString(), c.image) << c.name;
    }
  }
  // A tap on a row sends it too.
  chat->state.qaEnabled = true;
  // The groups' head stays empty for a chat that is not the main one, so without this there would
  // be no row to click.
  chat->state.isMain = true;
  chat->state.exampleGroups = {{QStringLiteral("组"), {example("点我")}}};
  // This head stands apart from the page but shares its ChatLogic, so the click sends through the
  // same controller and back end as the calls above.
  ExampleQuestionGroups head(chat, [] {});
  ASSERT_EQ(head.rows().size(), 1);
  const size_t before = backend.requestCount("/chatV2/send");
  QTest::mouseClick(head.rows().first(), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/chatV2/send") > before; }));
  EXPECT_EQ(backend.lastRequest("/chatV2/send")->bodyObject().value(QStringLiteral("question")).toString(),
            QStringLiteral("点我"));
  // The wait above ends as soon as the request arrives; this one lets the answer finish before the
  // fixture is torn down.
  ASSERT_TRUE(settleUntil([&] { return !chat->state.generating.get(); }));
}

// The rows of the head at the top of an empty chat.
QList<QWidget*> headRows(ChatPage* page) {
  // Item 0 is the intro. Both kinds of head carry the same object name, so the type tells them
  // apart. While the item or head does not exist yet the result is an empty list, which lets
  // callers poll this function.
  QWidget* intro = page->list()->itemWidget(0);
  if (!intro) return {};
  if (auto* groups = findWidget<ExampleQuestionGroups>(intro, QStringLiteral("chat_intro"))) return groups->rows();
  if (auto* list = findWidget<ExampleQuestionList>(intro, QStringLiteral("chat_intro"))) return list->rows();
  return {};
}

// A hostile back end's 53,846 example questions, from the reply or from an older build's cache:
// the head shows the first ones a user could browse, within a second of the GUI thread's own
// time, the cache keeps no more, and a tap on a row still asks it.
TEST_F(HeadsTest, AFloodOfExampleQuestionsShowsWhatAUserCanBrowse) {
  struct Case {
    const char* name;
    bool main;
    int groups;
    int perGroup;
    bool cached;  // an older build stored the same flood
  };
  // The same total in different shapes: 1 x 53,846 strains the limit per group, 53,846 x 1 the
  // limit on groups, and 26 x 2,071 = 53,846 spreads it over both.
  const std::vector<Case> cases = {
      {"the main chat, one group of 53,846", true, 1, 53846, false},
      {"the main chat, 53,846 groups of one", true, 53846, 1, false},
      {"a bot chat, 26 groups of 2,071", false, 26, 2071, false},
      {"the main chat over an older build's cache of them", true, 1, 53846, true},
  };
  // Serves twice: it gives each case its own bot id, and it is the number of example requests the
  // back end must have answered by then, one per case.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QStringLiteral("flood%1").arg(++n);
    const QJsonObject flood = chatctl::exampleFlood(c.groups, c.perGroup);
    // The setting holds an entry per bot id, so it is cleared to keep earlier cases out of the
    // size check below.
    prefs().remove(QStringLiteral("CHAT_CONFIG_QA"));
    // The stored form is a JSON object from bot id to the Base64 of that bot's compact question
    // JSON.
    if (c.cached)
      prefs().setText(QStringLiteral("CHAT_CONFIG_QA"),
                      QString::fromUtf8(QJsonDocument(QJsonObject{{id, QString::fromLatin1(QJsonDocument(flood).toJson(
                                                                             QJsonDocument::Compact).toBase64())}})
                                            .toJson(QJsonDocument::Compact)));
    // In the clear: what is measured is the page's handling, not the client's deciphering.
    backend.on("/chatV2/exampleQuestion", [flood](const localbackend::Request&) {
      localbackend::Reply reply = localbackend::Reply::ok(QJsonObject{{"list", flood}});
      reply.cipher = localbackend::Reply::Cipher::Never;
      return reply;
    });
    // The expected size is the smaller of what was sent and the controller's limit. One group of
    // 53,846 gives 1 x kMaxQuestionsPerGroup rows; 53,846 groups of one give kMaxExampleGroups x
    // 1.
    const int groups = std::min(c.groups, ChatLogic::kMaxExampleGroups);
    const int perGroup = std::min(c.perGroup, ChatLogic::kMaxQuestionsPerGroup);

    // Taken before the page is built, so construction, parsing, layout and the first paint all
    // count, while time spent waiting for the back end does not.
    const double cpuStart = testsupport::threadCpuMs();
    ChatPage* page = open(c.main ? mainArgs(bot(id)) : chatpage::pushedArgs(bot(id)));
    // Until the reply is in and the head shows what the controller holds.
    auto questionsHeld = [&] {
      qsizetype count = 0;
      for (const QuestionGroup& g : page->logic()->state.exampleGroups) count += g.questions.size();
      return count;
    };
    // The reply has to be in before the rows are compared: with a filled cache, rows and held
    // questions could agree on the cached ones alone.
    ASSERT_TRUE(testsupport::waitAnswered(backend, "/chatV2/exampleQuestion", size_t(n), 120000));
    // More than zero is required because an empty state and an empty head would also agree, 0 with
    // 0.
    ASSERT_TRUE(settleUntil([&] { return questionsHeld() > 0 && headRows(page).size() == questionsHeld(); }, 120000));
    settle();
    // Paints at once instead of at some later event, so the cost of drawing the rows falls inside
    // the measurement.
    page->repaint();
    const double cpuMs = testsupport::threadCpuMs() - cpuStart;
    std::printf("[ bound    ] %s: %d of %d questions shown after %.0f ms of GUI-thread CPU\n", c.name,
                groups * perGroup, c.groups * c.perGroup, cpuMs);
    EXPECT_LT(cpuMs, testsupport::cpuBudgetMs(1000));

    // The answer's first groups and questions, in its order.
    const QList<QuestionGroup>& shown = page->logic()->state.exampleGroups;
    ASSERT_EQ(shown.size(), groups);
    EXPECT_EQ(headRows(page).size(), groups * perGroup);
    // QJsonObject returns its keys sorted, so the groups kept are the first in key order. The
    // question text checked in the loop carries g, which ties that order to the group numbers.
    const QStringList names = flood.keys();
    for (int g = 0; g < groups; ++g) {
      EXPECT_EQ(shown[g].name, names[g]);
      ASSERT_EQ(shown[g].questions.size(), perGroup);
      // Questions are numbered from 0, so finding perGroup - 1 in last place shows that the
      // leading run was kept, not some other part of the group.
      EXPECT_EQ(shown[g].questions.last().show_question, QStringLiteral("记单词%1-%2").arg(g).arg(perGroup - 1));
    }
    // The cache keeps what shows and no more.
    const std::optional<QJsonValue> stored = json::parse(ChatLogic::loadCachedQuestions(id).toUtf8());
    // Parsed and read back through listFromJson, the cached text must equal the state's groups, so
    // a later start from the cache shows the same head.
    ASSERT_TRUE(stored && stored->isObject());
    EXPECT_EQ(QuestionGroup::listFromJson(stored->toObject()), shown);
    EXPECT_LT(prefs().getText(QStringLiteral("CHAT_CONFIG_QA")).size(), 64 * 1024);

    // The last row shown still asks its question.
    const size_t sends = backend.requestCount("/chatV2/send");
    // The sent text differs from the row's label, so this also shows that the question field wins
    // over show_question when both are set.
    QTest::mouseClick(headRows(page).last(), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/chatV2/send") > sends; }));
    EXPECT_EQ(backend.lastRequest("/chatV2/send")->bodyObject().value(QStringLiteral("question")).toString(),
              QStringLiteral("怎样记单词%1-%2").arg(groups - 1).arg(perGroup - 1));
    ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.generating.get(); }));
    // The answer has finished by now, so the page can go; the next case then starts with a page
    // and controller of its own.
    dropPage(page);
  }
}

ActivityBanner banner(const QString& url = QStringLiteral("https://example.com/act"), const QString& colour = "#1973F9") {
  ActivityBanner b;
  b.text = QStringLiteral("限时活动");
  b.url = url;
  b.background_color = colour;
  b.text_color = QStringLiteral("#FFFFFF");
  b.close_interval = 24;
  return b;
}

TEST_F(HeadsTest, AClosedBannerStaysHiddenForItsIntervalAcrossARestart) {
  // Without a stored close time checkRevel shows the banner, which is the starting point this test
  // needs.
  prefs().remove(QString::fromLatin1(kActivityRevelCloseTimeKey));
  auto app = std::make_unique<AppState>();
  app->activityBanner.set(banner());
  checkRevel(*app);
  ActivityBannerBar bar(*app);
  EXPECT_TRUE(app->bannerVisible.get());
  EXPECT_FALSE(bar.isHidden());
  bar.closeActivityBanner();
  EXPECT_FALSE(app->bannerVisible.get());
  EXPECT_TRUE(bar.isHidden());
  // Milliseconds, the unit checkRevel reads.
  EXPECT_EQ(prefs().getInt(QString::fromLatin1(kActivityRevelCloseTimeKey)), clock->wallMs());

  struct Step {
    // Steps add up: each is counted from the one before, not from the closing.
    qint64 laterMs;
    bool shown;
  };
  const qint64 hour = 3600 * 1000;
  // With close_interval 24, read as hours, the times since closing are 0, 23 h, 24 h less 1 s and
  // 24 h plus 1 s. The banner must come back between the last two, at 86,400,000 ms.
  for (const Step& s : {Step{0, false}, Step{23 * hour, false}, Step{hour - 1000, false}, Step{2000, true}}) {
    clock->advance(s.laterMs);
    // A restart: a new state, the profile's banner again.
    auto restarted = std::make_unique<AppState>();
    // Nothing carries over from the first AppState, so the stored close time is all that can keep
    // the banner hidden here.
    restarted->activityBanner.set(banner());
    checkRevel(*restarted);
    EXPECT_EQ(restarted->bannerVisible.get(), s.shown) << clock->nowMs();
  }
}

TEST_F(HeadsTest, BannerLinkAndBadValues) {
  auto app = std::make_unique<AppState>();
  app->activityBanner.set(banner());
  // Set directly, without checkRevel, so a stored close time has no say in this test.
  app->bannerVisible.set(true);
  ActivityBannerBar bar(*app);
  bar.resize(600, 80);
  ASSERT_TRUE(bar.bandColor());
  // The profile's colour is opaque, so the bar itself lowers the alpha to 76 of 255, about 30
  // percent.
  EXPECT_EQ(bar.bandColor()->alpha(), 76);
  QTest::mouseClick(bar.textArea(), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/webview"); }));
  EXPECT_EQ(router->currentArgs().value(QStringLiteral("url")).toString(), QStringLiteral("https://example.com/act"));
  router->back();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));

  // Nothing opens for anything but a web address; a junk colour means no fill.
  for (const QString& url : {QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd"), QString()}) {
    // The bar is the one built above, so a new banner in the state must reach it without a
    // rebuild.
    app->activityBanner.set(banner(url, QStringLiteral("not-a-colour")));
    EXPECT_FALSE(bar.bandColor()) << url.toStdString();
    bar.openActivityBannerPage();
    // Gives a queued navigation the chance to happen; checked straight away, the route would still
    // be "/home" even if a page were about to open.
    settle();
    EXPECT_EQ(router->currentRouteName(), QStringLiteral("/home")) << url.toStdString();
    EXPECT_FALSE(bar.grab().isNull());
  }

  // A banner of wrong-typed values from the back end: the profile's failure path, no crash.
  ApiResult reply;
  reply.success = true;
  reply.code = 10000;
  // A number for the text, a word for the interval and an array for the link.
  reply.data = QJsonObject{{"social_activity", QJsonObject{{"text", 5}, {"close_interval", "soon"}, {"url", QJsonArray{}}}}};
  auto fresh = std::make_unique<AppState>();
  // Either outcome is accepted, a std::exception or a normal return. What counts comes after: the
  // banner stays hidden and a bar over that state can still paint.
  try {
    applyAccountProfile(*fresh, reply);
  } catch (const std::exception& e) {
    SUCCEED() << e.what();
  }
  EXPECT_FALSE(fresh->bannerVisible.get());
  ActivityBannerBar broken(*fresh);
  broken.resize(600, 80);
  EXPECT_FALSE(broken.grab().isNull());
}

TEST_F(HeadsTest, TheScrollButtonSlidesIn200Ms) {
  auto chat = std::make_shared<ChatLogic>();
  QWidget area;
  area.resize(400, 600);
  ScrollToEndButton button(chat, &area);
  const double shown = su(ScrollToEndButton::kShownGap);
  const double hidden = su(ScrollToEndButton::kHiddenGap);
  // Until the list is far from its end the button rests at its hidden gap, with no slide on
  // creation.
  EXPECT_DOUBLE_EQ(button.bottomGap(), hidden);
  chat->state.farFromEnd = true;
  clock->advance(Clock::kFrameMs);
  // Six frames in total with the one above. Together they must be shorter than kSlideMs for the
  // gap to lie strictly between its two ends.
  for (int i = 0; i < 5; ++i) clock->advance(Clock::kFrameMs);
  const double midway = button.bottomGap();
  EXPECT_GT(midway, hidden);
  EXPECT_LT(midway, shown);
  // A full slide added to the frames already run overshoots the end, so the gap must stop exactly
  // at its target.
  clock->advance(ScrollToEndButton::kSlideMs);
  EXPECT_DOUBLE_EQ(button.bottomGap(), shown);
  // Its bottom edge stands that far above the area's bottom, centred.
  EXPECT_NEAR(area.height() - (button.geometry().bottom() + 1 - suPx(10)), shown, 1.0);
  EXPECT_NEAR(button.geometry().center().x(), area.width() / 2.0, 1.0);
  chat->state.farFromEnd = false;
  clock->advance(ScrollToEndButton::kSlideMs + Clock::kFrameMs);
  EXPECT_DOUBLE_EQ(button.bottomGap(), hidden);
}

// Over the activity banner along the list's bottom: at rest the circle stands clear above it,
// sliding it passes behind it; with the banner gone it rests at its own gap again.
TEST_F(HeadsTest, TheScrollButtonRestsAboveTheBanner) {
  struct Case {
    const char* name;
    bool bannerShown;
  };
  // Each start state is also toggled at the end, so the button is checked both for a banner
  // present from the start and for one that changes later.
  for (const Case& c : {Case{"banner shown", true}, Case{"banner hidden", false}}) {
    auto chat = std::make_shared<ChatLogic>();
    QWidget area;
    area.resize(400, 600);
    ScrollToEndButton button(chat, &area);
    QWidget banner(&area);
    banner.setGeometry(0, 560, 400, 40);
    // The area is not shown, so Qt reports isVisible() as false for the banner even after
    // setVisible(true). The button has to go by the banner's own hidden flag for these numbers to
    // hold.
    banner.setVisible(c.bannerShown);
    button.restAbove(&banner);
    chat->state.farFromEnd = true;
    clock->advance(ScrollToEndButton::kSlideMs + Clock::kFrameMs);
    // QRect::bottom() is the last row inside the rectangle, hence the 1; suPx(10) is the margin
    // the widget keeps below its circle. With the banner's top at 560, the circle should end at
    // 560 less the gap.
    const int circleBottom = button.geometry().bottom() + 1 - suPx(10);
    const double gap = su(ScrollToEndButton::kShownGap);
    EXPECT_NEAR(area.height() - circleBottom, c.bannerShown ? 40 + gap : gap, 1.0) << c.name;
    if (c.bannerShown) {
      EXPECT_LE(circleBottom, banner.y()) << c.name;
      // Qt paints children in list order, so the lower index puts the button behind the banner,
      // which covers it during the slide.
      EXPECT_LT(area.children().indexOf(&button), area.children().indexOf(&banner)) << c.name << ": drawn over it";
    }
    // Shown or hidden later, the banner moves the button's rest with it.
    banner.setVisible(!c.bannerShown);
    // The clock is not advanced after the toggle, so the new rest must take effect at once instead
    // of sliding there.
    EXPECT_NEAR(area.height() - (button.geometry().bottom() + 1 - suPx(10)), c.bannerShown ? gap : 40 + gap, 1.0)
        << c.name << ", then toggled";
  }
}

}  // namespace

TEST_F(HeadsTest, TheQuestionLeavesTheInputAsItsBubbleAppears) {
  ChatPage* page = open(mainArgs(bot("1")));
  const std::shared_ptr<ChatLogic> chat = page->logic();
  ASSERT_TRUE(chat->state.inputController);
  // The text is put in the field by hand while submit gets it as an argument, so an empty field
  // afterwards means submit cleared it.
  chat->state.inputController->setText(QStringLiteral("今天天气怎么样"));
  const qsizetype before = chat->state.sessions.size();
  Task<> sent = chat->submit(QStringLiteral("今天天气怎么样"));
  // Stops as soon as a session is added, while the answer may still be under way. Checking after
  // the task ends would miss a question that lingered in the field until then.
  ASSERT_TRUE(settleUntil([&] { return chat->state.sessions.size() > before; }));
  EXPECT_TRUE(chat->state.inputController->text().isEmpty()) << "the question stayed in the input after its bubble";
  ASSERT_TRUE(settleUntil([&] { return sent.isDone(); }));
}
