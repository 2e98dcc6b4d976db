#pragma once
// The music works list ("/aiMusicList", and the mine page's music tab in its embedded form):
// the tip line, then the pull-to-refresh grid of songs (2 columns, 6 on the wide layout). A
// song opens "/aiMusicDetail"; coming back after a deletion drops it, any other return
// reloads page 1.

#include <memory>

#include "app/features/works/works_grid_page.h"
#include "app/state/works_records.h"

class AiMusicListLogic;

class AiMusicListPage : public WorksGridPage {
 public:
  explicit AiMusicListPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiMusicListPage() override;

  const std::shared_ptr<AiMusicListLogic>& logic() const { return logic_; }
  void openDetail(const MusicWorksInfo& work);

 private:
  void render();

  std::shared_ptr<AiMusicListLogic> logic_;
};

// Gives "/aiMusicList" its page (runs when the library loads; tests call it again).
void installMusicListPage();
