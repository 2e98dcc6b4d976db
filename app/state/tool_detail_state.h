#pragma once
// State of the tool work page ("/aiToolDetail").

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <optional>

#include "app/core/obs.h"
#include "app/state/works_records.h"

// The compare button's state: the result hides while it is held.
namespace tool_compare {
inline constexpr int kIdle = 0;
inline constexpr int kHeld = 1;
inline constexpr int kReleased = 2;
}  // namespace tool_compare

struct AiToolDetailState {
  std::optional<ModuleInfo> module;       // the route's module_info, then the answer's tweet
  std::optional<ModuleInfo> hdModule;     // the HD button shows while set
  std::optional<ModuleInfo> videoModule;  // the to-video button shows while set
  bool loading = true;                    // until the first answer
  ToolWorksInfo work;
  Obs<QString> leftTime;
  Obs<int> compare{tool_compare::kIdle};
  bool done = false;  // status "2"
  bool allowAgain = false;
  bool isBack = false;
  QString moduleType;
  QString modulePage;
  std::optional<QJsonObject> params;  // the work's params, decoded
};

// The registry tag of a tool work page's controller: pages of two works never share one.
inline QString toolDetailTag(const QString& worksId) {
  return QStringLiteral("#super-aitool-d:") + worksId;
}
