// The video and audio player plugins over their channels, on small media that ffmpeg makes
// from lavfi sources. The players are muted, and GStreamer plays without a sound device.

#include <gtest/gtest.h>

#include "tests/support/pump.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <functional>

#include "audioplayers/audio_players_plugin.h"
#include "plugin_test_support.h"
#include "tavrin/texture_registry.h"
#include "video_player/video_player_plugin.h"

using namespace tavrin::plugins;
using plugin_test::call;
using tavrin::ChannelRegistry;
using tavrin::EventMessage;

namespace {

bool ffmpeg(const QStringList& args) {
  // -y lets ffmpeg overwrite without asking, as a question would hang the test. A program that
  // can't be started, takes over 30 s or ends with a non-zero code all give false.
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

// Media made once for the whole suite.
struct Media {
  // Deletes the folder with its files when the Media object goes, so both paths are good only
  // during its lifetime.
  QTemporaryDir dir;
  QString video;  // 2 s, 160 x 90, with a tone
  QString wav;    // 1 s tone
  Media() {
    video = dir.filePath("clip.mp4");
    wav = dir.filePath("tone.wav");
    // The tone is made only if the clip succeeded. Either failure clears video, and that empty
    // path is the one sign of failure that SetUp looks at.
    const bool made =
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=2", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", video}) &&
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", wav});
    if (!made) video.clear();
  }
};
Media& media() {
  // Built on the first call and kept until the program ends, so ffmpeg runs once however many
  // tests ask.
  static Media m;
  return m;
}

// Everything one listener was sent.
struct Events {
  QList<QVariantMap> data;
  QStringList errors;
  bool ended = false;
  ChannelRegistry::ListenId id = 0;

  Events(const QString& channel, const QVariantMap& args) {
    // The callback holds this object's address, so an Events must stay where it was made. The
    // destructor cancels the listening, or a later event would write into a dead object.
    id = ChannelRegistry::instance().listen(channel, args, [this](const EventMessage& m) {
      if (m.kind == EventMessage::Data) data << m.value.toMap();
      else if (m.kind == EventMessage::Error) errors << m.errorCode + ": " + m.errorMessage;
      else ended = true;
    });
  }
  ~Events() { ChannelRegistry::instance().cancel(id); }
  // Keeps the order of arrival, so first() is the oldest and last() the newest event of that name.
  // Both need at least one match.
  QList<QVariantMap> named(const QString& name) const {
    QList<QVariantMap> out;
    for (const QVariantMap& m : data)
      if (m.value("event").toString() == name) out << m;
    return out;
  }
  bool has(const QString& name) const { return !named(name).isEmpty(); }
  QStringList names() const {
    QStringList out;
    for (const QVariantMap& m : data) out << m.value("event").toString();
    return out;
  }
};

// A one-file web server on loopback that answers only requests with the expected referer.
class RefererServer : public QTcpServer {
 public:
  RefererServer(QByteArray body, QByteArray referer) : body_(std::move(body)), referer_(std::move(referer)) {
    connect(this, &QTcpServer::newConnection, this, [this] {
      // One signal may stand for several waiting connections, so they are taken until none is
      // left.
      while (QTcpSocket* s = nextPendingConnection()) {
        // The socket is also the context object, so this connection ends together with it.
        connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    // No port is given, so the system picks a free one; url() reads it back through serverPort().
    listen(QHostAddress::LocalHost);
  }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path);
  }
  // Counts requests whose header came in completely. The cache test uses it to tell a download
  // from a cached play.
  int requests = 0;
  QByteArrayList referers;

 private:
  void serve(QTcpSocket* s) {
    // A header can arrive in several pieces, so they are gathered per socket until the blank line
    // that ends it. Until then nothing is counted or answered.
    QByteArray& buf = pending_[s];
    buf += s->readAll();
    if (!buf.contains("\r\n\r\n")) return;
    ++requests;
    QByteArray seen;
    // "referer:" has 8 characters, hence mid(8). Splitting at the line feed leaves a carriage
    // return on each line, which trimmed() takes off.
    for (const QByteArray& line : buf.split('\n'))
      if (line.toLower().startsWith("referer:")) seen = line.mid(8).trimmed();
    referers << seen;
    // The buffer reference is dead after this line. Removing the entry also keeps a later socket
    // at the same address from inheriting old bytes.
    pending_.remove(s);
    if (seen != referer_) {
      s->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
      s->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body_.size()) + "\r\n\r\n");
      s->write(body_);
    }
    // Qt sends what is still waiting to be written before it closes, so the body isn't cut short.
    s->disconnectFromHost();
  }
  QByteArray body_;
  QByteArray referer_;
  QHash<QTcpSocket*, QByteArray> pending_;
};

class PlayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine without a usable ffmpeg
    // reports skipped tests and not failed ones.
    if (media().video.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the test media";
  }
};

// ---- video player

class VideoPlayerTest : public PlayersTest {
 protected:
  // A member of the fixture, so every test has a fresh plugin. The Events objects are locals of
  // the test body and stop listening before the plugin is destroyed.
  VideoPlayerPlugin plugin{tavrin::TextureRegistry::instance(), VideoPlayerOptions{true}};

  qint64 create(const QVariantMap& args) {
    auto r = call("video_player", "create", args);
    EXPECT_TRUE(r && r->ok) << (r ? r->errorCode.toStdString() : "no answer");
    // 0 stands for a failed creation, which the expectation above has already reported.
    return r && r->ok ? r->value.toMap().value("textureId").toLongLong() : 0;
  }
  // Adds the texture id to the other arguments; calls and event listeners name their player in
  // this same form.
  static QVariantMap id(qint64 textureId, QVariantMap more = {}) {
    more.insert("textureId", textureId);
    return more;
  }
};

TEST_F(VideoPlayerTest, FilePlaysToItsEndThroughTheTextureRegistry) {
  const qint64 tid = create({{"path", media().video}});
  ASSERT_GT(tid, 0);
  Events events("video_player/events", id(tid));
  ASSERT_TRUE(pumpUntil([&] { return events.has("initialized"); })) << events.errors.join("; ").toStdString();
  const QVariantMap init = events.named("initialized").first();
  // The container's length may differ slightly from the requested 2 s, so 1900 to 2100 ms is
  // accepted.
  EXPECT_NEAR(init.value("duration").toLongLong(), 2000, 100);
  EXPECT_EQ(init.value("width").toInt(), 160);
  EXPECT_EQ(init.value("height").toInt(), 90);
  EXPECT_EQ(tavrin::TextureRegistry::instance().latestFrame(tid).size(), QSize(160, 90))
      << "the first frame is shown before playing";
  EXPECT_FALSE(events.named("isPlayingStateUpdate").last().value("isPlaying").toBool())
      << "ready means resting on the start";

  ASSERT_TRUE(call("video_player", "play", id(tid))->ok);
  ASSERT_TRUE(pumpUntil([&] { return events.has("completed"); }, 6000));
  QList<qint64> positions;
  for (const QVariantMap& m : events.named("position")) positions << m.value("position").toLongLong();
  // Several positions are needed for the order check to mean something; a list of one is sorted by
  // definition.
  ASSERT_GE(positions.size(), 3);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_NEAR(positions.last(), 2000, 100);
  EXPECT_FALSE(events.named("isPlayingStateUpdate").last().value("isPlaying").toBool());
  EXPECT_TRUE(events.errors.isEmpty());
}

