#pragma once
// The music work detail's controller: refreshes the work once from "/music/works", saves the
// song file, and deletes the work (the page then closes with "delete").

#include <QtCore/QString>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/music_detail_state.h"

struct ModuleInfo;

// The registry tag of a work's detail controller.
QString musicDetailTag(const MusicWorksInfo& info);
// The module type the create page opens for a work's creation mode: "lyrics" and
// "inspiration" are the back end's names for the two tabs' module kinds.
QString musicModuleType(const QString& workType);
// The module that repeats a work (renew) or makes one of its kind (a demo's create).
ModuleInfo musicModuleOf(const MusicWorksInfo& info);

class AiMusicDetailLogic : public Logic {
 public:
  AiMusicDetailState state;

  AiMusicDetailLogic(MusicWorksInfo info, std::optional<bool> isDemo);
  ~AiMusicDetailLogic() override;

  Task<> fetchWork();
  // Deletes the work; on success the page closes with the result "delete".
  Task<bool> deleteWork();
  // The address saving takes ("" when there is nothing to save).
  QString saveAddress() const;
  Task<bool> saveMusic();

 protected:
  void onInit() override;

 private:
  std::optional<bool> isDemo_;
  ActionGuard saving_;
  ActionGuard deleting_;
};
