#pragma once
// The sheet a voice flow waits in while its audio job runs: a ring that creeps towards full,
// a status check every 3 s, and a done view that closes itself with true, a failed view whose
// button closes with false, or an at-once close without a result. The user cannot dismiss it,
// so every final answer, and a status the sheet does not know, ends the wait exactly once.
//
//   auto* sheet = new AudioProgressSheet(AudioProgressTexts::of("aivideo_oral_extract_sheet"),
//                                        3000, [=]() -> Task<std::optional<TaskResult>> { ... });
//   bool ok = co_await showAudioProgressSheet(sheet);

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/core/lifetime.h"
#include "app/core/task.h"
#include "app/state/talking_head_records.h"

class QAbstractButton;
class ThemedText;

struct AudioProgressTexts {
  QString loadingTitle, loadingDesc, successTitle, successDesc, errorTitle, errorDesc, errorButton;
  // The translated keys prefix + "_loading", "_loading_desc", "_success", ... "_error_btn".
  static AudioProgressTexts of(const QString& prefix);
};

class AudioProgressSheet : public QWidget {
 public:
  using Check = std::function<Task<std::optional<TaskResult>>()>;
  static constexpr int kPollMs = 3000;
  static constexpr int kDefaultRunMs = 20000;
  static constexpr int kRunningRunMs = 20000;
  static constexpr int kDoneRunMs = 500;
  static constexpr int kDoneViewMs = 800;
  static constexpr int kDoneCloseMs = 2000;
  static constexpr double kCreep = 0.98;

  // firstRunMs: the first sweep of the ring (nothing: 20 s).
  AudioProgressSheet(AudioProgressTexts texts, std::optional<int> firstRunMs, Check check, QWidget* parent = nullptr);
  ~AudioProgressSheet() override;

  // The ring's value now: last + (1 - last) x sweep x 0.98.
  double progress() const;
  // The shown view's result (running until a final answer is shown).
  const TaskResult& result() const { return result_; }
  QString titleText() const;
  QString descriptionText() const;
  QAbstractButton* errorButton() const { return button_; }
  QWidget* ring() const;
  int ringPaints() const;
  bool isPolling() const { return !poll_.empty(); }
  int checksStarted() const { return checks_; }

  QSize sizeHint() const override;

 private:
  class Ring;
  void animateProgress(int runMs);
  void startPolling();
  Task<> poll();
  void handle(const TaskResult& r);
  void show(const TaskResult& r);
  void finish(const QVariant& value);
  void render();

  AudioProgressTexts texts_;
  Check check_;
  TaskResult result_;
  double last_ = 0;
  qint64 runStartMs_ = 0;
  int runMs_ = kDefaultRunMs;
  bool ended_ = false;  // a final answer came; later answers change nothing
  int checks_ = 0;
  Lifetime poll_;
  Lifetime frames_;
  Lifetime endings_;
  Lifetime alive_;
  Ring* ring_ = nullptr;
  ThemedText* title_ = nullptr;
  ThemedText* desc_ = nullptr;
  QAbstractButton* button_ = nullptr;
  QWidget* buttonSpace_ = nullptr;
};

// Shows the sheet not dismissible, not draggable, without a title; a missing result is false.
Task<bool> showAudioProgressSheet(AudioProgressSheet* sheet);
