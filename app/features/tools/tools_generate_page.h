#pragma once
// "/toolGenerate": one tool answer, new (streamed from the submitted form) or stored (by its
// log id). Above the answer the submitted form; while it streams a floating stop button; once
// it is there the tip, copy, generate again (when the record allows) and, for a tool with a
// video module, the video button.

#include <memory>

#include "app/core/page.h"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class ThemedText;
class ToolsGenerateLogic;
class WriterAnswerView;
class AppBar;

class ToolsGeneratePage : public Page {
 public:
  explicit ToolsGeneratePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~ToolsGeneratePage() override;

  const std::shared_ptr<ToolsGenerateLogic>& logic() const { return logic_; }
  const QString& writerHeroTag() const { return tag_; }
  WriterAnswerView* answerView() const { return answer_; }
  QAbstractButton* stopButton() const { return stop_; }
  QAbstractButton* copyButton() const { return copy_; }
  QAbstractButton* againButton() const { return again_; }
  QAbstractButton* videoButton() const { return video_; }
  QWidget* tip() const;
  QWidget* formBox() const { return form_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void place();
  void onBack();

  std::shared_ptr<ToolsGenerateLogic> logic_;
  QString tag_;
  AppBar* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* form_ = nullptr;
  QVBoxLayout* formLines_ = nullptr;
  WriterAnswerView* answer_ = nullptr;
  ThemedText* tip_ = nullptr;
  QWidget* bottom_ = nullptr;
  QAbstractButton* stop_ = nullptr;
  QAbstractButton* copy_ = nullptr;
  QAbstractButton* again_ = nullptr;
  QAbstractButton* video_ = nullptr;
  QString shownFormOf_;
};

void installToolsGeneratePage();
