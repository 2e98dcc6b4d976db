// The text-to-video creation controller against the local back end under FakeClock: restore
// and renewal of the post data, the configuration's eleven appliers for both module types,
// malformed configuration parts, the daily examples and the page start.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "tests/backend/storyboard_studio.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Text that doesn't parse gives a null document, and object() on that is an empty map, so an
// absent or broken setting shows up as keys that aren't there.
QJsonObject sbMap(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// The origin is fixed to "create", so a test that stores another origin can tell which of the two
// the controller kept.
ModuleInfo sbModule(const QString& type) {
  ModuleInfo m;
  m.type = type;
  m.from = QStringLiteral("create");
  return m;
}

// Tests work either on a bare controller from logicOf, which needs no window, or on a real page,
// for which openRouter has to run before openPage. Both kinds share the fake clock and the local
// back end made in SetUp.
class AvtcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    // QDateTime takes these parts as local time, so the controller's local date is 17 December in
    // every time zone the test runs in.
    clock->setWallMs(QDateTime(QDate(2026, 12, 17), QTime(12, 0)).toMSecsSinceEpoch());
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    AppLogic::ensureRegistered();
  }
  // The router and the window go first, while the clock and the back end their pages use still
  // exist. No event loop runs between tests, so widgets given to deleteLater are destroyed here by
  // sending their pending events by hand.
  void TearDown() override {
    router.reset();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setRouter(nullptr);
    testsupport::disconnectClient(backend);
    clock.reset();
  }
  // A controller outside any page, of `type`; not started.
  std::shared_ptr<AVTCLogic> logicOf(const QString& type) {
    auto l = std::make_shared<AVTCLogic>();
    l->state.moduleInfo = sbModule(type);
    // With the random source fixed at 0.5, a background colour drawn from a range is the same on
    // each run; that is why tests can expect exactly "#00ffff".
    l->random = [] { return 0.5; };
    return l;
  }
  // The configuration of `type` from the back end, applied.
  void configure(AVTCLogic& l) { waitFor(l.fetchData()); }
  // The configuration the back end serves for `type`, to change before applying it.
  QJsonObject served(const QString& type) {
    // The answer is taken from the back end's function directly, not through the client. The
    // result is dereferenced unchecked, so the path has to stay one that function answers.
    Request r;
    r.path = "/tweetText2Video/config";
    r.body = QJsonObject{{"type", type}};
    return localbackend::StoryboardStudio::answer(r, backend.baseUrl())->data.toObject();
  }
  void openRouter() {
    // The page has to be installed before the table below is built, because the table copies the
    // builder out of appRoutes() and dereferences the entry it finds.
    installAVTCPage();
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    Units::setScale(Units::scaleFor(1200, 800));
    RouteTable table;
    table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none)
        .add("/aiVideoTextCreate", appRoutes().find("/aiVideoTextCreate")->build, Transition::none);
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    // A plain page lies at the bottom of the stack, so that going back from the creation page has
    // somewhere to land.
    router->toNamed(QStringLiteral("/nav"));
    window->show();
  }
  AVTCPage* openPage(const RouteArgs& args) {
    router->toNamed(QStringLiteral("/aiVideoTextCreate"), args);
    AVTCPage* page = nullptr;
    // The page is looked for while events run, because it need not be there as soon as toNamed
    // returns. Disposed pages are skipped, as one that was just left can still be among the
    // window's children. If none turns up the result is null, which callers check.
    pumpUntil([&] {
      for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<AVTCPage*>(w); p && !p->isDisposed()) page = p;
      return page != nullptr;
    });
    return page;
  }
  // The store holds one style text per part and size, under keys such as "title_s2" and
  // "subtitles_s2"; videomix uses another key, hence the parameter.
  QJsonObject styleStore(const QString& key = QStringLiteral("AI_VIDEO_STYLE_DATA")) {
    return sbMap(prefs().getText(key));
  }

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
};

}  // namespace

