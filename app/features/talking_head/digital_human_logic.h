#pragma once
// The digital-human entry ("/aiVideoOralCreate"): its two modules, the tab it starts on, the
// repeat data of the route, and an example's settings handed to the tab of its kind.

#include <QtCore/QString>
#include <functional>

#include "app/core/logic.h"
#include "app/state/oral_create_state.h"

class DigitalHumanLogic : public Logic {
 public:
  DigitalHumanState state = DigitalHumanState::init();
  // Moves the title switch (and so the pager); set by the page.
  std::function<void(int)> moveSwitch;

  // Reads module_info (lips_image: tab 1) and renew_data (a map; anything else is dropped).
  void readRouteArgs(const RouteArgs& args);
  // An example's settings as JSON text, for the tab of `kind`; not JSON or not a map changes
  // nothing.
  void applyExample(const QString& kind, const QString& text);
};
