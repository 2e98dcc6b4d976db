// The voice-source controllers against the local back end: the saved scripts, the check,
// the configuration and voice answers (bad ones included), the text-to-audio and clone jobs.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <functional>
#include <memory>

#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/features/talking_head/oral_voice_logic.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"
#include "tests/talking_head/voice_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Drives the stock, clone and recording voice controllers directly, without their pages, and
// checks what they store, post and show. Where answers matter, a test scripts the local back end,
// starts a controller task and turns the event loop until it ends, then reads the controller's
// state, the toast list and the requests the back end recorded. Handlers, requests and toasts
// belong to the fixture and outlast a table row, so a row that counts them clears them first, and
// a handler has to be in place before the call it answers.
class VoiceLogicTest : public VoiceFixture {
 protected:
  // Gives the controller its module and nothing else: no configuration or voice list is fetched,
  // so the state holds its defaults until a test loads or sets it. The type decides which
  // saved-script map the controller uses.
  template <typename L>
  std::shared_ptr<L> make(const QString& type = QStringLiteral("lips_video")) {
    auto l = std::make_shared<L>();
    l->script().moduleInfo = voiceModule(type);
    return l;
  }
  // Turns real and fake time until the task ends. On a time-out it records a failure and returns
  // an empty T instead of touching the missing result, so the test goes on and later expectations
  // may fail as a consequence.
  template <typename T>
  T wait(Task<T> t) {
    EXPECT_TRUE(until([&] { return t.isDone(); })) << "task did not finish";
    return t.isDone() ? t.result() : T();
  }
  void wait(Task<> t) { EXPECT_TRUE(until([&] { return t.isDone(); })) << "task did not finish"; }
  // The speed is text, as in the service's answer, so a test can also hand out one that is no
  // number, such as "x".
  static QJsonObject voice(const QString& id, const QString& speed) {
    return QJsonObject{{"voice_id", id}, {"voice_name", "声音" + id}, {"voice_speed", speed},
                       {"audio_url", "https://cdn.example/" + id + ".wav"}};
  }
  // Takes any JSON value, not just a list, so wrongly shaped answers can be served too. The
  // handler keeps its own copy, and a later call changes the answer for the next load.
  void serveVoices(const QJsonValue& voices) {
    backend.on("/tweetLipsVideo/getVoiceList", [voices](const Request&) { return Reply::ok(QJsonObject{{"voice", voices}}); });
  }
};

// Scripts are kept as JSON maps from source to text, one map for lips_image and another shared by
// the other kinds. Both are seeded as raw text first, so the save below has to merge into an
// existing map rather than start one.
TEST_F(VoiceLogicTest, LastScriptsArePerSourceAndApartForThePictureFlow) {
  EXPECT_EQ(loadLastOralScript("lips_video", DubbingType::clone), "") << "nothing stored yet";
  prefs().setText(kOralLastTextImageKey, R"({"recording":"图片流程的稿子"})");
  prefs().setText(kOralLastTextKey, R"({"clone":"复刻的稿子"})");
  ASSERT_TRUE(saveLastOralScript("lips_video", DubbingType::recording, "录音的稿子"));
  EXPECT_EQ(prefs().getText(kOralLastTextImageKey), R"({"recording":"图片流程的稿子"})") << "the picture flow's map is left alone";
  EXPECT_EQ(loadLastOralScript("lips_video", DubbingType::clone), "复刻的稿子") << "the clone entry stays";
  EXPECT_EQ(loadLastOralScript("lips_video", DubbingType::recording), "录音的稿子");
  EXPECT_EQ(loadLastOralScript("lips_image", DubbingType::recording), "图片流程的稿子");
  EXPECT_EQ(loadLastOralScript("text2video", DubbingType::recording), "录音的稿子") << "every other kind shares one map";

  // Setting the text is enough to store it; no save call follows.
  auto l = make<OralSystemLogic>("lips_image");
  l->setScriptText("图片流程的系统稿");
  EXPECT_EQ(loadLastOralScript("lips_image", DubbingType::system), "图片流程的系统稿");
  l->setScriptText("");
  // Loading gives "" for a stored empty text and for a missing entry alike, so the map itself is
  // read to tell the two apart.
  EXPECT_TRUE(prefs().getJsonMap(kOralLastTextImageKey)->contains("system")) << "clearing stores the empty text";
  EXPECT_EQ(loadLastOralScript("lips_image", DubbingType::system), "");
  EXPECT_EQ(loadLastOralScript("lips_image", DubbingType::recording), "图片流程的稿子");

  prefs().setText(kOralLastTextKey, R"(["not a map"])");
  EXPECT_EQ(loadLastOralScript("lips_video", DubbingType::clone), "") << "an unreadable store reads as nothing";
  // Here the map itself is readable but its entries are null and a number; each is read as no text
  // rather than converted, so 12 does not become "12".
  prefs().setText(kOralLastTextKey, R"({"clone":null,"system":12})");
  EXPECT_EQ(loadLastOralScript("lips_video", DubbingType::clone), "");
  EXPECT_EQ(loadLastOralScript("lips_video", DubbingType::system), "");
}

