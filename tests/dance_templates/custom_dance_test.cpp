// The dance show's custom tab: its configuration (good and of the wrong kind), repeat records
// and examples, a lavfi clip prepared to the configured limits, the picture, removal, and the
// submission with its answers.

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <atomic>

#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/ai_video_show_page.h"
#include "app/features/lipsync_dance/custom_dance_logic.h"
#include "app/features/lipsync_dance/custom_dance_tab.h"
#include "app/features/lipsync_dance/upload_boxes.h"
#include "app/media/temp_folder.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"
#include <cmath>
#include "tests/dance_templates/dance_fixture.h"
#include "tests/support/pump.h"

using localbackend::Gate;
using localbackend::Reply;
using localbackend::Request;

namespace {

// The helpers drive the tab through its own boxes and then judge the end of a sequence by the
// fixture's records: picks, toasts, warnings and loadingUp.
class CustomDanceTest : public DanceFixture {
 protected:
  // Joins without adding a slash, so the back end's base address has to end with one.
  QString staticUrl(const QString& file) const {
    return QString::fromStdString(backend.baseUrl()) + QStringLiteral("static/") + file;
  }
  // Writes a repeat record as the JSON text that openCustom takes; fields left out stay out, which
  // lets a test leave a size or an address unknown.
  static QString renewText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
  }
  // Waits until the home route is really current, so that the next openCustom starts a new tab
  // that asks for the configuration again.
  void backHome() {
    router->back();
    ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
  }
  // Picks `clip` with the add box and waits until the sequence ended.
  void addVideo(CustomDanceTab* tab, const QString& clip) {
    // Counts taken before the click tell this pick and its toasts from earlier ones, as the
    // records grow over the whole test.
    const int before = picks;
    const int toastsBefore = int(toasts.size());
    nextPick = clip;
    tab->videoBox()->addBox()->click();
    const CustomDanceState& s = tab->logic()->state;
    // A pick ends in one of two ways: a stored path, or a new toast when the clip is refused. The
    // tab must hold no video beforehand, or its old path would end the wait too early.
    EXPECT_TRUE(settleUntil(
        [&] {
          return picks > before && !s.videoUploading.get() && !loadingUp &&
                 (!s.video.get().path.isEmpty() || int(toasts.size()) > toastsBefore);
        },
        60000));
  }
  // Picks `picture` with the add box (and confirms the crop sheet when one opens).
  void addPicture(CustomDanceTab* tab, const QString& picture) {
    // Same pattern as addVideo, but a refused picture shows as a new warning instead of a toast.
    const int before = picks;
    const int warningsBefore = int(warnings.size());
    nextPick = picture;
    tab->pictureBox()->addBox()->click();
    const CustomDanceState& s = tab->logic()->state;
    EXPECT_TRUE(settleUntil([&] {
      return picks > before && !loadingUp && (!s.image.get().path.isEmpty() || int(warnings.size()) > warningsBefore);
    }));
  }
  // ffprobe's first video stream of `path`: width, height and frame rate.
  static QJsonObject probe(const QString& path) {
    // Any failure, such as a missing ffprobe or a file without video, ends in an empty object,
    // whose width and height read as 0, so the caller's comparison fails. The bit rate arrives as
    // text, unlike the sizes.
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
            {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height,r_frame_rate,bit_rate",
             "-of", "json", path});
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("streams").toArray().at(0).toObject();
  }
  // A configuration that crops nothing, so a picked picture is stored at once.
  void noCrop() {
    // Must be called before the tab is opened, since the tab reads its configuration while
    // opening.
    backend.on("/tweetVideoDance/config", [](const Request&) { return Reply::ok(QJsonObject{{"config", QJsonObject{}}}); });
  }
};

