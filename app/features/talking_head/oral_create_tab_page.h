#pragma once
// The frame both talking-head creation tabs share: the medium's section with the upload box,
// "最近使用" with the history's thumbs (shown only when the history has entries), the voice
// section, free space above the bottom, and the create button over the bottom. A tab gives
// its medium's title and box actions and answers the hooks for its own history and voice.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/page.h"
#include "app/core/task.h"
#include "app/features/talking_head/oral_tab_parts.h"
#include "app/state/talking_head_records.h"

class CreateButton;
class DubbingAudioTile;
class OralVoiceSection;
class QPushButton;
class QScrollArea;
class VoicePlayback;
class VoiceSourceCard;
struct CreditsConfig;
struct VoiceSourceOption;
template <typename T>
class Obs;

class OralCreateTabPage : public Page {
 public:
  ~OralCreateTabPage() override;

  VoicePlayback& playback() const { return *playback_; }
  OralUploadBox* uploadBox() const { return box_; }
  const QList<OralHistoryThumb*>& thumbs() const { return thumbs_; }
  QWidget* historySection() const { return historyTitle_; }
  const QList<VoiceSourceCard*>& voiceCards() const;
  DubbingAudioTile* audioTile() const;
  QPushButton* historyLink() const;
  CreateButton* createButton() const { return create_; }

  // A history entry tapped: refused while a medium is prepared.
  virtual void chooseHistory(int index) = 0;
  Task<> openVoiceSource(VoiceSourceOption option);
  Task<> openAudioHistory();

 protected:
  struct Frame {
    QString mediumTitle;
    OralUploadBox::Actions box;
    bool video = false;
    const CreditsConfig* credits = nullptr;
    Obs<bool>* canSubmit = nullptr;
    std::function<void()> submit;
  };
  explicit OralCreateTabPage(const RouteArgs& args, QWidget* parent = nullptr);
  void buildFrame(Frame frame);
  // The route's module_info (a wrong kind is logged) and its renew_data map.
  std::optional<ModuleInfo> routeModule() const;
  std::optional<QJsonObject> routeRenewMap() const;
  // The box follows the tab's uploading flag and progress.
  void watchUpload(Obs<bool>& uploading, Obs<double>& progress);
  virtual void renderBox() = 0;

  // The tab's history, voice and module.
  virtual int historyCount() const = 0;
  virtual void showThumb(int index, OralHistoryThumb* thumb) const = 0;
  virtual void removeHistory(int index) = 0;
  virtual std::optional<ModuleInfo> tabModule() const = 0;
  virtual std::optional<DubbingAudio> chosenAudio() const = 0;
  virtual DubbingType lastSource() const = 0;
  virtual void selectAudio(std::optional<DubbingAudio> audio) = 0;

  void renderHistory();
  void renderVoice();
  void layoutBody();
  void resizeEvent(QResizeEvent* event) override;
  void onDispose() override;

 private:
  std::unique_ptr<VoicePlayback> playback_;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* mediumTitle_ = nullptr;
  OralUploadBox* box_ = nullptr;
  QWidget* historyTitle_ = nullptr;
  QWidget* historyStrip_ = nullptr;
  QList<OralHistoryThumb*> thumbs_;
  std::unique_ptr<OralVoiceSection> voice_;
  CreateButton* create_ = nullptr;
};