// The order is text present, then its minimum length, then the voice, and the first thing missing
// gives the one toast. Both controllers run the same rows, as they differ only in the wording for
// a missing voice.
TEST_F(VoiceLogicTest, TheCheckNamesWhatIsMissingInOrder) {
  struct Row {
    const char* name;
    QString text;
    bool withVoice;
    MinMaxLimit limit;
    bool ok;
    QString toast;  // "" with ok
  };
  // The character is a single UTF-16 unit, so a string's size equals its number of characters. The
  // emoji row relies on the difference: 13 characters plus an emoji of two units makes 15, which
  // just meets the minimum.
  const QString fifteen(15, QChar(0x5B57));
  // The row without a voice leaves its toast empty although it is not ok, because that wording
  // depends on the controller and is chosen in the loop.
  const Row rows[] = {
      {"no text", "", true, {15, 500}, false, "请输入配音文案"},
      {"14 characters", QString(14, QChar(0x5B57)), true, {15, 500}, false, "配音文案至少 15 个字。"},
      {"15 without a voice", fifteen, false, {15, 500}, false, ""},
      {"15 with a voice", fifteen, true, {15, 500}, true, ""},
      {"an emoji counts 2", QString(13, QChar(0x5B57)) + QString::fromUtf8("😀"), true, {15, 500}, true, ""},
      {"a minimum of 20", fifteen, true, {20, 300}, false, "配音文案至少 20 个字。"},
      {"no maximum is checked", QString(600, QChar(0x5B57)), true, {15, 500}, true, ""},
  };
  for (const Row& row : rows) {
    for (const bool clone : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (clone ? " (clone)" : " (stock)"));
      std::shared_ptr<OralVoiceLogic> l;
      if (clone)
        l = make<OralRemakeLogic>();
      else
        l = make<OralSystemLogic>();
      // Limit and voice must be in the state before the text is set: setting the text runs the
      // silent check, and the flag read next comes from that run.
      l->voice().textLimit = row.limit;
      if (row.withVoice) l->voice().postData.voice_id = "v1";
      l->setScriptText(row.text);
      EXPECT_EQ(l->voice().canSubmit.get(), row.ok) << "the check without tips sets the flag";
      toasts.clear();
      EXPECT_EQ(l->checkCanSubmit(true), row.ok);
      // The row's own toast wins, then none for a valid row; what remains is the missing voice,
      // worded per controller.
      const QString expected = !row.toast.isEmpty() ? row.toast
                               : row.ok           ? QString()
                               : clone            ? QStringLiteral("请选择音色")
                                                  : QStringLiteral("请选择AI音色");
      EXPECT_EQ(toasts, expected.isEmpty() ? QStringList() : QStringList{expected});
      toasts.clear();
      l->checkCanSubmit(false);
      EXPECT_TRUE(toasts.isEmpty()) << "no tips unless asked";
    }
  }
}

