/*
 * Requests the image tools' settings, templates and models and turns the answers into records.
 * Each fetch posts the module type, logs a transport failure or toasts a refusal, and hands the
 * answer to its reader, which yields an empty result for an unsuccessful one. The list readers
 * share readEntries(), which differs between them by record type, member name and log prefix. No
 * state is kept between calls.
 */
#include "app/features/image_tools/play_api.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"

namespace {

const char kGroupsPrefix[] = "AI工具 获取模板 - 二级 error ";
const char kTemplatesPrefix[] = "AI工具 获取模板 - 一级 error ";
const char kConfigPrefix[] = "AI工具获取配置 error ";
const char kModelsPrefix[] = "AI工具 获取模型 error ";

// The list under `member`, each entry read on its own: an entry that is no object or does not
// read is logged and skipped.
template <class Record>
QList<Record> readEntries(const ApiResult& answer, const char* member, const char* prefix) {
  QList<Record> out;
  // Returns empty without logging: the fetches have already logged or toasted a failed answer by
  // the time they call a reader.
  if (!answer.success || !answer.data.isObject()) return out;
  const QJsonValue list = answer.data.toObject().value(QLatin1String(member));
  if (!list.isArray()) return out;
  int index = 0;
  for (const QJsonValue& v : list.toArray()) {
    try {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("%1[%2]").arg(QLatin1String(member)).arg(index), "object", v);
      out << Record::fromJson(v.toObject());
    } catch (const std::exception& e) {
      // The exception stays inside the loop, so reading goes on with the next entry.
      log(QString::fromUtf8(prefix), QString::fromUtf8(e.what()));
    }
    // Runs for skipped entries as well. If the second of three is malformed, the log names index 1
    // and the result holds two records.
    ++index;
  }
  return out;
}

void toastRefusal(const ApiResult& answer) {
  // A transport failure is only logged (by the caller).
  if (!answer.success && answer.code != -1) showToast(answer.message);
}

QJsonObject typeBody(const QString& moduleType) { return QJsonObject{{"type", moduleType}}; }

}  // namespace

std::optional<PlayToolConfig> readPlayToolConfig(const ApiResult& answer) {
  if (!answer.success || !answer.data.isObject()) return std::nullopt;
  const QJsonValue tweet = answer.data.toObject().value(QLatin1String("tweet"));
  // A missing, null or array value counts as having no settings and is not logged. Other
  // non-objects, such as a string, throw below and end as a log line and the same empty result.
  if (tweet.isUndefined() || tweet.isNull() || tweet.isArray()) return std::nullopt;
  try {
    if (!tweet.isObject()) throw JsonTypeError(QStringLiteral("tweet"), "object", tweet);
    return PlayToolConfig::fromJson(tweet.toObject());
  } catch (const std::exception& e) {
    log(kConfigPrefix, QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

QList<PlayTemplateGroup> readPlayTemplateGroups(const ApiResult& answer) {
  return readEntries<PlayTemplateGroup>(answer, "template", kGroupsPrefix);
}

QList<PlayTemplate> readPlayTemplates(const ApiResult& answer) {
  return readEntries<PlayTemplate>(answer, "template", kTemplatesPrefix);
}

QList<PlayModel> readPlayModels(const ApiResult& answer) {
  return readEntries<PlayModel>(answer, "gen_models", kModelsPrefix);
}

// The module type is taken by value, so the coroutine owns its copy and does not depend on the
// caller's string while it is suspended.
Task<std::optional<PlayToolConfig>> fetchPlayToolConfig(QString moduleType) {
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/play/tweet"), typeBody(moduleType));
  if (answer.code == -1) log(kConfigPrefix, answer.message);
  toastRefusal(answer);
  // Needs no success test of its own: the reader returns nullopt for a refused or failed answer.
  co_return readPlayToolConfig(answer);
}

// Uses the same path and member as fetchPlayTemplates(); the two differ in the record the entries
// are read as.
Task<QList<PlayTemplateGroup>> fetchPlayTemplateGroups(QString moduleType) {
  const ApiResult answer =
      co_await DioApi::instance()->request(QStringLiteral("/play/template"), typeBody(moduleType));
  if (answer.code == -1) log(kGroupsPrefix, answer.message);
  toastRefusal(answer);
  co_return readPlayTemplateGroups(answer);
}

Task<QList<PlayTemplate>> fetchPlayTemplates(QString moduleType, QString templateId) {
  QJsonObject body = typeBody(moduleType);
  // Without an id the body holds just the type, the same request as for the groups.
  if (!templateId.isEmpty()) body.insert(QStringLiteral("template_id"), templateId);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/play/template"), body);
  if (answer.code == -1) log(kTemplatesPrefix, answer.message);
  toastRefusal(answer);
  co_return readPlayTemplates(answer);
}

// The entries come from the member "gen_models", not from "template".
Task<QList<PlayModel>> fetchPlayModels(QString moduleType) {
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/play/model"), typeBody(moduleType));
  if (answer.code == -1) log(kModelsPrefix, answer.message);
  toastRefusal(answer);
  co_return readPlayModels(answer);
}
