// Lip sync from the user's own media against the in-process local back end: the configuration
// and what it sets, repeat data, examples while a video is prepared, removals and the files
// they touch, the limits that reach the video sequence, and the submission.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <memory>
#include <vector>

#include "app/backend/dio_api.h"
#include "app/core/translations.h"
#include "app/features/lipsync_dance/custom_lipsync_logic.h"
#include "app/features/lipsync_dance/custom_lipsync_page.h"
#include "app/features/lipsync_dance/upload_boxes.h"
#include "app/media/temp_folder.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/own_video_ring.h"
#include "tests/lipsync_home/custom_lipsync_fixture.h"

using localbackend::Gate;
using localbackend::LocalBackend;
using localbackend::Reply;
using localbackend::Request;

namespace {

// Adds what the tests repeat: going back between rows, addresses and bytes of static files,
// answers held back by a gate, and repeat data in the form the page reads.
class CustomLipSyncTest : public CustomLipSyncFixture {
 protected:
  // Waiting for home matters because the next row pushes the same route again. Page pointers and
  // references into its state must not be used after this call.
  void backHome() {
    router->back();
    ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
  }
  QString staticUrl(const QString& file) const {
    return QString::fromStdString(backend.baseUrl()) + QStringLiteral("static/") + file;
  }
  static QByteArray staticBytes(const QString& file) {
    QFile f(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/backend/data/static/") + file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  // Holds the GET of a static file until the gate opens.
  std::shared_ptr<Gate> holdStatic(const QString& file) {
    // The handler and the test share the gate, so it stays alive for as long as either needs it.
    auto gate = std::make_shared<Gate>();
    // The bytes are read once and copied into the handler, which then depends on no local variable
    // of this function.
    const std::string bytes = staticBytes(file).toStdString();
    backend.on("/static/" + file.toStdString(), [gate, bytes](const Request&) {
      Reply r = Reply::raw(bytes, "video/mp4");
      // A gated request is already counted when it arrives, while its answer waits. Tests use this
      // to look at the page in the middle of a download.
      r.gate = gate;
      return r;
    });
    return gate;
  }
  static QJsonObject renew(const QString& video, const QString& image) {
    return QJsonObject{{"video_url", video}, {"image_url", image}, {"template_id", "t01"}, {"from", "old"}};
  }
};

}  // namespace

// A success without the custom parts and a failed request end differently: the first empties the
// list of extensions, the second keeps both. In both cases the limits stay at 360 to 2048 and 5 to
// 600, and minSide stays 0 and does not take over the 360.
TEST_F(CustomLipSyncTest, ConfigurationSetsTheLimitsExamplesAndDemo) {
  struct Row {
    const char* name;
    const char* from;
    bool fails;
    QStringList suffixes;
    int crops;
    int minSide;
    MinMaxLimit pixel;
    MinMaxLimit duration;
    bool demo;
    int examples;
  };
  const QStringList both{".mp4", ".mov"};
  const Row rows[] = {
      {"full", "create", false, both, 3, 256, {256, 1280}, {5, 600}, true, 3},
      {"none of the custom parts", "custom-bare", false, {}, 0, 0, {360, 2048}, {5, 600}, false, 0},
      {"MOV only", "custom-mov", false, {".mov"}, 0, 256, {256, 1280}, {5, 600}, true, 3},
      {"failed answer", "create", true, both, 0, 0, {360, 2048}, {5, 600}, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The failing row uses the same `from` as the full one, so every difference between the two
    // comes from the failure.
    if (row.fails)
      backend.on("/tweetLipsSync/config", [](const Request&) { return Reply::failure(10500, "服务繁忙"); });
    auto* page = openCustom(QString::fromLatin1(row.from));
    ASSERT_NE(page, nullptr);
    const CustomLipSyncState& s = page->logic()->state;
    EXPECT_EQ(s.suffixes, row.suffixes);
    EXPECT_EQ(s.cropRatios.size(), row.crops);
    EXPECT_EQ(s.minSide, row.minSide);
    EXPECT_EQ(s.pixel, row.pixel);
    EXPECT_EQ(s.duration, row.duration);
    // The upload boxes must appear in every row, even when the configuration could not be loaded.
    EXPECT_TRUE(page->uploadSection()->isVisible());
    EXPECT_EQ(page->demo()->isVisible(), row.demo);
    EXPECT_EQ(page->videoColumn()->exampleCount(), row.examples);
    EXPECT_EQ(page->pictureColumn()->exampleCount(), row.examples);
    // The price comes from the cost check, not from the configuration, so it shows 30 in the
    // failing row as well.
    EXPECT_EQ(page->createButton()->costText().contains(QLatin1String("30")), true);
    // Nothing has been picked yet, so the button shows its price but takes no tap.
    EXPECT_FALSE(page->createButton()->isTapEnabled());
    backend.off("/tweetLipsSync/config");
    backHome();
  }
}

// A key of the wrong type is skipped on its own and the valid keys beside it still apply. In the
// first row the lists under "pixel" and "example" leave their defaults, while the duration still
// becomes 7 to 9.
TEST_F(CustomLipSyncTest, BadConfigurationValuesSkipTheirKeyAndKeepTheRest) {
  struct Row {
    const char* name;
    QJsonObject config;
    int minSide;
    MinMaxLimit duration;
    int videos;
    int pictures;
    QStringList suffixes;
  };
  const QJsonObject video{{"cover", "http://127.0.0.1:1/c.jpg"}, {"video", "http://127.0.0.1:1/v.mp4"}};
  const QJsonObject picture{{"image", "http://127.0.0.1:1/p.jpg"}};
  // A text as the minimum discards the whole pixel entry, although its maximum of 300 is a number.
  // A minimum of 200 without a maximum is still taken. Within a list only the bad entries drop
  // out: of 1, an object and "x", one example remains. "MP4" is stored as ".mp4".
  const Row rows[] = {
      {"lists where objects stand",
       {{"pixel", QJsonArray{1, 2}}, {"example", QJsonArray{video}}, {"video_duration", QJsonObject{{"min", 7}, {"max", 9}}}},
       0, {7, 9}, 0, 0, {}},
      {"pixel as text", {{"pixel", QJsonObject{{"min", "big"}, {"max", 300}}}, {"video_duration", QJsonObject{{"min", 6}, {"max", 60}}}},
       0, {6, 60}, 0, 0, {}},
      {"examples holding non-objects",
       {{"example", QJsonObject{{"video", QJsonArray{1, video, "x"}}, {"image", QJsonArray{QJsonArray{}, picture}}}},
        {"video_extension", QJsonArray{"MP4"}}},
       0, {5, 600}, 1, 1, {".mp4"}},
      {"object where a list stands", {{"video_extension", QJsonObject{{"a", "mp4"}}}, {"pixel", QJsonObject{{"min", 200}}}},
       200, {5, 600}, 0, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The handler captures its own copy, so the answer does not depend on the table row.
    const QJsonObject config = row.config;
    backend.on("/tweetLipsSync/config", [config](const Request&) { return Reply::ok(QJsonObject{{"config", config}}); });
    auto* page = openCustom(QStringLiteral("bad"));
    ASSERT_NE(page, nullptr);
    const CustomLipSyncState& s = page->logic()->state;
    EXPECT_EQ(s.minSide, row.minSide);
    EXPECT_EQ(s.duration, row.duration);
    EXPECT_EQ(s.exampleVideos.size(), row.videos);
    EXPECT_EQ(s.exampleImages.size(), row.pictures);
    EXPECT_EQ(s.suffixes, row.suffixes);
    EXPECT_TRUE(page->uploadSection()->isVisible());
    backHome();
  }
}

// Follows the configured values past the state into their effect: the extension and size of the
// prepared file, and the smallest picture that is accepted.
TEST_F(CustomLipSyncTest, TheConfigurationReachesThePreparedVideoAndThePicture) {
  struct Row {
    const char* name;
    const char* from;
    QString clip;
    QString extension;
  };
  const Row rows[] = {
      {"no extensions: every output is mp4", "custom-bare", QStringLiteral("clip.MOV"), QStringLiteral(".mp4")},
      {"MOV kept as written", "custom-mov", QStringLiteral("clip.MOV"), QStringLiteral(".MOV")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* page = openCustom(QString::fromLatin1(row.from));
    ASSERT_NE(page, nullptr);
    const QString clip = userClip(row.clip, 6);
    addVideo(page, clip);
    const PickedVideo v = page->logic()->state.pickedVideo.get();
    EXPECT_TRUE(QFileInfo(v.path).fileName().startsWith(QLatin1String("lipsync_")));
    // Without a list of extensions a .MOV clip comes out as .mp4. With ".mov" allowed, the match
    // ignores case and the output keeps the spelling of the user's file.
    EXPECT_TRUE(v.path.endsWith(row.extension)) << v.path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(clip)) << "the user's own clip is never deleted";
    page->logic()->removeVideo();
    backHome();
  }

  // pixel.max is the longest side of the prepared video, pixel.min the smallest picture side;
  // without crop ratios no crop sheet opens.
  backend.on("/tweetLipsSync/config", [](const Request&) {
    return Reply::ok(QJsonObject{{"config", QJsonObject{{"pixel", QJsonObject{{"min", 300}, {"max", 320}}}}}});
  });
  auto* page = openCustom(QStringLiteral("pixel"));
  ASSERT_NE(page, nullptr);
  addVideo(page, userClip(QStringLiteral("wide.mp4"), 6, 640, 360));
  // The clip is 640 by 360 and the longest side may be 320, so both sides are halved to 320 by
  // 180.
  EXPECT_EQ(page->logic()->state.pickedVideo.get().video_width, 320);
  EXPECT_EQ(page->logic()->state.pickedVideo.get().video_height, 180);
  // One pixel decides: a shortest side of 299 is refused with a warning that names 300, and 300
  // itself is accepted. The other side stays at 500, so it plays no part.
  addPicture(page, userPicture(299, 500));
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings.back().contains(QLatin1String("300")));
  EXPECT_TRUE(page->logic()->state.pickedImage.get().path.isEmpty());
  addPicture(page, userPicture(300, 500));
  EXPECT_EQ(top<CustomLipSyncPage>(), page) << "no crop sheet over the page";
  EXPECT_FALSE(page->logic()->state.pickedImage.get().path.isEmpty());
  EXPECT_TRUE(page->pictureBox()->hasPicture());
  // The button takes taps only now that both a video and a picture are there.
  EXPECT_TRUE(page->createButton()->isTapEnabled());
}

// Each block opens the page with different repeat data: a picture address is shown directly, a
// video must first be downloaded, and anything that is not a web address or not a map of texts is
// ignored.
TEST_F(CustomLipSyncTest, RepeatDataFillsTheBoxesAndDownloadsOnlyWebVideos) {
  const QString face = QString::fromStdString(backend.baseUrl()) + QStringLiteral("drawn/face.png?w=300&h=400");
  {
    SCOPED_TRACE("only a picture");
    auto* page = openCustom(QStringLiteral("custom-bare"), renew(QString(), face));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->logic()->state.pickedImage.get().image, face);
    EXPECT_TRUE(page->logic()->state.postData.image_url.isEmpty()) << "sent again at submission";
    EXPECT_TRUE(page->pictureBox()->hasPicture());
    // The picture alone does not enable the button, because the video is still missing.
    EXPECT_FALSE(page->createButton()->isTapEnabled());
    backHome();
  }
  {
    SCOPED_TRACE("a web video downloads under the overlay");
    auto gate = holdStatic(QStringLiteral("examples/example_0.mp4"));
    auto* page = openCustom(QStringLiteral("custom-bare"), renew(staticUrl(QStringLiteral("examples/example_0.mp4")), face));
    ASSERT_NE(page, nullptr);
    // The request has arrived but the gate is closed, so the overlay and the disabled button are
    // seen for certain during the download.
    ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/static/examples/example_0.mp4") == 1; }));
    EXPECT_TRUE(loadingUp);
    EXPECT_FALSE(page->createButton()->isTapEnabled());
    gate->open();
    ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.pickedVideo.get().path.isEmpty(); }));
    EXPECT_TRUE(settleUntil([&] { return !loadingUp; }));
    // The picture came with the repeat data and the video has now been downloaded, which completes
    // the pair.
    EXPECT_TRUE(page->createButton()->isTapEnabled());
    EXPECT_EQ(page->videoBox()->shows(), VideoUploadBox::Shows::preview);
    backend.off("/static/examples/example_0.mp4");
    backHome();
  }
  {
    SCOPED_TRACE("a local path is never read");
    const QString local = userClip(QStringLiteral("local.mp4"), 6);
    // The path leads to a real, playable clip, so the boxes stay empty because of the kind of
    // address and not because the file is missing.
    auto* page = openCustom(QStringLiteral("custom-bare"), renew(local, local));
    ASSERT_NE(page, nullptr);
    // A download or a read that was started wrongly would have time to show itself before the
    // checks.
    advance(1000);
    EXPECT_FALSE(loadingUp);
    EXPECT_TRUE(page->logic()->state.pickedVideo.get().path.isEmpty());
    EXPECT_FALSE(page->pictureBox()->hasPicture());
    EXPECT_FALSE(page->createButton()->isTapEnabled());
    backHome();
  }
  {
    SCOPED_TRACE("repeat data of wrong types");
    // One number among the texts discards the whole map: the picture address beside it is valid,
    // yet the picture box stays empty.
    auto* page = openCustom(QStringLiteral("custom-bare"), QJsonObject{{"video_url", 5}, {"image_url", face}});
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->logic()->state.renewData.has_value());
    EXPECT_FALSE(page->pictureBox()->hasPicture());
    backHome();
    page = openCustom(QStringLiteral("custom-bare"), QStringLiteral("not a map"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->logic()->state.renewData.has_value());
    backHome();
  }
}

