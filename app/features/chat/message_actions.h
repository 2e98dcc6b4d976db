#pragma once
// The message actions: the menu a long press (or a right click) opens, with save or copy and
// share, and the copy, save and share steps that the menu and the answer cards' bars share.
//
//   MessageActionMenu::show(page, pressedBody, ChatMessageRef{entry, i}, globalPoint);

#include <QtCore/QPoint>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include "app/core/overlay_host.h"
#include "app/core/task.h"
#include "app/features/chat/answer_page_hooks.h"
#include "app/state/chat_state.h"

class QAbstractButton;

class MessageActionMenu {
 public:
  // Opens the menu above the press point less the side width (below when it does not fit).
  static Overlay show(const ChatAnswerPage& page, QWidget* context, ChatMessageRef message, QPoint globalPoint);

  static constexpr double kMaxWidth = 240;
  static constexpr double kMaxHeight = 118;
  static constexpr double kSpacingX = 20;
  static constexpr double kSpacingY = 50;
};

// The menu's panel: its items left to right.
class MessageActionMenuView : public QWidget {
 public:
  MessageActionMenuView(const ChatAnswerPage& page, QWidget* context, ChatMessageRef message,
                        QWidget* parent = nullptr);
  QStringList labels() const;
  QAbstractButton* item(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<QAbstractButton*> items_;
};

// The answer's plain text (tables flattened, HTML gone), trimmed, on the clipboard; then the
// copied toast.
Task<> copyAnswer(ChatMessage message);
// Saves the picture of a picture answer (the save step reports its own result).
Task<bool> saveAnswerImage(ChatMessage message);

// Appends `session` to the share selection with `modelId`, or without one the model of its
// first message ("" without a model), and rebuilds the page.
void addShareItem(ChatLogic& logic, std::shared_ptr<ChatSession> session, std::optional<QString> modelId = std::nullopt);
// A new selection: `session` with `modelId`, then its partner: a question's answer (id + 1)
// or an answer's question (id - 1), when the page holds it.
void selectForShare(ChatLogic& logic, std::shared_ptr<ChatSession> session, QString modelId);
// Selects, sets sharing, awaits the poster the page opens, clears sharing and rebuilds.
Task<> shareMessage(ChatAnswerPage page, QWidget* context, std::shared_ptr<ChatSession> session, QString modelId);
