// The video works as a user goes through them, on a real X display against the local back
// end with the real video player: the mine page's video sub-tab lists queued, running, done
// and failed works; a running work's page counts down and turns into the playing video (its
// frames are the served clip's blue), saves to the file the save dialog chose, byte for byte;
// the queued and failed pages show their faces. Each step is checked on the screen's own
// picture, which is kept in E2E_SHOT_DIR. The push of a done work's page to its first decoded
// frame is timed and printed.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtWidgets/QLabel>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "app/core/log.h"
#include "app/core/router.h"
#include "app/features/account/mine_page.h"
#include "app/features/lipsync_dance/custom_lipsync_logic.h"
#include "app/features/lipsync_dance/custom_lipsync_page.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_list_page.h"
#include "app/features/works/video_work_card.h"
#include "app/shell/nav_page.h"
#include "app/shell/route_helpers.h"
#include "app/shell/theme.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/controls/xingtu_task_card.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_frame_surface.h"
#include "app/widgets/media/video_preview.h"
#include "tavrin/texture_registry.h"
#include "tests/support/studio_harness.h"
#include "video_player/video_player_plugin.h"

namespace video_works_e2e {
namespace {

using namespace studio_e2e;
using localbackend::Reply;
using localbackend::Request;

constexpr int kMineTab = 4;

class VideoWorksE2e : public StudioHarness {
 protected:
  void installPages() override {
    installVideoDetailPage();
    installVideoListPage();
    installCustomLipSyncPage();
  }
  AiVideoListPage* mineVideoList() const {
    auto* mine = nav() ? dynamic_cast<MinePage*>(nav()->tabBody(kMineTab)) : nullptr;
    if (!mine || mine->shownSubTab() != 0) return nullptr;
    return dynamic_cast<AiVideoListPage*>(mine->subTabBody(0));
  }
  VideoWorkCard* listCard(const QString& id) const {
    AiVideoListPage* list = mineVideoList();
    if (!list) return nullptr;
    for (VideoWorkCard* c : findWidgets<VideoWorkCard>(list))
      if (c->logic() && c->isVisible() && c->work().works_id == id) return c;
    return nullptr;
  }
  QString base() const { return QString::fromStdString(backend.baseUrl()); }

