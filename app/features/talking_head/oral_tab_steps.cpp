/*
 * Carries out the shared steps around creating a talking-head work: getting a voice, registering
 * one that has only an address, reporting a refused submission and opening the finished work. The
 * voice-source and history flows both await a page or file pick and hand back an OralVoiceAnswer.
 * An OralFileLogic is put in the registry just for the length of one call. Arguments are taken by
 * value because these coroutines stay suspended while pages are open.
 */
#include "app/features/talking_head/oral_tab_steps.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <memory>

#include "app/backend/api_result.h"
#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/features/talking_head/oral_file_logic.h"
#include "app/shell/route_helpers.h"
#include "app/state/oral_create_state.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {
constexpr qint64 kOralStepsWarningCode = 11005;
}  // namespace

QString oralConfigText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return json::numberText(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString();
}

// Only the comma is checked: "720,1280" gives "720" and "1280", "720" gives nothing, and "," gives
// two empty texts. The parts are not tested for being numbers, so a caller must convert them with
// care.
std::optional<QStringList> oralSizeParts(const QString& size) {
  const QStringList parts = size.split(QLatin1Char(','));
  if (!size.contains(QLatin1Char(',')) || parts.size() < 2) return std::nullopt;
  return parts;
}

DubbingAudio oralAddressAudio(const QString& title, const QString& url) {
  // The clock is read once, so the minute in the name and the one in create_time agree.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(appClock().wallMs());
  DubbingAudio a;
  a.type = DubbingType::extract.key();
  a.audio_name = (title.isEmpty() ? tr_("aivideo_oral_system") : title) + QLatin1Char('_') +
                 now.toString(QStringLiteral("yyyyMMddHHmm"));
  a.audio_duration = QStringLiteral("0");
  a.audio_url = url;
  a.create_time = now.toString(QStringLiteral("yyyy年MM月dd日 HH:mm"));
  return a;
}

Task<std::optional<DubbingAudio>> registerOralAudio(DubbingAudio audio) {
  // The local shared pointer keeps the logic alive over the await, and the same instance is taken
  // out again afterwards.
  auto file = std::make_shared<OralFileLogic>();
  registry().put<OralFileLogic>(file);
  const std::optional<DubbingAudio> registered = co_await file->registerAudioUrl(audio);
  registry().removeInstance<OralFileLogic>(file);
  // An answer without an audio_id counts as failed, so a returned audio has an id.
  if (!registered || registered->audio_id.isEmpty()) co_return std::nullopt;
  co_return registered;
}

void showOralSubmitFailure(const ApiResult& answer) {
  if (answer.code == kOralStepsWarningCode)
    showWarningDialog(answer.message);
  else
    showToast(answer.message);
}

Task<> openOralWork(VideoWorksInfo work, std::optional<ModuleInfo> module) {
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
  args.insert(QStringLiteral("module_info"), module ? QVariant::fromValue(*module) : QVariant());
  args.insert(QStringLiteral("from"), QString());
  // The order matters: the open routes are closed first, then the mine page is shown, and the
  // detail goes on top of it. Without a router the flow ends on the mine page.
  closeAllRoutes();
  jumpToMinePage(MineWorksTab::videos);
  if (Router* router = installedRouter()) {
    const QVariant back = co_await router->toNamed(QStringLiteral("/aiVideoDetail"), args);
    log(QStringLiteral("AIVSPC 数据提交 back from "), back);
  }
}

void touchOralFile(const QString& path) {
  QFile file(path);
  // setFileTime needs an open file. ReadWrite leaves the content in place, while WriteOnly alone
  // would truncate it.
  if (file.open(QIODevice::ReadWrite))
    file.setFileTime(QDateTime::fromMSecsSinceEpoch(appClock().wallMs()), QFileDevice::FileModificationTime);
}

Task<OralVoiceAnswer> openOralVoiceSource(VoiceSourceOption option, std::optional<ModuleInfo> module) {
  OralVoiceAnswer answer;
  if (option.route.isEmpty()) {
    auto file = std::make_shared<OralFileLogic>();
    registry().put<OralFileLogic>(file);
    answer.audio = co_await file->extractAudio();
    registry().removeInstance<OralFileLogic>(file);
    // Set even when no audio came out, so the caller can tell a flow that ran without a result
    // from one that could not start.
    answer.asked = true;
    log(QStringLiteral("从视频文件提取: "), option.source.key(), " ", answer.audio ? answer.audio->toJson() : QJsonObject());
    co_return answer;
  }
  Router* router = installedRouter();
  if (!router) co_return answer;
  RouteArgs args;
  if (module) args.insert(QStringLiteral("module_info"), QVariant::fromValue(*module));
  const QVariant back = co_await router->toNamed(option.route, args);
  // The type is compared first because value() on any other content would give a default
  // DubbingAudio that looks like a choice.
  if (back.metaType() == QMetaType::fromType<DubbingAudio>()) answer.audio = back.value<DubbingAudio>();
  answer.asked = true;
  log(QStringLiteral("创建配音结束: "), option.source.key(), " ", answer.audio ? answer.audio->toJson() : QJsonObject());
  co_return answer;
}

Task<OralVoiceAnswer> openOralAudioHistory(std::optional<DubbingAudio> chosen) {
  haptic(HapticKind::light);
  OralVoiceAnswer answer;
  Router* router = installedRouter();
  if (!router) co_return answer;
  RouteArgs args;
  args.insert(QStringLiteral("audio_data"), chosen ? QVariant::fromValue(*chosen) : QVariant());
  const QVariant back = co_await router->toNamed(QStringLiteral("/aiVideoOralHistory"), args);
  log(QStringLiteral("历史配音: "), back);
  // Leaving the history without a choice returns with `asked` still false, unlike
  // openOralVoiceSource; here `asked` being true means that an audio is set.
  if (back.metaType() != QMetaType::fromType<DubbingAudio>()) co_return answer;
  answer.asked = true;
  answer.audio = back.value<DubbingAudio>();
  co_return answer;
}
