// The request envelope and ApiResult against the local back end over loopback HTTP.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <limits>
#include <memory>
#include <string>

#include "app/backend/backend_settings.h"
#include "app/backend/crypto.h"
#include "app/backend/dio_api.h"
#include "app/backend/http_client.h"
#include "app/backend/http_types.h"
#include "app/backend/network_transport.h"
#include "app/backend/sign_interceptor.h"
#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/memory.h"

using localbackend::Gate;
using localbackend::Reply;

namespace {

// Gives each test a signed client and a local server from the base fixture. Most tests register a
// reply, send a request through the real client and compare the ApiResult or what the server
// recorded.
class EnvelopeTest : public BackendFixture {
 protected:
  // These tests don't sign in, so the token check is turned off; it would refuse requests before
  // their envelope mattered.
  void SetUp() override {
    BackendFixture::SetUp();
    backend.setTokenCheck(false);
  }
  // Waits for the result before returning, so it can't be used for a reply held behind a gate that
  // the same test opens later. Such tests keep the Task from DioApi instead.
  ApiResult call(const QString& path, QJsonValue data = QJsonValue(), RequestOptions options = {}) {
    return waitFor(DioApi::instance()->request(path, data, options));
  }
  // The reply is captured by value and returned for every request to the path. The copy still
  // shares its gate with the test, so opening the gate releases it. Registering a path again
  // replaces its reply, which the table tests use for their rows.
  void answer(const std::string& path, Reply reply) {
    backend.on(path, [reply](const localbackend::Request&) { return reply; });
  }
};

// Builds the message expected for a server error, with the detail in brackets: 204 gives the
// translated text followed by "(204)". Network errors use another text, without a detail.
QString serverError(const QString& detail) {
  return tr_("global_server_error") + QLatin1Char('(') + detail + QLatin1Char(')');
}

// Text that doesn't parse gives an empty object, so a slip in a literal shows as a mismatch in the
// row that uses it.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

Reply withStatus(int status) {
  Reply r;
  r.status = status;
  return r;
}

Reply withoutData(int code, std::string msg) {
  Reply r = Reply::failure(code, std::move(msg));
  return r;  // data stays Undefined: the envelope has no `data`
}

// Closes the connection without sending a byte, which the client reports as a connection error and
// not as a bad response.
Reply dropped() {
  Reply r;
  r.drop = Reply::Drop::BeforeReply;
  return r;
}

}  // namespace

TEST_F(EnvelopeTest, ApiResultTable) {
  // The data column has three sources: the envelope's "data", the whole reply when there is none
  // or the code isn't 10000, and the name of the failure kind when the transfer failed. The code
  // is -1 whenever no usable envelope arrived.
  struct Row {
    const char* name;
    Reply reply;
    bool success;
    QString message;
    QJsonValue data;
    qint64 code;
    int busyDismissed;
  };
  const Row rows[] = {
      {"200, code 10000 with data", Reply::ok(QJsonObject{{"a", 1}}), true, "操作成功",
       QJsonObject{{"a", 1}}, 10000, 0},
      {"200, code 10000 without data gives the whole reply", withoutData(10000, "ok"), true, "ok",
       object(R"({"code":10000,"msg":"ok"})"), 10000, 0},
      {"200, another code", Reply::failure(20001, "余额不足"), false, "余额不足",
       object(R"({"code":20001,"msg":"余额不足"})"), 20001, 0},
      {"status 204", withStatus(204), false, serverError("204"), QString(), -1, 0},
      {"status 500 is a bad response", withStatus(500), false, serverError("status 500"),
       "badResponse", -1, 1},
      {"connection closed before a byte", dropped(), false, tr_("global_network_error"),
       "connectionError", -1, 1},
      {"unparsable body under a JSON content type",
       Reply::raw(R"({"code":10000,"msg":)", "application/json"), false, "", QString(), -1, 0},
      {"code as text", Reply::raw(R"({"code":"10000","msg":"ok"})", "application/json"), false, "",
       QString(), -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The counter outlives a row, so it starts from zero for each one. It ends at 1 for status 500
    // and the dropped connection, but at 0 for status 204 and unreadable bodies.
    hooks.busyDismissed = 0;
    answer("/t/row", row.reply);
    const ApiResult r = call(QStringLiteral("/t/row"), QJsonObject{{"q", 1}});
    EXPECT_EQ(r.success, row.success);
    EXPECT_EQ(r.message, row.message);
    EXPECT_EQ(r.data, row.data);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(hooks.busyDismissed, row.busyDismissed) << "transfer failures close the busy indicator";
  }
}

TEST_F(EnvelopeTest, ConnectionRefusedIsANetworkError) {
  // The port is read before the server stops, to prove below that it had been listening.
  const int port = backend.port();
  backend.stop();
  ASSERT_GT(port, 0);
  const ApiResult r = call(QStringLiteral("/t/row"));
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.message, tr_("global_network_error"));
  EXPECT_EQ(r.data, QJsonValue("connectionError"));
}

