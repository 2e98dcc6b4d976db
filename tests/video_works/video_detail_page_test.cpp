// The video work page: renew through a recording router (each row's route and arguments, the
// lip-sync lookups, unknown types, a route on top), the input view by module type, the action
// bar by status and flags, the display size, delete and the full-screen viewer.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <atomic>

#include "app/core/dialog_widths.h"
#include "app/core/event_bus.h"
#include "app/core/lifetime.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/state/lipsync_records.h"
#include "app/state/storyboard_records.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/controls/xingtu_task_card.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_view_dialog.h"
#include "tavrin/channels.h"
#include "tests/support/find_widget.h"
#include "tests/support/recording_routes.h"
#include "tests/video_works/video_fixture.h"

using namespace video_test;
using localbackend::Reply;
using localbackend::Request;
using video_detail::InputView;

namespace {

// Opens the real video work page in a router and checks what it shows and where its buttons lead.
// For the renew tests the router's other routes only record their name and arguments, so a tap can
// be judged by the recorded entry. The common path is to script the work's answer, push the page
// with the work as its argument, wait for that answer and then read or click widgets while the
// fake clock is moved by hand. Two suites need no window: they check the choice of input view and
// the display size as plain functions. The recorded list is cleared after a push, so that it holds
// only what the tested action opened.
struct Opened {
  QString route;
  RouteArgs args;
};

class VideoDetailPageTest : public VideoFixture {
 protected:
  // Needed before the first push by tests that look at opened routes; otherwise push makes the
  // fixture's default router. The video page's own route is added to the recording table as a real
  // page, since it is the page under test.
  void useRecordingRouter() {
    table_ = recordingRouteTable([this](const QString& name, const RouteArgs& a) { opened.push_back({name, a}); });
    table_.add(QStringLiteral("/aiVideoDetail"), [](const RouteArgs& a) -> Page* { return new AiVideoDetailPage(a); },
               Transition::none);
    makeRouter(1200, 800, &table_);
    // Drops whatever the making of the router has recorded.
    opened.clear();
  }
  // Pushes the page for `art` (its first answer `reply`) and waits for the answer.
  AiVideoDetailPage* push(const QJsonObject& art, Reply reply) {
    script("/tweet/worksInfo", {reply});
    if (!router) makeRouter();
    // The wait below is for answer number 1, so requests of an earlier page in the same test must
    // not count.
    backend.clearRequests();
    RouteArgs args;
    args.insert(QStringLiteral("artinfo"), QVariant::fromValue(VideoWorksInfo::fromJson(art)));
    // The task ends when this page is popped and carries the page's result, which the delete test
    // reads.
    closed = router->toNamed(QStringLiteral("/aiVideoDetail"), args);
    advance(300, 20);
    auto* page = dynamic_cast<AiVideoDetailPage*>(router->top().widget);
    // A work without an id is not waited for. The page itself may be null when the route did not
    // open, and the callers check that.
    if (page && !art.value("works_id").toString().isEmpty()) { EXPECT_TRUE(waitAnswered("/tweet/worksInfo", 1)); }
    settle();
    return page;
  }
  // A finished portrait work whose video and cover come from the local back end. The sizes are
  // texts, as the record keeps them; tests overwrite single fields to get other cases.
  QJsonObject doneWork(const QString& id, const QString& type) {
    QJsonObject w = videoWork(id, "2");
    w.insert("type", type);
    w.insert("video_url", base() + "static/works/work_0.mp4");
    w.insert("video_cover_url", base() + "static/works/work_0.jpg");
    w.insert("video_width", "360");
    w.insert("video_height", "640");
    return w;
  }

