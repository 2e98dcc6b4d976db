/*
 * Drives the upload code against a small HTTP back end started inside the test. An upload has up
 * to three steps: a pre-sign call returns an address and a token, a PUT sends the bytes there, and
 * a safety check asks about the stored picture. The fixture points the app's settings at that back
 * end, and the tests then judge a step by its result, by what the server received or stored, and
 * by the captured log lines. Switchable server modes and replaced answers produce the failures,
 * and a fake clock stands in for long waits. The record and digest checks need no server.
 */
#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimeZone>

#include "app/backend/app_state_access.h"
#include "app/backend/backend_settings.h"
#include "app/backend/crypto.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/media/picked_image.h"
#include "app/media/picked_video.h"
#include "app/media/upload.h"
#include "app/state/app_state.h"
#include "tests/backend/local_backend.h"
#include "tests/media/media_test_support.h"

using localbackend::LocalBackend;
using localbackend::Reply;
using localbackend::Request;

namespace {

// The environment variable, the loaded settings, the state lookup and the shared DioApi instance
// belong to the whole process, so what SetUp changes there TearDown has to undo, or the next test
// would talk to a stopped server.
class Upload : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The port is known once the server runs, so starting comes before the address is put into the
    // environment.
    ASSERT_TRUE(backend.start()) << backend.lastError();
    backend.setTokenCheck(false);
    qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend.baseUrl()));
    // The settings read the environment when they are loaded; without this call the earlier
    // address would stay in use.
    reloadBackendSettings();
    ASSERT_TRUE(backendSettings().isComplete()) << backendSettings().error.toStdString();
    state = std::make_shared<AppState>();
    // Both values are stored encrypted in the settings and opened with the config key, so this has
    // to follow the reload. Tokens and request bodies are built from them.
    state->bodyKey = aesDecryptHex(backendSettings().bodyKeyEnc, backendSettings().configKey);
    state->signSalt = aesDecryptHex(backendSettings().signSaltEnc, backendSettings().configKey);
    // The lookup holds a shared pointer of its own, so the state lives until TearDown replaces the
    // lookup, even if the fixture's pointer were reset earlier.
    setAppStateLookup([s = state] { return s; });
    // This comes last in SetUp, when the new address and keys are in place.
    DioApi::instance(true);
  }
  void TearDown() override {
    backend.setUploadMode(LocalBackend::UploadMode::Accept);
    backend.stop();
    setAppStateLookup({});
    DioApi::instance(true);
    qunsetenv("TAVRIN_API_BASE");
    reloadBackendSettings();
    TempFolderTest::TearDown();
  }

  // Creates the parent folders as well, so a name such as "deep/folder/pic.png" works. The bytes
  // are flushed when the QFile goes out of scope, before the caller gets to use the returned path.
  LocalFile file(const QString& name, const QByteArray& bytes) {
    const QString path = tempPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return LocalFile::own(path);
  }
  // A function with a return value cannot use ASSERT, so a failed call is recorded and an empty
  // result handed back. The test goes on and fails in its own checks instead of reading an empty
  // optional.
  PreSignResult preSign(const QString& name, const QString& scene = "chat") {
    auto r = waitFor(fetchPreSign(PreSignParams(scene, "image"), tempPath(name)));
    EXPECT_TRUE(r) << "pre-sign of " << name.toStdString();
    return r.value_or(PreSignResult{});
  }
  // Cuts the "/cos/" prefix off the path of the submit address: "/cos/a/b.png" gives "a/b.png",
  // the key under which the back end stores the object.
  static std::string keyOf(const PreSignResult& r) {
    const QString path = QUrl(r.submit_url).path();
    return path.mid(int(qstrlen("/cos/"))).toStdString();
  }

  LocalBackend backend;
  std::shared_ptr<AppState> state;
};

