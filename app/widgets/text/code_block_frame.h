#pragma once
// The frame of a chat answer's code block: a dark header bar with the language name over
// the highlighted code, and a copy button that shows a check for 2 s after each copy.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class CodeCopyButton;
class QPainter;

// The header bar as the wrapper draws it, for a view that draws a block before its wrapper
// exists (with the copy button's icon where the button will be, when `copyIcon`).
void paintCodeHeader(QPainter& p, const QRectF& rect, const QString& language, const QColor& textColor,
                     bool copyIcon = false);

class CodeBlockWrapper : public QWidget {
 public:
  enum class Icon { copy, copied };

  CodeBlockWrapper(QWidget* child, const QString& code, const QString& language,
                   QWidget* parent = nullptr);

  // Puts the code on the clipboard, shows the check, and the copy icon again 2 s later
  // (each copy starts its own wait; the first to end brings the copy icon back).
  void copyCode();
  Icon icon() const { return icon_; }
  const QString& code() const { return code_; }
  const QString& language() const { return language_; }
  QWidget* child() const { return child_; }
  QWidget* copyButton() const;

  // The colour of the language text (the chat sets 0xFF839496 around its code blocks).
  void setTextColor(const QColor& color);

  static constexpr int kHeaderHeight = 25;
  static constexpr int kCopiedMs = 2000;
  static constexpr int kSwitchMs = 200;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setIcon(Icon icon);

  QString code_;
  QString language_;
  QWidget* child_;
  QWidget* header_;
  CodeCopyButton* button_;
  Icon icon_ = Icon::copy;
};