// A missing config, or one that is a list, hides the script section, while an empty map shows it
// with the defaults. A call that fails in transport also keeps it shown. The limits differ from 15
// to 500 just in the first row, the one with a well-formed text_length.
TEST_F(VoiceLogicTest, ConfigurationAnswersIncludingBadOnes) {
  struct Row {
    const char* name;
    std::function<Reply()> reply;
    bool shown;
    MinMaxLimit limit;
    QString placeholder;  // "" = the default
    int examples;
    // With null here the log is not looked at for that row.
    const char* logged;
  };
  // The second example has no content, and the first row still expects two, so a missing field
  // does not drop an entry.
  const QJsonArray two{QJsonObject{{"title", "甲"}, {"content", "甲的稿子"}}, QJsonObject{{"title", "乙"}}};
  const Row rows[] = {
      {"a full configuration", [two] {
         // Both numbers differ from the defaults, so finding 20 and 300 in the state shows that
         // they came from this answer.
         return Reply::ok(QJsonObject{{"config", QJsonObject{{"text_length", QJsonObject{{"min", 20}, {"max", 300}}},
                                                            {"placeholder", "至少 #MIN# 字，最多 #MAX# 字"}}},
                                      {"example", two}});
       }, true, {20, 300}, "至少 #MIN# 字，最多 #MAX# 字", 2, nullptr},
      {"config as a list hides the script", [] { return Reply::ok(QJsonObject{{"config", QJsonArray{}}}); }, false, {15, 500}, "", 0, nullptr},
      {"no config hides the script", [] { return Reply::ok(QJsonObject{}); }, false, {15, 500}, "", 0, nullptr},
      {"a refusal without config hides it too", [] { return Reply::failure(10010, "暂不可用"); }, false, {15, 500}, "", 0, nullptr},
      {"a dropped call keeps the defaults", [] {
         // No answer arrives at all, unlike the refusal above, which is an answer without a
         // config. That difference decides whether the section is hidden.
         Reply r;
         r.drop = Reply::Drop::BeforeReply;
         return r;
       }, true, {15, 500}, "", 0, "OralSystem logic _fetchData error "},
      {"text_length as text is logged", [] {
         // The answer carries a placeholder, yet the row expects the default one: the wrong type
         // of text_length ends the update before the placeholder is taken.
         return Reply::ok(QJsonObject{{"config", QJsonObject{{"text_length", "20"}, {"placeholder", "不会用到"}}}});
       }, true, {15, 500}, "", 0, "OralSystem logic _updateDisplayPrompt "},
      {"example as a map is left alone", [] {
         return Reply::ok(QJsonObject{{"config", QJsonObject()}, {"example", QJsonObject{{"title", "甲"}}}});
       }, true, {15, 500}, "", 0, nullptr},
      {"an example that is no map is logged", [] {
         // The list itself is well formed, but its item is text. The update fails at that item, so
         // the example list stays empty.
         return Reply::ok(QJsonObject{{"config", QJsonObject()}, {"example", QJsonArray{"甲"}}});
       }, true, {15, 500}, "", 0, "OralSystem logic _updateDisplayPromptLabels "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto reply = row.reply;
    backend.on("/tweetLipsVideo/systemDubbing", [reply](const Request&) { return reply(); });
    // A new controller per row, so a limit or example taken in one row cannot pass for a default
    // in the next.
    auto l = make<OralSystemLogic>();
    // The capture has to exist before the fetch, or the lines logged during it would be missed.
    LogCapture logs;
    wait(l->fetchData());
    EXPECT_EQ(l->state.configLoaded, row.shown);
    EXPECT_EQ(l->state.textLimit, row.limit);
    // The state keeps #MIN# and #MAX# as they came; the numbers are put in when the page shows the
    // placeholder.
    EXPECT_EQ(l->state.placeholder, row.placeholder.isEmpty() ? QStringLiteral("请输入您需要配音的文案，至少 #MIN# 个字。") : row.placeholder);
    EXPECT_EQ(l->state.examples.size(), row.examples);
    if (row.logged) { EXPECT_TRUE(logs.contains(row.logged)); }
  }
  // The recording and clone sources take the duration too.
  backend.on("/tweetLipsVideo/cloneDubbing", [](const Request&) {
    return Reply::ok(QJsonObject{{"config", QJsonObject{{"duration", QJsonObject{{"min", 8}, {"max", 25}}}}}});
  });
  auto clone = make<OralRemakeLogic>();
  wait(clone->fetchData());
  EXPECT_EQ(clone->state.durationLimit, MinMaxLimit(8, 25));
}

// A reload looks for the chosen voice by id, not by position, and falls back to the first voice
// when it is gone. The second half feeds wrongly shaped lists, which must leave nothing selected.
TEST_F(VoiceLogicTest, VoiceListsKeepTheChoiceOrTakeTheFirst) {
  auto clone = make<OralRemakeLogic>();
  serveVoices(QJsonArray{voice("a", "1.0"), voice("b", "1.2")});
  wait(clone->fetchVoiceList());
  EXPECT_TRUE(clone->state.hasVoices);
  EXPECT_EQ(clone->state.selectedVoice.get().voice_id, "a") << "the first on the first load";
  EXPECT_EQ(clone->state.postData.voice_speed, "1.0") << "with the current speed";

  // Voice b comes with 1.2, so the 1.5 posted after selecting it can only be the controller's
  // current speed.
  clone->state.speed = 1.5;
  clone->speakerSelect(clone->state.voices.at(1));
  EXPECT_EQ(clone->state.postData.voice_speed, "1.5") << "a clone selection keeps the current speed";
  // The chosen voice b has moved from the second place to the third and now comes with 0.8. After
  // the reload its entry in the list reads 1.5 again, so a later selection from the list does not
  // bring back the served speed.
  serveVoices(QJsonArray{voice("new", "1.0"), voice("a", "1.0"), voice("b", "0.8")});
  wait(clone->fetchVoiceList());
  EXPECT_EQ(clone->state.selectedVoice.get().voice_id, "b") << "a reload keeps the choice";
  EXPECT_EQ(clone->state.voices.at(2).voice_speed, "1.5") << "with the speed chosen for it";
  EXPECT_EQ(clone->state.postData.voice_speed, "1.5");

  serveVoices(QJsonArray{voice("c", "1.0")});
  wait(clone->fetchVoiceList());
  EXPECT_EQ(clone->state.selectedVoice.get().voice_id, "c") << "the chosen one gone: the first";

  struct Bad {
    const char* name;
    QJsonValue voices;
    // Whether the section stays on the page. An empty list or a list with a bad item keeps it; a
    // voice value that is no list, or none at all, hides it.
    bool hasVoices;
    const char* logged;
  };
  // One bad item voids the selection for the whole list: in the second row voice d is well formed
  // and first, and still it is not chosen.
  const Bad bad[] = {
      {"an empty list selects none", QJsonArray{}, true, "OralSystem logic _updateDisplaySpeaker "},
      {"an item that is no map", QJsonArray{voice("d", "1.0"), 7}, true, "OralSystem logic _updateDisplaySpeaker "},
      {"a number as a voice name", QJsonArray{QJsonObject{{"voice_id", "e"}, {"voice_name", 3}}}, true,
       "OralSystem logic _updateDisplaySpeaker "},
      {"voice as a map", QJsonObject{{"voice_id", "f"}}, false, "OralSystem logic _updateDisplaySpeaker "},
      {"no voice list hides the section", QJsonValue(), false, nullptr},
  };
  for (const Bad& row : bad) {
    SCOPED_TRACE(row.name);
    auto stock = make<OralSystemLogic>();
    // Twenty characters pass the default minimum of 15, so the submit check further down gets past
    // the text and reaches the voice.
    stock->setScriptText(QString(20, QChar(0x5B57)));
    serveVoices(row.voices);
    LogCapture logs;
    wait(stock->fetchVoiceList());
    EXPECT_EQ(stock->state.hasVoices, row.hasVoices);
    EXPECT_EQ(stock->state.selectedVoice.get(), VoiceInfo()) << "nothing selected";
    EXPECT_TRUE(stock->state.postData.voice_id.isEmpty());
    if (row.logged) { EXPECT_TRUE(logs.contains(row.logged)); }
    toasts.clear();
    EXPECT_FALSE(stock->checkCanSubmit(true));
    EXPECT_EQ(toasts, QStringList{"请选择AI音色"});
  }
}

// The opposite of the clone controller: selecting a stock voice overwrites the current speed with
// the voice's own. When that speed cannot be read as a number, the last good one stays in force
// for the newly chosen voice.
TEST_F(VoiceLogicTest, AStockSelectionTakesTheVoicesOwnSpeed) {
  auto stock = make<OralSystemLogic>();
  serveVoices(QJsonArray{voice("a", "1.3"), voice("b", "x"), voice("c", "0.8")});
  wait(stock->fetchVoiceList());
  EXPECT_DOUBLE_EQ(stock->state.speed.get(), 1.3);
  EXPECT_EQ(stock->state.postData.voice_speed, "1.3");
  stock->speakerSelect(stock->state.voices.at(1));
  EXPECT_EQ(stock->state.postData.voice_id, "b") << "a speed that is no number still takes the voice";
  EXPECT_DOUBLE_EQ(stock->state.speed.get(), 1.3) << "and leaves the speed";
  EXPECT_EQ(stock->state.postData.voice_speed, "1.3");
  // A readable speed is taken again after the unreadable one, so the failed parse leaves nothing
  // behind.
  stock->speakerSelect(stock->state.voices.at(2));
  EXPECT_EQ(stock->state.postData.voice_speed, "0.8");
}

// A stock controller ready to submit: a script of 20 characters plus `mark`, a voice.
class TextToAudioTest : public VoiceLogicTest {
 protected:
  // Writes the voice straight into the post data, so no voice list is needed. The mark at the end
  // of the script tells the local back end which course the job is to take.
  std::shared_ptr<OralSystemLogic> ready(const QString& mark) {
    auto l = make<OralSystemLogic>();
    l->setScriptText(QString(20, QChar(0x5B57)) + mark);
    l->state.postData.voice_id = "sv_1";
    l->state.postData.voice_speed = "1.0";
    return l;
  }
};

// The job is followed by hand: one submission, then one check for each expected status. A check
// asks the back end just while the job is running: "{1, 2}" costs two queries, but a job already
// done, refused or at status 0 in the submission's answer costs none.
TEST_F(TextToAudioTest, JobOutcomes) {
  struct Row {
    const char* name;
    QString mark;
    std::vector<int> checks;  // the statuses the checks report, in turn
    size_t queries;
    QStringList toasts;
    QString message;  // of the last result
  };
  const Row rows[] = {
      {"done at the first check", "[fast]", {2}, 0, {}, ""},
      {"running queries until done", "", {1, 2}, 2, {}, ""},
      {"failed with the job's error", "[fail]", {1, 3}, 2, {}, "合成超时，请稍后再试"},
      {"a refusal in time closes at once", "[refuse]", {4}, 0, {"文案含有不支持的内容"}, "文案含有不支持的内容"},
      {"status 0 is handed on", "[zero]", {0, 0}, 0, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    backend.clearRequests();
    toasts.clear();
    auto l = ready(row.mark);
    // The task is started but not awaited yet, so that the answer can be let in before fake time
    // reaches the end of the submission's 600 ms wait. Awaiting it straight away could let the
    // wait end first and give another course.
    Task<bool> submitted = l->submitTextToAudio();
    ASSERT_TRUE(testsupport::waitAnswered(backend, "/tweetLipsVideo/submitTextToAudio", 1));
    // True in each row, the refused one included: it does not tell how the job went, which is why
    // the outcome is read from the checks.
    EXPECT_TRUE(wait(std::move(submitted)));
    // The two counters run on from row to row, so they are compared with each other and not with
    // 1.
    EXPECT_TRUE(until([&] { return loadingShown == loadingGone; })) << "the overlay goes after the wait";
    TaskResult last;
    for (int expected : row.checks) {
      last = wait(l->checkTextToAudio());
      EXPECT_EQ(last.status.value, expected);
    }
    EXPECT_EQ(backend.requestCount("/tweetLipsVideo/submitTextToAudioQuery"), row.queries);
    EXPECT_EQ(toasts, row.toasts);
    // An absent message and an empty one count as the same here.
    EXPECT_EQ(last.message.value_or(QString()), row.message);
    if (last.status == TaskStatus::done) {
      ASSERT_TRUE(l->state.dubbingAudio);
      EXPECT_EQ(l->state.dubbingAudio->status, 2) << "the looked-up audio";
    }
  }
}

// Two ways to a failed result without a usable job: an answer whose status has the wrong type, and
// a running job whose audio is missing.
TEST_F(TextToAudioTest, BadAnswersAndMissingAudioEndFailed) {
  backend.on("/tweetLipsVideo/submitTextToAudio", [](const Request&) {
    return Reply::ok(QJsonObject{{"audio_id", "t1"}, {"status", "1"}});
  });
  auto l = ready("");
  Task<bool> submitted = l->submitTextToAudio();
  EXPECT_TRUE(wait(std::move(submitted)));
  // The check must wait for this: while the submission is still open it reports running, whatever
  // the answer will be.
  ASSERT_TRUE(until([&] { return !l->textToAudio().isSubmitting(); }));
  EXPECT_EQ(wait(l->checkTextToAudio()).status, TaskStatus::failed) << "a status as text";
  EXPECT_FALSE(l->textToAudio().isSubmitting());

  // A query without an audio id sends nothing.
  backend.clearRequests();
  // Sets by hand a state in which a job counts as running but has no audio, and so no id to ask
  // for.
  l->state.textToAudioRunning = true;
  l->state.dubbingAudio.reset();
  EXPECT_EQ(wait(l->checkTextToAudio()).status, TaskStatus::failed);
  EXPECT_EQ(backend.requestCount("/tweetLipsVideo/submitTextToAudioQuery"), 0u);
}

// The gate holds the answer back for as long as the test wants, so the submission outlives its own
// 600 ms wait and the calls made in between meet an open request.
TEST_F(TextToAudioTest, ASecondSubmissionWhileOneRunsPostsNothing) {
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/tweetLipsVideo/submitTextToAudio", [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"audio_id", "t1"}, {"status", 1}});
    r.gate = gate;
    return r;
  });
  auto l = ready("");
  Task<bool> first = l->submitTextToAudio();
  EXPECT_TRUE(wait(std::move(first))) << "the 600 ms pass without the answer";
  EXPECT_EQ(wait(l->checkTextToAudio()).status, TaskStatus::running) << "a slow answer: running, nothing asked";
  // The second call reports true like the first, although it posts nothing; the request count
  // below tells them apart.
  EXPECT_EQ(wait(l->submitTextToAudio()), true);
  gate->open();
  // Counts are read after the held answer has been taken in, so the one request includes anything
  // the second call might have sent meanwhile.
  ASSERT_TRUE(until([&] { return !l->textToAudio().isSubmitting(); }));
  EXPECT_EQ(backend.requestCount("/tweetLipsVideo/submitTextToAudio"), 1u);
  EXPECT_EQ(backend.requestCount("/tweetLipsVideo/submitTextToAudioQuery"), 0u);
  const QJsonObject body = backend.lastRequest("/tweetLipsVideo/submitTextToAudio")->bodyObject();
  // The speed goes out as the text "1.0", with its decimal, and the size check below fails on any
  // additional field.
  EXPECT_EQ(body.value("voice_speed").toString(), "1.0");
  EXPECT_EQ(body.size(), 3);
}