TEST_F(AvtcTest, RestoreEmptiesTheTextsAndTakesTheModulesOrigin) {
  // The record mixes what a restore drops (title, text, xiaoshuo_id), what it keeps (the choices)
  // and what it takes from the module instead (type and from).
  AVTCPostData stored;
  stored.title = "旧标题";
  stored.text = "旧文案";
  stored.xiaoshuo_id = "88";
  stored.bgm_id = "b2";
  stored.size_id = "s2";
  stored.type = "other";
  stored.from = "elsewhere";
  // The background is stored as JSON text inside the record's own JSON, so restoring it takes a
  // second parse.
  stored.bgt_params = SubtitleBackground{"g2", "#1a2b3c", "彩色"}.toText();
  prefs().setText("AI_VIDEO_POST_DATA", stored.toText());
  CaptionStyle big;
  big.font_size = 50;
  // Both styles lie under s2, the size_id of the stored record. One parses and the other doesn't,
  // which shows that a bad subtitle style doesn't keep the title style from being restored.
  prefs().setText("AI_VIDEO_STYLE_DATA",
                  json::OrderedMap().text("title_s2", big.toText()).text("subtitles_s2", "不是JSON").toText());
  auto l = logicOf("text2video");
  LogCapture logs;
  l->restoreLastData();
  const AVTCPostData& p = *l->state.postData;
  EXPECT_EQ(p.title, "");
  EXPECT_EQ(p.text, "");
  EXPECT_EQ(p.xiaoshuo_id, "");
  EXPECT_EQ(p.bgm_id, "b2");
  EXPECT_EQ(p.type, "text2video");
  EXPECT_EQ(p.from, "create");
  EXPECT_EQ(l->state.titleStyle.get().font_size, 50);
  EXPECT_EQ(l->state.subtitleStyle.get(), CaptionStyle()) << "an unreadable style is left";
  EXPECT_TRUE(logs.contains("AVTC logic _restorelastData error "));
  EXPECT_EQ(l->state.background.get().color, "#1a2b3c");
}

TEST_F(AvtcTest, StoredSettingsThatAreNoJsonAreLoggedAndTakenAsAbsent) {
  // The two settings are broken in different ways: the first doesn't parse at all, the second is
  // valid JSON but a list where a map is needed.
  prefs().setText("AI_VIDEO_POST_DATA", "{oops");
  prefs().setText("AI_VIDEO_STYLE_DATA", "[1,2]");
  auto l = logicOf("text2video");
  LogCapture logs;
  l->restoreLastData();
  EXPECT_EQ(l->state.postData->type, "text2video");
  EXPECT_TRUE(logs.contains("is no JSON map"));
  // The second argument true has the style written to the store. No configuration was applied, so
  // there is no size id to put after "title_".
  l->titleFontSelect({.font_id = QStringLiteral("3")}, true);
  EXPECT_EQ(styleStore().keys(), QStringList({"title_"})) << "the store starts again, under the bare prefix";
}

