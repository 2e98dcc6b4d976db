// The music, voice and interval sheets with a recording stand-in for the audio player plugin:
// what a row tap, the play control and the slider do to the player and to the caller's own
// entries, the opening values, the close step, and the interval sheet's confirm and cancel.

#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <algorithm>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/features/storyboard/image_switch_sheet.h"
#include "app/features/storyboard/sheet_parts.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/media/audio_player_client.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/pump.h"

namespace {

// Drives the selection sheets without sound: the fake plugin records each call the player makes,
// can hold back the answer to a source load, and sends state changes when told to. The tests start
// a sheet's task, wait for it or pump events until a state arrives, then compare the recorded
// calls and the caller's entries. Entries are shared pointers, so a sheet's writes to a volume or
// speed show directly in the test's own object. Clearing the recorded calls before a step limits
// the checks after it to that step.
BgmOptionPtr music(const QString& id, const QString& url, const QString& volume = QString()) {
  auto m = std::make_shared<BgmOption>();
  m->bgm_id = id;
  m->bgm_name = id;
  m->bgm_url = url;
  m->bgm_volumex = volume;
  return m;
}

CommentatorOptionPtr voice(const QString& id, const QString& speed) {
  auto v = std::make_shared<CommentatorOption>();
  v->commentator_id = id;
  v->voice_url = QStringLiteral("http://127.0.0.1/voice/%1.wav").arg(id);
  v->voice_speed = speed;
  return v;
}

// The fake plugin belongs to the fixture and the sheets are locals of the test bodies, so each
// sheet is gone before the plugin it talks to.
class SheetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    Units::setScale(0.5);
  }
  // Leaves out the calls that set a player up, so what remains is what the user's action caused.
  QStringList methods() const {
    QStringList out;
    for (const auto& c : audio.calls)
      if (c.method != QLatin1String("create") && !c.method.startsWith(QLatin1String("setReleaseMode")))
        out << c.method;
    return out;
  }
  double lastArg(const QString& method, const char* key) const {
    const auto calls = audio.named(method);
    // -1 stands for a method that was not called. No volume or rate expected here is negative, so
    // it cannot pass for a real value.
    return calls.isEmpty() ? -1 : calls.last().args.value(key).toDouble();
  }
  std::unique_ptr<FakeClock> clock;
  FakeAudioPlugin audio;
};

}  // namespace

TEST_F(SheetsTest, MusicRowTapSelectsAndThePlayControlLoadsPlaysPausesAndResumes) {
  const auto a = music("a", "http://127.0.0.1/a.wav");
  const auto b = music("b", "http://127.0.0.1/b.wav", "1.4");
  const auto silent = music("c", "");
  SheetSelectBgmList sheet({a, b, silent}, a, {});
  EXPECT_EQ(a->bgm_volumex, "1") << "the caller's entry gets its empty volume";
  EXPECT_EQ(sheet.previewId(), "");
  EXPECT_TRUE(audio.named("setSourceUrl").isEmpty());

  audio.calls.clear();
  waitFor(sheet.selectItem(b));
  EXPECT_EQ(sheet.current(), b);
  EXPECT_EQ(sheet.previewId(), "b");
  EXPECT_DOUBLE_EQ(sheet.sliderValue(), 1.4);
  EXPECT_TRUE(methods().contains("stop"));
  EXPECT_DOUBLE_EQ(lastArg("setVolume", "volume"), 1.4);
  EXPECT_TRUE(audio.named("setSourceUrl").isEmpty() && audio.named("resume").isEmpty()) << "nothing plays";

  // With the answer held back, the task stays suspended in the middle of its load. That is why it
  // is started without waiting, and why the loading state can be seen at all.
  audio.holdSources = true;
  Task<> play = sheet.previewSelected();
  ASSERT_TRUE(pumpUntil([&] { return !audio.heldSources.isEmpty(); }));
  EXPECT_TRUE(sheet.isLoading()) << "the spinner shows while the source loads";
  audio.heldSources.takeFirst()(tavrin::ChannelReply::success());
  waitFor(std::move(play));
  EXPECT_FALSE(sheet.isLoading());
  // The playing state is waited for separately, since the end of the task does not promise that
  // the state change has been delivered.
  ASSERT_TRUE(pumpUntil([&] { return sheet.isPlaying(); }));
  EXPECT_EQ(audio.named("setSourceUrl").last().args.value("url").toString(), b->bgm_url);

  audio.holdSources = false;
  audio.calls.clear();
  waitFor(sheet.previewSelected());
  EXPECT_EQ(audio.named("pause").size(), 1);
  // The pause call alone is not taken as proof of the state; the plugin's event is what makes the
  // sheet leave playing. The next tap then resumes instead of pausing again.
  audio.sendState(sheet.player().playerId(), "paused");
  ASSERT_TRUE(pumpUntil([&] { return !sheet.isPlaying(); }));
  waitFor(sheet.previewSelected());
  EXPECT_EQ(audio.named("resume").size(), 1);
  // The calls were last cleared before the pause, so this covers both the pause and the resume.
  EXPECT_TRUE(audio.named("setSourceUrl").isEmpty()) << "resumed without reloading";

  audio.calls.clear();
  // An entry without a sound address can still be chosen, and choosing it stops the sound of the
  // row before.
  waitFor(sheet.selectItem(silent));
  EXPECT_EQ(sheet.current(), silent);
  EXPECT_EQ(sheet.previewId(), "c");
  EXPECT_TRUE(methods().contains("stop"));
}

