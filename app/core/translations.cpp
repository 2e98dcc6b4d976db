/*
 * Looks up interface texts by key.
 */
#include "app/core/translations.h"

#include <QtCore/QHash>

QString tr_(const QString& key) {
  const QHash<QString, QString>& table = translationTable();
  const auto it = table.constFind(key);
  return it == table.constEnd() ? key : it.value();
}

QString tr_(const char* key) {
  return tr_(QString::fromUtf8(key));
}

// The name goes in after the lookup, so a missing key gets it too.
QString trApp(const QString& key) {
  return tr_(key).replace(QStringLiteral("#APPNAME#"), QStringLiteral("Tavrin"));
}
