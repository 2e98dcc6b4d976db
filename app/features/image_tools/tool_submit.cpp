/*
 * Uploads tool pictures, has the server check them, submits play tasks and opens the page of a new
 * work. An empty string has two opposite meanings here: from the check functions it means
 * accepted, while from the upload and submit functions it means there is no result to go on with.
 */
#include "app/features/image_tools/tool_submit.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/media/media_source.h"
#include "app/media/own_picture.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"
#include "app/state/works_records.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"

QString readFaceCheckAnswer(const ApiResult& answer) {
  if (answer.success) return QString();
  // A refusal without a message gets a standard text, because an empty return would read as
  // accepted.
  return answer.message.isEmpty() ? tr_("chat_image_unsafe") : answer.message;
}

QString readFaceCheckError(const QString& error) {
  log("检查图片是否含有人脸 错误 ", error);
  return tr_("global_server_error") + QStringLiteral(": ") + error;
}

Task<QString> checkToolInput(QString moduleType, QString imageUrl) {
  log("检查图片是否含有人脸 ", moduleType);
  QJsonObject body;
  body.insert(QStringLiteral("type"), moduleType);
  body.insert(QStringLiteral("image_url"), imageUrl);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/play/checkInput"), body);
  // A transport failure is what the client reports instead of throwing.
  if (answer.code == -1) co_return readFaceCheckError(answer.message);
  co_return readFaceCheckAnswer(answer);
}

Task<QString> uploadToolPicture(QString moduleType, LocalFile file, UploadProgressFn progress) {
  // The upload comes first because the check works on the picture's address. If it fails, the
  // function returns without a dialog; a refused check shows one and drops the address, although
  // the picture is already uploaded.
  const QString address = co_await uploadPictureToScene(newTweetImageUpload().scene, file, std::move(progress));
  if (address.isEmpty()) co_return QString();
  const QString failure = co_await checkToolInput(moduleType, address);
  if (!failure.isEmpty()) {
    showWarningDialog(failure);
    co_return QString();
  }
  co_return address;
}

std::optional<QString> remotePictureAddress(const QString& address, const QString& logPrefix) {
  // An empty address is simply no picture and is not logged; one that is not remote is logged
  // through refusedForLog rather than as it stands.
  if (address.isEmpty()) return std::nullopt;
  if (mediaTextKind(address) == MediaTextKind::Remote) return address;
  log(logPrefix, " renew picture refused ", refusedForLog(address));
  return std::nullopt;
}

QJsonObject playSubmitForm(const PlayPostData& data, const QStringList& keep) {
  QJsonObject form;
  const QJsonObject all = data.toJson();
  for (const QString& key : PlayPostData::keys()) {
    const QJsonValue v = all.value(key);
    if (v.isArray()) {
      if (!v.toArray().isEmpty()) form.insert(key, v);
    } else if (!v.toString().isEmpty() || keep.contains(key)) {
      // toString gives "" for anything but a string, so a number or bool gets in only through
      // `keep`. `keep` also saves an empty string, but not an empty array, which is dropped above
      // in either case.
      form.insert(key, v);
    }
  }
  return form;
}

QString readSubmittedWorksId(const ApiResult& answer) {
  // An id that is not a JSON string, such as a number, also gives "".
  if (!answer.success || !answer.data.isObject()) return QString();
  const QJsonValue id = answer.data.toObject().value(QLatin1String("works_id"));
  return id.isString() ? id.toString() : QString();
}

Task<QString> submitPlayTask(PlayPostData data, QStringList keep) {
  const bool audit = AppLogic::ensureRegistered()->state.isAudit;
  // Consent is awaited before the form is built or sent; declining ends the submit with "" and no
  // message.
  const bool agreed = co_await ensureAiPrivacyConsent(audit);
  if (!agreed) co_return QString();
  // The body holds submit addresses only: no upload token, no pre-signed address.
  log("通用提交0: ", data.toJson());
  const QJsonObject form = playSubmitForm(data, keep);
  log("通用提交1: ", form);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/play/submit"), form);
  if (answer.success && answer.data.isObject()) {
    log("通用提交成功 resp.data: ", answer.data.toObject());
    co_return readSubmittedWorksId(answer);
  }
  if (answer.code == -1) log("通用提交失败 ", answer.message);
  // The loading indicator is taken down before the message appears; after a success it is left as
  // it is.
  hideLoading();
  if (answer.code == 11005) showWarningDialog(answer.message);
  else showToast(answer.message);
  co_return QString();
}

ToolWorksInfo newToolWork(const QString& worksId, int width, int height) {
  ToolWorksInfo w;
  w.works_id = worksId;
  w.status = QStringLiteral("0");
  // The size goes into both the video and the image fields as text, so 720 by 1280 reads the same
  // from either pair.
  w.video_width = w.img_width = QString::number(width);
  w.video_height = w.img_height = QString::number(height);
  return w;
}

Task<QVariant> openNewToolWork(QString worksId, int width, int height, ModuleInfo module, ActionGuard::Hold hold) {
  const ToolWorksInfo work = newToolWork(worksId, width, height);
  // The order matters: the open routes are closed and the mine page is shown before the detail
  // page is pushed on top.
  closeAllRoutes();
  jumpToMinePage(MineWorksTab::imageTools);
  // `hold` lives as long as this coroutine, which waits below for the detail page's result.
  // Without the release here the guard would stay taken all that time.
  hold.release();
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  args.insert(QStringLiteral("from"), QString());
  if (!installedRouter()) co_return QVariant();
  QVariant result = co_await router().toNamed(QStringLiteral("/aiToolDetail"), args);
  co_return result;
}
