/*
 * Shows the sheet where a dubbing audio is played, named and saved, and drives it through taps
 * while a fake audio plugin records the player calls. A test fills a DubbingAudio and passes it to
 * open(), which shares it with the sheet and keeps the sheet's task in `result`. Taps then lead to
 * recorded plugin calls, changed sheet state or a finished task, and the test reads those. Tests
 * that go through several cases call close() before the next open(), because open() overwrites the
 * fixture's audio, sheet and result.
 */
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "app/features/talking_head/audio_edit_sheet.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/media/audio_player_client.h"
#include "app/media/temp_folder.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "tests/backend/draw_studio.h"
#include "tests/backend/local_backend.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/talking_head/sheet_fixture.h"

namespace {

class EditSheetTest : public SheetFixture {
 protected:
  // With `withFile` false the sheet gets no file label, and so builds no name field. An empty
  // `save` is replaced by one that answers true, so a tap on the save button ends the sheet. The
  // step at the end gives the sheet time to appear before it is tapped.
  AudioEditSheet* open(DubbingAudio a, bool withFile = true, AudioEditSheet::Save save = {}) {
    audio = std::make_shared<DubbingAudio>(std::move(a));
    AudioEditTexts texts{"请试听", withFile ? std::optional<QString>("音频文件名") : std::nullopt, "保存", "重新录音"};
    if (!save) save = [](std::shared_ptr<DubbingAudio>) -> Task<bool> { co_return true; };
    sheet = new AudioEditSheet(audio, texts, std::move(save));
    result = showAudioEditSheet(sheet, QStringLiteral("录音完成"));
    step(400);
    return sheet;
  }
  // A sheet that already has its result is on its way out, so it is cancelled only while the task
  // is open. The step lets it leave before another one is shown.
  void close() {
    if (!result.isDone()) sheet->cancel();
    step(400);
  }
  // Whether `w` looks different some frames later.
  bool changesOverFrames(QWidget* w) {
    // Two pictures of the widget are compared pixel for pixel, so this notices movement of any
    // kind, not just a turning mark.
    const QImage before = w->grab().toImage();
    step(300);
    return w->grab().toImage() != before;
  }
  // Puts a file of four bytes into the app's temporary folder. That is no playable audio, but
  // these tests look at which path reaches the player. The QFile closes on return, which writes
  // the bytes out.
  QString takeFile(const QString& name) {
    QDir().mkpath(appTempDir());
    const QString path = QDir(appTempDir()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    return path;
  }

  FakeAudioPlugin plugin;
  // The same object the sheet edits, so a name typed there can be read here before anything is
  // saved.
  std::shared_ptr<DubbingAudio> audio;
  // Set by open() and never deleted here; tests stop using it once its sheet has closed.
  AudioEditSheet* sheet = nullptr;
  // Ends with the audio after an accepted save and with an empty optional after a cancel.
  Task<std::optional<DubbingAudio>> result;
};

TEST_F(EditSheetTest, PlaysOnlyWhatItMay) {
  const QString take = takeFile("take.wav");
  const QString outside = dir.filePath("elsewhere.wav");
  struct Case {
    const char* name;
    QString path, url;
    AudioEditSource::Kind kind;
    QString played;
  };
  // An audio may carry a path, an address or both. The path counts only inside the temporary
  // folder, otherwise the address is tried, and it must be http or https. The climbing path starts
  // with the folder's own text, so comparing beginnings without resolving ".." would let it
  // through.
  const Case cases[] = {
      {"a take in the temporary folder wins", take, "https://cdn.example/a.wav", AudioEditSource::file, take},
      {"a path elsewhere never plays", outside, "", AudioEditSource::none, ""},
      {"a path elsewhere gives way to the address", outside, "https://cdn.example/a.wav", AudioEditSource::url,
       "https://cdn.example/a.wav"},
      {"a climb out of the folder never plays", appTempDir() + "/../elsewhere.wav", "", AudioEditSource::none, ""},
      {"a file address is no address", "", "file:///etc/passwd", AudioEditSource::none, ""},
      {"an http address", "", "http://cdn.example/a.wav", AudioEditSource::url, "http://cdn.example/a.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DubbingAudio a;
    a.audio_path = c.path;
    a.audio_url = c.url;
    a.audio_duration = "5";
    EXPECT_EQ(audioEditSource(a).kind, c.kind);
    // The plugin lives through the whole loop, so its calls are cleared to make the counts below
    // belong to one case.
    plugin.calls.clear();
    open(a);
    tap(sheet->cover());
    step(100);
    const QList<FakeAudioPlugin::Call> set = plugin.named("setSourceUrl");
    // With nothing to play, a tap must send no command and must not leave the sheet in its loading
    // state.
    if (c.played.isEmpty()) {
      EXPECT_TRUE(set.isEmpty());
      EXPECT_TRUE(plugin.named("resume").isEmpty());
      EXPECT_FALSE(sheet->isLoading());
    } else {
      ASSERT_EQ(set.size(), 1);
      EXPECT_EQ(set[0].args.value("url").toString(), c.played);
      EXPECT_EQ(plugin.named("resume").size(), 1);
      EXPECT_TRUE(sheet->isPlaying());
    }
    close();
  }
}

TEST_F(EditSheetTest, ADurationThatIsNoNumberIsAskedOfThePlayer) {
  struct Case {
    const char* duration;
    std::optional<qint64> playerKnows;
    qint64 atOpen, afterPlay;
  };
  // "abc" opens as 0, and the first play asks the player: 7000 is taken over, while no answer
  // falls back to 1000. "12.9" is cut to whole seconds, 12000, and stays so although the player
  // would say 99000.
  const Case cases[] = {
      {"abc", 7000, 0, 7000},
      {"abc", std::nullopt, 0, 1000},
      {"12.9", 99000, 12000, 12000},  // a known length is not asked for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    plugin.calls.clear();
    plugin.duration = c.playerKnows;
    DubbingAudio a;
    a.audio_url = "https://cdn.example/a.wav";
    a.audio_duration = c.duration;
    open(a);
    EXPECT_EQ(sheet->durationMs(), c.atOpen);
    tap(sheet->cover());
    step(100);
    EXPECT_EQ(sheet->durationMs(), c.afterPlay);
    EXPECT_EQ(plugin.named("getDuration").size(), c.atOpen == 0 ? 1 : 0);
    close();
  }
}

TEST_F(EditSheetTest, TapsPauseAndPlayAgainFromTheSource) {
  DubbingAudio a;
  a.audio_url = "https://cdn.example/a.wav";
  a.audio_duration = "5";
  open(a);
  tap(sheet->cover());
  step(100);
  ASSERT_TRUE(sheet->isPlaying());
  tap(sheet->cover());
  step(100);
  EXPECT_EQ(plugin.named("pause").size(), 1);
  // The fake's state change is sent by hand, under the id of the sheet's own player so that it
  // arrives there.
  plugin.sendState(sheet->player()->playerId(), "paused");
  step(50);
  EXPECT_FALSE(sheet->isPlaying());
  tap(sheet->cover());
  step(100);
  // Playing after a pause sets the source again rather than resuming the old one, hence two calls.
  EXPECT_EQ(plugin.named("setSourceUrl").size(), 2);
  // Cancel while playing stops the player and closes without a result.
  ASSERT_TRUE(sheet->isPlaying());
  tap(sheet->cancelButton());
  ASSERT_TRUE(result.isDone());
  EXPECT_FALSE(result.result());
  EXPECT_GE(plugin.named("stop").size(), 1);
  step(400);
}

// While the source loads a mark turns over the cover (taps wait); once it has, the mark is
// gone and nothing turns.
TEST_F(EditSheetTest, TheLoadingMarkTurnsWhileTheSourceLoads) {
  // The plugin now keeps back its answer to the source call, so the loading state lasts until the
  // test gives the answer itself.
  plugin.holdSources = true;
  DubbingAudio a;
  a.audio_url = "https://cdn.example/a.wav";
  a.audio_duration = "5";
  open(a);
  EXPECT_FALSE(sheet->loadingMark());
  tap(sheet->cover());
  ASSERT_TRUE(stepUntil([&] { return !plugin.heldSources.isEmpty(); }));
  ASSERT_TRUE(sheet->loadingMark());
  EXPECT_TRUE(sheet->loadingMark()->isVisible());
  EXPECT_TRUE(changesOverFrames(sheet->cover())) << "the mark turns";
  tap(sheet->cover());  // ignored while loading
  step(50);
  EXPECT_EQ(plugin.named("setSourceUrl").size(), 1);

  // Answers the held call with success, which takes the sheet from loading to playing.
  plugin.heldSources.takeFirst()(tavrin::ChannelReply::success());
  ASSERT_TRUE(stepUntil([&] { return sheet->isPlaying(); }));
  EXPECT_FALSE(sheet->loadingMark());
  EXPECT_FALSE(find("audio_cover_loading"));
  EXPECT_FALSE(changesOverFrames(sheet->cover())) << "nothing turns once loaded";
  close();
}

// The voice's picture shows a turning mark until it has come.
TEST_F(EditSheetTest, TheCoverPictureTurnsAMarkUntilItHasLoaded) {
  localbackend::LocalBackend backend;
  ASSERT_TRUE(backend.start()) << backend.lastError();
  auto gate = std::make_shared<localbackend::Gate>();
  localbackend::Reply held = localbackend::Reply::raw(localbackend::DrawStudio::drawPng("voice", 140, 140), "image/png");
  // The reply waits at this gate, so the picture can be examined after its request has arrived but
  // before any bytes come.
  held.gate = gate;
  backend.on("/voices/v1.png", [held](const localbackend::Request&) { return held; });
  DubbingAudio a;
  a.voice_avatar = QString::fromStdString(backend.baseUrl()) + "voices/v1.png?sign=s";
  a.audio_duration = "5";
  open(a);
  PictureView* picture = sheet->coverPicture();
  ASSERT_TRUE(picture);
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/voices/v1.png") == 1; }));
  EXPECT_TRUE(picture->state() == PictureState::loading);
  EXPECT_TRUE(changesOverFrames(sheet->cover())) << "the mark turns";
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return picture->state() == PictureState::loaded; }));
  step(50);
  EXPECT_FALSE(changesOverFrames(sheet->cover())) << "the mark has gone";
  close();
  backend.stop();
}