  // Four works: e1 runs for 4 s and then plays the flat blue clip, e2 stays queued, e3 is
  // done with its inputs and a Xingtu task, e4 failed.
  void serveWorks() {
    const QString w = base() + "static/works/";
    auto work = [&](const char* id, const char* status, const char* type, const char* title) {
      return QJsonObject{{"works_id", id},       {"status", status},       {"type", type},
                         {"module_title", title}, {"title", title},         {"create_time", "2026-12-17 16:00"},
                         {"status_desc", ""},     {"waiting_time", ""}};
    };
    QJsonObject e1 = work("e1", "1", "sora_daihuo", "带货视频");
    e1.insert("waiting_time", "4");
    QJsonObject e2 = work("e2", "0", "sora_image2effect", "视频特效");
    e2.insert("waiting_time", "3600");
    e2.insert("video_cover_url", w + "work_2.jpg");
    QJsonObject e3 = work("e3", "2", "sora_image2frame", "首尾帧");
    e3.insert("video_cover_url", w + "work_1.jpg");
    e3.insert("video_url", w + "work_1.mp4");
    e3.insert("video_width", "640");
    e3.insert("video_height", "360");
    e3.insert("xiaoshuo_id", "x1");
    QJsonObject e4 = work("e4", "3", "lips_image", "照片口播");
    e4.insert("status_desc", "人脸检测失败，请换一张照片");
    const QJsonObject e5 = work("e5", "4", "sora_daihuo", "带货视频");  // refused
    const QJsonObject tips{{"content", "本月已制作#value#个视频，作品保存30天"}, {"value", "4"}, {"value_color", "#1973F9"}};
    backend.on("/tweet/works", [=](const Request& r) {
      const bool first = r.bodyObject().value("page").toString() == "1";
      return Reply::ok(QJsonObject{{"tips", tips}, {"list", first ? QJsonArray{e1, e2, e3, e4, e5} : QJsonArray{}}});
    });
    auto started = std::make_shared<std::chrono::steady_clock::time_point>();
    auto once = std::make_shared<std::once_flag>();
    const QJsonObject params{{"image_num", "2"}, {"image_url", w + "work_2.jpg"}, {"image_url2", w + "work_1.jpg"},
                             {"prompt", "从清晨到黄昏的同一条街"}};
    backend.on("/tweet/worksInfo", [=](const Request& r) {
      const QString id = r.bodyObject().value("works_id").toString();
      QJsonObject extra{{"allow_again_submit", 1}};
      if (id == "e1") {
        std::call_once(*once, [&] { *started = std::chrono::steady_clock::now(); });
        if (std::chrono::steady_clock::now() - *started < std::chrono::seconds(4)) {
          extra.insert("info", e1);
          return Reply::ok(extra);
        }
        QJsonObject done = e1;
        done.insert("status", "2");
        done.insert("waiting_time", "");
        done.insert("video_url", w + "work_0.mp4");
        // An orange cover: under the frame it can never pass for the clip.
        done.insert("video_cover_url", w + "work_2.jpg");
        done.insert("video_width", "360");
        done.insert("video_height", "640");
        extra.insert("info", done);
        return Reply::ok(extra);
      }
      if (id == "e2") extra.insert("info", e2);
      if (id == "e3") {
        extra.insert("info", e3);
        extra.insert("params", params);
        extra.insert("tweet_module", QJsonObject{{"type", "sora_image2frame"}, {"title", "首尾帧"}});
      }
      if (id == "e4") extra.insert("info", e4);
      if (id == "e5") extra.insert("info", e5);
      return Reply::ok(extra);
    });
  }