// Compares the state with the fixture's default configuration value by value; the other tests rely
// on these limits, for example 640 pixels and 24 frames in the preparation test.
TEST_F(CustomDanceTest, TheConfigurationSetsTheLimitsAndExamplesAndTheCostShows) {
  CustomDanceTab* tab = openCustom();
  ASSERT_NE(tab, nullptr);
  const CustomDanceState& s = tab->logic()->state;
  const auto config = backend.lastRequest("/tweetVideoDance/config");
  EXPECT_EQ(config->bodyObject().value("type").toString(), "video_dance_pro");
  const auto credits = backend.lastRequest("/credits/check");
  // The cost is asked for with the type plus a _credits ending, next to the plain type.
  EXPECT_EQ(credits->bodyObject().value("credits_type").toString(), "video_dance_pro_credits");
  EXPECT_EQ(credits->bodyObject().value("type").toString(), "video_dance_pro");
  EXPECT_EQ(s.credits.credits, 40);
  // Not a setting of its own: it follows the lower pixel limit, here 256 from the range 256 to
  // 640.
  EXPECT_EQ(s.imageMinSide, 256);
  EXPECT_EQ(s.pixel, MinMaxLimit(256, 640));
  EXPECT_EQ(s.imageCrop, (QStringList{"9:16", "3:4"}));
  EXPECT_EQ(s.videoExtensions, (QStringList{".mp4", ".mov"}));
  EXPECT_EQ(s.videoDuration, MinMaxLimit(3, 30));
  EXPECT_EQ(s.fps, MinMaxLimit(15, 24));
  EXPECT_EQ(s.bit, MinMaxLimit(0, 300000));
  ASSERT_EQ(s.videoExamples.size(), 2);
  ASSERT_EQ(s.imageExamples.size(), 2);
  // isVisibleTo asks only about the widgets up to the tab, so the answer does not depend on
  // whether the window is on screen.
  EXPECT_TRUE(tab->uploadSection()->isVisibleTo(tab));
  EXPECT_EQ(tab->videoColumn()->exampleCount(), 2);
  EXPECT_EQ(tab->pictureColumn()->exampleCount(), 2);
  EXPECT_FALSE(tab->createButton()->isTapEnabled()) << "nothing chosen yet";
  // The boxes take this tab's sizes: a 318 x 1.2 add box, 300 x 400 x 1.2 frames.
  EXPECT_EQ(tab->videoBox()->addBox()->width(), suPx(318 * 1.2));
  tab->logic()->chooseExampleImage(0);
  advance(50);
  EXPECT_EQ(tab->pictureBox()->picture()->size(), QSize(suPx(300 * 1.2), suPx(400 * 1.2)));
}

// The create bar floats over the tab's lower edge: scrolled to its end, the tab shows the upload
// boxes and both example strips clear of it, in every window from the smallest the studio
// allows to a wide one, empty and with a picture chosen (its frame is taller than the add box).
TEST_F(CustomDanceTest, ScrolledToItsEndTheTabShowsEveryBoxAndExampleClearOfTheCreateBar) {
  CustomDanceTab* tab = openCustom();
  ASSERT_NE(tab, nullptr);
  struct Size {
    int w, h;
  } sizes[] = {{990, 680}, {1200, 800}, {1920, 1080}};
  // The empty tab goes first, since the chosen picture is not taken away again and stays for all
  // three sizes of the second round.
  for (const bool picture : {false, true}) {
    if (picture) {
      tab->logic()->chooseExampleImage(0);
      advance(50);
    }
    for (const Size& size : sizes) {
      SCOPED_TRACE(QStringLiteral("%1 x %2%3").arg(size.w).arg(size.h).arg(picture ? ", a picture chosen" : "").toStdString());
      resizeWindow(size.w, size.h);
      QScrollBar* bar = tab->scrollArea()->verticalScrollBar();
      // The scroll range changes with the window's size, so the end is looked up anew after each
      // resize, and one frame then lets the layout follow.
      bar->setValue(bar->maximum());
      advance(Clock::kFrameMs);
      // geometry() is relative to the parent, while the boxes below are mapped to the tab. The
      // comparison holds only while the create button is a direct child of the tab.
      const QRect createBar = tab->createButton()->geometry();
      QList<QWidget*> shown{tab->videoBox(), tab->pictureBox()};
      for (UploadColumn* column : {tab->videoColumn(), tab->pictureColumn()})
        for (int i = 0; i < column->exampleCount(); ++i) shown << column->exampleButton(i);
      // Widgets of both columns are checked, since the columns can differ in height and either
      // could be the one that reaches under the bar.
      for (QWidget* w : shown) {
        const QRect at(w->mapTo(tab, QPoint(0, 0)), w->size());
        EXPECT_LE(at.bottom(), createBar.top()) << w->metaObject()->className() << " ends at " << at.bottom()
                                                << ", the bar begins at " << createBar.top();
      }
    }
  }
}

