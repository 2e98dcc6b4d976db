#pragma once
// The recording sheet: a header, the card with the text to read (and its change button), a
// countdown disc over the card, and at the bottom either the start button or, while a take
// runs, the recording bar with the elapsed time, cancel and stop. The header and the bottom
// area slide between their idle and recording views. What it does lives in RecordSheetState;
// the opener closes it with the final audio.
//
//   auto* sheet = new RecordSheet(args);
//   std::optional<DubbingAudio> audio = co_await showRecordSheet(sheet);

#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/features/talking_head/record_sheet_state.h"

class QAbstractButton;
class QLabel;
class SheetButton;
class ThemedText;

class RecordSheet : public QWidget {
 public:
  explicit RecordSheet(RecordSheetArgs args, QWidget* parent = nullptr);
  ~RecordSheet() override;

  RecordSheetState& state() { return *state_; }
  // Closes the sheet holding it with `audio` (the opener's confirmed take).
  bool closeWith(const DubbingAudio& audio);

  QWidget* closeButton() const;
  QWidget* changeButton() const;
  QWidget* countdownDisc() const;
  SheetButton* startButton() const { return start_; }
  QWidget* recordingBar() const { return bar_; }
  QWidget* stopButton() const;
  QWidget* cancelButton() const;
  bool isStopDimmed() const;
  // The header text of the phase (the view sliding in, when a slide runs).
  QString headerText() const;
  // The header's and the bottom area's slots: the idle and the recording views slide in them
  // over kSlideMs.
  QWidget* headerSlot() const;
  QWidget* bottomSlot() const;
  static constexpr int kSlideMs = 200;
  QString sampleText() const;
  QString elapsedText() const;

  QSize sizeHint() const override;

 private:
  class RoundIcon;
  class Disc;
  class Slide;
  void render();

  std::unique_ptr<RecordSheetState> state_;
  Slide* head_ = nullptr;
  Slide* bottom_ = nullptr;
  ThemedText* header_ = nullptr;
  ThemedText* running_ = nullptr;
  RoundIcon* close_ = nullptr;
  QWidget* card_ = nullptr;
  QAbstractButton* change_ = nullptr;
  QLabel* sample_ = nullptr;
  Disc* disc_ = nullptr;
  SheetButton* start_ = nullptr;
  QWidget* bar_ = nullptr;
  QLabel* elapsed_ = nullptr;
  RoundIcon* cancel_ = nullptr;
  RoundIcon* stop_ = nullptr;
};

// Shows the sheet not dismissible, not draggable, without a title: the audio it was closed
// with, or nothing.
Task<std::optional<DubbingAudio>> showRecordSheet(RecordSheet* sheet);