  // A member and not a local, because the router is given its address and goes on using it after
  // useRecordingRouter returns.
  RouteTable table_;
  std::vector<Opened> opened;
  Task<QVariant> closed;
};

TEST_F(VideoDetailPageTest, RenewOpensEachTypesPageWithItsData) {
  const QString img = QStringLiteral("https://cdn.example/in.png");
  const QJsonObject common{{"type", "x"}, {"image_url", img}, {"prompt", "咖啡"}};
  // Two pictures, for the types whose page takes a first and a second one.
  const QJsonObject two{{"image_num", "2"}, {"image_url", img}, {"image_url2", img}, {"prompt", "p"}};
  struct Row {
    const char* type;
    QJsonObject params;
    const char* route;
    const char* key;    // a key of renew_data's map to check ("" for none)
    const char* value;
  };
  // Several types share a page: both short-drama types open "/aiVideoDuanju", and both lips_video
  // and lips_image open the oral page. Their module_info tells them apart. The "odd" key shows
  // that params the client has no field for are passed on as they came. The empty template_id in
  // the last row leads straight to the custom page without a lookup.
  const Row rows[] = {
      {"sora_zhenrenduanju", common, "/aiVideoDuanju", "prompt", "咖啡"},
      {"sora_dongmanduanju", common, "/aiVideoDuanju", "image_url", "https://cdn.example/in.png"},
      {"sora_daihuo", common, "/aiVideoImageAiDaihuo", "prompt", "咖啡"},
      {"sora_mendian", common, "/aiVideoImageAiMendian", "prompt", "咖啡"},
      {"sora_image2frame", two, "/aiVideoImageAiVideo", "image_url2", "https://cdn.example/in.png"},
      {"sora", two, "/aiVideoImageAiVideo", "image_num", "2"},
      {"sora_image2effect", two, "/aiVideoImageAiEffect", "image_num", "2"},
      {"sora_text2video", QJsonObject{{"prompt", "海浪"}}, "/aiVideoTextAiVideo", "prompt", "海浪"},
      {"lips_video", QJsonObject{{"video_url", img}, {"text", "hi"}}, "/aiVideoOralCreate", "text", "hi"},
      {"lips_image", QJsonObject{{"image_url", img}, {"odd", "raw"}}, "/aiVideoOralCreate", "odd", "raw"},
      {"lips_sync", QJsonObject{{"image_url", img}, {"template_id", ""}}, "/aiVideoLipSyncCustom", "image_url",
       "https://cdn.example/in.png"},
  };
  useRecordingRouter();
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    const QString type = QString::fromLatin1(row.type);
    const QString id = QStringLiteral("v%1").arg(++n);
    // Every other work's module comes without its type: the page still opens as the work's kind.
    const QJsonObject module = n % 2 ? QJsonObject{{"type", type}, {"title", "t"}} : QJsonObject{{"title", "AI视频"}};
    AiVideoDetailPage* page = push(doneWork(id, type), infoReply(doneWork(id, type), {{"allow_again_submit", 1},
                                                                                        {"tweet_module", module},
                                                                                        {"params", row.params}}));
    ASSERT_TRUE(page);
    // Leaves only what the click opens, so the size of 1 below is exact.
    opened.clear();
    QTest::mouseClick(page->renewButton(), Qt::LeftButton);
    advance(300, 20);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].route, QString::fromLatin1(row.route));
    // Holds for the rows whose module came without a type too: the work's own type is filled in,
    // or the opened page would not know which kind to show.
    EXPECT_EQ(opened[0].args.value("module_info").value<ModuleInfo>().type, type);
    const QJsonObject renew = opened[0].args.value("renew_data").value<QJsonObject>();
    // Goes through a variant so that a number and a text with the same digits compare alike.
    EXPECT_EQ(renew.value(QLatin1String(row.key)).toVariant().toString(), QString::fromUtf8(row.value));
    // The first back closes the opened page, the second the video page, so the next row starts
    // from the same stack.
    router->back();
    advance(300, 20);
    router->back();
    advance(300, 20);
  }
}

