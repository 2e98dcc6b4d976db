/*
 * Builds one music form: a prompt field with a strip of ready prompts under it, and a strip of
 * music type chips. The constructor creates the controller, lets the base class build the title
 * and the create bar, adds the two sections, draws once and then starts the controller. Edits and
 * taps go to the controller, and its updates come back through render() to renderOwn(). The strips
 * remember the lists they last showed, so a redraw rebuilds pills or chips just when the data has
 * changed.
 */
#include "app/features/music/music_prompt_tab.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/music/music_form_parts.h"
#include "app/features/music/music_prompt_logic.h"

namespace {

constexpr double kRowStart = 40;

// A chosen type: accent text on light blue, white on accent blue in the dark theme.
MusicChoiceChip::Look typeChipLook() {
  MusicChoiceChip::Look look;
  look.selectedFill = ColorPair{argb(0xFFE8F1FE), kPrimaryColor};
  look.selectedText = ColorPair{kPrimaryColor, argb(0xFFFFFFFF)};
  look.fill = ColorPair{argb(0xFFF5F6F8), argb(0xFF2A2A2A)};
  look.border = ColorPair{argb(0xFFEEEEEE), argb(0xFF333333)};
  return look;
}

}  // namespace

AiMusicCreatePromptTab::AiMusicCreatePromptTab(ModuleInfo module, std::optional<MusicCreateParams> renewData,
                                               QWidget* parent)
    : MusicTabPage(parent) {
  logic_ = putLogic(std::make_shared<AiMusicCreatePromptLogic>());
  AiMusicCreatePromptState& s = logic_->state;
  s.moduleInfo = module;
  // This must come before the sections: it creates the column that addSection() appends to and
  // gives the base class its controller.
  buildFrame(logic_, true);
  // The field's callbacks hold the controller weakly, so a late call after the controller is gone
  // does nothing and the field does not keep it alive.
  std::weak_ptr<AiMusicCreatePromptLogic> weak = logic_;

  auto* promptBody = new QWidget;
  auto* promptCol = new QVBoxLayout(promptBody);
  promptCol->setContentsMargins(0, 0, 0, 0);
  promptCol->setSpacing(0);
  MusicTextAreaOptions prompt;
  prompt.maxLength = s.promptMaxLength;
  prompt.visibleLines = 6;
  prompt.dropBreaks = true;
  prompt.enterIsDone = true;
  prompt.placeholder = s.promptPlaceholder;
  prompt_ = new MusicTextArea(
      s.promptText, s.promptCount, prompt,
      [weak](const QString& text) {
        if (auto l = weak.lock()) l->onPromptChanged(text);
      },
      [weak] {
        if (auto l = weak.lock()) l->setPromptText(QString());
      });
  promptCol->addWidget(prompt_);
  auto* pillContent = new QWidget;
  pillRow_ = new QHBoxLayout(pillContent);
  pillRow_->setContentsMargins(suRounded(kRowStart), 0, suRounded(kRowStart), 0);
  pillRow_->setSpacing(suRounded(14));
  pillRow_->addStretch(1);
  pillStrip_ = new QWidget;
  auto* pillCol = new QVBoxLayout(pillStrip_);
  pillCol->setContentsMargins(0, suRounded(20), 0, 0);
  pillCol->addWidget(musicHorizontalStrip(pillContent, suRounded(64)));
  promptCol->addWidget(pillStrip_);
  addSection(tr_("aimusic_create_prompt"), promptBody);

  auto* typeContent = new QWidget;
  typeRow_ = new QHBoxLayout(typeContent);
  typeRow_->setContentsMargins(suRounded(kRowStart), 0, 0, 0);
  typeRow_->setSpacing(suRounded(20));
  typeRow_->addStretch(1);
  typeStrip_ = musicHorizontalStrip(typeContent, suRounded(82));
  typeSection_ = addSection(tr_("aimusic_create_type"), typeStrip_);
  // Choosing a type redraws just the type strip, through this observer, without a full render().
  s.selectedMusicType.observe(this, [this] { renderTypes(); });
  sectionColumn()->addWidget(musicSpacer(260));
  sectionColumn()->addStretch(1);

  // renderOwn() uses the prompt field and both strips without null checks, so the first render()
  // has to wait until all of them exist. The controller starts after it and thus reports to a
  // finished page.
  render();
  logic_->start(renewData);
}

