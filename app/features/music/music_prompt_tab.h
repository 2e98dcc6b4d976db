#pragma once
// The prompt tab of the music create page: title, prompt with the ready prompts under it,
// and the music type, over AiMusicCreatePromptLogic.

#include <QtCore/QList>
#include <memory>
#include <optional>

#include "app/features/music/music_tab_page.h"
#include "app/state/music_records.h"
#include "app/state/works_records.h"

class AiMusicCreatePromptLogic;
class MusicChoiceChip;
class MusicPromptPill;
class MusicTextArea;
class QHBoxLayout;

// A ready prompt goes into the field this long after the tap (the focus leaves first).
inline constexpr int kMusicReadyPromptDelayMs = 10;

class AiMusicCreatePromptTab : public MusicTabPage {
 public:
  AiMusicCreatePromptTab(ModuleInfo module, std::optional<MusicCreateParams> renewData,
                         QWidget* parent = nullptr);
  ~AiMusicCreatePromptTab() override;

  const std::shared_ptr<AiMusicCreatePromptLogic>& logic() const { return logic_; }
  MusicTextArea* promptField() const { return prompt_; }
  QList<MusicPromptPill*> pills() const { return pills_; }
  QWidget* typeSection() const { return typeSection_; }
  QList<MusicChoiceChip*> typeChips() const { return typeChips_; }

 protected:
  QList<QWidget*> ownFields() const override;
  void renderOwn() override;

 private:
  void renderPills();
  void renderTypes();

  std::shared_ptr<AiMusicCreatePromptLogic> logic_;
  MusicTextArea* prompt_ = nullptr;
  QWidget* pillStrip_ = nullptr;
  QHBoxLayout* pillRow_ = nullptr;
  QList<MusicPromptPill*> pills_;
  QList<MusicPromptExample> shownPills_;
  QWidget* typeSection_ = nullptr;
  QWidget* typeStrip_ = nullptr;
  QHBoxLayout* typeRow_ = nullptr;
  QList<MusicChoiceChip*> typeChips_;
  QList<MusicType> shownTypes_;
};
