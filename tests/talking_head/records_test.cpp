/*
 * Checks how the talking-head records are read from and written to JSON, and how an audio is
 * looked up by its id. The parsing tests run tables of JSON text, each with its own check. The
 * lookup tests connect the client to a local server, wait for the asynchronous call to end, and
 * compare both the returned record and the toasts the user would have seen. Their fixture chooses
 * the server's answer by the id in the request, so an id stands for a kind of outcome.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtWidgets/QLabel>
#include <functional>
#include <memory>

#include "app/core/json.h"
#include "app/core/overlay_host.h"
#include "app/features/talking_head/audio_info.h"
#include "app/state/talking_head_records.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace {

// Malformed text and anything other than an object give an empty object, so a typing error in a
// case reads like a record with no keys.
QJsonObject parsed(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TEST(TalkingHeadRecords, ParsedFromJson) {
  struct Case {
    const char* name;
    const char* json;
    // The check parses the record itself, so cases that expect an exception fit in the same table
    // as those that compare values.
    std::function<void(const QJsonObject&)> check;
  };
  const Case cases[] = {
      {"status 3.0 is 3", R"({"status": 3.0})", [](const QJsonObject& o) { EXPECT_EQ(DubbingAudio::fromJson(o).status, 3); }},
      {"a real status is cut toward zero", R"({"status": -2.7})",
       [](const QJsonObject& o) { EXPECT_EQ(DubbingAudio::fromJson(o).status, -2); }},
      {"no status is 0, texts empty", R"({"audio_name": null})",
       [](const QJsonObject& o) {
         const DubbingAudio a = DubbingAudio::fromJson(o);
         EXPECT_EQ(a.status, 0);
         // A null text counts as a missing one: the result equals a default record.
         EXPECT_EQ(a, DubbingAudio());
       }},
      {"a number under audio_duration fails", R"({"audio_duration": 12})",
       [](const QJsonObject& o) { EXPECT_THROW(DubbingAudio::fromJson(o), JsonTypeError); }},
      {"an audio reads back as it was written", R"({"audio_id": "a1", "type": "recording", "status": 2,
         "audio_name": "n", "audio_url": "https://x/a.wav", "audio_path": "/tmp/a.wav", "voice_avatar": "https://x/v.png",
         "audio_duration": "12", "create_time": "2026-01-02 03:04:05", "error": "e"})",
       [](const QJsonObject& o) {
         const DubbingAudio a = DubbingAudio::fromJson(o);
         EXPECT_EQ(a.toJson(), o);
         // Pins the record at ten keys, so a field dropped from both the text above and toJson()
         // does not pass unnoticed.
         EXPECT_EQ(a.toJson().size(), 10);
       }},
      {"the picture submission never writes audio_title",
       R"({"image_url": "u", "image_size": "3,4", "audio_url": "au", "audio_id": "ai", "type": "lips_image", "audio_title": "t"})",
       [](const QJsonObject& o) {
         const OralImageSubmit s = OralImageSubmit::fromJson(o);
         EXPECT_EQ(s.audio_title, "t");
         const QJsonObject back = s.toJson();
         // The title is read but not written back: six keys go in and five come out.
         EXPECT_FALSE(back.contains("audio_title"));
         EXPECT_EQ(back.size(), 5);
         EXPECT_EQ(back.value("image_size").toString(), "3,4");
       }},
      {"the video submission never writes audio_title",
       R"({"video_url": "u", "video_size": "3,4", "video_duration": "9", "audio_url": "au", "audio_id": "ai",
          "type": "lips_video", "audio_title": "t"})",
       [](const QJsonObject& o) {
         const OralVideoSubmit s = OralVideoSubmit::fromJson(o);
         EXPECT_EQ(s.audio_title, "t");
         const QJsonObject back = s.toJson();
         EXPECT_FALSE(back.contains("audio_title"));
         // Seven keys go in; six come out, without the title.
         EXPECT_EQ(back.size(), 6);
         EXPECT_EQ(back.value("video_duration").toString(), "9");
       }},
      {"a voice with its eight texts", R"({"voice_id": "v", "voice_speed": "1.0"})",
       [](const QJsonObject& o) {
         const VoiceInfo v = VoiceInfo::fromJson(o);
         EXPECT_EQ(v.voice_id, "v");
         // Only two texts were given, so the other six are written although they were missing from
         // the input.
         EXPECT_EQ(v.toJson().size(), 8);
       }},
      {"a voice speed given as a number fails", R"({"voice_speed": 1.0})",
       [](const QJsonObject& o) { EXPECT_THROW(VoiceInfo::fromJson(o), JsonTypeError); }},
      {"a sample text", R"({"id": "", "text": "请朗读"})",
       [](const QJsonObject& o) { EXPECT_EQ(SampleText::fromJson(o), (SampleText{"", "请朗读"})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(parsed(c.json));
  }
  // The type compares by its exact text, and upper case makes it a different one.
  EXPECT_TRUE(DubbingType(QStringLiteral("clone")) == DubbingType::clone);
  EXPECT_FALSE(DubbingType(QStringLiteral("Clone")) == DubbingType::clone);
  EXPECT_FALSE(TaskResult().message.has_value());
  EXPECT_TRUE(TaskResult().status == TaskStatus::running);
}

// Each key of an audio holding a value of the wrong type makes the whole record unreadable.
TEST(TalkingHeadRecords, AudioKeysOfAWrongTypeFail) {
  // The nine text keys; `status`, the one number, has its own loop below.
  const char* const texts[] = {"audio_id",     "type",           "audio_name",  "audio_url", "audio_path",
                               "voice_avatar", "audio_duration", "create_time", "error"};
  for (const char* key : texts) {
    // Null is left out of the wrong values because it reads as an empty text.
    for (const QJsonValue wrong : {QJsonValue(7), QJsonValue(true), QJsonValue(QJsonArray{}), QJsonValue(QJsonObject{})}) {
      // A JSON document holds an array or an object at its top, hence the wrapping: the trace for
      // a 7 under audio_id reads `audio_id [7]`.
      SCOPED_TRACE(std::string(key) + " " + QJsonDocument(QJsonArray{wrong}).toJson(QJsonDocument::Compact).toStdString());
      EXPECT_THROW(DubbingAudio::fromJson(QJsonObject{{key, wrong}}), JsonTypeError);
    }
  }
  // A number is right here, so the text "2" takes its place among the wrong values: digits in a
  // text are not converted.
  for (const QJsonValue wrong : {QJsonValue("2"), QJsonValue(true), QJsonValue(QJsonArray{}), QJsonValue(QJsonObject{})}) {
    SCOPED_TRACE("status");
    EXPECT_THROW(DubbingAudio::fromJson(QJsonObject{{"status", wrong}}), JsonTypeError);
  }
}

// Holds what a lookup needs: a connected client without login, and a window with an overlay host,
// where the toast look notes each text in `toasts` before building its label.
class AudioInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    OverlayHost::install(window.get());
    OverlayLook look;
    look.toast = [this](const QString& text) -> QWidget* {
      toasts << text;
      return new QLabel(text);
    };
    setOverlayLook(look);
    // Ids not named in this handler, such as "nope", fall through to the last reply, a failure
    // with its own message.
    backend.on(kPath, [](const localbackend::Request& r) {
      const QString id = r.bodyObject().value("audio_id").toString();
      if (id == "a1")
        return localbackend::Reply::ok(QJsonObject{
            {"audio", QJsonObject{{"audio_id", "a1"}, {"audio_name", "我的录音"}, {"status", 2.0}, {"audio_duration", "12"}}}});
      // The duration is a number where a text is required, so the reply succeeds but its record
      // cannot be read.
      if (id == "bad") return localbackend::Reply::ok(QJsonObject{{"audio", QJsonObject{{"audio_duration", 12}}}});
      if (id == "refuse") return localbackend::Reply::failure(10010, "无权查看该音频");
      if (id == "drop") {
        localbackend::Reply dropped = localbackend::Reply::ok();
        // The connection ends before a reply is sent, so the client has neither a result nor a
        // server message.
        dropped.drop = localbackend::Reply::Drop::BeforeReply;
        return dropped;
      }
      return localbackend::Reply::failure(12002, "音频不存在");
    });
  }
  void TearDown() override {
    // The toast look refers to this fixture, so it is replaced before the window and the client
    // go.
    setOverlayLook({});
    window.reset();
    testsupport::disconnectClient(backend);
  }
  static constexpr const char* kPath = "/tweetLipsVideo/getAudioInfo";
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  QStringList toasts;
};

TEST_F(AudioInfoTest, LooksUpAnAudioById) {
  struct Case {
    const char* id;
    bool found;
    const char* toast;  // "" for none
  };
  const Case cases[] = {
      {"a1", true, ""},
      {"nope", false, "音频不存在"},
      {"refuse", false, "无权查看该音频"},
      {"bad", false, ""},   // an unreadable audio is logged, not shown
      {"drop", false, ""},  // the connection went: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The list belongs to the fixture and would carry one case's toast into the next.
    toasts.clear();
    const std::optional<DubbingAudio> audio = waitFor(fetchAudioInfo(QString::fromLatin1(c.id)), 20000);
    EXPECT_EQ(audio.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(audio->audio_name, "我的录音");
      EXPECT_EQ(audio->status, 2);
    }
    // No toast joins to the empty text of the quiet cases, and a second toast would add a bar and
    // fail the comparison.
    EXPECT_EQ(toasts.join("|"), QString::fromUtf8(c.toast));
  }
}

TEST_F(AudioInfoTest, AnEmptyIdSendsNothing) {
  const std::optional<DubbingAudio> audio = waitFor(fetchAudioInfo(QString()));
  EXPECT_FALSE(audio);
  // Counting the answered requests shows that the empty id was stopped on the client's side, not
  // refused by the server.
  EXPECT_EQ(testsupport::answeredCount(backend, kPath), 0u);
  EXPECT_TRUE(toasts.isEmpty());
}

}  // namespace

namespace {

// The standalone server's canned audio: any id gives it, its address on the server.
TEST(AudioInfoCanned, AnswersTheCannedRecording) {
  // No handler is set on this server, so the reply is the one it brings along for that request.
  localbackend::LocalBackend backend;
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  const std::optional<DubbingAudio> audio = waitFor(fetchAudioInfo(QStringLiteral("any")), 20000);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->audio_id, "au1");
  EXPECT_EQ(audio->audio_duration, "12");
  // The port is not known beforehand, so the address is checked by its beginning and its end.
  EXPECT_TRUE(audio->audio_url.startsWith("http://127.0.0.1:"));
  EXPECT_TRUE(audio->audio_url.endsWith("/made/work.m4a"));
  testsupport::disconnectClient(backend);
}

}  // namespace
