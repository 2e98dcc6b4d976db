// The module dispatch: every row reaches its route with its arguments, the talking-head
// guide cases, the tab jumps, and no second push of the route on top.

#include <QtCore/QJsonObject>

#include "app/core/event_bus.h"
#include "app/core/translations.h"
#include "app/features/inspiration/module_open.h"
#include "app/state/sora_post_data.h"
#include "app/state/storyboard_records.h"
#include "app/features/works/module_jumps.h"
#include "app/shell/dex_logic.h"
#include "app/shell/nav_logic.h"
#include "app/state/events.h"
#include "app/state/works_records.h"
#include "tests/create_home/create_home_fixture.h"

namespace {

// Calls openModule and the jump functions without a page and checks what comes out: a pushed route
// with its arguments, a toast, or a tab event. module makes the input, with a title derived from
// the type so that it can be recognised in the arguments, and takeOne hands over the single
// recorded push and clears the record. backHome has to come between cases, since a route already
// on top is not pushed again. The tables cover routes and guides; the later tests cover renew
// data, return callbacks and the kinds that switch tabs.
class Dispatch : public CreateHomeFixture {
 protected:
  static ModuleInfo module(const QString& type, const QString& page = {}) {
    ModuleInfo m;
    m.type = type;
    m.page = page;
    m.title = "t-" + type;
    return m;
  }
  // The one push since the last call.
  PushedRoute takeOne() {
    settle(20);
    EXPECT_EQ(pushed_.size(), 1u);
    // EXPECT_EQ does not stop the test, and back() on an empty list is undefined. An empty route
    // is returned instead, and the caller's route check then fails in the ordinary way.
    PushedRoute p = pushed_.empty() ? PushedRoute{} : pushed_.back();
    pushed_.clear();
    return p;
  }
  static void expectModuleAndRenew(const RouteArgs& args, const ModuleInfo& m) {
    EXPECT_EQ(args.size(), 2) << args.keys().join(",").toStdString();
    EXPECT_EQ(routeArg<ModuleInfo>(args, "module_info"), m);
    // value() gives a null variant for a missing key too, so only contains tells a renew_data that
    // is present and null from one that was left out.
    ASSERT_TRUE(args.contains("renew_data"));
    EXPECT_TRUE(args.value("renew_data").isNull());
  }
};

TEST_F(Dispatch, EveryRowReachesItsRoute) {
  // The argument sets a route can receive: the module with a null renew_data, the module alone,
  // the module with a title and a module list, or the module with a null renew_data and a tag.
  enum Args { moduleRenew, moduleOnly, extract, textVideo };
  struct Row { const char* type; const char* page; const char* route; Args args; };
  const Row rows[] = {
      {"lips_video", "", "/aiVideoOralCreate", moduleRenew},            // 1 (no guide check)
      {"lips_image", "", "/aiVideoOralCreate", moduleRenew},
      {"lips_sync", "", "/aiVideoLipSync", moduleOnly},                 // 2
      {"sora_zhenrenduanju", "", "/aiVideoDuanju", moduleRenew},        // 3
      {"sora_dongmanduanju", "", "/aiVideoDuanju", moduleRenew},
      {"sora", "", "/aiVideoImageAiVideo", moduleRenew},                // 4, the works jump
      {"sora_text2video", "", "/aiVideoTextAiVideo", moduleRenew},
      {"sora_image2effect", "", "/aiVideoImageAiEffect", moduleRenew},
      {"sora_image2frame", "", "/aiVideoImageAiVideo", moduleRenew},
      {"sora_daihuo", "", "/aiVideoImageAiDaihuo", moduleRenew},
      {"sora_mendian", "", "/aiVideoImageAiMendian", moduleRenew},
      {"text2video", "", "/aiVideoTextCreate", textVideo},               // 5
      {"videomix", "", "/aiVideoTextCreate", textVideo},
      {"video_dance_pro", "", "/aiVideoShow", moduleRenew},              // 6
      {"video_dance", "", "/aiVideoShow", moduleRenew},
      {"audio2text_lianjie", "", "/aiVideoExtract", extract},            // 7
      {"audio2text_shipin", "", "/aiVideoExtract", extract},
      {"image2image", "", "/paintCreate", moduleRenew},                  // 8
      {"text2image", "", "/paintCreate", moduleRenew},
      {"music_inspiration", "", "/aiMusicCreate", moduleRenew},          // 9
      {"music_lyrics", "", "/aiMusicCreate", moduleRenew},
      {"text2image", "music_lyrics", "/aiMusicCreate", moduleRenew},     // page wins
      {"play_remove_bg", "", "/aiToolRemoveBg", moduleRenew},            // 12, the works jump
      {"other", "play_inpaint", "/aiToolErasure", moduleRenew},
      {"play_common_5", "", "/aiToolStyle5", moduleRenew},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + "/" + r.page);
    const ModuleInfo m = module(r.type, r.page);
    // The guide check is not asked for here, so lips_image goes straight to its create page. With
    // true and nothing stored, the same module ends at its guide in TalkingHeadGuide.
    openModule(m);
    const PushedRoute p = takeOne();
    EXPECT_EQ(p.route, r.route);
    switch (r.args) {
      case moduleRenew:
        expectModuleAndRenew(p.args, m);
        break;
      case moduleOnly:
        // The exact key list shows that renew_data is absent here, not merely null.
        EXPECT_EQ(p.args.keys(), QStringList{"module_info"});
        EXPECT_EQ(routeArg<ModuleInfo>(p.args, "module_info"), m);
        break;
      case textVideo:
        EXPECT_EQ(p.args.size(), 3);
        EXPECT_EQ(routeArg<ModuleInfo>(p.args, "module_info"), m);
        EXPECT_TRUE(p.args.value("renew_data").isNull());
        // The type is set into a fixed pattern, so videomix gives
        // "#super-text2video-t:videomix-d:".
        EXPECT_EQ(p.args.value("tag").toString(), "#super-text2video-t:" + m.type + "-d:");
        break;
      case extract: {
        EXPECT_EQ(p.args.size(), 3);
        EXPECT_EQ(p.args.value("page_title").toString(), m.title);
        EXPECT_EQ(routeArg<ModuleInfo>(p.args, "module_info"), m);
        // Both extract types carry the same pair in the same order, whichever was opened. The pair
        // has titles of its own, while page_title is that of the opened module, such as
        // "t-audio2text_shipin".
        const auto list = p.args.value("module_list").value<QList<ModuleInfo>>();
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list[0].type, "audio2text_lianjie");
        EXPECT_EQ(list[0].title, QString::fromUtf8("链接转文案"));
        EXPECT_EQ(list[1].type, "audio2text_shipin");
        EXPECT_EQ(list[1].title, QString::fromUtf8("视频转文案"));
        EXPECT_EQ(list[1].tool_id, "0");
        EXPECT_TRUE(list[1].page.isEmpty() && list[1].desc.isEmpty());
        break;
      }
    }
    // Neighbouring rows often share a route. With the first page still on top, the second row
    // would push nothing and takeOne would fail.
    backHome();
  }
  EXPECT_TRUE(toasts_.isEmpty());
}

