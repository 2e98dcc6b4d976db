// The audio progress bar under its player scope: pushed positions, the drag and its seek,
// a seek that fails or never answers, no player, and the position read on a rebuild.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/clock.h"
#include "app/media/audio_player_client.h"
#include "app/widgets/media/audio_progress_bar.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/pump.h"

namespace {

struct BarUnderScope {
  explicit BarUnderScope(std::shared_ptr<AudioPlayer> player, qint64 durationMs) {
    bar = new AudioProgressBar();
    scope = std::make_unique<AudioPlayerScope>(bar);
    scope->setDurationMs(durationMs);
    scope->setPlayer(std::move(player));
  }
  AudioProgressBar* bar;
  std::unique_ptr<AudioPlayerScope> scope;
};

TEST(AudioProgressBar, PushedPositions) {
  struct Row {
    const char* name;
    qint64 position, length, scopeDuration;
    double percentage;
    const char* positionText;
    const char* durationText;
  };
  const Row rows[] = {
      {"a quarter", 30000, 120000, 120000, 25, "00:30", "02:00"},
      {"past the end", 150000, 120000, 120000, 100, "02:00", "02:00"},
      {"length 0 at the start", 0, 0, 120000, 0, "00:00", "02:00"},
      {"length 0 counts as 1 ms", 5, 0, 120000, 100, "02:00", "02:00"},
      {"past an hour the minutes go on", 3725000, 3725000, 3725000, 100, "62:05", "62:05"},
      {"no length in the scope", 30000, 120000, 0, 25, "", "00:00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BarUnderScope s(nullptr, row.scopeDuration);
    s.bar->updateProgress(row.position, row.length);
    EXPECT_DOUBLE_EQ(s.bar->percentage(), row.percentage);
    EXPECT_EQ(s.bar->positionText(), QString::fromLatin1(row.positionText));
    EXPECT_EQ(s.bar->durationText(), QString::fromLatin1(row.durationText));
  }
}

TEST(AudioProgressBar, DragSeeksOnReleaseAndIgnoresPushesMeanwhile) {
  FakeClock clock;
  FakeAudioPlugin plugin;
  auto player = std::make_shared<AudioPlayer>();
  BarUnderScope s(player, 200000);
  s.bar->updateProgress(10000, 200000);

  s.bar->dragStart();
  s.bar->dragMove(50);
  EXPECT_EQ(s.bar->positionText(), "01:40");
  s.bar->updateProgress(20000, 200000);
  EXPECT_DOUBLE_EQ(s.bar->percentage(), 50) << "a push while dragging moved the slider";
  s.bar->dragEnd();
  ASSERT_TRUE(pumpUntil([&] { return !plugin.named("seek").isEmpty() && !s.bar->isDragging(); }));
  EXPECT_EQ(plugin.named("seek").last().args.value("position").toLongLong(), 100000);
  s.bar->updateProgress(150000, 200000);
  EXPECT_DOUBLE_EQ(s.bar->percentage(), 75) << "pushes move the slider again after the seek";
}

TEST(AudioProgressBar, ASeekThatFailsOrNeverAnswersLetsGo) {
  FakeClock clock;
  FakeAudioPlugin plugin;
  auto player = std::make_shared<AudioPlayer>();
  BarUnderScope s(player, 200000);

  // Refused by the plugin.
  tavrin::ChannelRegistry::instance().setMethodHandler(
      "audioplayers", [](const QString&, const QVariant&, tavrin::MethodResult result) {
        result(tavrin::ChannelReply::error("AudioError", "seek failed"));
      });
  s.bar->dragStart();
  s.bar->dragMove(30);
  s.bar->dragEnd();
  EXPECT_TRUE(pumpUntil([&] { return !s.bar->isDragging(); })) << "a failed seek held the slider";

  // Never answered: the clock lets go after a second.
  std::vector<tavrin::MethodResult> held;
  tavrin::ChannelRegistry::instance().setMethodHandler(
      "audioplayers", [&held](const QString& method, const QVariant&, tavrin::MethodResult result) {
        if (method == "seek") held.push_back(std::move(result));
        else result(tavrin::ChannelReply::success());
      });
  s.bar->dragStart();
  s.bar->dragMove(60);
  s.bar->dragEnd();
  ASSERT_TRUE(pumpUntil([&] { return !held.empty(); }));
  clock.advance(AudioProgressBar::kSeekAnswerMs - 1);
  EXPECT_TRUE(s.bar->isDragging());
  clock.advance(1);
  EXPECT_FALSE(s.bar->isDragging()) << "an unanswered seek held the slider for good";
  for (auto& r : held) r(tavrin::ChannelReply::success());
}

TEST(AudioProgressBar, WithoutAPlayerTheSliderStays) {
  BarUnderScope s(nullptr, 200000);
  s.bar->updateProgress(50000, 200000);
  s.bar->dragStart();
  s.bar->dragMove(80);
  s.bar->dragEnd();
  EXPECT_FALSE(s.bar->isDragging());
  EXPECT_DOUBLE_EQ(s.bar->percentage(), 25);

  // A bar outside any scope shows pushes without a length and never seeks.
  AudioProgressBar loose;
  EXPECT_EQ(findMusicPlayer(&loose), nullptr);
  loose.dragStart();
  EXPECT_FALSE(loose.isDragging());
}

TEST(AudioProgressBar, ARebuildReadsThePlayersPosition) {
  FakeClock clock;
  FakeAudioPlugin plugin;
  plugin.position = 30000;
  BarUnderScope s(nullptr, 120000);
  s.scope->setPlayer(std::make_shared<AudioPlayer>());
  ASSERT_TRUE(pumpUntil([&] { return s.bar->positionText() == "00:30"; }));
  EXPECT_DOUBLE_EQ(s.bar->percentage(), 25);
}

// The scope's content holds other widgets beside its bar (a card's cover, its texts): a new
// player refreshes the bar alone and leaves them as they are.
TEST(AudioProgressBar, TheScopeRefreshesOnlyItsBars) {
  FakeClock clock;
  FakeAudioPlugin plugin;
  plugin.position = 30000;
  auto* card = new QWidget();
  auto* column = new QVBoxLayout(card);
  auto* title = new QLabel(QStringLiteral("a song"));
  auto* bar = new AudioProgressBar();
  column->addWidget(title);
  column->addWidget(new QWidget());
  column->addWidget(bar);
  AudioPlayerScope scope(card);
  scope.setDurationMs(120000);
  scope.setPlayer(std::make_shared<AudioPlayer>());
  ASSERT_TRUE(pumpUntil([&] { return bar->positionText() == "00:30"; }));
  EXPECT_EQ(title->text(), QStringLiteral("a song"));
}

}  // namespace
