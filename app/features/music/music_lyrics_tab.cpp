/*
 * Builds the form's fixed widgets once, then redraws them from the controller's state. User
 * actions go to the controller, and renderOwn() reads the result back; the chosen voice is also
 * watched directly. The chip rows each keep a copy of the list they last drew and are rebuilt only
 * when it differs, otherwise just their marks or enabled state are refreshed. The controller is
 * started last, so its updates meet a complete widget tree.
 */
#include "app/features/music/music_lyrics_tab.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/music/music_form_parts.h"
#include "app/features/music/music_lyrics_logic.h"
#include "app/features/music/music_text_input_sheet.h"
#include "app/widgets/layout/flow_layout.h"
#include "app/widgets/lists/tab_page_view.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr double kChipRowSide = 40;
constexpr int kCustomStyleLimit = 25;

FlowLayout* chipFlow(QWidget* box) {
  auto* flow = new FlowLayout(suRounded(12), suRounded(14), box);
  flow->setContentsMargins(suRounded(kChipRowSide), 0, suRounded(kChipRowSide), suRounded(16));
  return flow;
}

void clearFlow(FlowLayout* flow) {
  while (QLayoutItem* item = flow->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The click that led here may still be running inside this chip, so it is hidden at once and
      // deleted later from the event loop.
      w->hide();
      w->deleteLater();
    }
    // The layout item is freed separately, because it does not own its widget and takeAt() hands
    // it to the caller.
    delete item;
  }
}

Task<> showCustomStyleSheet(std::weak_ptr<AiMusicCreateLyricsLogic> weak) {
  auto* sheet = new MusicTextInputSheet(kCustomStyleLimit, tr_("aimusic_create_sheet_btn"),
                                        [weak](const QString& text, std::function<void()> close) {
                                          // The sheet holds a weak reference only, so leaving it
                                          // open does not keep the controller alive.
                                          if (auto logic = weak.lock()) logic->addCustomStyles(text, close);
                                        });
  MiSheetOptions options;
  options.title = tr_("aimusic_create_sheet_title");
  options.draggable = false;
  co_await MiSheet::show(sheet, options);
}

}  // namespace