TEST_F(CustomLipSyncTest, WhileAVideoIsPreparedExampleVideosWaitAndPicturesDoNot) {
  auto* page = openCustom(QStringLiteral("custom-mov"));
  ASSERT_NE(page, nullptr);
  const CustomLipSyncState& s = page->logic()->state;
  std::vector<double> ring;
  // The observer notes what the ring draws at each change of progress, so the test judges the
  // widget and not just the state behind it.
  page->logic()->state.progress.observe(page, [&] { ring.push_back(page->videoBox()->ring()->progress()); });
  // With the upload stalled, the preparation cannot finish, and the page stays in its busy state
  // for the checks that follow.
  backend.setUploadMode(LocalBackend::UploadMode::Stall);
  nextPick = userClip(QStringLiteral("talk.mp4"), 6);
  page->videoBox()->addBox()->click();
  ASSERT_TRUE(settleUntil([&] { return s.uploading.get() && s.progress.get() >= 0.7; }, 60000));
  EXPECT_EQ(page->videoBox()->shows(), VideoUploadBox::Shows::ring);
  // isVisibleTo asks whether the button would show inside its box, whatever the state of the
  // widgets above it.
  EXPECT_FALSE(page->videoBox()->removeButton()->isVisibleTo(page->videoBox()));

  page->videoColumn()->exampleButton(0)->click();
  ASSERT_FALSE(toasts.isEmpty());
  EXPECT_EQ(toasts.back(), tr_("aivideo_oral_create_video_change_limit"));
  // The click on the example must leave no trace: the picked video still equals an empty one, and
  // only the toast tells the user why.
  EXPECT_EQ(s.pickedVideo.get(), PickedVideo());
  // Pictures are independent of the video under way, so this example is taken at once.
  page->pictureColumn()->exampleButton(1)->click();
  EXPECT_EQ(s.pickedImage.get().image, s.exampleImages.at(1).image);

  // Accepting uploads again lets the same preparation run to its end without a second pick.
  backend.setUploadMode(LocalBackend::UploadMode::Accept);
  ASSERT_TRUE(settleUntil([&] { return !s.uploading.get() && !s.pickedVideo.get().path.isEmpty(); }, 60000));
  EXPECT_EQ(page->videoBox()->shows(), VideoUploadBox::Shows::preview);
  ASSERT_GE(ring.size(), 2u);
  // The last reading is left out of the comparison: with five readings, indices 1 to 3 are checked
  // against their predecessors and index 4 is not.
  for (size_t i = 1; i + 1 < ring.size(); ++i) EXPECT_GE(ring[i], ring[i - 1]) << "the ring only rises";
  EXPECT_TRUE(page->createButton()->isTapEnabled());
}

