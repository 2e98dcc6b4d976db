#pragma once
// Controller of one writing tool's tab in the AI-writing sheet: loads the tool's form
// ("/toolCollection/info"), keeps the values entered, streams the answer through its
// WriterStream and hands the page the text to close the sheet with. Registered under
// promptToolTag(tool id) while its page exists; leaving the tab mid-answer cancels the stream
// (the stop report still goes out, nothing more reaches the tab).

#include <QtCore/QJsonArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <optional>

#include "app/backend/api_result.h"
#include "app/core/lifetime.h"
#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/prompt_tool_state.h"

// "#super-video-text-p:" + tool id.
QString promptToolTag(const QString& toolId);

// Option chips of a "radio" field: their width and the gap between chips and rows, in pixels.
struct PromptChipLayout {
  int width = 1;
  int gap = 0;
  bool operator==(const PromptChipLayout&) const = default;
};

class AiVideoTextPromptLogic : public Logic {
 public:
  static constexpr int kStartDelayMs = 200;  // the answer area is built before the request
  static constexpr double kSideInset = 40;     // design units, each side of the form

  AiVideoTextPromptState state;

  // The page's side: closes the sheet (with {ai_prompt} or without a result) and keeps the
  // answer in view. Unset, nothing happens.
  std::function<void(const QVariant& result)> closeSheet;
  std::function<void()> scrollToEnd;

  AiVideoTextPromptLogic();
  void onInit() override;
  void onClose() override;

  void startPage();
  Task<> fetchToolInfo();
  // Takes a form answer: the readable items of `list`, each unreadable one logged and left out.
  // A refused answer, or one without a readable `list`, leaves the form empty and names the
  // failure (the service's message when it sent one).
  void applyForm(const ApiResult& reply);
  // Asks for the form again after a failure; nothing while a request is on its way.
  void retryForm();
  bool formFailed() const { return !state.formFailure.isEmpty(); }
  // The value of every shown field, made on first use ("radio" and "select" start at their
  // default value).
  void ensureFields();
  WriterFieldValue* field(const QString& itemId);
  // {item_id, value} per field in form order; empty when any value is empty.
  QJsonArray formValues() const;
  bool checkSubmitEnabled();
  void resetResult();
  Task<> submit();
  void startGeneration(const QJsonArray& values);
  // The tab is being left: a submission still in its wait never starts, and the form comes back.
  void cancelPendingStart();
  bool startPending() const { return startPending_; }
  void scrollResultToEnd(const QString& piece);
  void onAnswerComplete(const ToolMessage& message);
  void stopAnswer();
  // Use: the sheet closes with {ai_prompt: the answer}.
  void useAnswer();

  // Narrow: four to a row, 10 units apart; wide: six beside the frame's side widths, 20 apart.
  // Wide without the frame's widths (no main frame): the narrow width, 20 units apart, logged.
  static PromptChipLayout chipLayout(double windowWidth, bool wideLayout, std::optional<double> sideWidths);

 private:
  ActionGuard submitting_;  // between the tap and the end of the consent question
  bool startPending_ = false;  // between the submission and the start of its request
  Lifetime pendingStart_;
};
