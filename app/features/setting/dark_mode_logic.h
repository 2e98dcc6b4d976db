#pragma once
// Controller of the dark-mode page "/dark_manage": the stored mode marked, a choice stored and
// applied at once, and the page closed with the choice's title a moment later.

#include <QtCore/QString>

#include "app/core/lifetime.h"
#include "app/core/logic.h"
#include "app/state/setting_state.h"

class DarkModeLogic : public Logic {
 public:
  DarkModeState state;

  // The choice shows before the page closes.
  static constexpr int kCloseDelayMs = 300;

  void onInit() override;
  void onClose() override;
  // A tap on an option: marks and selects it, then closes the page kCloseDelayMs later with
  // its title. A second tap restarts the wait; the page closes with the latest title.
  void choose(const QString& type);
  // Stores the mode, takes its title and applies it.
  void select(const QString& type);
  bool isClosePending() const { return closePending_; }

 private:
  // The close belongs to this controller: a page closed by its back button takes the timer
  // with it, so the wait never closes the page below.
  Lifetime closeTimer_;
  bool closePending_ = false;
};
