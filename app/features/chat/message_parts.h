#pragma once
// The pieces of the chat list around the message texts: the width rule of bubbles and answer
// cards, a question's bubbles, the model header over an answer card, the measured card
// height, the new-chat divider, the spacer at the end of the list, and the message body with
// its press, picture and link handlers.

#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/features/chat/answer_page_hooks.h"
#include "app/state/chat_state.h"

class MessageBody;

// The greatest width of a question bubble or an answer card, in logical pixels.
double messageBubbleMaxWidth(bool narrowCards = true);
// Answer cards take the narrow rule when two or more models answer side by side.
bool answerCardsNarrow(const ChatSession& entry);

// The fill of the answer cards.
QColor answerCardColor();

// The message's body: white text in a question's bubble, the theme's text colour in an
// answer. A long press (or a right click) ticks and opens the message menu; a picture tap
// ticks and opens the viewer; a link opens in the browser (http, https, mailto only).
MessageBody* buildMessageBody(const ChatAnswerPage& page, ChatMessageRef message, const QColor& textColor,
                              QWidget* parent = nullptr);

// A question's body: its picture, or its text as typed (line breaks and blanks kept, never
// read as markdown) in `textColor`, selectable, with the message menu on a long press or a
// right click.
QWidget* buildQuestionBody(const ChatAnswerPage& page, ChatMessageRef message, const QColor& textColor,
                           QWidget* parent = nullptr);

// The viewer on the one picture, with saving offered.
void openChatImage(const QString& url);
// The picture's loading spinner and its failure mark.
QWidget* newChatPictureLoading();
QWidget* newChatPictureError();

// A "user" or "system" entry: one right-aligned bubble per message.
class UserMessageColumn : public QWidget {
 public:
  UserMessageColumn(ChatAnswerPage page, std::shared_ptr<ChatSession> entry, QWidget* parent = nullptr);
  QList<QWidget*> bubbles() const { return bubbles_; }

  static constexpr quint32 kBubbleArgb = 0xFF1973F9;

 private:
  QList<QWidget*> bubbles_;
};

// The row over an answer card: the model's round icon, name and category tag, 40 units
// high; an empty box of that height without a model. A tap opens the chat settings.
class AnswerModelHeader : public QWidget {
 public:
  AnswerModelHeader(std::optional<ChatModel> model, std::function<void()> onTap, QWidget* parent = nullptr);
  // The icon's place (an empty box when the model has no icon); nullptr without a model.
  QWidget* iconBox() const { return icon_; }

  static constexpr double kHeight = 40;
  static constexpr double kIconSide = 40;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  QWidget* icon_ = nullptr;
};

// Records an answer card's measured height once (a stored message whose height is still 0)
// and then rebuilds the page. True when it recorded.
bool recordMessageHeight(ChatMessage& message, QSizeF size, const std::function<void()>& rebuild);
// The smallest height of an entry's answer cards: its tallest measured card, 90 units at least.
double answerCardMinHeight(const ChatSession& entry);

// "新对话" between two fading lines.
class NewChatDivider : public QWidget {
 public:
  explicit NewChatDivider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A box as high as the page's spacer height says, following it.
class ChatListBottomSpacer : public QWidget {
 public:
  explicit ChatListBottomSpacer(Obs<double>& height, QWidget* parent = nullptr);
};
