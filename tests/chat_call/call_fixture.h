#pragma once
// A voice call over the in-process local back end: FakeClock (standing still while replies
// arrive in real time), recorded toasts, two stored answer models, a speech profile with key
// and region, and the scripted fakes of the speech, audio and screen channels.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/chat/azure_speech_channel.h"
#include "app/features/chat/call_ai_logic.h"
#include "app/media/media_source.h"
#include "app/shell/app_logic.h"
#include "tests/backend/chat_studio.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/chat_call/call_fakes.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace callfake {

inline const QString kSpeechKey = QStringLiteral("CallKey0123456789abcdef");

class CallFixture : public ::testing::Test {
 public:
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    hooks.install();
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
    AzureSpeechChannel::resetParameters();
    useSpeech(kSpeechKey, QStringLiteral("eastasia"));
    storeModels({QStringLiteral("m1"), QStringLiteral("m2")});
    prefs().setInt(QStringLiteral("CHAT_SETTING_STYLE"), 2);
    backend.on("/chatV2/send", [this](const localbackend::Request&) {
      return localbackend::ChatStudio::sendReply(script);
    });
  }
  void TearDown() override {
    if (registry().isRegistered<CallAILogic>()) registry().remove<CallAILogic>();
    logic.reset();
    AppLogic::ensureRegistered()->state.speechConfig = SpeechConfig();
    AzureSpeechChannel::resetParameters();
    setAssetsDirForTests(QString());
    testsupport::disconnectClient(backend);
    clock.reset();
  }

  static void useSpeech(const QString& key, const QString& region) {
    SpeechConfig c;
    c.text_to_speech_platform = QStringLiteral("azure");
    c.key = key;
    c.region = region;
    c.female_voice_name = QStringLiteral("zh-CN-XiaoxiaoNeural");
    c.male_voice_name = QStringLiteral("zh-CN-YunxiNeural");
    AppLogic::ensureRegistered()->state.speechConfig = c;
  }
  static void storeModels(const QStringList& ids) {
    QJsonArray list;
    for (int i = 0; i < ids.size(); ++i)
      list.append(QJsonObject{{QStringLiteral("model_id"), ids[i]}, {QStringLiteral("name"), ids[i]},
                              {QStringLiteral("sort"), i}});
    prefs().setText(QStringLiteral("CHAT_SETTING_MODEL"), QString::fromUtf8(QJsonDocument(list).toJson()));
  }

  // A call controller as its page registers it: ringing.
  std::shared_ptr<CallAILogic> ring() {
    logic = registry().put<CallAILogic>(std::make_shared<CallAILogic>());
    settle(50);
    return logic;
  }
  // A call past its ringtone and welcome, listening.
  std::shared_ptr<CallAILogic> talk() {
    ring();
    audio.ringOut();
    EXPECT_TRUE(settleUntil([&] { return !logic->state.ringing.get(); }));
    welcomedAt = clock->nowMs();
    // Both starts of listening: the welcome's end and the one 300 ms after it.
    settle(CallAILogic::kStepMs + 100);
    return logic;
  }

  // Closes the call and waits for its "/chat/clear" to be answered (a reply that lands in the
  // next test would stop that test's timers).
  void closeCall() {
    const size_t clears = backend.requestsTo("/chat/clear").size();
    waitFor(logic->closeCall());
    EXPECT_TRUE(testsupport::waitAnswered(backend, "/chat/clear", clears + 1));
  }

  void settle(int ms) {
    for (int t = 0; t < ms; t += Clock::kFrameMs) {
      clock->advance(Clock::kFrameMs);
      QCoreApplication::processEvents();
    }
  }
  // Real time for the network, frames on the fake clock (at most a second ahead), until `done`.
  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000) {
    return testsupport::settleInRealTime(*clock, done, limitMs);
  }
  // Waits in real time (the clock stands still) until `done` holds.
  bool waitUntil(const std::function<bool()>& done, int limitMs = 10000) { return pumpUntil(done, limitMs); }

  std::vector<QJsonObject> bodies(const std::string& path) const {
    std::vector<QJsonObject> out;
    for (const auto& r : backend.requestsTo(path)) out.push_back(r.bodyObject());
    return out;
  }
  QString topText() const {
    const auto& d = logic->state.dialogue.get();
    return d.isEmpty() || d.first()->msg_List.isEmpty() ? QString() : d.first()->msg_List.first().msg;
  }

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  HookRecorder hooks;
  Journal journal;
  FakeSpeech speech{journal};
  FakeAudio audio{journal};
  FakeScreen screen{journal};
  localbackend::ChatStudio::SendScript script{{"你好，", "我在。"}};
  std::shared_ptr<CallAILogic> logic;
  qint64 welcomedAt = 0;
};

}  // namespace callfake
