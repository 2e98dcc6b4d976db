// The storyboard editing controller and page against the local back end: the records, the
// work's settings matched against the configuration, the submit-active rule, bad answers,
// shots deleted and restored with the delayed busy indicator, the submit and its landing,
// and the return from the shot page.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtWidgets/QLabel>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <algorithm>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_modify_logic.h"
#include "app/features/storyboard/ai_video_modify_page.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/option_row.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"
#include "app/core/event_bus.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "tests/support/contrast.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

const QString kStyleKey = QStringLiteral("AI_VIDEO_STYLE_DATA");

// Gives the works and detail parts of the answer for v206, for tests that change a field and serve
// the result. If the file can't be read, every step yields an empty value, so the tests fail on
// their expectations and not here.
QJsonObject cannedDetail() {
  QFile f(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/backend/data/tweetText2Video/getDetail.json"));
  f.open(QIODevice::ReadOnly);
  return QJsonDocument::fromJson(f.readAll()).object().value("by_id").toObject().value("v206").toObject();
}

// Each test gets its own back end, window, router and clock, so handlers and counters start fresh.
// What the page asks of the rest of the program ends up in members: routes in opened, messages in
// toasts, overlays in loadings, the indicator in busy.
class ModifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is made first and destroyed last, so nothing that reads the time or holds a timer
    // outlives it.
    clock = std::make_unique<FakeClock>();
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    AppLogic::ensureRegistered();
    prefs().remove(kStyleKey);
    prefs().setBool(kAiPrivacyAgreedKey, true);
    window = std::make_unique<QWidget>();
    window->resize(750, 1200);
    // At half scale a design length of 50 is 25 pixels; the tile test counts pixels on that basis.
    Units::setScale(0.5);
    OverlayHost::install(window.get());
    OverlayLook look;
    // The look records the text and hands back a blank widget, so tests can check the words
    // without the real drawing.
    look.toast = [this](const QString& text) -> QWidget* {
      toasts << text;
      return new QWidget;
    };
    look.loading = [this] {
      ++loadings;
      return new QWidget;
    };
    setOverlayLook(look);
    // The hooks are global and their replacements capture this fixture, so the originals are kept
    // here and restored in TearDown.
    savedHooks = backendHooks();
    backendHooks().showBusyIndicator = [this] { busy = true; };
    backendHooks().dismissBusyIndicator = [this] { busy = false; };
    RouteTable table;
    // Registers the real page; its builder is then copied into this test's table without a
    // transition, so route changes need no animation to finish.
    installAiVideoModifyPage();
    table.add("/aiVideoModify", appRoutes().find("/aiVideoModify")->build, Transition::none);
    for (const char* name : {"/nav", "/paintList", "/aiVideoList", "/aiVideoDetail"}) {
      const QString route = QString::fromLatin1(name);
      // The route is captured by value because the loop's string is gone by the time a page is
      // built. Recording the arguments lets a test check what a page was opened with.
      table.add(route, [this, route](const RouteArgs& a) -> Page* {
        opened.append({route, a});
        return new Page(a);
      }, Transition::none);
    }
    // The shot page's stand-in: marks the tapped shot repainting in the shared list, closes.
    table.add("/aiVideoModifyFootage", [this](const RouteArgs& a) -> Page* {
      opened.append({QStringLiteral("/aiVideoModifyFootage"), a});
      // The list and the shot come as shared pointers, so the status written below is seen by the
      // page that sent them. The shot is matched by pointer and not by its id.
      const FootageList list = a.value("footage_list").value<FootageList>();
      const FootagePtr shot = a.value("footage").value<FootagePtr>();
      for (const FootagePtr& f : *list)
        if (f == shot) f->status = QStringLiteral("1");
      router->back();
      return new Page(a);
    }, Transition::none);
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    // The base of every stack in these tests: one step back from a single opened page leaves depth
    // 1.
    router->toNamed(QStringLiteral("/nav"));
    window->show();
  }
  void TearDown() override {
    // The router and its pages go first, and deletions they posted are carried out while the
    // window, the hooks, the back end and the clock still exist. Clearing the window earlier would
    // pull the parent from under the pages.
    router.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    setRouter(nullptr);
    // The looks and hooks capture this fixture, so they must be gone before it is destroyed.
    setOverlayLook({});
    backendHooks() = savedHooks;
    testsupport::disconnectClient(backend);
    clock.reset();
  }
  static ModuleInfo module() {
    ModuleInfo m;
    m.type = QStringLiteral("text2video");
    m.from = QStringLiteral("aiVideoTextCreate");
    return m;
  }
  // A controller loaded like the page's start: the work, its shots, the configuration.
  std::shared_ptr<AiVideoModifyLogic> loaded(const QString& worksId = QStringLiteral("v206")) {
    // The page would fill these fields from its route arguments. The detail is fetched before the
    // configuration because the configuration's lists are matched against the work's own ids. No
    // page exists here, so only the state can be checked.
    auto l = std::make_shared<AiVideoModifyLogic>();
    l->state.moduleInfo = module();
    l->state.worksId = worksId;
    waitFor(l->fetchDetail());
    waitFor(l->fetchTweetConfig());
    return l;
  }
  // Replaces the canned answer for the rest of the test. It has to be called before loaded() or
  // openPage(), which fetch the work.
  void serveWork(const QJsonObject& works, const QJsonArray& detail) {
    backend.on("/tweetText2Video/getDetail", [works, detail](const Request&) {
      return Reply::ok(QJsonObject{{"works", works}, {"detail", detail}});
    });
  }
  // Returns once sizes and shot blocks are both there, so it suits no work without shots and no
  // configuration without sizes. The clock is moved along while waiting, and the result is null
  // when another page is on top.
  AiVideoModifyPage* openPage(const QString& worksId = QStringLiteral("v206")) {
    router->toNamed(QStringLiteral("/aiVideoModify"),
                    {{"works_id", worksId}, {"module_info", QVariant::fromValue(module())}});
    AiVideoModifyPage* page = nullptr;
    EXPECT_TRUE(testsupport::settleInRealTime(*clock, [&] {
      // the controller starts after the page's first frame
      page = dynamic_cast<AiVideoModifyPage*>(router->top().widget);
      return page && !page->logic()->state.sizes.isEmpty() && page->shotBlockCount() > 0;
    }));
    return page;
  }

  struct Opened {
    QString route;
    RouteArgs args;
  };
  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  BackendHooks savedHooks;
  QStringList toasts;
  QList<Opened> opened;
  int loadings = 0;
  bool busy = false;
};

}  // namespace

