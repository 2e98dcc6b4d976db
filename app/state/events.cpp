/*
 * Maps tabs and global events to fixed names by plain comparison, with a fallback text so an
 * unlisted value still yields something printable.
 */
#include "app/state/events.h"

QString tabTypeName(TabType tab) {
  if (tab == TabType::chat) return QStringLiteral("chat");
  if (tab == TabType::create) return QStringLiteral("create");
  if (tab == TabType::inspire) return QStringLiteral("inspire");
  if (tab == TabType::tools) return QStringLiteral("tools");
  if (tab == TabType::mine) return QStringLiteral("mine");
  return QStringLiteral("TabType(%1)").arg(tab.value);
}

QString globalEventTypeName(GlobalEventType type) {
  // There is no default case, so a compiler that checks enum switches can point out a new
  // enumerator without a name; the return below covers values cast from other numbers.
  switch (type) {
    case GlobalEventType::showRatePop: return QStringLiteral("showRatePop");
    case GlobalEventType::pushSetup: return QStringLiteral("pushSetup");
    case GlobalEventType::reportAttribution: return QStringLiteral("reportAttribution");
    case GlobalEventType::reportDevice: return QStringLiteral("reportDevice");
    case GlobalEventType::checkVersion: return QStringLiteral("checkVersion");
    case GlobalEventType::pushRegistration: return QStringLiteral("pushRegistration");
    case GlobalEventType::pushAlias: return QStringLiteral("pushAlias");
  }
  return QStringLiteral("unknown");
}
