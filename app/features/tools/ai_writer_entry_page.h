#pragma once
// "/toolEntry": the form of one writing tool, one block per field under its label, then the
// submit button (60 % opaque and idle while a value is missing). Tapping outside a field
// takes the focus away.

#include <QtCore/QList>
#include <memory>

#include "app/core/page.h"

class AiWriterEntryLogic;
class AppBar;
class QAbstractButton;
class QVBoxLayout;
class ToolChoiceChips;
class ToolTextField;

class AiWriterEntryPage : public Page {
 public:
  explicit AiWriterEntryPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiWriterEntryPage() override;

  const std::shared_ptr<AiWriterEntryLogic>& logic() const { return logic_; }
  QAbstractButton* submitButton() const { return submit_; }
  const QList<ToolTextField*>& textFields() const { return textFields_; }
  const QList<ToolChoiceChips*>& chipFields() const { return chipFields_; }
  void buildFormItems();
  void unfocusFields();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void renderSubmit();

  std::shared_ptr<AiWriterEntryLogic> logic_;
  AppBar* bar_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* lines_ = nullptr;
  QAbstractButton* submit_ = nullptr;
  int builtWidth_ = -1;
  // The blocks of the current build (they are no QObject subclasses of their own).
  QList<ToolTextField*> textFields_;
  QList<ToolChoiceChips*> chipFields_;
};

void installAiWriterEntryPage();
