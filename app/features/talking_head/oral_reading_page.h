#pragma once
// What the clone and stock pages share: the script section, the voice rows with their
// sample player, the speed card, and the synthesis behind the bottom button (the check, one
// submission, its progress sheet, the naming sheet, and the page closing with the named
// audio). A row plays its sample only from an http(s) address.

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/page.h"
#include "app/core/task.h"
#include "app/features/talking_head/oral_page_parts.h"

class AudioPlayer;
class OralVoiceLogic;
class QScrollArea;
class QVBoxLayout;

class OralReadingPage : public Page {
 public:
  ~OralReadingPage() override;

  OralScriptSection* scriptSection() const { return script_; }
  OralSpeedCard* speedCard() const { return speed_; }
  OralBarButton* submitButton() const { return button_; }
  QList<OralVoiceRow*> voiceRows() const { return rows_; }
  QWidget* voiceSection() const { return voiceSection_; }
  const std::shared_ptr<AudioPlayer>& player() const { return player_; }
  const QString& sampleVoiceId() const { return sampleVoiceId_; }
  bool isPlaying() const { return playing_; }
  bool isBusy() const { return synthesizing_.isRunning(); }

  // The bottom button.
  Task<> onSynthesize();
  // The slider moved.
  Task<> updateSpeed(double speed);
  Task<> applySpeed(double speed);
  // Loads a new sample voice; false when its speed is no number (nothing plays then).
  Task<bool> setSampleVoice(VoiceInfo voice);
  Task<> togglePlay();
  Task<> playVoiceSample(VoiceInfo voice);
  void stopPlayer();
  void updatePlayState(const QString& from);
  void unfocusText();

 protected:
  OralReadingPage(const RouteArgs& args, std::shared_ptr<OralVoiceLogic> logic, QString logName);
  // Call from the derived constructor, once the controller is registered.
  void buildReadingUi(const QString& titleKey, const QString& scriptTitleKey, const QString& aiKey,
                      const QString& buttonKey, OralVoiceRow::Look look);
  virtual void buildVoiceHeader(QVBoxLayout* section) = 0;
  // A tap on a row's texts.
  virtual void pickVoice(const VoiceInfo& voice) = 0;
  // The voice section below its header; the clone page shows its empty state here.
  virtual void renderVoiceExtras() {}
  void render();
  void renderVoices();
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::shared_ptr<OralVoiceLogic> logic_;
  QString logName_;  // "OralRemake", "OralSystem"
  std::shared_ptr<AudioPlayer> player_;
  QString sampleVoiceId_;
  bool playing_ = false;
  bool loadingSample_ = false;
  ActionGuard synthesizing_;
  bool closed_ = false;
  OralVoiceRow::Look look_ = OralVoiceRow::Look::stock;
  QWidget* appBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  OralScriptSection* script_ = nullptr;
  QWidget* voiceSection_ = nullptr;
  QWidget* voiceList_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  OralSpeedCard* speed_ = nullptr;
  QList<OralVoiceRow*> rows_;
  QWidget* bar_ = nullptr;
  OralBarButton* button_ = nullptr;

  void resizeEvent(QResizeEvent* event) override;
  void placeBars();
};
