#pragma once
// State of the main frame (DexLogic) and of the "/nav" page (NavLogic). The frame owns the
// tab model: which tab shows, the page controller that switches the tab bodies and the
// dialog-open flag. "/nav" owns only what its page draws and its back-press time.

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

#include "app/core/obs.h"
#include "app/core/value_kind.h"
#include "app/state/chat_bot.h"

// One tab of the frame. The pictures are built-in picture purposes (normal and selected, in
// the light and the dark theme).
struct NavItem {
  int index = 0;
  QString title;  // translated once, when the state is made
  TabType tabType;
  QString normalLight;
  QString normalDark;
  QString selectedLight;
  QString selectedDark;
};

// Drives a stack of pages that only code moves (the user cannot swipe between tabs).
struct PageController {
  explicit PageController(int initialPage) : page(initialPage) {}
  Obs<int> page;
  bool keepPage = true;
  double viewportFraction = 1;
  void jumpToPage(int index) { page.set(index); }
};

struct DexState {
  static constexpr double kSideWidthUnits = 126;
  DexState();

  // Design-unit layout constants of the frame.
  double frameWidth = 650;
  double factor = 1.0;
  // Width of the side bar in logical pixels (126 screen units, kept current with the scale).
  Obs<double> sideWidth;
  // 0 until the frame's controller starts, then 1 logical pixel.
  Obs<double> dividerWidth{0};
  // The tab shown; the frame opens on the inspiration tab.
  Obs<int> currentIndex{2};
  // Made when DexLogic starts.
  std::shared_ptr<PageController> pageController;
  QList<NavItem> navItems;
  ChatBot defaultBot;
  // A modal dialog or sheet is open: tab switches are dropped and the side bar is dimmed.
  bool dialogOpen = false;
};

// The five tabs in their order; picture purposes are left empty (the frame fills them).
QList<NavItem> defaultNavItems();

struct NavState {
  NavState();
  // Monotonic milliseconds of the last back press that showed the exit toast; the moment
  // the state was made to begin with.
  qint64 lastBackPress = 0;
  ChatBot defaultBot;
  // The tab bar's shadow; off while the chat tab shows.
  Obs<bool> barShadow{false};
};
