#pragma once
// The painting list's controller: the user's paintings page by page from "/draw/works", on
// the shared works-list base (first load, pull-to-refresh from page 1, load-more, reload when
// a creation switches the mine page to its paintings tab).

#include <memory>

#include "app/features/works/works_list_base.h"

class AppLogic;

using AiPaintListState = WorksListState<PaintWorksInfo>;

class AiPaintListLogic : public WorksListLogic<PaintWorksInfo> {
 public:
  AiPaintListLogic();
  ~AiPaintListLogic() override;

 private:
  std::shared_ptr<AppLogic> app_;
};
