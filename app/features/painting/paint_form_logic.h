#pragma once
// What the two painting tabs' controllers share: the 200 ms start, the configuration's
// prompt, size and model sections, the hot examples, the cost of the chosen model, the
// prompt text, and the handling of a submission's answer. Each tab adds its own sections,
// its submit check and its submission.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/credits_check.h"
#include "app/state/paint_create_state.h"

class AppLogic;
struct ApiResult;

// Milliseconds a tab waits after it starts before it loads its data.
inline constexpr int kPaintStartDelayMs = 200;

class PaintFormLogic : public Logic {
 public:
  // `logPrefix` starts every log line ("图生图", "文生图"); `configPath` is the tab's
  // configuration request.
  PaintFormLogic(QString logPrefix, QString configPath, std::shared_ptr<AppLogic> app);
  ~PaintFormLogic() override;

  virtual PaintFormState& form() = 0;
  const QString& logPrefix() const { return prefix_; }

  // Waits 200 ms; without a module leaves the page; otherwise loads the configuration and
  // the hot examples together, then applies the renew data and refreshes the page.
  Task<> loadPageData();
  Task<> fetchConfig();
  Task<> fetchHotCases();

  void selectSize(const PaintSize& size);
  void selectModel(const PaintModel& model);
  // The cost of the selected model; only the latest question's answer is kept.
  Task<> fetchCredits();
  // Puts `text` into the prompt box (not cut to the typing limit), then onPromptChanged.
  void setPromptText(const QString& text);
  // Every edit of the prompt box.
  void onPromptChanged(const QString& text);
  // Sets canSubmit and refreshes the page; returns it.
  virtual bool checkCanSubmit() = 0;
  // Applies the renew data, when set, to the form.
  virtual void renewData() = 0;
  // Make-the-same: a post-data map of this tab's kind. A malformed map changes nothing.
  virtual void applyRenewMap(const QJsonObject& map) = 0;
  // One submission at a time; a second call while one runs does nothing.
  virtual Task<> submit() = 0;
  bool isSubmitting() const { return submitting_.isRunning(); }

 protected:
  // The configuration answer's data; the base applies the prompt, size and model sections,
  // each in its own guard.
  virtual void applyConfig(const QJsonObject& data);
  virtual void setPostPrompt(const QString& text) = 0;
  virtual void setPostSizeId(const QString& id) = 0;
  virtual void setPostModel(const QString& model) = 0;
  virtual void onModelSelected(const PaintModel&) {}

  // The steps after a submission's answer (the busy indicator is gone); `hold` ends once the
  // routes are closed for the new work, or with the answer's other steps.
  Task<> handleSubmitAnswer(ApiResult answer, ActionGuard::Hold hold);
  // The busy indicator of a submission.
  void showSubmitBusy();
  void hideSubmitBusy();

  QString prefix_;
  QString configPath_;
  std::shared_ptr<AppLogic> app_;
  CreditsChecker credits_;
  ActionGuard submitting_;
};

// The module type of the tab's module ("" when none).
QString paintModuleType(const PaintFormState& s);
