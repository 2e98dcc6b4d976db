#pragma once
// The player card at the top of a music work's detail: the cover beside a record disc, the
// title with its made-by-AI tag, the description, and while the song plays a progress bar.
// A finished work starts playing when the card is made; a tap on the cover stops and resumes
// it. While the work is made the card shows the remaining time, counts down once a second,
// polls quietly every sixth tick and fully when the time is up, until the work is done or has
// failed. The card owns the end of the player it is given: it stops and disposes it.

#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/state/music_card_status.h"
#include "app/state/works_records.h"

class AnimatedPanel;
class AudioPlayer;
class AudioPlayerScope;
class AudioProgressBar;
class QLabel;
class ThemedText;

struct MusicPlayerCardSizes {
  QSizeF coverArea;  // the cover with the disc beside it
  QSizeF cover;
  QSizeF disc;
  double titleFontSize = 0;
  // What the detail page gives, in screen units: 176 x 142, 142 x 142, 118 x 118 and 36.
  static MusicPlayerCardSizes detail();
};

class MusicPlayerCard : public QWidget {
 public:
  static constexpr int kTickMs = 1000;
  static constexpr int kQuietPollAfterTicks = 5;  // the quiet poll comes on the 6th tick
  static constexpr int kRetrySeconds = 10;        // after a failed time-up poll
  static constexpr int kPanelOpenDelayMs = 300;

  MusicPlayerCard(const MusicWorksInfo& info, std::shared_ptr<AudioPlayer> player,
                  MusicPlayerCardSizes sizes = MusicPlayerCardSizes::detail(),
                  QWidget* parent = nullptr);
  ~MusicPlayerCard() override;

  // Stops the countdown and any poll, then stops and disposes the player (not waited for).
  void dispose();

  Task<> play();
  Task<> stop();
  // What a tap on the cover does: only a ready card plays or stops.
  void tapCover();
  bool isCurrentSource() const;

  const MusicWorksInfo& info() const { return info_; }
  MusicCardStatus cardStatus() const { return status_; }
  bool isPlaying() const { return playing_; }
  bool isLoading() const { return loading_; }
  bool isPanelOpen() const { return panelOpen_; }
  bool isDisposed() const { return disposed_; }
  bool isCounting() const { return !countdown_.empty(); }
  bool isRetryPending() const { return !retry_.empty(); }
  int pollsInFlight() const { return pollsInFlight_; }
  qint64 durationMs() const { return durationMs_; }
  double endTime() const { return endTime_; }
  const Obs<QString>& countdownText() const { return countdownText_; }
  QString noticeText() const;
  QWidget* coverArea() const;
  AudioProgressBar* progressBar() const { return bar_; }
  // Writes the remaining-time text and returns the remaining seconds.
  double updateCountdownText();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class CoverArea;
  void buildUi();
  void render();
  void initAudioPlayer();
  void updateStatus();
  void createCutdown();
  void tick();
  void scheduleRetry();
  void openPanel(bool open);
  Task<> fetchData(bool full = true);

  MusicWorksInfo info_;
  std::shared_ptr<AudioPlayer> player_;
  MusicPlayerCardSizes sizes_;
  qint64 durationMs_ = 0;
  MusicCardStatus status_ = MusicCardStatus::ready;
  bool disposed_ = false;
  bool playing_ = false;
  bool loading_ = false;
  bool panelOpen_ = false;
  Obs<QString> countdownText_;
  double endTime_ = 0;
  int ticks_ = 0;
  int pollsInFlight_ = 0;
  Lifetime countdown_;
  Lifetime retry_;
  Lifetime panelDelay_;
  Lifetime listeners_;

  QLabel* notice_ = nullptr;
  QWidget* box_ = nullptr;
  CoverArea* coverArea_ = nullptr;
  ThemedText* title_ = nullptr;
  QLabel* tag_ = nullptr;
  ThemedText* desc_ = nullptr;
  AnimatedPanel* panel_ = nullptr;
  AudioPlayerScope* scope_ = nullptr;
  AudioProgressBar* bar_ = nullptr;
};
