// Streamed answers: the decoder and StreamReply piece by piece, then over loopback HTTP.

#include <QtCore/QJsonDocument>
#include <string>

#include "app/backend/app_state_access.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/crypto.h"
#include "app/backend/dio_api.h"
#include "app/backend/http_types.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "tests/backend_client/test_support.h"

using localbackend::Gate;
using localbackend::Reply;
using localbackend::StreamPiece;

namespace {

// Used both as the app state's bodyKey and as the key that enciphers the second variant below; the
// two must match, or the decoder could not read the enciphered data.
const QString kKey = QStringLiteral("0123456789abcdef");

// Drives StreamReply without a network. A bare AppState supplies the body key and a HookRecorder
// catches toasts, so a test sees the callbacks and the user-facing messages side by side.
class StreamReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state->bodyKey = kKey;
    // The lambda captures its own shared_ptr, so the AppState stays alive for as long as the
    // lookup is registered, even once this fixture has been destroyed.
    setAppStateLookup([s = state] { return s; });
    hooks.install();
  }
  void TearDown() override { resetBackendHooks(); }

  // Feeds `pieces` as raw bytes through the decoder, then ends the body.
  std::shared_ptr<StreamReply> run(const QList<QByteArray>& pieces, bool eventStream, StreamLog& log,
                                   bool encrypted = false, CancelToken token = {}, bool end = true) {
    auto reply = std::make_shared<StreamReply>(log.callbacks(), token, encrypted);
    StreamBodyReader reader(reply, eventStream);
    // When feed() refuses a piece, the rest and end() are skipped. A finish recorded in that case
    // therefore came from feed() itself, not from the end of the body.
    for (const QByteArray& p : pieces)
      if (!reader.feed(p)) return reply;
    if (end) reader.end();
    return reply;
  }

  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  HookRecorder hooks;
};

// Builds a server reply body. QJsonObject keeps its keys sorted, so the bytes run code, data, msg
// whatever the order written here, and the compact form leaves no white space between them.
QByteArray envelope(const QJsonValue& data, int code = 10000, const char* msg = "ok") {
  return QJsonDocument(QJsonObject{{"code", code}, {"msg", msg}, {"data", data}}).toJson(QJsonDocument::Compact);
}

}  // namespace

// Cuts the body at each byte offset, so the break falls inside three-byte Chinese characters, the
// four-byte emoji, the marker and the JSON in turn. The decoder has to carry partial characters
// and partial markers from one piece to the next.
TEST_F(StreamReplyTest, EveryTwoPieceSplitOfAnEventStreamGivesTheSameAnswer) {
  const QString text = QStringLiteral("你好，世界🙂 ok");
  const QJsonObject data{{"answer", text}};
  // The plain variant starts with a line feed and two spaces that must not show up in the text.
  // The enciphered one carries its data as a hex string that has to come out as the same object.
  struct Variant {
    const char* name;
    bool encrypted;
    QByteArray body;
  } variants[] = {
      {"plain data", false, "\n  " + text.toUtf8() + "[DONE]" + envelope(data)},
      {"enciphered data", true,
       text.toUtf8() + "[DONE]" +
           envelope(aesEncryptHex(QString::fromUtf8(QJsonDocument(data).toJson()), kKey))},
  };
  for (const auto& v : variants) {
    // Running from 0 up to and including the size also covers an empty first piece and an empty
    // second piece.
    for (qsizetype cut = 0; cut <= v.body.size(); ++cut) {
      SCOPED_TRACE(std::string(v.name) + " cut at byte " + std::to_string(cut));
      StreamLog log;
      run({v.body.left(cut), v.body.mid(cut)}, true, log, v.encrypted);
      // The joined text is compared, since how it is divided into callbacks depends on the cut.
      EXPECT_EQ(log.text(), text);
      // At least one, not exactly one: a piece that arrives after the marker can report the stream
      // end again.
      EXPECT_GE(log.streamEnds, 1);
      EXPECT_EQ(log.dones, 1);
      EXPECT_TRUE(log.doneAsText);
      ASSERT_EQ(log.finishes, 1);
      EXPECT_TRUE(log.success);
      EXPECT_TRUE(log.third);
      EXPECT_EQ(log.data(), QJsonValue(data));
    }
  }
  // The recorder is not cleared between cuts, so this single check covers both variants at each
  // offset.
  EXPECT_TRUE(hooks.toasts.isEmpty());
}