TEST_F(CustomDanceTest, ConfigurationsOfTheWrongKindKeepTheDefaultsTheyCannotRead) {
  // Each row gives one answer and what survives of it: whether the pixel range could still be
  // read, and whether something had to be skipped and so logged.
  struct Row {
    const char* name;
    QJsonValue data;
    bool readsPixel;  // pixel {100, 500} taken
    bool logged = true;
  };
  const QJsonObject good{{"pixel", QJsonObject{{"min", 100}, {"max", 500}}}};
  // Three depths of damage: data that is no object, a config that is no object, and a readable
  // config with bad entries. Only the last kind still yields the pixel range.
  const Row rows[] = {
      {"data is a list", QJsonArray{good}, false},
      {"a failure without data only shows the boxes", QJsonValue(), false, false},
      {"config is a list", QJsonObject{{"config", QJsonArray{good}}}, false},
      {"config is a text", QJsonObject{{"config", "pixel"}}, false},
      {"keys of the wrong kind are skipped, the rest is read",
       QJsonObject{{"config", QJsonObject{{"example", QJsonArray{1}},
                                          {"pixel", QJsonObject{{"min", 100}, {"max", 500}}},
                                          {"image_crop", "1:1"},
                                          {"video_extension", QJsonObject{{"a", "mp4"}}},
                                          {"video_duration", QJsonObject{{"min", "five"}, {"max", 9}}},
                                          {"fps", QJsonArray{15, 60}},
                                          {"bit", QJsonObject{{"min", 0}, {"max", true}}}}}},
       true},
      {"the template tab's shape: example is a list of addresses",
       QJsonObject{{"config", QJsonObject{{"example", QJsonArray{"https://x/e.png"}},
                                          {"pixel", QJsonObject{{"min", 100}, {"max", 500}}}}}},
       true},
      {"example lists with items that are not maps",
       QJsonObject{{"config", QJsonObject{{"example", QJsonObject{{"video", QJsonArray{"x", 3}}, {"image", "y"}}},
                                          {"pixel", QJsonObject{{"min", 100}, {"max", 500}}}}}},
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const QJsonValue data = r.data;
    // A null value stands for a failed answer without data; objects and lists go out as successful
    // ones. The value is copied into the handler, which outlives this pass of the loop.
    backend.on("/tweetVideoDance/config", [data](const Request&) {
      return data.isObject() || data.isArray() ? Reply::ok(data) : Reply::failure(10500, "服务繁忙");
    });
    // Made anew for each row and before the tab opens, so an earlier row's message cannot satisfy
    // this one's check.
    LogCapture logs;
    CustomDanceTab* tab = openCustom();
    ASSERT_NE(tab, nullptr);
    const CustomDanceState& s = tab->logic()->state;
    EXPECT_TRUE(s.configLoaded);
    EXPECT_TRUE(tab->uploadSection()->isVisibleTo(tab)) << "the boxes show whatever the answer";
    EXPECT_TRUE(s.videoExamples.isEmpty());
    EXPECT_TRUE(s.imageExamples.isEmpty());
    // The two defaults differ: with nothing read the range is 360 to 2048 but the smallest side is
    // 0, so no picture is too small. Once the range is read, its minimum of 100 becomes the
    // smallest side.
    EXPECT_EQ(s.pixel, r.readsPixel ? MinMaxLimit(100, 500) : MinMaxLimit(360, 2048));
    EXPECT_EQ(s.imageMinSide, r.readsPixel ? 100 : 0);
    // A range with one bad end is dropped whole. {"five", 9} leaves 5 to 600, not 5 to 9, and a
    // bit maximum of true leaves 0 to 800000.
    EXPECT_EQ(s.videoDuration, MinMaxLimit(5, 600));
    EXPECT_EQ(s.fps, MinMaxLimit(15, 60));
    EXPECT_EQ(s.bit, MinMaxLimit(0, 800000));
    // Checked only for rows with a readable configuration; the others say nothing here about what
    // these two lists hold.
    if (r.readsPixel) {
      EXPECT_TRUE(s.imageCrop.isEmpty());
      EXPECT_TRUE(s.videoExtensions.isEmpty()) << "a configuration without a readable list keeps none";
    }
    EXPECT_EQ(logs.contains(QStringLiteral("自定义跳舞 _fetchData error ")), r.logged) << "each skip is logged";
    backHome();
  }
}

// Both sizes are left empty in the record, which makes the tab find them out: the video's as soon
// as its file is there, the picture's only when it is needed for the submission.
TEST_F(CustomDanceTest, ARepeatVideoIsProbedAfterItsDownloadAndARepeatPictureMeasuredAtSubmission) {
  const QString video = staticUrl("dance/pro_video_0.mp4");
  const QString image = staticUrl("dance/pro_image_0.jpg");
  CustomDanceTab* tab = openCustom(renewText(
      {{"type", "video_dance_pro"}, {"video_url", video}, {"video_size", ""}, {"image_url", image}, {"image_size", ""}}));
  ASSERT_NE(tab, nullptr);
  CustomDanceLogic& logic = *tab->logic();
  ASSERT_TRUE(settleUntil([&] { return !logic.state.video.get().path.isEmpty() && !loadingUp; }));
  EXPECT_EQ(logic.state.postData.video_size, "360,640") << "probed from the downloaded file";
  EXPECT_EQ(logic.state.video.get().video_width, 360);
  // Enabled although the picture's size is still unknown; submit() has to fill that in before it
  // sends.
  EXPECT_TRUE(tab->createButton()->isTapEnabled());
  EXPECT_EQ(tab->videoBox()->shows(), VideoUploadBox::Shows::preview);
  EXPECT_TRUE(tab->pictureBox()->hasPicture());

  logic.submit();
  logic.submit();  // a second tap before the first wait ends
  // Waits for the first submission to finish completely. The further 300 ms after it give a
  // wrongly accepted second tap the time to show up in the count.
  ASSERT_TRUE(settleUntil([&] {
    return backend.requestCount("/tweetVideoDance/submitVideoDancePro") == 1 && !logic.isSubmitting() && !loadingUp;
  }));
  advance(300);
  EXPECT_EQ(backend.requestCount("/tweetVideoDance/submitVideoDancePro"), 1u) << "two quick taps submit once";
  // A picture that already has a web address is sent by that address, so no upload is prepared at
  // all.
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u) << "the known picture is not uploaded again";
  const QJsonObject body = backend.lastRequest("/tweetVideoDance/submitVideoDancePro")->bodyObject();
  EXPECT_EQ(body.keys(), (QStringList{"image_size", "image_url", "type", "video_size", "video_url"}));
  EXPECT_EQ(body.value("type").toString(), "video_dance_pro");
  EXPECT_EQ(body.value("video_url").toString(), video);
  EXPECT_EQ(body.value("video_size").toString(), "360,640");
  EXPECT_EQ(body.value("image_url").toString(), image);
  // The record had this field empty, so the value can only come from the picture itself.
  EXPECT_EQ(body.value("image_size").toString(), "540,960") << "measured by download";
}

