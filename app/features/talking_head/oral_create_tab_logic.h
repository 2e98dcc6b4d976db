#pragma once
// The steps both talking-head creation tabs take alike: the (re)load 200 ms after it is asked
// (history, cost and configuration, then the repeat data), the cost, the voice, a repeat
// voice, and the submission with its answer (the work's page, the guide flag and the last
// voice source). A tab gives its keys and its medium's part.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/oral_create_state.h"

class AppLogic;
class ClockTimer;
struct ApiResult;

inline constexpr int kOralCreateLoadDelayMs = 200;
inline constexpr int kOralCreateOverlayDelayMs = 300;

class OralCreateTabLogic : public Logic {
 public:
  ~OralCreateTabLogic() override;

  Task<> fetchCredits();
  void selectAudio(std::optional<DubbingAudio> audio);
  virtual bool checkCanSubmit() = 0;
  Task<> submit();
  Task<> onSubmitReply(ApiResult answer);
  bool isSubmitting() const { return submitting_.isRunning(); }
  // Ended loads and submissions, for tests.
  int reloadsEnded() const { return reloads_; }
  int submitsEnded() const { return submits_; }

 protected:
  struct Keys {
    const char* moduleKind;    // the type without a module
    const char* costKey;       // "/credits/check" credits_type
    const char* submitPath;
    const char* hideGuideKey;  // set by a success
    const char* lastTypeKey;   // the voice's type, by a success
  };
  OralCreateTabLogic(OralCreateTabState& state, Keys keys);

  // After the repeat data is stored: waits, then the history, cost and configuration, then
  // the repeat data.
  Task<> runReload();
  virtual Task<> loadHistory() = 0;
  virtual Task<> fetchConfig() = 0;
  virtual Task<> applyRenewData() = 0;
  // The submission's voice fields.
  virtual void setSubmissionAudio(const QString& id, const QString& url) = 0;
  virtual QString submissionAudioId() const = 0;
  // A repeat medium uploaded again before the submission; false stops it.
  virtual Task<bool> reuploadRepeat() = 0;
  // The body with `type`; the "w,h" size the work's page is given.
  virtual QJsonObject submissionBody(const QString& type) = 0;
  virtual QString submissionSize() const = 0;
  // The repeat data's voice: looked up by id, or an "extract" voice of its address.
  Task<> applyRenewAudio(QString audioId, QString audioUrl, QString audioTitle);
  // The type the module gives, or the tab's own.
  QString moduleType() const;

  std::shared_ptr<AppLogic> app_;

 private:
  OralCreateTabState& tab_;
  Keys keys_;
  std::unique_ptr<ClockTimer> overlayTimer_;
  ActionGuard submitting_;
  int reloads_ = 0;
  int submits_ = 0;
};
