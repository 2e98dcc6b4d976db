/*
 * Moves the first-run guide forward one press at a time, reports each step and leaves for "/nav"
 * after the last page. The busy guard drops presses during a slide, and the pager's page change,
 * written back by the page widget, sets where the next press starts.
 */
#include "app/shell/guide_logic.h"

#include <QtCore/QStringList>

#include "app/backend/api_result.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/shell/app_logic.h"
#include "app/shell/splash_logic.h"
#include "app/shell/track_event.h"

namespace {

const QString kNavRoute = QStringLiteral("/nav");

QString numbered(const char* pattern, int n) {
  return QString::fromLatin1(pattern).replace(QStringLiteral("%d"), QString::number(n));
}

// Reported without waiting: a failed report is the tracking service's and does not stop
// the guide.
void track(const QString& event) {
  trackEvent(event, QString::fromLatin1(GuideLogic::kTrackPage));
}

}  // namespace

// Names count from 1. With last = 5, index 0 gives click_guide1_btn and show_guide2_page, index 4
// only click_guide5_btn, and index 5 nothing.
QStringList guideStepEvents(int index, int last) {
  if (index < last - 1)
    return {numbered("click_guide%d_btn", index + 1), numbered("show_guide%d_page", index + 2)};
  if (index == last - 1) return {numbered("click_guide%d_btn", index + 1)};
  return {};
}

GuideLogic::GuideLogic(std::shared_ptr<AppLogic> app) : app_(std::move(app)) {}

void GuideLogic::onInit() {
  track(QStringLiteral("show_guide1_page"));
  log("引导页面 初始化 status: ", app_ ? app_->state.guideStatus : qint64(0));
  Logic::onInit();
}

Task<> GuideLogic::nextView() {
  ActionGuard::Hold hold = busy_.tryStart();
  if (!hold) co_return;
  auto self = guard();
  // Copied before the wait, because the slide changes state.pageIndex.
  const int i = state.pageIndex;
  const int last = state.lastPageIndex;
  log("nextView: ", i, ", ", last);
  for (const QString& event : guideStepEvents(i, last)) track(event);
  if (i < last) {
    co_await state.pagerController->nextPage();
    hold.release();
    // Presses count again from here: the slide is over.
    log("nextView shown: ", state.pageIndex);
    co_return;
  }
  log("GuideLogic stepIndex ", i, " ", last);
  finishGuide();
  log("GuideLogic nextView animate 2 ", busy_.isRunning());
}

void GuideLogic::finishGuide() {
  // Stored at once, not after the delay.
  prefs().setBool(QString::fromLatin1(kIsShowedGuideKey), true);
  appClock().after(kNavDelayMs, lifetime(), [] {
    // Looked up when the timer fires; if "/nav" is already current, a second finishGuide() does
    // not replace it again.
    Router* router = installedRouter();
    if (!router || router->currentRouteName() == kNavRoute) return;
    router->offNamed(kNavRoute);
  });
}
