#pragma once
// Controller of the chat home, the frame's chat tab: its two inner tabs (the main chat of
// bot "1" and the bots list), the tab events that move between them, the main chat's focus
// when it is left, the settings sheet of the main chat and the quick strip's buttons.
//
//   auto logic = page->putLogic(std::make_shared<AiLiaotianLogic>());
//   logic->setupTabs(AiLiaotianLogic::initialTabFor(module));

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/chat_home_state.h"

class AppLogic;
class ChatLogic;
struct ChatHomeTabEvent;
struct TabChangeEvent;

// A module record as a tab jump carries it (the record itself, or its map form); nullopt
// when absent; std::invalid_argument for anything else.
std::optional<ModuleInfo> moduleInfoFrom(const QVariant& value);

class AiLiaotianLogic : public Logic {
 public:
  static constexpr int kMainChatTab = 0;
  static constexpr int kBotsTab = 1;
  // How long a tap that leaves the chat waits after dropping its focus.
  static constexpr int kUnfocusWaitMs = 100;
  // One strip of buttons, scrolled sideways: room for every kind the app opens, with some
  // to spare; a longer answer shows its first ones.
  static constexpr int kMaxQuickButtons = 50;

  AiLiaotianState state;

  explicit AiLiaotianLogic(std::shared_ptr<AppLogic> app = nullptr);
  // Subscribes the tab-change and chat-home-tab events (both go with the controller).
  void onInit() override;

  // The inner tab a start for `module` opens on: the bots for "chat_bot", else the chat.
  static int initialTabFor(const std::optional<ModuleInfo>& module);
  // New tab and page controllers on `initialIndex`.
  void setupTabs(int initialIndex);
  // Shows inner tab `index`; leaving the chat drops the main chat's focus.
  void switchTab(int index);
  void onTabChange(const TabChangeEvent& event);
  void onChatHomeTabEvent(const ChatHomeTabEvent& event);

  // The main chat's controller, when its page has registered it.
  std::shared_ptr<ChatLogic> mainChat() const;
  void unfocusMainChat();
  // Drops the focus, then waits, so the keyboard has gone before a dialog opens.
  Task<> unfocusAndWait();

  // The main chat's settings sheet; after it closes "clear" empties the main chat's
  // conversation, and every result reads the settings again. The sheet's result.
  Task<QString> openSettings();
  void clearMainChatHistory();
  void reloadMainChatSettings();

  // "/tweet/quickbutton": the buttons of kinds the app opens among the answer's first
  // kMaxQuickButtons, in its order, replace the strip's; a failure leaves the strip as it was.
  // The strip's buttons afterwards.
  Task<QList<ModuleInfo>> fetchButtons();

 private:
  std::shared_ptr<AppLogic> app_;
};
