#pragma once
// The app-wide events posted on appEventBus. Kept light: every feature includes it.

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <optional>

#include "app/core/value_kind.h"

// A tab switch of the main frame, posted 100 ms after DexLogic.jumpPage switched the page.
// Keys the listeners read in `data`: "module_info" (the chat module) and "index" (a works
// sub-tab of the mine page).
struct TabChangeEvent {
  int index = 0;  // the NavItem index
  TabType tabType;
  std::optional<QVariantMap> data;
};

// Tells the works lists which of them should reload.
struct MineWorksTabEvent {
  MineWorksTab tab;
};

// A work was deleted: every works list of its kind drops it, wherever the deletion was made.
// `detailId` tells one song of a music work apart (empty for the other kinds).
struct WorkDeletedEvent {
  MineWorksTab kind;
  QString worksId;
  QString detailId;
};

// The theme changed; pages that keep their own colours rebuild. Its text is "changeModel".
struct ThemeModeEvent {
  QString text;
};

// Asks the chat home to show one of its inner tabs.
struct ChatHomeTabEvent {
  int index = 0;
};

// One application lifecycle state as the platform reported it ("resumed", "paused", ...).
struct AppLifecycleEvent {
  QString state;
};

enum class GlobalEventType {
  showRatePop,
  pushSetup,
  reportAttribution,
  reportDevice,
  checkVersion,
  pushRegistration,
  pushAlias,
};

// An application-wide request that AppLogic dispatches by its type.
struct GlobalEvent {
  GlobalEventType type = GlobalEventType::showRatePop;
  std::optional<int> delaySeconds;
  int count = 0;
};

// Names for log lines: "chat", "create", ... ("TabType(n)" for a value no tab carries).
QString tabTypeName(TabType tab);
QString globalEventTypeName(GlobalEventType type);
