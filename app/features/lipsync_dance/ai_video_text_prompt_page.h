#pragma once
// One writing tool's tab in the AI-writing sheet: the tool's form, then, once sent, the
// streamed answer with the stop button, the tip, regenerate and use. Tapping outside a field
// takes the focus away. Use closes the sheet with {ai_prompt: the answer}. A form that did not
// load says why, with a retry button in place of submit.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>

#include "app/core/page.h"
#include "app/state/works_records.h"

class AiVideoTextPromptLogic;
class KeyboardHook;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class ThemedText;
class ToolChoiceChips;
class ToolSelectField;
class ToolTextField;
class WriterAnswerView;

class AiVideoTextPromptPage : public Page {
 public:
  explicit AiVideoTextPromptPage(const ModuleInfo& tool, QWidget* parent = nullptr);
  ~AiVideoTextPromptPage() override;

  const std::shared_ptr<AiVideoTextPromptLogic>& logic() const { return logic_; }
  const QString& registryTag() const { return tag_; }
  void unfocusFields();

  // What is shown (tests and probes).
  QWidget* formArea() const { return form_; }
  WriterAnswerView* answerView() const { return answer_; }
  QWidget* tip() const { return tip_; }
  QWidget* tailSpace() const { return tail_; }
  QScrollArea* scrollArea() const { return scroll_; }
  QAbstractButton* submitButton() const { return submit_; }
  QAbstractButton* stopButton() const { return stop_; }
  QAbstractButton* regenerateButton() const { return regenerate_; }
  QAbstractButton* useButton() const { return use_; }
  // While the form could not be loaded: why, and the button that asks for it again.
  QWidget* failureView() const { return failureBox_; }
  QString failureText() const;
  QAbstractButton* retryButton() const { return retry_; }
  const QList<ToolTextField*>& textFields() const { return textFields_; }
  const QList<ToolChoiceChips*>& chipFields() const { return chipFields_; }
  const QList<ToolSelectField*>& selectFields() const { return selectFields_; }
  int formBlockCount() const;
  double lastKeyboardHeight() const { return lastKeyboardHeight_; }
  double keyboardOverlap() const { return keyboardOverlap_; }
  bool keyboardClosed() const { return keyboardClosed_; }

 protected:
  void onReady() override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void renderBar();
  void buildForm();
  void closeSheetWith(const QVariant& result);

  std::shared_ptr<AiVideoTextPromptLogic> logic_;
  QString tag_;
  QScrollArea* scroll_ = nullptr;
  QWidget* form_ = nullptr;
  QVBoxLayout* formLines_ = nullptr;
  QVBoxLayout* lines_ = nullptr;
  WriterAnswerView* answer_ = nullptr;
  QWidget* tip_ = nullptr;
  QWidget* tail_ = nullptr;
  QAbstractButton* submit_ = nullptr;
  QAbstractButton* stop_ = nullptr;
  QAbstractButton* regenerate_ = nullptr;
  QAbstractButton* use_ = nullptr;
  QWidget* failureBox_ = nullptr;
  ThemedText* failure_ = nullptr;
  QAbstractButton* retry_ = nullptr;
  QList<ToolTextField*> textFields_;
  QList<ToolChoiceChips*> chipFields_;
  QList<ToolSelectField*> selectFields_;
  int builtVersion_ = -1;
  int builtWidth_ = -1;
  // The keyboard hook's values.
  double lastKeyboardHeight_ = 0;
  double keyboardOverlap_ = 0;
  bool keyboardClosed_ = true;
  bool closePending_ = false;
  QVariant pendingResult_;
};