TEST(ModifyRecords, DefaultsWhenBuiltAndWhenRead) {
  // A record built in code starts with "0" in its numeric fields, whereas one read from JSON keeps
  // absent fields empty, except is_modify.
  const Footage built = Footage::create();
  EXPECT_EQ(built.is_modify, "0");
  EXPECT_EQ(built.width, "0");
  ASSERT_TRUE(built.paint_selected.has_value());
  EXPECT_EQ(built.paint_selected->width, "0") << "a candidate built empty";
  EXPECT_EQ(built.detail_id, "");

  // The candidate has an id and no width, to show that the reading defaults hold inside the list
  // as well.
  const Footage read = Footage::fromJson({{"detail_id", "d9"}, {"paint_list", QJsonArray{QJsonObject{{"repaint_id", "r1"}}}}});
  EXPECT_EQ(read.is_modify, "0") << "absent is_modify reads \"0\"";
  EXPECT_EQ(read.is_delete, "");
  EXPECT_EQ(read.width, "");
  EXPECT_FALSE(read.paint_selected.has_value()) << "no paint_selected without its key";
  ASSERT_EQ(read.paint_list.size(), 1);
  EXPECT_EQ(read.paint_list[0].width, "") << "a candidate read without width";
  EXPECT_EQ(Footage::fromJson({{"paint_selected", QJsonObject{{"repaint_id", "r2"}}}}).paint_selected->repaint_id, "r2");

  AiVideoModifyPostData p;
  p.works_id = "v1";
  p.bgm_volumex = "1.0";
  // The whole text is compared, so the order of the fields and the presence of empty ones are part
  // of the format.
  EXPECT_EQ(p.toText(),
            R"({"works_id":"v1","title":"","bgm_id":"","bgm_volumex":"1.0","size_id":"","title_params":"","subtitle_params":"","type":"","from":""})");
}

TEST_F(ModifyTest, TheStudiosOwnWorkOpensUnchangedWithItsMusicAndSize) {
  auto l = loaded();
  const AiVideoModifyState& s = l->state;
  // The message prints both copies, so a failure shows which field differs.
  EXPECT_FALSE(s.submitActive.get()) << s.postData.toText().toStdString() << "\n" << s.workPostData.toText().toStdString();
  EXPECT_EQ(s.postData, s.workPostData);
  // Both copies must write the volume alike: "1" in one and "1.0" in the other would make an
  // untouched work look edited.
  EXPECT_EQ(s.workPostData.bgm_volumex, "1.0") << "the work's volume as a real number";
  EXPECT_EQ(s.postData.bgm_volumex, "1.0");
  EXPECT_EQ(s.bgm.get()->bgm_id, "b1");
  EXPECT_EQ(s.bgm.get()->bgm_volumex, "1.0") << "the matched item takes the work's volume";
  EXPECT_EQ(s.size.get()->size_id, "s1");
  EXPECT_EQ(s.footages->size(), 4);
  // The title 城市夜景 has four characters, well within the twelve allowed.
  EXPECT_EQ(s.titleLength.get(), 4);
  EXPECT_EQ(s.titleConfig.max_length, 12);
}