TEST_F(VideoPlayerTest, SeekLoopAndSeveralPlayersAtOnce) {
  const qint64 a = create({{"uri", QUrl::fromLocalFile(media().video).toString()}});
  const qint64 b = create({{"path", media().video}});
  ASSERT_NE(a, b);
  Events ea("video_player/events", id(a));
  Events eb("video_player/events", id(b));
  ASSERT_TRUE(pumpUntil([&] { return ea.has("initialized") && eb.has("initialized"); }));
  EXPECT_EQ(plugin.playerCount(), 2);

  ASSERT_TRUE(call("video_player", "seekTo", id(a, {{"position", 1500}}))->ok);
  // Bounds a crowded machine meets: each wait ends as soon as its condition holds.
  pumpUntil([&] { return call("video_player", "position", id(a))->value.toLongLong() >= 1400; }, 20000);
  EXPECT_NEAR(call("video_player", "position", id(a))->value.toLongLong(), 1500, 100);

  call("video_player", "setLooping", id(a, {{"looping", true}}));
  // At double speed the 500 ms left take about 250 ms and a whole pass about 1 s. So a wraps after
  // roughly 0.25 s and 1.25 s, both within the 2 s that b plays.
  call("video_player", "setPlaybackSpeed", id(a, {{"speed", 2.0}}));
  call("video_player", "play", id(a));
  call("video_player", "play", id(b));
  // b ends after 2 s; a, looping from 1.5 s at double speed, has wrapped round by then.
  ASSERT_TRUE(pumpUntil([&] { return eb.has("completed"); }, 30000));
  // A looping player goes round without reporting completion.
  EXPECT_FALSE(ea.has("completed"));
  // Its loop may pass through a stop and start again: it plays on once that is over.
  EXPECT_TRUE(pumpUntil([&] {
    const auto states = ea.named("isPlayingStateUpdate");
    return !states.isEmpty() && states.last().value("isPlaying").toBool();
  }, 10000)) << "a, looping, plays on";
  QList<qint64> pa;
  for (const QVariantMap& m : ea.named("position")) pa << m.value("position").toLongLong();
  // Positions out of order mean that at least one is lower than the one before it, as when 1900 is
  // followed by 100.
  EXPECT_FALSE(std::is_sorted(pa.begin(), pa.end())) << "looping goes back to the start";

  // Disposing of a must release its texture, end its event stream and make its id unknown, and
  // must leave b untouched.
  ASSERT_TRUE(call("video_player", "dispose", id(a))->ok);
  EXPECT_FALSE(tavrin::TextureRegistry::instance().isRegistered(a));
  EXPECT_TRUE(tavrin::TextureRegistry::instance().isRegistered(b));
  EXPECT_TRUE(ea.ended);
  EXPECT_EQ(call("video_player", "play", id(a))->errorCode, "unknown_player");
  EXPECT_EQ(plugin.playerCount(), 1);
}

TEST_F(VideoPlayerTest, BadSourcesFail) {
  struct Row {
    const char* name;
    QVariantMap args;
  };
  // These sources are refused in the answer to create itself, before there is a player to listen
  // to.
  const std::vector<Row> refused = {
      {"no source", {}},
      {"other scheme", {{"uri", "ftp://127.0.0.1/a.mp4"}}},
      {"asset leaving the folder", {{"asset", "assets/../secret.mp4"}}},
  };
  for (const Row& row : refused) {
    auto r = call("video_player", "create", row.args);
    ASSERT_TRUE(r) << row.name;
    EXPECT_EQ(r->errorCode, "bad_source") << row.name;
  }
  // A missing file is different: create succeeds, and the failure arrives later as an error on the
  // player's event stream.
  const qint64 tid = create({{"path", media().dir.filePath("missing.mp4")}});
  Events events("video_player/events", id(tid));
  ASSERT_TRUE(pumpUntil([&] { return !events.errors.isEmpty(); }));
  EXPECT_TRUE(events.errors.first().startsWith("VideoError"));
  EXPECT_FALSE(events.has("initialized"));

  // The error names its kind, so a missing file is told from one that cannot be decoded.
  EXPECT_TRUE(events.errors.first().startsWith("VideoError.resource")) << events.errors.first().toStdString();
}

TEST_F(VideoPlayerTest, AssetPathsStayInsideTheFolder) {
  QTemporaryDir assets;
  QDir(assets.path()).mkpath("media");
  // The temporary folder may be reached through a symbolic link, so the expected paths start from
  // the resolved folder.
  const QString root = QFileInfo(assets.path()).canonicalFilePath();
  // The leading "assets/" is optional and both forms give the same path. The file needn't exist;
  // just the media folder was made.
  EXPECT_EQ(videoAssetPath("assets/media/a.mp4", assets.path()), root + "/media/a.mp4");
  EXPECT_EQ(videoAssetPath("media/a.mp4", assets.path()), root + "/media/a.mp4");
  // A path that climbs out of the folder, an absolute path and one that names no file each give no
  // result.
  EXPECT_EQ(videoAssetPath("assets/../a.mp4", assets.path()), std::nullopt);
  EXPECT_EQ(videoAssetPath("/etc/passwd", assets.path()), std::nullopt);
  EXPECT_EQ(videoAssetPath("assets/", assets.path()), std::nullopt);
}

