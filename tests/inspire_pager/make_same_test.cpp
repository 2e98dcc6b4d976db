// Make-same: which creation page opens with which renew data, and what a pager opened from an
// example list closes with.

#include <QtCore/QJsonDocument>
#include <QtTest/QTest>

#include "app/core/overlay_host.h"
#include "app/core/translations.h"

#include "app/features/inspiration/inspire_make_same.h"
#include "app/features/inspiration/inspire_pager_item.h"
#include "app/features/inspiration/inspire_pager_page.h"
#include "app/features/works/module_jumps.h"
#include "tests/inspire_pager/pager_fixture.h"

namespace {

// opened_ records the routes a test opens. Tests with several rows call home() before each, so
// index 0 is always the current row's page.
class InspireMakeSame : public PagerFixture {
 protected:
  // Closes everything above the home page. The record is cleared last, after the closing has
  // settled, so nothing from the row before is left in it.
  void home() {
    router_->until([](const RouteInfo& r) { return r.name == QLatin1String("/home"); });
    settle(32);
    opened_.clear();
  }
  // An empty object gives an empty string and not "{}", which the rows about missing params rely
  // on. Settings count as usable by default.
  static ExploreItem itemOf(const QString& kind, const QJsonObject& params, const QString& useParams = "1") {
    ExploreItem item;
    item.explore_id = "m1";
    item.type = kind;
    item.title = "作品标题";
    item.label = "模块名";
    item.params = params.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
    item.use_params = useParams;
    return item;
  }
};

// Runs 21 kinds twice, with and without settings, and checks the route, the module record and the
// renew data of the page that opens.
TEST_F(InspireMakeSame, OpensEveryKindsPageWithAndWithoutItsSettings) {
  const QJsonObject picture{{"image_num", "1"}, {"image_url", "https://example.invalid/a.png"}, {"prompt", "p"}};
  const QJsonObject oral{{"audio_url", "https://example.invalid/v.mp3"}, {"text", "口播"}};
  struct Row {
    QString kind;
    QJsonObject params;
    QString route;  // "" opens nothing
  };
  // Where a route comes from a lookup function, the row checks that make-same agrees with that
  // lookup; the others are fixed texts. The empty template_id in the lip-sync row leads to its
  // custom page, while an id would go through the template fetch.
  const std::vector<Row> rows{
      {"play_photo_enhance", {{"type", "play_photo_enhance"}}, *toolRouteFor("play_photo_enhance")},
      {"sora_zhenrenduanju", {{"prompt", "剧本"}}, "/aiVideoDuanju"},
      {"sora_dongmanduanju", {{"prompt", "剧本"}}, "/aiVideoDuanju"},
      {"sora_daihuo", picture, videoRouteFor("sora_daihuo")},
      {"sora_mendian", picture, videoRouteFor("sora_mendian")},
      {"sora_image2frame", picture, videoRouteFor("sora_image2frame")},
      {"sora", picture, videoRouteFor("sora")},
      {"sora_image2effect", picture, videoRouteFor("sora_image2effect")},
      {"sora_text2video", {{"prompt", "p"}}, videoRouteFor("sora_text2video")},
      {"text2image", {{"prompt", "p"}}, "/paintCreate"},
      {"image2image", picture, "/paintCreate"},
      {"text2video", {{"text", "文案"}}, "/aiVideoTextCreate"},
      {"videomix", {{"text", "文案"}}, "/aiVideoTextCreate"},
      {"lips_sync", {{"image_url", "https://example.invalid/a.png"}, {"template_id", ""}}, "/aiVideoLipSyncCustom"},
      {"lips_video", oral, "/aiVideoOralCreate"},
      {"lips_image", oral, "/aiVideoOralCreate"},
      {"video_dance", {{"image_url", "https://example.invalid/a.png"}}, "/aiVideoShow"},
      {"video_dance_pro", {{"image_url", "https://example.invalid/a.png"}}, "/aiVideoShow"},
      {"audio2text_shipin", {{"x", "1"}}, ""},
      {"audio2text_lianjie", {{"x", "1"}}, ""},
      {"chat_tool", {{"x", "1"}}, ""},
  };
  for (const Row& row : rows) {
    for (bool use : {true, false}) {
      SCOPED_TRACE((row.kind + (use ? " with params" : " without")).toStdString());
      home();
      const ExploreItem item = itemOf(row.kind, row.params, use ? "1" : "0");
      // Without the back flag make-same opens a page itself and returns no value, whether or not
      // the kind has a page.
      EXPECT_FALSE(inspireMakeSame(item, std::nullopt, false).has_value());
      settle(32);
      if (row.route.isEmpty()) {
        EXPECT_TRUE(opened_.empty());
        continue;
      }
      // Without settings the lip-sync kind opens its home.
      const QString route = !use && row.kind == "lips_sync" ? QStringLiteral("/aiVideoLipSync") : row.route;
      // Exactly one page, and the test stops here otherwise, since the lines below read the first
      // entry.
      ASSERT_EQ(opened_.size(), 1u);
      EXPECT_EQ(opened_[0].route, route);
      const ModuleInfo module = opened_[0].args.value("module_info").value<ModuleInfo>();
      EXPECT_EQ(module.type, row.kind);
      // The module's title is the item's label, not the title of the work, which is a different
      // text in this item.
      EXPECT_EQ(module.title, "模块名");
      EXPECT_EQ(module.tool_id, "0");
      const QVariant renew = opened_[0].args.value("renew_data");
      // The argument may be missing or present but null; both count as no settings.
      EXPECT_EQ(renew.isValid() && !renew.isNull(), use);
      if (use && (row.kind == "lips_video" || row.kind == "lips_image")) {
        // The talking-head params have no title of their own, so the work's title is added under
        // this key.
        EXPECT_EQ(renew.toMap().value("audio_title").toString(), "作品标题");
      }
      if (use && row.kind == "video_dance") {
        // This kind hands over the params as the original text, not as a map.
        EXPECT_EQ(renew.toString(), item.params);
      }
    }
  }
}

// The page field wins over the type: by its type alone this item would open "/paintCreate".
TEST_F(InspireMakeSame, AnItemWhosePageNamesAToolOpensThatTool) {
  for (const char* tool : {"play_photo_enhance", "play_remove_bg"}) {
    SCOPED_TRACE(tool);
    home();
    ExploreItem item = itemOf("text2image", {{"type", tool}, {"image_url", "https://example.invalid/a.png"}});
    item.page = QString::fromLatin1(tool);
    EXPECT_FALSE(inspireMakeSame(item, std::nullopt, false).has_value());
    settle(32);
    // One page only: the tool opens in place of the painting page, not on top of it.
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].route, *toolRouteFor(tool));
    // The record as the item gave it; the tool page reads its own kind from `page`.
    const ModuleInfo module = opened_[0].args.value("module_info").value<ModuleInfo>();
    EXPECT_EQ(module.type, "text2image");
    EXPECT_EQ(module.page, tool);
  }
}

