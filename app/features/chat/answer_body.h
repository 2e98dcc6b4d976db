#pragma once
// What one answer shows inside its card: the typing row while the answer is awaited, then
// the answer's body, the references of a web search and the reply actions the back end
// attached; the AI-generated tag the card sets at its lower edge.

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/features/chat/answer_page_hooks.h"
#include "app/state/chat_state.h"

class QLabel;

// The body of one answer, its text in the theme's text colour; the share poster builds its
// messages with it too.
QWidget* buildAnswerBody(const ChatAnswerPage& page, ChatMessageRef message, QWidget* parent = nullptr);

// A rounded accent button with the label and an arrow in a round badge; the arrow sways to
// and fro unless `sharing` (a captured poster shows it at rest).
QWidget* buildReplyAction(const QString& label, std::function<void()> onTap, bool sharing, QWidget* parent = nullptr);

// A separator, the references title and one line per link: its index as sent, ". ", the
// title (two lines at most) and a link mark. A tap opens the address (http(s) only).
QWidget* buildReferences(const ChatMessage& message, QWidget* parent = nullptr);

// "AI生成" in a small grey.
QLabel* buildAiTag(QWidget* parent = nullptr);

// The reply action of an answer: the model sheet on tab "2"; a chosen model replaces this
// answer's model.
Task<bool> upgradeAnswerModel(ChatAnswerPage page, ChatMessage message);
