#pragma once
// "/aiVideoOralHistory": the dubbing history. The tip line, then the audios as cards: the
// chosen one first, framed blue with its badge; every other card slides left to uncover its
// delete action. A tap on a card's texts closes the page with that audio; its cover plays it
// on the page's one player.

#include <QtCore/QList>
#include <memory>

#include "app/core/page.h"

class DubbingAudioTile;
class EmptyView;
class OralHistoryLogic;
class QLabel;
class QVBoxLayout;
class RefreshList;
class SwipeDeleteRow;
class VoicePlayback;
struct DubbingAudio;

class OralHistoryPage : public Page {
 public:
  static constexpr double kDeleteFraction = 0.26;

  explicit OralHistoryPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~OralHistoryPage() override;

  const std::shared_ptr<OralHistoryLogic>& logic() const { return logic_; }
  VoicePlayback& playback() const { return *playback_; }
  RefreshList* list() const { return list_; }
  QLabel* tipsLine() const { return tips_; }
  EmptyView* emptyView() const { return empty_; }
  const QList<DubbingAudioTile*>& tiles() const { return tiles_; }
  // The swipe row of each tile; nullptr for the chosen card.
  const QList<SwipeDeleteRow*>& rows() const { return rows_; }
  QWidget* selectedCard() const { return selectedCard_; }

  // Closes the page with the audio as its result.
  void choose(const DubbingAudio& audio);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();
  void renderTips();
  void renderTiles();

  std::shared_ptr<OralHistoryLogic> logic_;
  std::unique_ptr<VoicePlayback> playback_;
  QLabel* tips_ = nullptr;
  RefreshList* list_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* rowsBox_ = nullptr;
  EmptyView* empty_ = nullptr;
  QWidget* selectedCard_ = nullptr;
  QList<DubbingAudioTile*> tiles_;
  QList<SwipeDeleteRow*> rows_;
  bool chosen_ = false;
};

void installOralHistoryPage();
