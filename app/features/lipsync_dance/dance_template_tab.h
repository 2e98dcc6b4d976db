#pragma once
// The dance show's template tab: a banner with the feature's demo video that scrolls away
// (with parallax) above a pull-to-refresh masonry grid of the back end's dance templates. A
// card opens the full-screen pager ("/aiVideoShowCreateTemplate") on its template, with this
// tab's list itself and the callbacks by which the pager loads more and keeps the grid in step.

#include <memory>
#include <optional>

#include "app/core/page.h"
#include "app/state/works_records.h"

class AppLogic;
class DanceTemplateLogic;
class HeaderedTemplateGrid;
class RefreshList;

class DanceTemplateTab : public Page {
 public:
  static constexpr double kSideMarginSu = 30;

  explicit DanceTemplateTab(std::optional<ModuleInfo> module, QWidget* parent = nullptr);
  ~DanceTemplateTab() override;

  const std::shared_ptr<DanceTemplateLogic>& logic() const { return logic_; }
  int columns() const;
  RefreshList* list() const { return list_; }
  HeaderedTemplateGrid* grid() const { return grid_; }
  QWidget* banner() const;

  void openTemplate(int index);
  // Centres the card of `index`; nothing for a card not laid out.
  void scrollToCard(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();

  std::shared_ptr<DanceTemplateLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  RefreshList* list_ = nullptr;
  HeaderedTemplateGrid* grid_ = nullptr;
  quint64 shownResets_ = 0;
  int shownCount_ = 0;
};
