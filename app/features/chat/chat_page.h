#pragma once
// The chat page "/chat": the conversation with one bot, the view of that bot's ChatLogic.
// Pushed with `bot_info` (a ChatBot) and `isMain` (false when absent), it has a top bar of its
// own; the home tab builds it with `bot` (its main bot), and then it is the main chat (unless
// `isMain` says otherwise) and draws the body alone. The bot's ChatLogic is shared: a page
// of a bot whose controller another page registered uses that one and leaves its removal to
// that page.
//
//   Page* chat = appRoutes().find("/chat")->build({{"bot", QVariant::fromValue(bot)}});
//
// Body: the message list (items built on demand) with the scroll button and the activity
// banner over it; the input area (picture preview, field or hold-to-talk button, voice
// toggle, the send, stop or more tile) and the extra panel with the picture action.

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/core/page.h"
#include "app/core/task.h"
#include "app/features/chat/answer_page_hooks.h"
#include "app/state/chat_bot.h"
#include "app/state/chat_records.h"
#include "app/state/chat_state.h"

class ActivityBannerBar;
class AnimatedPanel;
class AppBar;
class ChatInputBar;
class ChatListWidget;
class ChatLogic;
class QAbstractButton;
class QVBoxLayout;
class ScrollToEndButton;

// Where list item `index` stands: the intro, a session, or nothing.
struct ChatListItem {
  bool intro = false;
  bool dividerAbove = false;  // a new-chat divider stands above the item
  int session = -1;           // index into the sessions; -1 for none
  bool last = false;          // the list's last item: the tip and the end room follow it
};
ChatListItem chatListItem(const ChatState& state, int index);
int chatListItemCount(const ChatState& state);

class ChatPage : public Page {
 public:
  enum class Tile { send, stop, more };
  static constexpr int kDefaultMaxInputLength = 9999;

  explicit ChatPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~ChatPage() override;

  // The tile beside the input: stop while answering; send for a text unless the picture
  // failed, or for no text with an uploaded picture; more otherwise.
  static Tile tileFor(bool answering, const QString& text, ChatImageStatus picture);
  // A bot's max_length as the input's limit: a positive whole number, else 9999.
  static int maxInputLengthOf(const ChatBot& bot);

  // Puts `chosen` in the place of the stored model whose sort is the answer model's, tells
  // the back end and stores the list, then calls `rebuild`. Nothing happens without a chosen
  // model or without a stored model of that sort. True when the change was sent.
  static Task<bool> changeModel(std::function<void()> rebuild, ChatModel answerModel,
                                std::optional<ChatModel> chosen);
  // The settings sheet of the chat's bot; after it closes: the dialogue cleared when it
  // closed with "clear", the settings read again and the read-out set up anew.
  static Task<> openChatSetting(std::shared_ptr<ChatLogic> chat);

  const std::shared_ptr<ChatLogic>& logic() const { return logic_; }
  bool isMainChat() const { return main_; }
  // The page registered its controller (and removes it when it goes).
  bool ownsLogic() const { return ownsLogic_; }
  const QString& tag() const { return tag_; }
  int maxInputLength() const { return maxInputLength_; }
  // The controller's opening (settings, history) has finished.
  bool isOpened() const;
  // A strip the page shows between the list and the input area (the home tab's quick
  // buttons); the page takes it, and a later one replaces it. Null removes it.
  void setAboveInput(QWidget* strip);
  QWidget* aboveInput() const { return aboveInput_; }
  // Drops the focus of the input field and of the page (the home tab calls it on leaving).
  void unfocus();

  // The send, stop or more tile; a tap runs it.
  Tile shownTile() const { return tile_; }
  void tapTile();
  // The extra panel's picture action.
  Task<> pickPicture();
  void openSettings();

  ChatListWidget* list() const { return list_; }
  ChatInputBar* inputBar() const { return input_; }
  AnimatedPanel* extraPanel() const { return panel_; }
  AppBar* appBar() const { return bar_; }
  ActivityBannerBar* banner() const { return banner_; }
  ScrollToEndButton* scrollButton() const { return scrollButton_; }
  QAbstractButton* tileButton() const { return tileButton_; }
  // The heights of the first-frame step: the area under the list, and the list floor.
  double bottomArea() const { return bottomArea_; }
  const ChatAnswerPage& answerPage() const { return answerPage_; }

 protected:
  void onReady() override;
  void onDispose() override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildUi();
  QWidget* buildTopBar();
  QWidget* buildItem(int index);
  QWidget* buildIntro();
  QWidget* buildAnswerRow(std::shared_ptr<ChatSession> session);
  void attachHandles();
  void render();
  void scheduleRender();
  void rebuildSession(const std::shared_ptr<ChatSession>& session);
  void layoutBody();
  // The area under the list and the list floor, from the window's height.
  void measureDialogueArea();
  // Rows built for another window width or scale are built again, as a fresh page lays them out.
  void followCardWidth();

  std::shared_ptr<ChatLogic> logic_;
  ChatAnswerPage answerPage_;
  bool main_ = true;
  bool padBottom_ = true;
  bool ownsLogic_ = false;
  QString tag_;
  int maxInputLength_ = kDefaultMaxInputLength;
  Obs<double> offset_{0};
  double bottomArea_ = 0;
  double introHeight_ = 0;
  Tile tile_ = Tile::more;
  bool renderQueued_ = false;
  double cardWidth_ = 0;  // the answer card width the built rows were laid out for
  std::optional<Task<>> opening_;

  // The handles this page gave the shared state, and those it found there.
  std::shared_ptr<ChatListView> listHandle_;
  std::shared_ptr<ChatPanelHandle> panelHandle_;
  std::shared_ptr<ChatTextField> fieldHandle_;
  std::shared_ptr<ChatFocusNode> focusHandle_;
  std::shared_ptr<ChatListView> previousList_;
  std::shared_ptr<ChatPanelHandle> previousPanel_;
  std::shared_ptr<ChatTextField> previousField_;
  std::shared_ptr<ChatFocusNode> previousFocus_;

  AppBar* bar_ = nullptr;
  QWidget* listArea_ = nullptr;
  ChatListWidget* list_ = nullptr;
  ScrollToEndButton* scrollButton_ = nullptr;
  ActivityBannerBar* banner_ = nullptr;
  QWidget* inputArea_ = nullptr;
  ChatInputBar* input_ = nullptr;
  QAbstractButton* tileButton_ = nullptr;
  AnimatedPanel* panel_ = nullptr;
  QWidget* pageFocus_ = nullptr;
  QWidget* aboveInput_ = nullptr;
  QVBoxLayout* column_ = nullptr;
};

// Gives "/chat" its page in the route table.
void installChatPage();