TEST_F(AvtcTest, RenewalMergesOverTheStoredDataAndSelectsWhatItNames) {
  AVTCPostData stored;
  stored.bgm_id = "b1";
  stored.commentator_id = "c2";
  stored.voice_speed = "1.5";
  stored.size_id = "s1";
  prefs().setText("AI_VIDEO_POST_DATA", stored.toText());
  auto l = logicOf("text2video");
  l->restoreLastData();
  configure(*l);
  // A precondition: the renewal below has to find a choice already made, or keeping "b1" would
  // prove nothing.
  ASSERT_EQ(l->state.bgm.get()->bgm_id, "b1");
  AVTCPostData renew;
  renew.title = "示例";
  renew.text = "示例文案";
  renew.style_id = "st2";
  renew.size_id = "s2";
  // An empty field in the renewal data doesn't overwrite: "b1" stays, while the filled size_id
  // turns "s1" into "s2".
  renew.bgm_id = "";
  renew.commentator_id = "c9";  // no such voice: the choice stays
  l->state.renewData = std::make_shared<AVTCPostData>(renew);
  // Counted before the call, so that the comparison further down shows the renewal works from the
  // lists already loaded and sends no request.
  const size_t asked = backend.requestCount("/tweetText2Video/config");
  l->renewData();
  const AVTCPostData& p = *l->state.postData;
  EXPECT_EQ(p.bgm_id, "b1");
  EXPECT_EQ(p.size_id, "s2");
  EXPECT_EQ(p.style_id, "st2");
  EXPECT_EQ(l->state.titleController.text, "示例");
  // The title has two characters, so cursor position 2 is the end of the text.
  EXPECT_EQ(l->state.titleController.cursor, 2);
  EXPECT_EQ(l->state.textController.text, "示例文案");
  EXPECT_EQ(l->state.style.get()->style_id, "st2");
  EXPECT_EQ(l->state.size.get()->size_id, "s2");
  EXPECT_EQ(l->state.speaker.get()->commentator_id, "c2");
  EXPECT_TRUE(l->state.style.get() == l->state.styles[1]) << "the choice is the list's own object";
  EXPECT_EQ(backend.requestCount("/tweetText2Video/config"), asked);
  // Renewal also writes both styles, and under the size it has just chosen, s2, rather than the
  // earlier s1.
  EXPECT_TRUE(styleStore().contains("title_s2"));
  EXPECT_TRUE(styleStore().contains("subtitles_s2"));
}

TEST_F(AvtcTest, ConfigurationChoosesFromThePostDataOrTheFirst) {
  AVTCPostData stored;
  stored.commentator_id = "c2";
  stored.voice_speed = "1.5";
  stored.bgm_id = "b2";
  stored.bgm_volumex = "1.3";
  // No served size has this id, so the controller has to fall back to the first one; the other ids
  // all exist.
  stored.size_id = "gone";
  prefs().setText("AI_VIDEO_POST_DATA", stored.toText());
  auto l = logicOf("text2video");
  l->restoreLastData();
  configure(*l);
  const AVTCState& s = l->state;
  EXPECT_EQ(s.titleConfig.max_length, 12);
  EXPECT_EQ(s.speaker.get()->commentator_id, "c2");
  // Speed and volume are treated differently: the stored speed 1.5 stays, but the stored volume
  // 1.3 is replaced by the 1 that comes with the chosen music.
  EXPECT_EQ(l->state.postData->voice_speed, "1.5") << "the stored speed survives a reload";
  EXPECT_EQ(s.bgm.get()->bgm_id, "b2");
  EXPECT_EQ(l->state.postData->bgm_volumex, "1") << "music takes the option's volume";
  EXPECT_EQ(s.size.get()->size_id, "s1");
  // The work's proportions come from the text of the chosen size: s1 gives width 9 and height 16.
  EXPECT_EQ(s.localWork->video_width, "9");
  EXPECT_EQ(s.localWork->img_height, "16");
  EXPECT_EQ(s.style.get()->style_id, "st1");
  EXPECT_EQ(s.localWork->video_cover_url, s.styles[0]->style_icon);
  EXPECT_EQ(s.titleStyle.get().font_id, "2") << "the default font";
  EXPECT_EQ(s.titleStyle.get().font_size, 40);
  EXPECT_EQ(s.subtitleStyle.get().y, 0.85);
  EXPECT_EQ(s.background.get().bgt_id, "g2");
  EXPECT_EQ(s.background.get().color, "#00ffff") << "drawn from the default's range";
  EXPECT_FALSE(s.showMaterial) << "no materials for text2video";
  EXPECT_TRUE(s.bannerOn);
  ASSERT_TRUE(s.guide.has_value());
  // Applying the configuration also saves the record, so the stored size_id is now the one really
  // chosen, "s1", and no longer "gone".
  EXPECT_EQ(sbMap(prefs().getText("AI_VIDEO_POST_DATA")).value("size_id").toString(), "s1");
  EXPECT_FALSE(prefs().contains("AI_VIDEO_MIX_POST_DATA"));

  // Sizes: "16:9" sets the work's sizes, "1080P" leaves them.
  l->sizeSelect(s.sizes[1]);
  EXPECT_EQ(s.localWork->video_width, "16");
  EXPECT_EQ(s.localWork->img_height, "9");
  l->sizeSelect(s.sizes[3]);
  // Still 16 from the choice before: a size without a ratio is selected but leaves the work's
  // proportions alone.
  EXPECT_EQ(s.localWork->video_width, "16");
}