// With eventStream false the body is one JSON envelope, and its answer is handed out character by
// character on a timer instead of as it arrives.
TEST_F(StreamReplyTest, EveryTwoPieceSplitOfAPlainReplyIsTypedOut) {
  FakeClock clock;
  const QByteArray body = envelope(QJsonObject{{"answer", "你好🙂"}, {"answer_type", "text"}});
  for (qsizetype cut = 0; cut <= body.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    StreamLog log;
    auto reply = run({body.left(cut), body.mid(cut)}, false, log);
    // Four ticks of 40 ms: the characters come at 40, 80 and 120 ms, and the finish at 160 ms.
    clock.advance(40 * 4);
    // The emoji takes two UTF-16 units in a QString, yet it must come out as one text and not as
    // two halves.
    EXPECT_EQ(log.texts, QStringList({"你", "好", "🙂"}));
    ASSERT_EQ(log.finishes, 1);
    EXPECT_TRUE(log.success);
    // A timer left pending here would mean that typing went on after the finish.
    EXPECT_EQ(clock.pendingTimers(), 0);
  }
}

// Calls onChunk() directly with decoded text, so the marker search and the wait for a complete
// final object are tested apart from the byte decoder.
TEST_F(StreamReplyTest, PiecesBeforeTheMarkerGoOutAsTheyArrive) {
  StreamLog log;
  auto reply = std::make_shared<StreamReply>(log.callbacks(), CancelToken(), false);
  reply->onChunk(QStringLiteral("\n\n  abc"));
  EXPECT_EQ(log.texts, QStringList({"abc"})) << "leading white space of the first piece goes";
  reply->onChunk(QStringLiteral(" de"));
  EXPECT_EQ(log.texts, QStringList({"abc", " de"})) << "later pieces keep theirs";
  EXPECT_EQ(log.streamEnds, 0);
  // One chunk carries the last text, the marker and the start of the final object. Just "f" may go
  // out as text; the remainder is kept until the object is complete.
  reply->onChunk(QStringLiteral("f[DONE]{\"code\":10000,\"msg\":\"ok\",\"data\":{\"a\""));
  EXPECT_EQ(log.texts.last(), QStringLiteral("f"));
  EXPECT_EQ(log.streamEnds, 1);
  EXPECT_EQ(log.finishes, 0);
  reply->onChunk(QStringLiteral(":1}"));  // ends with "}" but the object is not complete yet
  EXPECT_EQ(log.finishes, 0) << "a partial object ending with } waits for the rest";
  // The chunk after the marker reported the stream end again, so a receiver of onStreamEnd must
  // tolerate repeats.
  EXPECT_EQ(log.streamEnds, 2);
  reply->onChunk(QStringLiteral("}"));
  ASSERT_EQ(log.finishes, 1);
  EXPECT_TRUE(log.success);
  EXPECT_EQ(log.data(), QJsonValue(QJsonObject{{"a", 1}}));
  // Input after the finish, be it another chunk or the end of the body, has to be ignored.
  reply->onChunk(QStringLiteral("}"));
  reply->onBodyEnd();
  EXPECT_EQ(log.finishes, 1) << "exactly once";
}

// Five bodies that end without a usable envelope. They share one outcome: a single finish with an
// empty object, no onDone, and the server error toast.
TEST_F(StreamReplyTest, EndingsWithoutAReadableFinalObjectFinishOnce) {
  struct Case {
    const char* name;
    QList<QByteArray> pieces;
    bool eventStream;
  } cases[] = {
      {"text and no marker", {"abc", "def"}, true},
      {"marker and no object", {"abc[DONE]"}, true},
      {"marker and a broken object", {"abc[DONE]{\"code\":", "10000}"}, true},
      {"plain reply cut short", {"{\"code\":10000,\"msg\":\"ok\",\"data\":{}"}, false},
      {"empty body", {}, true},
  };
  // The object split over two pieces joins to {"code":10000}, which is complete JSON but has
  // neither msg nor data. The plain reply ends in a brace that closes data, leaving the outer
  // object open.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder lives for the whole test, so toasts of the previous case would otherwise be
    // counted in this one.
    hooks.toasts.clear();
    StreamLog log;
    run(c.pieces, c.eventStream, log);
    ASSERT_EQ(log.finishes, 1);
    EXPECT_EQ(log.data(), QJsonValue(QJsonObject()));
    EXPECT_FALSE(log.success);
    EXPECT_TRUE(log.third);
    EXPECT_EQ(log.dones, 0);
    EXPECT_EQ(hooks.toasts, QStringList({tr_("global_server_error")}));
  }
  // "[DO" is the first half of the marker, so it cannot be told from one until more text or the
  // end of the body arrives. At the end it has to be given out, not lost.
  StreamLog held;
  run({"abc[DO"}, true, held);
  EXPECT_EQ(held.text(), QStringLiteral("abc[DO")) << "what only looked like a marker was text";
}

