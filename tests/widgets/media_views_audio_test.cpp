// The app's audio player over the real plugin: a generated WAV plays to its end, and its
// state and position streams are seen on the way.

#include <gtest/gtest.h>

#include "app/core/lifetime.h"
#include "app/media/audio_player_client.h"
#include "app/media/local_file.h"
#include "audioplayers/audio_players_plugin.h"
#include "media_views_support.h"

using namespace media_views;

namespace {

TEST(MediaViewsAudio, GeneratedWavPlaysToItsEnd) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("tone.wav");
  if (!makeWav(wav, 0.8)) GTEST_SKIP() << "ffmpeg could not make the test tone";
  tavrin::plugins::AudioPlayersPlugin plugin({true});

  Lifetime life;
  QList<PlayerState> states;
  QList<qint64> positions;
  int completions = 0;
  {
    AudioPlayer player;
    Obs<PlayerState>& state = player.state();
    Obs<qint64>& position = player.positionMs();
    state.observe(life, [&states, &state] { states << state.get(); });
    position.observe(life, [&positions, &position] { positions << position.get(); });
    player.onComplete(life, [&] { ++completions; });

    ASSERT_TRUE(waitFor(player.setSourceDeviceFile(LocalFile::own(wav))));
    EXPECT_EQ(player.source(), wav);
    EXPECT_NEAR(double(player.durationMs().get()), 800, 50);
    waitFor(player.resume());
    ASSERT_TRUE(pumpUntil([&] { return completions == 1; }, 5000));
    EXPECT_EQ(states, (QList<PlayerState>{PlayerState::playing, PlayerState::completed}));
    ASSERT_GE(positions.size(), 3);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_NEAR(double(positions.last()), 800, 50);

    EXPECT_FALSE(waitFor(player.setSourceUrl(wav))) << "the address entry takes web addresses only";
  }
  // The player went with its owner: the native one too.
  ASSERT_TRUE(pumpUntil([&] { return plugin.playerCount() == 0; }, 2000));
  EXPECT_EQ(states.last(), PlayerState::disposed);
  EXPECT_EQ(playerStateName(PlayerState::completed), "completed");
}

}  // namespace