AiMusicCreateLyricsTab::AiMusicCreateLyricsTab(ModuleInfo module, std::optional<MusicCreateParams> renewData,
                                               QWidget* parent)
    : MusicTabPage(parent) {
  logic_ = putLogic(std::make_shared<AiMusicCreateLyricsLogic>());
  AiMusicCreateLyricsState& s = logic_->state;
  s.moduleInfo = module;
  buildFrame(logic_, false);
  std::weak_ptr<AiMusicCreateLyricsLogic> weak = logic_;

  MusicTextAreaOptions lyrics;
  lyrics.maxLength = s.lyricsMaxLength;
  lyrics.visibleLines = 10;
  lyrics.dropBreaks = false;
  lyrics.enterIsDone = false;
  lyrics.placeholder = s.lyricsPlaceholder;
  lyrics_ = new MusicTextArea(
      s.lyricsText, s.lyricsCount, lyrics,
      [weak](const QString& text) {
        if (auto l = weak.lock()) l->onLyricsChanged(text);
      },
      [weak] {
        // Clearing goes through setLyricsText() with an empty text, so the field, the count and
        // the submit switch change together.
        if (auto l = weak.lock()) l->setLyricsText(QString());
      });
  addSection(tr_("aimusic_create_lyrics"), lyrics_);

  auto* genderContent = new QWidget;
  genderRow_ = new QHBoxLayout(genderContent);
  genderRow_->setContentsMargins(suRounded(kChipRowSide), 0, 0, 0);
  genderRow_->setSpacing(suRounded(20));
  // renderGender() relies on this stretch being the last item of the row: it takes it out by
  // position before adding chips and puts a new one back.
  genderRow_->addStretch(1);
  genderStrip_ = musicHorizontalStrip(genderContent, suRounded(82));
  genderSection_ = addSection(tr_("aimusic_create_gender"), genderStrip_);
  // selectGender() changes the voice without calling update(), so the mark follows the value
  // itself.
  s.selectedGender.observe(this, [this] { renderGender(); });

  auto* styleBody = new QWidget;
  auto* styleCol = new QVBoxLayout(styleBody);
  styleCol->setContentsMargins(0, 0, 0, 0);
  styleCol->setSpacing(0);
  chosenBox_ = new QWidget;
  chosenFlow_ = chipFlow(chosenBox_);
  styleCol->addWidget(chosenBox_);
  categoryBar_ = new TabBarView;
  TabBarStyle bar;
  bar.height = 80;
  bar.fontSize = 28;
  bar.selectedFontSize = 28;
  bar.weight = QFont::Normal;
  bar.selectedWeight = QFont::DemiBold;
  bar.indicatorWidth = 40;
  bar.indicatorHeight = 8;
  bar.indicatorBottom = 10;
  bar.indicatorFades = true;
  bar.tabPadding = 24;
  bar.scrollable = true;
  categoryBar_->setStyle(bar);
  // The first label lines up with the chips: the bar's own padding plus this.
  categoryRow_ = new QWidget;
  auto* barRow = new QHBoxLayout(categoryRow_);
  // 40 - 24 leaves a margin of 16; with the tab's own padding of 24 the first label starts at 40,
  // like the chips.
  barRow->setContentsMargins(suRounded(kChipRowSide - bar.tabPadding), 0, 0, 0);
  barRow->addWidget(categoryBar_);
  categoryRow_->setVisible(false);
  styleCol->addWidget(categoryRow_);
  styleCol->addWidget(musicSpacer(16));
  addSection(tr_("aimusic_create_style"), styleBody);
  // The style list stands below the section, on its own.
  stylesBox_ = new QWidget;
  stylesFlow_ = chipFlow(stylesBox_);
  sectionColumn()->addWidget(stylesBox_);
  sectionColumn()->addWidget(musicSpacer(260));
  sectionColumn()->addStretch(1);

  render();
  logic_->start(renewData);
}

AiMusicCreateLyricsTab::~AiMusicCreateLyricsTab() { dispose(); }

QList<QWidget*> AiMusicCreateLyricsTab::ownFields() const { return {lyrics_ ? lyrics_->edit() : nullptr}; }

void AiMusicCreateLyricsTab::openCustomStyleSheet() { showCustomStyleSheet(logic_); }

void AiMusicCreateLyricsTab::renderOwn() {
  lyrics_->render();
  renderGender();
  renderChosen();
  renderStyles();
}

void AiMusicCreateLyricsTab::renderGender() {
  const AiMusicCreateLyricsState& s = logic_->state;
  genderSection_->setVisible(s.genderReady);
  genderStrip_->setVisible(!s.genderOptions.isEmpty());
  // Options and chips are replaced together and so match index for index, which the marking loop
  // below needs.
  if (shownGenders_ != s.genderOptions) {
    shownGenders_ = s.genderOptions;
    for (MusicChoiceChip* chip : genderChips_) chip->deleteLater();
    genderChips_.clear();
    delete genderRow_->takeAt(genderRow_->count() - 1);  // the closing stretch
    for (const SingerGenderOption& option : shownGenders_) {
      auto* chip = new MusicChoiceChip(option.name, MusicChoiceChip::Look{});
      // The option is captured by value, since shownGenders_ can be replaced while the chip lives.
      QObject::connect(chip, &QAbstractButton::clicked, this, [this, option] {
        unfocusFields();
        haptic(HapticKind::light);
        logic_->selectGender(option);
        renderGender();
      });
      genderRow_->addWidget(chip);
      genderChips_.append(chip);
    }
    genderRow_->addStretch(1);
  }
  for (int i = 0; i < genderChips_.size(); ++i) {
    genderChips_[i]->setChecked(shownGenders_.at(i).id == s.selectedGender.get().id);
    genderChips_[i]->update();
  }
}