TEST_F(Dispatch, UnsupportedKeysToastAndOpenNothing) {
  // An empty type, an unknown one, a known type with an unknown page, and a known type in the
  // wrong case. The third shows that there is no falling back from the page to the type, the last
  // that keys are compared with regard to case.
  for (const ModuleInfo& m : {module(""), module("future_module"), module("text2image", "nope"),
                              module("Lips_video")}) {
    SCOPED_TRACE(m.type.toStdString() + "/" + m.page.toStdString());
    toasts_.clear();
    openModule(m, true);
    settle(20);
    EXPECT_TRUE(pushed_.empty());
    EXPECT_EQ(toasts_, QStringList{tr_("global_client_not_support")});
  }
}

TEST_F(Dispatch, TalkingHeadGuide) {
  struct Row {
    const char* type;
    const char* page;
    bool checkGuide;
    const char* storedKey;  // set true before the jump, or none
    const char* route;
  };
  // Each kind has its own stored key: the one ending in _IMAGE skips the guide of lips_image, the
  // shorter one that of lips_video, and the other kind's key changes nothing. In the last two rows
  // the page says lips_image, but the type lips_video picks both the guide and the key that
  // counts.
  const Row rows[] = {
      {"lips_image", "", true, nullptr, "/aiVideoOralGuidImage"},
      {"lips_image", "", true, "AI_VIDEO_ORAL_HIDE_GUID", "/aiVideoOralGuidImage"},
      {"lips_image", "", true, "AI_VIDEO_ORAL_HIDE_GUID_IMAGE", "/aiVideoOralCreate"},
      {"lips_image", "", false, nullptr, "/aiVideoOralCreate"},
      {"lips_video", "", true, nullptr, "/aiVideoOralGuidVideo"},
      {"lips_video", "", true, "AI_VIDEO_ORAL_HIDE_GUID_IMAGE", "/aiVideoOralGuidVideo"},
      {"lips_video", "", true, "AI_VIDEO_ORAL_HIDE_GUID", "/aiVideoOralCreate"},
      // Dispatched by its page, guided by its type.
      {"lips_video", "lips_image", true, nullptr, "/aiVideoOralGuidVideo"},
      {"lips_video", "lips_image", true, "AI_VIDEO_ORAL_HIDE_GUID_IMAGE", "/aiVideoOralGuidVideo"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + "/" + r.page + (r.storedKey ? r.storedKey : ""));
    // Keys must not carry over from row to row. The one stored for the second row would make the
    // fifth, a lips_video with nothing stored, skip its guide.
    prefs().clear();
    if (r.storedKey) prefs().setBool(QString::fromLatin1(r.storedKey), true);
    const ModuleInfo m = module(r.type, r.page);
    openModule(m, r.checkGuide);
    const PushedRoute p = takeOne();
    EXPECT_EQ(p.route, r.route);
    // The guide pages get the same two arguments as the create page.
    expectModuleAndRenew(p.args, m);
    backHome();
  }
}