// Goes through the three kinds of file that the remove buttons meet: a downloaded example, a
// prepared video with its cover, and a stored picture.
TEST_F(CustomLipSyncTest, RemovingDeletesOnlyWhatThePageWrote) {
  auto* page = openCustom(QStringLiteral("custom-mov"));
  ASSERT_NE(page, nullptr);
  CustomLipSyncLogic& logic = *page->logic();

  // An example video: its download stays.
  page->videoColumn()->exampleButton(0)->click();
  ASSERT_TRUE(settleUntil([&] { return !logic.state.pickedVideo.get().path.isEmpty() && !loadingUp; }));
  // The path is saved before the removal, which resets the picked video and with it the only
  // record of where the file lies.
  const QString downloaded = logic.state.pickedVideo.get().path;
  page->videoBox()->removeButton()->click();
  EXPECT_TRUE(QFileInfo::exists(downloaded));
  EXPECT_EQ(logic.state.pickedVideo.get(), PickedVideo());
  EXPECT_EQ(page->videoBox()->shows(), VideoUploadBox::Shows::add);

  // A prepared video: its output and cover go, the user's clip stays.
  const QString clip = userClip(QStringLiteral("own.mp4"), 6);
  addVideo(page, clip);
  const PickedVideo prepared = logic.state.pickedVideo.get();
  // Both files must exist first, otherwise their absence after the removal would prove nothing.
  ASSERT_TRUE(QFileInfo::exists(prepared.path));
  ASSERT_TRUE(QFileInfo::exists(prepared.path_cover));
  page->videoBox()->removeButton()->click();
  EXPECT_FALSE(QFileInfo::exists(prepared.path));
  EXPECT_FALSE(QFileInfo::exists(prepared.path_cover));
  EXPECT_TRUE(QFileInfo::exists(clip));
  // The uploaded address goes along with the files, so a later submission cannot carry a video
  // that the user removed.
  EXPECT_TRUE(logic.state.postData.video_url.isEmpty());

  // A picked picture: the stored JPEG goes, the user's file stays.
  const QString own = userPicture(400, 500);
  addPicture(page, own);
  const QString stored = logic.state.pickedImage.get().path;
  // This shows that the page works on its own copy in the app's temporary folder, so deleting the
  // stored picture cannot touch the user's file.
  ASSERT_TRUE(isInsideAppTempDir(stored));
  page->pictureBox()->removeButton()->click();
  EXPECT_FALSE(QFileInfo::exists(stored));
  EXPECT_TRUE(QFileInfo::exists(own));
  EXPECT_FALSE(page->pictureBox()->hasPicture());
}