  AiVideoDetailPage* openFromList(const QString& id) {
    VideoWorkCard* card = listCard(id);
    if (!card) return nullptr;
    click(card);
    AiVideoDetailPage* page = nullptr;
    waitUntil([&] {
      page = topPage<AiVideoDetailPage>();
      return page && page->logic()->state.work.works_id == id;
    });
    return page;
  }
  void back(AiVideoDetailPage* page) {
    click(findWidget<AppBarBackButton>(page));
    waitUntil([&] { return router()->currentRouteName() == "/nav"; });
    waitForRoutesAtRest();
  }
  // The clip is a flat blue (0x1E90FF). The decoder hands the frame it rests on after a seek
  // (the first one, and the one after the clip ends) through another colour matrix, which
  // gives 0x1263FF; both are the clip's frame.
  static bool isClipBlue(const QImage& shot, const QPoint& at) {
    const QColor c = shot.pixelColor(at);
    return c.red() < 0x40 && c.green() > 0x50 && c.green() < 0xB0 && c.blue() > 0xE0;
  }
};

TEST_F(VideoWorksE2e, TheVideoSubTabsWorksCountDownPlayAndSave) {
  tavrin::plugins::VideoPlayerPlugin player{tavrin::TextureRegistry::instance(),
                                            tavrin::plugins::VideoPlayerOptions{true}};
  serveWorks();
  startStudio();
  jumpToMinePage(MineWorksTab::videos);
  ASSERT_TRUE(waitUntil([&] {
    VideoWorkCard* done = listCard("e3");
    return listCard("e1") && listCard("e4") && done && done->coverView() &&
           done->coverView()->state() == PictureState::loaded;
  }, 15000));
  const QImage list = screenshot(QStringLiteral("video_01_list"), [&](const QImage& s) {
    return colourCount(s, inWindow(listCard("e3"))) > 40;
  });
  EXPECT_GT(colourCount(list, inWindow(listCard("e3"))), 40) << "the done card shows its cover";
  EXPECT_GT(inked(list, inWindow(listCard("e1"))), 100) << "the running card's face";

  // The refused work shows the failure face, in both themes.
  ASSERT_TRUE(listCard("e5"));
  for (const char* mode : {"dark", "light"}) {
    applyThemeMode(QString::fromLatin1(mode));
    const QRect face = listCard("e5")->pictureRect().toRect().translated(inWindow(listCard("e5")).topLeft());
    const QImage refused = screenshot(QStringLiteral("video_01_refused_") + mode, [&](const QImage& s) {
      return colourCount(s, face) > 3;
    });
    EXPECT_GT(colourCount(refused, face), 3) << mode << ": the warning picture and text over the panel";
    EXPECT_GT(inked(refused, face), 200) << mode;
  }

  // Queued: the blurred cover under the creating mark and the remaining time.
  AiVideoDetailPage* page = openFromList("e2");
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return page->media()->leftTimeView()->isVisible() &&
                                     !page->media()->leftTimeLabel()->text().isEmpty(); }));
  const QImage queued = screenshot(QStringLiteral("video_02_queued"), [&](const QImage& s) {
    return inked(s, inWindow(page->media()->leftTimeLabel())) > 50;
  });
  EXPECT_GT(inked(queued, inWindow(page->media()->leftTimeLabel())), 50);
  EXPECT_FALSE(page->saveButton()->isActive());
  EXPECT_FALSE(page->deleteAction()->isVisible());
  back(page);

  // Failed: the reason on the failure face.
  page = openFromList("e4");
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return page->media()->failureView()->isVisible(); }));
  const QImage failed = screenshot(QStringLiteral("video_03_failed"), [&](const QImage& s) {
    return inked(s, inWindow(page->media()->failureText())) > 50;
  });
  EXPECT_GT(inked(failed, inWindow(page->media()->failureText())), 50);
  EXPECT_TRUE(page->deleteAction()->isVisible());
  back(page);

  // Running: counts down, then plays the served clip.
  page = openFromList("e1");
  ASSERT_TRUE(page);
  video_detail::MediaArea* media = page->media();
  ASSERT_TRUE(waitUntil([&] { return media->leftTimeView()->isVisible() && !media->leftTimeLabel()->text().isEmpty(); }));
  const QString firstLeft = media->leftTimeLabel()->text();
  ASSERT_TRUE(waitUntil([&] { return media->leftTimeLabel()->text() != firstLeft; }, 5000));
  screenshot(QStringLiteral("video_04_running"), [&](const QImage& s) {
    return inked(s, inWindow(media->leftTimeLabel())) > 50;
  });
  ASSERT_TRUE(waitUntil([&] {
    VideoPreview* v = media->videoView();
    auto* surface = v ? findWidget<VideoFrameSurface>(v) : nullptr;
    return page->logic()->state.done && surface && !surface->frameRect().isEmpty();
  }, 20000)) << "status " << page->logic()->state.work.status.toStdString();
  // Above the centre: a play badge may stand there once the short clip has ended.
  const QRect area = inWindow(media);
  const QPoint middle(area.center().x(), area.top() + area.height() / 4);
  const QImage playing = screenshot(QStringLiteral("video_05_playing"), [&](const QImage& s) {
    return isClipBlue(s, middle);
  });
  EXPECT_TRUE(isClipBlue(playing, middle)) << "a frame of the served clip";

  // Save: the chosen file holds the served clip.
  const QString target = files.filePath(QStringLiteral("work.mp4"));
  saveAnswers << target;
  ASSERT_TRUE(page->saveButton()->isActive());
  click(page->saveButton());
  QFile served(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/backend/data/static/works/work_0.mp4"));
  ASSERT_TRUE(served.open(QIODevice::ReadOnly));
  const QByteArray clip = served.readAll();
  ASSERT_TRUE(waitUntil([&] { return QFile(target).size() == clip.size(); }, 15000));
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), clip);
  back(page);

  // A done work from the list: timed from the push to its first decoded frame.
  QElapsedTimer timer;
  timer.start();
  page = openFromList("e3");
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] {
    VideoPreview* v = page->media()->videoView();
    auto* surface = v ? findWidget<VideoFrameSurface>(v) : nullptr;
    return surface && !surface->frameRect().isEmpty();
  }, 15000));
  const qint64 firstFrameMs = timer.elapsed();
  page->media()->videoView()->grab().save("/tmp/video_grab.png");
  std::printf("video detail: push to first decoded frame %lld ms\n", static_cast<long long>(firstFrameMs));
  std::fflush(stdout);
  ASSERT_TRUE(waitUntil([&] { return page->xingtuCard() && page->inputView(); }, 8000));
  screenshot(QStringLiteral("video_06_done_inputs"), [&](const QImage& s) {
    return inked(s, inWindow(page->xingtuCard())) > 100;
  });
  EXPECT_TRUE(page->renewButton()->isVisible());
}

