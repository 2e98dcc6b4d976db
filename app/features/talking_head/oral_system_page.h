#pragma once
// "/aiVideoOralSystem": the script read by one of the back end's stock voices. A name tap
// takes the voice with its own speed (the slider follows); the cover plays its sample.

#include "app/features/talking_head/oral_reading_page.h"

class OralSystemLogic;

class OralSystemPage : public OralReadingPage {
 public:
  explicit OralSystemPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~OralSystemPage() override;

  const std::shared_ptr<OralSystemLogic>& logic() const { return system_; }
  // The create button.
  Task<> onCreate() { return onSynthesize(); }

 protected:
  void buildVoiceHeader(QVBoxLayout* section) override;
  void pickVoice(const VoiceInfo& voice) override;

 private:
  std::shared_ptr<OralSystemLogic> system_;
};

void installOralSystemPage();
