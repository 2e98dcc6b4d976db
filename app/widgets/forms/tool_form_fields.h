#pragma once
// The blocks of a tool's form, shared by the writer's form and the prompt tools: a field under
// its bold one-line label, a one- or six-line text field with a length limit and a clear
// button, option chips that wrap at a given width, and a drop-down of single choice. Each
// block shows and sets one observable value; the owner decides what a change does.

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/obs.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// `field` under `label` (bold, one line, cut with an ellipsis); `trailing`, when given, stands
// at the right end of the label's line.
QWidget* buildLabelledField(const QString& label, QWidget* field, QWidget* trailing = nullptr);

// The try button beside a label (the owner fills the field with the example).
QAbstractButton* buildFormTryButton();

struct ToolTextFieldOptions {
  int lines = 1;  // 1: Enter moves on; more: Enter starts a new line, the box that many lines high
  int maxLength = 510;
  QString placeholder;
  std::function<void()> onClear;  // after the text was emptied by the clear button
  std::function<void(const QString&)> onChanged;
  // A paste button before the clear button: the clipboard's plain text, when there is some,
  // becomes the text (cut to maxLength); onPaste runs after every tap.
  bool pasteButton = false;
  std::function<void()> onPaste;
};

class ToolTextField : public QWidget {
 public:
  ToolTextField(std::shared_ptr<Obs<QString>> value, ToolTextFieldOptions options, QWidget* parent = nullptr);
  QString text() const;
  QAbstractButton* clearButton() const { return clear_; }
  QAbstractButton* pasteButton() const { return paste_; }
  int lines() const { return options_.lines; }
  int maxLength() const { return options_.maxLength; }
  QLineEdit* lineEdit() const { return line_; }
  QPlainTextEdit* textEdit() const { return box_; }
  void unfocus();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setShown(const QString& text);
  void edited(QString text);

  std::shared_ptr<Obs<QString>> value_;
  ToolTextFieldOptions options_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* box_ = nullptr;
  QAbstractButton* clear_ = nullptr;
  QAbstractButton* paste_ = nullptr;
};

// One chip per option (label, value), `chipWidth` pixels wide, 90 screen units high, `gap`
// pixels apart (-1: 10 screen units).
class ToolChoiceChips : public QWidget {
 public:
  ToolChoiceChips(std::shared_ptr<Obs<QString>> value, QList<QPair<QString, QString>> options, int chipWidth,
                  std::function<void(const QString& label, const QString& value)> onPick, QWidget* parent = nullptr,
                  int gap = -1);
  QList<QAbstractButton*> chips() const;
  int chipWidth() const { return chipWidth_; }
  int gap() const { return gap_; }

 private:
  std::shared_ptr<Obs<QString>> value_;
  int chipWidth_;
  int gap_;
};

class ToolSelectField : public QWidget {
 public:
  ToolSelectField(std::shared_ptr<Obs<QString>> value, QList<QPair<QString, QString>> options,
                  std::function<void(const QString& value)> onPick, QWidget* parent = nullptr);
  QComboBox* comboBox() const { return combo_; }

 private:
  QComboBox* combo_;
};