TEST_F(VideoDetailPageTest, RenewOfTextVideoDanceAndLipSync) {
  useRecordingRouter();
  const QString img = QStringLiteral("https://cdn.example/in.png");
  // Opens a finished work that may be renewed and whose module has nothing but its type. Empty
  // params are left out of the answer altogether, which is not the same as sending an empty
  // object.
  auto openWith = [&](const QString& id, const QString& type, QJsonObject params) {
    QJsonObject w = doneWork(id, type);
    w.insert("text", "夜幕降临");
    w.insert("title", "城市");
    QJsonObject extra{{"allow_again_submit", 1}, {"tweet_module", QJsonObject{{"type", type}}}};
    if (!params.isEmpty()) extra.insert("params", params);
    AiVideoDetailPage* page = push(w, infoReply(w, extra));
    opened.clear();
    return page;
  };
  auto leave = [&] {
    // Pops until the route under the test's pages is current. It relies on "/setting" being at the
    // bottom of the stack; without it the loop would not end.
    while (router->currentRouteName() != QLatin1String("/setting")) {
      router->back();
      advance(300, 20);
    }
  };

  // Text to video: the post data object and the tag; no params needed.
  AiVideoDetailPage* page = openWith("v1", "text2video", {});
  ASSERT_TRUE(page);
  page->renew();
  advance(300, 20);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].route, "/aiVideoTextCreate");
  EXPECT_EQ(opened[0].args.value("tag").toString(), "#super-text2video-t:text2video-d:");
  // This type passes a shared post object and not JSON. Its text comes from the work itself, as no
  // params were sent.
  auto post = opened[0].args.value("renew_data").value<AVTCPostDataPtr>();
  ASSERT_TRUE(post);
  EXPECT_EQ(post->text, QString::fromUtf8("夜幕降临"));
  leave();

  // A dance work: the params as JSON text.
  page = openWith("v2", "video_dance", {{"image_url", img}, {"template_id", "d1"}});
  page->renew();
  advance(300, 20);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].route, "/aiVideoShow");
  const QVariant text = opened[0].args.value("renew_data");
  // The type is checked first because toString() would also turn some other kinds of value into
  // text and hide a wrong one.
  ASSERT_EQ(text.typeId(), QMetaType::QString);
  EXPECT_EQ(QJsonDocument::fromJson(text.toString().toUtf8()).object().value("template_id").toString(), "d1");
  leave();

  // Lip sync: a template found, a template answered as a list, no template.
  struct Row {
    const char* templateId;
    const char* route;
  };
  // A template that is found opens the create page, even when its width is missing. An answer of
  // the wrong shape falls back to the template list, and a work without a template goes to the
  // custom page.
  const Row rows[] = {{"ls1", "/aiVideoLipSyncCreate"},
                      {"nowidth", "/aiVideoLipSyncCreate"},  // a template without width
                      {"list", "/aiVideoLipSync"},
                      {"", "/aiVideoLipSyncCustom"}};
  int n = 2;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.templateId);
    page = openWith(QStringLiteral("v%1").arg(++n), "lips_sync",
                    {{"image_url", img}, {"video_url", img}, {"template_id", row.templateId}});
    ASSERT_TRUE(page);
    page->renew();
    // True for a non-empty id. Only then is there a lookup, and so an overlay and an answer to
    // wait for.
    if (*row.templateId) {
      // Checked right after renew(), before the clock or the answer can move on, since the overlay
      // is gone once the answer is in.
      EXPECT_TRUE(loadingShown()) << "the lookup shows the overlay";
      ASSERT_TRUE(waitAnswered("/tweetLipsSync/templateInfo", 1));
      settle();
    }
    advance(300, 20);
    EXPECT_FALSE(loadingShown()) << "hidden before the page opens";
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].route, QString::fromLatin1(row.route));
    if (QLatin1String(row.route) == QLatin1String("/aiVideoLipSyncCreate")) {
      const LipSyncTemplate demo = opened[0].args.value("demo_info").value<LipSyncTemplate>();
      EXPECT_EQ(demo.template_id, QString::fromLatin1(row.templateId));
      // The missing width must arrive as empty, not as a made-up number.
      EXPECT_EQ(demo.width.isEmpty(), QLatin1String(row.templateId) == QLatin1String("nowidth"));
    }
    if (!*row.templateId) {
      EXPECT_EQ(opened[0].args.value("renew_data").value<QJsonObject>().value("image_url").toString(), img);
    }
    leave();
  }
}