// An envelope can be well formed and still not mean success. The code decides whether the server's
// msg becomes a toast, while data is passed on where it is present.
TEST_F(StreamReplyTest, FinalObjectsWithOtherCodes) {
  StreamLog log;
  run({"x[DONE]" + envelope(QJsonObject{{"k", 1}}, 20001, "余额不足")}, true, log);
  EXPECT_EQ(hooks.toasts, QStringList({"余额不足"}));
  EXPECT_EQ(log.finishes, 1);
  EXPECT_FALSE(log.success);
  EXPECT_TRUE(log.third);
  // The data of a failed reply still reaches the caller, next to success being false.
  EXPECT_EQ(log.data(), QJsonValue(QJsonObject{{"k", 1}}));

  hooks.toasts.clear();
  StreamLog login;
  run({"[DONE]{\"code\":11002,\"msg\":\"请先登录\"}"}, true, login);
  EXPECT_TRUE(hooks.toasts.isEmpty()) << "no toast for 11002";
  EXPECT_EQ(login.finishes, 1);
  EXPECT_FALSE(login.success);

  StreamLog badMsg;
  // Here msg is a number, not a string. Even with code 10000 the finish carries an empty object.
  run({"[DONE]{\"code\":10000,\"msg\":3}"}, true, badMsg);
  EXPECT_EQ(badMsg.finishes, 1);
  EXPECT_EQ(badMsg.data(), QJsonValue(QJsonObject()));
}

// Invalid bytes end the reply as a network error with its own toast, unlike an unreadable final
// object, which finishes with an empty object and the server error toast.
TEST_F(StreamReplyTest, MalformedUtf8IsAStreamError) {
  struct Case {
    const char* name;
    QList<QByteArray> pieces;
  } cases[] = {
      {"a stray continuation byte", {"ab", "\x80"}},
      {"an invalid lead byte", {"\xff"}},
      {"an overlong form", {"\xc0\xaf"}},
      {"a surrogate", {"\xed\xa0\x80"}},
      {"cut off at the end", {"ab\xe4\xbd"}},
  };
  // C0 AF is a two-byte form of the slash, and ED A0 80 would be U+D800. E4 BD is the start of 你
  // (E4 BD A0), so that case is noticed not by feed() but when the body ends.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hooks.toasts.clear();
    StreamLog log;
    run(c.pieces, true, log);
    ASSERT_EQ(log.finishes, 1);
    // The result holds a stop kind here instead of data, so stopKind() has a value.
    EXPECT_EQ(log.stopKind(), StreamStopKind::networkError());
    EXPECT_FALSE(log.success);
    EXPECT_TRUE(log.third);
    EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
  }
}

// Timeline for two characters: 你 at 40 ms, 好 at 80 ms, then onDone and onFinish at 120 ms. The
// finish takes a tick of its own after the last character.
TEST_F(StreamReplyTest, TypedOutAnswersOneCharacterEvery40Ms) {
  FakeClock clock;
  StreamLog log;
  // The returned reply is dropped, yet typing goes on, so the caller need not hold it. The log
  // must stay in scope, because the callbacks write to it.
  run({envelope(QJsonObject{{"answer", "你好"}, {"answer_type", "text"}})}, false, log);
  EXPECT_TRUE(log.texts.isEmpty());
  clock.advance(39);
  EXPECT_TRUE(log.texts.isEmpty());
  clock.advance(1);
  EXPECT_EQ(log.texts, QStringList({"你"}));
  clock.advance(40);
  EXPECT_EQ(log.texts, QStringList({"你", "好"}));
  EXPECT_EQ(log.finishes, 0);
  clock.advance(40);
  EXPECT_EQ(log.dones, 1);
  EXPECT_TRUE(log.doneAsText);
  ASSERT_EQ(log.finishes, 1);
  EXPECT_TRUE(log.success && log.third);
  EXPECT_EQ(log.data().toObject().value("answer"), QJsonValue("你好"));

  StreamLog noType;
  run({envelope(QJsonObject{{"answer", "嗨"}})}, false, noType);
  // One tick for the single character and one for the finish.
  clock.advance(80);
  EXPECT_EQ(noType.texts, QStringList({"嗨"})) << "no answer_type types out like text";
  EXPECT_EQ(noType.finishes, 1);

  StreamLog picture;
  // An image answer is not typed: onDone and onFinish have both run by the time run() returns,
  // without the clock moving. onDone is told that this is not text, and the last onFinish argument
  // is false.
  run({envelope(QJsonObject{{"answer", "https://x/p.png"}, {"answer_type", "image"}})}, false, picture);
  EXPECT_TRUE(picture.texts.isEmpty());
  EXPECT_EQ(picture.dones, 1);
  EXPECT_FALSE(picture.doneAsText);
  EXPECT_EQ(picture.finishes, 1);
  EXPECT_TRUE(picture.success);
  EXPECT_FALSE(picture.third);
}

