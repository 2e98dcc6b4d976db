// The link tab against the in-process local back end: analysis, preview, a download that
// needs the address as referer, the duration text, and what the back end may not make it do.
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPlainTextEdit>
#include <vector>

#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/extract/aive_link_logic.h"
#include "app/features/extract/extract_link_tab.h"
#include "app/features/extract/extract_video_probe.h"
#include "app/media/download.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/video_preview.h"
#include "tests/backend/extract_studio.h"
#include "tests/extract/extract_fixture.h"
#include "tests/support/fake_video_plugin.h"
#include "tests/support/pump.h"

using localbackend::ExtractStudio;
using localbackend::Reply;
using localbackend::Request;

namespace {

const std::string kLinkAnalysis = "/tweetAudio2Text/videoAnalysis";
const std::string kLinkSubmit = "/tweetAudio2Text/submit";

class ExtractLinkTab : public ExtractFixture {
 protected:
  // No page is involved: the link is set directly on the logic, and the tests call onPreviewInit()
  // in place of a player.
  std::shared_ptr<AIVELinkLogic> tabLogic(const QString& text = QStringLiteral("https://v.douyin.com/abc/")) {
    auto logic = registry().put<AIVELinkLogic>(std::make_shared<AIVELinkLogic>());
    logic->state.moduleInfo = extractModule(QStringLiteral("audio2text_lianjie"));
    logic->setLinkText(text);
    return logic;
  }
  // `count` is the total since the requests were last cleared, so a second analysis in the same
  // test passes 2. Checking isBusy() alone could succeed before the request has even gone out.
  bool analysed(AIVELinkLogic& logic, size_t count = 1) {
    return pumpTill([&] { return backend.requestCount(kLinkAnalysis) == count && !logic.isBusy(); });
  }
  // Needs the moving clock, as the progress dialog closes after a delay measured on it.
  bool finished(AIVELinkLogic& logic) {
    return settleUntil([&] { return !logic.isBusy(); }, 30000);
  }
  // Takes the logic out of the global registry before the window and back end go, unless the test
  // or its page has done so already.
  void TearDown() override {
    if (registry().isRegistered<AIVELinkLogic>()) registry().remove<AIVELinkLogic>();
    ExtractFixture::TearDown();
  }
};

}  // namespace

TEST_F(ExtractLinkTab, AnalysesDownloadsWithTheRefererAndResubmitsFromTheKeptFiles) {
  auto logic = tabLogic();
  logic->analyseLink();
  ASSERT_TRUE(analysed(*logic));
  const QString address = logic->state.video.video;
  ASSERT_TRUE(address.endsWith("/extract/clip.mp4")) << address.toStdString();

  // Without the header the clip is refused.
  EXPECT_FALSE(waitFor(downloadFile(address + "?plain"), 20000));

  // Plays the part of a preview that opened without an error and reports 1000 ms. Analysis alone
  // does not make the video ready.
  logic->onPreviewInit(true, {}, {}, 1000);
  EXPECT_TRUE(logic->state.videoReady.get());
  logic->submit();
  ASSERT_TRUE(finished(*logic));
  EXPECT_EQ(logic->state.resultText.get(), QString::fromUtf8(ExtractStudio::kText));
  const QString download = logic->state.video.path;
  const QString audio = logic->state.audioPath;
  EXPECT_TRUE(QFileInfo::exists(download));
  // The width is known only once the clip has been downloaded and probed.
  EXPECT_GT(logic->state.video.video_width, 0);
  EXPECT_TRUE(logic->state.videoReady.get()) << "a result leaves create on";

  // Taken after the first submission, so an unchanged count after the second proves the clip was
  // not fetched again.
  const size_t clipGets = backend.requestCount(ExtractStudio::kClipPath);
  logic->submit();
  ASSERT_TRUE(finished(*logic));
  EXPECT_EQ(backend.requestCount(kLinkSubmit), 2u);
  EXPECT_EQ(logic->state.video.path, download) << "the cached download served again";
  EXPECT_EQ(logic->state.audioPath, audio) << "the kept audio uploaded again";
  EXPECT_EQ(backend.requestCount(ExtractStudio::kClipPath), clipGets);

  // A second analysis starts clean: files and result go before the request.
  logic->analyseLink();
  // No event loop runs between the call and these checks, so the clean-up has to happen inside
  // analyseLink() itself, before any answer.
  EXPECT_FALSE(QFileInfo::exists(download));
  EXPECT_FALSE(QFileInfo::exists(audio));
  EXPECT_TRUE(logic->state.resultText.get().isEmpty());
  EXPECT_FALSE(logic->state.videoReady.get());
  ASSERT_TRUE(analysed(*logic, 2));
  logic->onPreviewInit(true, {}, {}, 1000);
  logic->submit();
  ASSERT_TRUE(finished(*logic));
  EXPECT_TRUE(QFileInfo::exists(logic->state.video.path)) << "downloaded again";
}

