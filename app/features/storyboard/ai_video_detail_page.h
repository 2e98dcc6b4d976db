#pragma once
// "/aiVideoDetail": one AI video work of any video feature. While it is made, its cover
// blurred (or a plain panel) under the creating mark and the remaining time; when done, the
// video playing; when it failed, the reason. Below: the Xingtu task it was made for and the
// inputs it was made from, by module type. The bottom bar offers modify, renew and save; the
// top bar deletes a finished or failed work.

#include <QtCore/QJsonObject>
#include <QtCore/QSizeF>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/page.h"
#include "app/core/task.h"

class AiVideoDetailLogic;
class AppBar;
class DetailActionButton;
class FrostedPanel;
class NetImageView;
class QAbstractButton;
class QLabel;
class QScrollArea;
class VideoPreview;
class XingtuTaskCard;
struct VideoWorksInfo;

namespace video_detail {

// The inputs of a picture-based video work as its input card shows them.
struct DetailInputSummary {
  QString image_num;  // "1" or "2"
  QString image_url;
  QString image_url2;
  QString prompt;
  bool isEmpty() const { return image_url.isEmpty() && image_url2.isEmpty() && prompt.isEmpty(); }
  bool operator==(const DetailInputSummary&) const = default;
};

// What the input view under the media shows.
struct InputView {
  enum class Kind { none, text, input, lipSync };
  Kind kind = Kind::none;
  QString title;                  // text card
  QString text;                   // text card
  DetailInputSummary input;       // input card
  QString imageUrl, videoUrl;     // lip-sync card
  bool operator==(const InputView&) const = default;
};
// The input view for a module type, a work and its params (nothing when it has nothing).
InputView inputViewFor(const QString& moduleType, const VideoWorksInfo& work,
                       const std::optional<QJsonObject>& params);

// The display size of a work: min(content width, 1024 units) wide; 1100 units high unless
// both video sizes are non-zero numbers, then the video's ratio. `aspectKnown` is set when the
// ratio is used, cleared for a zero side, and kept when a side is no number (logged).
QSizeF artSize(const VideoWorksInfo& work, double contentWidth, bool& aspectKnown);

// The media area: the work's layers in a rounded box of the display size.
class MediaArea : public QWidget {
 public:
  explicit MediaArea(AiVideoDetailLogic* logic, QWidget* parent = nullptr);
  ~MediaArea() override;

  void render(const QSizeF& size);
  void pauseVideo();

  NetImageView* coverView() const { return cover_; }
  FrostedPanel* frostedPanel() const { return frosted_; }
  VideoPreview* videoView() const { return video_; }
  QWidget* emptyPanel() const { return panel_; }
  QWidget* leftTimeView() const { return creating_; }
  QLabel* leftTimeLabel() const { return leftTime_; }
  QWidget* failureView() const { return failure_; }
  QLabel* failureText() const { return failureText_; }

  // Told when the cover has loaded with its size (the page writes it into the work).
  std::function<void(QSize)> onCoverLoaded;

 private:
  AiVideoDetailLogic* logic_;
  NetImageView* cover_ = nullptr;
  QString coverUrl_;
  FrostedPanel* frosted_ = nullptr;
  VideoPreview* video_ = nullptr;
  QString videoUrl_;
  QWidget* panel_ = nullptr;
  QWidget* creating_ = nullptr;
  QLabel* leftTime_ = nullptr;
  QLabel* leftDesc_ = nullptr;
  QWidget* failure_ = nullptr;
  QLabel* failurePicture_ = nullptr;
  QLabel* failureTitle_ = nullptr;
  QLabel* failureText_ = nullptr;
};

}  // namespace video_detail

class AiVideoDetailPage : public Page {
 public:
  explicit AiVideoDetailPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoDetailPage() override;

  const std::shared_ptr<AiVideoDetailLogic>& logic() const { return logic_; }
  const QString& registryTag() const { return tag_; }

  QSizeF artSize();
  bool aspectKnown() const { return aspectKnown_; }

  // Make the same again, by module type.
  void renew();
  void modify();
  // One save at a time, until its dialog and download have ended.
  Task<> save();
  void confirmDelete();
  void pauseDetailVideo();

  // For tests and screenshots.
  AppBar* appBar() const { return appBar_; }
  QAbstractButton* deleteAction() const { return delete_; }
  DetailActionButton* modifyButton() const { return modify_; }
  DetailActionButton* renewButton() const { return renew_; }
  DetailActionButton* saveButton() const { return save_; }
  video_detail::MediaArea* media() const { return media_; }
  XingtuTaskCard* xingtuCard() const { return xingtu_; }
  QWidget* inputView() const { return input_; }
  const video_detail::InputView& shownInput() const { return shownInput_; }
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildUi();
  void render();
  void renderInput();
  void renderXingtu();
  void layoutActionBar();
  void onCoverLoaded(QSize size);

  QString tag_;
  std::shared_ptr<AiVideoDetailLogic> logic_;
  bool aspectKnown_ = false;
  AppBar* appBar_ = nullptr;
  QAbstractButton* delete_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  video_detail::MediaArea* media_ = nullptr;
  QWidget* xingtuPanel_ = nullptr;
  XingtuTaskCard* xingtu_ = nullptr;
  QString xingtuShown_;
  QWidget* input_ = nullptr;
  video_detail::InputView shownInput_;
  bool inputBuilt_ = false;
  QLabel* tip_ = nullptr;
  QWidget* actionBar_ = nullptr;
  DetailActionButton* modify_ = nullptr;
  DetailActionButton* renew_ = nullptr;
  DetailActionButton* save_ = nullptr;
  ActionGuard saving_;  // one save dialog and download at a time
};

// Gives "/aiVideoDetail" its page (runs when the library loads; tests call it again).
void installVideoDetailPage();
