#pragma once
// State of the image-to-video page ("/aiVideoImageCreate"): the module, the post data stored
// after every choice (never with its pictures), the user's finished paintings page by page,
// the picked paintings in picking order, and the music and switch-interval choices.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/state/credits_config.h"
#include "app/state/storyboard_records.h"
#include "app/state/works_records.h"

class RefreshController;

struct AiVideoImagePostData {
  QList<QMap<QString, QString>> images;
  QString bgm_id, bgm_volumex, switch_time, from;

  static AiVideoImagePostData fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  // Keys images, bgm_id, bgm_volumex, switch_time, from; `images` as written.
  QString toText() const;
  // The JSON text of the picked pictures, [{works_id, works_url}, ...].
  QString imagesText() const;
  bool operator==(const AiVideoImagePostData&) const = default;
};

// The picked paintings are the paintings list's own records: a tile is marked when its very
// record is in the list.
using PaintWorksInfoPtr = std::shared_ptr<PaintWorksInfo>;

struct AiVideoImage2VideoState {
  std::optional<ModuleInfo> moduleInfo;
  AiVideoImagePostData postData;
  CreditsConfig credits;
  QList<PaintWorksInfoPtr> paintings;
  int paintingsPage = 1;
  bool paintingsLoading = true;
  Obs<QList<PaintWorksInfoPtr>> selectedPaintings;
  std::shared_ptr<RefreshController> paintingsRefresh;  // made by the controller
  QList<BgmOptionPtr> bgmOptions;
  Obs<BgmOptionPtr> bgm{std::make_shared<BgmOption>()};
  QList<int> switchOptions;
  Obs<int> switchTime{0};
};
