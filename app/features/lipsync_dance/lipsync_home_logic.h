#pragma once
// The lip-sync home's controller: the configuration (whether the custom entry shows) and the
// paged template catalogue. Page 1 and a refresh replace the list, load-more appends.
//
// A failed or unreadable page keeps its number, so the next load asks for it again, and the
// footer goes back to idle; only an empty page read gives "no more". One load-more at a time; a
// page that a refresh overtook is dropped and keeps the page number where the refresh put it.

#include <QtCore/QList>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/lipsync_screens_state.h"

class AppLogic;
struct ApiResult;

inline constexpr int kLipSyncHomeLoadDelayMs = 200;

class LipSyncHomeLogic : public Logic {
 public:
  LipSyncHomeLogic();
  ~LipSyncHomeLogic() override;

  LipSyncHomeState state;

  void onInit() override;

  // One page of the state's page number: the templates read, or nothing for a failed or
  // unreadable answer (logged). A read answer advances the page number.
  Task<std::optional<QList<LipSyncTemplate>>> fetchTemplates();
  Task<> loadMore();
  Task<> refreshTemplates();
  // The configuration answer: a success shows the custom entry unless custom.open is false.
  void applyConfig(const ApiResult& answer);

 private:
  Task<> loadFirst();
  Task<> fetchConfig();

  std::shared_ptr<AppLogic> app_;
  ActionGuard loadingMore_;
  quint64 generation_ = 0;  // a refresh makes the answers of older loads stale
};

// The card picture's size for a column width: height / width of the template, 1 when either
// is no decimal number or 0.
QSizeF lipSyncCardSize(const LipSyncTemplate& t, double columnWidth);
