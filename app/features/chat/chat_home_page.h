#pragma once
// The chat home, the frame's chat tab: a top bar with the inner tab bar (chat, bots), the
// other-devices button (when the profile has that link) and the settings button (while the
// chat shows), over two bodies that only the page controller moves: the main chat, built
// from the "/chat" route with {bot_info: bot "1", isMain: true}, with the quick strip standing
// just above its input bar, and the bots list.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AiLiaotianLogic;
class AppBar;
class BotsPage;
class QAbstractButton;
class QStackedWidget;
class QuickAccess;
class TabBarView;

// Copies `text`, closes the dialog through `close` at once, then toasts the copy.
void copyPlatformLink(const QString& text, const std::function<void()>& close);
// The dialog with the download address for other devices; completes when it has closed.
Task<> showPlatformLinkDialog(QString text);

class ChatHomePage : public Page {
 public:
  // Design units.
  static constexpr double kTabBarWidth = 300;
  static constexpr double kPlatformButtonWidth = 114;
  static constexpr double kSettingsButtonWidth = 90;
  static constexpr double kActionsGap = 10;
  static constexpr double kChatElevation = 0;
  static constexpr double kBotsElevation = 0.3;

  explicit ChatHomePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~ChatHomePage() override;

  const std::shared_ptr<AiLiaotianLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return appBar_; }
  TabBarView* tabBar() const { return tabBar_; }
  QAbstractButton* platformButton() const { return platformButton_; }
  QAbstractButton* settingsButton() const { return settingsButton_; }
  // The main chat's page as the route table built it, and the bots list.
  Page* mainChatPage() const { return chatPage_.data(); }
  BotsPage* botsPage() const { return bots_.data(); }
  QuickAccess* quickStrip() const { return strip_; }
  int shownBody() const;

  // The button taps.
  void onSettingsTap();
  void onPlatformTap();

 protected:
  void onDispose() override;

 private:
  void buildUi();
  void render();
  Page* buildMainChat();

  std::shared_ptr<AiLiaotianLogic> logic_;
  AppBar* appBar_ = nullptr;
  TabBarView* tabBar_ = nullptr;
  QAbstractButton* platformButton_ = nullptr;
  QAbstractButton* settingsButton_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* chatBody_ = nullptr;
  QPointer<Page> chatPage_;
  QPointer<BotsPage> bots_;
  QuickAccess* strip_ = nullptr;
};

// Makes the chat home the body of the frame's chat tab. Runs by itself when the application
// library loads; tests call it.
void installChatHomePage();