// dispose() is called in this destructor, while the members of this class still exist.
AiMusicCreatePromptTab::~AiMusicCreatePromptTab() { dispose(); }

QList<QWidget*> AiMusicCreatePromptTab::ownFields() const { return {prompt_ ? prompt_->edit() : nullptr}; }

void AiMusicCreatePromptTab::renderOwn() {
  prompt_->render();
  renderPills();
  renderTypes();
}

void AiMusicCreatePromptTab::renderPills() {
  const AiMusicCreatePromptState& s = logic_->state;
  pillStrip_->setVisible(!s.promptExamples.isEmpty());
  // With the same examples the pills stay and are just repainted, which a theme change needs.
  if (shownPills_ == s.promptExamples) {
    for (MusicPromptPill* pill : pills_) pill->update();
    return;
  }
  shownPills_ = s.promptExamples;
  for (MusicPromptPill* pill : pills_) pill->deleteLater();
  pills_.clear();
  // The row always ends in a stretch. It is taken off so that new pills are not placed behind it,
  // and put back after the loop. takeAt() hands over the item, hence the delete.
  delete pillRow_->takeAt(pillRow_->count() - 1);  // the closing stretch
  for (const MusicPromptExample& example : shownPills_) {
    auto* pill = new MusicPromptPill(example.name);
    // The handler keeps its own copy of the text, since the list may be replaced while the tap is
    // pending.
    const QString text = example.prompt;
    QObject::connect(pill, &QAbstractButton::clicked, this, [this, text] {
      unfocusFields();
      std::weak_ptr<AiMusicCreatePromptLogic> weak = logic_;
      appClock().after(kMusicReadyPromptDelayMs, this, [weak, text] {
        if (auto l = weak.lock()) l->setPromptText(text);
      });
    });
    pillRow_->addWidget(pill);
    pills_.append(pill);
  }
  pillRow_->addStretch(1);
}

void AiMusicCreatePromptTab::renderTypes() {
  const AiMusicCreatePromptState& s = logic_->state;
  typeSection_->setVisible(s.typesReady);
  typeStrip_->setVisible(!s.musicTypes.isEmpty());
  if (shownTypes_ != s.musicTypes) {
    shownTypes_ = s.musicTypes;
    // deleteLater() lets a chip live until control returns to the event loop, so a rebuild reached
    // from a chip's own click does not destroy the sender.
    for (MusicChoiceChip* chip : typeChips_) chip->deleteLater();
    typeChips_.clear();
    delete typeRow_->takeAt(typeRow_->count() - 1);
    for (const MusicType& type : shownTypes_) {
      auto* chip = new MusicChoiceChip(type.type_name, typeChipLook());
      QObject::connect(chip, &QAbstractButton::clicked, this, [this, type] {
        unfocusFields();
        haptic(HapticKind::light);
        logic_->selectMusicType(type);
      });
      typeRow_->addWidget(chip);
      typeChips_.append(chip);
    }
    typeRow_->addStretch(1);
  }
  // Chips and shownTypes_ share their order, so index i means the same type in both. With ids 3, 5
  // and 8 and 5 selected, the second chip is checked; an id that matches none leaves them all
  // unchecked.
  for (int i = 0; i < typeChips_.size(); ++i) {
    typeChips_[i]->setChecked(shownTypes_.at(i).type_id == s.selectedMusicType.get().type_id);
    typeChips_[i]->update();
  }
}