// This configuration asks for at least 8 seconds and the clip has 6. The refusal must come before
// the trim step and before any file is written, hence no trims and an empty folder.
TEST_F(CustomLipSyncTest, TheConfiguredMinimumLengthRefusesAShortClip) {
  auto* page = openCustom(QStringLiteral("custom-long"));
  ASSERT_NE(page, nullptr);
  const QString clip = userClip(QStringLiteral("six.mp4"), 6);
  addVideo(page, clip);
  ASSERT_FALSE(toasts.isEmpty());
  // The expected text is built from the translation with the configured 8 put in, so the toast
  // must name the limit in force and not the default of 5.
  EXPECT_EQ(toasts.back(), tr_("aivideo_oral_create_video_duration_limit").replace(QLatin1String("#MIN#"), "8"));
  EXPECT_EQ(trims, 0);
  EXPECT_EQ(page->logic()->state.pickedVideo.get(), PickedVideo());
  EXPECT_TRUE(customFiles().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(clip));
}

// Each row submits twice on one page. After a refusal the user can try again, and the second
// attempt must send the picture address already obtained instead of uploading again.
TEST_F(CustomLipSyncTest, RefusedSubmissionsKeepThePageAndReuseTheUploadedPicture) {
  struct Row {
    const char* from;
    QString toast;    // empty: none
    QString warning;  // empty: none
  };
  const Row rows[] = {
      {"deny", QStringLiteral("视频无法识别人脸"), {}},
      {"warn", {}, QStringLiteral("今日对口型次数已用完，请明天再来")},
      {"list", {}, {}},  // success whose data is a list: nothing opens
  };
  // No crop ratios, so a picked picture is stored at once.
  backend.on("/tweetLipsSync/config", [](const Request&) { return Reply::ok(QJsonObject{{"config", QJsonObject{}}}); });
  const QString clip = userClip(QStringLiteral("speech.mp4"), 6);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.from);
    // Uploads are counted per row further down, so the requests of the row before must be gone.
    backend.clearRequests();
    auto* page = openCustom(QString::fromLatin1(row.from));
    ASSERT_NE(page, nullptr);
    CustomLipSyncLogic& logic = *page->logic();
    addVideo(page, clip);
    addPicture(page, userPicture(400, 500));
    ASSERT_TRUE(page->createButton()->isTapEnabled());
    for (int i = 0; i < 2; ++i) {
      toasts.clear();
      warnings.clear();
      // Both attempts bring the same warning text, so the message is emptied in between and the
      // second round starts without it.
      warningMessage().set(QString());
      const size_t sent = backend.requestCount("/tweetLipsSync/submit");
      logic.submit();
      ASSERT_TRUE(settleUntil([&] {
        // Only a request beyond the earlier count ends the wait. Without that, the wait could be
        // over before the second attempt has sent anything.
        return backend.requestCount("/tweetLipsSync/submit") > sent && !logic.isSubmitting() && !loadingUp;
      }));
      // A toast or warning may follow shortly after the answer. The pause matters most for the row
      // that expects neither.
      advance(100);
      EXPECT_EQ(toasts.isEmpty() ? QString() : toasts.back(), row.toast);
      EXPECT_EQ(warnings.isEmpty() ? QString() : warnings.back(), row.warning);
    }
    EXPECT_EQ(backend.requestCount("/upload/checkImageSafety"), 1u) << "the picture is uploaded once";
    const QJsonObject body = backend.lastRequest("/tweetLipsSync/submit")->bodyObject();
    // The keys come sorted, and this page sends no template_id, unlike the page that starts from a
    // template.
    EXPECT_EQ(body.keys(), (QStringList{"from", "image_url", "video_url"}));
    EXPECT_EQ(body.value("from").toString(), row.from);
    // The submitted video is the web address held by the picked video, not the path of the local
    // file.
    EXPECT_EQ(body.value("video_url").toString(), logic.state.pickedVideo.get().video);
    EXPECT_TRUE(body.value("image_url").toString().startsWith(QString::fromStdString(backend.baseUrl()) + "cos/"));
    EXPECT_EQ(top<CustomLipSyncPage>(), page);
    EXPECT_TRUE(minePageTabs.empty());
    backHome();
  }
}