// One gate holds three requests: one is cancelled, one runs into the default 20 s limit, and one
// with a 240 s limit outlives both. The fake clock moves only when told to, so the limits are hit
// to the millisecond without real waiting.
TEST_F(EnvelopeTest, CancelledAndTimedOutRequestsAreServerErrors) {
  FakeClock clock;
  auto gate = std::make_shared<Gate>();
  Reply held = Reply::ok();
  held.gate = gate;
  answer("/t/held", held);

  CancelToken token;
  RequestOptions cancelOptions;
  // The options hold a copy of the token, yet cancelling the original below has to reach the
  // request.
  cancelOptions.cancelToken = token;
  Task<ApiResult> cancelled = DioApi::instance()->request(QStringLiteral("/t/held"), {}, cancelOptions);
  Task<ApiResult> timedOut = DioApi::instance()->request(QStringLiteral("/t/held"));
  RequestOptions longWait;
  longWait.receiveTimeoutMs = 240'000;
  Task<ApiResult> patient = DioApi::instance()->request(QStringLiteral("/t/held"), {}, longWait);
  // Three requests are waiting at the server, each with its deadline and, once sent, its
  // receive time-out. The server can count a request before the client hears it was sent, while
  // its connect time-out (5 s) still runs and would fire in the 20 s below: the receive
  // time-outs themselves are waited for.
  ASSERT_TRUE(pumpUntil([&] {
    return backend.requestCount("/t/held") == 3 && clock.pendingTimers() == 6 &&
           clock.pendingTimersOf(kReceiveTimeoutMs) == 2 && clock.pendingTimersOf(240'000) == 1;
  }));

  // Cancelled while fake time stands still, so no time-out can be the cause of the result.
  token.cancel();
  const ApiResult c = waitFor(std::move(cancelled));
  EXPECT_EQ(c.data, QJsonValue("cancel"));
  EXPECT_EQ(c.message, serverError("the request was cancelled"));

  // Stops 1 ms short of 20,000 and lets the event loop run, so that a time-out firing too early
  // would show before the last millisecond is added.
  clock.advance(19'999);
  pumpFor(30);
  EXPECT_FALSE(timedOut.isDone());
  clock.advance(1);
  const ApiResult t = waitFor(std::move(timedOut));
  EXPECT_EQ(t.data, QJsonValue("receiveTimeout"));
  EXPECT_EQ(t.message, serverError("receive timeout 20000 ms"));
  EXPECT_FALSE(patient.isDone()) << "a per-request receive time-out replaces the 20 s";

  // By now 20 s of fake time have passed, less than both the third request's limit and the 60 s
  // deadline, so it can still succeed.
  gate->open();
  EXPECT_TRUE(waitFor(std::move(patient)).success);
}

// A request still running when a test puts another clock in place: its end must leave that
// clock's timers alone, though their ids are the ones its own timers had.
TEST_F(EnvelopeTest, ARequestEndingUnderAnotherClockLeavesThatClocksTimers) {
  FakeClock first;
  auto gate = std::make_shared<Gate>();
  Reply held = Reply::ok();
  held.gate = gate;
  answer("/t/held", held);
  Task<ApiResult> request = DioApi::instance()->request(QStringLiteral("/t/held"));
  // Waits until both of the request's timers, deadline and receive time-out, run on the first
  // clock. Otherwise some might be started on the second.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/t/held") == 1 && first.pendingTimers() == 2; }));
  FakeClock second;
  int fired = 0;
  // Two timers, as many as the request itself had, so an end that stopped timers by bare id would
  // hit one of these.
  second.startTimer(10, false, [&] { ++fired; });
  second.startTimer(10, false, [&] { ++fired; });
  gate->open();
  EXPECT_TRUE(waitFor(std::move(request)).success);
  // Both timers are due at 10 ms, so a count below 2 means that one was stopped.
  second.advance(10);
  EXPECT_EQ(fired, 2) << "the request's end stopped timers of a clock it never used";
}

// One byte a second from the local back end: every byte restarts the receive time-out, and
// the request still ends at its deadline with the time-out's result.
TEST_F(EnvelopeTest, AnAnswerOfOneBytePerSecondEndsAtTheDeadline) {
  FakeClock clock;
  Reply slow = Reply::ok();
  // One gate for each byte: 60,000 / 1000 + 10 is 70. Ten more than the deadline needs, so the
  // answer cannot run out of bytes before the deadline does.
  std::vector<std::shared_ptr<Gate>> gates(kRequestDeadlineMs / 1000 + 10);
  for (auto& gate : gates) {
    gate = std::make_shared<Gate>();
    // Each chunk is a single space behind its own gate, so the test decides when it is sent.
    slow.stream.push_back({" ", false, 0, gate});
  }
  answer("/t/slow", slow);
  Task<ApiResult> sent = DioApi::instance()->request(QStringLiteral("/t/slow"));
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/t/slow") == 1; }));
  for (size_t i = 0; i < gates.size() && !sent.isDone(); ++i) {
    // The count of started timers is read before the gate opens. Time advances only once the byte
    // has restarted the receive time-out; otherwise the old time-out could keep running and end
    // the request for the wrong reason.
    const int before = clock.startedTimers();  // a byte restarts the receive time-out
    gates[i]->open();
    ASSERT_TRUE(pumpUntil([&] { return clock.startedTimers() > before || sent.isDone(); }));
    clock.advance(1000);
  }
  const ApiResult r = waitFor(std::move(sent));
  // The deadline shares its kind with the receive time-out, so only the message tells the two
  // apart.
  EXPECT_EQ(r.data, QJsonValue("receiveTimeout"));
  EXPECT_EQ(r.message, serverError("deadline 60000 ms"));
  // The clock stands at exactly 60,000 ms: the request ended on the step that reached the
  // deadline, not on a later one.
  EXPECT_EQ(clock.nowMs(), kRequestDeadlineMs);
  // Releases the bytes not yet sent, so the server isn't left waiting on a closed gate.
  for (auto& gate : gates) gate->open();
}

// An answer that trickles one byte at a time keeps restarting the receive time-out; the
// deadline ends it all the same.
TEST(RequestDeadline, ATricklingAnswerEndsAtTheDeadline) {
  // Two kinds of time meet here: the client's limits run on the fake clock, while the server
  // writes its bytes in real time.
  FakeClock clock;
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QTimer trickle;
  // Becomes null when the socket is deleted, so the trickle timer can't write to a socket that is
  // gone.
  QPointer<QTcpSocket> peer;
  QObject::connect(&trickle, &QTimer::timeout, [&] {
    if (peer) peer->write(" ");
  });
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    peer = server.nextPendingConnection();
    // Answers once the whole request is in, so the client is past its connect time-out.
    QObject::connect(peer, &QTcpSocket::readyRead, [&] {
      // The second test waits for the blank line that ends the request's headers. The first keeps
      // a body that arrives separately from causing a second response head.
      if (trickle.isActive() || !peer->readAll().contains("\r\n\r\n")) return;
      // The declared length is far beyond what one byte every 5 ms delivers during the test, so
      // the answer cannot complete by itself.
      peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
      trickle.start(5);
    });
  });
  // Calls the transport directly, without DioApi, so no signing or envelope is involved and the
  // raw failure can be examined.
  ApiRequest request;
  request.baseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
  request.path = QStringLiteral("t/trickle");
  request.contentType = "application/x-www-form-urlencoded";
  request.form = {{QStringLiteral("a"), QJsonValue(1)}};
  Task<HttpResult> sent = sendOverNetwork(request);
  ASSERT_TRUE(pumpUntil([&] { return peer && trickle.isActive(); }));
  // Fake time goes on in steps shorter than the receive time-out, each once a byte came.
  for (int ms = 0; ms < kRequestDeadlineMs + 5000 && !sent.isDone(); ms += 5000) {
    const int before = clock.startedTimers();  // a byte restarts the receive time-out
    ASSERT_TRUE(pumpUntil([&] { return clock.startedTimers() > before || sent.isDone(); }));
    // Steps of 5 s stay below the 20 s receive time-out, and the twelfth reaches the 60 s
    // deadline. The loop allows one step more before it gives up.
    clock.advance(5000);
  }
  // The limit is real time: a client that ignored its deadline fails the test after 3 s instead of
  // hanging it.
  ASSERT_TRUE(pumpUntil([&] { return sent.isDone(); }, 3000)) << "still waiting past the deadline";
  const HttpResult r = sent.result();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure.kind, FailureKind::receiveTimeout);
  EXPECT_EQ(r.failure.description, QStringLiteral("deadline %1 ms").arg(kRequestDeadlineMs));
}

