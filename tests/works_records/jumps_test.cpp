/*
 * Checks which page a module opens and what that page receives. The fixture installs a router
 * whose tool and video routes note their name and arguments, so a test calls a jump function, lets
 * events run and then reads the list of pushed pages. Tool jumps prefer the module's page over its
 * type, while video jumps look at the type alone. A jump carries the module and the renew data,
 * null when there is none. The last test stands apart and checks how stored work parameters become
 * a tool record.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtWidgets/QWidget>

#include "app/core/page.h"
#include "app/core/route_args.h"
#include "app/core/router.h"
#include "app/features/works/module_jumps.h"
#include "app/state/sora_effect_records.h"
#include "app/state/play_records.h"
#include "app/state/sora_post_data.h"
#include "app/state/works_records.h"

namespace {

const QStringList kToolRoutes{"/aiToolOldPhoto", "/aiToolHiresFix", "/aiToolErasure",
                              "/aiToolRemoveBg", "/aiToolOutPaint", "/aiToolAdd",
                              "/aiToolStyle1", "/aiToolStyle4", "/aiToolStyle5"};
const QStringList kVideoRoutes{"/aiVideoImageAiDaihuo", "/aiVideoImageAiMendian",
                               "/aiVideoImageAiEffect", "/aiVideoTextAiVideo",
                               "/aiVideoImageAiVideo"};

// Runs events for the whole time even if nothing is waiting, so navigation queued for a later turn
// of the loop is done when it returns.
void pumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Pushed {
  QString route;
  RouteArgs args;
};

// A router over a test widget whose every route records what it was opened with.
class JumpRouter : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(400, 300);
    RouteTable table;
    // The home page is not recorded, so pushed holds only what a jump opened. Without transitions
    // a short pump is enough for a page change.
    table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    for (const QString& name : kToolRoutes + kVideoRoutes) {
      // The builder runs long after this loop, so it needs its own copy of the name; a reference
      // would point to a loop variable that has ended.
      table.add(name, [this, name](const RouteArgs& a) {
        pushed.push_back({name, a});
        return new Page(a);
      }, Transition::none);
    }
    router = std::make_unique<Router>(&window, table);
    // The jump functions take no router argument and find it through this global.
    setRouter(router.get());
    router->toNamed("/home");
    pumpFor(20);
  }
  void TearDown() override {
    // The global is cleared before the router is destroyed, so it never points to a dead object.
    // The window is a member and is still there when the router goes.
    setRouter(nullptr);
    router.reset();
  }
  // Depth 1 is the home page alone. Events run after each step back so that a page has closed
  // before the next one is asked to.
  void backHome() {
    while (router->depth() > 1) {
      router->back();
      pumpFor(20);
    }
  }
  // The title is made from the type, so two modules of different types also differ there when
  // whole records are compared.
  static ModuleInfo module(const QString& type, const QString& page = {}) {
    ModuleInfo m;
    m.type = type;
    m.page = page;
    m.title = "t-" + type;
    return m;
  }
  // Exactly module_info (the record itself) and renew_data.
  void expectArgs(const RouteArgs& args, const ModuleInfo& m, const QVariant& renew) {
    EXPECT_EQ(args.size(), 2);
    const auto info = routeArg<ModuleInfo>(args, "module_info");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(*info, m);
    // value() gives a null variant for a missing key as well, so the key's presence is checked on
    // its own. A page must find renew_data even when there is none to pass.
    ASSERT_TRUE(args.contains("renew_data"));
    const QVariant got = args.value("renew_data");
    if (renew.isNull()) {
      EXPECT_TRUE(got.isNull());
    } else {
      // Types are compared first because value<T>() returns a default T when the conversion fails,
      // and that could equal an empty expected record.
      ASSERT_EQ(got.metaType(), renew.metaType());
      if (renew.metaType() == QMetaType::fromType<PlayPostData>())
        EXPECT_EQ(got.value<PlayPostData>(), renew.value<PlayPostData>());
      else
        EXPECT_EQ(got.value<QJsonObject>(), renew.value<QJsonObject>());
    }
  }

  QWidget window;
  std::unique_ptr<Router> router;
  std::vector<Pushed> pushed;
};

TEST_F(JumpRouter, ToolPageTable) {
  struct Row { const char* type; const char* page; const char* route; };
  // A page that is set decides alone: "play_common_1" with "unknown_page" opens nothing, though
  // the type by itself would open /aiToolStyle1. Several types share a route, and the page tells
  // them apart by the module it is given.
  const Row rows[] = {
      {"play_photo_repair", "", "/aiToolOldPhoto"},
      {"play_photo_enhance", "", "/aiToolHiresFix"},
      {"play_inpaint", "", "/aiToolErasure"},
      {"play_remove_people", "", "/aiToolErasure"},
      {"play_remove_watermark", "", "/aiToolErasure"},
      {"play_remove_bg", "", "/aiToolRemoveBg"},
      {"play_outpaint", "", "/aiToolOutPaint"},
      {"play_image_add", "", "/aiToolAdd"},
      {"play_image_replace", "", "/aiToolAdd"},
      {"play_common_1", "", "/aiToolStyle1"},
      {"play_common_4", "", "/aiToolStyle4"},
      {"play_common_5", "", "/aiToolStyle5"},
      {"something_else", "play_image_replace", "/aiToolAdd"},  // page wins over type
      {"play_common_1", "unknown_page", nullptr},
      {"play_unknown", "", nullptr},
  };
  PlayPostData renew;
  renew.image_url = "u";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type + std::string("/") + row.page);
    // Cleared for each row, so a size of 1 means this jump opened a page and an empty list means
    // it opened none.
    pushed.clear();
    const ModuleInfo m = module(row.type, row.page);
    openToolPage(m, renew);
    pumpFor(10);
    if (!row.route) {
      EXPECT_TRUE(pushed.empty());
      continue;
    }
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].route, row.route);
    expectArgs(pushed[0].args, m, QVariant::fromValue(renew));
    backHome();
  }
  // Without renew data it is null.
  pushed.clear();
  // Called without the second argument, so the expected renew value is a null variant and not an
  // empty PlayPostData.
  openToolPage(module("play_remove_bg"));
  pumpFor(10);
  ASSERT_EQ(pushed.size(), 1u);
  expectArgs(pushed[0].args, module("play_remove_bg"), QVariant());
  // Already showing: not opened again.
  openToolPage(module("play_remove_bg"));
  pumpFor(10);
  EXPECT_EQ(pushed.size(), 1u);
  // Two levels are home and the one tool page. A second copy on the stack would make it 3.
  EXPECT_EQ(router->depth(), 2);
}

TEST_F(JumpRouter, VideoPageTableAndReturn) {
  struct Row { const char* type; const char* page; const char* route; };
  // Unlike the tool table this one has a fallback: a type it does not know, such as "anything",
  // still opens /aiVideoImageAiVideo.
  const Row rows[] = {
      {"sora_daihuo", "", "/aiVideoImageAiDaihuo"},
      {"sora_mendian", "", "/aiVideoImageAiMendian"},
      {"sora_image2effect", "", "/aiVideoImageAiEffect"},
      {"sora_text2video", "", "/aiVideoTextAiVideo"},
      {"sora_image2frame", "", "/aiVideoImageAiVideo"},
      {"sora", "", "/aiVideoImageAiVideo"},
      {"anything", "", "/aiVideoImageAiVideo"},
      {"sora", "sora_daihuo", "/aiVideoImageAiVideo"},  // type alone chooses
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    pushed.clear();
    int returned = 0;
    const ModuleInfo m = module(row.type, row.page);
    // The callback must wait for the page to close: the count is 0 while the page is open and 1
    // after going back, so it runs exactly once.
    openVideoPage(m, [&] { ++returned; });
    pumpFor(10);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].route, row.route);
    expectArgs(pushed[0].args, m, QVariant());
    EXPECT_EQ(returned, 0);
    backHome();
    pumpFor(20);
    EXPECT_EQ(returned, 1) << "the return callback runs when the page closes";
  }
  // Renew data given: the page gets the map as it was given.
  const QJsonObject renew{{"prompt", "雪山"}, {"duration", "5"}};
  pushed.clear();
  const ModuleInfo m = module("sora_text2video");
  // An empty callback is allowed, so a caller that only passes renew data needs no dummy function.
  openVideoPage(m, {}, renew);
  pumpFor(10);
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].route, "/aiVideoTextAiVideo");
  expectArgs(pushed[0].args, m, QVariant::fromValue(renew));
  // Already showing: not opened again.
  openVideoPage(m, {}, renew);
  pumpFor(10);
  EXPECT_EQ(pushed.size(), 1u);
  backHome();
  // A record crosses as its map.
  SoraCommonPostData promo;
  promo.prompt = "新品";
  promo.image_size = {720, 1280};
  promo.sound = "1";
  pushed.clear();
  const ModuleInfo daihuo = module("sora_daihuo");
  // The record is given directly, yet the page sees a QJsonObject, as with the map above.
  // expectArgs also compares the stored type, so passing the record itself on would fail.
  openVideoPage(daihuo, {}, promo);
  pumpFor(10);
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].route, "/aiVideoImageAiDaihuo");
  expectArgs(pushed[0].args, daihuo, QVariant::fromValue(promo.toJson()));
}

TEST_F(JumpRouter, WithImageTable) {
  // Tool pages get the PlayPostData record itself, while the three video helpers below expect its
  // JSON form.
  auto tool = [](const char* url) {
    PlayPostData p;
    p.image_url = url;
    return QVariant::fromValue(p);
  };
  // By page (or type): frames for the first/last-frame key, the image record for "sora".
  auto frames = [](const char* url) {
    SoraFramesPostData p;
    p.image_num = "1";
    p.image_url = url;
    return QVariant::fromValue(p.toJson());
  };
  auto image = [](const char* url) {
    SoraImagePostData p;
    p.image_num = "1";
    p.image_url = url;
    return QVariant::fromValue(p.toJson());
  };
  auto effect = [](const char* url) {
    SoraEffectPostData p;
    p.image_num = "1";
    p.image_url = url;
    return QVariant::fromValue(p.toJson());
  };
  struct Row { const char* type; const char* page; const char* route; QVariant renew; };
  // Type picks the route and page picks the record: "sora" with page "sora_image2frame" and "sora"
  // without one open the same page, but with frame data and image data. "sora_daihuo" has a video
  // page of its own, yet an image alone does not open it.
  const std::vector<Row> rows{
      {"play_photo_enhance", "", "/aiToolHiresFix", tool("http://x/a.png")},
      {"play_common_5", "", "/aiToolStyle5", tool("http://x/a.png")},
      {"other", "play_inpaint", "/aiToolErasure", tool("http://x/a.png")},
      {"sora_image2frame", "", "/aiVideoImageAiVideo", frames("http://x/a.png")},
      {"sora", "sora_image2frame", "/aiVideoImageAiVideo", frames("http://x/a.png")},
      {"sora", "", "/aiVideoImageAiVideo", image("http://x/a.png")},
      {"sora_image2effect", "", "/aiVideoImageAiEffect", effect("http://x/a.png")},
      {"sora_daihuo", "", nullptr, {}},
      {"text2image", "", nullptr, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type + std::string("/") + row.page);
    pushed.clear();
    const ModuleInfo m = module(row.type, row.page);
    openWithImage(m, "http://x/a.png");
    pumpFor(10);
    if (!row.route) {
      EXPECT_TRUE(pushed.empty());
      continue;
    }
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].route, row.route);
    expectArgs(pushed[0].args, m, row.renew);
    backHome();
  }
}

TEST(PlayPostData, FromWorkParamsEncodesAnyFields) {
  // any_input and any_image may hold any kind of JSON, and the record keeps them as compact text,
  // so [1,"a"] has no spaces. image_urls stays a list, and the missing model_id reads as empty
  // text.
  const QJsonObject params{{"type", "play_inpaint"},
                           {"any_input", QJsonArray{1, "a"}},
                           {"any_image", QJsonObject{{"k", "v"}}},
                           {"image_urls", QJsonArray{"u1", "u2"}}};
  const PlayPostData post = PlayPostData::fromWorkParams(params);
  EXPECT_EQ(post.any_input, R"([1,"a"])");
  EXPECT_EQ(post.any_image, R"({"k":"v"})");
  EXPECT_EQ(post.type, "play_inpaint");
  EXPECT_EQ(post.image_urls, (QStringList{"u1", "u2"}));
  EXPECT_EQ(post.model_id, "");
}

}  // namespace
