#pragma once
// The video tab of the digital-human entry: "选择视频" with the upload box (the ring while a
// video is prepared, the add icon with the placeholder, or the prepared file in a video
// preview with its close mark), "最近使用" with the video history's covers, "选择配音" with
// the four voice sources or the chosen audio's tile, and the create button over the bottom.
// The page's one player plays the chosen audio.

#include <QtCore/QList>
#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class CreateButton;
class DubbingAudioTile;
class OralCreateVideoLogic;
class OralHistoryThumb;
class OralUploadBox;
class OralVoiceSection;
class QPushButton;
class QScrollArea;
class VoicePlayback;
class VoiceSourceCard;
struct VoiceSourceOption;

class OralCreateVideoPage : public Page {
 public:
  explicit OralCreateVideoPage(const RouteArgs& args, QWidget* parent = nullptr);
  ~OralCreateVideoPage() override;

  const std::shared_ptr<OralCreateVideoLogic>& logic() const { return logic_; }
  VoicePlayback& playback() const { return *playback_; }
  OralUploadBox* uploadBox() const { return box_; }
  const QList<OralHistoryThumb*>& thumbs() const { return thumbs_; }
  QWidget* historySection() const { return historyTitle_; }
  const QList<VoiceSourceCard*>& voiceCards() const;
  DubbingAudioTile* audioTile() const;
  QPushButton* historyLink() const;
  CreateButton* createButton() const { return create_; }

  // A history entry tapped: refused while a video is prepared.
  void chooseHistory(int index);
  Task<> openVoiceSource(VoiceSourceOption option);
  Task<> openAudioHistory();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void onDispose() override;

 private:
  void buildUi();
  void render();
  void renderBox();
  void renderHistory();
  void renderVoice();
  void layoutBody();

  std::shared_ptr<OralCreateVideoLogic> logic_;
  std::unique_ptr<VoicePlayback> playback_;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* videoTitle_ = nullptr;
  OralUploadBox* box_ = nullptr;
  QWidget* historyTitle_ = nullptr;
  QWidget* historyStrip_ = nullptr;
  QList<OralHistoryThumb*> thumbs_;
  std::unique_ptr<OralVoiceSection> voice_;
  CreateButton* create_ = nullptr;
};
