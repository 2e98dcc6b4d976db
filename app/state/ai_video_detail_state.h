#pragma once
// State of the video work page ("/aiVideoDetail").

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <optional>

#include "app/core/obs.h"
#include "app/state/storyboard_records.h"
#include "app/state/works_records.h"
#include "app/state/xingtu_records.h"

struct AiVideoDetailState {
  VideoWorksInfo work;                 // replaced by every applied answer
  std::optional<ModuleInfo> module;    // the route's module_info, then the answer's tweet_module
  QString moduleType;                  // selects the input view and the renew target
  Obs<QString> leftTime;
  bool done = false;                   // status "2"
  bool allowModify = false;
  bool allowAgain = false;
  QString from = QStringLiteral("list");
  bool isBack = false;
  AVTCPostData textVideo;              // the renew data of a text-to-video work
  std::optional<QJsonObject> params;   // what the work was made with
  std::optional<XingtuTask> xingtuTask;
};

// The registry tag of a video work page's controller ("#super-video-d:" alone without a work).
inline QString videoDetailHeroTag(const QString& worksId) {
  return QStringLiteral("#super-video-d:") + worksId;
}
