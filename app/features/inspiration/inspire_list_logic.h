#pragma once
// Controller of the example list "/inspireList": the examples of the creation module named by
// the route argument `module_info` ("/tweet/explore" with its type), page 1 asked 200 ms after
// the start. Pushed without a module it closes at once and asks nothing.

#include "app/features/inspiration/inspire_feed_list_logic.h"

class InspireListLogic : public InspireFeedListLogic<InspireListState> {
 public:
  InspireListLogic();
  void onInit() override;

 protected:
  QJsonObject requestBody() const override;
  void readItem(ExploreItem& item) const override;
};
