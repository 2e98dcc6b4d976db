// The two tabs' controllers against the local back end under FakeClock: the start order, the
// catalogue, the style limit, voices and types from renew data, the example id, the lyrics'
// line breaks, and malformed answers.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>

#include "app/backend/dio_api.h"
#include "app/core/lifetime.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/music/music_lyrics_logic.h"
#include "app/features/music/music_prompt_logic.h"
#include "tests/music_create/music_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Runs the lyrics and the prompt controller through start, edits and submission, and reads the
// results from their state and from the requests the back end recorded. The helpers register a
// logic, give it its module, start it, move the clock past its start delay and wait in real time
// for its options and credits, so most tests begin with a loaded tab; the start-order tests take
// these steps by hand. Submission counts run on through a whole test, across both tabs. Loops over
// rows of renew data remove the logic after each row.
class MusicControllerTest : public MusicFixture {
 protected:
  // Renew data fills the form as a reopened song would; without it the form starts empty. The
  // module must be set before start(). The voices appear only after the catalogue's answer, so
  // waiting for them also means that the catalogue has been handled.
  std::shared_ptr<AiMusicCreateLyricsLogic> lyrics(std::optional<MusicCreateParams> renew = std::nullopt) {
    auto logic = registry().put<AiMusicCreateLyricsLogic>(std::make_shared<AiMusicCreateLyricsLogic>());
    logic->state.moduleInfo = musicModule("music_lyrics");
    logic->start(renew);
    // The fake clock moves just past the start delay of 200 ms; the answers then need real time,
    // which the waits below give.
    clock->advance(200);
    EXPECT_TRUE(settleUntil([&] { return logic->state.genderReady && !logic->state.genderOptions.isEmpty(); }));
    EXPECT_TRUE(settleUntil([&] { return logic->state.credits.credits > 0; }));
    return logic;
  }
  std::shared_ptr<AiMusicCreatePromptLogic> prompt(std::optional<MusicCreateParams> renew = std::nullopt) {
    auto logic = registry().put<AiMusicCreatePromptLogic>(std::make_shared<AiMusicCreatePromptLogic>());
    logic->state.moduleInfo = musicModule("music_inspiration");
    logic->start(renew);
    // This tab waits 200 ms twice before it asks for anything, hence 400 here against 200 for
    // lyrics.
    clock->advance(400);
    EXPECT_TRUE(settleUntil([&] { return !logic->state.musicTypes.isEmpty(); }));
    EXPECT_TRUE(settleUntil([&] { return logic->state.credits.credits > 0; }));
    return logic;
  }
  // The form of the last submission.
  QJsonObject lastForm() {
    const auto r = backend.lastRequest("/music/submit");
    // With no submission yet the form is an empty object, so a lookup gives "" and the comparison
    // fails instead of reading an empty optional.
    return r ? r->bodyObject() : QJsonObject();
  }
  // Submits and waits for the answer.
  void submit(MusicTabLogic& logic, size_t expectedCount) {
    // expectedCount is the total since the test began, not the number of new requests. A failed
    // ASSERT leaves only this helper, and the calling test runs on.
    logic.submit();
    ASSERT_TRUE(waitAnswered("/music/submit", expectedCount));
    // The back end's answer is not the end of it: the logic must also have taken it in, or the
    // next submit would start while this one is still under way.
    settleUntil([&] { return !logic.isSubmitting(); });
    settle(50);
  }
  // Names restart at s0 with each call, which does no harm because equal names count as separate
  // styles.
  void chooseStyles(AiMusicCreateLyricsLogic& logic, int n) {
    for (int i = 0; i < n; ++i) logic.addStyle(customMusicStyle(QStringLiteral("s%1").arg(i)));
  }
};

// Goes through fromJson, so the rows can be written as JSON and fields left out take whatever the
// parser gives them.
MusicCreateParams renewOf(const QJsonObject& o) { return MusicCreateParams::fromJson(o); }

}  // namespace

