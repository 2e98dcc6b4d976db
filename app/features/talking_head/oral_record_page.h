#pragma once
// "/aiVideoOralRecord": the user reads a script aloud in the recording sheet, listens to the
// take and names it; saving uploads and registers it, and the page closes with the stored
// audio. "继续" always opens the sheet, an empty script too.

#include <QtCore/QPointer>
#include <memory>
#include <optional>

#include "app/core/page.h"
#include "app/core/task.h"
#include "app/state/talking_head_records.h"

class OralBarButton;
class OralRecordLogic;
class OralScriptSection;
class QScrollArea;
class RecordSheet;

class OralRecordPage : public Page {
 public:
  explicit OralRecordPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~OralRecordPage() override;

  const std::shared_ptr<OralRecordLogic>& logic() const { return logic_; }
  OralScriptSection* scriptSection() const { return script_; }
  OralBarButton* continueButton() const { return button_; }

  bool canRecord() const { return true; }
  // "继续": the recording sheet; the page closes with the audio it closed with.
  Task<> recordVoice();
  Task<> onVoiceRecorded(std::shared_ptr<DubbingAudio> take, std::optional<SampleText> sample);
  void unfocusText();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();
  void placeBars();

  std::shared_ptr<OralRecordLogic> logic_;
  QWidget* appBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  OralScriptSection* script_ = nullptr;
  QWidget* bar_ = nullptr;
  OralBarButton* button_ = nullptr;
  QPointer<RecordSheet> recording_;
};

void installOralRecordPage();