// Each module type has its own pair of settings keys. The test writes both a record and a style,
// then checks that the text2video keys were never created.
TEST_F(AvtcTest, VideomixTouchesOnlyItsOwnKeys) {
  auto l = logicOf("videomix");
  l->restoreLastData();
  configure(*l);
  EXPECT_TRUE(l->state.showMaterial);
  EXPECT_EQ(l->state.material.get()->material_id, "m1");
  // For videomix the work's cover comes from the first material, whereas for text2video it is the
  // icon of the first style.
  EXPECT_EQ(l->state.localWork->video_cover_url, l->state.materials[0]->thumbnail);
  l->titleFontSelect({.font_size = 30.0}, true);
  EXPECT_TRUE(prefs().contains("AI_VIDEO_MIX_POST_DATA"));
  EXPECT_TRUE(prefs().contains("AI_VIDEO_MIX_STYLE_DATA"));
  EXPECT_FALSE(prefs().contains("AI_VIDEO_POST_DATA"));
  EXPECT_FALSE(prefs().contains("AI_VIDEO_STYLE_DATA"));
}

TEST_F(AvtcTest, FontsAndBackgroundsFollowTheirRules) {
  auto l = logicOf("text2video");
  QJsonObject c = served("text2video");
  // Fonts without a match or a default: the styles' fonts stay.
  l->titleFontSelect({.font_id = QStringLiteral("kept"), .font_name = QStringLiteral("原字体")});
  QJsonArray fonts;
  // Clearing is_default on each font takes away the fallback, and the id "kept" matches none of
  // them, so the applier has nothing to choose.
  for (const QJsonValue& f : c.value("font_config").toArray()) {
    QJsonObject o = f.toObject();
    o.insert("is_default", "0");
    fonts.append(o);
  }
  c.insert("font_config", fonts);
  // The background named by the current choice, not blurred: a kept hex colour stays.
  l->bgSelect(QStringLiteral("g2"), QStringLiteral("#1a2b3c"), std::nullopt);
  l->applyConfig(c);
  EXPECT_EQ(l->state.titleStyle.get().font_id, "kept");
  EXPECT_EQ(l->state.background.get().color, "#1a2b3c");
  // A blurred option takes "blur"; no font_config turns the section off and skips the presets.
  l->bgSelect(QStringLiteral("g1"), std::nullopt, std::nullopt);
  c.remove("font_config");
  // A copy, so the comparison after applyConfig is with the values from before it.
  const CaptionStyle before = l->state.titleStyle.get();
  l->applyConfig(c);
  EXPECT_EQ(l->state.background.get().color, "blur");
  EXPECT_FALSE(l->state.showFont);
  EXPECT_EQ(l->state.titleStyle.get(), before);
  // From "blur" to the coloured option: a colour drawn in its range.
  l->bgSelect(QStringLiteral("g2"), std::nullopt, std::nullopt);
  // The current colour is "blur", which is no hex colour to keep, so a new one is drawn, again
  // with the fixed 0.5.
  l->applyConfig(c);
  EXPECT_EQ(l->state.background.get().color, "#00ffff");
}

