/*
 * Reduces a connectivity answer, one text or a list, to its first usable kind: ["none", "wifi"]
 * gives "wifi", an empty list "none".
 */
#include "app/shell/connectivity.h"

#include <QtCore/QVariant>
#include <QtCore/QVariantList>

QString firstActiveConnectivity(const QVariant& answer) {
  const QVariantList kinds =
      answer.typeId() == QMetaType::QString ? QVariantList{answer} : answer.toList();
  for (const QVariant& k : kinds) {
    const QString kind = k.toString();
    if (!kind.isEmpty() && kind != kConnectivityNone) return kind;
  }
  return kConnectivityNone;
}
