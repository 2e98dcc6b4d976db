#pragma once
// The studio on a real X display with the painting pages given to the route table, and the
// steps every painting case starts with: the create tab with its module cards, and its
// painting card opening the painting home.

#include "app/features/inspiration/create_home_page.h"
#include "app/features/painting/paint_create_page.h"
#include "app/features/painting/paint_detail_page.h"
#include "app/features/painting/paint_list_page.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "tests/support/studio_harness.h"

namespace painting_e2e {

class PaintingStudio : public studio_e2e::StudioHarness {
 protected:
  void installPages() override {
    installPaintCreatePage();
    installPaintDetailPage();
    installPaintListPage();
  }
  // The create tab's painting card opens the painting home.
  AiPaintCreatePage* openPainting(CreateHomePage* home) {
    DisplayCard* card = nullptr;
    for (DisplayCard* c : home->cards())
      if (c->item().type == QLatin1String("text2image")) card = c;
    if (!card) return nullptr;
    bringIntoView(card);
    click(card);
    AiPaintCreatePage* page = nullptr;
    waitUntil([&] { return (page = topPage<AiPaintCreatePage>()) != nullptr; });
    return page;
  }
  template <class State>
  static bool loaded(const State& s) {
    return !s.sizes.isEmpty() && !s.selectedSize.get().size_id.isEmpty() &&
           !s.selectedModel.get().model.isEmpty() && s.credits.credits > 0;
  }
  // Requests to `path` that were answered.
  std::vector<localbackend::Request> answered(const std::string& path) const {
    std::vector<localbackend::Request> out;
    for (const auto& r : backend.requestsTo(path))
      if (r.answeredStatus != 0) out.push_back(r);
    return out;
  }
};

}  // namespace painting_e2e