TEST_F(VideoPlayerTest, HeadersDownloadIntoTheCacheOnce) {
  QFile f(media().video);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  RefererServer server(f.readAll(), "https://www.example.com/");
  QTemporaryDir cache;
  const QString uri = server.url("v/clip.mp4?sign=abc");
  const QVariantMap args{{"uri", uri},
                         {"httpHeaders", QVariantMap{{"Referer", "https://www.example.com/"}}},
                         {"cacheDir", cache.path()}};

  const qint64 first = create(args);
  Events events("video_player/events", id(first));
  // Ends on an error too, so a failed download shows its message at once instead of running into
  // the time limit.
  ASSERT_TRUE(pumpUntil([&] { return events.has("initialized") || !events.errors.isEmpty(); }));
  ASSERT_TRUE(events.errors.isEmpty()) << events.errors.join("; ").toStdString();
  EXPECT_EQ(events.names().mid(0, 2), (QStringList{"bufferingStart", "bufferingEnd"}));
  EXPECT_EQ(server.referers, QByteArrayList{"https://www.example.com/"});
  // The cache file's name is derived from the address, which is how the second player, made with
  // the same arguments, finds it.
  EXPECT_TRUE(QFileInfo(QDir(cache.path()).filePath(videoCacheFileName(uri))).isFile());

  const qint64 second = create(args);
  Events again("video_player/events", id(second));
  ASSERT_TRUE(pumpUntil([&] { return again.has("initialized"); }));
  EXPECT_EQ(server.requests, 1) << "the cached copy plays";

  // Without the header the server refuses, and the player says so.
  QTemporaryDir other;
  // An empty cache folder of its own, or the copy saved above could play and the server would
  // never be asked.
  const qint64 refused = create({{"uri", uri},
                                 {"httpHeaders", QVariantMap{{"Referer", "https://elsewhere/"}}},
                                 {"cacheDir", other.path()}});
  Events failed("video_player/events", id(refused));
  ASSERT_TRUE(pumpUntil([&] { return !failed.errors.isEmpty(); }));
  EXPECT_TRUE(failed.errors.first().contains("403")) << failed.errors.first().toStdString();
  EXPECT_FALSE(failed.errors.first().contains("sign=")) << "a signed address stays out of the message";
  EXPECT_TRUE(QDir(other.path()).entryList(QDir::Files).isEmpty()) << "no partial file stays";
}

// ---- audio player

class AudioPlayerTest : public PlayersTest {
 protected:
  AudioPlayersPlugin plugin{AudioPlayerOptions{true}};
  // Here the caller chooses the player's id, unlike the video player, whose id comes back from
  // create. One fixed id is enough for these tests.
  static QVariantMap pid(QVariantMap more = {}) {
    more.insert("playerId", "p1");
    return more;
  }
};

TEST_F(AudioPlayerTest, WavPlaysToItsEndWithStateAndPositionStreams) {
  ASSERT_TRUE(call("audioplayers", "create", pid())->ok);
  Events events("audioplayers/events", pid());
  auto set = call("audioplayers", "setSourceUrl", pid({{"url", media().wav}, {"isLocal", true}}));
  ASSERT_TRUE(set && set->ok) << (set ? set->errorMessage.toStdString() : "no answer");
  // Checked without pumping: the prepared event has to be out by the time setSourceUrl answers.
  EXPECT_TRUE(events.has("audio.onPrepared"));
  EXPECT_NEAR(call("audioplayers", "getDuration", pid())->value.toLongLong(), 1000, 50);

  call("audioplayers", "setVolume", pid({{"volume", 0.5}}));
  ASSERT_TRUE(call("audioplayers", "resume", pid())->ok);
  ASSERT_TRUE(pumpUntil([&] { return events.has("audio.onComplete"); }, 5000));
  QStringList states;
  for (const QVariantMap& m : events.named("audio.onState")) states << m.value("value").toString();
  // The whole list is compared, so a repeated or additional state between playing and completed
  // fails.
  EXPECT_EQ(states, (QStringList{"playing", "completed"}));
  QList<qint64> positions;
  for (const QVariantMap& m : events.named("audio.onCurrentPosition")) positions << m.value("value").toLongLong();
  ASSERT_GE(positions.size(), 3);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_NEAR(positions.last(), 1000, 50);

  ASSERT_TRUE(call("audioplayers", "dispose", pid())->ok);
  // The disposed state has to be sent before the stream ends, or listeners would never see it.
  EXPECT_EQ(events.named("audio.onState").last().value("value"), "disposed");
  EXPECT_TRUE(events.ended);
  EXPECT_EQ(call("audioplayers", "resume", pid())->errorCode, "unknown_player");
}