// The submission's own answer is the first status, and the checks give the following ones: "1, 1,
// 2" is an accepted submission, then a check that finds 1 and one that finds 2.
TEST_F(VoiceLogicTest, CloneJobOutcomes) {
  struct Row {
    const char* name;
    std::function<Reply()> submit;  // empty: the studio's own
    QString text;
    std::vector<int> checks;
    QString message;
  };
  // Where the status is missing or is text, the result is failed but keeps the answer's message,
  // so those rows expect 操作成功 beside status 3.
  const Row rows[] = {
      {"1, 1, 2 succeeds", {}, "朗读的文字", {1, 2}, ""},
      {"3 shows its error", {}, "[fail] 朗读的文字", {1, 3}, "录音中人声不清晰，请重新录制"},
      {"no status fails", [] { return Reply::ok(QJsonObject{{"voice_id", "v9"}}); }, "朗读的文字", {3}, "操作成功"},
      {"a status as text fails", [] { return Reply::ok(QJsonObject{{"voice_id", "v9"}, {"status", "1"}}); }, "朗读的文字", {3}, "操作成功"},
      {"a dropped connection fails", [] {
         Reply r;
         r.drop = Reply::Drop::BeforeReply;
         return r;
       }, "朗读的文字", {3}, ""},
      {"a refusal fails with its message", [] { return Reply::failure(10010, "今日复刻次数已用完"); }, "朗读的文字", {3},
       "今日复刻次数已用完"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.submit) {
      auto submit = row.submit;
      backend.on("/tweetLipsVideo/submitCloneVoice", [submit](const Request&) { return submit(); });
    } else {
      // Takes away any handler of the test's own, so the local back end answers by itself and
      // follows the mark in the text.
      backend.off("/tweetLipsVideo/submitCloneVoice");
    }
    backend.clearRequests();
    auto l = make<OralRemakeLogic>();
    auto take = std::make_shared<DubbingAudio>();
    take->audio_url = "https://cdn.example/take.wav";
    take->audio_name = "复刻配音_202612171200";
    l->submitCloneVoice(take, SampleText{"", row.text});
    // The submission is not awaited; its state already reads running before the loop has turned
    // once.
    EXPECT_EQ(l->state.cloneResult.status, TaskStatus::running) << "running until the answer";
    // Either end will do: an accepted job sets the running flag, a failed one changes the result.
    // Waiting for the flag alone would time out in the failing rows.
    ASSERT_TRUE(until([&] { return l->state.cloneRunning || l->state.cloneResult.status != TaskStatus::running; }));
    TaskResult last;
    for (int expected : row.checks) {
      last = wait(l->checkCloneVoice());
      EXPECT_EQ(last.status.value, expected);
    }
    // The dropped row's message is not compared, since no answer came to supply one.
    if (!std::string(row.name).starts_with("a dropped")) { EXPECT_EQ(last.message.value_or(QString()), row.message); }
    const QJsonObject body = backend.lastRequest("/tweetLipsVideo/submitCloneVoice")->bodyObject();
    EXPECT_EQ(body.value("audio_name").toString(), take->audio_name);
  }
  // An empty cloned voice id fails and asks nothing.
  auto l = make<OralRemakeLogic>();
  // The job counts as running, but no submission has filled in a voice id.
  l->state.cloneRunning = true;
  backend.clearRequests();
  EXPECT_EQ(wait(l->checkCloneVoice()).status, TaskStatus::failed);
  EXPECT_EQ(backend.requestCount("/tweetLipsVideo/submitCloneVoiceQuery"), 0u);
}