TEST_F(VideoDetailPageTest, RenewThatOpensNothing) {
  useRecordingRouter();
  // A type the client does not know.
  QJsonObject w = doneWork("v1", "future_video");
  AiVideoDetailPage* page = push(w, infoReply(w, {{"allow_again_submit", 1},
                                                  {"tweet_module", QJsonObject{{"type", "future_video"}}},
                                                  {"params", QJsonObject{{"a", "b"}}}}));
  ASSERT_TRUE(page);
  opened.clear();
  page->renew();
  advance(300, 20);
  EXPECT_TRUE(opened.empty());
  // An unknown type is the one case here that tells the user something; missing data below stays
  // silent.
  EXPECT_EQ(toasts, QStringList{QString::fromUtf8("当前版本暂不支持该功能，请升级到最新版本")});
  router->back();
  advance(300, 20);

  // No module info, and no params.
  toasts.clear();
  w = doneWork("v2", "sora_daihuo");
  // The answer has params but no module, so the first renew() stops for want of a module. The
  // state is then turned round by hand, module set and params gone, for the second.
  page = push(w, infoReply(w, {{"params", QJsonObject{{"prompt", "p"}}}}));
  ASSERT_TRUE(page);
  opened.clear();
  page->renew();
  page->logic()->state.module = ModuleInfo{};
  page->logic()->state.module->type = QStringLiteral("sora_daihuo");
  page->logic()->state.params.reset();
  page->renew();
  advance(300, 20);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(toasts.isEmpty());

  // A route already on top opens nothing, and the callback waits for the page it opened.
  LogCapture logs;
  // With the module still set from above, the params were the last thing missing, so this renew
  // opens the page.
  page->logic()->state.params = QJsonObject{{"prompt", "p"}};
  page->renew();
  advance(300, 20);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_FALSE(logs.contains(QStringLiteral("AiVideoDetail page renew back")));
  // The page's renew is called directly although another page covers it, as a second quick tap
  // would do. The router does not push a route that is already current, so the recorded count
  // stays at 1.
  page->renew();  // "/aiVideoImageAiDaihuo" is the current route now
  advance(300, 20);
  EXPECT_EQ(opened.size(), 1u);
  router->back();
  advance(300, 20);
  EXPECT_TRUE(logs.contains(QStringLiteral("AiVideoDetail page renew back"))) << "after the opened page closed";
}