TEST_F(ModifyTest, CanSubmitFollowsTheChangesAndTheShotsLeft) {
  struct Case {
    const char* name;
    std::function<void(AiVideoModifyLogic&)> change;
    bool active;
  };
  // Returns a reference into the shared list, so a case changes the controller's own shots.
  auto shots = [](AiVideoModifyLogic& l) -> QList<FootagePtr>& { return *l.state.footages; };
  const Case cases[] = {
      {"title changed", [](AiVideoModifyLogic& l) { l.setVideoTitle("新标题"); }, true},
      {"title changed and back", [](AiVideoModifyLogic& l) {
         // The title is compared with the loaded one by value: going back to it must switch the
         // button off again, which a mere "was edited" mark would not do.
         l.setVideoTitle("新标题");
         l.setVideoTitle("城市夜景");
       }, false},
      {"a shot changed on the shot page", [](AiVideoModifyLogic& l) {
         // JSON values are copies, so the changed third shot has to be written back into the array
         // before it is handed over.
         QJsonArray detail = cannedDetail().value("detail").toArray();
         QJsonObject d3 = detail[2].toObject();
         d3.insert("is_modify", "1");
         detail[2] = d3;
         l.updateFootageList(detail);
       }, true},
      {"every shot deleted, title changed", [shots](AiVideoModifyLogic& l) {
         // The shots are marked directly, without the back end, so the flag that deleting would
         // raise is set by hand. With no shot left even a changed title can't be submitted.
         for (const FootagePtr& f : shots(l)) f->is_delete = "1";
         l.state.footageChanged = true;
         l.setVideoTitle("新标题");
       }, false},
      {"no shots, title changed", [](AiVideoModifyLogic& l) {
         // An empty list must behave like a list in which every shot is deleted.
         l.updateFootageList(QJsonArray());
         l.setVideoTitle("新标题");
       }, false},
      {"another size", [](AiVideoModifyLogic& l) { l.sizeSelect(l.state.sizes[1]); }, true},
      {"another size and back", [](AiVideoModifyLogic& l) {
         // sizes[0] is s1, the work's own size, so the second choice undoes the first.
         l.sizeSelect(l.state.sizes[1]);
         l.sizeSelect(l.state.sizes[0]);
       }, false},
      {"another music", [](AiVideoModifyLogic& l) { l.bgmSelect(l.state.bgms[1]); }, true},
  };
  for (const Case& c : cases) {
    // Every case loads a controller of its own, so no change carries over into the next.
    auto l = loaded();
    ASSERT_FALSE(l->state.submitActive.get());
    c.change(*l);
    // The value returned and the flag that the button follows must agree.
    EXPECT_EQ(l->checkCanSubmit(), c.active) << c.name;
    EXPECT_EQ(l->state.submitActive.get(), c.active) << c.name;
  }
}

TEST_F(ModifyTest, ConfigurationMatchingTable) {
  const QJsonObject canned = cannedDetail();
  const QJsonObject works = canned.value("works").toObject();
  // Serves the canned work with some fields replaced. An empty list serves the canned work itself,
  // which also undoes the block before it.
  auto withWork = [&](std::initializer_list<std::pair<const char*, QString>> fields) {
    QJsonObject w = works;
    for (const auto& [k, v] : fields) w.insert(k, v);
    serveWork(w, canned.value("detail").toArray());
  };
  {
    // An unknown music is kept in the edited copy although nothing is selected; both copies still
    // agree, so the work counts as unchanged.
    withWork({{"bgm_id", "zz"}, {"bgm_volumex", "0.7"}});
    auto l = loaded();
    EXPECT_EQ(l->state.bgm.get()->bgm_id, "") << "no match selects nothing";
    EXPECT_EQ(l->state.postData.bgm_id, "zz");
    EXPECT_EQ(l->state.postData.bgm_volumex, "0.7");
    EXPECT_EQ(l->state.workPostData.bgm_volumex, "0.7");
    EXPECT_FALSE(l->state.submitActive.get());
  }
  {
    // An unknown size behaves differently: the first size is selected and written into the edited
    // copy. That now says s1 where the work said zz, so the button is active without any user
    // action.
    withWork({{"size_id", "zz"}});
    auto l = loaded();
    EXPECT_EQ(l->state.size.get()->size_id, "s1") << "no size match takes the first";
    EXPECT_EQ(l->state.postData.size_id, "s1");
    EXPECT_TRUE(l->state.submitActive.get());
  }
  {
    withWork({});
    // The answer has an empty size list, and leaves out the style, music and title parts
    // altogether, which separates "empty" from "absent".
    backend.on("/tweetText2Video/config", [](const Request&) {
      return Reply::ok(QJsonObject{{"size_config", QJsonArray()}, {"font_config", QJsonArray{QJsonObject{{"font_id", "2"}}}}});
    });
    // Has to exist before the load, which is when the message is written.
    LogCapture logs;
    auto l = loaded();
    EXPECT_TRUE(logs.contains("AiVideoModify _updateDisplaySizes ")) << "an empty size list is logged";
    // The size section stays on display with nothing selected, and the work's own size id is still
    // what would be submitted.
    EXPECT_TRUE(l->state.showSize);
    EXPECT_EQ(l->state.size.get()->size_id, "");
    EXPECT_EQ(l->state.postData.size_id, "s1") << "the work's size stays";
    EXPECT_FALSE(l->state.showStyle) << "no font_style_config hides the style section";
    EXPECT_FALSE(l->state.showBgm);
    EXPECT_FALSE(l->state.showTitle);
  }
}