// Cancelling a typed answer is not an error. The finish reports success, with the answer shortened
// to what had already been shown.
TEST_F(StreamReplyTest, CancellingWhileTypingCutsTheAnswerAtTheNextTick) {
  FakeClock clock;
  CancelToken token;
  StreamLog log;
  // The token goes in by value, and the later cancel() on this copy still reaches the reply, since
  // copies share their state.
  run({envelope(QJsonObject{{"answer", "abcdefghij"}})}, false, log, false, token);
  // Three ticks, so "abc" of the ten characters is out.
  clock.advance(120);
  EXPECT_EQ(log.text(), QStringLiteral("abc"));
  token.cancel();
  // cancel() itself reports nothing; the next tick notices it and finishes.
  EXPECT_EQ(log.finishes, 0);
  clock.advance(40);
  ASSERT_EQ(log.finishes, 1);
  EXPECT_TRUE(log.success);
  // The answer inside the data is cut as well, so what the caller stores agrees with what was
  // displayed.
  EXPECT_EQ(log.data().toObject().value("answer"), QJsonValue("abc"));
  EXPECT_EQ(log.text(), QStringLiteral("abc"));

  CancelToken emptyToken;
  StreamLog empty;
  // Cancelled before its first tick with nothing to type: the finish must still come, and the
  // answer stays an empty string.
  run({envelope(QJsonObject{{"answer", ""}})}, false, empty, false, emptyToken);
  emptyToken.cancel();
  clock.advance(40);
  ASSERT_EQ(empty.finishes, 1) << "an empty answer is not cut before its start";
  EXPECT_EQ(empty.data().toObject().value("answer"), QJsonValue(""));
}

// ---- Over loopback HTTP

namespace {

// Sends streamed requests through DioApi to the local back end, so the signing, the network reads
// and StreamReply are exercised together.
class StreamLoopbackTest : public BackendFixture {
 protected:
  void SetUp() override {
    // The base has to run first: it starts the server and installs the app state and hooks that
    // the client uses.
    BackendFixture::SetUp();
    // No test of this class logs in, so the requests carry no token for the server to accept.
    backend.setTokenCheck(false);
  }
  // Starts the request and returns the token that cancels it. The callbacks point into the log,
  // which therefore has to outlive the request.
  CancelToken post(StreamLog& log) {
    return DioApi::instance()->postStream(QStringLiteral("/chatV2/send"), QJsonObject{{"content", "你好"}},
                                          log.callbacks());
  }
  void answer(Reply reply) {
    backend.on("/chatV2/send", [reply](const localbackend::Request&) { return reply; });
  }
  // The first text goes out at once and the second waits for the gate, which lets a test act at a
  // known point in mid-stream. A null gate means no wait; without withFinal the stream has no
  // closing marker.
  static Reply piecesThenGate(std::shared_ptr<Gate> gate, bool withFinal) {
    Reply r = Reply::ok(QJsonObject{{"answer", "你好，世界"}});
    r.contentType = "text/event-stream";
    r.stream.push_back(StreamPiece{"你好", false, 0, nullptr});
    r.stream.push_back(StreamPiece{"，世界", false, 0, gate});
    if (withFinal) r.stream.push_back(StreamPiece{"[DONE]", true, 0, nullptr});
    return r;
  }
};

}  // namespace

