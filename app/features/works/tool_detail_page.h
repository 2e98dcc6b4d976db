#pragma once
// "/aiToolDetail": one AI-tool work. While it is made, the creating mark with the remaining
// time over the source pictures; when done, the result picture or video with a
// press-and-hold comparison against the source pictures; when it failed, the reason. The
// bottom bar offers renew, save and the follow-up modules (to video, HD); a finished work can
// be deleted from the top bar.

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <memory>

#include "app/core/page.h"

class AiToolDetailLogic;
class AppBar;
class DetailActionButton;
class FrostedPanel;
class NetImageView;
class QLabel;
class VideoPreview;
struct ToolWorksInfo;

namespace tool_detail {

// The round button held to see the source pictures instead of the result.
class CompareButton : public QAbstractButton {
 public:
  explicit CompareButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The media area: the work's layers in a rounded box fitted into the area.
class MediaArea : public QWidget {
 public:
  explicit MediaArea(AiToolDetailLogic* logic, QWidget* parent = nullptr);
  ~MediaArea() override;

  // Lays the layers out for the controller's state.
  void render();
  void pauseVideo();

  QRectF fittedRect() const { return fitted_; }
  bool sizeKnown() const { return sizeKnown_; }
  const QList<NetImageView*>& sourceViews() const { return sources_; }
  QWidget* sourceLayer() const { return sourceLayer_; }
  NetImageView* resultView() const { return result_; }
  FrostedPanel* frostedPanel() const { return frosted_; }
  VideoPreview* videoView() const { return video_; }
  QWidget* creatingView() const { return creating_; }
  QLabel* leftTimeLabel() const { return leftTime_; }
  QLabel* leftDescLabel() const { return leftDesc_; }
  // Behind the countdown and its hint; dark while they stand on a picture.
  QWidget* waitingBand() const { return waitingBand_; }
  QWidget* failureView() const { return failure_; }
  QLabel* failureText() const { return failureText_; }
  CompareButton* compareButton() const { return compare_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildLayers();
  void placeSources(const QStringList& urls);
  void onResultLoaded(QSize size);

  AiToolDetailLogic* logic_;
  QWidget* box_ = nullptr;
  QWidget* sourceLayer_ = nullptr;
  QList<NetImageView*> sources_;
  QStringList sourceUrls_;
  NetImageView* result_ = nullptr;
  bool resultShown_ = false;  // the result layer is due (the compare button may hide it)
  FrostedPanel* frosted_ = nullptr;
  VideoPreview* video_ = nullptr;
  QString videoUrl_;
  QWidget* creating_ = nullptr;
  QWidget* waitingBand_ = nullptr;
  QLabel* leftTime_ = nullptr;
  QLabel* leftDesc_ = nullptr;
  QWidget* failure_ = nullptr;
  QLabel* failurePicture_ = nullptr;
  QLabel* failureTitle_ = nullptr;
  QLabel* failureText_ = nullptr;
  CompareButton* compare_ = nullptr;
  QRectF fitted_;
  bool sizeKnown_ = false;
  bool shadow_ = false;
};

}  // namespace tool_detail

class AiToolDetailPage : public Page {
 public:
  explicit AiToolDetailPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiToolDetailPage() override;

  const std::shared_ptr<AiToolDetailLogic>& logic() const { return logic_; }

  // Opens the work's tool again with the work's inputs.
  void renew();
  // Opens a module (HD, to video) with the result.
  void openWithModule(bool hd);
  void confirmDelete();
  void pauseDetailVideo();

  // Widths of renew and save for this window.
  double mainButtonWidth() const;

  // For tests and screenshots.
  QAbstractButton* deleteAction() const { return delete_; }
  DetailActionButton* renewButton() const { return renew_; }
  DetailActionButton* saveButton() const { return save_; }
  DetailActionButton* videoButton() const { return video_; }
  DetailActionButton* hdButton() const { return hd_; }
  tool_detail::MediaArea* media() const { return media_; }
  AppBar* appBar() const { return appBar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildUi();
  void render();

  std::shared_ptr<AiToolDetailLogic> logic_;
  AppBar* appBar_ = nullptr;
  QAbstractButton* delete_ = nullptr;
  tool_detail::MediaArea* media_ = nullptr;
  QLabel* tip_ = nullptr;
  QWidget* actionBar_ = nullptr;
  DetailActionButton* renew_ = nullptr;
  DetailActionButton* save_ = nullptr;
  DetailActionButton* video_ = nullptr;
  DetailActionButton* hd_ = nullptr;
};

// Gives "/aiToolDetail" its page (runs when the library loads; tests call it again).
void installToolDetailPage();
