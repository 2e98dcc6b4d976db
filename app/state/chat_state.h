#pragma once
// The state of one bot's chat (ChatLogic), and the handles of the page's widgets it drives.
// The handles are small interfaces the page's widgets implement; a handle that is not set
// counts as unattached (a scroll then completes at once, a focus change does nothing).

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/cancel_token.h"
#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/media/picked_image.h"
#include "app/state/chat_bot.h"
#include "app/state/chat_records.h"

class QFont;
class TextToSpeechClient;

// The attached picture's upload: the numbers are the ones the chat has always used.
enum class ChatImageStatus { uploading = 0, none = 1, uploaded = 2, failed = 3 };

// The input field's text and caret.
class ChatTextField {
 public:
  virtual ~ChatTextField() = default;
  virtual QString text() const = 0;
  virtual void setText(const QString& text) = 0;
  virtual int caret() const = 0;
  virtual void setCaret(int position) = 0;
  virtual QFont font() const = 0;
};

// The input field's keyboard focus.
class ChatFocusNode {
 public:
  virtual ~ChatFocusNode() = default;
  virtual bool hasFocus() const = 0;
  virtual void requestFocus() = 0;
  virtual void unfocus() = 0;
};

// The message list's scrolling.
class ChatListView {
 public:
  virtual ~ChatListView() = default;
  virtual bool isAttached() const = 0;
  // Animates to the list item `index` over `durationMs` with an ease-in-out curve, measured
  // from the viewport's bottom when `alignBottom`; completes when the animation ends.
  virtual Task<> animateToIndex(int index, int durationMs, bool alignBottom) = 0;
  virtual double maxScrollExtent() const = 0;
  virtual double offset() const = 0;
  // Calls `fn` on every change of the scroll position for as long as `owner` lives.
  virtual void onScroll(Context owner, std::function<void()> fn) = 0;
};

// The extra panel below the input.
class ChatPanelHandle {
 public:
  virtual ~ChatPanelHandle() = default;
  // Plays the panel's animation back to its start (the panel closes).
  virtual void replay() = 0;
};

// A message inside its session: sessions hold their messages by value.
struct ChatMessageRef {
  std::shared_ptr<ChatSession> session;
  int index = 0;
  // Null when the session no longer has that message.
  ChatMessage* get() const {
    return session && index >= 0 && index < session->msg_List.size() ? &session->msg_List[index] : nullptr;
  }
  bool operator==(const ChatMessageRef&) const = default;
};

struct ChatState {
  std::optional<ChatBot> bot;
  bool voiceEnabled = false;   // read answers aloud (CHAT_SETTING_VOICE)
  bool qaEnabled = false;      // the follow-up switch (CHAT_SETTING_QA); the examples show regardless
  qint64 disposition = 1;      // sent as reply_character
  qint64 style = 1;            // sent as reply_style; 2 once the settings are read
  qint64 voiceGender = 0;
  bool isMain = true;          // the chat of the home tab
  double listFloor = 0;        // smallest height of the last list item
  std::shared_ptr<ChatListView> listController;
  Obs<bool> farFromEnd{false};
  qint64 dividerSession = 0;   // id of the session above which the new-chat divider shows; 0 none
  Obs<bool> generating{false};
  Obs<QString> inputText;
  bool sharing = false;
  QList<ShareItem> shareSelection;
  std::shared_ptr<ChatFocusNode> inputFocus;
  std::shared_ptr<ChatTextField> inputController;
  std::shared_ptr<ChatPanelHandle> panelKey;
  double inputWidth = 0;       // measured by the field's layout
  Obs<int> inputLines{1};      // 1 to 6
  bool voiceInputMode = false; // the hold-to-talk button replaces the text field
  bool panelOpen = false;
  Obs<PickedImage> pickedImage;
  Obs<double> uploadProgress{0};
  ChatImageStatus imageStatus = ChatImageStatus::none;
  double inputPadding = 24;    // design units, each side of the field
  QList<std::shared_ptr<ChatSession>> sessions;  // oldest first
  bool readAloudOffered = true;
  bool voiceInputOffered = true;
  // Reading aloud: the speech output was set up; the Azure service was set up (the input row
  // reads it); streamed text not spoken yet; the message whose speek is 1; reading goes on
  // while set, a stop clears it; the system text-to-speech of this chat.
  bool ttsReady = false;
  bool azureInUse = true;
  QString readOutBuffer;
  std::optional<ChatMessageRef> readingMessage;
  bool readingActive = true;
  QList<ChatMessageRef> speechFailureTold;  // answers whose failed reading was toasted
  std::shared_ptr<TextToSpeechClient> systemTts;  // made with the controller
  QList<QuestionGroup> exampleGroups;
  int demoPosition = 0;        // list position of the bot's intro item
  QHash<QString, std::optional<CancelToken>> cancelTokens;  // running answer of each model_id
  Obs<bool> answering{false};
};
