#pragma once
// Controller of the create tab: loads the banners ("/tweet/fixed") and the display groups
// ("/tweet/displayed") together, packs the groups' cards into rows of four unit widths and
// rebuilds the page once both answers are in.

#include <QtCore/QList>
#include <QtGui/QColor>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/create_home_state.h"

struct ApiResult;

class CreateHomeLogic : public Logic {
 public:
  CreateHomeState state;

  CreateHomeLogic();
  void onInit() override;

  // Each true when its answer was read (a refused one keeps what showed).
  Task<bool> fetchHome();
  Task<bool> fetchFixed();
  Task<bool> fetchDisplayed();
  // Reads a "/tweet/displayed" answer into displayEntries; false when it was refused or held
  // no `display` list.
  bool applyDisplayed(const ApiResult& result);
  // The pull-to-refresh handler: reloads, then ends the header's refreshing state (failed
  // when an answer was refused).
  Task<> onRefresh();
};

// The opaque colours of a card's `bg_color`: each comma-separated part of the form "#" and
// six or eight hexadecimal digits, in order; malformed parts are dropped.
QList<QColor> parseBgColors(const QString& bgColor);
// The weight a card takes in its row of four: 2 wide ("1"), 1 narrow ("2"), 0 otherwise.
int displayWeight(const QString& displayStyle);
