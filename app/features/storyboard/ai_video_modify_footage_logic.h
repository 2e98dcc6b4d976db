#pragma once
// Controller of the shot editing page ("/aiVideoModifyFootage"): which shot is current, the
// strip's centring, each shot's picture candidates with the 5 s poll while one is painted,
// the preview and its use, the repaint from an edited prompt and the shot's text edit. Each
// edit goes to the back end at once and changes the storyboard page's own shot records.
//
// Closing the page stops the poll: a pending follow-up fetch is cancelled with the page's
// lifetime and an answer still under way plans none.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/ai_video_modify_footage_state.h"
#include "app/state/credits_config.h"

// What the repaint and text requests tell the sheet: done, or refused for these words.
struct FootageEditResult {
  bool success = false;
  std::optional<QStringList> words;
};

struct FootagePromptResult {
  bool success = false;
  QString prompt;
  int max_length = 300;
  CreditsConfig credits;
};

class AiVideoModifyFootageLogic : public Logic {
 public:
  static constexpr int kPollMs = 5000;

  AiVideoModifyFootageState state;
  bool pollStopped = false;

  void onInit() override;
  void onReady() override;
  void onClose() override;

  void selectFootage(const FootagePtr& footage);
  Task<> fetchCandidates(FootagePtr footage, bool quiet = false);
  void setFootageStatus(const QString& detailId, const QString& status);
  // Asks the page to centre the shot's tile; the offset asked, none when the strip stays.
  std::optional<double> scrollToFootage(const FootagePtr& footage);
  void previewCandidate(const FootageRepaint& candidate);
  // The current shot's candidate in the preview.
  std::optional<FootageRepaint> currentPreview() const;

  Task<bool> useCandidate(FootageRepaint candidate);
  Task<FootagePromptResult> fetchRepaintPrompt(FootageRepaint candidate);
  Task<FootageEditResult> submitRepaint(FootageRepaint candidate, QString prompt);
  Task<FootageEditResult> modifyText(FootagePtr footage, QString text);

  // A stand-in for a shot without a chosen candidate: its own picture, no repaint_id.
  static FootageRepaint placeholderCandidate(const Footage& footage);
};
