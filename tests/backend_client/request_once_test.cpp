// Requests that reach the back end at most once, statuses that end their request once, an
// empty-body POST that waits for its answer, and streams that end when no whole piece comes.

#include <QtCore/QJsonDocument>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/byte_stream.h"
#include "app/backend/dio_api.h"
#include "app/backend/http_client.h"
#include "app/backend/network_transport.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "tests/backend_client/test_support.h"

using localbackend::Gate;
using localbackend::Reply;
using localbackend::StreamPiece;

namespace {

// Qt's own warnings, counted while alive ("this method must only be called once").
class QtWarnings {
 public:
  QtWarnings() { previous_ = qInstallMessageHandler(&QtWarnings::record); }
  ~QtWarnings() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList seen;
    return seen;
  }

 private:
  static void record(QtMsgType, const QMessageLogContext&, const QString& text) { lines().append(text); }
  QtMessageHandler previous_ = nullptr;
};

Reply droppedAfterTheBody() {
  Reply r;
  r.drop = Reply::Drop::BeforeReply;  // the server has read the whole request
  return r;
}

Reply withStatus(Reply r, int status) {
  r.status = status;
  return r;
}

class RequestOnceTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    backend.setTokenCheck(false);
    QtWarnings::lines().clear();
  }
  void answer(const std::string& path, Reply reply) {
    backend.on(path, [reply](const localbackend::Request&) { return reply; });
  }
  // Waits until the request's failure reached the caller and a repeat would have arrived.
  void settleAfter(const std::string& path) {
    ASSERT_TRUE(pumpUntil([&] { return DioApi::requestsUnderWay(QString::fromStdString(path)) == 0; }));
    // A repeat goes out at once on a new connection; give one a chance to show up.
    pumpUntil([&] { return backend.requestCount(path) > 1; }, 300);
  }
  QtWarnings warnings;
};

}  // namespace

TEST_F(RequestOnceTest, AConnectionClosedAfterTheBodyEndsThePlainRequestOnce) {
  answer("/t/dropped", droppedAfterTheBody());
  LogCapture logs;
  const ApiResult r = waitFor(DioApi::instance()->request(QStringLiteral("/t/dropped"), QJsonObject{{"q", 1}}));
  settleAfter("/t/dropped");
  EXPECT_EQ(backend.requestCount("/t/dropped"), 1u) << "the client sent the request again";
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.message, tr_("global_network_error"));
  EXPECT_EQ(r.data, QJsonValue("connectionError"));
  EXPECT_EQ(hooks.busyDismissed, 1);
  EXPECT_EQ(logs.lines().filter("DevInterceptor error /t/dropped").size(), 1);
}

TEST_F(RequestOnceTest, AConnectionClosedAfterTheBodyEndsTheStreamOnce) {
  answer("/chatV2/send", droppedAfterTheBody());
  StreamLog log;
  DioApi::instance()->postStream(QStringLiteral("/chatV2/send"), QJsonObject{{"content", "你好"}}, log.callbacks());
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  pumpUntil([&] { return backend.requestCount("/chatV2/send") > 1; }, 300);
  EXPECT_EQ(backend.requestCount("/chatV2/send"), 1u);
  EXPECT_EQ(log.finishes, 1);
  EXPECT_EQ(log.stopKind(), StreamStopKind::networkError());
  EXPECT_FALSE(log.third);
  EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
}

