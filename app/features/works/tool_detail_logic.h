#pragma once
// The tool work page's controller: loads the work from "/play/works", keeps the page's flags
// (renew allowed, the module, the HD and to-video modules), counts the expected wait down
// once a second while the work is queued or running, polls quietly every sixth tick and again
// 300 ms after the time is up, and saves or deletes the work.

#include <QtCore/QSizeF>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/detail_countdown.h"
#include "app/state/tool_detail_state.h"

class AppLogic;
struct ApiResult;

// True when the last path segment of `pathOrUrl` (query and fragment left out) ends in a
// video extension, in any case.
bool isVideoFile(const QString& pathOrUrl);

// A real number's text as the tool records carry it: 1024 is "1024.0".
QString realNumberText(double value);

// The display size of a work's picture on a page whose content is `baseWidth` wide (at most
// 1024 design units): base width x the picture's ratio when both sides are known, else
// (base width, 1100 design units) and not known.
struct ToolArtSize {
  QSizeF size;
  bool known = false;
};
ToolArtSize toolArtSize(const ToolWorksInfo& work, double baseWidth);

// The art size fitted into `available` (width at most 1024 design units): a landscape size
// takes the width, any other the height unless that is too wide.
QSizeF fitToolMedia(const QSizeF& art, const QSizeF& available);

// The source pictures of decoded params: [image_url] when it is not empty, else image_urls.
QStringList toolSourcePictures(const std::optional<QJsonObject>& params);

class AiToolDetailLogic : public Logic {
 public:
  AiToolDetailState state;

  // The route's arguments (each may be absent).
  explicit AiToolDetailLogic(std::optional<ToolWorksInfo> artinfo = std::nullopt,
                             std::optional<ModuleInfo> module = std::nullopt,
                             std::optional<bool> isBack = std::nullopt);
  ~AiToolDetailLogic() override;

  // Asks for the work; `restartCountdown` false is the quiet poll that keeps the countdown.
  Task<> fetchWork(bool restartCountdown = true);
  // Applies one "/play/works" answer.
  void onWorkAnswer(const ApiResult& answer, bool restartCountdown);
  void startCountdown();
  // Writes the remaining-time text and returns the remaining seconds.
  double updateLeftTime();

  // What saving takes: download_works_url, else works_url.
  QString saveAddress() const;
  // One save at a time: a press while the save-as dialog or the download runs does nothing.
  Task<bool> saveWork();
  // Deletes the work; on success the page closes with "delete" and the mine page shows its
  // AI-tool works; a refusal toasts the back end's message. One at a time, until the page
  // has closed.
  Task<bool> deleteWork();
  bool isSaving() const { return saving_.isRunning(); }

  double endTime() const { return countdown_.endTime(); }
  int ticks() const { return countdown_.ticks(); }
  bool isCounting() const { return countdown_.isCounting(); }
  bool isRetryPending() const { return countdown_.isRetryPending(); }
  bool isTimeUpFetchPending() const { return countdown_.isTimeUpFetchPending(); }

 protected:
  void onInit() override;
  void onClose() override;

 private:
  void writeLeftTime(double remaining);
  void readParams();
  void retryWhileUnfinished();

  std::shared_ptr<AppLogic> app_;
  std::optional<ToolWorksInfo> artinfo_;
  std::optional<ModuleInfo> moduleArg_;
  std::optional<bool> isBack_;
  DetailCountdown countdown_;
  ActionGuard saving_;
  ActionGuard deleting_;
};
