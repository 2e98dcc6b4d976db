#pragma once
// The music works list's controller: the user's songs page by page from "/music/history", on
// the shared works-list base (first load, pull-to-refresh from page 1, load-more, reload when
// a finished song switches the mine page to its music tab). It owns the list's audio player,
// stopped and disposed when the list closes.

#include <memory>

#include "app/features/works/works_list_base.h"

class AppLogic;
class AudioPlayer;

using AiMusicListState = WorksListState<MusicWorksInfo>;

class AiMusicListLogic : public WorksListLogic<MusicWorksInfo> {
 public:
  AiMusicListLogic();
  ~AiMusicListLogic() override;

  // Asks the list's player to stop, without waiting.
  void stopPlayer();
  const std::shared_ptr<AudioPlayer>& player() const { return player_; }

 protected:
  void onClose() override;

 private:
  std::shared_ptr<AppLogic> app_;
  std::shared_ptr<AudioPlayer> player_;
};