TEST_F(Upload, PreSignPutAndSafetyCheckAgainstTheLocalBackEnd) {
  // Four bytes are put in front of 300,000, so the last progress report has to read 300,004 of
  // 300,004.
  const QByteArray bytes = QByteArray(300'000, 'p').prepend("\x89PNG");
  const LocalFile pic = file("deep/folder/pic.png", bytes);
  LogCapture logs;
  const PreSignParams params("chat", "image");
  const auto result = waitFor(fetchPreSign(params, pic.path()));
  ASSERT_TRUE(result);
  const auto sent = backend.lastRequest("/upload/preSign");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->bodyObject().value("filename"), "pic.png") << "the base name only";
  EXPECT_TRUE(sent->bodyObject().value("timestamp").isDouble());
  // The token as the peer computes it, from its own reading of the settings.
  const auto& cfg = backend.config();
  // The digest runs over prefix, scene, type, timestamp and salt joined without separators. The
  // timestamp comes from the same params object that was sent; a second object could carry a later
  // time and give another token.
  const QString expected = QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::fromStdString(cfg.uploadTokenPrefix) + "chatimage" +
                                   QByteArray::number(params.timestamp) + QByteArray::fromStdString(cfg.signSalt),
                               QCryptographicHash::Md5)
          .toHex());
  EXPECT_EQ(result->sign, expected);
  EXPECT_EQ(cfg.uploadTokenPrefix.size(), 6u);

  std::vector<std::pair<qint64, qint64>> progress;
  EXPECT_TRUE(waitFor(uploadFile(*result, pic, [&](qint64 s, qint64 t) { progress.emplace_back(s, t); })));
  const auto stored = backend.storedObject(keyOf(*result));
  ASSERT_TRUE(stored);
  EXPECT_EQ(QByteArray::fromStdString(stored->bytes), bytes);
  EXPECT_EQ(stored->contentType, "image/png");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(qint64(bytes.size()), qint64(bytes.size())));
  EXPECT_TRUE(logs.contains("DioApi 上传成功 "));

  EXPECT_TRUE(waitFor(checkImageSafety(PreSignParams("chat", "image"), result->submit_url)));
  EXPECT_EQ(backend.lastRequest("/upload/checkImageSafety")->bodyObject().value("image_url"), result->submit_url);

  const QString query = QUrl(result->upload_url).query();
  // A text contains the empty string, so an empty query would make the loop below fail on the
  // first line for the wrong reason.
  ASSERT_FALSE(query.isEmpty());
  for (const QString& line : logs.lines()) {
    EXPECT_FALSE(line.contains(query)) << "pre-signed address logged: " << line.toStdString();
    EXPECT_FALSE(line.contains(result->sign)) << "upload token logged: " << line.toStdString();
  }
}

// Covers answers of the store as well as bad input. An upload succeeds when the answer carries the
// matching ETag, so a wrong or missing one counts as a failure even though the bytes arrived.
TEST_F(Upload, EveryFailingAnswerIsFalse) {
  const LocalFile pic = file("f.jpg", QByteArray(5000, 'j'));
  struct Row {
    const char* name;
    LocalBackend::UploadMode mode;
    // Null where the row makes no claim about the log; it is tested before use, as contains()
    // could not take it.
    const char* logged;
  };
  const std::vector<Row> rows = {
      {"refused", LocalBackend::UploadMode::Refuse, "DioApi 上传失败 403"},
      {"connection dropped", LocalBackend::UploadMode::Drop, "DioApi 上传失败 "},
      {"wrong ETag", LocalBackend::UploadMode::WrongEtag, "DioApi etag "},
      {"no ETag", LocalBackend::UploadMode::NoEtag, nullptr},
  };
  for (const Row& row : rows) {
    // The pre-sign is fetched afresh for each row, before the failing mode is switched on.
    const PreSignResult r = preSign("f.jpg");
    backend.setUploadMode(row.mode);
    LogCapture logs;
    EXPECT_FALSE(waitFor(uploadFile(r, pic))) << row.name;
    if (row.logged) {
      EXPECT_TRUE(logs.contains(row.logged)) << row.name << "\n" << logs.lines().join("\n").toStdString();
    }
    EXPECT_FALSE(logs.contains("DioApi 上传成功")) << row.name;
    for (const QString& line : logs.lines())
      EXPECT_FALSE(line.contains("sign=")) << row.name << ": pre-signed address logged: " << line.toStdString();
  }
  // The mode stays until it is changed. Back in Accept, the cases below fail through their own
  // fault and not through the last row's.
  backend.setUploadMode(LocalBackend::UploadMode::Accept);

  PreSignResult forged = preSign("f.jpg");
  // It has the form of a token, 32 hex digits, so it is the comparison on the server that has to
  // refuse it.
  forged.sign = "0123456789abcdef0123456789abcdef";
  EXPECT_FALSE(waitFor(uploadFile(forged, pic))) << "the store checks the token";
  EXPECT_FALSE(waitFor(uploadFile(preSign("f.jpg"), LocalFile::own(tempPath("missing.jpg")))));

  const LocalFile odd = file("data.xyz123", "x");
  const PreSignResult r = preSign("data.xyz123");
  ASSERT_TRUE(waitFor(uploadFile(r, odd)));
  EXPECT_EQ(backend.storedObject(keyOf(r))->contentType, "application/octet-stream");
}