TEST_F(Dispatch, JumpsPassRenewDataAndRunTheReturnCallback) {
  const QJsonObject renew{{"prompt", "p"}};
  const ModuleInfo m = module("text2image");
  int returned = 0;
  // The callback belongs to the return from the page, not to the push; returned is read only after
  // backHome.
  jumpToPaintCreate(m, [&] { ++returned; }, renew);
  PushedRoute p = takeOne();
  EXPECT_EQ(p.route, "/paintCreate");
  EXPECT_EQ(p.args.value("renew_data").value<QJsonObject>(), renew);
  // The route on top is not pushed again, and the second callback never runs.
  int second = 0;
  jumpToPaintCreate(m, [&] { ++second; });
  settle(20);
  EXPECT_TRUE(pushed_.empty());
  // Depth 2 is the home page with the one painting page above it.
  EXPECT_EQ(router_->depth(), 2);
  backHome();
  EXPECT_EQ(returned, 1);
  EXPECT_EQ(second, 0);

  // Twice on the music card while its page is on top: one page.
  openModule(module("music_lyrics"));
  openModule(module("music_lyrics"));
  settle(20);
  EXPECT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(router_->depth(), 2);
  backHome();
  pushed_.clear();

  SoraCommonPostData drama;
  drama.prompt = "p";
  drama.duration = "5";
  jumpToShortDrama(module("sora_zhenrenduanju"), [] {}, drama);
  p = takeOne();
  EXPECT_EQ(p.args.value("renew_data").value<QJsonObject>(), drama.toJson()) << "the record's map";
  backHome();
  // The drama record above arrives as a JSON map, but this one is passed as the shared pointer
  // itself. Comparing shared pointers compares addresses, so a copy with equal fields would fail.
  auto postData = std::make_shared<AVTCPostData>();
  postData->title = "p";
  // A tag given by the caller is passed on unchanged, in place of the one built from the type.
  jumpToTextVideoCreate(module("text2video"), [] {}, QStringLiteral("#own-tag"), postData);
  p = takeOne();
  EXPECT_EQ(p.args.value("tag").toString(), "#own-tag");
  EXPECT_EQ(p.args.value("renew_data").value<AVTCPostDataPtr>(), postData) << "the same object";
  backHome();
  jumpToOralVideo(module("lips_video"), [] {}, false, renew);
  p = takeOne();
  EXPECT_EQ(p.args.value("renew_data").value<QJsonObject>(), renew);
}

TEST_F(Dispatch, ChatKindsSwitchTabsThroughTheFrame) {
  std::vector<TabChangeEvent> events;
  // The listener refers to events, so listening is declared after it and is destroyed first.
  Lifetime listening;
  appEventBus().on<TabChangeEvent>(listening, [&](const TabChangeEvent& e) { events.push_back(e); });

  // Neither frame controller: nothing happens.
  openModule(module("chat_tool"));
  settle(200);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(toasts_.isEmpty());

  auto dex = registry().put<DexLogic>(std::make_shared<DexLogic>());
  struct Row { const char* type; TabType tab; int index; };
  // chat and chat_bot lead to the same tab. When the second row runs, index 0 is already current,
  // and the event with the new module is expected all the same.
  const Row rows[] = {{"chat", TabType::chat, 0}, {"chat_bot", TabType::chat, 0},
                      {"chat_tool", TabType::tools, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    events.clear();
    const ModuleInfo m = module(r.type);
    openModule(m, true);
    settle(50);
    EXPECT_TRUE(events.empty()) << "the event follows 100 ms after the switch";
    EXPECT_EQ(dex->state.currentIndex.get(), r.index);
    // Together with the 50 ms above this makes 150 ms, past the 100 ms delay. The index had
    // already changed before the event, so a listener finds the new tab in place.
    settle(100);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tabType, r.tab);
    EXPECT_EQ(events[0].index, r.index);
    ASSERT_TRUE(events[0].data.has_value());
    // The event carries the module under the same key as a pushed route does.
    EXPECT_EQ(routeArg<ModuleInfo>(*events[0].data, "module_info"), m);
  }
  EXPECT_TRUE(pushed_.empty());
  // DexLogic has to leave the registry before the next part, which needs NavLogic to be the only
  // controller there.
  registry().remove<DexLogic>();

  // Only the narrow frame: its own switch posts at once.
  registry().put<NavLogic>(std::make_shared<NavLogic>());
  events.clear();
  openModule(module("chat_tool"));
  // There is no settle before this check, so the event must have been posted within openModule
  // itself.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].tabType, TabType::tools);
  EXPECT_EQ(events[0].index, 3);
  registry().remove<NavLogic>();
}

}  // namespace
