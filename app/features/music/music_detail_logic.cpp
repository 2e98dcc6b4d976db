/*
 * Loads, saves and deletes one music work for its detail page. Starting up triggers a single fetch
 * that replaces the work held in state and calls update() so that listeners redraw. Each operation
 * is a coroutine that holds guard() across its waits. Saving and deleting each have their own
 * ActionGuard, so one does not block the other.
 */
#include "app/features/music/music_detail_logic.h"

#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/features/works/work_delete.h"
#include "app/media/save_flows.h"

namespace {

const QString kWorksPath = QStringLiteral("/music/works");
const QString kDeletePath = QStringLiteral("/music/delete");

QJsonObject workIds(const MusicWorksInfo& info) {
  QJsonObject body;
  body.insert(QStringLiteral("works_id"), info.works_id);
  body.insert(QStringLiteral("detail_id"), info.detail_id);
  return body;
}

}  // namespace

QString musicDetailTag(const MusicWorksInfo& info) {
  // The separator keeps pairs of ids apart: "1" with "23" gives 1:23 and "12" with "3" gives 12:3,
  // which would otherwise share a tag and so a controller.
  return QStringLiteral("#super-music-d:") + info.works_id + u':' + info.example_id;
}

QString musicModuleType(const QString& workType) {
  if (workType == QLatin1String("lyrics")) return QStringLiteral("music_lyrics");
  if (workType == QLatin1String("inspiration")) return QStringLiteral("music_inspiration");
  return workType;
}

ModuleInfo musicModuleOf(const MusicWorksInfo& info) {
  ModuleInfo module;
  module.type = musicModuleType(info.type);
  return module;
}

AiMusicDetailLogic::AiMusicDetailLogic(MusicWorksInfo info, std::optional<bool> isDemo)
    : isDemo_(isDemo) {
  state.info = std::move(info);
}

AiMusicDetailLogic::~AiMusicDetailLogic() = default;

void AiMusicDetailLogic::onInit() {
  // Without the route argument, state.isDemo keeps its default.
  if (isDemo_) {
    state.isDemo = *isDemo_;
    log("AVDL init isDemo: ", state.isDemo);
  }
  fetchWork();
  Logic::onInit();
}

Task<> AiMusicDetailLogic::fetchWork() {
  auto self = guard();
  // A work without an id cannot be asked for, so the page keeps showing what the route gave it.
  if (state.info.works_id.isEmpty()) co_return;
  const QString path = kWorksPath;
  const ApiResult answer = co_await DioApi::instance()->request(path, workIds(state.info));
  // The page may have closed during the request; nothing in the state is touched after that.
  if (isClosed()) co_return;
  // A work the back end no longer has is shown as failed and not done, which also stops renewing
  // and saving. Other errors leave the state as it was.
  if (workIsGone(answer, WorkDeletedEvent{MineWorksTab::music, state.info.works_id, state.info.detail_id})) {
    log("AiMusicDetailLogic _fetchData gone ", answer.message);
    state.info.status = QString::fromLatin1(works_status::kFailed);
    state.done = false;
    update();
    co_return;
  }
  if (!answer.success) {
    log("AVDL _fetchData error ", answer.message);
    co_return;
  }
  const QJsonObject data = answer.data.toObject();
  // Only the number 1 allows it; the text "1" does not.
  const QJsonValue again = data.value(QStringLiteral("allow_again_submit"));
  state.allowAgain = again.isDouble() && again.toDouble() == 1;
  const QJsonValue info = data.value(QStringLiteral("info"));
  if (info.isUndefined() || info.isNull()) co_return;
  try {
    if (!info.isObject()) throw std::runtime_error("info is not an object");
    // Parsed into a local first, so a throw keeps the old work whole. The update below still runs
    // then, because allowAgain may have changed.
    MusicWorksInfo fresh = MusicWorksInfo::fromJson(info.toObject());
    state.info = std::move(fresh);
    state.done = state.info.status == QLatin1String(works_status::kDone);
  } catch (const std::exception& e) {
    log("AVDL _fetchData error ", QString::fromUtf8(e.what()));
  }
  update();
}

Task<bool> AiMusicDetailLogic::deleteWork() {
  auto self = guard();
  auto hold = deleting_.tryStart();
  // A second call while a deletion runs ends here with false. The hold is a local, so it lasts
  // until this coroutine finishes, on any path.
  if (!hold) co_return false;
  if (state.info.works_id.isEmpty()) co_return false;
  const WorkDeletedEvent gone{MineWorksTab::music, state.info.works_id, state.info.detail_id};
  const bool deleted =
      co_await deleteWorkAndClose(self, kDeletePath, workIds(state.info), QStringLiteral("AiMusicDetailLogic"), gone);
  co_return deleted;
}

QString AiMusicDetailLogic::saveAddress() const {
  const MusicWorksInfo& w = state.info;
  // The download address wins; the playing address is used only when that one is empty.
  return w.download_music_url.isEmpty() ? w.music_url : w.download_music_url;
}

Task<bool> AiMusicDetailLogic::saveMusic() {
  auto self = guard();
  // One save at a time: a double tap asks for one file.
  auto hold = saving_.tryStart();
  if (!hold) co_return false;
  const QString address = saveAddress();
  log("AiMusicDetailLogic saveMusic ", addressForLog(address));
  if (address.isEmpty()) co_return false;
  const bool saved = co_await saveVideo(address);
  co_return saved;
}