// First a repeat record with local addresses, which must leave the tab empty, then the examples on
// the same tab, which must still work after the refusal.
TEST_F(CustomDanceTest, RepeatAndExampleAddressesAreFetchedOnlyFromTheWeb) {
  const QString local = dir.filePath(QStringLiteral("secret.mp4"));
  // The file is really created, so an empty result below comes from the refusal and not from a
  // missing file.
  QFile(local).open(QIODevice::WriteOnly);
  LogCapture logs;
  CustomDanceTab* tab = openCustom(renewText({{"type", "video_dance_pro"},
                                              {"video_url", local},
                                              {"image_url", QStringLiteral("file://") + local},
                                              {"image_size", "10,10"}}));
  ASSERT_NE(tab, nullptr);
  const CustomDanceState& s = tab->logic()->state;
  // Nothing is expected to happen, so there is no event to wait for; the pause gives a wrong
  // download or copy time to appear.
  advance(500);
  EXPECT_TRUE(s.video.get().path.isEmpty()) << "a local path in a repeat is never read";
  EXPECT_TRUE(s.image.get().image.isEmpty()) << "nor shown as the picture";
  EXPECT_TRUE(s.postData.image_url.isEmpty());
  EXPECT_FALSE(tab->createButton()->isTapEnabled());
  EXPECT_TRUE(logs.contains(QStringLiteral("自定义跳舞 renewData video refused")));
  EXPECT_TRUE(s.postData.video_url.isEmpty());

  // An example video downloads under the overlay; its sizes come from the configuration.
  tab->videoColumn()->exampleButton(1)->click();
  // Checked right after the click with no time passed: the overlay must be up before the download
  // begins to matter, and the button must stay off meanwhile.
  EXPECT_TRUE(loadingUp);
  EXPECT_FALSE(tab->createButton()->isTapEnabled()) << "enabled only once there is a file";
  ASSERT_TRUE(settleUntil([&] { return !s.video.get().path.isEmpty() && !loadingUp; }));
  EXPECT_EQ(s.postData.video_size, "360,640");
  EXPECT_EQ(s.postData.video_url, s.videoExamples.at(1).video);
  tab->pictureColumn()->exampleButton(1)->click();
  // No wait is needed here, because the example brings its size along and the picture is used by
  // its address.
  EXPECT_EQ(s.postData.image_size, "540,960");
  EXPECT_TRUE(tab->createButton()->isTapEnabled());
}