// A reply past kMaxReplyBytes reads as unreadable, and is not read on: 20 MB of an envelope
// that would parse cost the process far more than that to read whole.
TEST_F(EnvelopeTest, AReplyPastTheSizeLimitIsUnreadableAndCutWhileItArrives) {
  // The text is held through a shared pointer, so copying the handler doesn't copy 20 MB. The
  // length is above the limit of 16,777,216 bytes, and the envelope is valid, so only its size can
  // make it unreadable.
  const auto envelope = std::make_shared<const std::string>(
      R"({"code":10000,"msg":"ok","data":")" + std::string(20 * 1024 * 1024, 'z') + "\"}");
  backend.on("/t/huge", [envelope](const localbackend::Request&) {
    return Reply::raw(*envelope, "application/json; charset=utf-8");  // sent uncompressed
  });
  LogCapture logs;
  // The peak is reset and read after the 20 MB text exists, so that text is not counted in the
  // growth.
  ASSERT_TRUE(resetPeakResident());
  const auto before = peakResidentBytes();
  const ApiResult r = call(QStringLiteral("/t/huge"));
  const auto peak = peakResidentBytes();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.data, QJsonValue("")) << "the result of a reply that does not parse";
  EXPECT_EQ(r.code, -1);
  // The cut has to be logged exactly once, with the address joined without a doubled slash.
  EXPECT_EQ(logs.lines().filter("sendOverNetwork reply cut past 16777216 bytes " +
                                QString::fromStdString(backend.baseUrl()) + "t/huge").size(),
            1)
      << logs.lines().join("\n").toStdString();
  ASSERT_TRUE(before && peak);
  if (!memoryFiguresSkewed()) {
    // Server and client share this process, so the bound has to leave room for the server's own
    // copies of the reply as well.
    EXPECT_LT(*peak - *before, 200LL * 1024 * 1024) << "the peak grew by " << (*peak - *before) << " bytes";
  }
}

