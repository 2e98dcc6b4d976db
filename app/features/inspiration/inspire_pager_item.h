#pragma once
// One page of the inspiration pager: the item's picture, video or song across the window,
// its title, description, origin pictures, make-same and collect buttons. 800 ms after it is
// built it fetches the item's details and starts its video (and, after the fetch, its song):
// a page passed over quickly starts nothing. The video plays while more than 0.8 of it shows,
// unless the user paused it by a tap; the song plays through the pager's shared player until
// another page's song replaces it or this page goes.

#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/state/works_records.h"

class AnimationController;
class AudioPlayer;
class AudioPlayerScope;
class InspireDetailLogic;
class NetImageView;
class QAbstractButton;
class VideoFrameSurface;
class VideoPlayerController;
class VideoTimeLabel;
class VisibilityDetector;

// (width, width x ratio) for an item: the ratio of `image_size`, 1.56 when it cannot be read.
QSizeF inspireItemSizeForWidth(const ExploreItem& item, double width);
// Where the item's picture starts on a pager page of `page` logical pixels: the hero flight's
// picture offset of a card that opens the pager.
double inspirePagerPictureTop(const ExploreItem& item, QSizeF page);

class InspirePagerItem : public QWidget {
 public:
  static constexpr int kStartDelayMs = 800;
  static constexpr int kSheetMs = 200;
  static constexpr int kLoadingDelayMs = 500;
  static constexpr int kRotationMs = 10000;
  static constexpr double kPlayFraction = 0.8;
  static constexpr double kMaxMediaWidthSu = 1024;

  // `player`: the pager's shared player (a new one is made when none is given).
  InspirePagerItem(ExploreItemPtr item, std::shared_ptr<AudioPlayer> player, bool isBack,
                   std::function<void(const QVariant&)> closePager, QWidget* parent = nullptr);
  ~InspirePagerItem() override;

  const ExploreItemPtr& item() const { return item_; }
  const std::shared_ptr<InspireDetailLogic>& logic() const { return logic_; }
  const QString& tag() const { return tag_; }
  const Obs<ViewStateCode>& viewState() const { return viewState_; }
  Obs<double>& sheetProgress() { return sheetProgress_; }
  bool isPlaying() const { return playing_; }
  bool leaveFlag() const { return leave_; }
  bool holdFlag() const { return hold_; }
  VideoPlayerController* videoController() const { return video_.get(); }
  const std::shared_ptr<AudioPlayer>& audioPlayer() const { return player_; }
  bool isRotating() const;
  double rotationTurn() const;
  QSizeF mediaSize() const;

  void startVideo();
  Task<> startMusic();
  Task<> play();
  Task<> pause(bool leave = false);
  void onVideoTick();
  void onVisibilityChanged(double fraction);
  void makeSame(std::optional<bool> useParams = std::nullopt);
  // The description sheet over the page: holds the video against visibility while it is open;
  // ends when the sheet has closed.
  Task<> openDescriptionSheet();
  // The tap on the video or the song square.
  void togglePlay();
  // Runs the disposal steps (the destructor calls it when nobody did).
  Task<> dispose();

  // Views, for tests.
  QWidget* mediaLayer() const { return media_; }
  QWidget* videoArea() const { return videoArea_; }
  QWidget* loadingView() const { return videoLoading_; }
  QWidget* actionLoading() const { return actionLoading_; }
  QAbstractButton* makeSameButton() const { return makeSame_; }
  QAbstractButton* collectButton() const { return collect_; }
  QAbstractButton* moduleChip() const { return chip_; }
  QWidget* titleView() const;
  QWidget* descRow() const { return descRow_; }
  QAbstractButton* expandButton() const { return expand_; }
  QList<QAbstractButton*> originThumbs() const { return origins_; }
  VideoTimeLabel* videoBar() const { return videoBar_; }
  AudioPlayerScope* audioRow() const { return audioRow_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class Disc;
  class TextLine;
  void buildUi();
  void render();
  void place();
  void placeMedia();
  void rebuildOrigins();
  void runRotation();
  Task<> startVideoTask();

  ExploreItemPtr item_;
  std::shared_ptr<AudioPlayer> player_;
  bool isBack_ = false;
  std::function<void(const QVariant&)> closePager_;
  std::shared_ptr<InspireDetailLogic> logic_;
  QString tag_;
  Obs<ViewStateCode> viewState_;
  Obs<double> sheetProgress_{0.0};
  bool playing_ = false;
  bool leave_ = false;
  bool hold_ = false;
  bool disposed_ = false;
  bool musicStarted_ = false;
  qint64 durationMs_ = 0;
  mutable QString ratioFor_;
  mutable double ratio_ = 0;
  std::shared_ptr<VideoPlayerController> video_;
  std::unique_ptr<AnimationController> rotation_;
  std::shared_ptr<AnimationController> sheet_;  // runs the description sheet's transition
  Lifetime startTimer_;
  Lifetime loadingTimer_;
  Lifetime playerSubs_;
  Lifetime videoSubs_;
  Lifetime own_;

  QWidget* backdrop_ = nullptr;
  QWidget* media_ = nullptr;
  NetImageView* picture_ = nullptr;
  QWidget* videoArea_ = nullptr;
  VideoFrameSurface* videoSurface_ = nullptr;
  QWidget* videoLoading_ = nullptr;
  QAbstractButton* videoTap_ = nullptr;
  VisibilityDetector* visibility_ = nullptr;
  QWidget* aiTag_ = nullptr;
  Disc* disc_ = nullptr;
  QWidget* bottom_ = nullptr;
  QAbstractButton* chip_ = nullptr;
  TextLine* title_ = nullptr;
  QWidget* descRow_ = nullptr;
  TextLine* desc_ = nullptr;
  QAbstractButton* expand_ = nullptr;
  QAbstractButton* makeSame_ = nullptr;
  QAbstractButton* collect_ = nullptr;
  QWidget* actionLoading_ = nullptr;
  QWidget* originRow_ = nullptr;
  QList<QAbstractButton*> origins_;
  QString originsFor_;
  AudioPlayerScope* audioRow_ = nullptr;
  VideoTimeLabel* videoBar_ = nullptr;
};
