#pragma once
// The dance show's custom tab: the demo picture (a tap plays the demo clip), the dance-video
// and picture columns side by side with their example strips once the configuration is in,
// and the create button pinned at the bottom. The tab registers its controller and starts the
// first fetch with the repeat record it was given.

#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "app/core/page.h"
#include "app/state/lipsync_records.h"
#include "app/state/works_records.h"

class CreateButton;
class CustomDanceLogic;
class PictureUploadBox;
class QScrollArea;
class ThemedText;
class UploadColumn;
class UploadDemo;
class VideoUploadBox;

class CustomDanceTab : public Page {
 public:
  CustomDanceTab(ModuleInfo module, std::optional<CustomDanceSubmit> renewData, QWidget* parent = nullptr);
  ~CustomDanceTab() override;

  const std::shared_ptr<CustomDanceLogic>& logic() const { return logic_; }
  QScrollArea* scrollArea() const { return scroll_; }
  UploadDemo* demo() const { return demo_; }
  QWidget* uploadSection() const { return section_; }
  UploadColumn* videoColumn() const { return videoColumn_; }
  UploadColumn* pictureColumn() const { return pictureColumn_; }
  VideoUploadBox* videoBox() const { return videoBox_; }
  PictureUploadBox* pictureBox() const { return pictureBox_; }
  CreateButton* createButton() const { return create_; }
  int contentWidth() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void renderVideo();
  void renderPicture();
  void layoutBody();
  void previewPicture();

  std::shared_ptr<CustomDanceLogic> logic_;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  ThemedText* demoTitle_ = nullptr;
  UploadDemo* demo_ = nullptr;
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
