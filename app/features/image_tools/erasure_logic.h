#pragma once
// The erasure page's controller: three tools on one canvas. "play_inpaint" erases what the
// user marked: the mask goes to "/playSpecial/inpaintSubmit", the job is polled on
// "/play/works" every 2 s (at most 39 polls) and its result becomes a new step the next
// erasure starts from. "play_remove_people" and "play_remove_watermark" take the whole
// picture through the shared tool submission and end on the tool work page.
//
// Every way out of a submission closes the loading overlay; the poll timer ends with the page.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/clock.h"
#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/image_tools/tool_picture_pick.h"
#include "app/state/canvas_tool_state.h"

class AppLogic;
struct ApiResult;

class AiToolErasureLogic : public Logic {
 public:
  AiToolErasureState state;

  explicit AiToolErasureLogic(std::shared_ptr<AppLogic> app = nullptr);
  ~AiToolErasureLogic() override;

  static constexpr int kPollAttempts = 40;
  static constexpr int kPollIntervalMs = 2000;
  static constexpr int kCompareDelayMs = 10;

  QString moduleType() const { return state.moduleInfo ? state.moduleInfo->type : QString(); }
  int pollCountdown() const { return pollCountdown_; }
  bool isPolling() const { return pollTimer_.isActive(); }

  // The page's start once the route arguments are stored: the module's tool, then the renew
  // data, then a rebuild.
  Task<> firstLoad();
  // Makes `kind` current: its configuration, templates and cost (each fetched once), then
  // the submit check.
  Task<> selectKind(QString kind);
  Task<> loadKind(QString kind);
  Task<> loadKindCost(QString kind, bool force = false);
  Task<> setRenewData();

  bool checkSubmit();
  // "确定消除".
  Task<> confirmErase();
  Task<> submitGeneric();
  Task<> submitInpaint();
  Task<> postInpaint(QString maskUrl);
  Task<> onInpaintAnswer(ApiResult answer);
  void pollInpaint();
  Task<> onInpaintPoll(ApiResult answer);

  // The canvas's pick input: the saved picture file, or nothing.
  Task<std::optional<QString>> pickPicture();
  Task<std::optional<QString>> applyPicture(QByteArray jpeg);
  Task<> saveResult();

  // The canvas's hand-over after a gesture that left strokes.
  void addStrokeStep(CanvasStepPtr step);
  void undo();
  void redo();
  // "重置": the first step without strokes and no result; the mode stays.
  void resetSteps();
  // "圈选", "涂抹", "擦除" and "重置".
  void selectMode(BrushMode mode);
  // "更换照片": everything of the picture goes; the canvas then asks for a new one.
  void changePicture();
  // The compare button: 10 ms later the canvas shows (or hides) the picture before the result.
  void setCanvasCompare(bool shown);
  // Leaving would lose a result that was not saved.
  bool hasUnsavedResult() const;
  bool canUndo() const;
  bool canRedo() const;
  bool canCompare() const;

 protected:
  void onClose() override;

 private:
  void appendResultStep(const ToolSubmitResult& result);
  // A finished job: its picture becomes a step and the result, then the cost is asked again.
  Task<> finishWithResult(ToolSubmitResult result);
  void armPoll();
  void endJob(const QString& toast = {});
  std::shared_ptr<const ToolSubmitResult> takeStartPicture(QString* address);
  ToolPictureRules pictureRules() const;
  // A picked picture becomes the one step of a new history.
  std::optional<QString> takePicture(const ToolPictureOutcome& outcome);

  std::shared_ptr<AppLogic> app_;
  ClockTimer pollTimer_;
  ClockTimer compareTimer_;
  ActionGuard erasing_;
  ActionGuard saving_;
  int pollCountdown_ = kPollAttempts;
};
