// The file tab against the in-process local back end with real ffmpeg: limits, the progress of
// a submission, refusals, another try, and what removing a video deletes.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <vector>

#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/extract/aive_file_logic.h"
#include "app/features/extract/extract_file_tab.h"
#include "app/media/local_file.h"
#include "app/widgets/forms/create_button.h"
#include "tests/backend/extract_studio.h"
#include "tests/extract/extract_fixture.h"

using localbackend::ExtractStudio;
using localbackend::Reply;
using localbackend::Request;

namespace {

const std::string kFileSubmit = "/tweetAudio2Text/submit";
const std::string kFileConfig = "/tweetAudio2Text/config";

class ExtractFileTab : public ExtractFixture {
 protected:
  void SetUp() override {
    ExtractFixture::SetUp();
    // Outside the app's temporary folder, as a user's own video is: removal keeps it.
    QDir().mkpath(root.filePath(QStringLiteral("outside")));
    clip = makeClip(QStringLiteral("clip.mp4"), 1.0, root.filePath(QStringLiteral("outside")));
  }
  // The tab's limits as the back end gives them on every submission.
  void limits(int minutes, int megabytes) {
    // The numbers are captured by value because the handler outlives this call. It replaces any
    // earlier answer for the path.
    backend.on(kFileConfig, [minutes, megabytes](const Request&) {
      return Reply::ok(QJsonObject{
          {"limit", QJsonObject{{"max_audio_duration", QJsonObject{{"limit", minutes}, {"text", "视频太长"}}},
                                {"max_audio_size", QJsonObject{{"limit", megabytes}, {"text", "音频太大"}}}}}});
    });
  }
  // The registry holds the logic as the app's shared instance, so a test that wants a fresh one
  // must remove it first.
  std::shared_ptr<AIVEFileLogic> tabLogic(const QString& type = QStringLiteral("audio2text_shipin")) {
    auto logic = registry().put<AIVEFileLogic>(std::make_shared<AIVEFileLogic>());
    logic->state.moduleInfo = extractModule(type);
    return logic;
  }
  // Sets the pick directly, without the file selector or a probe, so the duration may differ from
  // the file's real one: the 1 s clip can pass for 61 s. Milliseconds x 1000 give the microseconds
  // stored.
  void pickClip(AIVEFileLogic& logic, const QString& path, qint64 durationMs) {
    PickedVideo v;
    v.path = path;
    v.duration = std::chrono::microseconds(durationMs * 1000);
    logic.state.pickedVideo.set(v);
  }
  // Steps the clock as well as the event loop, because the dialog's closing delay runs on the fake
  // clock and the logic stays busy until it is over.
  bool finished(AIVEFileLogic& logic) {
    return settleUntil([&] { return !logic.isBusy(); }, 30000);
  }
  // The registry is global, so a logic left in it would reach the next test. It goes first, while
  // the window and the back end are still there; the check covers tests that have removed it
  // themselves.
  void TearDown() override {
    if (registry().isRegistered<AIVEFileLogic>()) registry().remove<AIVEFileLogic>();
    ExtractFixture::TearDown();
  }
  QString clip;
};

}  // namespace

