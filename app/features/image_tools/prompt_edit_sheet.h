#pragma once
// The large prompt editor of the style-5 page: a sheet as wide as the page and at most
// 1600 units (95 % of the window) high, with a close button, one growing text field on the
// page's own prompt text, a counter near the limit, and paste and clear buttons. Typed text
// stops at the limit (code points); Enter closes the sheet and keeps the text; line breaks
// come in only by pasting, which inserts as much of the clipboard as the limit leaves.
//
//   co_await PromptEditSheet::show(state.prompt, state.maxWords, logic);

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/obs.h"
#include "app/core/task.h"

class QAbstractButton;
class QLabel;
class QTextEdit;

class PromptEditSheet : public QWidget {
 public:
  // `text` must outlive the sheet: `owner` keeps it alive (the page's controller).
  PromptEditSheet(Obs<QString>& text, int maxLength, std::shared_ptr<void> owner, QWidget* parent = nullptr);
  ~PromptEditSheet() override;

  // Opens the sheet; completes when it closes.
  static Task<> show(Obs<QString>& text, int maxLength, std::shared_ptr<void> owner);

  QTextEdit* field() const { return field_; }
  QAbstractButton* closeButton() const { return close_; }
  QAbstractButton* pasteButton() const { return paste_; }
  QAbstractButton* clearButton() const { return clear_; }
  int count() const { return count_.get(); }
  // Shown once the count plus 20 reaches the maximum.
  bool counterShown() const;
  QString counterText() const;
  double keyboardHeight() const { return keyboardHeight_; }

  // The clipboard's plain text at the cursor (nothing without text in the clipboard).
  void paste();
  // Puts `clip` at the cursor (replacing a selection): as much of it as the limit leaves,
  // with the field's carriage returns turned into line feeds.
  void insertText(const QString& clip);
  void clearText();
  void updateCount();

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void onFieldEdited();
  void takeText();
  void layoutSheet();
  void closeSheet();
  QRect textArea() const;

  Obs<QString>& text_;
  int maxLength_;
  std::shared_ptr<void> owner_;
  QTextEdit* field_ = nullptr;
  QLabel* counter_ = nullptr;
  QWidget* fade_ = nullptr;
  QAbstractButton* close_ = nullptr;
  QAbstractButton* paste_ = nullptr;
  QAbstractButton* clear_ = nullptr;
  Obs<int> count_{0};
  double keyboardHeight_ = 0;
  QString shown_;  // the field's text as last synchronised
  bool syncing_ = false;
  bool opened_ = false;
};
