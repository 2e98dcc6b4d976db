#pragma once
// Controller of the creation intercept page ("/aiVideoIntercept"): takes the segment
// editor's submit body from the route and has the back end make the storyboard's preview,
// then keeps whether the preview is being made, done (with its audio) or failed. Once the
// preview is done the creation continues: the body goes to the storyboard submission with the
// preview's audio, and an accepted one ends on the new work's detail page. A failed preview
// or continuation shows its message with a retry, which continues with the audio it already
// has or asks for the preview again.

#include <QtCore/QString>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/ai_video_intercept_state.h"

struct ApiResult;
class AudioPlayer;

// The controller's registry tag for a work: "#super-video-i:" and its works id.
QString interceptHeroTag(const QString& worksId);

class AiVideoInterceptLogic : public Logic {
 public:
  AiVideoInterceptLogic();
  ~AiVideoInterceptLogic() override;

  AiVideoInterceptState state;

  // Reads postData and module_info from the route and sends the preview.
  void startPreview();
  Task<> submitPreview();
  void onPreviewReply(const ApiResult& r);
  void onPreviewError(const QString& error);
  void markPreviewDone();
  void markPreviewFailed(const QString& message);

  // Posts the post data with the preview's audio_url to the storyboard submission. Does
  // nothing without an audio URL or while a continuation is under way.
  Task<> continueCreation();
  void onContinueReply(const ApiResult& r);
  void onContinueError(const QString& error);
  bool isContinuing() const { return continuing_.isRunning(); }
  // Preview answers read so far, failures and unreadable ones included.
  int previewAnswers() const { return previewAnswers_; }
  // The failure's retry: back to making the preview, then the continuation with the stored
  // audio URL, or without one the preview again. Only a failed page retries.
  void retry();

  void onClose() override;

 private:
  std::unique_ptr<AudioPlayer> player_;
  ActionGuard continuing_;
  int previewAnswers_ = 0;
};
