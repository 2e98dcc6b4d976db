/*
 * Declares the widget side of the form: a shared controller, plain pointers to widgets, and copies
 * of the lists last drawn. The private render steps compare those copies with the controller's
 * state to decide whether chips must be rebuilt, so a copy and its chips have to change together.
 */
#pragma once
// The lyrics tab of the music create page: title, lyrics, singer voice and music styles
// (chosen row, category tabs, the category's styles, the custom-style sheet), over
// AiMusicCreateLyricsLogic.

#include <QtCore/QList>
#include <memory>
#include <optional>

#include "app/features/music/music_tab_page.h"
#include "app/state/music_records.h"
#include "app/state/works_records.h"

class AiMusicCreateLyricsLogic;
class FlowLayout;
class MusicChoiceChip;
class MusicStyleChip;
class MusicTextArea;
class QHBoxLayout;
class TabBarView;

class AiMusicCreateLyricsTab : public MusicTabPage {
 public:
  AiMusicCreateLyricsTab(ModuleInfo module, std::optional<MusicCreateParams> renewData,
                         QWidget* parent = nullptr);
  ~AiMusicCreateLyricsTab() override;

  const std::shared_ptr<AiMusicCreateLyricsLogic>& logic() const { return logic_; }
  MusicTextArea* lyricsField() const { return lyrics_; }
  QWidget* genderSection() const { return genderSection_; }
  // The pointers go stale once the options change and the chips are rebuilt, so ask again after a
  // render.
  QList<MusicChoiceChip*> genderChips() const { return genderChips_; }
  QList<MusicStyleChip*> chosenChips() const { return chosenChips_; }
  MusicStyleChip* customStyleButton() const { return custom_; }
  TabBarView* categoryBar() const { return categoryBar_; }
  QList<MusicStyleChip*> styleChips() const { return styleChips_; }
  // Shown once the categories have arrived.
  bool categoryBarShown() const;
  // Opens the custom-style sheet.
  void openCustomStyleSheet();

 protected:
  QList<QWidget*> ownFields() const override;
  void renderOwn() override;

 private:
  void renderGender();
  void renderChosen();
  void renderStyles();
  bool isChosenName(const QString& name) const;
  void tapStyle(const MusicStyleEntry& style);

  std::shared_ptr<AiMusicCreateLyricsLogic> logic_;
  MusicTextArea* lyrics_ = nullptr;
  QWidget* genderSection_ = nullptr;
  QWidget* genderStrip_ = nullptr;
  QHBoxLayout* genderRow_ = nullptr;
  QList<MusicChoiceChip*> genderChips_;
  QList<SingerGenderOption> shownGenders_;
  QWidget* chosenBox_ = nullptr;
  FlowLayout* chosenFlow_ = nullptr;
  QList<MusicStyleChip*> chosenChips_;
  // Holds shared entries, so a chosen style stays alive here until the next redraw even after its
  // removal.
  QList<MusicStyleEntry> shownChosen_;
  // Made anew with each rebuild of the chosen row, and null before the first.
  MusicStyleChip* custom_ = nullptr;
  QWidget* categoryRow_ = nullptr;
  TabBarView* categoryBar_ = nullptr;
  QWidget* stylesBox_ = nullptr;
  FlowLayout* stylesFlow_ = nullptr;
  QList<MusicStyleChip*> styleChips_;
  // The list behind styleChips_, in the same order.
  QList<MusicStyleEntry> shownStyles_;
};