TEST_F(CustomDanceTest, TheConfiguredLimitsReachThePreparedVideo) {
  CustomDanceTab* tab = openCustom();
  ASSERT_NE(tab, nullptr);
  const CustomDanceState& s = tab->logic()->state;
  // 800 x 600 at 30 frames per second: over pixel.max 640 and fps.max 24.
  const QString clip = userClip(QStringLiteral("dance.MOV"), 6, 800, 600, 30);
  // Expected result: the longer side, 800, is brought down to 640 and the other follows in
  // proportion, 600 * 640 / 800 = 480, while 30 frames per second become 24.
  addVideo(tab, clip);
  ASSERT_FALSE(s.video.get().path.isEmpty()) << (toasts.isEmpty() ? QString() : toasts.back()).toStdString();
  EXPECT_EQ(trims, 1);
  const PickedVideo v = s.video.get();
  EXPECT_TRUE(QFileInfo(v.path).fileName().startsWith(QLatin1String("showpro_")));
  // The configuration lists .mov in small letters, so the match ignores case while the name keeps
  // the user's spelling.
  EXPECT_TRUE(v.path.endsWith(".MOV")) << "MOV is among the configured extensions, kept as written";
  EXPECT_TRUE(isInsideAppTempDir(v.path));
  const QJsonObject stream = probe(v.path);
  // The file itself is probed, so the limits are proved on the written video and not just on the
  // sizes the state reports.
  EXPECT_EQ(stream.value("width").toInt(), 640);
  EXPECT_EQ(stream.value("height").toInt(), 480);
  EXPECT_EQ(stream.value("r_frame_rate").toString(), "24/1");
  const qint64 bits = stream.value("bit_rate").toString().toLongLong();
  EXPECT_GT(bits, 0);
  // The encoder only aims at the bit rate, so half as much again is allowed: 300000 * 3 / 2 =
  // 450000.
  EXPECT_LT(bits, 300000 * 3 / 2) << "near the configured bit rate";
  EXPECT_EQ(s.postData.video_size, "640,480");
  EXPECT_TRUE(s.postData.video_url.startsWith(QString::fromStdString(backend.baseUrl())));
  const auto presign = backend.lastRequest("/upload/preSign");
  EXPECT_EQ(presign->bodyObject().value("scene").toString(), "video_dance_pro");
  EXPECT_EQ(presign->bodyObject().value("type").toString(), "video");
  // Preparation writes a new file and must leave its source in place.
  EXPECT_TRUE(QFileInfo::exists(clip)) << "the user's own clip stays";

  // A clip shorter than the configured minimum is refused.
  backend.on("/tweetVideoDance/config", [](const Request&) {
    return Reply::ok(QJsonObject{{"config", QJsonObject{{"video_duration", QJsonObject{{"min", 8}, {"max", 30}}}}}});
  });
  // The tab already open keeps the limits it read, so it is closed and opened again to take the
  // new minimum of 8 seconds.
  backHome();
  tab = openCustom();
  ASSERT_NE(tab, nullptr);
  // Six seconds against a minimum of eight: addVideo ends on the toast, and the state must still
  // equal an untouched PickedVideo.
  addVideo(tab, userClip(QStringLiteral("short.mp4"), 6));
  ASSERT_FALSE(toasts.isEmpty());
  EXPECT_EQ(toasts.back(), tr_("aivideo_oral_create_video_duration_limit").replace(QLatin1String("#MIN#"), "8"));
  EXPECT_EQ(tab->logic()->state.video.get(), PickedVideo());
}