TEST_F(InspireMakeSame, RefusalsAndSpecialRoutes) {
  // Unable and unknown kinds open nothing.
  for (const auto& [kind, unable] : {std::pair{"sora", "1"}, std::pair{"new_kind", "0"}}) {
    home();
    ExploreItem item = itemOf(kind, {{"prompt", "p"}});
    item.unable = unable;
    EXPECT_FALSE(inspireMakeSame(item, std::nullopt, false).has_value());
    // With the back flag a refusal is still "no value". That keeps it apart from an empty text,
    // which is a value and makes the pager close without settings.
    EXPECT_FALSE(inspireMakeSame(item, std::nullopt, true).has_value());
    settle(32);
    EXPECT_TRUE(opened_.empty()) << kind;
  }
  // A lip sync made from a template goes through the template fetch.
  home();
  inspireMakeSame(itemOf("lips_sync", {{"image_url", "https://example.invalid/a.png"}, {"template_id", "ls1"}}),
                  std::nullopt, false);
  // The page opens only after the template reply has come, so the test polls and does not wait a
  // fixed time.
  ASSERT_TRUE(pumpUntil([&] { settle(16); return !opened_.empty(); }));
  EXPECT_EQ(opened_[0].route, "/aiVideoLipSyncCreate");
  // The id is taken from the item's params and sent with the request.
  EXPECT_EQ(backend_.requestsTo("/tweetLipsSync/templateInfo").back().bodyObject().value("template_id"), "ls1");
  // A song hands over its parsed music; params that are not an object open the module empty.
  home();
  MusicWorksInfo music;
  music.lyrics = "歌词";
  inspireMakeSame(itemOf("music_lyrics", {{"lyrics", "歌词"}}), music, false);
  settle(32);
  ASSERT_EQ(opened_.size(), 1u);
  // The renew data comes as a map built from the music, so a single field can be read by its name.
  EXPECT_EQ(opened_[0].args.value("renew_data").toMap().value("lyrics").toString(), "歌词");
  home();
  ExploreItem broken = itemOf("text2image", {});
  // itemOf can only write objects, so the broken text is set afterwards.
  broken.params = "[1,2]";
  inspireMakeSame(broken, std::nullopt, false);
  settle(32);
  ASSERT_EQ(opened_.size(), 1u);
  // The page still opens, with null in place of the settings it could not read.
  EXPECT_TRUE(opened_[0].args.value("renew_data").isNull());
}

