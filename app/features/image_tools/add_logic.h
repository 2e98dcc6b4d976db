#pragma once
// The add/replace page's controller ("play_image_add", "play_image_replace"): the user
// paints where something is to go on the selection canvas, then picks a template of what goes
// there or, in the free mode "万能增加", describes it and/or gives a reference picture. The
// submission sends the painted mask as `replace_mask` (and in the free mode the prompt and
// the reference) inside `any_input` and opens the tool work page.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/credits_check.h"
#include "app/state/canvas_tool_state.h"

class AppLogic;

class AiToolAddLogic : public Logic {
 public:
  AiToolAddState state;

  explicit AiToolAddLogic(std::shared_ptr<AppLogic> app = nullptr);
  ~AiToolAddLogic() override;

  static constexpr int kFirstLoadDelayMs = 200;

  QString moduleType() const { return state.moduleInfo ? state.moduleInfo->type : QString(); }
  bool isSubmitting() const { return submitting_.isRunning(); }
  bool hasLoaded() const { return loaded_; }

  // After 200 ms: the configuration and the template groups together; the groups, then the
  // renew data (which may pick another template or the free mode), then the row scrolled
  // to the selection unless the free mode shows; then a rebuild.
  Task<> firstLoad();
  Task<> loadConfig();
  Task<> loadTemplates();
  Task<> setRenewData();

  // Class tab `i` of the tab controller (0: the free mode).
  void selectClassTab(int i);
  void selectTemplate(const PlayTemplate& t);
  // The leading card "万能增加".
  void enterDescribeMode();
  Task<> scrollToSelection();

  bool checkSubmitActive();
  void setPromptText(const QString& text);
  void onPromptFocusChange(bool focused);

  // The canvas's pick input: the main picture, uploaded; the saved file or nothing.
  Task<std::optional<QString>> pickPicture();
  Task<> pickReference();
  void removeReferencePicture();
  // "更换照片" before the canvas asks for a new picture.
  void clearPicture();

  // The canvas's hand-over after each finished stroke.
  void addCanvasStep(CanvasStepPtr step);
  void undo();
  void redo();
  bool canUndo() const { return state.stepIndex.get() >= 1; }
  bool canRedo() const { return state.stepIndex.get() < int(state.steps.size()) - 1; }
  // A picture counts as loaded when there is a result or the main picture has an address.
  bool hasPicture() const;
  void selectMode(BrushMode mode);

  // "确定".
  Task<> submit();
  // The extra inputs of a submission; nothing after the toast or warning that says why.
  Task<std::optional<QJsonObject>> buildReplaceInputs();

 protected:
  void onClose() override;

 private:
  void applyCredits(const CreditsCheck& check);
  void leavePage();
  void selectClassOf(const QString& templateId);

  std::shared_ptr<AppLogic> app_;
  CreditsChecker credits_;
  ActionGuard submitting_;
  bool loaded_ = false;
};