TEST_F(SheetsTest, ASoundThatCannotLoadLeavesTheRowPlayable) {
  const auto a = music("a", "http://127.0.0.1/missing.wav");
  SheetSelectBgmList sheet({a}, a, {});
  audio.holdSources = true;
  Task<> play = sheet.previewSelected();
  ASSERT_TRUE(pumpUntil([&] { return !audio.heldSources.isEmpty(); }));
  // A failed load has to end the task and clear the loading state, just as a successful one does.
  // Otherwise the row would keep its spinner and waitFor would not return.
  audio.heldSources.takeFirst()(tavrin::ChannelReply::error("AudioError", "not found"));
  waitFor(std::move(play));
  EXPECT_FALSE(sheet.isLoading());
  EXPECT_FALSE(sheet.isPlaying());

  audio.holdSources = false;
  audio.calls.clear();
  waitFor(sheet.previewSelected());
  EXPECT_EQ(audio.named("setSourceUrl").size(), 1) << "the next tap loads again";
  ASSERT_TRUE(pumpUntil([&] { return sheet.isPlaying(); }));
}

TEST_F(SheetsTest, SliderWritesOneDecimalPausesAndSendsTheNumber) {
  const auto a = music("a", "http://127.0.0.1/a.wav", "0.8");
  SheetSelectBgmList sheet({a}, a, {});
  audio.calls.clear();
  waitFor(sheet.changeLevel(1.27));
  // The entry keeps the rounded text while the player gets the exact number: 1.27 is stored as
  // "1.3" but sent as 1.27.
  EXPECT_EQ(a->bgm_volumex, "1.3");
  EXPECT_EQ(audio.named("pause").size(), 1);
  EXPECT_DOUBLE_EQ(lastArg("setVolume", "volume"), 1.27);

  const auto fast = voice("v1", "1.0");
  const auto plain = voice("v2", "");
  SheetSelectSpeakerList voices({fast, plain}, fast, {});
  waitFor(voices.changeLevel(1.5));
  EXPECT_EQ(fast->voice_speed, "1.5");
  EXPECT_DOUBLE_EQ(lastArg("setPlaybackRate", "playbackRate"), 1.5);
  // Moving to a voice without a speed must send 1.0, or the player would go on at the 1.5 of the
  // voice before. Unlike the music sheet, which fills in an empty volume, this one leaves the
  // entry as it was.
  waitFor(voices.selectItem(plain));
  EXPECT_DOUBLE_EQ(lastArg("setPlaybackRate", "playbackRate"), 1.0) << "an empty speed counts 1";
  EXPECT_EQ(plain->voice_speed, "") << "the voice entry keeps its empty speed";
}

TEST_F(SheetsTest, VoiceSheetReloadsAStoppedSample) {
  const auto v = voice("v1", "1.0");
  SheetSelectSpeakerList sheet({v}, v, {});
  waitFor(sheet.playRow(v));
  ASSERT_TRUE(pumpUntil([&] { return sheet.isPlaying(); }));
  // A stopped sound differs from a paused one: a paused one only resumes, while here the source is
  // set again before the resume.
  audio.sendState(sheet.player().playerId(), "stopped");
  ASSERT_TRUE(pumpUntil([&] { return !sheet.isPlaying(); }));
  audio.calls.clear();
  waitFor(sheet.previewSelected());
  EXPECT_EQ(audio.named("setSourceUrl").size(), 1) << "a stopped voice loads again";
  EXPECT_EQ(audio.named("resume").size(), 1);
}

TEST_F(SheetsTest, ClosingWhilePlayingStopsAndReleasesAndLaterEventsRedrawNothing) {
  const auto a = music("a", "http://127.0.0.1/a.wav");
  SheetSelectBgmList sheet({a}, a, {});
  waitFor(sheet.playRow(a));
  ASSERT_TRUE(pumpUntil([&] { return sheet.isPlaying(); }));
  audio.calls.clear();
  sheet.dispose();
  // The release comes some time after dispose returns, so events are pumped until it is recorded.
  ASSERT_TRUE(pumpUntil([&] { return !audio.named("release").isEmpty(); }));
  EXPECT_TRUE(methods().contains("stop"));
  // Counted only after the release, so that redraws caused by the closing itself are not mistaken
  // for the effect of the late event.
  const int redraws = sheet.redraws();
  // A state change that still reaches the sheet after its close.
  sheet.player().state().forceSet(PlayerState::playing);
  EXPECT_EQ(sheet.redraws(), redraws);
}

