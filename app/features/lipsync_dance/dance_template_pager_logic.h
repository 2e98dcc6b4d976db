#pragma once
// The controller of one open dance template pager ("/aiVideoShowCreateTemplate"): the
// template on show, the further pages it asks of the tab, the chosen photo (an example or an
// own picture) and the submission "/tweetVideoDance/submitVideoDance".
//
// Registered under its page's own tag, so two pagers never share one. Choosing an example
// forgets the size of an earlier own picture, so the example is measured before it is sent.
// Only an http(s) address is ever measured; without a picture the submission ends at its
// log line before any request.

#include <QtCore/QString>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/dance_template_state.h"

class AppLogic;

inline constexpr qint64 kDanceWarningCode = 11005;
inline const QString kDanceShowExampleKey = QStringLiteral("AI_VIDEO_SHOW_EXAMPLE");

// "#super-video-show-create-template-:" + a random number in [0, 1).
QString danceTemplatePagerTag();

class DanceTemplatePagerLogic : public Logic {
 public:
  DanceTemplatePagerLogic();
  ~DanceTemplatePagerLogic() override;

  DanceTemplatePagerState state;

  // Copies the route's arguments into the state (those of a wrong type are logged and left).
  void applyArgs(const RouteArgs& args);

  void selectVideoShowExample(const QString& address);
  // The carousel's page change: asks the tab for more near the end, keeps its grid in step.
  void onPageChanged(int index);
  // The further page's answer: the tab's whole list.
  void onMoreLoaded(const DanceTemplateList& list);

  // An own picture accepted by the picture sequence: it becomes the photo and is submitted.
  Task<> acceptPicture(PickedImage picked);
  bool isBusy() const { return busy_.isRunning(); }
  Task<> submit();
  // The submit address of the own picture's upload, or "" after the warning saying why.
  Task<QString> uploadPicture(PickedImage picture);

 private:
  std::shared_ptr<AppLogic> app_;
  ActionGuard busy_;
};
