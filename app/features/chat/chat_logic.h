#pragma once
// One bot's chat controller, registered under chatHeroTag(bot_id): its opening (settings,
// models, example questions, history), the question turn that asks every answer model at
// once and types each streamed answer into its message, stopping answers, the loss of the
// network, the input's line count and the attached picture.
//
//   auto logic = registry().put<ChatLogic>(chatHeroTag(bot.bot_id));
//   logic->state.bot = bot; logic->state.isMain = false;
//   co_await logic->init("page");
//   co_await logic->submit(text);   // returns once every model has finished

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>

#include "app/backend/stream_reply.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/chat_state.h"

class AppLogic;
struct ApiResult;
struct TabChangeEvent;

// The registration tag of a bot's chat controller.
QString chatHeroTag(const QString& botId);

// Posts "/chatV2/stop" for an answer the user stopped; the reply's data, or nothing after a
// logged failure.
Task<std::optional<QJsonValue>> postChatStop(QString botId, QString question, QString answer, QString requestId,
                                             QString modelId, qint64 modelSort);
// Takes a streamed answer's final payload into its message; raises JsonTypeError when the
// payload is no map of the answer's form.
void applyStreamAnswer(ChatMessage& message, const QJsonValue& data);

class ChatLogic : public Logic {
 public:
  // The input field's text: screen units (the question bubble's size) and line height.
  static constexpr double kInputFontUnits = 30;
  static constexpr double kInputLineHeight = 1.5;
  // The example questions a user could browse at the head of a chat: a few cards of a few
  // questions each (the bot chat's flat list shows them all). A longer answer shows, and the
  // cache keeps, its first ones.
  static constexpr int kMaxExampleGroups = 10;
  static constexpr int kMaxQuestionsPerGroup = 10;
  // A cached entry (base64 text) larger than any bounded list of the service's questions
  // (2.5 KB a question) is an older build's copy of a flood: it is dropped unread.
  static constexpr qsizetype kMaxCachedQuestionsChars = 256 * 1024;

  ChatState state;

  explicit ChatLogic(std::shared_ptr<AppLogic> app = nullptr);
  ~ChatLogic() override;

  // Offers voice input and read-aloud, subscribes to network changes and, for the main
  // chat, to tab changes.
  void onInit() override;
  void onClose() override;

  // Settings, example questions (not awaited), a new conversation on the back end for a bot
  // chat (not awaited), then the history. Without a bot the page goes back.
  Task<> init(QString source);
  // Fetches the bot's models, then reads the chat settings; several models turn read-out off.
  Task<> initSetting();
  // The cached groups at once (true), then the reply's; resolves at the first outcome. Both
  // are cut to kMaxExampleGroups of kMaxQuestionsPerGroup, and the cache keeps no more.
  Task<bool> fetchExampleQuestions();
  // Posts "/chat/clear" {bot_id}; the intro moves to the top. Always true.
  Task<bool> clearServerConversation();
  Task<> scrollToLast(bool alignBottom = false);
  void onHistoryLoaded(QList<ChatSession> newestFirst);
  // Empties the conversation on screen and stops every answer.
  void clearDialogue();

  // One question turn; see the source for its steps.
  Task<> submit(QString text);
  // Asks the model of `session`'s message `index`; true when its answer is usable.
  Task<bool> sendToModel(QString question, std::shared_ptr<ChatSession> session, int index,
                         QString requestId, QString imageUrl);
  // Cancels every running answer.
  void stopAnswers();
  // Posts "/chatV2/stop"; the reply's data, or nothing after a logged failure.
  Task<std::optional<QJsonValue>> postStop(QString question, QString answer, QString requestId,
                                           QString modelId, qint64 modelSort);

  std::shared_ptr<ChatSession> buildUserSession(const QString& imageUrl, const QString& question) const;
  std::shared_ptr<ChatSession> buildBotSession(const QList<ChatModel>& models) const;

  // Compresses, uploads and checks the picked picture for the next question.
  Task<> uploadChatImage(QString path);
  void clearChatImage();

  void resetInput(const QString& text);
  // The lines the input needs at the field's width, 1 to 6.
  void calcLines(const QString& text);
  void setVoiceMode(bool on);
  void closeExtraPanel();
  void stopOnLeave();
  // The field takes the keyboard again, so the next typing is not lost (not in voice mode).
  void focusInput();

  void pickNewChatDivider();
  void onListScroll();
  void onConnectivityChanged(const QVariant& kinds);
  void onTabChange(const TabChangeEvent& event);

  // ---- Reading aloud (chat_read_out.cpp), through the system text-to-speech or, when the
  // profile's platform is "azure", the speech channel.
  // Sets up the profile's speech output once per controller, again when forced.
  Task<> initTts(bool force = false);
  // Speaks the read-out buffer up to its last punctuation mark, piece after piece, until it
  // runs dry or reading stops; then the message's mark is cleared.
  Task<> readOutStream();
  // Speaks the text's plain form; the error text, or none once it has been spoken.
  Task<std::optional<QString>> speak(QString text);
  // Reads one whole message; one already being read is left alone.
  Task<> readMessage(ChatMessageRef message);
  // A message's read-aloud button: the message being read stops, any other is read.
  Task<> toggleReading(ChatMessageRef message);
  void stopMessageReading();
  // Logs why reading `message` failed and, the first time for that answer, tells the user.
  void onSpeechFailed(const ChatMessageRef& message, const QString& error);
  Task<> stopSpeaking();
  // Stops reading, clears the mark and empties the buffer (a new question, the app paused,
  // leaving the chat).
  Task<> stopReading();

  // The example-question cache: bot_id -> base64 text, what could be read of CHAT_CONFIG_QA.
  static QMap<QString, QString> readQuestionCache();
  // The bot's entry decoded; "" when absent or unreadable. An entry over
  // kMaxCachedQuestionsChars is not decoded but dropped from the store.
  static QString loadCachedQuestions(const QString& botId);
  // Sets the bot's entry; the store keeps no entry over kMaxCachedQuestionsChars.
  static void saveQuestionCache(const QString& botId, const QString& jsonText);

  QString botId() const;

 private:
  // While the list scrolls itself to the last exchange, it is not away from its end: the
  // button for that would flash in and out as a chat opens.
  int scrollsToLast_ = 0;
  struct Answer;
  void onAnswerText(const std::shared_ptr<Answer>& answer, const QString& piece);
  void onAnswerDone(const std::shared_ptr<Answer>& answer, const QJsonValue& data);
  void onAnswerFinish(const std::shared_ptr<Answer>& answer, const StreamResult& result, bool success,
                      bool isStream);
  Task<> resolveStopped(std::shared_ptr<Answer> answer);
  void onExampleQuestions(const ApiResult& reply, Completer<bool> result);
  Task<> postExampleQuestions(QString botId, Completer<bool> result);
  bool holds(const std::shared_ptr<ChatSession>& session) const;
  void readOutAnswer(const std::shared_ptr<Answer>& answer, const QString& piece);
  bool usesAzure() const;
  void initSpeechAzure();
  Task<std::optional<QString>> speakAzure(QString text);
  Task<std::optional<QString>> speakSystem(QString text);

  std::shared_ptr<AppLogic> app_;
};
