#pragma once
// "/aiVideoShowCreateTemplate": the dance templates full screen as a carousel of playing
// template videos, below it the choice of the photo that is to dance (an own picture or one of
// the example pictures) and the create button with the cost. Opened by the template tab with
// its own list, which grows here as the user nears its end.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"
#include "app/state/lipsync_records.h"

class AppBar;
class Carousel;
class CreateButton;
class DanceTemplatePagerLogic;
class NetImageView;
class VideoPreview;
class VideoPlayerController;

// One carousel page: the template's cover until its video is ready, then the video, in a box
// of the carousel's card size (its height following the cover's proportions once known).
class DanceTemplateCard : public QWidget {
 public:
  DanceTemplateCard(const DanceTemplate& t, QSizeF boxSize, bool isCurrent, QWidget* parent = nullptr);
  ~DanceTemplateCard() override;

  // A rebuild with another flag: only the card on show plays and takes taps.
  void setCurrent(bool current);
  bool isCurrent() const { return current_; }
  void setBoxSize(QSizeF box);
  QSizeF size() const { return size_; }
  bool isVideoReady() const { return videoReady_; }
  const DanceTemplate& templateShown() const { return template_; }
  VideoPreview* video() const { return video_; }
  NetImageView* cover() const { return cover_; }
  void pause();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void onPlayer(VideoPlayerController* player);

  DanceTemplate template_;
  QSizeF box_;
  QSizeF size_;
  bool current_;
  bool videoReady_ = false;
  QWidget* frame_;
  NetImageView* cover_;
  VideoPreview* video_ = nullptr;
  VideoPlayerController* player_ = nullptr;  // owned by the preview
};

class DanceTemplatePagerPage : public Page {
 public:
  static constexpr double kCardAspect = 0.562019758507135;  // 1024 / 1822
  static constexpr int kWideMaxHeightPx = 480;

  explicit DanceTemplatePagerPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~DanceTemplatePagerPage() override;

  const std::shared_ptr<DanceTemplatePagerLogic>& logic() const { return logic_; }
  const QString& registryTag() const { return tag_; }

  void onPageChanged(int index);
  void scrollExamplesOnStart();
  // The own-picture box's tap: guide sheet, picker, crop, then the submission.
  Task<> pickOwnPicture();
  // The create button's tap.
  void onCreate();

  AppBar* appBar() const { return appBar_; }
  Carousel* carousel() const { return carousel_; }
  DanceTemplateCard* card(int index) const { return cards_.value(index); }
  QWidget* ownPictureBox() const { return ownBox_; }
  QWidget* exampleThumb(int index) const;
  QWidget* exampleStrip() const;
  double exampleStripOffset() const;
  CreateButton* createButton() const { return create_; }
  QSizeF cardBox() const { return box_; }
  double carouselHeight() const { return box_.height(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class ExampleStrip;
  class Fade;
  void buildUi();
  void render();
  void layoutBody();

  std::shared_ptr<DanceTemplatePagerLogic> logic_;
  QString tag_;
  AppBar* appBar_ = nullptr;
  QWidget* area_ = nullptr;
  Carousel* carousel_ = nullptr;
  QWidget* fades_[2] = {nullptr, nullptr};
  QWidget* panel_ = nullptr;
  QWidget* heading_ = nullptr;
  QWidget* ownBox_ = nullptr;
  ExampleStrip* strip_ = nullptr;
  CreateButton* create_ = nullptr;
  QHash<int, QPointer<DanceTemplateCard>> cards_;
  QSizeF box_;
  int shownCount_ = 0;
};

void installDanceTemplatePagerPage();
