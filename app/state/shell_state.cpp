/*
 * Builds the starting values of the frame and nav page states, including the tab list. Titles are
 * translated here, once, so they do not follow a later language change by themselves.
 */
#include "app/state/shell_state.h"

#include "app/core/clock.h"
#include "app/core/translations.h"
#include "app/core/units.h"

QList<NavItem> defaultNavItems() {
  struct Row {
    const char* titleKey;
    TabType tab;
  };
  static const Row kRows[] = {
      {"navbar_item_chat", TabType::chat},     {"navbar_item_create", TabType::create},
      {"navbar_item_inspire", TabType::inspire}, {"navbar_item_tools", TabType::tools},
      {"navbar_item_mine", TabType::mine},
  };
  QList<NavItem> items;
  // Indexes follow the row order, and DexState opens on index 2, so reordering the rows changes
  // the opening tab.
  int index = 0;
  for (const Row& row : kRows) {
    NavItem item;
    item.index = index++;
    item.title = tr_(row.titleKey);
    item.tabType = row.tab;
    items.append(item);
  }
  return items;
}

DexState::DexState() : sideWidth(su(kSideWidthUnits)), navItems(defaultNavItems()) {
  defaultBot.bot_id = QStringLiteral("1");
  defaultBot.title = QStringLiteral("Tavrin");
}

NavState::NavState() : lastBackPress(appClock().nowMs()) {
  defaultBot.bot_id = QStringLiteral("1");
  defaultBot.title = tr_("navbar_item_chat");
}