TEST_F(StreamLoopbackTest, SeparateWritesArriveAsTheyAreSent) {
  auto gate = std::make_shared<Gate>();
  answer(piecesThenGate(gate, true));
  StreamLog log;
  post(log);
  // The gate is still shut, so seeing the first text proves that it was passed on before the reply
  // was complete.
  ASSERT_TRUE(pumpUntil([&] { return log.text() == QStringLiteral("你好"); }));
  EXPECT_EQ(log.finishes, 0);
  gate->open();
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  // Extra pumping after the finish gives a second one the chance to show up before the count is
  // checked.
  pumpFor(30);
  EXPECT_EQ(log.text(), QStringLiteral("你好，世界"));
  EXPECT_EQ(log.finishes, 1);
  EXPECT_TRUE(log.success);
  EXPECT_EQ(log.data(), QJsonValue(QJsonObject{{"answer", "你好，世界"}})) << "deciphered with api-haha";
  const auto sent = backend.lastRequest("/chatV2/send");
  EXPECT_TRUE(sent->signatureOk);
  EXPECT_EQ(sent->bodyObject(), QJsonObject({{"content", "你好"}}));
  EXPECT_NE(sent->form.at("_t"), "t") << "the placeholders are overwritten by the signer";
}

TEST_F(StreamLoopbackTest, APlainReplyIsTypedOut) {
  FakeClock clock;
  answer(Reply::ok(QJsonObject{{"answer", "好的"}, {"answer_type", "text"}}));
  StreamLog log;
  post(log);
  // A pending timer alone is no proof that the answer arrived, since the client's receive time-out
  // runs on this clock too. The server must also have answered 200, and the pump below then lets
  // the bytes reach the client.
  ASSERT_TRUE(pumpUntil([&] { return clock.pendingTimers() > 0 && backend.requestCount("/chatV2/send") == 1 &&
                                     backend.lastRequest("/chatV2/send")->answeredStatus == 200; }));
  pumpFor(50);
  // Two characters and the finish: three ticks.
  for (int i = 0; i < 3; ++i) clock.advance(40);
  EXPECT_EQ(log.texts, QStringList({"好", "的"}));
  EXPECT_EQ(log.finishes, 1);
  EXPECT_TRUE(log.success);
}

TEST_F(StreamLoopbackTest, CancelMidStreamStopsWithoutAToast) {
  auto gate = std::make_shared<Gate>();
  answer(piecesThenGate(gate, true));
  StreamLog log;
  CancelToken token = post(log);
  ASSERT_TRUE(pumpUntil([&] { return !log.texts.isEmpty(); }));
  token.cancel();
  // The finish comes while the gate is still shut, so cancelling does not depend on the server
  // sending more.
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  // Lets the server send the rest. Those late bytes must not cause a second finish or a toast.
  gate->open();
  pumpFor(50);
  EXPECT_EQ(log.finishes, 1);
  EXPECT_EQ(log.stopKind(), StreamStopKind::stopped());
  EXPECT_FALSE(log.success);
  EXPECT_TRUE(log.third);
  EXPECT_TRUE(hooks.toasts.isEmpty());
}

TEST_F(StreamLoopbackTest, CancelBeforeTheHeadersArrive) {
  auto gate = std::make_shared<Gate>();
  // The pieces have no gate; the reply as a whole does, so not even the headers leave the server.
  Reply held = piecesThenGate(nullptr, true);
  held.gate = gate;
  answer(held);
  StreamLog log;
  CancelToken token = post(log);
  // Waits until the server has the request, so the cancel falls between sending and the first
  // answer.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/chatV2/send") == 1; }));
  token.cancel();
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  gate->open();
  EXPECT_EQ(log.stopKind(), StreamStopKind::stopped());
  // False here and true when cancelled in mid-stream: the last onFinish argument tells whether the
  // reply had begun.
  EXPECT_FALSE(log.third);
  EXPECT_TRUE(hooks.toasts.isEmpty());
}

// The text received before the connection was lost stays delivered, while the missing final object
// is reported as a network error and not as a server error.
TEST_F(StreamLoopbackTest, AConnectionDroppedMidStreamIsANetworkError) {
  Reply r = piecesThenGate(nullptr, false);
  r.drop = Reply::Drop::MidReply;
  answer(r);
  StreamLog log;
  post(log);
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  pumpFor(30);
  EXPECT_EQ(log.finishes, 1);
  EXPECT_EQ(log.text(), QStringLiteral("你好，世界"));
  EXPECT_EQ(log.stopKind(), StreamStopKind::networkError());
  EXPECT_TRUE(log.third);
  EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
}

