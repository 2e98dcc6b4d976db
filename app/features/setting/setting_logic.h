#pragma once
// Controller of the settings page "/setting": the dark-mode title, the version line, the
// contact flag fixed when the page is ready, and the row actions (cache clean-up, feedback,
// contact, sharing the download link).

#include <QtCore/QRect>
#include <QtCore/QString>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/setting_state.h"

struct FeedbackMail;

// The mail body of a feedback mail: the prompt, four empty lines, the account id (when there
// is one) and the version line.
QString feedbackMailBody(const AppModel& model, const QString& accountId);
// The whole feedback mail: "Tavrin" and the subject text, and the body above.
FeedbackMail settingFeedbackMail(const AppModel& model, const QString& accountId);
// "Version: 3.4.0(166.<account id>)".
QString settingVersionLine(const AppModel& model, const QString& accountId);

class SettingLogic : public Logic {
 public:
  SettingState state;

  // Every clean-up shows its "clearing" text at least this long.
  static constexpr int kClearHoldMs = 1000;

  void onInit() override;
  void onReady() override;

  // Does nothing while a clean-up runs.
  Task<> clearCache();
  Task<> sendFeedback();
  void openContact();
  // `origin`: the tapped row in window coordinates.
  Task<> shareDownloadLink(QRect origin);
  // Opens "/dark_manage"; the title it closes with becomes the row's value.
  Task<> openDarkMode();
  void openRoute(const QString& name, const QString& title = {}, const QString& url = {});

 private:
  Task<> measureCache();
};
