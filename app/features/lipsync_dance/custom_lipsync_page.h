#pragma once
// "/aiVideoLipSyncCustom": lip sync from the user's own media. A demo clip's cover (when the
// configuration has one), the video and picture columns side by side with their example
// strips once the configuration is in, and the create button pinned at the bottom.

#include <QtCore/QStringList>
#include <memory>

#include "app/core/page.h"

class AppBar;
class CreateButton;
class CustomLipSyncLogic;
class NetImageView;
class PictureUploadBox;
class QScrollArea;
class ThemedText;
class UploadColumn;
class VideoUploadBox;

class CustomLipSyncPage : public Page {
 public:
  explicit CustomLipSyncPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~CustomLipSyncPage() override;

  const std::shared_ptr<CustomLipSyncLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return appBar_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The demo cover; a tap plays the guide video.
  QWidget* demo() const { return demo_; }
  QWidget* uploadSection() const { return section_; }
  UploadColumn* videoColumn() const { return videoColumn_; }
  UploadColumn* pictureColumn() const { return pictureColumn_; }
  VideoUploadBox* videoBox() const { return videoBox_; }
  PictureUploadBox* pictureBox() const { return pictureBox_; }
  CreateButton* createButton() const { return create_; }
  // min(page width, 1200 units).
  int contentWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void renderVideo();
  void renderPicture();
  void layoutBody();
  void previewPicture();

  std::shared_ptr<CustomLipSyncLogic> logic_;
  AppBar* appBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  ThemedText* demoTitle_ = nullptr;
  QWidget* demo_ = nullptr;
  NetImageView* demoCover_ = nullptr;
  QWidget* section_ = nullptr;
  UploadColumn* videoColumn_ = nullptr;
  UploadColumn* pictureColumn_ = nullptr;
  VideoUploadBox* videoBox_ = nullptr;
  PictureUploadBox* pictureBox_ = nullptr;
  CreateButton* create_ = nullptr;
  // What the example strips show, so a rebuild keeps their thumbnails.
  QStringList videoExamples_;
  QStringList pictureExamples_;
  bool examplesSet_ = false;
};

void installCustomLipSyncPage();
