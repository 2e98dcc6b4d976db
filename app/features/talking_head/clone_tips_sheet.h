#pragma once
// The tips before a voice is cloned: three tips (a quiet place, read the text as given, the
// configured length of a take) and "继续", which asks whether a clone is allowed and closes
// the sheet with the texts to read. A refusal keeps it open; a second tap while the question
// runs does nothing; the loading overlay shows only when the answer takes over 500 ms.

#include <QtCore/QList>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/lifetime.h"
#include "app/core/task.h"
#include "app/state/talking_head_records.h"

class SheetButton;

class CloneTipsSheet : public QWidget {
 public:
  using Check = std::function<Task<std::optional<QList<SampleText>>>()>;
  using Result = std::shared_ptr<std::optional<QList<SampleText>>>;
  static constexpr int kLoadingDelayMs = 500;

  // The allowed texts land in `result` before the sheet closes.
  CloneTipsSheet(int minSeconds, int maxSeconds, Check check, Result result, QWidget* parent = nullptr);
  ~CloneTipsSheet() override;

  Task<> start();
  bool isChecking() const { return checking_; }
  SheetButton* continueButton() const { return button_; }
  QStringList tipTexts() const;
  QSize sizeHint() const override;

 private:
  class TipIcon;
  Check check_;
  Result result_;
  bool checking_ = false;
  Lifetime loadingTimer_;
  std::function<void()> closeLoading_;
  SheetButton* button_ = nullptr;
  QList<QWidget*> tips_;
  Lifetime alive_;
};

// Shows the sheet dismissible and draggable under "复刻我的声音": the texts, or nothing.
Task<std::optional<QList<SampleText>>> showCloneTipsSheet(int minSeconds, int maxSeconds, CloneTipsSheet::Check check);
