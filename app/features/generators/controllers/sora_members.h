#pragma once
// The four members of the model-argument generator family and the short-drama container that
// holds two of them as tabs.

#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "app/features/generators/controllers/sora_generator_logic.h"
#include "app/state/sora_generator_state.h"

class AppLogic;

class AiVideoDuanjuAnimeLogic : public SoraGeneratorLogic {
 public:
  explicit AiVideoDuanjuAnimeLogic(std::shared_ptr<AppLogic> app = nullptr);
  AiVideoDuanjuAnimeState state;
  SoraGeneratorState& form() override { return state; }
};

class AiVideoDuanjuLiveLogic : public SoraGeneratorLogic {
 public:
  explicit AiVideoDuanjuLiveLogic(std::shared_ptr<AppLogic> app = nullptr);
  AiVideoDuanjuLiveState state;
  SoraGeneratorState& form() override { return state; }
};

// Its counter counts characters (code points); its form check UTF-16 units.
class AiVideoImageAiDaihuoLogic : public SoraGeneratorLogic {
 public:
  explicit AiVideoImageAiDaihuoLogic(std::shared_ptr<AppLogic> app = nullptr);
  AiVideoImageAiDaihuoState state;
  SoraGeneratorState& form() override { return state; }
};

class AiVideoImageAiMendianLogic : public SoraGeneratorLogic {
 public:
  explicit AiVideoImageAiMendianLogic(std::shared_ptr<AppLogic> app = nullptr);
  AiVideoImageAiMendianState state;
  SoraGeneratorState& form() override { return state; }
};

// "/aiVideoDuanju": the route's module and renew data and the tab shown. It has no requests;
// an example chosen in its examples list goes to the tab that was shown when the list opened.
class AiVideoDuanjuLogic : public Logic {
 public:
  explicit AiVideoDuanjuLogic(std::shared_ptr<AppLogic> app = nullptr);
  AiVideoDuanjuState state;

  // The anime tab for "sora_dongmanduanju", else live action.
  void takeRouteArgs(const RouteArgs& args);
  // The module a tab works with: the route's copied with the tab's type (0 live action,
  // anything else anime); a bare module (empty texts, tool_id "0") without one. Without a
  // tab, the one shown.
  ModuleInfo moduleInfoForTab(std::optional<int> tab = std::nullopt) const;
  // `shown`: the module of the tab shown when the examples list opened.
  Task<> onExamplesReturned(QVariant result, ModuleInfo shown);

 private:
  std::shared_ptr<AppLogic> appLogic_;
};