TEST(VideoDetailInput, ViewByModuleType) {
  Units::setScale(1);
  VideoWorksInfo work;
  work.title = QStringLiteral("城市");
  work.text = QStringLiteral("夜幕");
  const QJsonObject img{{"image_num", "2"}, {"image_url", "a"}, {"image_url2", "b"}, {"prompt", "p"}};
  struct Row {
    const char* name;
    const char* type;
    std::optional<QJsonObject> params;
    InputView::Kind kind;
    const char* prompt;
  };
  // The text card is built from the work and needs no params; the other types show nothing without
  // them. Which params count depends on the type: lip sync needs its image_url, the effect card
  // leaves out the prompt, and an image_url that is a number makes the params unreadable.
  const Row rows[] = {
      {"text card without params", "text2video", std::nullopt, InputView::Kind::text, ""},
      {"no params: nothing", "sora", std::nullopt, InputView::Kind::none, ""},
      {"common card: one picture", "sora_daihuo", img, InputView::Kind::input, "p"},
      {"frames: two pictures", "sora_image2frame", img, InputView::Kind::input, "p"},
      {"effect card: no prompt", "sora_image2effect", img, InputView::Kind::input, ""},
      {"text-to-video prompt", "sora_text2video", QJsonObject{{"prompt", "海"}}, InputView::Kind::text, ""},
      {"lip sync without image_url: nothing", "lips_sync", QJsonObject{{"video_url", "v"}}, InputView::Kind::none, ""},
      {"lip sync", "lips_sync", QJsonObject{{"image_url", "i"}, {"video_url", "v"}}, InputView::Kind::lipSync, ""},
      {"lips_image: nothing", "lips_image", QJsonObject{{"image_url", "i"}}, InputView::Kind::none, ""},
      {"unknown: nothing", "whatever", img, InputView::Kind::none, ""},
      {"params a list of a wrong type: nothing", "sora", QJsonObject{{"image_url", 5}}, InputView::Kind::none, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const InputView v = video_detail::inputViewFor(QString::fromLatin1(row.type), work, row.params);
    EXPECT_EQ(v.kind, row.kind);
    // The input part is filled only for this kind, so the prompt is not compared for the others.
    if (v.kind == InputView::Kind::input) { EXPECT_EQ(v.input.prompt, QString::fromUtf8(row.prompt)); }
  }
  // The params name two pictures, but the common card takes one: the number is set to "1" and the
  // second address dropped. The frames type keeps both.
  EXPECT_EQ(video_detail::inputViewFor("sora_daihuo", work, img).input.image_num, "1");
  EXPECT_EQ(video_detail::inputViewFor("sora_image2frame", work, img).input.image_url2, "b");
  EXPECT_EQ(video_detail::inputViewFor("sora_daihuo", work, img).input.image_url2, "");
  work.text.clear();
  EXPECT_EQ(video_detail::inputViewFor("text2video", work, std::nullopt).kind, InputView::Kind::none)
      << "an empty text shows nothing";
}

TEST(VideoDetailSize, ArtSize) {
  Units::setScale(1);
  struct Row {
    const char* w;
    const char* h;
    bool knownBefore;
    QSizeF size;
    bool known;
  };
  // With 360 × 640 and 800 to fill, the height is 800 × 640 / 360, about 1422. Where no ratio can
  // be had the height is 1100. A width of "0" also clears the flag, while a text that is no number
  // leaves the flag as it was, as the third row shows with true and the fourth with false.
  const Row rows[] = {
      {"360", "640", false, {800, 800 * 640 / 360.0}, true},
      {"0", "640", true, {800, 1100}, false},
      {"", "", true, {800, 1100}, true},  // no number: logged, the flag kept
      {"abc", "640", false, {800, 1100}, false},
  };
  for (const Row& row : rows) {
    VideoWorksInfo w;
    w.video_width = QString::fromLatin1(row.w);
    w.video_height = QString::fromLatin1(row.h);
    // Passed by reference, so the call both reads the earlier value and may change it.
    bool known = row.knownBefore;
    const QSizeF size = video_detail::artSize(w, 800, known);
    EXPECT_NEAR(size.width(), row.size.width(), 0.01) << row.w;
    EXPECT_NEAR(size.height(), row.size.height(), 0.01) << row.w;
    EXPECT_EQ(known, row.known) << row.w;
  }
  bool known = false;
  EXPECT_EQ(video_detail::artSize(VideoWorksInfo(), 5000, known).width(), 1024) << "at most 1024 units";
}

TEST_F(VideoDetailPageTest, ActionBarByStatusAndFlags) {
  struct Row {
    const char* name;
    const char* status;
    QJsonObject flags;
    bool modify, renew, active;
  };
  // Visible and active are separate things. The flags decide which buttons are there, the status
  // whether they work: the running row still shows renew, but dimmed.
  const Row rows[] = {
      {"done, both allowed", "2", {{"allow_modify", 1}, {"allow_again_submit", 1}}, true, true, true},
      {"done, renew only", "2", {{"allow_again_submit", 1}}, false, true, true},
      {"done, save alone", "2", {}, false, false, true},
      {"running: all dimmed", "1", {{"allow_again_submit", 1}}, false, true, false},
      {"failed: all dimmed", "3", {}, false, false, false},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QJsonObject w = doneWork(QStringLiteral("v%1").arg(++n), "sora_daihuo");
    // doneWork gives status "2"; the row's own status replaces it in the given work and in the
    // answer alike.
    w.insert("status", row.status);
    w.insert("waiting_time", "60");
    AiVideoDetailPage* page = push(w, infoReply(w, row.flags));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->modifyButton()->isVisible(), row.modify);
    EXPECT_EQ(page->renewButton()->isVisible(), row.renew);
    EXPECT_TRUE(page->saveButton()->isVisible());
    EXPECT_EQ(page->saveButton()->isActive(), row.active);
    const double side = 320 * wideScreenScale(page->width());
    if (row.modify || row.renew) {
      // Next to another button, save has a fixed width scaled to the page. The cast drops the
      // fraction, as widget widths are whole pixels.
      EXPECT_EQ(page->saveButton()->width(), int(side));
      EXPECT_EQ(page->renewButton()->width(), int(side));
    } else {
      EXPECT_EQ(page->saveButton()->width(), int(page->artSize().width())) << "save alone: display width";
    }
    const bool unfinished = QLatin1String(row.status) == QLatin1String("1");
    // A running work cannot be deleted from here and shows its remaining time in place of a
    // picture ready to play. A failed one can be deleted.
    EXPECT_EQ(page->deleteAction()->isVisible(), !unfinished);
    EXPECT_EQ(page->media()->leftTimeView()->isVisible(), unfinished);
    EXPECT_EQ(page->media()->failureView()->isVisible(), QLatin1String(row.status) == QLatin1String("3"));
    router->back();
    advance(300, 20);
  }
}