TEST_F(EditSheetTest, SaveClosesOnlyWhenTheCallbackSaysSo) {
  // The callback reads this at each tap, so the same sheet is refused at first and accepted once
  // it is true.
  bool answer = false;
  int saves = 0;
  DubbingAudio a;
  a.audio_name = "录音配音_202612171200";
  open(a, true, [&](std::shared_ptr<DubbingAudio> got) -> Task<bool> {
    ++saves;
    EXPECT_EQ(got.get(), audio.get());
    co_return answer;
  });
  // The name has 17 characters, so the counter reads "17/20".
  EXPECT_EQ(sheet->counter()->text(), QString("%1/20").arg(a.audio_name.size()));
  sheet->nameField()->selectAll();
  sheet->nameField()->insert("我的声音");
  tap(sheet->saveButton());
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(result.isDone());
  answer = true;
  tap(sheet->saveButton());
  ASSERT_TRUE(result.isDone());
  ASSERT_TRUE(result.result());
  EXPECT_EQ(result.result()->audio_name, "我的声音");
  EXPECT_EQ(audio->audio_name, "我的声音");
  step(400);
}

TEST_F(EditSheetTest, TheNameIsOneLineOfTwentyAtMost) {
  struct Case {
    const char* name;
    QString typed;
    QString kept;
  };
  // Line breaks vanish without leaving a space, and 25 characters are cut to the first 20.
  const Case cases[] = {
      {"pasted line breaks", "第一行\n第二行\r\n三", "第一行第二行三"},
      {"25 characters", QString(25, QChar('a')), QString(20, QChar('a'))},
      {"an empty name", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(DubbingAudio{});
    sheet->nameField()->selectAll();
    sheet->nameField()->insert(c.typed);
    if (c.typed.isEmpty()) sheet->nameField()->clear();
    EXPECT_EQ(sheet->nameField()->text(), c.kept);
    // The name follows the field at once, without a save.
    EXPECT_EQ(audio->audio_name, c.kept);
    EXPECT_EQ(sheet->counter()->text(), QString("%1/20").arg(c.kept.size()));
    close();
  }
}

TEST_F(EditSheetTest, WithoutAFileLabelThereIsNoField) {
  DubbingAudio a;
  a.audio_name = "复刻样本";
  open(a, false);
  EXPECT_EQ(sheet->nameField(), nullptr);
  EXPECT_FALSE(find("name_field"));
  // With no field to write the name, the save must hand it back unchanged.
  tap(sheet->saveButton());
  ASSERT_TRUE(result.isDone());
  ASSERT_TRUE(result.result());
  EXPECT_EQ(result.result()->audio_name, "复刻样本");
  step(400);
}

}  // namespace
