// The three voice-source pages offscreen against the local back end, with the recorder and
// the player faked: the script field's rules, the recording's save and its failures, the
// clone flow, the speeds, the synthesis and what each page closes with.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>

#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/features/talking_head/audio_edit_sheet.h"
#include "app/features/talking_head/audio_progress_sheet.h"
#include "app/features/talking_head/clone_tips_sheet.h"
#include "app/features/talking_head/oral_record_page.h"
#include "app/features/talking_head/oral_remake_page.h"
#include "app/features/talking_head/oral_system_page.h"
#include "app/features/talking_head/oral_voice_logic.h"
#include "app/features/talking_head/record_sheet.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/paint/colors.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/sheets/prompt_sheet.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"
#include "tests/talking_head/voice_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Opens the real pages in the fixture's window and works them by taps and key events, up to the
// value each page closes with. The recorder and player are fakes: a finished take is handed to the
// recording sheet's callback, and playback is judged by the calls the fake player noted. Sheets
// are looked up afresh by class, since they come and go as the loop turns, so a test waits for a
// sheet to appear or vanish before it acts. Back-end handlers that shape a page's first load must
// be set before the page is opened.
class VoicePagesTest : public VoiceFixture {
 protected:
  // A take as the recording sheet hands it on, its file in the temporary folder.
  std::shared_ptr<DubbingAudio> take(const QString& name = QStringLiteral("take.wav")) {
    auto t = std::make_shared<DubbingAudio>();
    // A real file on disk, so tests can check whether the page deletes it at the right moment.
    t->audio_path = writeTake(name);
    t->audio_name = QStringLiteral("录音配音_202612171200");
    t->audio_duration = QStringLiteral("12");
    return t;
  }
  // Looked up on each call and null when no such sheet is visible, so a pointer from an earlier
  // call should not be kept across a close.
  RecordSheet* recordSheet() const { return shown<RecordSheet>(); }
  AudioEditSheet* editSheet() const { return shown<AudioEditSheet>(); }
  AudioProgressSheet* progressSheet() const { return shown<AudioProgressSheet>(); }
  // Hands a take to the open recording sheet's on-done, as a finished take does.
  void finishTake(std::shared_ptr<DubbingAudio> t) {
    // The assertions here leave this helper, not the calling test, which then goes on with no
    // naming sheet open.
    RecordSheet* sheet = recordSheet();
    ASSERT_NE(sheet, nullptr);
    // Passes the sample the sheet is showing, so the text belonging to the take is the one the
    // sheet was opened with, not what the script holds now.
    sheet->state().args().onDone(t, sheet->state().currentSample());
    ASSERT_TRUE(until([&] { return editSheet() != nullptr; }));
    // Gives the new sheet 400 ms of fake time to settle before the caller taps in it.
    step(400);
  }
  // Goes through key events because the field's rules for typing, the maximum and the dropped line
  // break, do not apply to text put in another way. Text is added at the end.
  void type(QPlainTextEdit* field, const QString& text) {
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    // One key event per character, as an input method hands over Chinese text.
    for (const QChar c : text) {
      // The key code is 0 and just the text is set, so the field has to act on the text it
      // receives.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(field, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(field, &release);
    }
  }
  static QString fifteen() { return QString(15, QChar(0x5B57)); }
  // Scrolls the page's form until `w` is clear of the bottom bar, then taps it.
  void tapInForm(QWidget* w) {
    // More than one page's form can exist in the window, so the loop replaces this first guess
    // with the visible scroll area that really contains the widget.
    auto* scroll = w->window()->findChild<QScrollArea*>(QStringLiteral("oral_scroll"));
    for (QScrollArea* s : window->findChildren<QScrollArea*>(QStringLiteral("oral_scroll")))
      if (s->isVisible() && s->isAncestorOf(w)) scroll = s;
    // The margins are 50 across and 300 down; the large second one keeps the widget away from the
    // bottom bar, which would otherwise take the tap.
    if (scroll) scroll->ensureWidgetVisible(w, 50, 300);
    // Lets the scrolling take effect before the tap is aimed at the widget.
    QCoreApplication::processEvents();
    tap(w);
  }
  // Gives the last rate sent to the player, or -1 when none was sent, a value that none of the
  // awaited rates equals.
  double lastRate() const {
    const auto calls = player->named("setPlaybackRate");
    return calls.isEmpty() ? -1 : calls.last().args.value("playbackRate").toDouble();
  }
};