TEST_F(CustomDanceTest, RemovingDeletesOnlyWhatTheTabWrote) {
  CustomDanceTab* tab = openCustom();
  ASSERT_NE(tab, nullptr);
  CustomDanceLogic& logic = *tab->logic();
  tab->videoColumn()->exampleButton(0)->click();
  ASSERT_TRUE(settleUntil([&] { return !logic.state.video.get().path.isEmpty() && !loadingUp; }));
  // Copied before the removal, which empties the state and would leave no path to check.
  const QString downloaded = logic.state.video.get().path;
  tab->videoBox()->removeButton()->click();
  // The download did not come from the user's own pick, so removing the example clears the state
  // but leaves the file.
  EXPECT_TRUE(QFileInfo::exists(downloaded)) << "an example's download stays";
  EXPECT_EQ(logic.state.video.get(), PickedVideo());
  EXPECT_TRUE(logic.state.postData.video_size.isEmpty());

  const QString clip = userClip(QStringLiteral("own.mp4"), 6);
  addVideo(tab, clip);
  // Taken by value for the same reason: after the removal the state no longer names the two files
  // that must be gone.
  const PickedVideo prepared = logic.state.video.get();
  ASSERT_TRUE(QFileInfo::exists(prepared.path));
  ASSERT_TRUE(QFileInfo::exists(prepared.path_cover));
  tab->videoBox()->removeButton()->click();
  EXPECT_FALSE(QFileInfo::exists(prepared.path));
  EXPECT_FALSE(QFileInfo::exists(prepared.path_cover));
  // Of the three files only the prepared clip and its cover belong to the tab; the picked original
  // is the user's.
  EXPECT_TRUE(QFileInfo::exists(clip));
  EXPECT_TRUE(logic.state.postData.video_url.isEmpty());
}

