#pragma once
// The music works list ("/aiMusicList", and the mine page's music tab in its embedded form):
// the tip line, then the pull-to-refresh grid of songs (2 columns, 6 on the wide layout). A
// song opens "/aiMusicDetail"; coming back after a deletion drops it, any other return
// reloads page 1.

#include <memory>

#include "app/core/page.h"
#include "app/features/works/works_list_view.h"
#include "app/features/works/works_tip_line.h"
#include "app/state/works_records.h"

class AiMusicListLogic;
class AppLogic;
class MasonryGrid;
class RefreshList;

class AiMusicListPage : public Page {
 public:
  explicit AiMusicListPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiMusicListPage() override;

  const std::shared_ptr<AiMusicListLogic>& logic() const { return logic_; }
  bool isEmbedded() const { return embedded_; }
  void openDetail(const MusicWorksInfo& work);

  // For tests and screenshots.
  RefreshList* list() const { return list_; }
  MasonryGrid* grid() const { return grid_; }
  works_tips::TipLine* tipLine() const { return tip_; }
  QWidget* emptyView() const { return empty_ ? empty_->widget() : nullptr; }
  int columns() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();

  bool embedded_ = false;
  std::shared_ptr<AiMusicListLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  works_tips::TipLine* tip_ = nullptr;
  RefreshList* list_ = nullptr;
  MasonryGrid* grid_ = nullptr;
  std::unique_ptr<WorksEmptyView> empty_;
  WorksGridFeed feed_;
};

// Gives "/aiMusicList" its page (runs when the library loads; tests call it again).
void installMusicListPage();
