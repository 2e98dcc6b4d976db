/*
 * Sets up the shared works list for songs and closes in a fixed order: the player is stopped, then
 * disposed, and the base's own closing comes last.
 */
#include "app/features/music/music_list_logic.h"

#include "app/core/log.h"
#include "app/media/audio_player_client.h"
#include "app/shell/app_logic.h"

AiMusicListLogic::AiMusicListLogic()
    : WorksListLogic(QStringLiteral("/music/history"), QStringLiteral("AiMusicListLogic"),
                     MineWorksTab::music),
      app_(AppLogic::ensureRegistered()),
      player_(std::make_shared<AudioPlayer>()) {}

AiMusicListLogic::~AiMusicListLogic() = default;

void AiMusicListLogic::stopPlayer() { player_->stop(); }

void AiMusicListLogic::onClose() {
  stopPlayer();
  player_->dispose();
  WorksListLogic::onClose();
}