// The limit is measured in silence, not in total time. All bytes are sent first, the server then
// gives no answer, and the fake clock is moved to one millisecond before the limit and then onto
// it.
TEST_F(Upload, StalledUploadTimesOutAfterThirtySilentSeconds) {
  const LocalFile pic = file("s.jpg", QByteArray(100'000, 's'));
  const PreSignResult r = preSign("s.jpg");
  backend.setUploadMode(LocalBackend::UploadMode::Stall);
  FakeClock clock;
  LogCapture logs;
  qint64 sent = 0;
  Task<bool> upload = uploadFile(r, pic, [&](qint64 s, qint64) { sent = s; });
  // The last reported bytes restart the silent period, so the clock may be moved only after all
  // 100,000 have been seen.
  ASSERT_TRUE(pumpUntil([&] { return sent == 100'000; }));
  pumpFor(50);
  clock.advance(kUploadStallTimeoutMs - 1);
  // The event loop has to run after the clock moved, or a timer that fires too early would go
  // unnoticed by the next check.
  pumpFor(50);
  EXPECT_FALSE(upload.isDone()) << "bytes moved less than 30 s ago";
  clock.advance(1);
  EXPECT_FALSE(waitFor(upload));
  EXPECT_TRUE(logs.contains("DioApi 上传失败 no bytes moved for 30 s"));
}

TEST_F(Upload, PreSignAndSafetyAnswersThatFail) {
  const LocalFile pic = file("p.jpg", "j");
  struct Row {
    const char* name;
    Reply reply;
    // A refusal by the back end and a missing or empty upload_url end without this log line. A
    // field of the wrong type or an address that is not on the web writes it.
    bool logged;
  };
  const std::vector<Row> rows = {
      {"failure code", Reply::failure(10003, "参数错误"), false},
      {"no upload_url", Reply::ok(QJsonObject{{"submit_url", "http://x/a"}}), false},
      {"empty upload_url", Reply::ok(QJsonObject{{"upload_url", ""}, {"submit_url", "http://x/a"}}), false},
      {"submit_url not a text",
       Reply::ok(QJsonObject{{"upload_url", "http://127.0.0.1:1/cos/a"}, {"submit_url", 5}}), true},
      {"upload_url a local file",
       Reply::ok(QJsonObject{{"upload_url", QUrl::fromLocalFile(pic.path()).toString()}, {"submit_url", "http://x/a"}}),
       true},
  };
  for (const Row& row : rows) {
    // A new answer under the same path takes the place of the one from the row before.
    backend.on("/upload/preSign", [&](const Request&) { return row.reply; });
    LogCapture logs;
    EXPECT_FALSE(waitFor(fetchPreSign(PreSignParams("chat", "image"), pic.path()))) << row.name;
    EXPECT_EQ(logs.contains("获取预签名地址错误 "), row.logged) << row.name;
  }
  // The back end's own answer is needed again, since the next step starts from a real pre-sign and
  // changes just its upload address.
  backend.off("/upload/preSign");
  // Nor does a pre-sign made by hand put a file anywhere but on the web.
  const LocalFile victim = file("victim.txt", "keep");
  PreSignResult local = preSign("p.jpg");
  local.upload_url = QUrl::fromLocalFile(victim.path()).toString();
  EXPECT_FALSE(waitFor(uploadFile(local, pic)));
  QFile unchanged(victim.path());
  // The result alone would not show whether the file had been overwritten before the upload
  // failed, so its content is read back.
  ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
  EXPECT_EQ(unchanged.readAll(), "keep");

  // The picture passes for the number 1 alone. The text "1" is refused like 0 and like a failed
  // call, so an unclear answer counts as unsafe.
  const std::vector<std::pair<const char*, Reply>> safety = {
      {"result 1", Reply::ok(QJsonObject{{"result", 1}})},
      {"result \"1\"", Reply::ok(QJsonObject{{"result", "1"}})},
      {"result 0", Reply::ok(QJsonObject{{"result", 0}})},
      {"failure", Reply::failure(10003, "bad")},
  };
  for (const auto& [name, answer] : safety) {
    const Reply reply = answer;  // clang 14 captures no structured binding in a lambda
    backend.on("/upload/checkImageSafety", [reply](const Request&) { return reply; });
    EXPECT_EQ(waitFor(checkImageSafety(PreSignParams("chat", "image"), "http://x/a.png")),
              std::string(name) == "result 1")
        << name;
  }
}

TEST_F(Upload, TokenFollowsTheTimestamp) {
  // The params take their time when they are constructed, so the clock must be in place before the
  // first object. One millisecond between the two is enough for a different token.
  FakeClock clock;
  const PreSignParams a("tweet", "image");
  clock.advance(1);
  const PreSignParams b = newTweetImageUpload();
  EXPECT_EQ(b.scene, "tweet");
  EXPECT_EQ(b.type, "image");
  EXPECT_EQ(b.timestamp, a.timestamp + 1);
  EXPECT_NE(uploadToken(a), uploadToken(b));
  EXPECT_EQ(uploadToken(a).size(), 32);
  // The lookup returns this same state object, so the missing salt takes effect at once.
  state->signSalt.reset();
  EXPECT_TRUE(uploadToken(a).isEmpty()) << "no token before the salt is built";
}

// Walks the picture flow through its three steps and breaks one at a time. Whole message lists are
// compared, so a second message, or one left by an earlier step, would fail the test too.
TEST_F(Upload, TalkingHeadPictureFlowShowsItsMessages) {
  const LocalFile pic = file("face.jpg", QByteArray(2000, 'f'));
  const auto ok = waitFor(uploadOralImage(pic));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->startsWith(QString::fromStdString(backend.baseUrl()) + "cos/lips_video/image/"));
  EXPECT_TRUE(overlays.toasts.isEmpty());

  backend.on("/upload/preSign", [](const Request&) { return Reply::failure(10003, "x"); });
  EXPECT_FALSE(waitFor(uploadOralImage(pic)));
  EXPECT_TRUE(overlays.toasts.isEmpty() && overlays.warnings.isEmpty()) << "a failed pre-sign shows nothing";
  backend.off("/upload/preSign");

  backend.setUploadMode(LocalBackend::UploadMode::Refuse);
  EXPECT_FALSE(waitFor(uploadOralImage(pic)));
  EXPECT_EQ(overlays.toasts, QStringList{tr_("aivideo_oral_create_image_upload_error")});
  backend.setUploadMode(LocalBackend::UploadMode::Accept);

  backend.on("/upload/checkImageSafety", [](const Request&) { return Reply::ok(QJsonObject{{"result", 0}}); });
  EXPECT_FALSE(waitFor(uploadOralImage(pic)));
  EXPECT_EQ(overlays.warnings, QStringList{tr_("chat_image_unsafe")});

  // The toast of the refused upload is still in the list and would spoil the comparison below.
  overlays.toasts.clear();
  backend.setUploadMode(LocalBackend::UploadMode::NoEtag);
  EXPECT_FALSE(waitFor(uploadOralVideo(file("v.mp4", "v"))));
  EXPECT_EQ(overlays.toasts, QStringList{tr_("aivideo_oral_create_video_upload_error")});
}

TEST(UploadRecords, JsonFormsDigestAndCompactTime) {
  PickedVideo v;
  v.cover = "http://c/1.jpg";
  v.video = "http://v/1.mp4";
  v.video_width = 720;
  v.video_height = 1280;
  v.path = "/tmp/a.mp4";
  v.duration = std::chrono::microseconds(12'500'000);
  v.downloading = true;
  const QJsonObject json = v.toJson();
  // The downloading flag is not among the seven keys, which is why the record read back has it
  // unset.
  EXPECT_EQ(json.keys().size(), 7);
  // The duration is stored in microseconds, so 12.5 s is written as 12,500,000.
  EXPECT_EQ(json.value("duration").toInteger(), 12'500'000);
  PickedVideo back = PickedVideo::fromJson(json);
  EXPECT_FALSE(back.downloading) << "not stored";
  // Levels the one field that is not stored, so the comparison covers the remaining ones.
  back.downloading = true;
  EXPECT_EQ(back, v);
  // Fractions are cut off and not rounded: 3.9 becomes 3. A null duration reads as no duration,
  // and an unset one is written as null with its key kept.
  const PickedVideo empty = PickedVideo::fromJson(QJsonObject{{"video_width", 3.9}, {"duration", QJsonValue()}});
  EXPECT_EQ(empty.video_width, 3);
  EXPECT_FALSE(empty.duration);
  EXPECT_TRUE(PickedVideo().toJson().value("duration").isNull());

  const PickedImage img = PickedImage::fromJson(QJsonObject{{"image", "u"}, {"image_width", 10.7}, {"path", QJsonValue()}});
  EXPECT_EQ(img.image_width, 10);
  EXPECT_EQ(img.path, "");
  // QJsonObject returns its keys sorted, so the list is alphabetical whatever order toJson()
  // inserts them in.
  EXPECT_EQ(img.toJson().keys(), (QStringList{"image", "image_height", "image_width", "path"}));

  QTemporaryDir dir;
  QFile f(dir.filePath("x"));
  f.open(QIODevice::WriteOnly);
  f.write("hello");
  f.close();
  EXPECT_EQ(fileMd5(f.fileName()), "5d41402abc4b2a76b9719d911017c592");
  // A file that cannot be opened gives an empty text, which no real digest equals.
  EXPECT_EQ(fileMd5(dir.filePath("missing")), "");

  FakeClock clock;
  // The time is built as local time. The result has year, month, day, hour and minute with leading
  // zeros, and drops the 42 seconds.
  clock.setWallMs(QDateTime(QDate(2027, 2, 3), QTime(9, 5, 42)).toMSecsSinceEpoch());
  EXPECT_EQ(formatNowCompact(), "202702030905");
}

}  // namespace

namespace {

// The PUTs that reached `backend`.
size_t putsTo(const LocalBackend& backend) {
  size_t n = 0;
  // The comparison yields 0 or 1, which is added up. PUTs to any path count, so a repeat to
  // another address would be noticed as well.
  for (const Request& r : backend.requests()) n += r.method == "PUT";
  return n;
}

}  // namespace

// An upload goes once and only to the pre-signed address: a redirect ends it as a failed
// upload, and neither the picture nor its upload token reaches the address it named.
TEST_F(Upload, ARedirectOrADroppedConnectionEndsTheUploadAfterOnePut) {
  // A second server records whatever a followed redirect would send to it, which the first server
  // could not see.
  LocalBackend elsewhere;
  ASSERT_TRUE(elsewhere.start()) << elsewhere.lastError();
  const LocalFile pic = file("moved.jpg", QByteArray(40'000, 'm'));
  // HTTP has 307 and 308 repeat the same method and body at the new address, while clients often
  // turn a 302 into a GET. The check on the second server catches both.
  for (int status : {307, 302, 308}) {
    SCOPED_TRACE(status);
    backend.clearRequests();
    const PreSignResult r = preSign("moved.jpg");
    const std::string path = "/cos/" + keyOf(r);
    // The key is the same on both servers, so the new address looks like a proper place for the
    // object.
    const std::string target = elsewhere.baseUrl() + "cos/" + keyOf(r);
    backend.on(path, [status, target](const Request&) {
      Reply moved = Reply::raw("", "text/plain", status);
      moved.headers = {{"Location", target}};
      return moved;
    });
    LogCapture logs;
    EXPECT_FALSE(waitFor(uploadFile(r, pic)));
    EXPECT_TRUE(logs.contains(QStringLiteral("DioApi 上传失败 %1 a redirect is not followed").arg(status)))
        << logs.lines().join("\n").toStdString();
    EXPECT_EQ(putsTo(backend), 1u);
    EXPECT_TRUE(elsewhere.requests().empty()) << "the upload followed the redirect";
    backend.off(path);
  }

  backend.clearRequests();
  backend.setUploadMode(LocalBackend::UploadMode::Drop);
  EXPECT_FALSE(waitFor(uploadFile(preSign("moved.jpg"), pic)));
  // The result is ignored because this wait is meant to run out: it gives a second PUT 300 ms to
  // appear.
  pumpUntil([&] { return putsTo(backend) > 1; }, 300);  // a repeat would go out at once
  EXPECT_EQ(putsTo(backend), 1u) << "the upload was sent again after the connection closed";
}