// The question yields the sample texts when cloning is allowed and no value otherwise, so a
// refusal and a malformed answer look alike to the caller.
TEST_F(VoiceLogicTest, AllowanceAndTheSamplesOrder) {
  auto l = make<OralRemakeLogic>();
  const std::optional<QList<SampleText>> allowed = wait(l->checkAllowCloneVoice());
  ASSERT_TRUE(allowed);
  ASSERT_EQ(allowed->size(), 3);
  EXPECT_TRUE(allowed->at(0).id.isEmpty());

  struct Row {
    const char* name;
    QJsonObject data;
  };
  // The types are strict: allow as the text "1" is a refusal, and one item that is no text rejects
  // the whole list, the good entry included.
  const Row refused[] = {
      {"allow 0", QJsonObject{{"allow", 0}, {"text", QJsonArray{"甲"}}}},
      {"allow as text", QJsonObject{{"allow", "1"}, {"text", QJsonArray{"甲"}}}},
      {"text no list", QJsonObject{{"allow", 1}, {"text", "甲"}}},
      {"a text that is no text", QJsonObject{{"allow", 1}, {"text", QJsonArray{"甲", 2}}}},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.name);
    const QJsonObject data = row.data;
    backend.on("/tweetLipsVideo/checkAllowCloneVoice", [data](const Request&) { return Reply::ok(data); });
    toasts.clear();
    EXPECT_FALSE(wait(l->checkAllowCloneVoice()));
    EXPECT_TRUE(toasts.isEmpty()) << "nothing is shown";
  }

  QList<SampleText> samples{{"", "一"}, {"", "二"}, {"", "三"}};
  QList<quint32> bounds;
  // The source of chance is a member of the controller, so a test can fix the draws. This one also
  // notes the bounds asked for: three texts need two draws, below 3 and then below 2.
  l->random = [&bounds](quint32 bound) {
    bounds << bound;
    return bound - 1;  // every draw keeps its place
  };
  l->shuffleSamples(samples);
  EXPECT_EQ(bounds, (QList<quint32>{3, 2}));
  EXPECT_EQ(samples.at(0).text, "一");
  l->random = [](quint32) { return 0u; };
  l->shuffleSamples(samples);
  // With each draw 0 the last open place swaps with the first: 一二三 becomes 三二一, then places two
  // and one swap to give 二三一.
  EXPECT_EQ((QStringList{samples.at(0).text, samples.at(1).text, samples.at(2).text}), (QStringList{"二", "三", "一"}));
}