TEST_F(AvtcTest, MalformedPartsAreLoggedAndTheStateStaysUsable) {
  // change breaks one part of the served configuration, holds looks at the state afterwards, and
  // logged is a text the log must contain. An empty logged means the log isn't checked, not that
  // it has to be empty.
  struct Case {
    const char* name;
    std::function<void(QJsonObject&)> change;
    std::function<bool(const AVTCState&)> holds;
    const char* logged;
  };
  // The three odd sizes are still chosen; what stays at "0" is the work's proportions. With a
  // broken title_config the limit is 7, not the 12 the served part gives.
  const std::vector<Case> cases = {
      {"sizes not a list", [](QJsonObject& c) { c.insert("size_config", "9:16"); },
       [](const AVTCState& s) { return !s.showSize && s.sizes.isEmpty(); }, "_updateDisplaySizes error"},
      {"empty music list keeps the choice", [](QJsonObject& c) { c.insert("bgm_config", QJsonArray()); },
       [](const AVTCState& s) { return s.showBgm && s.bgm.get()->bgm_id == "prior"; }, "_updateDisplayBgm error"},
      {"voice id a number",
       [](QJsonObject& c) { c.insert("commentator_config", QJsonArray{QJsonObject{{"commentator_id", 3}}}); },
       [](const AVTCState& s) { return s.speakers.isEmpty(); }, "_updateDisplaySpeaker error"},
      {"hsb with five parts",
       [](QJsonObject& c) {
         c.insert("bgt_config", QJsonArray{QJsonObject{{"bgt_id", "g"}, {"is_default", "1"}, {"hsb", "0,0,0,1,1"}}});
       },
       [](const AVTCState& s) { return s.background.get().bgt_id.isEmpty(); }, "_updateDisplayBg error"},
      {"size \":\"", [](QJsonObject& c) { c.insert("size_config", QJsonArray{QJsonObject{{"size_id", "x"}, {"size", ":"}}}); },
       [](const AVTCState& s) { return s.size.get()->size_id == "x" && s.localWork->img_width == "0"; },
       "sizeSelect size is no ratio"},
      {"size \"0:0\"", [](QJsonObject& c) { c.insert("size_config", QJsonArray{QJsonObject{{"size_id", "z"}, {"size", "0:0"}}}); },
       [](const AVTCState& s) { return s.size.get()->size_id == "z" && s.localWork->img_height == "0"; },
       "sizeSelect size is no ratio"},
      {"size \"1080P\"", [](QJsonObject& c) { c.insert("size_config", QJsonArray{QJsonObject{{"size_id", "p"}, {"size", "1080P"}}}); },
       [](const AVTCState& s) { return s.size.get()->size_id == "p" && s.localWork->img_width == "0"; }, ""},
      {"preset size a word",
       [](QJsonObject& c) {
         c.insert("font_style_config", QJsonArray{QJsonObject{{"font_style_id", "p"}, {"is_default", "1"}, {"title_size", "大"}}});
       },
       [](const AVTCState& s) { return s.fontStyles.size() == 1; }, "_updateFontStyle error"},
      {"text config a list", [](QJsonObject& c) { c.insert("title_config", QJsonArray{1}); },
       [](const AVTCState& s) { return s.titleConfig.max_length == 7; }, "_updateVideoTitle error"},
      {"xiaoshuo a list", [](QJsonObject& c) { c.insert("xiaoshuo", QJsonArray()); },
       [](const AVTCState& s) { return !s.bannerOn; }, ""},
  };
  for (const Case& c : cases) {
    auto l = logicOf("text2video");
    // Each case gets its own controller with music already chosen, so the empty music list can be
    // seen to leave an earlier choice in place.
    l->bgmSelect(std::make_shared<BgmOption>(BgmOption{.bgm_id = QStringLiteral("prior")}));
    QJsonObject config = served("text2video");
    c.change(config);
    LogCapture logs;
    l->applyConfig(config);
    EXPECT_TRUE(c.holds(l->state)) << c.name;
    if (*c.logged) EXPECT_TRUE(logs.contains(QString::fromLatin1(c.logged))) << c.name;
  }
  // Here the whole answer is no map, so it is refused as one, with a single kind of log line,
  // before any part is applied.
  for (const QJsonValue& data : {QJsonValue(QJsonArray{1}), QJsonValue("text")}) {
    auto l = logicOf("text2video");
    LogCapture logs;
    l->applyConfig(data);
    EXPECT_TRUE(logs.contains("AVTC logic _fetchData error ")) << data.type();
    EXPECT_TRUE(l->state.showSize) << "nothing changes";
  }
}

