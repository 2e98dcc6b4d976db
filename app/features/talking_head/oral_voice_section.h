#pragma once
// The voice section of the talking-head creation tabs: "选择配音" with the "历史配音 >" link,
// the four voice-source cards (the last source used marked "上次使用") or, once a voice is
// chosen, its tile with "更换". The page owns the section's widgets through their parent and
// places them with layout().

#include <QtCore/QList>
#include <functional>
#include <optional>

#include "app/state/talking_head_records.h"

class DubbingAudioTile;
class QPushButton;
class QWidget;
class VoicePlayback;
class VoiceSourceCard;
struct VoiceSourceOption;

class OralVoiceSection {
 public:
  struct Actions {
    std::function<void(VoiceSourceOption)> onSource;
    std::function<void()> onHistory;
    // The tile's "更换": the voice goes.
    std::function<void()> onChange;
  };
  OralVoiceSection(QWidget* body, VoicePlayback& playback, Actions actions);

  void render(const std::optional<DubbingAudio>& chosen, const DubbingType& lastSource);
  // Places the section from `y` at `left`, `width` wide; the y below it.
  int layout(int left, int y, int width);

  QPushButton* historyLink() const { return historyLink_; }
  const QList<VoiceSourceCard*>& cards() const { return cards_; }
  DubbingAudioTile* tile() const { return tile_; }

 private:
  QWidget* body_;
  VoicePlayback& playback_;
  QWidget* title_ = nullptr;
  QPushButton* historyLink_ = nullptr;
  QList<VoiceSourceCard*> cards_;
  DubbingAudioTile* tile_ = nullptr;
};