// A status outside 200-299 ends its request once: one result, one toast, and Qt's reply ended
// once (a second end logs "this method must only be called once").
TEST_F(RequestOnceTest, AStatusEndsItsRequestOnce) {
  const QString tooLarge = tr_("global_server_error") + QStringLiteral("(status 413)");
  struct Row {
    const char* name;
    int status;
    QString message;
  };
  const Row rows[] = {
      {"413 body too large", 413, tooLarge},
      {"502 bad gateway", 502, tr_("global_server_error") + QStringLiteral("(status 502)")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    backend.clearRequests();
    hooks.toasts.clear();
    QtWarnings::lines().clear();
    answer("/t/status", withStatus(Reply::ok(), row.status));
    LogCapture logs;
    const ApiResult r = waitFor(DioApi::instance()->request(QStringLiteral("/t/status"), QJsonObject{{"q", 1}}));
    settleAfter("/t/status");
    EXPECT_EQ(r.message, row.message);
    EXPECT_EQ(r.data, QJsonValue("badResponse"));
    EXPECT_EQ(backend.requestCount("/t/status"), 1u);
    EXPECT_EQ(logs.lines().filter("DevInterceptor error /t/status").size(), 1);

    answer("/chatV2/send", withStatus(Reply::eventStream({"甲"}, Reply::ok()), row.status));
    StreamLog log;
    DioApi::instance()->postStream(QStringLiteral("/chatV2/send"), QJsonObject{{"content", "你好"}}, log.callbacks());
    ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
    pumpFor(50);  // a second end would follow at once
    EXPECT_EQ(log.finishes, 1);
    EXPECT_EQ(log.stopKind(), StreamStopKind::networkError());
    EXPECT_TRUE(log.texts.isEmpty());
    EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
    EXPECT_EQ(backend.requestCount("/chatV2/send"), 1u);
    EXPECT_EQ(QtWarnings::lines().filter("must only be called once").size(), 0) << QtWarnings::lines().join("\n").toStdString();
  }
}

// Qt reports no sending of an empty body, so its wait is the receive time-out from the
// connect: an answer after 6 s arrives, one after the receive time-out does not.
TEST_F(RequestOnceTest, AnEmptyBodyPostWaitsForItsAnswer) {
  FakeClock clock;
  auto gate = std::make_shared<Gate>();
  backend.onUnchecked("/t/empty", [gate](const localbackend::Request&) {
    Reply r = Reply::ok(QJsonObject{{"late", true}});
    r.gate = gate;
    return r;
  });
  auto client = std::make_shared<HttpClient>(backendBaseOptions());
  Task<HttpResult> sent = client->post(QStringLiteral("/t/empty"), {});
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/t/empty") == 1 && clock.pendingTimers() >= 2; }));
  EXPECT_TRUE(backend.lastRequest("/t/empty")->rawBody.empty());
  clock.advance(6000);
  pumpFor(30);
  ASSERT_FALSE(sent.isDone()) << sent.result().failure.description.toStdString();
  gate->open();
  ASSERT_TRUE(pumpUntil([&] { return sent.isDone(); }));
  ASSERT_TRUE(sent.result().ok()) << sent.result().failure.description.toStdString();
  EXPECT_EQ(sent.result().reply->data.toObject().value("data").toObject().value("late"), QJsonValue(true));

  auto never = std::make_shared<Gate>();
  backend.onUnchecked("/t/empty", [never](const localbackend::Request&) {
    Reply r = Reply::ok();
    r.gate = never;
    return r;
  });
  Task<HttpResult> late = client->post(QStringLiteral("/t/empty"), {});
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/t/empty") == 2 && clock.pendingTimers() >= 2; }));
  clock.advance(kReceiveTimeoutMs);
  ASSERT_TRUE(pumpUntil([&] { return late.isDone(); }));
  never->open();
  ASSERT_FALSE(late.result().ok());
  EXPECT_EQ(late.result().failure.kind, FailureKind::receiveTimeout);
}

// Bytes that never complete a piece of the answer do not keep a stream alive: its receive
// time-out counts from the last whole piece its reader took.
TEST_F(RequestOnceTest, AStreamTimesOutWithoutWholePiecesThoughBytesKeepComing) {
  FakeClock clock;
  const int kBytes = 12;
  std::vector<std::shared_ptr<Gate>> gates(kBytes);
  Reply trickle = Reply::ok();
  trickle.contentType = "text/event-stream";
  for (auto& gate : gates) {
    gate = std::make_shared<Gate>();
    trickle.stream.push_back(StreamPiece{"x", false, 0, gate});
  }
  backend.onUnchecked("/t/trickle", [trickle](const localbackend::Request&) { return trickle; });
  auto client = std::make_shared<HttpClient>(backendBaseOptions());
  RequestOptions options;
  options.streamReply = true;
  options.receiveTimeoutMs = DioApi::kStreamReceiveTimeoutMs;
  Task<HttpResult> headers = client->post(QStringLiteral("/t/trickle"), {{QStringLiteral("a"), 1}}, options);
  ASSERT_TRUE(pumpUntil([&] { return headers.isDone(); }));
  const HttpResult answered = headers.result();
  ASSERT_TRUE(answered.ok());
  std::shared_ptr<ByteStream> stream = answered.reply->stream;
  int received = 0;
  std::optional<HttpFailure> failed;
  stream->listen([&](const QByteArray& bytes) { received += int(bytes.size()); },
                 [&](const HttpFailure& f) { failed = f; }, [] {});
  // The reader takes a whole piece from the first byte: the time-out restarts there.
  gates[0]->open();
  ASSERT_TRUE(pumpUntil([&] { return received == 1; }));
  stream->pieceTaken();
  // Then a byte every 50 s that completes nothing.
  for (int i = 1; i < kBytes && !failed; ++i) {
    gates[i]->open();
    ASSERT_TRUE(pumpUntil([&] { return received == i + 1; }));
    clock.advance(50'000);
    pumpFor(10);
    if (i < 4) EXPECT_FALSE(failed) << "ended " << i * 50 << " s after the last piece";
  }
  ASSERT_TRUE(pumpUntil([&] { return failed.has_value(); }));
  EXPECT_EQ(failed->kind, FailureKind::receiveTimeout);
  EXPECT_EQ(clock.nowMs(), DioApi::kStreamReceiveTimeoutMs);
  EXPECT_EQ(received, 5) << "bytes kept arriving until the end";
  for (auto& gate : gates) gate->open();
}

// The chat's trickle: the answer's text arrives, then the final object one byte at a time.
TEST_F(RequestOnceTest, ATrickledStreamEndsWithTheStreamsFailure) {
  FakeClock clock;
  Reply r = Reply::ok(QJsonObject{{"answer", "你好"}});
  r.contentType = "text/event-stream";
  r.stream.push_back(StreamPiece{"你好", false, 0, nullptr});
  const std::string tail = "[DONE]{\"code\":10000,\"msg\":\"ok\",\"data\":{}}";
  std::vector<std::shared_ptr<Gate>> gates;
  for (char c : tail) {
    gates.push_back(std::make_shared<Gate>());
    r.stream.push_back(StreamPiece{std::string(1, c), false, 0, gates.back()});
  }
  answer("/chatV2/send", r);
  StreamLog log;
  DioApi::instance()->postStream(QStringLiteral("/chatV2/send"), QJsonObject{{"content", "你好"}}, log.callbacks());
  ASSERT_TRUE(pumpUntil([&] { return log.text() == QStringLiteral("你好"); }));
  // One byte every 20 s: with every byte restarting the time-out this would run for ever.
  for (size_t i = 0; i + 1 < gates.size() && log.finishes == 0; ++i) {
    gates[i]->open();
    pumpFor(20);  // the byte reaches the client; nothing here waits for it
    clock.advance(20'000);
    pumpFor(10);
  }
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  for (auto& gate : gates) gate->open();
  EXPECT_LE(clock.nowMs(), DioApi::kStreamReceiveTimeoutMs);
  EXPECT_EQ(log.finishes, 1);
  EXPECT_EQ(log.dones, 0);
  EXPECT_EQ(log.stopKind(), StreamStopKind::networkError());
  EXPECT_TRUE(log.third);
  EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
}

// The server's own 413: it refuses a form past its limit (16 MB) while the client is still
// sending it, and closes the connection. The status is the one result, and nothing goes again.
TEST_F(RequestOnceTest, ABodyPastTheServersLimitIsOne413) {
  const QString big(12 * 1024 * 1024, QLatin1Char('x'));  // twice that once enciphered as hex
  LogCapture logs;
  const ApiResult r = waitFor(DioApi::instance()->request(QStringLiteral("/t/big"), QJsonObject{{"text", big}}), 60000);
  // Mostly the 413 is read; a reset that overtakes it on a busy machine is a connection error.
  const QStringList either{tr_("global_server_error") + QStringLiteral("(status 413)"), tr_("global_network_error")};
  EXPECT_TRUE(either.contains(r.message)) << r.message.toStdString();
  EXPECT_EQ(logs.lines().filter("DevInterceptor error /t/big").size(), 1);

  StreamLog log;
  DioApi::instance()->postStream(QStringLiteral("/chatV2/send"), QJsonObject{{"content", big}}, log.callbacks());
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }, 60000));
  pumpFor(50);  // a second end would follow at once
  EXPECT_EQ(log.finishes, 1);
  EXPECT_EQ(log.stopKind(), StreamStopKind::networkError());
  EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
  EXPECT_EQ(QtWarnings::lines().filter("must only be called once").size(), 0);
}