// On success the custom page leaves the stack, while "/paintList" beneath it stays and the work
// opens on top of it.
TEST_F(CustomLipSyncTest, SuccessOpensTheWorkOverTheVideoWorksKeepingPaintList) {
  router->toNamed(QStringLiteral("/paintList"));
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/paintList"); }));
  backend.on("/tweetLipsSync/config", [](const Request&) { return Reply::ok(QJsonObject{{"config", QJsonObject{}}}); });
  // The held answer keeps the first submission under way for as long as the test needs to try a
  // second one.
  auto gate = std::make_shared<Gate>();
  backend.on("/tweetLipsSync/submit", [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"works_id", "w-custom"}});
    r.gate = gate;
    return r;
  });
  auto* page = openCustom(QStringLiteral("create"));
  ASSERT_NE(page, nullptr);
  CustomLipSyncLogic& logic = *page->logic();
  addVideo(page, userClip(QStringLiteral("speech.mp4"), 6));
  addPicture(page, userPicture(400, 500));
  logic.submit();
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/tweetLipsSync/submit") == 1; }));
  logic.submit();  // a second tap while the first is under way
  // A second request would have time to reach the back end. Both the total and the number under
  // way must still be one.
  advance(200);
  EXPECT_EQ(backend.requestCount("/tweetLipsSync/submit"), 1u);
  EXPECT_EQ(DioApi::requestsUnderWay(QStringLiteral("/tweetLipsSync/submit")), 1);
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/aiVideoDetail"); }));
  // The names are read from the bottom of the stack to the top, so the list also proves the order.
  QStringList names;
  for (const RouteInfo& r : router->stack()) names << r.name;
  EXPECT_EQ(names, (QStringList{"/home", "/paintList", "/aiVideoDetail"}));
  EXPECT_EQ(minePageTabs, std::vector<int>{0});
  ASSERT_FALSE(opened.empty());
  const StandInRoute& detail = opened.back();
  const auto work = detail.args.value("artinfo").value<VideoWorksInfo>();
  EXPECT_EQ(work.works_id, "w-custom");
  EXPECT_EQ(work.status, "0");
  EXPECT_EQ(detail.args.value("from").toString(), "");
  // The module that the page was opened with travels on to the work's page, while the separate
  // "from" argument stays empty.
  EXPECT_EQ(detail.args.value("module_info").value<ModuleInfo>().from, "create");
}