// Compares names rather than entries, so a style typed in or restored from renew data also
// highlights the catalogue chip of that name.
bool AiMusicCreateLyricsTab::isChosenName(const QString& name) const {
  for (const MusicStyleEntry& style : logic_->state.chosenStyles)
    if (style->name == name) return true;
  return false;
}

void AiMusicCreateLyricsTab::tapStyle(const MusicStyleEntry& style) {
  // A highlighted chip removes the first chosen entry of its name, wherever that came from.
  for (const MusicStyleEntry& chosen : logic_->state.chosenStyles) {
    if (chosen->name == style->name) {
      // The loop has to end here, because the removal changes the very list it is walking.
      logic_->removeStyle(chosen);
      return;
    }
  }
  logic_->addStyle(style);
}

void AiMusicCreateLyricsTab::renderChosen() {
  const AiMusicCreateLyricsState& s = logic_->state;
  // custom_ is null before the first pass, which forces that pass to build the button although
  // both lists may be empty and equal. Later, an unchanged list only needs the button's enabled
  // state refreshed.
  if (custom_ && shownChosen_ == s.chosenStyles) {
    custom_->setEnabled(s.canAddMoreStyles);
    return;
  }
  shownChosen_ = s.chosenStyles;
  clearFlow(chosenFlow_);
  chosenChips_.clear();
  for (const MusicStyleEntry& style : shownChosen_) {
    auto* chip = new MusicStyleChip(style->name, MusicStyleChip::Mark::close, chosenBox_);
    chip->setHighlighted(true);
    QObject::connect(chip, &QAbstractButton::clicked, this, [this, style] { tapStyle(style); });
    chosenFlow_->addWidget(chip);
    // A chip made while its parent is already on screen starts hidden, so it is shown explicitly.
    chip->show();
    chosenChips_.append(chip);
  }
  // Always last.
  custom_ = new MusicStyleChip(tr_("aimusic_create_style_custom"), MusicStyleChip::Mark::add, chosenBox_);
  custom_->setEnabled(s.canAddMoreStyles);
  QObject::connect(custom_, &QAbstractButton::clicked, this, [this] { openCustomStyleSheet(); });
  chosenFlow_->addWidget(custom_);
  custom_->show();
}

void AiMusicCreateLyricsTab::renderStyles() {
  const AiMusicCreateLyricsState& s = logic_->state;
  const bool tabs = s.categoryTabController && !s.styleCategories.isEmpty();
  categoryRow_->setVisible(tabs);
  // Each category answer that is read successfully makes a new controller, so comparing pointers
  // is enough to notice new titles. Setting the tabs on each render would redo them for nothing.
  if (tabs && categoryBar_->controller() != s.categoryTabController) {
    QStringList titles;
    for (const CategoryItem& c : s.styleCategories) titles.append(c.name);
    categoryBar_->setTabs(titles, s.categoryTabController);
  }
  const QList<MusicStyleEntry> styles = logic_->shownStyles();
  // Choosing another category usually gives another list and rebuilds the chips; picking a style
  // leaves the list equal and keeps them.
  if (styles != shownStyles_) {
    shownStyles_ = styles;
    clearFlow(stylesFlow_);
    styleChips_.clear();
    for (const MusicStyleEntry& style : shownStyles_) {
      auto* chip = new MusicStyleChip(style->name, MusicStyleChip::Mark::none, stylesBox_);
      QObject::connect(chip, &QAbstractButton::clicked, this, [this, style] { tapStyle(style); });
      stylesFlow_->addWidget(chip);
      chip->show();
      styleChips_.append(chip);
    }
  }
  stylesBox_->setVisible(!styleChips_.isEmpty());
  // Runs for kept chips too, because a pick changes only the highlight. The chip's text serves as
  // the lookup key, so it must stay the bare style name.
  for (MusicStyleChip* chip : styleChips_) chip->setHighlighted(isChosenName(chip->text()));
}

// isHidden() looks at the row's own flag, so the answer stays true while the whole tab is off
// screen; isVisible() would not.
bool AiMusicCreateLyricsTab::categoryBarShown() const { return categoryRow_ && !categoryRow_->isHidden(); }
