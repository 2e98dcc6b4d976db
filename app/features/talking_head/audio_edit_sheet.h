#pragma once
// The sheet in which the user listens to a finished audio, names it and saves it. It decides
// nothing: save hands the audio to the opener's callback and closes with it only when the
// callback answers true. The audio is shared with the opener, which reads the typed name from
// the same record.
//
// Playback: a local file only inside the app's temporary folder (takes and cuts lie there),
// else the address only when it is http(s); an answer's audio_path never names a file to play.

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/lifetime.h"
#include "app/core/task.h"
#include "app/state/talking_head_records.h"

class AudioPlayer;
class AudioPlayerScope;
class AudioProgressBar;
class PictureView;
class QLabel;
class QLineEdit;
class SheetButton;
class ThemedText;

struct AudioEditTexts {
  QString description;
  std::optional<QString> fileLabel;  // nothing: no name field
  QString saveCaption;
  QString cancelCaption;
  // The translated keys prefix + "_edit_desc", "_edit_file" (when withFile), "_edit_btn_save"
  // and "_edit_btn_cancel".
  static AudioEditTexts of(const QString& prefix, bool withFile = true);
};

// Where a play takes the audio from.
struct AudioEditSource {
  enum Kind { none, file, url } kind = none;
  QString text;
};
AudioEditSource audioEditSource(const DubbingAudio& audio);

class AudioEditSheet : public QWidget {
 public:
  using Save = std::function<Task<bool>(std::shared_ptr<DubbingAudio>)>;
  static constexpr int kMaxNameLength = 20;
  static constexpr int kProgressResetMs = 100;
  static constexpr qint64 kUnknownDurationMs = 1000;

  AudioEditSheet(std::shared_ptr<DubbingAudio> audio, AudioEditTexts texts, Save save,
                 std::shared_ptr<AudioPlayer> player = nullptr, QWidget* parent = nullptr);
  ~AudioEditSheet() override;  // stops and releases the player

  // The cover's tap: ignored while loading; pauses while playing; else plays.
  void togglePlay();
  Task<> play();
  Task<> save();
  void cancel();

  const std::shared_ptr<DubbingAudio>& audio() const { return audio_; }
  const std::shared_ptr<AudioPlayer>& player() const { return player_; }
  qint64 durationMs() const { return durationMs_; }
  bool isLoading() const { return loading_; }
  bool isPlaying() const { return playing_; }
  QLineEdit* nameField() const { return name_; }
  QLabel* counter() const { return counter_; }
  QWidget* cover() const;
  // The turning mark over the cover while the source loads; nullptr otherwise.
  QWidget* loadingMark() const;
  // The voice's picture; nullptr when the audio has none.
  PictureView* coverPicture() const;
  AudioProgressBar* progressBar() const { return bar_; }
  SheetButton* saveButton() const { return save_button_; }
  SheetButton* cancelButton() const { return cancel_button_; }

  QSize sizeHint() const override;

 private:
  class Cover;
  void onNameChanged(const QString& text);
  void render();

  std::shared_ptr<DubbingAudio> audio_;
  AudioEditTexts texts_;
  Save save_;
  std::shared_ptr<AudioPlayer> player_;
  qint64 durationMs_ = 0;
  bool loading_ = false;
  bool playing_ = false;
  ActionGuard saving_;
  bool closed_ = false;
  Lifetime alive_;
  Cover* cover_ = nullptr;
  AudioPlayerScope* scope_ = nullptr;
  AudioProgressBar* bar_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* counter_ = nullptr;
  SheetButton* save_button_ = nullptr;
  SheetButton* cancel_button_ = nullptr;
};

// Shows the sheet under `title`, not dismissible, not draggable: the saved audio, or nothing.
Task<std::optional<DubbingAudio>> showAudioEditSheet(AudioEditSheet* sheet, QString title);