// The two calls return optionals of opposite sense: registering gives a message on failure and
// nothing on success, uploading gives the address on success and nothing on failure.
TEST_F(VoiceLogicTest, ARecordingIsRegisteredWithEveryFieldAndOnlyOwnFilesGoUp) {
  auto l = make<OralRecordLogic>();
  auto take = std::make_shared<DubbingAudio>();
  take->audio_url = "http://127.0.0.1/x.wav";
  take->audio_name = "录音配音_202612171200";
  take->audio_duration = "12";
  EXPECT_FALSE(wait(l->submitCustomAudio(take, SampleText{"", "稿子"})));
  // The id is written into the take that was passed in, so whoever shares the pointer sees it.
  EXPECT_TRUE(take->audio_id.startsWith("ra"));
  const QJsonObject body = backend.lastRequest("/tweetLipsVideo/submitCustomAudio")->bodyObject();
  // Compares the whole object, so a missing field fails the test just as an extra one does.
  EXPECT_EQ(body, (QJsonObject{{"audio_text", "稿子"}, {"audio_url", "http://127.0.0.1/x.wav"},
                               {"audio_name", "录音配音_202612171200"}, {"audio_duration", "12"}, {"type", "recording"}}));
  take->audio_duration = "12.5";
  EXPECT_EQ(wait(l->submitCustomAudio(take, SampleText{"", ""})).value_or("none"), "音频时长无效") << "the refusal's message";

  take->audio_path = "/etc/hostname";
  backend.clearRequests();
  EXPECT_FALSE(wait(l->uploadRecording(take))) << "a file outside the temporary folder is never sent";
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u);
  // Same take, now with a file in the app's temporary folder, so the path alone makes the
  // difference to the upload above.
  take->audio_path = writeTake("take.wav");
  const std::optional<QString> address = wait(l->uploadRecording(take));
  ASSERT_TRUE(address);
  EXPECT_TRUE(address->startsWith("http"));
  EXPECT_EQ(backend.lastRequest("/upload/preSign")->bodyObject().value("type").toString(), "audio-recording");
}

}  // namespace