// With the back flag nothing is opened: make-same returns the settings as text, and the pager
// closes with that text as its result.
TEST_F(InspireMakeSame, WithTheBackFlagThePagerClosesWithTheSettings) {
  const QJsonObject oral{{"audio_url", "https://example.invalid/v.mp3"}};
  struct Row {
    const char* name;
    ExploreItem item;
    // Left empty, the item's own use_params decides; a value given here overrides it, as in the
    // chip row.
    std::optional<bool> useParams;
    QString expected;
  };
  const ExploreItem sora = itemOf("sora", {{"prompt", "p"}});
  // Every row returns a value. An empty text means "close without settings" and is reached in
  // three ways: use_params "0", no params, or the override.
  const std::vector<Row> rows{
      {"params text", sora, std::nullopt, sora.params},
      {"use_params 0", itemOf("sora", {{"prompt", "p"}}, "0"), std::nullopt, ""},
      {"no params", itemOf("sora", {}), std::nullopt, ""},
      {"the chip never hands settings", sora, false, ""},
      {"talking head adds the title", itemOf("lips_video", oral), std::nullopt,
       R"({"audio_title":"作品标题","audio_url":"https://example.invalid/v.mp3"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<QString> result = inspireMakeSame(row.item, std::nullopt, true, row.useParams);
    ASSERT_TRUE(result.has_value());
    // Settings are compared as parsed JSON, because adding the title writes the text anew and the
    // order of keys or the spacing may change.
    if (row.expected.startsWith('{'))
      EXPECT_EQ(QJsonDocument::fromJson(result->toUtf8()), QJsonDocument::fromJson(row.expected.toUtf8()));
    else
      EXPECT_EQ(*result, row.expected);
  }
  // Through the page: the pager's route resolves to the text and nothing else opens.
  home();
  auto item = std::make_shared<ExploreItem>(sora);
  // Already loaded, so the page does not fetch and the params stay exactly those of `sora`.
  item->loadState = ViewStateCode::finished();
  RouteArgs args;
  // Has to be a real bool; a number in its place is ignored by the pager's argument reader.
  args.insert("is_back", true);
  InspirePagerPage* pager = openPager({item}, 0, args);
  ASSERT_NE(pager->pageAt(0), nullptr);
  pager->pageAt(0)->makeSame();
  settle(32);
  EXPECT_FALSE(pagerOpen());
  ASSERT_TRUE(pagerResult_->has_value());
  EXPECT_EQ(pagerResult_->value().toString(), sora.params);
  // The settings go back to whoever opened the pager, so no creation page may open as well.
  EXPECT_TRUE(opened_.empty());
}

}  // namespace

namespace {

// The make-same button of a detail page that cannot make the same: its toast says why, and
// nothing opens; the pager stays.
TEST_F(InspireMakeSame, ARefusedMakeSameTapToastsWhy) {
  OverlayHost::install(window_.get());
  QStringList toasts;
  OverlayLook look;
  // Takes the place of the toast's look and records its text. It captures `toasts` by reference,
  // so the look must be reset before the list goes out of scope.
  look.toast = [&toasts](const QString& text) -> QWidget* {
    toasts << text;
    return new QWidget;
  };
  setOverlayLook(look);
  struct Row {
    const char* name;
    const char* kind;
    const char* unable;
    const char* toast;
  };
  // Both rows end with no page, but for different reasons, and each reason has its own message
  // key.
  const Row rows[] = {
      {"a module out of service", "sora", "1", "global_service_unable"},
      {"a kind this version does not know", "new_kind", "0", "global_client_not_support"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Also closes the pager that the previous row left open.
    home();
    toasts.clear();
    auto item = std::make_shared<ExploreItem>(itemOf(QString::fromLatin1(row.kind), {{"prompt", "p"}}));
    item->media = "image";
    item->image_size = "[720,1280]";
    item->unable = QString::fromLatin1(row.unable);
    // Counts as loaded, so the make-same button appears without a detail fetch.
    item->loadState = ViewStateCode::finished();
    InspirePagerPage* pager = openPager({item});
    ASSERT_NE(pager, nullptr);
    InspirePagerItem* shown = nullptr;
    // The page is built some frames after the route opens, so the pointer is read again each round
    // and used only once its button shows.
    ASSERT_TRUE(pumpUntil([&] {
      settle(16);
      shown = pager->pageAt(0);
      return shown && shown->makeSameButton()->isVisible();
    }));
    QTest::mouseClick(shown->makeSameButton(), Qt::LeftButton);
    settle(64);
    // The whole list is compared, so a second toast or one left from the first row fails too.
    EXPECT_EQ(toasts, QStringList{tr_(row.toast)});
    EXPECT_TRUE(opened_.empty()) << "nothing opens";
    EXPECT_TRUE(pagerOpen());
  }
  // The look is shared by later tests, and the lambda refers to this test's list, so it is removed
  // before the test ends.
  setOverlayLook({});
}

}  // namespace