TEST_F(ModifyTest, TheOwnSizeTakesTheWorksStylesUntilTheSheetIsConfirmedForIt) {
  const CaptionStyle stored{"3", "字体3", 30, "fs2", "#ff0000", "", "", 0.5, 0.3};
  json::OrderedMap m;
  // Styles are stored per size under the caption's name and the size id; each value is itself JSON
  // text inside the JSON map.
  m.text("title_s1", stored.toText());
  prefs().setText(kStyleKey, m.toText());
  auto l = loaded();
  // The work's styles as loaded, the reference for both checks that follow.
  const QString own = l->state.workPostData.title_params;
  EXPECT_EQ(l->state.postData.title_params, own) << "the stored style does not replace the work's";
  // Leaving the size and returning runs the selection for s1 again, the moment at which the stored
  // style could wrongly win.
  l->sizeSelect(l->state.sizes[1]);
  l->sizeSelect(l->state.sizes[0]);
  EXPECT_EQ(l->state.postData.title_params, own) << "back on its own size, the work's styles again";

  CaptionStyle chosen = l->state.titleStyle.get();
  chosen.font_size = 44;
  // Confirming styles while the own size is selected saves them and sets a flag; from then on the
  // stored style counts for this size too.
  l->selectStyles(chosen, l->state.subtitleStyle.get());
  EXPECT_TRUE(l->state.stylesChosenForOwnSize);
  // The inner quotes are escaped because the style is a JSON text held as a string; font_id 2 has
  // replaced the 3 stored at the start.
  EXPECT_TRUE(prefs().getText(kStyleKey).contains("\"title_s1\":\"{\\\"font_id\\\":\\\"2\\\""));
  l->sizeSelect(l->state.sizes[1]);
  l->sizeSelect(l->state.sizes[0]);
  // The stored style is looked up again on the way back: 44 was chosen above, where the work's own
  // style or the first stored one (size 30) would show a lost choice.
  EXPECT_EQ(l->state.titleStyle.get().font_size, 44) << "now the stored style of the own size";
  EXPECT_TRUE(l->state.submitActive.get());
}