TEST_F(MusicControllerTest, LyricsStartWaitsThenAsksCostThenFillsThenLoadsTheCatalogue) {
  auto logic = registry().put<AiMusicCreateLyricsLogic>(std::make_shared<AiMusicCreateLyricsLogic>());
  logic->state.moduleInfo = musicModule("music_lyrics");
  LogCapture logs;
  // What was under way when the title field was filled: (cost checks, catalogue requests).
  std::pair<int, int> askedWhenFilled{-1, -1};
  // Declared after the pair the observer writes to, so it is destroyed before it.
  Lifetime watch;
  logic->state.titleText.observe(watch, [&] {
    // Counted on the client at the moment the title changes. The back end's own record could not
    // show this order, as requests may reach it in another one. {-1, -1} would mean the title
    // never changed.
    askedWhenFilled = {DioApi::requestsUnderWay("/credits/check"), DioApi::requestsUnderWay("/music/style")};
  });
  // The lyrics hold a backslash and an n, two characters, which the field must show as one real
  // line break.
  logic->start(renewOf({{"title", "晚风"}, {"lyrics", "一\\n二"}, {"singer_gender", "female"},
                        {"music_style", "流行,新风格"}}));
  EXPECT_EQ(logic->state.params.type, "lyrics");
  EXPECT_EQ(logic->state.params.music_type, "song");
  clock->advance(199);
  // Real time for a request sent too early to reach the back end; without it a count of 0 would
  // prove little.
  pumpFor(30);
  EXPECT_EQ(backend.requestCount(), 0u) << "nothing is asked before 200 ms";
  EXPECT_EQ(logic->state.titleText.get(), "");
  clock->advance(1);
  // The fields are filled at once; the catalogue and the voices follow its answer.
  EXPECT_EQ(logic->state.titleText.get(), "晚风");
  EXPECT_EQ(logic->state.lyricsText.get(), "一\n二");
  EXPECT_TRUE(logic->state.genderOptions.isEmpty());
  // Both asked in that turn (they may arrive in either order).
  EXPECT_EQ(DioApi::requestsUnderWay("/credits/check"), 1);
  EXPECT_EQ(DioApi::requestsUnderWay("/music/style"), 1);
  EXPECT_EQ(askedWhenFilled, (std::pair<int, int>{1, 0})) << "cost asked before the fields, catalogue after";
  // The cost check may still be on its way to the back end when the catalogue's answer is in.
  ASSERT_TRUE(settleUntil([&] {
    return !logic->state.genderOptions.isEmpty() && backend.lastRequest("/credits/check").has_value();
  }));
  const auto cost = backend.lastRequest("/credits/check");
  ASSERT_TRUE(cost);
  EXPECT_EQ(cost->bodyObject().value("credits_type").toString(), "music_credits");
  EXPECT_EQ(cost->bodyObject().value("type").toString(), "music_lyrics");
  const AiMusicCreateLyricsState& s = logic->state;
  EXPECT_EQ(s.selectedGender.get().id, "female");
  ASSERT_EQ(s.chosenStyles.size(), 2);
  // Both names come from splitting the renewed text "流行,新风格" at its comma, in order.
  EXPECT_EQ(s.chosenStyles[1]->name, "新风格");
  EXPECT_EQ(s.chosenStyles[0]->style_id, "") << "renew styles come back as custom styles";
  EXPECT_EQ(logic->joinStyles(), "流行,新风格");
  EXPECT_TRUE(settleUntil([&] { return s.credits.credits == 20; }));
  EXPECT_TRUE(logs.contains("AiMusicCreateLyrics credits "));
}

TEST_F(MusicControllerTest, TheFirstCategoryTabShowsItsOwnStyles) {
  auto logic = lyrics();
  const AiMusicCreateLyricsState& s = logic->state;
  ASSERT_EQ(s.styleCategories.size(), 3);
  EXPECT_EQ(s.selectedCategory.categoryId, "21");
  ASSERT_EQ(logic->shownStyles().size(), 6);
  EXPECT_EQ(logic->shownStyles().first()->name, "流行");
  // A style filed under a category the answer does not list gets a list of its own.
  ASSERT_EQ(s.stylesByCategory.value("99").size(), 1);
  ASSERT_TRUE(s.categoryTabController);
  s.categoryTabController->animateTo(1);
  // Lets the tab animation end, so that the selection has followed the controller to index 1.
  settle(300);
  EXPECT_EQ(s.selectedCategory.categoryId, "22");
  EXPECT_EQ(logic->shownStyles().first()->name, "欢快");
}