TEST_F(SheetsTest, ConfirmReturnsTheSameObjectAndCancelReturnsNothing) {
  const auto a = music("a", "http://127.0.0.1/a.wav", "1");
  const auto outside = music("z", "http://127.0.0.1/z.wav", "1");
  BgmOptionPtr confirmed;
  int calls = 0;
  {
    SheetSelectBgmList sheet({a}, outside, [&](const BgmOptionPtr& e) {
      confirmed = e;
      ++calls;
    });
    sheet.confirm();
    // A second confirm, as from a double tap, must not call back again. The block then destroys
    // the sheet, so the count also shows that destruction calls nothing.
    sheet.confirm();
  }
  // Comparing shared pointers compares identity, so this asks for the very same object and not an
  // equal copy.
  EXPECT_EQ(confirmed, outside) << "an entry not offered is still what confirm returns";
  EXPECT_EQ(calls, 1);
  {
    SheetSelectBgmList sheet({a}, a, [&](const BgmOptionPtr&) { ++calls; });
    waitFor(sheet.changeLevel(0.6));
    sheet.cancel();
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(a->bgm_volumex, "0.6") << "the moved slider's entry keeps its value";
}

TEST_F(SheetsTest, OpeningLevelsAndTexts) {
  struct Level {
    const char* text;
    double slider;
    const char* after;
  };
  // A level outside the slider's range moves only the handle: "2" shows as 1.5 and the entry still
  // says "2". Just the empty text is replaced, by "1"; a text that is no number shows as 1.0 and
  // stays.
  for (const Level& c : {Level{"2", 1.5, "2"}, Level{"0.3", 0.5, "0.3"}, Level{"", 1.0, "1"}, Level{"x", 1.0, "x"}}) {
    const auto m = music("a", "http://127.0.0.1/a.wav", c.text);
    SheetSelectBgmList sheet({m}, m, {});
    EXPECT_DOUBLE_EQ(sheet.sliderValue(), c.slider) << c.text;
    EXPECT_EQ(m->bgm_volumex, c.after) << c.text;
  }
  const auto slow = voice("v", "0.5");
  SheetSelectSpeakerList voices({slow}, slow, {});
  EXPECT_DOUBLE_EQ(voices.sliderValue(), 0.6);

  struct Duration {
    const char* seconds;
    const char* shown;
  };
  // Hours appear only from 3600 seconds on: 3725 is 1 hour, 2 minutes and 5 seconds. Fractions are
  // cut, and a text that is no number gives an empty one.
  for (const Duration& d : {Duration{"59", "00:59"}, Duration{"3600", "01:00:00"}, Duration{"3725", "01:02:05"},
                            Duration{"12.5", "00:12"}, Duration{"x", ""}, Duration{"", ""}})
    EXPECT_EQ(bgmDurationText(d.seconds), d.shown) << d.seconds;
  // Halves go up. 1.15 is the telling case: its nearest double lies slightly below 1.15, so plain
  // formatting to one decimal would give 1.1.
  for (auto [v, t] : {std::pair{1.25, "1.3"}, {1.27, "1.3"}, {0.6, "0.6"}, {1.0, "1.0"}, {1.15, "1.2"}})
    EXPECT_EQ(oneDecimalText(v), t) << v;
}

TEST_F(SheetsTest, IntervalSheetConfirmsItsChoiceAndCancelLeavesThePage) {
  int confirmed = -1;
  {
    // 4 is not among the offered values, yet it stays the current choice, and confirming without a
    // tap returns it.
    ImageSwitchSheet sheet({3, 5, 8}, 4, [&](int s) { confirmed = s; });
    const QList<QAbstractButton*> tiles = sheet.tiles();
    EXPECT_TRUE(std::none_of(tiles.begin(), tiles.end(), [](QAbstractButton* t) { return t->isChecked(); }))
        << "a choice not offered marks no tile";
    sheet.confirm();
  }
  EXPECT_EQ(confirmed, 4);
  {
    ImageSwitchSheet sheet({3, 5, 8}, 3, [&](int s) { confirmed = s; });
    // The tiles follow the order of the offered values, so index 2 is the 8.
    sheet.tiles().at(2)->click();
    EXPECT_EQ(sheet.current(), 8);
    EXPECT_TRUE(sheet.tiles().at(2)->isChecked());
    sheet.choose(5);
    sheet.cancel();
  }
  EXPECT_EQ(confirmed, 4) << "cancel calls nothing back";
}