TEST_F(CustomDanceTest, FailedAnswersKeepTheTabAndSuccessOpensTheWorkOverTheVideoWorks) {
  // The query is part of the video's address and so travels inside the submission, where it
  // selects the back end's answer. An empty toast or warning means that none may appear.
  struct Row {
    const char* name;
    const char* query;
    QString toast;
    QString warning;
  };
  const Row rows[] = {
      {"11005: the warning dialog", "?case=warn", {}, QStringLiteral("今日舞蹈秀次数已用完，请明天再来")},
      {"another failure: a toast", "?case=deny", QStringLiteral("视频不符合要求"), {}},
      {"list data: nothing opens", "?case=list", {}, {}},
  };
  // Without crop ratios a picked picture is stored as it is, which keeps its size at 400 x 600 for
  // the check on image_size.
  noCrop();
  const QString own = userPicture(400, 600);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The checks below look at the last toast and the last warning and at exact request counts, so
    // nothing of the row before may remain.
    toasts.clear();
    warnings.clear();
    warningMessage().set(QString());
    backend.clearRequests();
    CustomDanceTab* tab = openCustom(renewText(
        {{"type", "video_dance_pro"}, {"video_url", staticUrl("dance/pro_video_1.mp4") + QString::fromLatin1(r.query)}}));
    ASSERT_NE(tab, nullptr);
    CustomDanceLogic& logic = *tab->logic();
    addPicture(tab, own);
    ASSERT_TRUE(settleUntil([&] { return tab->createButton()->isTapEnabled() && !loadingUp; }));
    // Submits twice: a failed answer must leave the tab able to try again, and the second attempt
    // must use the picture already uploaded.
    for (int i = 0; i < 2; ++i) {
      // The count before each attempt is the mark to pass; without it the second wait would be
      // satisfied by the first attempt's request.
      const size_t sent = backend.requestCount("/tweetVideoDance/submitVideoDancePro");
      logic.submit();
      ASSERT_TRUE(settleUntil([&] {
        return backend.requestCount("/tweetVideoDance/submitVideoDancePro") > sent && !logic.isSubmitting() && !loadingUp;
      }));
      advance(100);
    }
    EXPECT_EQ(toasts.isEmpty() ? QString() : toasts.back(), r.toast);
    EXPECT_EQ(warnings.isEmpty() ? QString() : warnings.back(), r.warning);
    // One safety check for two submissions shows that the uploaded address was kept after the
    // first failure.
    EXPECT_EQ(backend.requestCount("/upload/checkImageSafety"), 1u) << "the picture is uploaded once";
    const auto presign = backend.lastRequest("/upload/preSign");
    EXPECT_EQ(presign->bodyObject().value("scene").toString(), "video_dance_pro");
    EXPECT_EQ(presign->bodyObject().value("type").toString(), "image");
    const QJsonObject body = backend.lastRequest("/tweetVideoDance/submitVideoDancePro")->bodyObject();
    EXPECT_EQ(body.value("image_size").toString(), "400,600") << "the stored picture's own size";
    EXPECT_EQ(body.value("video_size").toString(), "360,640");
    // Any failure leaves the user on the dance show, and the mine page is not asked to change its
    // tab.
    EXPECT_EQ(router->currentRouteName(), "/aiVideoShow");
    EXPECT_TRUE(minePageTabs.empty());
    backHome();
  }

  // Puts another page under the dance show, so the final stack shows that only the dance show is
  // closed and the page below it stays.
  router->toNamed(QStringLiteral("/paintList"));
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/paintList"); }));
  CustomDanceTab* tab = openCustom(renewText({{"type", "video_dance_pro"}, {"video_url", staticUrl("dance/pro_video_1.mp4")}}));
  ASSERT_NE(tab, nullptr);
  addPicture(tab, own);
  ASSERT_TRUE(settleUntil([&] { return tab->createButton()->isTapEnabled() && !loadingUp; }));
  tab->logic()->submit();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/aiVideoDetail"); }));
  QStringList names;
  for (const RouteInfo& info : router->stack()) names << info.name;
  EXPECT_EQ(names, (QStringList{"/home", "/paintList", "/aiVideoDetail"})) << "the dance show closed";
  // Exactly one request to the mine page, for tab 0; a second one would make the vector longer.
  EXPECT_EQ(minePageTabs, std::vector<int>{0});
  const DanceStandIn& detail = opened.back();
  const auto work = detail.args.value("artinfo").value<VideoWorksInfo>();
  EXPECT_FALSE(work.works_id.isEmpty());
  EXPECT_EQ(work.status, "0");
  EXPECT_EQ(detail.args.value("from").toString(), "");
  EXPECT_EQ(detail.args.value("module_info").value<ModuleInfo>().type, "video_dance_pro");
}

TEST_F(CustomDanceTest, ExamplesNamingLocalFilesAreTakenByTheirAddressesOnly) {
  // Files of the app's own temporary folder that an answer names as an example's local path.
  const QString ownCrop = appTempDir() + QStringLiteral("/own_crop.jpg");
  // Both files lie where the tab writes its own, so a removal that judged by folder alone would
  // accept them.
  const QString ownClip = appTempDir() + QStringLiteral("/own_clip.mp4");
  for (const QString& f : {ownCrop, ownClip}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The files get some content and are closed at the end of each pass, so they are complete
    // before the answer names them.
    file.write("mine");
  }
  const QString base = staticUrl("dance/");
  // Captures by value, as the handler is kept by the back end and called later.
  backend.on("/tweetVideoDance/config", [=](const Request&) {
    return Reply::ok(QJsonObject{
        {"config", QJsonObject{{"example", QJsonObject{{"video", QJsonArray{QJsonObject{{"cover", base + "pro_video_0.jpg"},
                                                                                      {"video", base + "pro_video_0.mp4"},
                                                                                      {"path", ownClip},
                                                                                      {"path_cover", ownCrop}}}},
                                                       {"image", QJsonArray{QJsonObject{{"image", base + "pro_image_0.jpg"},
                                                                                      {"path", ownCrop}}}}}}}}});
  });
  CustomDanceTab* tab = openCustom();
  ASSERT_NE(tab, nullptr);
  const CustomDanceState& s = tab->logic()->state;
  tab->pictureColumn()->exampleButton(0)->click();
  // The answer's path entry must not reach the state: as a stored path it would count as the tab's
  // own file.
  EXPECT_TRUE(s.image.get().path.isEmpty()) << "the picture is its address";
  tab->videoColumn()->exampleButton(0)->click();
  ASSERT_TRUE(settleUntil([&] { return !s.video.get().path.isEmpty() && !loadingUp; }));
  EXPECT_NE(s.video.get().path, ownClip) << "the clip is downloaded, not the named file";
  // The removal is the real trial: whatever path the state held would now be open to deletion, and
  // both named files must outlast it.
  tab->pictureBox()->removeButton()->click();
  tab->videoBox()->removeButton()->click();
  EXPECT_TRUE(QFile::exists(ownCrop)) << "nothing the answer named is deleted";
  EXPECT_TRUE(QFile::exists(ownClip));
}

