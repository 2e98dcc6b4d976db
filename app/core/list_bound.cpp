#include "app/core/list_bound.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <algorithm>

#include "app/core/log.h"

int shownEntries(qsizetype count, int limit, const char* widget) {
  const int shown = int(std::clamp<qsizetype>(count, 0, std::max(0, limit)));
  if (shown == count) return shown;
  // A page renders again on every change; the same cut is told once.
  static QHash<QString, qsizetype> told;
  const QString name = QString::fromLatin1(widget);
  if (told.value(name, -1) != count) {
    told.insert(name, count);
    log(name, " shows the first ", shown, " of ", count);
  }
  return shown;
}
