#pragma once
// Controller of the music create page's lyrics tab: title, lyrics, singer voice and up to ten
// styles from the "/music/style" catalogue or typed in, the cost, random examples and the
// submission.

#include <QtCore/QJsonObject>

#include "app/core/lifetime.h"
#include "app/features/music/music_tab_logic.h"

inline constexpr int kMusicStyleLimit = 10;

class AiMusicCreateLyricsLogic : public MusicTabLogic {
 public:
  AiMusicCreateLyricsState state;

  explicit AiMusicCreateLyricsLogic(std::shared_ptr<AppLogic> app = nullptr);
  ~AiMusicCreateLyricsLogic() override;

  MusicTabState& tab() override { return state; }

  // Waits 200 ms, asks for the cost, takes the renew data into the fields, then loads the
  // catalogue and builds the voices (not awaited).
  Task<> start(std::optional<MusicCreateParams> renew) override;
  void applyRenewData();

  // Backslash-n escapes become line breaks.
  void setLyricsText(const QString& text);
  void onLyricsChanged(const QString& text);
  void selectGender(const SingerGenderOption& option);

  // Whether fewer than ten styles are chosen; kept in canAddMoreStyles.
  bool canAddStyle();
  // Past the tenth style: the limit toast, nothing added. The same entry twice: nothing.
  void addStyle(const MusicStyleEntry& style);
  void removeStyle(const MusicStyleEntry& style);
  QString joinStyles() const;
  // The custom-style sheet's confirm: every piece between "," and "，" becomes a style.
  void addCustomStyles(const QString& text, const std::function<void()>& close);
  // The styles of the selected category, in answer order.
  QList<MusicStyleEntry> shownStyles() const;

  bool checkSubmit() override;
  Task<> loadStyles();
  void buildGenderOptions();
  void applyExample() override;

 protected:
  MusicCreateParams exampleOf(const MusicWorksInfo& work) const override;
  void beforeSubmit() override;

 private:
  void applyCategories(const QJsonObject& data);
  void applyStyles(const QJsonObject& data);
  void onCategoryTabChanged();
  void chooseStylesOf(const QString& musicStyle);
  void selectGenderById(const QString& id);

  Lifetime tabLifetime_;  // the listener on the current category tabs
};

// Every two-character escape backslash-n in `text` as a line break.
QString musicLyricsWithBreaks(QString text);