// A declared length past the limit is refused at the headers, before a byte of the body.
TEST(ReplySizeLimit, ADeclaredLengthPastTheLimitIsRefusedAtOnce) {
  FakeClock clock;  // no time-out ends the wait
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QPointer<QTcpSocket> peer;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    peer = server.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, [&] {
      if (!peer->readAll().contains("\r\n\r\n")) return;
      // Declares 20,000,000 bytes, above the limit of 16,777,216, but sends a single one. No more
      // follow, so a client that waited for the body would run into the 5 s limit below.
      peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 20000000\r\n\r\n{");
    });
  });
  ApiRequest request;
  request.baseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
  // The query is there for the last check: it must not reach the log.
  request.path = QStringLiteral("t/declared?sign=abc");
  request.contentType = "application/x-www-form-urlencoded";
  LogCapture logs;
  const HttpResult r = waitFor(sendOverNetwork(request), 5000);
  // To the transport a cut reply is still a reply with its status, not a failure. apiResultOf then
  // turns it into the same result as a body that doesn't parse.
  ASSERT_TRUE(r.ok()) << r.failure.description.toStdString();
  EXPECT_EQ(r.reply->status, 200);
  const ApiResult result = apiResultOf(r);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.data, QJsonValue(""));
  EXPECT_EQ(result.code, -1);
  EXPECT_TRUE(logs.contains("sendOverNetwork reply cut past 16777216 bytes "));
  EXPECT_FALSE(logs.contains("sign=")) << "the logged address has no query";
}

TEST_F(EnvelopeTest, PathsJoinTheBaseAddressKeepingItsOwnPath) {
  // The base keeps its own path, a leading slash on the path is optional, and repeated slashes
  // collapse: "//a///b" on "/api/" gives "/api/a/b". An absolute address replaces the base and is
  // left untouched.
  struct Case {
    const char* base;
    const char* path;
    const char* url;
  } cases[] = {
      {"http://h:1/", "/client/x", "http://h:1/client/x"},
      {"http://h:1/api/v2/", "/client/x", "http://h:1/api/v2/client/x"},
      {"http://h:1/api/", "activity/popup", "http://h:1/api/activity/popup"},
      {"http://h:1/api/", "//a///b", "http://h:1/api/a/b"},
      {"http://h:1/", "https://other/x//y", "https://other/x//y"},
      {"http://h:1/", "/r?next=http://z//w", "http://h:1//r?next=http://z//w"},  // two ":/": as joined
  };
  for (const auto& c : cases)
    EXPECT_EQ(joinUrl(QLatin1String(c.base), QLatin1String(c.path)), QLatin1String(c.url)) << c.path;

  qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend.baseUrl() + "api/"));
  reloadBackendSettings();
  // The client is built again after the settings are reloaded, so that its requests go to the new
  // base address.
  DioApi::instance(true);
  call(QStringLiteral("/track/event"), QJsonObject{{"page_id", "p"}, {"event_id", "e"}});
  // Checked before the first element is read, and it also shows that the call sent no second
  // request.
  ASSERT_EQ(backend.requests().size(), 1u);
  EXPECT_EQ(backend.requests()[0].path, "/api/track/event");
}

