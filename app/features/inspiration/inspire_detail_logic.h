#pragma once
// Controller of one inspiration detail page: the item's detail fetch, its song and its
// collect switch. loadExploreInfo() is the item's own fetch, which the pager also runs ahead
// of the user: it runs once per item (loadState ends at 3 whatever the answer).

#include <QtCore/QString>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/inspire_detail_state.h"

// "#super-inspire-d:" + explore_id.
QString inspireDetailTag(const QString& exploreId);

// Posts "/tweetExplore/exploreInfo" {explore_id} unless the item is loaded (or loading and
// not forced); a success merges label2, params, use_params, is_collect, unable, activity and
// page and derives desc (and the song's or the Xingtu task's details); a failure changes
// nothing but the load state.
Task<> loadExploreInfo(ExploreItemPtr item, bool force = false);

// The song of an audio item, read from its params; nothing for other items or bad params.
std::optional<MusicWorksInfo> inspireMusicOf(const ExploreItem& item);

class InspireDetailLogic : public Logic {
 public:
  InspireDetailState state;

  Task<> loadDetail();
  void parseMusic();
  Task<> toggleCollect();
};