// A custom lip-sync work whose module comes without its type, as the service sends it, made
// again by clicks: its page is titled by the module and asks the cost of its own kind, and its
// back arrow answers onto the work's page.
TEST_F(VideoWorksE2e, ACustomLipSyncWorkWhoseModuleLacksItsTypeIsMadeAgainWithItsOwnKind) {
  const QString w = base() + "static/works/";
  const QJsonObject work{{"works_id", "e6"}, {"status", "2"}, {"type", "lips_sync"},
                         {"module_title", "对口型"}, {"title", "自定义口型"}, {"create_time", "2026-12-17 16:00"},
                         {"status_desc", ""}, {"waiting_time", ""}, {"video_url", w + "work_3.mp4"},
                         {"video_cover_url", w + "work_3.jpg"}, {"video_width", "360"}, {"video_height", "480"}};
  backend.on("/tweet/works", [=](const Request& r) {
    const bool first = r.bodyObject().value("page").toString() == "1";
    return Reply::ok(QJsonObject{{"list", first ? QJsonArray{work} : QJsonArray{}}});
  });
  backend.on("/tweet/worksInfo", [=](const Request&) {
    return Reply::ok(QJsonObject{{"info", work},
                                 {"allow_again_submit", 1},
                                 {"tweet_module", QJsonObject{{"page", ""}, {"title", "对口型"}}},
                                 {"params", QJsonObject{{"image_url", w + "work_3.jpg"},
                                                        {"video_url", w + "work_3.mp4"},
                                                        {"template_id", ""}}}});
  });
  startStudio();
  jumpToMinePage(MineWorksTab::videos);
  ASSERT_TRUE(waitUntil([&] { return listCard("e6") != nullptr; }));
  AiVideoDetailPage* detail = openFromList("e6");
  ASSERT_TRUE(detail);
  ASSERT_TRUE(waitUntil([&] { return detail->renewButton()->isVisible(); }));
  click(detail->renewButton());
  CustomLipSyncPage* again = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (again = topPage<CustomLipSyncPage>()) != nullptr; }));
  waitForRoutesAtRest();
  ASSERT_TRUE(again->logic()->state.moduleInfo);
  EXPECT_EQ(again->logic()->state.moduleInfo->type, "lips_sync");
  EXPECT_EQ(again->appBar()->titleText(), "对口型");
  ASSERT_TRUE(waitUntil([&] { return backend.requestCount("/credits/check") > 0; }));
  EXPECT_EQ(backend.requestsTo("/credits/check").back().bodyObject().value("type").toString(), "lips_sync")
      << "the cost is asked for the work's kind";
  screenshot(QStringLiteral("video_07_custom_lipsync_again"));
  click(findWidget<AppBarBackButton>(again));
  ASSERT_TRUE(waitUntil([&] { return topPage<AiVideoDetailPage>() == detail; }))
      << "the remade page's back arrow answers onto the work's page";
}

}  // namespace
}  // namespace video_works_e2e
