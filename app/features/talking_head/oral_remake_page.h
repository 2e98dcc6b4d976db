#pragma once
// "/aiVideoOralRemake": the user's cloned voices, a new clone (tips, the allowance, three
// texts read in the recording sheet, a listen, the upload and the clone job), the speed, and
// the script read by the chosen voice. A voice the user picks moves slider, player and
// submission to its own speed; the selection a reload makes keeps the current one.

#include <QtCore/QPointer>

#include "app/features/talking_head/oral_reading_page.h"

class OralRemakeLogic;
class RecordSheet;

class OralRemakePage : public OralReadingPage {
 public:
  explicit OralRemakePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~OralRemakePage() override;

  const std::shared_ptr<OralRemakeLogic>& logic() const { return remake_; }
  QWidget* emptyView() const { return empty_; }
  QWidget* cloneLink() const { return link_; }

  Task<> startClone();
  Task<std::optional<DubbingAudio>> recordSamples(QList<SampleText> samples);
  Task<> onSampleRecorded(std::shared_ptr<DubbingAudio> take, std::optional<SampleText> sample);
  Task<bool> showCloneProgress();

 protected:
  void buildVoiceHeader(QVBoxLayout* section) override;
  void pickVoice(const VoiceInfo& voice) override;
  void renderVoiceExtras() override;

 private:
  std::shared_ptr<OralRemakeLogic> remake_;
  QWidget* link_ = nullptr;
  QWidget* empty_ = nullptr;
  QPointer<RecordSheet> recording_;
};

void installOralRemakePage();