TEST_F(AvtcTest, ExamplesAreOfferedOncePerLocalDayAndType) {
  auto l = logicOf("text2video");
  waitFor(l->fetchExampleWorks());
  EXPECT_EQ(backend.requestCount("/tweet/exampleWorksPopup"), 1u);
  EXPECT_EQ(l->state.examples.get().size(), 1);
  waitFor(l->fetchExampleWorks());
  EXPECT_EQ(backend.requestCount("/tweet/exampleWorksPopup"), 1u) << "asked once a day";
  auto mix = logicOf("videomix");
  waitFor(mix->fetchExampleWorks());
  EXPECT_EQ(backend.requestCount("/tweet/exampleWorksPopup"), 2u) << "the types count separately";
  EXPECT_EQ(mix->state.examples.get().size(), 3);
  // Only twelve hours and a second have passed since noon, so it is the change of local date that
  // counts, not a full day gone by.
  clock->setWallMs(QDateTime(QDate(2026, 12, 18), QTime(0, 0, 1)).toMSecsSinceEpoch());
  waitFor(l->fetchExampleWorks());
  EXPECT_EQ(backend.requestCount("/tweet/exampleWorksPopup"), 3u) << "a new day after midnight";

  // A failed answer stores nothing and asks again; an empty list stores the day.
  auto failing = logicOf("text2video[fail]");
  waitFor(failing->fetchExampleWorks());
  waitFor(failing->fetchExampleWorks());
  // Three requests so far plus two from the failing type: neither failure marked the day as done.
  EXPECT_EQ(backend.requestCount("/tweet/exampleWorksPopup"), 5u);
  backend.on("/tweet/exampleWorksPopup", [](const Request&) { return Reply::ok(QJsonObject{{"list", QJsonArray()}}); });
  // This type was not used before, so no stored day holds back its first request; the second is
  // held back by the day the empty answer stored, giving 5 + 1 = 6.
  auto empty = logicOf("empty");
  waitFor(empty->fetchExampleWorks());
  waitFor(empty->fetchExampleWorks());
  EXPECT_EQ(backend.requestCount("/tweet/exampleWorksPopup"), 6u);
  EXPECT_TRUE(empty->state.examples.get().isEmpty());
}

TEST_F(AvtcTest, ChoosingAnExampleRenewsAndAsksForTheConfigurationAgain) {
  auto l = logicOf("text2video");
  l->restoreLastData();
  configure(*l);
  waitFor(l->fetchExampleWorks());
  ASSERT_EQ(l->state.examples.get().size(), 1);
  waitFor(l->selectExample(l->state.examples.get()[0]));
  ASSERT_TRUE(l->state.renewData);
  EXPECT_EQ(l->state.renewData->title, "示例1");
  EXPECT_EQ(l->state.textController.text, "示例文案1");
  // One request from configure and one from selectExample. The choices checked below come from the
  // example and survive the second configuration.
  EXPECT_EQ(backend.requestCount("/tweetText2Video/config"), 2u);
  EXPECT_EQ(l->state.bgm.get()->bgm_id, "b2");
  EXPECT_EQ(l->state.size.get()->size_id, "s2");
}

