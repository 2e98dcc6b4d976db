#pragma once
// Controller of the first-run guide ("/guide"): the next button's step through the six
// pages, the tracking of each step, and the end, which remembers that the guide was shown
// and replaces the guide with "/nav".

#include <QtCore/QString>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/guide_state.h"

class AppLogic;

class GuideLogic : public Logic {
 public:
  static constexpr int kNavDelayMs = 300;
  // The page name every guide event is reported under.
  static constexpr char kTrackPage[] = "guide";

  GuideState state;

  explicit GuideLogic(std::shared_ptr<AppLogic> app = nullptr);
  void onInit() override;

  // The next button. A press while a step is under way is dropped. Completes when the
  // step is done (the page move has ended, or the guide has been finished).
  Task<> nextView();
  // Stores IS_SHOWED_GUIDE = true and replaces the guide with "/nav" 300 ms later.
  void finishGuide();

  bool isBusy() const { return busy_.isRunning(); }

 private:
  std::shared_ptr<AppLogic> app_;
  ActionGuard busy_;
};

// The events a press on page `index` of a guide whose last page is `last` reports, in
// order.
QStringList guideStepEvents(int index, int last);