TEST_F(ModifyTest, BadAnswersAreLoggedAndTheOtherStepsApply) {
  const QJsonObject canned = cannedDetail();
  const QJsonObject works = canned.value("works").toObject();
  const QJsonArray detail = canned.value("detail").toArray();
  struct Case {
    const char* name;
    // Plain JSON values, so that a case can serve a list where an object belongs and the other way
    // round.
    QJsonValue works, detail;
    std::function<void()> setup;
    // The start of the expected message, or nullptr when the case is to pass without one being
    // looked for.
    const char* logged;
    std::function<void(const AiVideoModifyState&)> check;
  };
  QJsonObject badTitle = works;
  badTitle.insert("title_params", "{not json");
  QJsonArray badShots = detail;
  // A fifth shot with a number for its id and a list for its text, behind four good ones: one bad
  // shot rejects the whole update.
  badShots.append(QJsonObject{{"detail_id", 5}, {"text", QJsonArray()}});
  const Case cases[] = {
      {"works as a list", QJsonArray{works}, detail, {}, "AiVideoModify logic _updatePostData error ",
       [](const AiVideoModifyState& s) {
         // The work's part fails, yet the shots and the configuration still apply, as each step
         // fails on its own.
         EXPECT_EQ(s.footages->size(), 4);
         EXPECT_EQ(s.size.get()->size_id, "s1");
       }},
      {"detail not a list", works, QJsonObject{{"d1", 1}}, {}, nullptr,
       [](const AiVideoModifyState& s) {
         EXPECT_EQ(s.postData.title, "城市夜景");
         EXPECT_TRUE(s.footages->isEmpty());
         EXPECT_FALSE(s.submitActive.get()) << "no shots";
       }},
      {"a shot with wrong-typed fields", works, badShots, {}, "AiVideoModify logic _updateFootageList error ",
       [](const AiVideoModifyState& s) {
         EXPECT_EQ(s.postData.title, "城市夜景");
         EXPECT_TRUE(s.footages->isEmpty()) << "the old list stays";
       }},
      {"title_params no JSON", badTitle, detail, {}, "AiVideoModify logic _updatePostData error ",
       [](const AiVideoModifyState& s) {
         // A broken caption style costs neither the title nor the shots nor the subtitle's size.
         EXPECT_EQ(s.postData.title, "城市夜景") << "the title still loads";
         EXPECT_EQ(s.footages->size(), 4);
         EXPECT_EQ(s.subtitleStyle.get().font_size, 50);
       }},
      {"a preset title_size abc", works, detail,
       [this] {
         // The size and the font are sound and the preset alone is bad, so the failure can be put
         // down to its title_size.
         backend.on("/tweetText2Video/config", [](const Request&) {
           return Reply::ok(QJsonObject{
               {"size_config", QJsonArray{QJsonObject{{"size_id", "s1"}, {"size", "9:16"}, {"width", "9"}, {"height", "16"}}}},
               {"font_config", QJsonArray{QJsonObject{{"font_id", "2"}, {"name", "字体2"}, {"is_default", "1"}}}},
               {"font_style_config", QJsonArray{QJsonObject{{"font_style_id", "fs9"}, {"is_default", "1"}, {"title_size", "abc"}}}}});
         });
       },
       "AiVideoModify _updateFontStyle ",
       [](const AiVideoModifyState& s) {
         // The preset still gets into the list; what fails is applying it.
         EXPECT_EQ(s.fontStyles.size(), 1);
         EXPECT_EQ(s.size.get()->size_id, "s1");
       }},
      {"a stored style no JSON", works, detail,
       [] { prefs().setText(kStyleKey, "{\"title_s2\":\"[1,2\"}"); }, "AiVideoModify logic sizeSelect error ",
       [](const AiVideoModifyState& s) { EXPECT_EQ(s.postData.size_id, "s2"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so what the last one set up is removed first, or its bad
    // configuration or style would spoil the next.
    backend.off("/tweetText2Video/config");
    prefs().remove(kStyleKey);
    if (c.setup) c.setup();
    const QJsonValue w = c.works, d = c.detail;
    backend.on("/tweetText2Video/getDetail", [w, d](const Request&) {
      return Reply::ok(QJsonObject{{"works", w}, {"detail", d}});
    });
    LogCapture logs;
    auto l = loaded();
    // The outer map is good JSON and the damage sits in the entry for s2, so it shows up when that
    // size is selected and not while loading.
    if (QString(c.name) == "a stored style no JSON") l->sizeSelect(l->state.sizes[1]);
    if (c.logged) EXPECT_TRUE(logs.contains(c.logged)) << logs.lines().join("\n").toStdString();
    c.check(l->state);
    // A failure must not block later edits, so every case ends with an ordinary one.
    l->setVideoTitle("可用");
    EXPECT_EQ(l->state.postData.title, "可用") << "the state stays usable";
  }
}

TEST(ModifySizeFrame, AspectFramesAndTextsWithoutARatio) {
  // The shorter side is fixed by the ratio: 32 for 16:9, so the frame is about 56.9 by 32, and 40
  // for 4:3, about 53.3 by 40. Text that gives no ratio, or one with a zero as in 0:5, falls back
  // to the 50 by 50 square.
  const struct {
    const char* size;
    double w, h;
  } cases[] = {{"16:9", 32 * 16 / 9.0, 32}, {"9:16", 32, 32 * 16 / 9.0}, {"1:1", 50, 50}, {"4:3", 40 * 4 / 3.0, 40},
               {"3:4", 40, 40 * 4 / 3.0},   {"1080P", 50, 50},            {"0:5", 50, 50}, {"", 50, 50}};
  for (const auto& c : cases) {
    const QSizeF f = aiVideoSizeFrame(c.size);
    EXPECT_DOUBLE_EQ(f.width(), c.w) << c.size;
    EXPECT_DOUBLE_EQ(f.height(), c.h) << c.size;
  }
}

TEST_F(ModifyTest, PageShowsTheWorkAndDrawsEveryTile) {
  AiVideoModifyPage* page = openPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->titleEdit()->text(), "城市夜景");
  EXPECT_EQ(page->titleCounter()->text(), "4/12");
  EXPECT_EQ(page->bgmRow()->value(), "轻快");
  // The row shows no value while both captions are on.
  EXPECT_EQ(page->styleRow()->value(), "") << "both captions on";
  EXPECT_EQ(page->shotBlockCount(), 4);
  EXPECT_FALSE(page->logic()->state.submitActive.get());
  // The "1080P" tile draws the square base frame where it once divided by zero.
  QWidget* tile = page->sizeTile(3);
  ASSERT_TRUE(tile);
  const QImage img = tile->grab().toImage();
  // The frame is centred across the tile and within an upper band of 82 units. At half scale the
  // side is 25 and the band 41, so top is (41 - 25) / 2 = 8.
  const int side = suRounded(50), left = (tile->width() - side) / 2, top = (suRounded(82) - side) / 2;
  int edge = 255;
  // Five columns around the computed edge are searched and the darkest is kept, so a shift of a
  // pixel or two from rounding doesn't miss the line.
  for (int x = left - 2; x <= left + 2; ++x) edge = std::min(edge, img.pixelColor(x, top + side / 2).lightness());
  EXPECT_LT(edge, 230) << "the frame's left edge";
  EXPECT_GT(img.pixelColor(tile->width() / 2, top + side / 2).lightness(), 240) << "inside the frame is blank";
}

TEST_F(ModifyTest, DeleteAndRestoreToggleSubmitAndTheBusyIndicatorWaits300Ms) {
  AiVideoModifyPage* page = openPage();
  ASSERT_TRUE(page);
  auto l = page->logic();
  const FootagePtr d1 = l->state.footages->at(0);
  l->deleteFootage(d1, "1");
  // The shot is marked when the answer arrives and not at the tap, hence the wait.
  ASSERT_TRUE(pumpUntil([&] { return d1->is_delete == QLatin1String("1"); }));
  EXPECT_TRUE(l->state.submitActive.get());
  EXPECT_TRUE(page->submitBar()->isEnabled());
  // Goes past the 300 ms at which the indicator would appear, so the delay must have been called
  // off when the answer came.
  clock->advance(400);
  EXPECT_FALSE(busy) << "a quick answer shows no busy indicator";
  l->deleteFootage(d1, "0");
  ASSERT_TRUE(pumpUntil([&] { return d1->is_delete == QLatin1String("0"); }));
  EXPECT_FALSE(l->state.submitActive.get()) << "restoring the only changed shot";

  // The gate holds the answer back, so the request stays open for as long as the fake clock needs.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/tweetText2Video/deleteDetail", [gate](const Request&) {
    Reply r = Reply::ok();
    r.gate = gate;
    return r;
  });
  const FootagePtr d2 = l->state.footages->at(1);
  l->deleteFootage(d2, "1");
  // Two requests were sent above and this is the third. The clock moves after it has reached the
  // back end, so the delay is measured on a request really under way.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/tweetText2Video/deleteDetail") == 3; }));
  // 299 ms and then one more pin the limit exactly.
  clock->advance(299);
  EXPECT_FALSE(busy);
  clock->advance(1);
  EXPECT_TRUE(busy) << "a held answer shows it at 300 ms";
  gate->open();
  ASSERT_TRUE(pumpUntil([&] { return d2->is_delete == QLatin1String("1"); }));
  EXPECT_FALSE(busy);

  // The new handler replaces the gated one and refuses the request.
  backend.on("/tweetText2Video/deleteDetail", [](const Request&) { return Reply::failure(10001, "删除失败"); });
  waitFor(l->deleteFootage(d2, "0"));
  EXPECT_EQ(d2->is_delete, "1") << "a failed restore leaves the shot";
  // Index 0 is the first message of the test, so none of the successful steps showed one.
  EXPECT_EQ(toasts.value(0), "删除失败");
}