TEST_F(AvtcTest, PageStartRunsItsRequestsTogetherAndSharesTheController) {
  openRouter();
  auto gate = std::make_shared<localbackend::Gate>();
  const std::string base = backend.baseUrl();
  // The reply is made as usual but held at the gate, so the test decides when the configuration
  // arrives and can look at the page before that.
  backend.on("/tweetText2Video/config", [gate, base](const Request& r) {
    Reply reply = *localbackend::StoryboardStudio::answer(r, base);
    reply.gate = gate;
    return reply;
  });
  AVTCPostData stored;
  stored.xiaoshuo_id = "7";
  // The capture starts before the page opens, because the lines waited for below are logged while
  // the page starts.
  LogCapture logs;
  RouteArgs args;
  args.insert("module_info", QVariant::fromValue(sbModule("text2video")));
  args.insert("new_prompt", QStringLiteral("带来的文案"));
  AVTCPage* page = openPage(args);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->tag(), "normal");
  // Without a "tag" argument the page uses "normal", and it registers its controller under that
  // tag.
  EXPECT_EQ(registry().tryFind<AVTCLogic>("normal"), page->logic());
  // Everything else answers while the configuration is held.
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/tweet/toolModule", 1));
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/tweet/exampleWorksPopup", 1));
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/credits/check", 1));
  EXPECT_TRUE(pumpUntil([&] { return logs.contains("AVTC logic credits "); }));
  // The other three requests were answered while this one is still held, so none of them waits for
  // the configuration.
  EXPECT_EQ(testsupport::answeredCount(backend, "/tweetText2Video/config"), 0u);
  EXPECT_FALSE(logs.contains("AVTC logic content "));
  EXPECT_EQ(page->logic()->state.moduleList.size(), 4);
  gate->open();
  ASSERT_TRUE(pumpUntil([&] { return logs.contains("AVTC logic content "); }));
  EXPECT_EQ(page->logic()->state.textController.text, "带来的文案") << "content applied after the configuration";

  // With the same tag spelled out, the second page finds the registered controller instead of
  // making its own.
  RouteArgs again = args;
  again.insert("tag", QStringLiteral("normal"));
  // The router pushes no second copy of the top route: a page built beside it.
  auto second = std::make_unique<AVTCPage>(again);
  EXPECT_EQ(second->logic(), page->logic());
  EXPECT_EQ(backend.requestCount("/tweetText2Video/config"), 1u) << "the shared controller starts once";
  second.reset();
  router->back();
  EXPECT_TRUE(pumpUntil([&] { return registry().tryFind<AVTCLogic>("normal") == nullptr; }));
}

TEST_F(AvtcTest, BannerFlagJumpsTheFormOnlyWhileTheBannerIsOn) {
  openRouter();
  RouteArgs args;
  args.insert("module_info", QVariant::fromValue(sbModule("text2video")));
  args.insert("tag", QStringLiteral("own"));
  auto renew = std::make_shared<AVTCPostData>();
  renew->title = QStringLiteral("复刻");
  args.insert("renew_data", QVariant::fromValue(renew));
  AVTCPage* page = openPage(args);
  ASSERT_NE(page, nullptr);
  // This compares pointers, so page and caller share one record.
  EXPECT_EQ(page->logic()->state.renewData, renew) << "the renew data is the caller's object";
  EXPECT_EQ(page->logic()->state.titleController.text, "复刻");
  // The configuration sets bannerOn when it arrives. Waiting for that first keeps it from
  // overwriting the values set by hand below.
  ASSERT_TRUE(pumpUntil([&] { return page->logic()->state.bannerOn; }));
  QScrollBar* bar = page->form()->verticalScrollBar();
  page->logic()->state.bannerOn = false;
  page->logic()->state.bannerHidden.set(true);
  EXPECT_EQ(bar->value(), 0);
  page->logic()->state.bannerOn = true;
  // The flag changes back to false and the form still jumps, so it is the change that counts and
  // not the new value; bannerOn decides whether it has an effect.
  page->logic()->state.bannerHidden.set(false);
  EXPECT_EQ(bar->value(), suRounded(352));
}

TEST_F(AvtcTest, WithoutAModuleThePageGoesBack) {
  openRouter();
  router->toNamed(QStringLiteral("/aiVideoTextCreate"), RouteArgs());
  EXPECT_TRUE(pumpUntil([&] { return router->currentRouteName() == QLatin1String("/nav"); }));
  // The page leaves before it asks for anything, since a request without a module would have no
  // type to send.
  EXPECT_EQ(backend.requestCount("/tweetText2Video/config"), 0u);
}