TEST_F(AudioPlayerTest, PauseSeekStopLoopAndRelease) {
  // There is no create call in this test: listening and setting a source must work for an id not
  // seen before.
  Events events("audioplayers/events", pid());
  ASSERT_TRUE(call("audioplayers", "setSourceUrl", pid({{"url", media().wav}, {"isLocal", true}}))->ok);
  call("audioplayers", "setReleaseMode", pid({{"releaseMode", "loop"}}));
  call("audioplayers", "setPlaybackRate", pid({{"playbackRate", 2.0}}));
  call("audioplayers", "seek", pid({{"position", 600}}));
  EXPECT_TRUE(events.has("audio.onSeekComplete"));
  // Marks where the positions after resume begin, so that the seek to 600 ms isn't taken for part
  // of the loop.
  const qsizetype before = events.named("audio.onCurrentPosition").size();
  call("audioplayers", "resume", pid());
  // At double speed from 0.6 s the tone ends within 0.2 s; looping, it starts again and plays on.
  auto startedAgain = [&] {
    const QList<QVariantMap> p = events.named("audio.onCurrentPosition");
    // Starts at before + 1 so that both neighbours were sent after the mark. A pair such as 900
    // then 50 shows the jump back to the start.
    for (qsizetype i = before + 1; i < p.size(); ++i)
      if (p[i].value("value").toLongLong() < p[i - 1].value("value").toLongLong()) return true;
    return false;
  };
  EXPECT_TRUE(pumpUntil(startedAgain, 20000)) << "the loop went back to the start";
  EXPECT_FALSE(events.has("audio.onComplete"));
  call("audioplayers", "pause", pid());
  EXPECT_TRUE(pumpUntil([&] { return events.named("audio.onState").last().value("value") == "paused"; }));

  call("audioplayers", "stop", pid());
  // Read straight after the call with no wait, so stop must report its state before it answers;
  // the position must be back at 0 too.
  EXPECT_EQ(events.named("audio.onState").last().value("value"), "stopped");
  EXPECT_EQ(call("audioplayers", "getCurrentPosition", pid())->value.toLongLong(), 0);

  call("audioplayers", "release", pid());
  // Release drops the source, so there is no duration, but the player itself remains: resume still
  // answers ok and not unknown_player.
  EXPECT_TRUE(call("audioplayers", "getDuration", pid())->value.isNull());
  EXPECT_TRUE(call("audioplayers", "resume", pid())->ok) << "resuming nothing is harmless";
}

TEST_F(AudioPlayerTest, BadSourceAnswersAnError) {
  Events events("audioplayers/events", pid());
  auto missing = call("audioplayers", "setSourceUrl",
                      pid({{"url", media().dir.filePath("none.wav")}, {"isLocal", true}}));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->errorCode, "AudioError");
  // One failure is told twice, as the answer to the call and as a single error event for
  // listeners.
  EXPECT_EQ(events.errors.size(), 1);
  auto bare = call("audioplayers", "setSourceUrl", pid({{"url", "relative.wav"}}));
  EXPECT_EQ(bare->errorCode, "AudioError") << "a path without isLocal is no address";
  // Without a playerId the arguments are at fault, which is kept apart from an id that is merely
  // unknown.
  EXPECT_EQ(call("audioplayers", "resume", {})->errorCode, "bad_args");
}

}  // namespace