TEST_F(MusicControllerTest, TheStyleLimitTable) {
  auto logic = lyrics();
  const QString limit = tr_("aimusic_create_style_limit");
  struct Row {
    const char* name;
    // Styles chosen before the attempt. In the second row nine are held: "a" makes ten, then "b"
    // and "c" are refused with a toast each, so 1 is added and 2 toasts show.
    int before;
    const char* custom;  // nullptr: one catalogue style
    int added;
    int limitToasts;
  };
  const Row rows[] = {
      {"an eleventh style", 10, nullptr, 0, 1},
      {"nine plus three names, comma and full-width comma", 9, "a,b，c", 1, 2},
      {"two commas in a row give an empty name", 0, "a,,b", 3, 0},
      {"the same name twice is two styles", 0, "x,x", 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Cleared directly for each row, so its counts do not depend on the row before.
    logic->state.chosenStyles.clear();
    chooseStyles(*logic, r.before);
    toasts.clear();
    bool closed = false;
    if (r.custom) {
      logic->addCustomStyles(r.custom, [&] { closed = true; });
      // The callback must run even when names were refused, as in the row that starts with nine.
      EXPECT_TRUE(closed);
    } else {
      logic->addStyle(logic->shownStyles().first());
    }
    settle(20);
    EXPECT_EQ(logic->state.chosenStyles.size(), r.before + r.added);
    EXPECT_EQ(toasts.count(limit), r.limitToasts);
  }
  // "a,,b": the middle one has an empty name.
  EXPECT_EQ(logic->state.chosenStyles.size(), 2);
  chooseStyles(*logic, 0);
  logic->state.chosenStyles.clear();
  logic->addCustomStyles("a,,b", {});
  // Joining gives back the text as typed, the empty name between the two commas included.
  EXPECT_EQ(logic->joinStyles(), "a,,b");
  EXPECT_EQ(logic->state.chosenStyles[1]->name, "");
  // The custom button dims at the first refused attempt and comes back after a removal.
  chooseStyles(*logic, 7);
  // Three styles from "a,,b" and seven more make ten. The list is full, yet the flag is still
  // true, since only a refused attempt turns it off.
  EXPECT_TRUE(logic->state.canAddMoreStyles);
  logic->addStyle(customMusicStyle("over"));
  EXPECT_FALSE(logic->state.canAddMoreStyles);
  logic->removeStyle(logic->state.chosenStyles.first());
  EXPECT_TRUE(logic->state.canAddMoreStyles);
}

TEST_F(MusicControllerTest, VoicesAndTypesFromRenewData) {
  struct Row {
    const char* gender;
    const char* selected;
  };
  // An unknown voice and an empty one both end as no selection, and the form's own field follows
  // the selection, not the renew data: "robot" is not kept.
  for (const Row& r : {Row{"female", "female"}, Row{"male", "male"}, Row{"robot", ""}, Row{"", ""}}) {
    SCOPED_TRACE(r.gender);
    auto logic = lyrics(renewOf({{"title", "t"}, {"lyrics", "l"}, {"singer_gender", r.gender}}));
    EXPECT_EQ(logic->state.selectedGender.get().id, r.selected);
    EXPECT_EQ(logic->state.params.singer_gender, r.selected);
    registry().remove<AiMusicCreateLyricsLogic>();
  }
  struct TypeRow {
    const char* musicType;
    const char* selected;
  };
  // Unlike voices, types have a default: both "" and the unknown "jazz" fall back to "song".
  for (const TypeRow& r : {TypeRow{"", "song"}, TypeRow{"pure", "pure"}, TypeRow{"jazz", "song"}}) {
    SCOPED_TRACE(r.musicType);
    auto logic = prompt(renewOf({{"title", "t"}, {"inspiration", "p"}, {"music_type", r.musicType}}));
    EXPECT_EQ(logic->state.selectedMusicType.get().type_id, r.selected);
    EXPECT_EQ(logic->state.params.music_type, r.selected);
    registry().remove<AiMusicCreatePromptLogic>();
  }
}

TEST_F(MusicControllerTest, PromptStartWaitsTwiceAndTakesItsOwnType) {
  auto logic = registry().put<AiMusicCreatePromptLogic>(std::make_shared<AiMusicCreatePromptLogic>());
  logic->state.moduleInfo = musicModule("music_inspiration");
  std::pair<int, int> askedWhenFilled{-1, -1};
  Lifetime watch;
  logic->state.titleText.observe(watch, [&] {
    askedWhenFilled = {DioApi::requestsUnderWay("/credits/check"), DioApi::requestsUnderWay("/music/prompt")};
  });
  // The renew data names the other tab's type on purpose, and its prompt has 230 characters.
  logic->start(renewOf({{"type", "lyrics"}, {"title", "星空"}, {"inspiration", std::string(230, 'p').c_str()}}));
  clock->advance(200);
  pumpFor(30);
  // The type is this tab's own before the fields are filled; the check after the fill shows that
  // the renew data did not overwrite it.
  EXPECT_EQ(logic->state.params.type, "inspiration");
  EXPECT_EQ(backend.requestCount(), 0u);
  EXPECT_EQ(logic->state.titleText.get(), "");
  // 200 + 199 = 399 ms, one short of the end of the second wait.
  clock->advance(199);
  pumpFor(30);
  EXPECT_EQ(backend.requestCount(), 0u);
  clock->advance(1);
  EXPECT_EQ(logic->state.titleText.get(), "星空");
  // A prompt longer than the field's limit comes in whole.
  EXPECT_EQ(logic->state.promptCount.get(), 230);
  EXPECT_EQ(logic->state.params.type, "inspiration") << "renew data of another mode keeps this tab's type";
  ASSERT_TRUE(settleUntil([&] { return logic->state.promptExamples.size() == 3; }));
  EXPECT_EQ(askedWhenFilled, (std::pair<int, int>{1, 0})) << "cost asked before the fields, ready prompts after";
  EXPECT_TRUE(logic->state.typesReady);
}

TEST_F(MusicControllerTest, TheExampleIdFollowsTheForm) {
  // Lyrics: a random example (its lyrics with backslash-n escapes) is applied.
  auto l = lyrics();
  l->randomExample();
  ASSERT_TRUE(settleUntil([&] { return l->state.appliedExample.has_value(); }));
  EXPECT_EQ(backend.lastRequest("/music/randomExample")->bodyObject().value("type").toString(), "lyrics");
  EXPECT_EQ(l->state.lyricsText.get(), "海风吹过窗台\n阳光洒满街道\n我们一起奔跑");
  EXPECT_EQ(l->state.selectedGender.get().id, "female");
  EXPECT_EQ(l->joinStyles(), "流行,欢快");
  submit(*l, 1);
  EXPECT_EQ(lastForm().value("example_id").toString(), "e501");
  EXPECT_EQ(lastForm().value("lyrics").toString(), "海风吹过窗台\n阳光洒满街道\n我们一起奔跑");
  // One character differs from the example's title (凤 for 风), which is enough to send "0" in place
  // of the id.
  l->onTitleChanged("夏日海凤");
  submit(*l, 2);
  EXPECT_EQ(lastForm().value("example_id").toString(), "0");
  // Typing the old title back restores the id, so the form is compared with the example at
  // submission; an edit does not drop the link for good.
  l->onTitleChanged("夏日海风");
  submit(*l, 3);
  EXPECT_EQ(lastForm().value("example_id").toString(), "e501");
  // A later example from the examples page keeps its own id, and the empty type is this tab's.
  const size_t asked = backend.requestCount("/music/randomExample");
  l->start(renewOf({{"type", ""}, {"title", "新歌"}, {"lyrics", "词"}, {"example_id", "e8"}}));
  clock->advance(200);
  // genderReady may still be true from the first start, so the new title is what shows that the
  // second start has filled the form.
  ASSERT_TRUE(settleUntil([&] { return l->state.genderReady && l->state.params.title == "新歌"; }));
  settle(50);
  submit(*l, 4);
  EXPECT_EQ(lastForm().value("example_id").toString(), "e8");
  EXPECT_EQ(lastForm().value("type").toString(), "lyrics");
  // A second random pick uses the examples held.
  l->randomExample();
  ASSERT_TRUE(settleUntil([&] { return l->state.params.title == "夏日海风"; }));
  // The count taken before the restart is unchanged: the pick came from the examples already held,
  // though start() ran in between.
  EXPECT_EQ(backend.requestCount("/music/randomExample"), asked);

  // Prompt: the example's prompt stays as sent; changing the type drops the id.
  auto p = prompt();
  p->randomExample();
  ASSERT_TRUE(settleUntil([&] { return p->state.appliedExample.has_value(); }));
  // The backslash and n stay two characters here, while the lyrics tab turns them into a line
  // break.
  EXPECT_EQ(p->state.promptText.get(), "一段安静的钢琴曲，像夜晚在星空下散步\\n温柔而舒缓");
  EXPECT_EQ(p->state.selectedMusicType.get().type_id, "pure");
  // The fifth submission of the test: the four before came from the lyrics tab, to the same path.
  submit(*p, 5);
  EXPECT_EQ(lastForm().value("example_id").toString(), "e601");
  EXPECT_EQ(lastForm().value("music_type").toString(), "pure");
  p->selectMusicType(p->state.musicTypes.first());
  submit(*p, 6);
  EXPECT_EQ(lastForm().value("example_id").toString(), "0");
  // The last type is the example's "pure" again, so its id comes back, as it did with the title.
  p->selectMusicType(p->state.musicTypes.last());
  submit(*p, 7);
  EXPECT_EQ(lastForm().value("example_id").toString(), "e601");
  EXPECT_EQ(lastForm().value("type").toString(), "inspiration");
}

TEST_F(MusicControllerTest, MalformedAnswersAreLoggedAndLeaveTheirPartOut) {
  struct Row {
    const char* name;
    const char* path;
    QJsonObject data;
    const char* logged;
  };
  // A well-formed style put into each row, to show whether good entries survive a bad neighbour or
  // a bad category list.
  const QJsonObject style{{"category_id", "21"}, {"style_id", "a"}, {"name", "流行"}};
  const Row rows[] = {
      {"category not a list", "/music/style", QJsonObject{{"category", "x"}, {"list", QJsonArray{style}}},
       "_fetchStyle category error"},
      {"a text index", "/music/style",
       QJsonObject{{"category", QJsonArray{QJsonObject{{"category_id", "21"}, {"index", "1"}}}}, {"list", QJsonArray{style}}},
       "_fetchStyle category error"},
      {"a numeric style name", "/music/style",
       QJsonObject{{"category", QJsonArray{QJsonObject{{"category_id", "21"}}}},
                   {"list", QJsonArray{style, QJsonObject{{"category_id", "21"}, {"name", 5}}}}},
       "_fetchStyle style error"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const QJsonObject data = r.data;
    backend.on(r.path, [data](const Request&) { return Reply::ok(data); });
    // Capturing starts before the logic does, so that errors logged during its start are seen.
    LogCapture logs;
    auto logic = lyrics(renewOf({{"title", "t"}, {"lyrics", "l"}, {"music_style", "自定"}}));
    EXPECT_TRUE(logs.contains(r.logged));
    // The voices are built whatever the catalogue held.
    EXPECT_TRUE(logic->state.genderReady);
    EXPECT_EQ(logic->state.genderOptions.size(), 3);
    // The two kinds of row fail differently: bad categories leave the styles readable, while one
    // bad style empties the whole style list.
    if (QString(r.logged).contains("category")) {
      EXPECT_TRUE(logic->state.styleCategories.isEmpty());
      EXPECT_EQ(logic->state.stylesByCategory.value("21").size(), 1) << "the styles are still read";
    } else {
      EXPECT_EQ(logic->state.styleCategories.size(), 1);
      EXPECT_TRUE(logic->state.stylesByCategory.value("21").isEmpty()) << "no style of a malformed list";
      // The renewed style "自定" is missing as well: chosen styles are filled only once the style
      // list has been read without error.
      EXPECT_TRUE(logic->state.chosenStyles.isEmpty());
    }
    registry().remove<AiMusicCreateLyricsLogic>();
    // Takes the bad answer back, so that the later parts of this test do not load their catalogue
    // from it.
    backend.off(r.path);
  }

  // Ready prompts that are not maps: none shown, the types built all the same.
  backend.on("/music/prompt", [](const Request&) {
    // The first entry is well formed, yet the text beside it makes the whole list be left out.
    return Reply::ok(QJsonObject{{"list", QJsonArray{QJsonObject{{"name", "a"}, {"prompt", "b"}}, "text"}}});
  });
  {
    LogCapture logs;
    auto p = prompt();
    EXPECT_TRUE(p->state.promptExamples.isEmpty());
    EXPECT_EQ(p->state.musicTypes.size(), 2);
    EXPECT_TRUE(logs.contains("AiMusicCreatePrompt _updateDisplayPrompt "));
  }

  // A numeric field among the random examples: nothing applied, asked again next time.
  backend.on("/music/randomExample", [](const Request&) {
    return Reply::ok(QJsonObject{{"list", QJsonArray{QJsonObject{{"title", "ok"}}, QJsonObject{{"title", 3}}}}});
  });
  auto l = lyrics();
  // A title of the user's own, to show at the end that no part of an example was applied, not even
  // the good one titled "ok".
  l->onTitleChanged("mine");
  LogCapture logs;
  // Nothing is held after a failed answer, so the second pick has to ask again: the request count
  // goes to 1, then 2.
  for (int i = 1; i <= 2; ++i) {
    l->randomExample();
    ASSERT_TRUE(waitAnswered("/music/randomExample", size_t(i)));
    // Gives the logic time to handle the answer, so that the checks below do not pass merely
    // because it was still unread.
    settle(50);
  }
  EXPECT_TRUE(logs.contains("AiMusicLogic _fetchRandomPrams error "));
  EXPECT_TRUE(l->state.randomExamples.isEmpty());
  EXPECT_FALSE(l->state.appliedExample.has_value());
  EXPECT_EQ(l->state.params.title, "mine");
}
