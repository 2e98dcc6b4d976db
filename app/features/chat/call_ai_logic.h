#pragma once
// The voice call's controller: a ringtone, a spoken welcome, then continuous recognition
// whose final utterances are asked of the call bot; each answer is spoken piece by piece
// before listening resumes, and speech during an answer interrupts it. Recognition and
// speech go through AzureSpeechChannel; without a speech service the call stays ringing.
//
//   auto logic = registry().put<CallAILogic>();   // the start hook rings
//   ...
//   logic->closeCall();                           // the page's clean-up, then unregistered

#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/lifetime.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/call_ai_state.h"

class AppLogic;
class AudioPlayer;
struct AzureSpeechRecognitionResult;

class CallAILogic : public Logic {
 public:
  CallAIState state;

  static const QString kRingtone;  // "media/incoming-call.aac"
  static constexpr int kSilenceMs = 800;
  static constexpr int kListenAgainMs = 200;
  static constexpr int kStepMs = 300;  // ringtone -> welcome -> listening
  static constexpr int kReadOutStartMs = 800;
  static constexpr int kPieceWindow = 60;

  explicit CallAILogic(std::shared_ptr<AppLogic> app = nullptr);
  ~CallAILogic() override;

  // Subscribes to the app's lifecycle, makes the ringtone player and starts the call.
  void onInit() override;
  void onClose() override;

  // Settings, wake lock, ringtone; at the ringtone's end the speech set-up and the welcome.
  Task<> startCall();
  // Sets the channel's parameters and handlers once; false without key or region.
  bool initSpeech();
  // Ringing ends, the welcome is spoken, listening starts and the clock runs.
  void startConversation();
  Task<> startListening();
  Task<> stopListening(QString reason);
  Task<> pauseSpeaking();
  // Stops the output and forgets what was still to be spoken.
  Task<> resetCall();
  // One recognition result, partial or final: the user's turn.
  void onSpeechResult(const AzureSpeechRecognitionResult& result);
  // Asks the question in `entry`'s first message.
  Task<> submit(std::shared_ptr<ChatSession> entry);
  // Streams the answer of the first model into `answer`'s first message; true when an
  // answer was received.
  Task<bool> sendQuestion(QString question, std::shared_ptr<ChatSession> answer);
  // Speaks the buffer piece by piece until it runs dry or reading stops.
  Task<> readOutStream();
  Task<> speak(QString text);
  void cancelAnswer();
  void startCallTimer();
  // The page's clean-up in its order; the controller leaves the registry at its end.
  Task<> closeCall();

  std::shared_ptr<ChatSession> buildUserSession(const QString& text) const;
  std::shared_ptr<ChatSession> buildAnswerEntry(const std::optional<QString>& text = std::nullopt) const;

  // The length of the piece spoken first: up to the last mark within the first 60
  // characters, or everything.
  static qsizetype spokenPieceLength(const QString& text);
  // [hh:]mm:ss of an elapsed time.
  static QString callClockText(qint64 elapsedMs);

  AudioPlayer* ringtone() const { return ringtone_.get(); }

 private:
  struct Answer;
  void onRingtoneEnd();
  Task<> afterRingtone();
  void onAnswerText(const std::shared_ptr<Answer>& answer, const QString& piece);
  Task<> resolveStopped(std::shared_ptr<Answer> answer);
  void listenLater(int ms);
  ChatMessage* firstBubble() const;

  std::shared_ptr<AppLogic> app_;
  std::unique_ptr<AudioPlayer> ringtone_;
  bool ringtoneEnded_ = false;
  qint64 callStart_ = 0;
  Lifetime silenceTimer_;
  Lifetime callTimer_;
};