// The wait for more bytes is timed by the fake clock: 199,999 ms pass without effect, and one more
// makes the 200,000 that end the stream.
TEST_F(StreamLoopbackTest, AReceiveTimeOutAfterTheLastBytesEndsTheStream) {
  FakeClock clock;
  auto gate = std::make_shared<Gate>();
  answer(piecesThenGate(gate, true));
  StreamLog log;
  post(log);
  ASSERT_TRUE(pumpUntil([&] { return !log.texts.isEmpty(); }));
  // Lets the client finish handling the first bytes before fake time moves, so the time-out is
  // counted from them.
  pumpFor(30);
  clock.advance(199'999);
  pumpFor(30);
  EXPECT_EQ(log.finishes, 0) << "200 s since the last bytes have not passed yet";
  clock.advance(1);
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  gate->open();
  EXPECT_EQ(log.stopKind(), StreamStopKind::networkError());
  EXPECT_TRUE(log.third);
  EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
}

TEST_F(StreamLoopbackTest, AStreamPastItsSizeLimitEndsAsANetworkError) {
  Reply r = Reply::eventStream({}, Reply::ok(QJsonObject{{"answer", "x"}}));
  const std::string megabyte(1024 * 1024, 'a');
  // Nine pieces of 1,048,576 bytes make 9,437,184, which is past the limit of 8,388,608. They go
  // in front of the existing closing piece.
  for (int i = 0; i < 9; ++i) r.stream.insert(r.stream.begin(), StreamPiece{megabyte, false, 0, nullptr});
  answer(r);
  LogCapture logs;
  StreamLog log;
  post(log);
  // Megabytes take a while to pass through the event loop, hence the larger limit.
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }, 30000));
  pumpFor(30);
  EXPECT_EQ(log.finishes, 1);
  EXPECT_EQ(log.stopKind(), StreamStopKind::networkError());
  EXPECT_TRUE(log.third);
  // The text is pure ASCII, so its length in QChars equals its length in bytes.
  EXPECT_LE(log.text().size(), kMaxStreamedReplyBytes);
  EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
  EXPECT_EQ(logs.lines().filter("sendOverNetwork reply cut past 8388608 bytes ").size(), 1);
}

TEST_F(StreamLoopbackTest, MalformedUtf8OverTheWireIsAStreamError) {
  Reply r = piecesThenGate(nullptr, true);
  // FF and FE never occur in UTF-8. The first piece stays valid, so the error strikes after the
  // stream has begun.
  r.stream[1].text = "\xff\xfe";
  answer(r);
  StreamLog log;
  post(log);
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  pumpFor(30);
  EXPECT_EQ(log.finishes, 1);
  EXPECT_EQ(log.stopKind(), StreamStopKind::networkError());
}

TEST_F(StreamLoopbackTest, AFailedRequestFinishesBeforeAnyReply) {
  // With the server stopped, the connection fails before any reply. TearDown() calls stop() a
  // second time, so it has to bear being repeated.
  backend.stop();
  StreamLog log;
  post(log);
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  EXPECT_EQ(log.stopKind(), StreamStopKind::networkError());
  EXPECT_FALSE(log.success);
  EXPECT_FALSE(log.third);
  EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
}

// The code arrives in the final object of a stream that has already begun. The finish is still
// held back until the login sheet closes.
TEST_F(StreamLoopbackTest, AStreamedReplyWith11002OpensTheLoginSheetAndShowsNoToast) {
  answer(Reply::eventStream({"x"}, Reply::failure(11002, "请先登录")));
  StreamLog log;
  CancelToken token = post(log);
  ASSERT_TRUE(pumpUntil([&] { return hooks.sheetsOpened == 1; }));
  pumpFor(30);
  EXPECT_EQ(log.finishes, 0) << "the reply waits for the sheet";
  // Stands for the user closing the sheet: it completes the task the client is waiting on.
  hooks.sheet->complete();
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  pumpFor(30);
  EXPECT_EQ(log.finishes, 1);
  EXPECT_FALSE(log.success);
  // The client cancelled the token itself; the test never does.
  EXPECT_TRUE(token.isCancelled());
  EXPECT_TRUE(hooks.toasts.isEmpty());
}
