#pragma once
// The file tab of the extraction page: a picked video file, its audio cut, the limits and the
// upload. Refusals are toasts; the submission steps are ExtractTabLogic's.

#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/features/extract/extract_tab_logic.h"

class LocalFile;

class AIVEFileLogic : public ExtractTabLogic {
 public:
  explicit AIVEFileLogic(std::shared_ptr<AppLogic> app = nullptr);
  AIVEFileState state;
  ExtractTabState& tab() override { return state; }

  // The pick button: the file dialog, then selectVideo; the busy indicator ends either way.
  Task<> pickVideo();
  // Probes the file and takes it as the picked video.
  Task<> selectVideo(LocalFile file);
  // Forgets the video and all made from it; only files in the temporary folder are deleted.
  void clearVideo();

 protected:
  Task<bool> prepareAudio() override;
};
