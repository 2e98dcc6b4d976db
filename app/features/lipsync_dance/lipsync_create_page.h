#pragma once
// "/aiVideoLipSyncCreate": one lip-sync template large (its cover with its video playing over
// it) and the create button, which runs the whole creation: consent, the picker, the crop
// (when the configuration gives ratios), the upload and the submission. Opened from a grid
// card with "hreo_key", the page is that card's hero; otherwise it fades in.

#include <QtCore/QPointer>
#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"
#include "app/media/picked_image.h"

class AppBar;
class DetailActionButton;
class LipSyncCreateLogic;
class NetImageView;
class QScrollArea;
class VideoPlayerController;
class VideoPreview;

class LipSyncCreatePage : public Page {
 public:
  explicit LipSyncCreatePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~LipSyncCreatePage() override;

  const std::shared_ptr<LipSyncCreateLogic>& logic() const { return logic_; }
  const QString& registryTag() const { return tag_; }
  const QString& heroKey() const { return heroKey_; }

  // The create button's tap.
  Task<> onCreate();
  Task<> acceptPicture(PickedImage picked);
  void onPreviewPlayer(VideoPlayerController* player);

  AppBar* appBar() const { return appBar_; }
  QWidget* preview() const { return preview_; }
  VideoPreview* video() const { return video_; }
  DetailActionButton* createButton() const { return button_; }
  // min(detail content width, 1024 units).
  double contentWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void layoutBody();

  std::shared_ptr<LipSyncCreateLogic> logic_;
  QString tag_;
  QString heroKey_;
  AppBar* appBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* preview_ = nullptr;
  NetImageView* cover_ = nullptr;
  VideoPreview* video_ = nullptr;
  QWidget* bar_ = nullptr;
  DetailActionButton* button_ = nullptr;
  VideoPlayerController* player_ = nullptr;  // owned by the preview
};

void installLipSyncCreatePage();