// Sends the three forms a body can take: an object, nothing, and text that is already enciphered.
// The server's own record then shows what it could verify and decipher.
TEST_F(EnvelopeTest, TheServerRecomputesTheSignatureAndDeciphersTheBody) {
  answer("/t/echo", Reply::ok(QJsonObject{{"ok", true}}));
  const QJsonObject body{{"prompt", "一只猫 & a dog"}, {"n", 2}};
  EXPECT_TRUE(call(QStringLiteral("/t/echo"), body).success);
  EXPECT_TRUE(call(QStringLiteral("/t/echo")).success);
  // Enciphered with the key the server uses, so it can be read only if the client passes it
  // through unchanged.
  const QString preEnciphered = aesEncryptHex(QStringLiteral(R"({"x":1})"), *state->bodyKey);
  EXPECT_TRUE(call(QStringLiteral("/t/echo"), preEnciphered).success);

  const auto seen = backend.requestsTo("/t/echo");
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& r : seen) {
    EXPECT_TRUE(r.signatureOk);
    EXPECT_TRUE(r.bodyDeciphered);
    EXPECT_EQ(r.header("Api-HaHa"), "1");
    EXPECT_EQ(r.form.at("_s").size(), 8u);
  }
  EXPECT_EQ(seen[0].bodyObject(), body);
  EXPECT_EQ(seen[1].bodyText, "{}") << "a call with only a path sends an enciphered {}";
  EXPECT_EQ(seen[2].form.at("body"), preEnciphered.toStdString()) << "a text body is not enciphered again";
  EXPECT_EQ(seen[2].bodyObject(), QJsonObject({{"x", 1}}));

  // The client is rebuilt after the salt changes. The refusal arrives as an ordinary code in the
  // envelope, so the transfer itself succeeded.
  state->signSalt = QStringLiteral("not the salt");
  DioApi::instance(true);
  EXPECT_EQ(call(QStringLiteral("/t/echo")).code, 10002) << "a wrong salt is refused by the peer";
}

TEST_F(EnvelopeTest, MissingSigningMaterialIsLoggedAndTheRequestStillGoes) {
  answer("/t/echo", Reply::ok());
  // Without the key the signer can't build the envelope; it logs that and lets the request go, so
  // the server is the one to refuse it.
  state->bodyKey.reset();
  DioApi::instance(true);
  LogCapture logs;
  const ApiResult r = call(QStringLiteral("/t/echo"), QJsonObject{{"a", 1}});
  EXPECT_TRUE(logs.contains(QStringLiteral("SignInterceptor Error -- the body key is not set")));
  EXPECT_EQ(r.code, 10002) << "unsigned: the peer refuses it";
}