TEST_F(ExtractFileTab, LimitsAcceptTheEdgeAndRefuseOneMore) {
  struct Row {
    const char* name;
    qint64 durationMs;
    qint64 audioBytes;  // 0: cut from the clip
    QString toast;      // "" when it is submitted
  };
  // With limits of 1 minute and 10 MB, 60'900 ms still counts as 60 s and passes, while 61'000 ms
  // is refused. 10 x 1'048'576 = 10'485'760 bytes passes and 10'485'761 does not.
  const std::vector<Row> rows{
      {"60.9 s is one minute", 60'900, 0, ""},
      {"61 s is over", 61'000, 0, "视频太长"},
      {"10 MB exactly", 1000, 10 * 1'048'576, ""},
      {"one byte more", 1000, 10 * 1'048'576 + 1, "音频太大"},
  };
  limits(1, 10);
  for (const Row& r : rows) {
    // Toasts and request counts add up over the test, so both are emptied for the exact
    // comparisons below.
    toasts.clear();
    backend.clearRequests();
    auto logic = tabLogic();
    pickClip(*logic, clip, r.durationMs);
    if (r.audioBytes > 0) {
      // A kept audio (another try) skips the cut: its size is what the limit sees.
      QFile audio(tempPath(QStringLiteral("kept.aac")));
      ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
      audio.write(QByteArray(r.audioBytes, 'a'));
      audio.close();
      logic->state.audioPath = audio.fileName();
    }
    logic->submit();
    ASSERT_TRUE(finished(*logic)) << r.name;
    // A refusal must come before the submit request, not merely hide its answer.
    EXPECT_EQ(backend.requestCount(kFileSubmit), r.toast.isEmpty() ? 1u : 0u) << r.name;
    if (r.toast.isEmpty()) {
      EXPECT_TRUE(toasts.isEmpty()) << r.name << " " << toasts.join("|").toStdString();
    } else {
      EXPECT_EQ(toasts, QStringList{r.toast}) << r.name;
    }
    EXPECT_EQ(modalsOpen(), 0) << r.name << ": the dialog closed";
    // Drops the kept audio path with the logic; otherwise the next row would reuse it and skip its
    // own cut.
    registry().remove<AIVEFileLogic>();
  }
}

TEST_F(ExtractFileTab, ProgressCreepsUntilTheTextComesAndTheDialogClosesAfter300Ms) {
  auto gate = std::make_shared<localbackend::Gate>();
  // Builds the studio's normal answer, looking up uploaded objects in the back end's store, then
  // holds it behind the gate. The submission thus stays in flight for as long as the test needs to
  // watch the progress.
  backend.on(kFileSubmit, [this, gate](const Request& r) {
    Reply reply = *ExtractStudio::answer(r, "", [this](const std::string& key) -> std::optional<std::string> {
      auto o = backend.storedObject(key);
      return o ? std::optional<std::string>(o->bytes) : std::nullopt;
    });
    reply.delayMs = 0;
    reply.gate = gate;
    return reply;
  });
  auto logic = tabLogic();
  pickAnswer = clip;
  logic->pickVideo();
  // Pumping leaves the clock still, so no time-driven step can mix into the values checked later.
  ASSERT_TRUE(pumpTill([&] { return !logic->state.pickedVideo.get().path.isEmpty(); }));
  EXPECT_EQ(busyShown(), 0);
  EXPECT_NEAR(double(logic->state.pickedVideo.get().duration->count()) / 1e6, 1.0, 0.1);
  EXPECT_EQ(logic->state.pickedVideo.get().video_width, 64);

  std::vector<double> seen;
  // Observing starts before the submission so that the reset to 0.0 is the first value recorded.
  extractProgress().observe(window.get(), [&] { seen.push_back(extractProgress().get()); });
  logic->submit();
  ASSERT_TRUE(pumpTill([&] { return backend.requestCount(kFileSubmit) == 1; }));
  EXPECT_TRUE(logic->isTicking());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0.0);
  EXPECT_NE(std::find(seen.begin(), seen.end(), 0.2), seen.end());
  // Sorted values mean the bar never moved back between the stages.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Waiting for the answer starts at 0.5. The clock has not moved since, so no tick has been added
  // yet.
  EXPECT_DOUBLE_EQ(extractProgress().get(), 0.5);
  EXPECT_EQ(extractProgressMessage().get(), tr_("aivideo_extract_audio_extract"));
  // One tick is due every 800 ms: nothing at 799, 0.01 more at 800 and again at 1600.
  clock->advance(799);
  EXPECT_DOUBLE_EQ(extractProgress().get(), 0.5);
  clock->advance(1);
  EXPECT_DOUBLE_EQ(extractProgress().get(), 0.51);
  clock->advance(800);
  EXPECT_DOUBLE_EQ(extractProgress().get(), 0.52);

  gate->open();
  // Only real time passes here, so the 300 ms before closing are still whole when 1.0 is seen. The
  // two advances below then find the edge: open at 299, closed at 300.
  ASSERT_TRUE(pumpTill([&] { return extractProgress().get() == 1.0; }));
  EXPECT_EQ(modalsOpen(), 1);
  clock->advance(299);
  EXPECT_EQ(modalsOpen(), 1);
  clock->advance(1);
  EXPECT_EQ(modalsOpen(), 0);
  EXPECT_FALSE(logic->isTicking());
  EXPECT_FALSE(logic->isBusy());
  EXPECT_EQ(logic->state.resultText.get(), QString::fromUtf8(ExtractStudio::kText));
  // The submitted audio is the one uploaded: the server checked its MD5.
  EXPECT_EQ(backend.lastRequest(kFileSubmit)->bodyObject().value("audio_md5").toString().size(), 32);
}

TEST_F(ExtractFileTab, RefusalsAndAnotherTryWithTheSameAudio) {
  // The studio reads the bracketed code from the type and refuses with it. This refusal arrives as
  // a warning dialog, whereas the 10010 further down arrives as a toast.
  auto logic = tabLogic(QStringLiteral("audio2text_shipin[11005]"));
  pickClip(*logic, clip, 1000);
  logic->submit();
  ASSERT_TRUE(finished(*logic));
  // value() gives an empty string when no warning came, so the check fails plainly instead of
  // reading outside the list.
  EXPECT_EQ(warnings.value(warnings.size() - 1), "积分不足，请充值后再试");
  EXPECT_TRUE(toasts.isEmpty());
  // The cut audio has to survive the refusal, since the second submission is to start from it.
  const QString audio = logic->state.audioPath;
  ASSERT_TRUE(QFileInfo::exists(audio));

  backend.on(kFileSubmit, [](const Request&) { return Reply::failure(10010, "识别失败"); });
  settle(50);  // a later time stamp
  logic->submit();
  ASSERT_TRUE(finished(*logic));
  EXPECT_EQ(toasts, QStringList{"识别失败"});
  EXPECT_EQ(logic->state.audioPath, audio) << "the cut was skipped";
  // Two presigns show that the audio is uploaded anew on each try, with its own time stamp, while
  // the equal MD5 values below show that the bytes are the same.
  const auto presigns = backend.requestsTo("/upload/preSign");
  ASSERT_EQ(presigns.size(), 2u);
  EXPECT_NE(presigns[0].bodyObject().value("timestamp"), presigns[1].bodyObject().value("timestamp"));
  const auto submits = backend.requestsTo(kFileSubmit);
  ASSERT_EQ(submits.size(), 2u);
  EXPECT_EQ(submits[0].bodyObject().value("audio_md5"), submits[1].bodyObject().value("audio_md5"));
}

TEST_F(ExtractFileTab, CancelledPickEndsTheBusyIndicatorAndRemovalKeepsTheUsersFile) {
  auto logic = tabLogic();
  // An empty answer makes the fake selector report a cancel. The indicator must go away although
  // no video was picked.
  pickAnswer.clear();
  logic->pickVideo();
  ASSERT_TRUE(pumpTill([&] { return backend.requestCount() >= 0 && busyShown() == 0; }));
  EXPECT_TRUE(logic->state.pickedVideo.get().path.isEmpty());

  // A folder of its own, outside the app's temporary folder, which is what separates the user's
  // file from the cached audio when the video is removed.
  QTemporaryDir outside;
  const QString mine = makeClip(QStringLiteral("mine.mp4"), 1.0, outside.path());
  pickAnswer = mine;
  logic->pickVideo();
  ASSERT_TRUE(pumpTill([&] { return !logic->state.pickedVideo.get().path.isEmpty(); }));
  logic->submit();
  ASSERT_TRUE(finished(*logic));
  const QString audio = logic->state.audioPath;
  ASSERT_TRUE(QFileInfo::exists(audio));
  logic->clearVideo();
  EXPECT_TRUE(QFileInfo::exists(mine)) << "the user's own file stays";
  EXPECT_FALSE(QFileInfo::exists(audio)) << "the cut audio in the cache goes";
  EXPECT_TRUE(logic->state.resultText.get().isEmpty());
}

TEST_F(ExtractFileTab, CreateIsOffWithAResultAndTheTimerStopsWhenThePageCloses) {
  auto gate = std::make_shared<localbackend::Gate>();
  // Opening the page creates the logic, so this test does not call tabLogic().
  auto* page = new AiVideoExtractFilePage(extractModule(QStringLiteral("audio2text_shipin")), window.get());
  page->resize(1000, 700);
  page->show();
  auto logic = page->logic();
  EXPECT_FALSE(page->createButton()->isTapEnabled()) << "no video yet";
  pickClip(*logic, clip, 1000);
  EXPECT_TRUE(page->createButton()->isTapEnabled());
  // A result turns create off until the video is cleared. Clearing drops the result and the pick
  // together, which is why the clip is picked again before create is expected on.
  logic->state.resultText.set(QStringLiteral("文案"));
  EXPECT_FALSE(page->createButton()->isTapEnabled()) << "a result is shown";
  EXPECT_TRUE(page->copyBar()->isVisibleTo(page));
  logic->clearVideo();
  pickClip(*logic, clip, 1000);
  EXPECT_TRUE(page->createButton()->isTapEnabled());

  // The gate keeps the submission waiting, so the page is deleted in the middle of it with the
  // timer running and the dialog open.
  backend.on(kFileSubmit, [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"text", "x"}});
    r.gate = gate;
    return r;
  });
  logic->submit();
  ASSERT_TRUE(pumpTill([&] { return backend.requestCount(kFileSubmit) == 1; }, 30000));
  EXPECT_TRUE(logic->isTicking());
  delete page;
  EXPECT_FALSE(logic->isTicking()) << "the page's close stops the creep";
  EXPECT_EQ(modalsOpen(), 0);
  // Lets the late answer arrive after the page is gone. 400 ms covers the 300 ms closing delay, so
  // anything still scheduled would run here, while `logic` keeps the object alive.
  gate->open();
  settle(400);
}