// Each loadPageData asks for the cost again, so questions can overlap. The back end gives 99 to
// the first and holds it, 45 to the second and a failure to the third.
TEST_F(CustomDanceTest, ALateCostAnswerIsDroppedAndAFailedOneLeavesTheBalanceShown) {
  CustomDanceTab* tab = openCustom();
  ASSERT_NE(tab, nullptr);
  CustomDanceLogic& logic = *tab->logic();
  ASSERT_EQ(logic.state.credits.credits, 40);
  // Shared pointers keep the gate and the counter alive for the handler as long as it exists, and
  // the counter is atomic because the back end may answer on another thread.
  auto gate = std::make_shared<Gate>();
  auto asked = std::make_shared<std::atomic<int>>(0);
  auto price = [](int credits) {
    return Reply::ok(QJsonObject{
        {"check", QJsonObject{{"credits", credits}, {"orig_credits", credits}, {"total_credits", "77"}}}, {"credits", "77"}});
  };
  backend.on("/credits/check", [=](const Request&) {
    // The number of the question decides the answer, so the order in which the questions arrive
    // has to be controlled by the waits below.
    if (++*asked == 1) {
      Reply r = price(99);
      r.gate = gate;
      return r;
    }
    return *asked == 2 ? price(45) : Reply::failure(10500, "服务繁忙");
  });
  // Two runs of the first fetch (an example handed over while one waits): the first question's
  // answer comes last.
  logic.loadPageData(std::nullopt);
  advance(450);
  // The first question is at the back end before the second is asked: it is the one held.
  ASSERT_TRUE(pumpUntil([&] { return *asked == 1; }));
  // Only this second question is allowed to set the price; from now on the held one is out of
  // date.
  logic.loadPageData(std::nullopt);
  // The clock runs on while the first question is held (far from its 20 s time-out).
  ASSERT_TRUE(pumpUntil([&] {
    // Time moves only until both questions are under way. After that the loop just pumps events,
    // which keeps the held question away from its time-out.
    if (DioApi::requestsUnderWay(QStringLiteral("/credits/check")) < 2) clock->advance(Clock::kFrameMs);
    return logic.state.credits.credits == 45;
  }));
  // Opened only after 45 has been taken, which makes the older answer the later arrival. If it
  // were applied, the next check would read 99.
  gate->open();
  ASSERT_TRUE(pumpUntil([&] { return DioApi::requestsUnderWay(QStringLiteral("/credits/check")) == 0; }));
  advance(100);
  EXPECT_EQ(logic.state.credits.credits, 45) << "the earlier question's answer is dropped";
  logic.loadPageData(std::nullopt);
  // Needs both conditions: the third question has been asked, and none is open any more. The
  // second alone would already hold before the question is sent.
  ASSERT_TRUE(settleUntil([&] { return *asked == 3 && DioApi::requestsUnderWay(QStringLiteral("/credits/check")) == 0; }));
  advance(100);
  EXPECT_EQ(logic.state.credits.credits, 45) << "a failed check leaves the price shown";
  // The failure must not take back the earlier success, or the cost would disappear from the
  // create button.
  EXPECT_TRUE(logic.state.creditsKnown);
}

TEST(CustomDanceSize, WholePixelsAndZeroForUnknown) {
  EXPECT_EQ(customDanceSize(1080, 1920), "1080,1920");
  // Each side is rounded to the nearest whole number: 359.6 up to 360 and 640.2 down to 640.
  EXPECT_EQ(customDanceSize(359.6, 640.2), "360,640");
  EXPECT_EQ(customDanceSize(0, -3), "0,0");
  // NaN has to be caught before rounding, since converting it to a whole number gives no defined
  // value. The other side is still written as usual.
  EXPECT_EQ(customDanceSize(std::nan(""), 5), "0,5");
}

}  // namespace
