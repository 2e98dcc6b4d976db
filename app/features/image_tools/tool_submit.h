#pragma once
// The road every image tool shares from a picked picture to a running job: the size check,
// the upload with its checks, "/play/submit", and the steps after a success (close the
// creation routes, the mine page's AI-tool works, the tool work page).
//
// Picture addresses from renew data or a work's params are used only when they are http(s)
// addresses (remotePictureAddress); nothing local is ever read or uploaded on their word.

#include <QtCore/QJsonObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/task.h"
#include "app/media/image_ops.h"  // fileSizeMb, fitsMinSide, minSideWarning
#include "app/media/local_file.h"
#include "app/media/upload.h"
#include "app/state/play_records.h"

struct ApiResult;
struct ModuleInfo;
struct ToolWorksInfo;

// The face check's verdict: "" when accepted, else the reason to show.
QString readFaceCheckAnswer(const ApiResult& answer);
QString readFaceCheckError(const QString& error);
// Posts "/play/checkInput" {type, image_url}; never throws.
Task<QString> checkToolInput(QString moduleType, QString imageUrl);

// Pre-sign (scene "tweet"), PUT, the picture safety check and checkToolInput. Resolves to the
// submit address, or "" after the warning dialog that says why.
Task<QString> uploadToolPicture(QString moduleType, LocalFile file, UploadProgressFn progress = {});

// `address` when it is an http(s) address, else nothing (logged with `logPrefix`).
std::optional<QString> remotePictureAddress(const QString& address, const QString& logPrefix);

// The form of "/play/submit": the post data's keys in order, without empty texts unless
// `keep` names them and without an empty image_urls.
QJsonObject playSubmitForm(const PlayPostData& data, const QStringList& keep = {});
// The works id of a submission's answer; "" unless it is a non-empty text.
QString readSubmittedWorksId(const ApiResult& answer);
// Asks the AI privacy consent (audit mode only), posts the form and resolves to the new works
// id, or "" after reporting a refusal (11005: warning dialog; others: toast).
Task<QString> submitPlayTask(PlayPostData data, QStringList keep = {});

// The work record the tool work page opens with right after a submission.
ToolWorksInfo newToolWork(const QString& worksId, int width, int height);
// Closes the creation routes, shows the mine page's AI-tool works and opens "/aiToolDetail";
// resolves to that page's result. The submission's `hold` ends once the routes are closed.
Task<QVariant> openNewToolWork(QString worksId, int width, int height, ModuleInfo module,
                               ActionGuard::Hold hold = {});
