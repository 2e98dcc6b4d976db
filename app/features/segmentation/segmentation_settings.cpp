/*
 * Asks the environment first and opens the settings file only when that gives nothing; an
 * unreadable file, malformed JSON or a non-string value all end as an empty string.
 */
#include "app/features/segmentation/segmentation_settings.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/backend/backend_settings.h"

QString modelArchivePassword() {
  const QString fromEnv = qEnvironmentVariable("TAVRIN_MODEL_ARCHIVE_PASSWORD");
  if (!fromEnv.isEmpty()) return fromEnv;
  QFile file(backendSettingsFile());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("model_archive_password")).toString();
}