TEST_F(VideoDetailPageTest, HeightFollowsTheCoverOnceLoaded) {
  QJsonObject w = doneWork("v1", "sora");
  // A width of "0" leaves the ratio unknown when the page opens, so the height has to come from
  // the cover. The cover is drawn 400 × 200, so the height must end up at half the width.
  w.insert("video_width", "0");
  w.insert("video_url", "");
  w.insert("video_cover_url", base() + "drawn/cover.png?w=400&h=200");
  AiVideoDetailPage* page = push(w, infoReply(w));
  ASSERT_TRUE(page);
  const double width = page->artSize().width();
  // Loading runs in real time and not on the fake clock, so it is waited for; the settle after it
  // lets the new height reach the layout.
  ASSERT_TRUE(pumpUntil([&] { return page->media()->coverView()->state() == PictureState::loaded; }));
  settle();
  EXPECT_TRUE(page->aspectKnown());
  EXPECT_NEAR(page->media()->height(), width / 2, 1.5) << "the cover's ratio";
}

TEST_F(VideoDetailPageTest, WithoutArtinfoNothingIsFetched) {
  makeRouter();
  backend.clearRequests();
  router->toNamed(QStringLiteral("/aiVideoDetail"));
  advance(300, 20);
  auto* page = dynamic_cast<AiVideoDetailPage*>(router->top().widget);
  ASSERT_TRUE(page);
  // The tag is built from the work's id, which is empty here.
  EXPECT_EQ(page->registryTag(), "#super-video-d:");
  EXPECT_FALSE(page->deleteAction()->isVisible());
  EXPECT_FALSE(page->renewButton()->isVisible());
  EXPECT_FALSE(page->saveButton()->isActive());
  // The same 1100 units that artSize falls back to when a work has no usable size.
  EXPECT_NEAR(page->media()->height(), su(1100), 1);
  // Long enough for a quiet poll, which would come after six ticks, and for the 10 s retry.
  seconds(10);
  EXPECT_EQ(requests("/tweet/worksInfo"), 0u);
}

TEST_F(VideoDetailPageTest, DeleteConfirmsThenClosesWithDelete) {
  // Atomic because the back end's handler raises it while the test reads it.
  std::atomic<int> deletes{0};
  backend.on("/tweet/delWorks", [&](const Request& r) {
    EXPECT_EQ(r.bodyObject().value("works_ids").toString(), "v9");
    ++deletes;
    return Reply::ok();
  });
  QList<int> tabs;
  Lifetime listening;
  appEventBus().on<MineWorksTabEvent>(listening, [&](const MineWorksTabEvent& e) { tabs << e.tab.value; },
                                      QStringLiteral("test"));
  AiVideoDetailPage* page = push(doneWork("v9", "sora"), infoReply(doneWork("v9", "sora")));
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->deleteAction()->isVisible());
  QTest::mouseClick(page->deleteAction(), Qt::LeftButton);
  advance(300, 20);
  QAbstractButton* confirm = nullptr;
  // Looks for a card that is visible, so a hidden one with the same name is not clicked by
  // mistake.
  for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("confirm_card")))
    if (w->isVisible()) confirm = w->findChild<QAbstractButton*>(QStringLiteral("confirm_confirm"));
  ASSERT_TRUE(confirm) << "the delete action asks first";
  QTest::mouseClick(confirm, Qt::LeftButton);
  advance(290, 10);
  EXPECT_EQ(deletes.load(), 0) << "the delete runs 300 ms after the confirm";
  // 290 + 100 passes the 300 ms mark. The request is then waited for in real time, as it goes over
  // a connection.
  advance(100, 10);
  ASSERT_TRUE(pumpUntil([&] { return deletes.load() == 1; }));
  advance(400, 20);
  ASSERT_TRUE(closed.isDone());
  // The result tells the page below that the work is gone. A plain back would end the same task
  // without this text.
  EXPECT_EQ(closed.result().toString(), "delete");
  EXPECT_EQ(tabs, QList<int>{0});
}

