#pragma once
// How far an audio player has played: a 0..100 % slider with the position and the length as
// "mm:ss" below it. The owner pushes positions in (updateProgress); the player and the song's
// length come from the nearest AudioPlayerScope among the bar's parents, which any number of
// bars below it read. Dragging the slider seeks the player on release; while the user holds
// it, pushed positions are ignored.
//
//   auto* scope = new AudioPlayerScope(new AudioProgressBar(), parent);
//   scope->setPlayer(player); scope->setDurationMs(187000);
//   player->positionMs().observe(this, [=] { bar->updateProgress(player->positionMs(), len); });

#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include "app/core/lifetime.h"

class AudioPlayer;
class AudioProgressBar;

class AudioPlayerScope : public QWidget {
 public:
  explicit AudioPlayerScope(QWidget* child, QWidget* parent = nullptr);
  ~AudioPlayerScope() override;

  // Tells the bars below to read the player's position again.
  void setPlayer(std::shared_ptr<AudioPlayer> player);
  void setDurationMs(qint64 durationMs);
  const std::shared_ptr<AudioPlayer>& player() const { return player_; }
  qint64 durationMs() const { return durationMs_; }
  QWidget* child() const { return child_; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshBars();
  QWidget* child_;
  std::shared_ptr<AudioPlayer> player_;
  qint64 durationMs_ = 0;
};

// The nearest scope among `place`'s parents (`place` included); nothing, logged, when none.
AudioPlayerScope* findMusicPlayer(const QWidget* place);

class AudioProgressBar : public QWidget {
 public:
  static constexpr int kSeekAnswerMs = 1000;  // a seek not answered by then lets go

  explicit AudioProgressBar(QWidget* parent = nullptr);
  ~AudioProgressBar() override;

  void setColor(const QColor& color);
  // A pushed position (ms) within a length (ms); ignored while dragging.
  void updateProgress(qint64 positionMs, qint64 lengthMs);
  // The scope's inputs changed: shows the player's current position, unless dragging.
  void refresh();

  // The user's slider: value 0..100. Without a player in the scope they do nothing.
  void dragStart();
  void dragMove(double value);
  void dragEnd();

  double percentage() const { return percentage_; }
  const QString& positionText() const { return positionText_; }
  const QString& durationText() const { return durationText_; }
  bool isDragging() const { return dragging_; }
  // The slider's track inside the bar, for pointer input.
  QRectF trackRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double valueAt(double x) const;
  QFont textFont() const;

  QColor color_{25, 115, 249};
  double percentage_ = 0;
  QString positionText_;
  QString durationText_;
  bool dragging_ = false;
  quint64 seekRound_ = 0;  // a late seek answer of an earlier drag changes nothing
  Lifetime seekWait_;
  Lifetime reads_;
};
