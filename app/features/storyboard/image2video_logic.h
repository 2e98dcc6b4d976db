#pragma once
// Controller of the image-to-video page ("/aiVideoImageCreate"): the last music, volume and
// interval restored and stored at every choice, the configuration's music and intervals, the
// user's finished paintings page by page, and the submission of the picked paintings.
//
// Paging ends only on a page of the back end that held no entries: a page of unfinished
// paintings only, or a failed request (which keeps the page to ask for), leaves the footer idle.
// One further page at a time.

#include <QtCore/QJsonValue>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/image2video_state.h"

class CreditsChecker;

// One answered page of "/draw/works".
struct PaintWorksPage {
  QList<PaintWorksInfoPtr> works;  // the finished ones, in order
  bool answered = false;           // false: the request failed, the page is asked again
  qsizetype entries = 0;           // entries the back end's page held, finished or not
};

class AiVideoImage2VideoLogic : public Logic {
 public:
  AiVideoImage2VideoLogic();
  ~AiVideoImage2VideoLogic() override;

  AiVideoImage2VideoState state;

  static inline const QString kPostDataKey = QStringLiteral("AI_VIDEO_IMAGE_POST_DATA");
  // A first page of unfinished paintings only leads on to the next, this many times at most.
  static constexpr int kMaxSkippedPages = 5;

  void restoreLastData();
  void savePostData();
  void bgmSelect(const BgmOptionPtr& item);
  void switchTimeSelect(int seconds);
  // Removes the painting when picked, else appends it.
  void togglePainting(const PaintWorksInfoPtr& painting);

  Task<> fetchConfig();
  void applyConfig(const QJsonValue& data);
  Task<PaintWorksPage> fetchPaintWorks();
  Task<> loadMorePaintWorks();
  void appendPaintWorks(const PaintWorksPage& page);
  Task<> submit();
  bool isBusy() const { return submitting_.isRunning(); }

  void onInit() override;
  void onReady() override;

 private:
  Task<> loadFirstPaintings();
  void applyBgmConfig(const QJsonValue& v);
  void applySwitchTimeConfig(const QJsonValue& v);

  ActionGuard submitting_;
  ActionGuard loadingMore_;
  std::unique_ptr<CreditsChecker> credits_;
};