TEST_F(ExtractLinkTab, OverTheLimitShowsTheDurationAfterALineBreak) {
  backend.on("/tweetAudio2Text/config", [](const Request&) {
    return Reply::ok(QJsonObject{
        {"limit", QJsonObject{{"max_audio_duration", QJsonObject{{"limit", 60}, {"text", "视频时长不能超过60分钟"}}}}}});
  });
  auto logic = tabLogic();
  logic->analyseLink();
  ASSERT_TRUE(analysed(*logic));
  // 3'903'400 ms is 3903 whole seconds, above the 60 x 60 = 3600 allowed, and reads 1:05:03 in the
  // warning: the last 400 ms are dropped.
  logic->onPreviewInit(true, {}, {}, 3'903'400);
  logic->submit();
  ASSERT_TRUE(finished(*logic));
  EXPECT_EQ(warnings.value(warnings.size() - 1), "视频时长不能超过60分钟\n当前视频时长1:05:03");
  EXPECT_EQ(backend.requestCount(ExtractStudio::kClipPath), 0u) << "refused before the download";
  // The warning is itself a modal, so a count of 1 means the progress dialog has closed.
  EXPECT_EQ(modalsOpen(), 1) << "only the warning is left open";
}

TEST_F(ExtractLinkTab, BackEndAnswersThatLeaveTheTabEmpty) {
  struct Row {
    const char* name;
    QJsonValue videoUrl;
    QJsonValue text;  // of the submit answer
  };
  // Each row serves two separate loops: the first uses only `videoUrl`, the second only `text`.
  // Values in the same row have nothing to do with each other.
  const std::vector<Row> rows{
      {"number", 5, QJsonValue::Undefined},
      {"local file", "file:///etc/passwd", 7},
      {"empty", "", QJsonValue::Null},
      {"no scheme", "/etc/passwd", QJsonArray()},
  };
  for (const Row& r : rows) {
    // A copy for the handler, which stays installed after this turn of the loop.
    const QJsonValue url = r.videoUrl;
    backend.on(kLinkAnalysis, [url](const Request&) { return Reply::ok(QJsonObject{{"video_url", url}}); });
    auto logic = tabLogic();
    logic->analyseLink();
    ASSERT_TRUE(analysed(*logic)) << r.name;
    EXPECT_TRUE(logic->state.video.video.isEmpty()) << r.name;
    EXPECT_FALSE(logic->state.videoReady.get()) << r.name;
    // analysed() waits for a count of exactly 1, so the next row must start from zero.
    backend.clearRequests();
    registry().remove<AIVELinkLogic>();
  }
  // A submit answer whose text is missing or not a text shows no result.
  for (const Row& r : rows) {
    const QJsonValue text = r.text;
    backend.on(kLinkSubmit, [text](const Request&) {
      QJsonObject data;
      // Undefined stands for a missing key, which is a different case from the null of another
      // row.
      if (!text.isUndefined()) data.insert("text", text);
      return Reply::ok(data);
    });
    // Removes the handler left by the first loop, so the analysis gives a usable address again and
    // the submission can get as far as its answer.
    backend.off(kLinkAnalysis);
    auto logic = tabLogic();
    logic->analyseLink();
    ASSERT_TRUE(analysed(*logic)) << r.name;
    logic->onPreviewInit(true, {}, {}, 1000);
    // An old result is put in place so that an empty text afterwards proves it was cleared, not
    // just never set.
    logic->state.resultText.set(QStringLiteral("旧"));
    logic->submit();
    ASSERT_TRUE(finished(*logic)) << r.name;
    EXPECT_TRUE(logic->state.resultText.get().isEmpty()) << r.name;
    backend.clearRequests();
    registry().remove<AIVELinkLogic>();
  }
  // ffprobe finding no stream gives a video of 0 s, 0 x 0.
  QFile junk(tempPath("junk.mp4"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("junk");
  junk.close();
  const PickedVideo probed = waitFor(probeExtractVideo(junk.fileName()), 20000);
  // The duration is present and zero, not absent, so code that reads it after a failed probe finds
  // a value.
  EXPECT_EQ(probed.duration->count(), 0);
  EXPECT_EQ(probed.video_width, 0);
}

TEST_F(ExtractLinkTab, AnalysisRefusals) {
  // The studio takes the bracketed marker from the link text. Code 11005 ends in a warning dialog,
  // [fail] in a toast.
  auto logic = tabLogic(QStringLiteral("[11005]"));
  logic->analyseLink();
  ASSERT_TRUE(analysed(*logic));
  EXPECT_EQ(warnings.value(warnings.size() - 1), "今日解析次数已用完");
  logic->setLinkText(QStringLiteral("[fail]"));
  logic->analyseLink();
  // The requests were not cleared after the first refusal, so this analysis is the second one
  // counted.
  ASSERT_TRUE(analysed(*logic, 2));
  EXPECT_EQ(toasts, QStringList{"链接解析失败，请检查链接"});
  EXPECT_TRUE(logic->state.video.video.isEmpty());
}

TEST_F(ExtractLinkTab, PreviewErrorsDecideWhetherCreateTurnsOn) {
  struct Row {
    const char* name;
    bool player;
    QString kind, text;
    bool ready;
    bool warned;
  };
  // Only the "format" error still leaves create on: a clip this player cannot decode can still be
  // submitted. "resource" and "network" errors keep it off without a warning, and a missing player
  // also warns.
  const std::vector<Row> rows{
      {"plays", true, "", "", true, false},
      {"cannot decode", true, "format", "unsupported codec", true, false},
      {"cannot open", true, "resource", "HTTP status 403", false, false},
      {"network", true, "network", "network error 3", false, false},
      {"no player", false, "", "", false, true},
  };
  for (const Row& r : rows) {
    warnings.clear();
    auto logic = tabLogic();
    logic->onPreviewInit(r.player, r.kind, r.text);
    EXPECT_EQ(logic->state.videoReady.get(), r.ready) << r.name;
    EXPECT_EQ(warnings.isEmpty(), !r.warned) << r.name;
    if (r.warned) {
      // The number in brackets is part of the message and tells this failure apart from others
      // with the same text.
      EXPECT_EQ(warnings.last(), tr_("aivideo_extract_audio_cut_error") + "(2)") << r.name;
    }
    registry().remove<AIVELinkLogic>();
  }
}

TEST_F(ExtractLinkTab, PageFieldPreviewAndCreate) {
  // Declared before the page so that it is in place when the preview asks for a player, and still
  // there when the page is deleted.
  FakeVideoPlugin video;
  auto* page = new AiVideoExtractLinkPage(extractModule(QStringLiteral("audio2text_lianjie")), window.get());
  page->resize(1000, 700);
  page->show();
  auto logic = page->logic();
  // The placeholder comes with the configuration answer, which the page requests on its own.
  ASSERT_TRUE(pumpTill([&] { return !logic->state.placeholder.isEmpty(); }));
  EXPECT_EQ(page->linkField()->placeholderText(), logic->state.placeholder);

  // 600 characters are cut to 510, and the logic must hold the cut text, not the one that was
  // typed.
  page->linkField()->setPlainText(QString(600, QChar('a')));
  EXPECT_EQ(page->linkField()->toPlainText().size(), 510);
  EXPECT_EQ(logic->state.linkText.get().size(), 510);
  EXPECT_TRUE(logic->state.linkFilled.get());

  QGuiApplication::clipboard()->setText(QString());
  page->pasteLink();
  EXPECT_EQ(page->linkField()->toPlainText().size(), 510) << "an empty clipboard changes nothing";
  QGuiApplication::clipboard()->setText(QStringLiteral("https://v.douyin.com/xyz/"));
  page->pasteLink();
  EXPECT_EQ(logic->state.linkText.get(), "https://v.douyin.com/xyz/");
  page->clearLink();
  EXPECT_FALSE(logic->state.linkFilled.get());
  page->analyseButton()->click();
  // Gives a request sent by mistake time to arrive before the count is checked.
  settle(50);
  EXPECT_EQ(backend.requestCount(kLinkAnalysis), 0u) << "no link, no analysis";

  page->pasteLink();
  page->analyseButton()->click();
  ASSERT_TRUE(analysed(*logic));
  // The preview is made some time after the analysis has ended, so both the widget and the
  // player's create call are awaited.
  ASSERT_TRUE(settleUntil([&] { return page->preview() != nullptr && !video.named("create").isEmpty(); }));
  EXPECT_TRUE(page->videoCard()->isVisibleTo(page));
  const QVariantMap create = video.named("create").last().args;
  // The player needs the same referer as the download, the video's own address, or the server
  // refuses the clip.
  EXPECT_EQ(create.value("httpHeaders").toMap().value("referer").toString(), logic->state.video.video);
  EXPECT_FALSE(page->createButton()->isTapEnabled()) << "not before the preview is ready";
  const qint64 id = video.lastId;
  // The same rule as in the table of preview errors, here through the whole chain from player to
  // button: a format error still turns create on.
  video.sendError(id, QStringLiteral("demuxer failed"), QStringLiteral("format"));
  ASSERT_TRUE(settleUntil([&] { return page->createButton()->isTapEnabled(); }));
  delete page;
}

namespace {

// The tab pauses its playing preview once none of it is on screen (the page slid to the other
// tab); a fraction above 0 leaves it playing.
TEST_F(ExtractLinkTab, ThePreviewPausesWhenTheTabLeavesTheScreen) {
  FakeVideoPlugin video;
  auto* page = new AiVideoExtractLinkPage(extractModule(QStringLiteral("audio2text_lianjie")), window.get());
  page->resize(1000, 700);
  page->show();
  auto logic = page->logic();
  QGuiApplication::clipboard()->setText(QStringLiteral("https://v.douyin.com/xyz/"));
  page->pasteLink();
  page->analyseButton()->click();
  ASSERT_TRUE(analysed(*logic));
  VideoPreview* preview = nullptr;
  // `preview` is set inside the condition, so once this holds it points at the widget that is
  // initialised.
  ASSERT_TRUE(settleUntil([&] {
    preview = page->preview();
    return preview && preview->isInitialised();
  }));
  preview->play();
  ASSERT_TRUE(settleUntil([&] { return preview->isPlaying(); }));
  const auto pauses = [&] { return video.named("pause").size(); };
  // The count is compared with its later values, so pauses sent while the preview was starting do
  // not matter.
  const qsizetype before = pauses();
  page->onVisibleFraction(0.3);
  // Long enough for a wrong pause to show; without it the next two checks could pass too early.
  settle(20);
  EXPECT_TRUE(preview->isPlaying()) << "still partly on screen";
  EXPECT_EQ(pauses(), before);
  page->onVisibleFraction(0);
  ASSERT_TRUE(settleUntil([&] { return !preview->isPlaying(); }));
  // isPlaying() is the widget's own view; the recorded call shows that the pause also reached the
  // player.
  EXPECT_GT(pauses(), before) << "the player itself was paused";
  EXPECT_FALSE(preview->isUserPaused()) << "a page's pause, not the user's: it plays again when shown";
  delete page;
}

}  // namespace
