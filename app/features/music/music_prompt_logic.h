#pragma once
// Controller of the music create page's prompt tab: a title and a free prompt, a song with
// vocals or an instrumental, the ready prompts of "/music/prompt", random examples and the
// submission.

#include "app/features/music/music_tab_logic.h"

class AiMusicCreatePromptLogic : public MusicTabLogic {
 public:
  AiMusicCreatePromptState state;

  explicit AiMusicCreatePromptLogic(std::shared_ptr<AppLogic> app = nullptr);
  ~AiMusicCreatePromptLogic() override;

  MusicTabState& tab() override { return state; }

  // Waits 200 ms, takes the renew data and the form's type, waits 200 ms more, asks for the
  // cost, fills the fields, then loads the ready prompts and builds the types (not awaited).
  Task<> start(std::optional<MusicCreateParams> renew) override;
  void applyRenewData();

  // Puts `text` into the prompt field unchanged and whole, then onPromptChanged.
  void setPromptText(const QString& text);
  void onPromptChanged(const QString& text);
  void buildMusicTypes();
  void selectMusicType(const MusicType& type);
  Task<> loadPromptExamples();

  bool checkSubmit() override;
  void applyExample() override;

 private:
  void selectTypeById(const QString& id);
};
