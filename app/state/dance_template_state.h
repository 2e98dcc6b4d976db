#pragma once
// The state records of the dance show's template tab and of its full-screen pager. The tab
// owns the template list; the pager holds the very same list object and sees it grow.

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/media/picked_image.h"
#include "app/state/credits_config.h"
#include "app/state/lipsync_records.h"
#include "app/state/works_records.h"

class RefreshController;

using DanceTemplateList = std::shared_ptr<QList<DanceTemplate>>;

// The pager's two ways into the tab it was opened from: load the next page (the callback gets
// the whole list once that load has ended), and bring the card at an index into the middle.
struct DanceLoadMore {
  std::function<void(std::function<void(const DanceTemplateList&)>)> fn;
};
struct DanceTurnPage {
  std::function<void(int)> fn;
};

Q_DECLARE_METATYPE(DanceTemplateList)
Q_DECLARE_METATYPE(DanceLoadMore)
Q_DECLARE_METATYPE(DanceTurnPage)

struct DanceTemplateState {
  std::optional<ModuleInfo> moduleInfo;
  CreditsConfig credits;
  QStringList imageCrop;
  QStringList examples;
  std::shared_ptr<RefreshController> refreshController;
  // The page the next template request asks for.
  int page = 1;
  DanceTemplateList templates = std::make_shared<QList<DanceTemplate>>();
  // Counts the lists that replaced the templates (page 1, refresh): the grid places anew.
  quint64 resets = 0;
};

// 2 while a further page is asked for, 3 once it has arrived.
using PagerLoadState = int;
inline constexpr PagerLoadState kPagerLoading = 2;
inline constexpr PagerLoadState kPagerLoaded = 3;

struct DanceTemplatePagerState {
  PagerLoadState loadState = 0;
  DanceTemplateList templates = std::make_shared<QList<DanceTemplate>>();
  int currentIndex = 0;
  DanceTemplate currentTemplate;
  DanceLoadMore loadMore;
  DanceTurnPage turnPage;
  CreditsConfig credits;
  QStringList imageCrop;
  QStringList examples;
  std::optional<ModuleInfo> moduleInfo;
  DanceTemplateSubmit submitData;
  int minPictureSide = 0;
  Obs<PickedImage> pickedPicture;
};
