#pragma once
// One dubbing audio as the talking-head screens show it (the history's cards, the creation
// tabs' chosen voice): the cover with its play control, the name, the kind chip and the
// "12秒·2024年05月01日 10:20" line, and on the tabs the change chip. The page owns the one
// player (VoicePlayback); the tile only shows its loaded id and status.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/state/talking_head_records.h"

class QLabel;
class QAbstractButton;
class NetImageView;
class VisibilityDetector;

// The page player's status as the tiles show it.
enum class VoicePlayStatus { loading = 0, playing = 1, stopped = 2 };

struct DubbingKind {
  QString labelKey;  // "aivideo_oral_remake", ...
  QColor color;
};
// By the audio's `type`: clone, recording, extract, anything else the stock voice.
DubbingKind dubbingKindOf(const QString& type);
// `audio_duration` as whole seconds and "秒·" when above 0 ("12.6" gives "12秒·"), else "".
QString audioDurationText(const QString& duration);
// "yyyy-MM-dd HH:mm:ss" written as "yyyy年MM月dd日 HH:mm"; "" stays "", a text that does not
// read stays as it is.
QString formatCreateTime(const QString& text);

class DubbingAudioTile : public QWidget {
 public:
  struct Callbacks {
    std::function<void(const DubbingAudio&)> onPlay;
    std::function<void()> onHidden;
    std::function<void(const DubbingAudio&)> onChoose;
    std::function<void(const DubbingAudio&)> onChange;
  };
  static constexpr double kHiddenFraction = 0.2;

  DubbingAudioTile(DubbingAudio audio, bool showChange, Callbacks callbacks, QWidget* parent = nullptr);

  // A new configuration from the page: takes over what differs.
  void set(const DubbingAudio& audio, const QString& loadedId, VoicePlayStatus status);
  void setSelectedId(const QString& id);

  const DubbingAudio& audio() const { return audio_; }
  const QString& loadedId() const { return loadedId_; }
  VoicePlayStatus playStatus() const { return status_; }
  // What the control shows now.
  enum class Mark { play, loading, pause };
  Mark mark() const;
  QAbstractButton* playControl() const;
  QWidget* textColumn() const { return texts_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* kindChip() const { return kind_; }
  QLabel* lineLabel() const { return line_; }
  QAbstractButton* changeChip() const { return change_; }
  NetImageView* avatar() const { return avatar_; }
  // The name's visibility, as its watch reports it (tests report too).
  void reportVisibility(double fraction);

 private:
  class Cover;
  class Control;
  void render();

  DubbingAudio audio_;
  QString loadedId_;
  QString selectedId_;
  VoicePlayStatus status_ = VoicePlayStatus::stopped;
  Callbacks callbacks_;
  Cover* cover_ = nullptr;
  NetImageView* avatar_ = nullptr;
  Control* control_ = nullptr;
  QWidget* texts_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* kind_ = nullptr;
  QLabel* line_ = nullptr;
  bool themeFollowed_ = false;
  QAbstractButton* change_ = nullptr;
};