// Needs neither page nor back end, because the reader only turns a QVariant into an optional. JSON
// objects and variant maps are both read, and a single value that is not text makes the result
// empty.
TEST(CustomLipSyncRenewData, ReadsMapsOfTextsOnly) {
  struct Row {
    const char* name;
    QVariant value;
    bool read;
  };
  const Row rows[] = {
      {"json map", QJsonObject{{"video_url", "http://a/v.mp4"}, {"template_id", "t1"}}, true},
      {"variant map", QVariantMap{{"image_url", "http://a/p.jpg"}}, true},
      {"number as text", QJsonObject{{"image_url", 3}}, false},
      {"list", QVariantList{1, 2}, false},
      {"text", QStringLiteral("x"), false},
      {"nothing", QVariant(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(readCustomLipSyncRenewData(row.value).has_value(), row.read);
  }
}

// The route is pushed without arguments, so the page finds no module and takes itself off the
// stack again.
TEST_F(CustomLipSyncTest, WithoutAModuleThePageGoesBackAtOnce) {
  router->toNamed(QStringLiteral("/aiVideoLipSyncCustom"));
  EXPECT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
  // A request that goes out with a delay would show up within this time, so a count of zero means
  // that none was started.
  advance(500);
  EXPECT_EQ(backend.requestCount("/tweetLipsSync/config"), 0u);
}

// A failed check is kept apart from a real price of zero: creditsKnown stays false and the button
// hides the price altogether.
TEST_F(CustomLipSyncTest, AFailedCostCheckShowsNoPrice) {
  backend.on("/credits/check", [](const Request&) { return Reply::failure(10500, "服务繁忙"); });
  auto* page = openCustom(QStringLiteral("custom-bare"));
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->logic()->state.creditsKnown);
  EXPECT_FALSE(page->createButton()->costShown()) << "no price of 0 for a check that failed";
}

namespace {

// A repeat picture that arrives late: the box shows it loading, then the picture; one that
// arrives after the user put their own picture in its place changes nothing.
TEST_F(CustomLipSyncTest, ARepeatPictureThatDownloadsLate) {
  // An empty configuration brings no crop ratios, so the user's picture is stored directly,
  // without a crop sheet in between.
  backend.on("/tweetLipsSync/config", [](const Request&) { return Reply::ok(QJsonObject{{"config", QJsonObject{}}}); });
  const std::string png = staticBytes(QStringLiteral("chat/answer_picture.png")).toStdString();
  // Serves the picture at `path` once the gate opens.
  auto heldPicture = [&](const std::string& path) {
    // Each call makes a new gate for its path, so the two blocks hold and release their pictures
    // independently.
    auto gate = std::make_shared<Gate>();
    backend.on(path, [gate, png](const Request&) {
      Reply r = Reply::raw(png, "image/png");
      r.gate = gate;
      return r;
    });
    return gate;
  };
  {
    SCOPED_TRACE("shown once it arrives");
    auto gate = heldPicture("/static/late/face.png");
    auto* page = openCustom(QStringLiteral("custom-bare"), renew(QString(), staticUrl(QStringLiteral("late/face.png"))));
    ASSERT_NE(page, nullptr);
    PictureView* view = page->pictureBox()->picture();
    ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/static/late/face.png") == 1; }));
    // The box already counts the repeat address as its picture while the download runs. That is
    // why the add box is hidden before anything can be drawn.
    EXPECT_TRUE(page->pictureBox()->hasPicture());
    EXPECT_EQ(view->state(), PictureState::loading);
    EXPECT_FALSE(page->pictureBox()->addBox()->isVisible());
    gate->open();
    ASSERT_TRUE(settleUntil([&] { return view->state() == PictureState::loaded; }));
    backHome();
  }
  {
    SCOPED_TRACE("the user's own picture stays");
    auto gate = heldPicture("/static/late/other.png");
    auto* page = openCustom(QStringLiteral("custom-bare"), renew(QString(), staticUrl(QStringLiteral("late/other.png"))));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/static/late/other.png") == 1; }));
    // The add box is hidden as long as the repeat picture holds the place, so that picture is
    // removed first and the box must reappear before addPicture can click it.
    page->pictureBox()->removeButton()->click();
    ASSERT_TRUE(settleUntil([&] { return page->pictureBox()->addBox()->isVisible(); }));
    addPicture(page, userPicture(400, 500));
    const QString own = page->logic()->state.pickedImage.get().path;
    ASSERT_FALSE(own.isEmpty());
    PictureView* view = page->pictureBox()->picture();
    ASSERT_TRUE(settleUntil([&] { return view->state() == PictureState::loaded; }));
    // The drawn pixels are kept for comparison, since the state alone would read "loaded" for
    // either picture.
    const QImage before = view->grab().toImage();
    gate->open();
    // The late answer gets time to arrive and be decoded before the page is checked for changes.
    advance(500);
    EXPECT_EQ(page->logic()->state.pickedImage.get().path, own);
    // A picture of the user's own is held by its path and a repeat picture by its address, so an
    // address found here would mean that the old one had come back.
    EXPECT_TRUE(page->logic()->state.pickedImage.get().image.isEmpty()) << "the repeat address is gone";
    EXPECT_EQ(view->state(), PictureState::loaded);
    EXPECT_EQ(view->grab().toImage(), before) << "the late picture is not drawn over the user's";
    backHome();
  }
}

}  // namespace
