#pragma once
// The controller of the dance show's template tab: 200 ms after the tab opened the
// configuration (crop ratios, example pictures), then the cost and page 1 side by side; then
// pages on demand, for the pull-up, the grid's end and the pager.
//
// One page load at a time: a load asked while one runs joins it and its callback gets the
// list when that load ends, so a page is never appended twice. A page that page 1 or a refresh
// overtook is dropped and keeps the page number where they put it. A failed or unreadable page
// keeps its number and the footer goes back to idle; an empty page read gives "no more". A
// failed cost check leaves the balance shown.

#include <QtCore/QSizeF>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/callbacks.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/dance_template_state.h"

class AppLogic;
struct ApiResult;
struct CreditsCheck;

inline constexpr int kDanceTemplateLoadDelayMs = 200;

class DanceTemplateLogic : public Logic {
 public:
  DanceTemplateLogic();
  ~DanceTemplateLogic() override;

  DanceTemplateState state;

  void onInit() override;

  Task<> fetchConfig();
  void applyConfig(const ApiResult& answer);
  void onCredits(const CreditsCheck& check);
  // One page of the state's page number: the templates read, or nothing for a failed or
  // unreadable answer (logged). A read answer advances the page number.
  Task<std::optional<QList<DanceTemplate>>> fetchTemplates();
  Task<> refreshTemplates();
  // The next page; `callback` gets the whole list once the load (this one, or the one
  // already running) has ended.
  Task<> loadMore(std::function<void(const DanceTemplateList&)> callback = {});
  bool isLoadingMore() const { return loadingMore_.isRunning(); }

  // Asks the tab to bring the card at `index` into the middle of its view; nothing out of
  // range.
  void scrollToTemplate(int index);
  void onScrollTo(Context owner, std::function<void(int)> fn) { scrollAsked_.add(owner, std::move(fn)); }

  // The pager's route arguments for the card at `index`, this controller's list itself and
  // callbacks that do nothing once this controller has gone.
  RouteArgs pagerArgs(int index);

 private:
  Task<> init();
  Task<> fetchCredits();

  std::shared_ptr<AppLogic> app_;
  ActionGuard loadingMore_;
  // Bumped by page 1 and by a refresh: a further page asked before it is dropped.
  quint64 listGeneration_ = 0;
  Callbacks<int> scrollAsked_;
};

// The card size of a template for a column width: height / width of the template, 16/9 when
// either is no decimal number or 0.
QSizeF templateCardSize(const DanceTemplate& t, double columnWidth);