TEST_F(ModifyTest, SubmitOnceThenLandOnTheNewWorkKeepingTheWorksLists) {
  // Builds the stack a user would have, to see which pages the landing removes: the old detail and
  // the editing page go, both lists stay.
  router->toNamed(QStringLiteral("/paintList"));
  router->toNamed(QStringLiteral("/aiVideoList"));
  router->toNamed(QStringLiteral("/aiVideoDetail"));
  AiVideoModifyPage* page = openPage();
  ASSERT_TRUE(page);
  auto l = page->logic();
  // With no changes the submit finishes by itself and sends nothing.
  waitFor(l->submitData());
  EXPECT_EQ(backend.requestCount("/tweetText2Video/submitRepaintText2video"), 0u) << "nothing changed";

  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/tweetText2Video/submitRepaintText2video", [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"works_id", "v300"}});
    r.gate = gate;
    return r;
  });
  page->titleEdit()->setText("新的夜景");
  // setText does not emit textEdited, which Qt keeps for user input, so the signal is sent by
  // hand.
  emit page->titleEdit()->textEdited("新的夜景");
  ASSERT_TRUE(l->state.submitActive.get());
  // The first submit is kept open by the gate while the second runs. The second must finish on its
  // own; if it waited for the first, the test would stop here with the gate still closed.
  Task<> first = l->submitData();
  waitFor(l->submitData());
  // The request must have arrived before the overlay is counted, and the overlay must be up while
  // the answer is still held.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/tweetText2Video/submitRepaintText2video") == 1; }));
  EXPECT_EQ(loadings, 1) << "the submit shows the overlay at once";
  gate->open();
  waitFor(std::move(first));
  EXPECT_EQ(backend.requestCount("/tweetText2Video/submitRepaintText2video"), 1u) << "the second tap sent nothing";
  const QJsonObject body = backend.requestsTo("/tweetText2Video/submitRepaintText2video").at(0).bodyObject();
  EXPECT_EQ(body.value("title").toString(), "新的夜景");
  EXPECT_EQ(body.value("bgm_volumex").toString(), "1.0");
  EXPECT_EQ(body.value("works_id").toString(), "v206");
  // The old pages close as part of the landing, so the depth is awaited along with the top route.
  ASSERT_TRUE(pumpUntil([&] { return router->stackNames().size() == 4 && router->currentRouteName() == "/aiVideoDetail"; }));
  EXPECT_EQ(router->stackNames(), (QStringList{"/nav", "/paintList", "/aiVideoList", "/aiVideoDetail"}));
  const Opened& detail = opened.last();
  EXPECT_EQ(detail.route, "/aiVideoDetail");
  // The new page gets a fresh record with the id from the submit's answer, not the work that was
  // edited.
  const VideoWorksInfo work = detail.args.value("artinfo").value<VideoWorksInfo>();
  EXPECT_EQ(work.works_id, "v300");
  EXPECT_EQ(work.status, "0");
  EXPECT_EQ(detail.args.value("from").toString(), "create");
}

