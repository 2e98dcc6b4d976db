#pragma once
// "/aiMusicDetail" {music_info, is_demo}: one song. The player card, the style, prompt and
// lyrics sections, and the bottom bar: save and (when the back end allows it) renew, or for a
// demo "make one too". A finished work can be deleted from the top bar; the page then closes
// with the result "delete".

#include <QtWidgets/QAbstractButton>
#include <memory>

#include "app/core/page.h"

class AiMusicDetailLogic;
class AudioPlayer;
class MusicPlayerCard;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// A bottom-bar button: a filled rounded bar; drawn at 60 % and ignoring taps while inactive.
class MusicBarButton : public QAbstractButton {
 public:
  MusicBarButton(const QString& text, QColor fill, QWidget* parent = nullptr);
  void setActive(bool active);
  bool isActive() const { return active_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  bool active_ = true;
};

class AiMusicDetailPage : public Page {
 public:
  explicit AiMusicDetailPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiMusicDetailPage() override;

  const std::shared_ptr<AiMusicDetailLogic>& logic() const { return logic_; }
  void renew();
  void createSame();
  void confirmDelete();
  void copyLyrics();
  // Lyrics as shown and copied: every backslash-n escape is a line break.
  static QString lyricsText(const QString& lyrics);

  // For tests and screenshots.
  QAbstractButton* deleteAction() const { return delete_; }
  MusicBarButton* renewButton() const { return renew_; }
  MusicBarButton* saveButton() const { return save_; }
  MusicBarButton* createButton() const { return create_; }
  MusicPlayerCard* playerCard() const { return card_; }
  QLabel* sectionText(int index) const;  // 0 style, 1 prompt, 2 lyrics
  QWidget* section(int index) const;
  const std::shared_ptr<AudioPlayer>& player() const { return player_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();

  std::shared_ptr<AiMusicDetailLogic> logic_;
  std::shared_ptr<AudioPlayer> player_;
  QAbstractButton* delete_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  MusicPlayerCard* card_ = nullptr;
  QWidget* sections_[3] = {};
  QLabel* sectionTexts_[3] = {};
  QWidget* bar_ = nullptr;
  MusicBarButton* renew_ = nullptr;
  MusicBarButton* save_ = nullptr;
  MusicBarButton* create_ = nullptr;
};

// Gives "/aiMusicDetail" its page (runs when the library loads; tests call it again).
void installMusicDetailPage();
