#pragma once
// The bottom of a bot's chat: the text field (or, in voice mode, the hold-to-talk button),
// the toggle between the two while the text is empty, and the attached picture's preview
// above them. It reads and writes the chat's ChatState through its ChatLogic.
//
// Enter sends; Enter with Shift, Control, Alt or Meta puts a line feed at the caret (an
// input method that is composing keeps Enter for itself). Pasted carriage returns become
// line feeds, input beyond the bot's maximum length is cut, and the field grows line by line
// up to six lines, then scrolls.
//
//   auto* bar = new ChatInputBar(logic, page);

#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

class ChatLogic;
class ChatImagePreview;
class QAbstractButton;
class QMenu;
class QStackedWidget;
class SoundsButton;

class ChatInputField : public QTextEdit {
 public:
  explicit ChatInputField(QWidget* parent = nullptr);
  // Enter and its modifiers; pasted text goes through the bar.
  std::function<bool(QKeyEvent*)> onKey;
  std::function<void(const QString&)> onPaste;
  std::function<QMenu*()> buildMenu;
  bool composing() const { return composing_; }
  // The side padding, inside which the text lays out.
  void setSidePadding(int px) { setViewportMargins(px, 0, px, 0); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool composing_ = false;
};

class ChatInputBar : public QWidget {
 public:
  static constexpr int kDefaultMaxLength = 9999;

  explicit ChatInputBar(std::shared_ptr<ChatLogic> logic, QWidget* parent = nullptr);
  ~ChatInputBar() override;

  // Puts `text` in place of the selection (at the caret without one) and returns the new
  // field text; the caret stands right after the inserted text.
  QString insertAtCursor(const QString& text);
  // One line of the field, pixels.
  double lineHeight() const;
  void insertNewline();
  void pasteAtCursor();
  // The field's context menu: the standard items, our newline item first while the field
  // holds text, and our paste item last in place of the standard one. The caller owns it.
  QMenu* buildInputMenu();
  // Handles Enter with a modifier; false for every other key.
  bool onInputKey(QKeyEvent* event);
  // The send action: a non-empty text, or an empty one with an uploaded picture.
  void sendInput();

  // Where a question goes; ChatLogic::submit unless a test replaces it.
  void setSender(std::function<void(const QString&)> send) { send_ = std::move(send); }
  int maxLength() const;

  ChatInputField* field() const { return field_; }
  QAbstractButton* voiceToggle() const { return toggle_; }
  SoundsButton* voiceButton() const { return voiceButton_; }
  ChatImagePreview* imagePreview() const { return preview_; }
  // The field's height for `lines` lines.
  int fieldHeightFor(int lines) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onTextChanged();
  void setFieldText(const QString& text, int caret);
  void toggleVoiceMode();
  void onSendSounds(const QString& text);
  void render();

  std::shared_ptr<ChatLogic> logic_;
  std::function<void(const QString&)> send_;
  ChatInputField* field_;
  QAbstractButton* toggle_;
  SoundsButton* voiceButton_;
  QStackedWidget* stack_;
  ChatImagePreview* preview_;
  bool settingText_ = false;
};