TEST_F(ModifyTest, BackFromTheShotPageReloadsOnlyShotsAndCost) {
  AiVideoModifyPage* page = openPage();
  ASSERT_TRUE(page);
  auto l = page->logic();
  // The cost is asked for once after opening; waiting for it gives the second count below a firm
  // start.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/credits/check") == 1; }));
  page->titleEdit()->setText("没发送的标题");
  emit page->titleEdit()->textEdited("没发送的标题");
  // Leaves a size and a title unsent, which a full reload would overwrite with the work's own.
  l->sizeSelect(l->state.sizes[1]);
  // Keeps the pointer and not a copy, so it can be checked later that the reload filled the same
  // list.
  const FootageList list = l->state.footages;
  const size_t configs = backend.requestCount("/tweetText2Video/config");
  waitFor(page->openFootage(list->at(1)));
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/credits/check") == 2; }));
  // One request came from opening and one from the return; the count of configuration requests
  // must not have moved.
  EXPECT_EQ(backend.requestCount("/tweetText2Video/getDetail"), 2u);
  EXPECT_EQ(backend.requestCount("/tweetText2Video/config"), configs);
  const Opened& shotPage = opened.last();
  EXPECT_EQ(shotPage.args.value("footage_list").value<FootageList>(), list) << "the very list";
  EXPECT_EQ(l->state.footages, list);
  EXPECT_EQ(list->at(1)->status, "1") << "the shot page's status survives the reload";
  EXPECT_EQ(l->state.postData.title, "没发送的标题");
  EXPECT_EQ(l->state.postData.size_id, "s2");
  EXPECT_EQ(page->titleEdit()->text(), "没发送的标题");
}

TEST_F(ModifyTest, EmptyWorksIdGoesBackAndALongTitleShowsWhole) {
  router->toNamed(QStringLiteral("/aiVideoModify"), {{"works_id", QString()}});
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    // Depth 1 leaves just the base page: without a work id the page closes itself, and no request
    // may have been sent.
    return router->depth() == 1;
  }));
  EXPECT_EQ(backend.requestCount("/tweetText2Video/getDetail"), 0u);

  const QJsonObject canned = cannedDetail();
  QJsonObject works = canned.value("works").toObject();
  // The title has 17 characters against a limit of 12. A loaded title is shown whole, and the
  // limit applies to what is typed.
  works.insert("title", "这是一个比十二个字还要长的视频标题");
  serveWork(works, canned.value("detail").toArray());
  AiVideoModifyPage* page = openPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->titleEdit()->text(), "这是一个比十二个字还要长的视频标题");
  EXPECT_EQ(page->titleCounter()->text(), "17/12");
  // Typing more is refused; deleting is not.
  page->titleEdit()->setText("这是一个比十二个字还要长的视频标题呀");
  // The 18th character makes the title longer while it is over the limit, so the field goes back
  // to what it held.
  emit page->titleEdit()->textEdited(page->titleEdit()->text());
  EXPECT_EQ(page->titleEdit()->text(), "这是一个比十二个字还要长的视频标题");
  // Shorter than before and so accepted; the line break is taken out before the title is stored.
  page->titleEdit()->setText("这是\n一个");
  emit page->titleEdit()->textEdited(page->titleEdit()->text());
  EXPECT_EQ(page->logic()->state.postData.title, "这是一个") << "line breaks are removed";
}