// The field is (local time - offset) in seconds, rounded towards plus infinity: 10,000 - 4,200 is
// 5,800 ms, so "6"; 5,000 stays "5" and 5,001 becomes "6"; -1,500 gives "-1".
TEST(SignTimeTest, TimeFieldRoundsUpAfterTheOffset) {
  EXPECT_EQ(SignInterceptor::timeField(10'000, 4'200), QStringLiteral("6"));
  EXPECT_EQ(SignInterceptor::timeField(5'000, 0), QStringLiteral("5"));
  EXPECT_EQ(SignInterceptor::timeField(5'001, 0), QStringLiteral("6"));
  EXPECT_EQ(SignInterceptor::timeField(0, 1'500), QStringLiteral("-1"));
  // Past the ends of the clock the field saturates instead of wrapping to the other sign.
  const qint64 big = std::numeric_limits<qint64>::max();
  // The difference would overflow and is held at the maximum, which isn't a multiple of 1000, so
  // rounding up adds 1.
  EXPECT_EQ(SignInterceptor::timeField(1'000, -big), QString::number(big / 1000 + 1));
  // Held at the minimum instead. Rounding up a negative value means dropping its fraction, which
  // integer division does already.
  EXPECT_EQ(SignInterceptor::timeField(-1'000, big), QString::number(std::numeric_limits<qint64>::min() / 1000));
}

// The offset is local minus server time: 10,500 - 7 * 1000 = 3,500 ms. timeField subtracts it
// again, so later requests carry the server's time.
TEST(SignTimeTest, ServerTimeSetsTheOffset) {
  FakeClock clock(10'500);
  SignInterceptor signer(std::make_shared<AppState>());
  ApiReply reply;
  reply.status = 200;
  reply.headers.add("Server-Time", "7");
  signer.readReply(reply);
  EXPECT_EQ(signer.serverOffsetMs(), 3'500);
  // Has no server-time header, as a reply from another source might; the offset learnt earlier has
  // to survive it.
  ApiReply later;
  later.status = 200;
  signer.readReply(later);
  EXPECT_EQ(signer.serverOffsetMs(), 3'500) << "a reply without server-time leaves the offset";
}

// A server time the signer cannot follow is logged and ignored: the offset keeps its last
// good value, the data is still deciphered and `_t` stays a plausible number of seconds.
TEST(SignTimeTest, OddServerTimesKeepTheOffsetAndTheDeciphering) {
  const qint64 now = 1'798'390'000'000;
  FakeClock clock(now);
  auto state = std::make_shared<AppState>();
  state->bodyKey = QStringLiteral("0123456789abcdef");
  const QString enciphered = aesEncryptHex(QStringLiteral("[1]"), *state->bodyKey);
  // A followed header sets the offset to now minus the header times 1000: the first case is 10 s
  // behind the clock, so 10,000. The header has to be plain digits, with no sign, fraction or
  // exponent, and no later than the last second of year 9999.
  struct Case {
    const char* header;
    bool followed;
    qint64 offsetMs;  // when followed
  };
  const Case cases[] = {
      {"1798389990", true, 10'000},
      {"0", true, now},
      {"253402300799", true, now - 253'402'300'799'000},  // the last second of year 9999
      {"1798390000.5", false, 0},
      {"-5", false, 0},
      {"+5", false, 0},
      {"abc", false, 0},
      {"", false, 0},
      {"1e9", false, 0},
      {"253402300800", false, 0},
      {"9223372036854775", false, 0},  // the largest whole milliseconds can hold
      {"9223372036854776", false, 0},
      {"99999999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    SignInterceptor signer(state);
    // A starting value other than zero, so an offset that was kept can be told from one that was
    // reset.
    signer.setServerOffsetMs(1'234);
    ApiReply reply;
    reply.status = 200;
    reply.headers.add("server-time", c.header);
    // Marks the data as enciphered. Deciphering has to happen even where the time header is
    // rejected.
    reply.headers.add("api-haha", "1");
    reply.data = QJsonObject{{"code", 10000}, {"msg", ""}, {"data", enciphered}};
    // A new capture for each case, so an error logged for one header can't satisfy the check for
    // the next.
    LogCapture logs;
    signer.readReply(reply);
    EXPECT_EQ(reply.data.toObject().value("data"), QJsonValue(QJsonArray{1})) << "deciphered whatever the time";
    EXPECT_EQ(signer.serverOffsetMs(), c.followed ? c.offsetMs : 1'234);
    EXPECT_EQ(logs.contains(QStringLiteral("SignInterceptor onResponse error server-time")), !c.followed);
    bool ok = false;
    const qint64 t = SignInterceptor::timeField(now, signer.serverOffsetMs()).toLongLong(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(t, 0);
    // The bound is the latest second accepted from a header, plus one for rounding up.
    EXPECT_LE(t, 253'402'300'799 + 1);
  }
}

TEST(SignTimeTest, RepliesThatDoNotDecipherKeepTheirData) {
  auto state = std::make_shared<AppState>();
  state->bodyKey = QStringLiteral("0123456789abcdef");
  SignInterceptor keyed(state);
  ApiReply bad;
  bad.status = 200;
  bad.headers.add("API-HAHA", "1");  // names ignore case
  // The header claims enciphered data, but this text is not hex. The failure is logged and the
  // field stays as received, with no exception reaching the caller.
  bad.data = QJsonObject{{"code", 10000}, {"msg", ""}, {"data", "not hex"}};
  LogCapture logs;
  keyed.readReply(bad);
  EXPECT_TRUE(logs.contains(QStringLiteral("SignInterceptor onResponse decrypt error")));
  EXPECT_EQ(bad.data.toObject().value("data"), QJsonValue("not hex"));
}

// The first request goes out before any reply, so it uses the local clock. Its reply sets an
// offset of 10,000 ms, which the second request shows as ten seconds less.
TEST_F(EnvelopeTest, TimeFollowsTheServerClockLearntFromReplies) {
  FakeClock clock(1'700'000'000'000);
  backend.setServerClock([] { return int64_t(1'699'999'990'000); });  // 10 s behind
  answer("/t/echo", Reply::ok());
  call(QStringLiteral("/t/echo"));
  call(QStringLiteral("/t/echo"));
  // The corrected time is now 1 ms past a whole second, and rounding up moves the field to the
  // next one.
  clock.advance(1);
  call(QStringLiteral("/t/echo"));
  const auto seen = backend.requestsTo("/t/echo");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].form.at("_t"), "1700000000") << "local clock until a server-time arrives";
  EXPECT_EQ(seen[1].form.at("_t"), "1699999990");
  EXPECT_EQ(seen[2].form.at("_t"), "1699999991") << "one millisecond later rounds up";

  // A refresh client's signer starts at offset 0 again.
  waitFor(createRefreshClient()->post(QStringLiteral("/t/echo"), {}));
  EXPECT_EQ(backend.requestsTo("/t/echo").back().form.at("_t"), "1700000001");
}

TEST_F(EnvelopeTest, EncipheredDataIsDecipheredOrLeftAsItIs) {
  const QJsonObject payload{{"list", QJsonArray{1, "二"}}};
  answer("/t/asked", Reply::ok(payload));
  Reply plain = Reply::ok(payload);
  // The server answers in plain form although the client asks for enciphered data, so the client
  // has to go by the reply and not by its own request.
  plain.cipher = Reply::Cipher::Never;
  answer("/t/plain", plain);
  // A raw reply needs its header set by hand to announce enciphered data. The lambda is called at
  // once, just to build that reply.
  answer("/t/badhex", [] {
    Reply r = Reply::raw(R"({"code":10000,"msg":"ok","data":"XYZ1"})", "application/json");
    r.headers = {{"api-haha", "1"}};
    return r;
  }());
  // The data is well-formed hex of whole blocks, so it passes the format checks and fails only
  // when deciphered with the client's key.
  answer("/t/wrongkey", [] {
    Reply r = Reply::raw(R"({"code":10000,"msg":"ok","data":")" +
                             aesEncryptHex("{}", QStringLiteral("fedcba9876543210")).toStdString() + "\"}",
                         "application/json");
    r.headers = {{"api-haha", "1"}};
    return r;
  }());

  EXPECT_EQ(call(QStringLiteral("/t/asked")).data, QJsonValue(payload));
  EXPECT_EQ(backend.lastRequest("/t/asked")->wantsCipher, true);
  EXPECT_EQ(call(QStringLiteral("/t/plain")).data, QJsonValue(payload));
  LogCapture logs;
  EXPECT_EQ(call(QStringLiteral("/t/badhex")).data, QJsonValue("XYZ1"));
  EXPECT_TRUE(logs.contains(QStringLiteral("SignInterceptor onResponse decrypt error")));
  const ApiResult wrong = call(QStringLiteral("/t/wrongkey"));
  // The envelope was readable and its code is 10000, so the call counts as a success although its
  // data is still cipher text.
  EXPECT_TRUE(wrong.success);
  EXPECT_TRUE(wrong.data.isString()) << "undecipherable data stays enciphered";
}

// Each row pairs a reply with a check. They fall into two groups: replies whose envelope can't be
// used, which share one fixed result, and readable ones, whose data must arrive unchanged in type
// and value.
TEST_F(EnvelopeTest, BadInputGivesItsDefinedResultAndNeverCrashes) {
  // 5 MB is well below the 16,777,216-byte limit, so this large reply must be read whole.
  const QString big(5 * 1024 * 1024, QLatin1Char('z'));
  auto raw = [](std::string body, std::string type = "application/json") {
    return Reply::raw(std::move(body), std::move(type));
  };
  // With enciphering off, bare numbers, texts and booleans travel as plain JSON values, and the
  // row tests how the client takes each type.
  auto plainData = [](QJsonValue data) {
    Reply r = Reply::ok(std::move(data));
    r.cipher = Reply::Cipher::Never;
    return r;
  };
  // The data is always enciphered and the time header is not a number, so this row shows that the
  // bad header doesn't stop the deciphering.
  Reply badServerTime = Reply::ok(QJsonObject{{"a", 1}});
  badServerTime.cipher = Reply::Cipher::Always;
  badServerTime.headers = {{"server-time", "twelve"}};
  // "0G" has an even length, so the digit itself has to be rejected, not the size.
  Reply badHex = raw(R"({"code":10000,"msg":"ok","data":"0G"})");
  badHex.headers = {{"api-haha", "1"}};

  struct Row {
    const char* name;
    Reply reply;
    std::function<void(const ApiResult&)> check;
  };
  // The common result of an envelope that can't be used: no message, empty text as data, and code
  // -1.
  auto unreadable = [](const ApiResult& r) {
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.data, QJsonValue(""));
    EXPECT_EQ(r.code, -1);
  };
  // Returns a check that owns a copy of the expected value, since the row keeps it after this call
  // has ended.
  auto dataIs = [](QJsonValue expected) {
    return [expected](const ApiResult& r) {
      EXPECT_TRUE(r.success);
      EXPECT_EQ(r.data, expected);
    };
  };
  // Code and msg must have the right types: a code of "10000" or 10000.5 makes the reply
  // unreadable. A null "data" counts like a missing one and gives the whole reply.
  const Row rows[] = {
      {"not JSON", raw("<html>502 Bad Gateway</html>", "text/html"), unreadable},
      {"JSON text under a text content type", raw(R"({"code":10000,"msg":"ok"})", "text/plain"), unreadable},
      {"truncated JSON", raw(R"({"code":10000,"msg":"ok","data":{"a")"), unreadable},
      {"a JSON list", raw("[1,2]"), unreadable},
      {"a JSON text", raw(R"("hello")"), unreadable},
      {"code as text", raw(R"({"code":"10000","msg":"ok"})"), unreadable},
      {"code as a fraction", raw(R"({"code":10000.5,"msg":"ok"})"), unreadable},
      {"msg missing", raw(R"({"code":10000})"), unreadable},
      {"msg as a number", raw(R"({"code":10000,"msg":1})"), unreadable},
      {"data null", raw(R"({"code":10000,"msg":"ok","data":null})"),
       dataIs(object(R"({"code":10000,"msg":"ok","data":null})"))},
      {"data number", plainData(5), dataIs(5)},
      {"data text", plainData("文本"), dataIs("文本")},
      {"data bool", plainData(false), dataIs(false)},
      {"data list", plainData(QJsonArray{1, 2}), dataIs(QJsonArray{1, 2})},
      {"data map", plainData(QJsonObject{{"k", "v"}}), dataIs(QJsonObject{{"k", "v"}})},
      {"a 5 MB reply", Reply::ok(QJsonObject{{"big", big}}), dataIs(QJsonObject{{"big", big}})},
      {"server-time not a number still deciphers", badServerTime, dataIs(QJsonObject{{"a", 1}})},
      {"invalid hex in enciphered data", badHex, dataIs("0G")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    answer("/t/bad", row.reply);
    row.check(call(QStringLiteral("/t/bad"), {}, {}));
  }
}

// The requests are all started before any is waited for, so they overlap and share one client and
// its signer.
TEST_F(EnvelopeTest, HundredConcurrentRequestsAllComplete) {
  answer("/t/many", Reply::ok(QJsonObject{{"n", 1}}));
  std::vector<Task<ApiResult>> tasks;
  for (int i = 0; i < 100; ++i)
    tasks.push_back(DioApi::instance()->request(QStringLiteral("/t/many"), QJsonObject{{"i", i}}));
  // The limit of 30 s is real time and covers the whole batch rather than each request.
  ASSERT_TRUE(pumpUntil([&] {
    return std::all_of(tasks.begin(), tasks.end(), [](const auto& t) { return t.isDone(); });
  }, 30000));
  for (auto& t : tasks) {
    EXPECT_TRUE(t.result().success) << t.result().message.toStdString();
    EXPECT_EQ(t.result().data, QJsonValue(QJsonObject{{"n", 1}}));
  }
  const auto seen = backend.requestsTo("/t/many");
  ASSERT_EQ(seen.size(), 100u);
  // Signing is done per request, so one mixed up with another's fields would fail the server's
  // check.
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& r) { return r.signatureOk; }));
}

TEST_F(EnvelopeTest, RequestsUnderWaySurviveAReset) {
  auto gate = std::make_shared<Gate>();
  Reply held = Reply::ok(QJsonObject{{"late", true}});
  held.gate = gate;
  answer("/t/held", held);
  answer("/t/now", Reply::ok());
  Task<ApiResult> underWay = DioApi::instance()->request(QStringLiteral("/t/held"));
  // The request has to have reached the server before the client is replaced; otherwise the test
  // would not cover one under way.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/t/held") == 1; }));

  AppModel model = buildAppModel();
  model.os_version = QStringLiteral("12 (bookworm)");
  // Two resets in a row, so the client that sent the held request is no longer the current one,
  // nor the one before it.
  const auto first = DioApi::instance(true, model);
  const auto second = DioApi::instance(true, model);
  EXPECT_NE(first, second) << "each reset builds a new client";
  EXPECT_EQ(DioApi::instance(), second);
  EXPECT_TRUE(call(QStringLiteral("/t/now")).success);
  // The new client carries the model's facts (the peer's parser decodes the percent-encoding).
  EXPECT_NE(backend.lastRequest("/t/now")->header("user-agent").find(";android;12 (bookworm)"),
            std::string::npos);

  // Opened only after both resets and a request through the new client, so the old request's reply
  // arrives when its client has long been replaced.
  gate->open();
  const ApiResult r = waitFor(std::move(underWay));
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.data, QJsonValue(QJsonObject{{"late", true}}));
}