TEST_F(VideoDetailPageTest, XingtuCardAndItsLink) {
  int launched = 0;
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("url_launcher"), [&](const QString& method, const QVariant&, tavrin::MethodResult result) {
        // The link is asked about first ("canLaunch"), then opened.
        if (method == QLatin1String("launch")) ++launched;
        // Every method gets an answer, the "canLaunch" question included; without one the tap
        // would wait and never reach "launch".
        result(tavrin::ChannelReply::success(true));
      });
  struct Row {
    const char* id;
    bool ended;
    int launches;
    bool toast;
  };
  // x1 is a running task whose link opens. x2 has ended: it is stamped and its button opens
  // nothing. x3 has a link that is refused, so a toast appears and nothing is launched.
  const Row rows[] = {{"x1", false, 1, false}, {"x2", true, 0, false}, {"x3", false, 0, true}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    launched = 0;
    toasts.clear();
    QJsonObject w = doneWork(QStringLiteral("v%1").arg(++n), "sora");
    w.insert("xiaoshuo_id", row.id);
    AiVideoDetailPage* page = push(w, infoReply(w));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitAnswered("/tweetXiaoShuo/taskDetail", 1));
    settle();
    ASSERT_TRUE(page->xingtuCard());
    // Asked relative to the page, so the answer does not depend on whether the window itself is
    // showing.
    EXPECT_TRUE(page->xingtuCard()->isVisibleTo(page));
    EXPECT_EQ(page->xingtuCard()->taskButton()->isEnded(), row.ended);
    EXPECT_EQ(page->xingtuCard()->stampRect().isEmpty(), !row.ended);
    QTest::mouseClick(page->xingtuCard()->taskButton(), Qt::LeftButton);
    advance(100, 20);
    pumpFor(20);
    EXPECT_EQ(launched, row.launches);
    EXPECT_EQ(!toasts.isEmpty(), row.toast) << "a file: link is refused";
    router->back();
    advance(300, 20);
  }
  // The registry is shared by the whole process and the handler refers to this test's locals, so
  // it has to be removed before they go out of scope.
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("url_launcher"), nullptr);
}

TEST_F(VideoDetailPageTest, TheViewerScalesInOverAClearBarrier) {
  makeRouter();
  showVideoView(base() + "static/works/work_0.mp4", true);
  // Stops part of the way through the opening animation, so that a size between nothing and full
  // can be seen. The 200 ms further on take it past the end.
  advance(130, 10);
  const RouteInfo top = router->top();
  ASSERT_TRUE(top.modal);
  auto* viewer = qobject_cast<QWidget*>(top.widget);
  // The modal's widget is the dialog itself (or holds it).
  auto* dialog = dynamic_cast<VideoViewDialog*>(viewer);
  // dynamic_cast gives null when the modal's widget only wraps the dialog, so the dialog is then
  // looked for inside it.
  if (!dialog && viewer) dialog = findWidget<VideoViewDialog>(viewer);
  ASSERT_TRUE(dialog);
  EXPECT_LT(dialog->width(), window->width()) << "half way it is smaller";
  EXPECT_GT(dialog->width(), 0);
  EXPECT_TRUE(dialog->saveButton());
  advance(200, 10);
  EXPECT_EQ(dialog->width(), window->width());
}

}  // namespace

namespace {

// The input card is built once per answer: its texts must take the theme's colours on a
// switch with the page open, not keep the ones of the theme it was built in.
TEST_F(VideoDetailPageTest, TheInputCardsTextsFollowAThemeSwitch) {
  // Fixes the starting theme, because the grey remembered below has to be the light one.
  setDarkTheme(false);
  QJsonObject w = doneWork(QStringLiteral("v1"), "sora_daihuo");
  AiVideoDetailPage* page =
      push(w, infoReply(w, {{"params", QJsonObject{{"type", "sora_daihuo"}, {"prompt", "展示一杯咖啡的香气"}}}}));
  ASSERT_TRUE(page);
  // Finds a label by its exact text, null when there is none. The same two pointers are used after
  // each switch, so it is the existing labels that must change colour.
  auto labelOf = [&](const QString& text) -> QLabel* {
    for (QLabel* l : page->findChildren<QLabel*>())
      if (l->text() == text) return l;
    return nullptr;
  };
  QLabel* title = labelOf(tr_("aivideo_detail_sora_title"));
  QLabel* prompt = labelOf(QStringLiteral("展示一杯咖啡的香气"));
  ASSERT_TRUE(title && prompt);
  const QColor lightGrey = prompt->palette().color(QPalette::WindowText);
  // Switches there and back: the way back shows that the light colours return, and it leaves the
  // light theme set for what follows.
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "to dark" : "to light");
    setDarkTheme(dark);
    // The theme is set before the event is sent, so whoever repaints on the event already picks
    // the new colours.
    appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
    settle();
    EXPECT_EQ(title->palette().color(QPalette::WindowText), pickThemeColor(colorBodyText));
    // The grey must differ in the dark theme and be the remembered one again in the light theme; a
    // label that kept its first colour would fail in the dark round.
    EXPECT_EQ(prompt->palette().color(QPalette::WindowText) == lightGrey, !dark) << "the prompt's grey";
  }
}

}  // namespace