namespace {

// A tap on the body's background takes the focus from the title field; a tap in the field
// keeps it.
TEST_F(ModifyTest, ATapOnTheBodyTakesTheFocusFromTheTitle) {
  AiVideoModifyPage* page = openPage();
  ASSERT_TRUE(page);
  // Keyboard focus goes to widgets of the active window, so hasFocus could stay false without
  // this.
  window->activateWindow();
  QLineEdit* title = page->titleEdit();
  // The body's content: the scroll area's widget that holds the title.
  QWidget* content = title;
  // Between a scroll area and its content sits the viewport, so the search climbs until the
  // grandparent is a QScrollArea. If there is none it ends at a widget without a parent, which the
  // assertion catches.
  while (content->parentWidget() && !qobject_cast<QScrollArea*>(content->parentWidget()->parentWidget()))
    content = content->parentWidget();
  ASSERT_TRUE(content->parentWidget()) << "the title sits in the scrolled body";
  // The counter beside the field: plain text of the body, no control of its own.
  QLabel* counter = page->titleCounter();
  ASSERT_TRUE(content->isAncestorOf(counter));
  // The field must hold the focus first, or losing it would prove nothing.
  title->setFocus();
  ASSERT_TRUE(pumpUntil([&] { return title->hasFocus(); }));
  QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
  EXPECT_TRUE(title->hasFocus()) << "a tap in the field keeps it";
  // A plain label ignores the press, which then passes up to the body behind it.
  QTest::mouseClick(counter, Qt::LeftButton, {}, counter->rect().center());
  EXPECT_TRUE(pumpUntil([&] { return !title->hasFocus(); })) << "the body tap took the focus";
}

}  // namespace

namespace {

TEST_F(ModifyTest, TheEditedBadgeStandsOverTheShotsPicture) {
  const QJsonObject canned = cannedDetail();
  QJsonArray detail = canned.value("detail").toArray();
  QJsonObject d3 = detail[2].toObject();
  d3.insert("is_modify", "1");
  // Written back because d3 is a copy; the third shot is now the edited one.
  detail[2] = d3;
  serveWork(canned.value("works").toObject(), detail);
  AiVideoModifyPage* page = openPage();
  ASSERT_TRUE(page);
  // The blocks are shown and placed a turn after they are made; the badge follows its block's place.
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    const QList<QWidget*> blocks = page->findChildren<QWidget*>(QStringLiteral("shot_block"));
    // all_of is true for an empty list, so without the first check the wait would end before a
    // block exists.
    return !blocks.isEmpty() && std::all_of(blocks.begin(), blocks.end(), [&](QWidget* b) {
      return b->isVisibleTo(page) && b->height() > 0;
    });
  }));
  QList<QWidget*> shown;
  // Blocks of unedited shots may hold a hidden badge, so the visible ones are counted.
  for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("shot_modified_badge")))
    if (w->isVisibleTo(page)) shown << w;
  ASSERT_EQ(shown.size(), 1) << "one edited shot, one badge";
  QWidget* badge = shown[0];
  QWidget* block = badge->parentWidget();
  // Among siblings, Qt paints in the order of the parent's child list, so a later index lies on
  // top.
  const QObjectList& order = block->children();
  int covered = 0;
  for (QWidget* sibling : block->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Siblings that are hidden or don't touch the badge can't cover it, so their order doesn't
    // matter.
    if (sibling == badge || !sibling->isVisibleTo(block) || !sibling->geometry().intersects(badge->geometry())) continue;
    ++covered;
    EXPECT_GT(order.indexOf(badge), order.indexOf(sibling)) << "the shot's picture paints over the badge";
  }
  // Guards the loop: had nothing overlapped the badge, the order would never have been compared.
  EXPECT_GT(covered, 0) << "the badge lies over the picture's corner";
}

}  // namespace

namespace {

// The title field is styled once when the page is built: a switch with the page open must
// give it the new theme's fill and text, as a page opened in that theme has.
TEST_F(ModifyTest, TheTitleFieldFollowsAThemeSwitch) {
  // Sets a known theme before the page is built, so the first switch in the loop is a real change.
  setDarkTheme(false);
  AiVideoModifyPage* page = openPage();
  ASSERT_TRUE(page);
  // The fill is drawn by the edit's parent, so that widget is the one to grab.
  QWidget* field = page->titleEdit()->parentWidget();
  ASSERT_TRUE(field);
  // Switches away and back, as a field that follows once could still keep the dark colours on
  // return.
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(themeModeName(dark).toStdString());
    setDarkTheme(dark);
    // The event comes after the colours have changed, so a page that restyles itself on it reads
    // the new ones.
    appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
    QCoreApplication::processEvents();
    const QImage shot = field->grab().toImage();
    // The fill covers most of the field, so its commonest colour stands for it, and the text is
    // then measured against that.
    const QColor fill = commonColour(shot, shot.rect());
    EXPECT_EQ(fill.lightness() < 128, dark) << "fill " << fill.name().toStdString();
    // The edit's geometry is relative to its parent, which is the widget grabbed, so it can be
    // used on the picture as it is.
    const QRect text(page->titleEdit()->geometry());
    EXPECT_GE(strongestContrast(shot, text, fill), 4.5) << "the title on its field";
  }
}

}  // namespace
