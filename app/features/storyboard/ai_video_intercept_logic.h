#pragma once
// Controller of the creation intercept page ("/aiVideoIntercept"): takes the segment
// editor's submit body from the route and has the back end make the storyboard's preview,
// then keeps whether the preview is being made, done (with its audio) or failed.

#include <QtCore/QString>
#include <memory>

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
  // The failure's retry: back to making the preview, which is asked for again.
  void retryPreview();

  void onClose() override;

 private:
  std::unique_ptr<AudioPlayer> player_;
};