// Follows one recording sheet through each point of failure, then a discarded take, then a
// successful save. The sheet stays open throughout, so the text it was opened with, here empty,
// belongs to all of these takes.
TEST_F(VoicePagesTest, RecordingSavesTheTakeAndClosesWithTheStoredAudio) {
  auto* page = open<OralRecordPage>("/aiVideoOralRecord");
  ASSERT_NE(page, nullptr);
  OralScriptSection* script = page->scriptSection();
  EXPECT_TRUE(script->isVisible());
  EXPECT_TRUE(script->findChild<QLabel*>("oral_script_tip")->text().contains("最低录制 10 秒，最大支持 60 秒"));

  // Longer than the maximum of 500: the limit holds for typing, while a paste is kept whole in the
  // field, in the counter and in the store.
  QGuiApplication::clipboard()->setText(QString(620, QChar(0x5B57)));
  tap(script->pasteButton());
  EXPECT_EQ(script->counter()->text(), "620/500") << "a pasted text stays whole";
  EXPECT_EQ(loadLastOralScript("lips_video", DubbingType::recording).size(), 620);
  tap(script->clearButton());
  EXPECT_EQ(script->field()->toPlainText(), "");

  // An empty script still opens the sheet.
  tap(page->continueButton());
  ASSERT_TRUE(until([&] { return recordSheet() != nullptr; }));
  EXPECT_EQ(recordSheet()->state().currentSample()->text, "");
  EXPECT_EQ(recordSheet()->state().args().maxSeconds, 60);

  struct Row {
    const char* name;
    std::function<void()> arrange;
    // The naming sheet stays for a failed upload or registration, when saving can be tried again,
    // and closes once the registration has gone through, even if the lookup after it fails.
    bool editOpen;   // after 保存
    bool sheetOpen;  // the recording sheet
    QString toast;
  };
  // The order matters: each row removes the failure of the one before and adds one a step further
  // on, from upload to registration to lookup.
  const Row rows[] = {
      {"a refused upload keeps the naming sheet", [this] { backend.setUploadMode(localbackend::LocalBackend::UploadMode::Refuse); },
       true, true, "文件上传失败，请稍后再试"},
      {"a refused registration keeps it too", [this] {
         backend.setUploadMode(localbackend::LocalBackend::UploadMode::Accept);
         backend.on("/tweetLipsVideo/submitCustomAudio", [](const Request&) { return Reply::failure(10010, "音频审核未通过"); });
       }, true, true, "音频审核未通过"},
      {"a failed lookup keeps the recording sheet", [this] {
         backend.off("/tweetLipsVideo/submitCustomAudio");
         backend.on("/tweetLipsVideo/getAudioInfo", [](const Request&) { return Reply::failure(10010, "音频不存在"); });
       }, false, true, "音频不存在"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.arrange();
    toasts.clear();
    finishTake(take());
    tap(editSheet()->saveButton());
    ASSERT_TRUE(until([&] { return toasts.size() == 1; }));
    // Time for a sheet that is going to close to do so, and for a second toast to turn up, before
    // both are checked.
    step(600);
    EXPECT_EQ(toasts, QStringList{row.toast});
    EXPECT_EQ(editSheet() != nullptr, row.editOpen);
    EXPECT_EQ(recordSheet() != nullptr, row.sheetOpen);
    // Puts away a naming sheet that was kept, so the next row starts again from the recording
    // sheet alone.
    if (AudioEditSheet* open = editSheet()) {
      tap(open->cancelButton());
      ASSERT_TRUE(until([&] { return editSheet() == nullptr; }));
    }
  }
  // The last row's handler would make the successful save below fail at its lookup.
  backend.off("/tweetLipsVideo/getAudioInfo");

  // "重新录音" throws the take away and keeps the sheet.
  auto redo = take("redo.wav");
  finishTake(redo);
  tap(editSheet()->cancelButton());
  ASSERT_TRUE(until([&] { return editSheet() == nullptr; }));
  // Cancelling the naming sheet deletes the take's file while the recording sheet stays ready for
  // another.
  EXPECT_FALSE(QFile::exists(redo->audio_path));
  EXPECT_NE(recordSheet(), nullptr);

  // Saved: pre-sign, PUT, registration, lookup, and the page closes with the stored audio.
  backend.clearRequests();
  // Set after the recording sheet was opened, so it must not reach the registration, which is
  // expected to carry the sheet's own empty text.
  page->logic()->setScriptText("请对照这段文字录音");
  auto saved = take("saved.wav");
  finishTake(saved);
  editSheet()->nameField()->setText("我的录音");
  tap(editSheet()->saveButton());
  // A result is noted when the page closes, so by now upload, registration and lookup are all over
  // and their last requests can be read.
  ASSERT_TRUE(until([&] { return results.size() == 1; }));
  EXPECT_EQ(backend.lastRequest("/upload/preSign")->bodyObject().value("type").toString(), "audio-recording");
  EXPECT_EQ(backend.lastRequest("/upload/preSign")->bodyObject().value("scene").toString(), "lips_video");
  const QJsonObject registered = backend.lastRequest("/tweetLipsVideo/submitCustomAudio")->bodyObject();
  EXPECT_EQ(registered.value("type").toString(), "recording");
  EXPECT_EQ(registered.value("audio_name").toString(), "我的录音");
  EXPECT_EQ(registered.value("audio_text").toString(), "") << "the text the sheet opened with";
  // Checked first because converting a result of another type would quietly give an empty audio.
  ASSERT_TRUE(results.first().canConvert<DubbingAudio>());
  const DubbingAudio audio = results.first().value<DubbingAudio>();
  EXPECT_EQ(audio.audio_name, "我的录音");
  EXPECT_TRUE(audio.audio_id.startsWith("ra"));
  EXPECT_FALSE(QFile::exists(saved->audio_path)) << "the take's file goes when its sheet closes";
}

// Goes from the tips over a refusal, the recording, the upload and the clone job to the reloaded
// voice list, and checks that the voice chosen at the start is still the chosen one.
TEST_F(VoicePagesTest, CloneFlowFromTipsToAReloadedList) {
  auto* page = open<OralRemakePage>("/aiVideoOralRemake");
  ASSERT_NE(page, nullptr);
  OralRemakeLogic& l = *page->logic();
  ASSERT_EQ(page->voiceRows().size(), 2);
  EXPECT_TRUE(page->cloneLink()->isVisible());
  // The second voice, not the first: the first is what a load falls back to, so it could not show
  // that the choice was kept.
  l.speakerSelect(l.state.voices.at(1));  // the user's choice before the clone
  // Has to be set before the question is allowed, because the texts are shuffled on their way to
  // the recording sheet.
  l.random = [](quint32) { return 0u; };

  // allow 0 keeps the tips open.
  backend.on("/tweetLipsVideo/checkAllowCloneVoice", [](const Request&) { return Reply::ok(QJsonObject{{"allow", 0}}); });
  tap(page->cloneLink());
  ASSERT_TRUE(until([&] { return shown<CloneTipsSheet>() != nullptr; }));
  step(400);
  EXPECT_TRUE(shown<CloneTipsSheet>()->tipTexts().join("|").contains("录音录制时长需要在 10-30 秒"));
  tap(shown<CloneTipsSheet>()->continueButton());
  // Waits for the answer and not just the request; the 700 ms that follow would give a recording
  // sheet time to open if the refusal were ignored.
  ASSERT_TRUE(until([&] { return testsupport::answeredCount(backend, "/tweetLipsVideo/checkAllowCloneVoice") == 1; }));
  step(700);
  EXPECT_NE(shown<CloneTipsSheet>(), nullptr);
  EXPECT_EQ(recordSheet(), nullptr);

  // allow 1: the three texts in the drawn order.
  backend.off("/tweetLipsVideo/checkAllowCloneVoice");
  // The same tips sheet is used again, so a refusal leaves its button working.
  tap(shown<CloneTipsSheet>()->continueButton());
  ASSERT_TRUE(until([&] { return recordSheet() != nullptr; }));
  const QList<SampleText> samples = recordSheet()->state().args().samples;
  ASSERT_EQ(samples.size(), 3);
  // With draws of 0 the first of three texts ends up last and the others move up, so 春天来了, first
  // in the served list, is now the third.
  EXPECT_TRUE(samples.at(0).text.startsWith("今天的天气")) << "a draw of 0 each time rotates the list";
  EXPECT_TRUE(samples.at(2).text.startsWith("春天来了"));
  EXPECT_EQ(recordSheet()->state().args().maxSeconds, 30);

  // A take: listened to (no name field), uploaded, cloned (1, 1, 2), the sheet closes.
  auto t = take();
  finishTake(t);
  // Passes whether the clone flow has no name field at all or has one that is hidden.
  EXPECT_FALSE(editSheet()->nameField() && editSheet()->nameField()->isVisible());
  tap(editSheet()->saveButton());
  ASSERT_TRUE(until([&] { return progressSheet() != nullptr; }));
  EXPECT_EQ(backend.lastRequest("/upload/preSign")->bodyObject().value("type").toString(), "audio-clone");
  // The polls of the job lie between the save and this point, hence the limit of 30 seconds of
  // real time instead of 15.
  ASSERT_TRUE(until([&] { return recordSheet() == nullptr; }, 30000)) << "done after the polls, then the sheets close";
  // The submission itself reports 1; the queries then bring 1 and 2, which makes two.
  EXPECT_EQ(backend.requestCount("/tweetLipsVideo/submitCloneVoiceQuery"), 2u);
  ASSERT_TRUE(until([&] { return page->voiceRows().size() == 3; }));
  EXPECT_EQ(l.state.selectedVoice.get().voice_id, "cv_b") << "the choice survives the reload";
  EXPECT_FALSE(QFile::exists(t->audio_path));
}

// The list's automatic selection, a tap on a voice and the slider all touch the speed, and each
// treats it differently. The three voices have the speeds 1.2, 1.0 and the unreadable "x".
TEST_F(VoicePagesTest, ClonePageSpeedsFollowSliderAndPickedVoice) {
  backend.on("/tweetLipsVideo/getVoiceList", [](const Request&) {
    QJsonArray list;
    for (auto [id, speed] : {std::pair{"a", "1.2"}, std::pair{"b", "1.0"}, std::pair{"c", "x"}})
      list.append(QJsonObject{{"voice_id", id}, {"voice_name", QString("声音") + id}, {"voice_speed", speed},
                              {"audio_url", QString("https://cdn.example/") + id + ".wav?sign=secret"}});
    return Reply::ok(QJsonObject{{"voice", list}});
  });
  auto* page = open<OralRemakePage>("/aiVideoOralRemake");
  ASSERT_NE(page, nullptr);
  OralRemakeLogic& l = *page->logic();
  // Voice a is selected by the load, but its own 1.2 is not taken; a tap on the row further down
  // is what takes it.
  EXPECT_EQ(l.state.postData.voice_speed, "1.0") << "the list's selection keeps the current speed";
  page->speedCard()->moveTo(1.5);
  // The slider reaches the player as well as the post data, so the rate is awaited first and the
  // label and data are read after it.
  ASSERT_TRUE(until([&] { return lastRate() == 1.5; }));
  EXPECT_EQ(page->speedCard()->valueLabel()->text(), "1.5x");
  EXPECT_EQ(l.state.postData.voice_speed, "1.5");

  // A tap on the page applies the voice's own speed, whereas selecting through the clone
  // controller alone keeps the current one.
  tapInForm(page->voiceRows().at(1)->texts());
  ASSERT_TRUE(until([&] { return lastRate() == 1.0; }));
  EXPECT_EQ(page->speedCard()->valueLabel()->text(), "1.0x");
  EXPECT_EQ(l.state.postData.voice_speed, "1.0");
  EXPECT_EQ(l.state.postData.voice_id, "b");

  // Moves the speed away from 1.0 first, so that the unreadable voice can be seen to leave it at
  // 1.5.
  page->speedCard()->moveTo(1.5);
  ASSERT_TRUE(until([&] { return lastRate() == 1.5; }));
  tapInForm(page->voiceRows().at(2)->cover());
  step(200);
  EXPECT_EQ(l.state.postData.voice_id, "c") << "a voice of speed \"x\" is still taken";
  EXPECT_EQ(l.state.postData.voice_speed, "1.5") << "and leaves the speed";
  EXPECT_EQ(page->speedCard()->valueLabel()->text(), "1.5x");
  EXPECT_TRUE(player->named("setSourceUrl").isEmpty()) << "nothing plays";

  // A sample plays at the speed from its own address.
  LogCapture logs;
  tapInForm(page->voiceRows().at(0)->cover());
  // Resuming comes after the address has been set, so once it is seen the address and the rate can
  // both be read.
  ASSERT_TRUE(until([&] { return !player->named("resume").isEmpty(); }));
  // The player gets the full address with its query, which the log line below must leave out.
  EXPECT_EQ(player->named("setSourceUrl").last().args.value("url").toString(), "https://cdn.example/a.wav?sign=secret");
  EXPECT_EQ(lastRate(), 1.2);
  EXPECT_EQ(l.state.postData.voice_speed, "1.2") << "a play tap picks the voice with its own speed";
  EXPECT_EQ(page->speedCard()->valueLabel()->text(), "1.2x");
  EXPECT_TRUE(logs.contains("OralRemake page setUrl start https://cdn.example//a.wav"));
  EXPECT_FALSE(logs.contains("secret")) << "logs without the query";
}

// Takes a synthesis from the dimmed button to the closed page. The name is given after the audio
// exists, so it goes out in a request of its own, confirmAudio, and comes back in the page's
// result.
TEST_F(VoicePagesTest, SynthesisReturnsTheNamedAudioAndPostsOnce) {
  auto* page = open<OralSystemPage>("/aiVideoOralSystem");
  ASSERT_NE(page, nullptr);
  OralSystemLogic& l = *page->logic();
  EXPECT_DOUBLE_EQ(page->submitButton()->shownOpacity(), 0.6) << "dimmed without a script";
  // Fifteen characters are exactly the default minimum, and the page's load has already selected a
  // voice, so the text alone lights the button.
  l.setScriptText(fifteen());
  EXPECT_DOUBLE_EQ(page->submitButton()->shownOpacity(), 1.0);
  tap(page->submitButton());
  tap(page->submitButton());
  ASSERT_TRUE(until([&] { return progressSheet() != nullptr; }));
  // Counted once the progress sheet is up, when both taps have long been handled.
  EXPECT_EQ(backend.requestCount("/tweetLipsVideo/submitTextToAudio"), 1u) << "a double tap posts once";
  ASSERT_TRUE(until([&] { return editSheet() != nullptr; }, 30000));
  step(400);
  editSheet()->nameField()->setText("开业口播");
  tap(editSheet()->saveButton());
  ASSERT_TRUE(until([&] { return results.size() == 1; }));
  const DubbingAudio audio = results.first().value<DubbingAudio>();
  EXPECT_EQ(audio.audio_name, "开业口播");
  EXPECT_EQ(backend.lastRequest("/tweetLipsVideo/confirmAudio")->bodyObject().value("audio_name").toString(), "开业口播");
}

// All rows use one page, so each also shows that the page can synthesize again after the ending
// before it.
TEST_F(VoicePagesTest, SynthesisEndingsOnTheSheet) {
  struct Row {
    const char* name;
    QString mark;
    bool sheet;        // the progress sheet opens
    QString failText;  // its failed view's description ("" when it never fails)
    QStringList toasts;
  };
  // A refusal that arrives within the wait is a toast and no sheet. Status 0 brings no message and
  // gets the general text; status 3 shows the job's own error.
  const Row rows[] = {
      {"a refusal within 600 ms opens no sheet", "[refuse]", false, "", {"文案含有不支持的内容"}},
      {"status 0 ends failed", "[zero]", true, "合成失败，请尝试重新合成。", {}},
      {"status 3 shows its error", "[fail]", true, "合成超时，请稍后再试", {}},
  };
  auto* page = open<OralSystemPage>("/aiVideoOralSystem");
  ASSERT_NE(page, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    toasts.clear();
    backend.clearRequests();
    page->logic()->setScriptText(fifteen() + row.mark);
    // Calls the handler directly instead of tapping, to hold its task: the task ends after the
    // progress sheet is gone, which marks the end of a row.
    Task<> tapped = page->onSynthesize();
    // The answer is in before fake time reaches the end of the 600 ms wait.
    ASSERT_TRUE(testsupport::waitAnswered(backend, "/tweetLipsVideo/submitTextToAudio", 1));
    if (!row.sheet) {
      ASSERT_TRUE(until([&] { return tapped.isDone(); }));
      EXPECT_EQ(progressSheet(), nullptr);
    } else {
      // Reads the sheet's result and not just its presence, since it opens in the running state
      // and fails later.
      ASSERT_TRUE(until([&] { return progressSheet() && progressSheet()->result().status == TaskStatus::failed; }, 30000));
      EXPECT_EQ(progressSheet()->descriptionText(), row.failText);
      progressSheet()->errorButton()->click();
      ASSERT_TRUE(until([&] { return tapped.isDone() && progressSheet() == nullptr; }));
    }
    EXPECT_EQ(toasts, row.toasts);
    // The text, mark included, is still in the post data, so the user can change it and try again.
    EXPECT_EQ(page->logic()->state.postData.audio_text, fifteen() + row.mark) << "the page stays as it was";
  }
}

// Uses a minimum of 20 and a maximum of 300, unlike the defaults, so the placeholder, the counter,
// the typing limit and the submit check each show that they follow the configuration.
TEST_F(VoicePagesTest, StockScriptFieldRulesAndVoicePicks) {
  backend.on("/tweetLipsVideo/systemDubbing", [](const Request&) {
    return Reply::ok(QJsonObject{{"config", QJsonObject{{"text_length", QJsonObject{{"min", 20}, {"max", 300}}},
                                                        {"placeholder", "至少 #MIN# 个字，最多 #MAX# 个字"}}}});
  });
  auto* page = open<OralSystemPage>("/aiVideoOralSystem");
  ASSERT_NE(page, nullptr);
  OralScriptSection* script = page->scriptSection();
  EXPECT_EQ(script->field()->placeholderText(), "至少 20 个字，最多 300 个字");
  EXPECT_EQ(script->counter()->text(), "0/300");

  type(script->field(), "第一行");
  // Sent as a real Return key, the one case that the text-only events of the typing helper do not
  // cover.
  QTest::keyClick(script->field(), Qt::Key_Return);
  type(script->field(), "第二行");
  EXPECT_EQ(script->field()->toPlainText(), "第一行第二行") << "a typed line break is dropped";
  QGuiApplication::clipboard()->setText("甲\n乙");
  // The paste replaces the six characters already typed; it does not add to them.
  tap(script->pasteButton());
  EXPECT_EQ(script->field()->toPlainText(), "甲\n乙") << "a pasted one is kept";
  page->logic()->setScriptText(QString(299, QChar(0x5B57)));
  // At 299 of 300 there is room for one of the three characters; the other two are dropped, so the
  // counter stops at 300.
  type(script->field(), "一二三");
  EXPECT_EQ(script->counter()->text(), "300/300") << "typing stops at the maximum";

  // A name tap moves the slider to the voice's own speed, frames it, plays nothing.
  OralVoiceRow* third = page->voiceRows().at(2);
  // Taps the text of the row and not its cover, which is the part that plays a sample.
  tapInForm(third->texts());
  ASSERT_TRUE(until([&] { return page->speedCard()->valueLabel()->text() == "1.2x"; }));
  // The slider counts in hundredths, so a speed of 1.2 stands at 120.
  EXPECT_EQ(page->speedCard()->slider()->value(), 120);
  EXPECT_EQ(page->logic()->state.postData.voice_speed, "1.2");
  EXPECT_TRUE(third->isSelected());
  EXPECT_EQ(third->frameColor(), kPrimaryColor);
  EXPECT_FALSE(page->voiceRows().at(0)->isSelected());
  EXPECT_TRUE(player->named("resume").isEmpty());
  // 19 against 20 characters on the create button.
  page->logic()->setScriptText(QString(19, QChar(0x5B57)));
  toasts.clear();
  tap(page->submitButton());
  // The toast is awaited before the request count is read, so the check has run and zero means
  // that it stopped the post.
  ASSERT_TRUE(until([&] { return !toasts.isEmpty(); }));
  EXPECT_EQ(toasts, QStringList{"配音文案至少 20 个字。"});
  EXPECT_EQ(backend.requestCount("/tweetLipsVideo/submitTextToAudio"), 0u);
  // One character more meets the minimum, and the same button now posts.
  page->logic()->setScriptText(QString(20, QChar(0x5B57)));
  tap(page->submitButton());
  ASSERT_TRUE(until([&] { return backend.requestCount("/tweetLipsVideo/submitTextToAudio") == 1; }));

  ASSERT_TRUE(until([&] { return progressSheet() != nullptr; }));
}


TEST_F(VoicePagesTest, AiWritingExamplesAndTheEmptyCloneList) {
  // Must be set before the page opens, as the voices are loaded then.
  backend.on("/tweetLipsVideo/getVoiceList", [](const Request&) { return Reply::ok(QJsonObject{{"voice", QJsonArray{}}}); });
  auto* page = open<OralRemakePage>("/aiVideoOralRemake");
  ASSERT_NE(page, nullptr);
  // An empty list is not a missing one: the section stays and shows its empty view, which takes
  // the place of the clone link.
  EXPECT_TRUE(page->voiceSection()->isVisible());
  EXPECT_TRUE(page->emptyView()->isVisible()) << "no cloned voice yet";
  EXPECT_FALSE(page->cloneLink()->isVisible());
  OralScriptSection* script = page->scriptSection();

  // An example chip puts its text in a moment after the tap.
  ASSERT_EQ(script->chips().size(), 3);
  tap(script->chips().at(1));
  ASSERT_TRUE(until([&] { return !script->field()->toPlainText().isEmpty(); }));
  EXPECT_TRUE(script->field()->toPlainText().startsWith("这款保温杯"));

  // AI writing asks for the modules first when the list is empty, then takes the sheet's text.
  page->logic()->state.moduleList.clear();
  backend.clearRequests();
  // Starts at -1, so a factory that was never called can be told from one given an empty list. The
  // shared pointer keeps the number alive for the factory, which is registered outside this test.
  auto modules = std::make_shared<int>(-1);
  setPromptSwitchPageFactory([modules](const QList<ModuleInfo>& list) -> QWidget* {
    *modules = int(list.size());
    auto* b = new QPushButton("take");
    b->setObjectName("fake_switch_page");
    // Closes the sheet with a map; its ai_prompt entry is what the script field takes over.
    QObject::connect(b, &QPushButton::clicked, b, [b] { MiSheet::close(b, QVariantMap{{"ai_prompt", "AI写好的口播稿"}}); });
    return b;
  });
  tap(script->aiLink());
  ASSERT_TRUE(until([&] { return find("fake_switch_page") != nullptr; }));
  // The list was emptied above, so opening the writing sheet has to fetch it, and once is enough.
  EXPECT_EQ(backend.requestCount("/tweet/toolModule"), 1u);
  EXPECT_EQ(*modules, 2) << "the talking-head writing modules";
  step(400);
  static_cast<QPushButton*>(find("fake_switch_page"))->click();
  ASSERT_TRUE(until([&] { return script->field()->toPlainText() == "AI写好的口播稿"; }));
  // Text from the writing sheet is stored under the clone source like typed text.
  EXPECT_EQ(loadLastOralScript("lips_video", DubbingType::clone), "AI写好的口播稿");
  // Two letters and six Chinese characters make 8, against the default maximum of 500.
  EXPECT_EQ(script->counter()->text(), "8/500");
}


// Holds the answer back with a gate, so fake time can be moved to just before and just after the
// indicator's delay while the question is still open.
TEST_F(VoicePagesTest, TipsAskOnceAndShowTheIndicatorOnlyAfterHalfASecond) {
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/tweetLipsVideo/checkAllowCloneVoice", [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"allow", 1}, {"text", QJsonArray{"甲", "乙", "丙"}}});
    r.gate = gate;
    return r;
  });
  auto* page = open<OralRemakePage>("/aiVideoOralRemake");
  ASSERT_NE(page, nullptr);
  tap(page->cloneLink());
  ASSERT_TRUE(until([&] { return shown<CloneTipsSheet>() != nullptr; }));
  step(400);
  CloneTipsSheet* tips = shown<CloneTipsSheet>();
  // Opening the page may already have shown an indicator, so the counts below are relative to this
  // one.
  const int before = loadingShown;
  // Both clicks come before the loop turns again, so the second meets a question that has not been
  // answered.
  tips->continueButton()->click();
  tips->continueButton()->click();
  // Fake time stands while the question travels, so the delay is measured from the tap.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/tweetLipsVideo/checkAllowCloneVoice") == 1; }));
  // Stops 100 ms short of the delay; the next 200 ms end 100 ms past it, so the indicator has to
  // appear between the two checks.
  step(CloneTipsSheet::kLoadingDelayMs - 100);
  EXPECT_EQ(loadingShown, before) << "no indicator for a quick answer";
  step(200);
  EXPECT_EQ(loadingShown, before + 1);
  gate->open();
  ASSERT_TRUE(until([&] { return recordSheet() != nullptr; }));
  // Each indicator shown must also have gone, so the recording sheet is not left under a loading
  // overlay.
  EXPECT_TRUE(until([&] { return loadingGone == loadingShown; }));
  EXPECT_EQ(backend.requestCount("/tweetLipsVideo/checkAllowCloneVoice"), 1u) << "a second tap while asking sends nothing";
  // Closing the recording sheet without a take sends no clone and still reloads the voices.
  const size_t lists = backend.requestCount("/tweetLipsVideo/getVoiceList");
  step(400);
  tap(recordSheet()->closeButton());
  // The reload is the sign that the close has been dealt with, so the zero clone submissions below
  // are counted late enough to mean something.
  ASSERT_TRUE(until([&] { return backend.requestCount("/tweetLipsVideo/getVoiceList") == lists + 1; }));
  EXPECT_EQ(backend.requestCount("/tweetLipsVideo/submitCloneVoice"), 0u);
}

}  // namespace
