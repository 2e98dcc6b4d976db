#pragma once
// Controller of the storyboard editing page ("/aiVideoModify"): loads a finished work's
// settings and shots, matches them against the storyboard configuration, tracks whether the
// edited settings or the shots differ from the work, deletes and restores shots on the back
// end and submits a new render.

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/ai_video_modify_state.h"

class CreditsChecker;
struct CaptionEdit;

class AiVideoModifyLogic : public Logic {
 public:
  AiVideoModifyLogic();
  ~AiVideoModifyLogic() override;

  AiVideoModifyState state;

  QString styleDataKey() const;

  // Loading: the work and its shots (only the shots with footageOnly), then the configuration.
  Task<> fetchDetail(bool footageOnly = false);
  void updatePostData(const QJsonValue& works);
  void updateFootageList(const QJsonValue& detail);
  Task<> fetchTweetConfig();
  void applyConfig(const QJsonValue& data);
  void updateVideoTitle(const std::optional<QJsonValue>& v);
  void updateDisplayPrompt(const std::optional<QJsonValue>& v);
  void updateDisplayBgm(const std::optional<QJsonValue>& v);
  void updateDisplaySizes(const std::optional<QJsonValue>& v);
  void updateFont(const std::optional<QJsonValue>& v);
  void updateFontStyle(const std::optional<QJsonValue>& v);
  void fetchCredits();

  // Choices; each ends with checkCanSubmit.
  bool checkCanSubmit();
  void setVideoTitle(const QString& text);
  void videoTitleChange(const QString& text);
  void bgmSelect(const BgmOptionPtr& item);
  void sizeSelect(const VideoSizeOptionPtr& item);
  void applySizeStyles(const QString& sizeId);
  void titleFontSelect(const CaptionEdit& edit, bool forSize = false);
  void subFontSelect(const CaptionEdit& edit, bool forSize = false);
  void applyTitleStyle(const CaptionStyle& s, bool forSize = false);
  void applySubtitleStyle(const CaptionStyle& s, bool forSize = false);
  void saveSizeStyle(const QString& key, const CaptionStyle& style);
  // The style sheet's confirm: both styles stored for the edited size.
  void selectStyles(const CaptionStyle& title, const CaptionStyle& subtitle);

  // value "1" deletes, "0" restores.
  Task<> deleteFootage(FootagePtr footage, QString value);
  Task<> reloadFootage();
  Task<> submitData();
  bool isBusy() const { return submitting_.isRunning(); }

  void onInit() override;
  void onReady() override;

 private:
  ActionGuard submitting_;
  ActionGuard footageChange_;  // one delete or restore of a shot at a time
  std::unique_ptr<CreditsChecker> credits_;
};
