// The streamed tool answer over the in-process local back end.
#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/backend_hooks.h"
#include "app/backend/token_store.h"
#include "app/backend/writer_stream.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/translations.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/text/writer_answer_view.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/pump.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Runs a WriterStream against the in-process back end on a fake clock. start() posts a request and
// keeps its cancel token, the callbacks count pieces and ends and keep the last ended message, and
// ended() pumps until the wanted end has come. Pieces, ends and ratings are counted over the whole
// test unless it zeroes them.
class WriterStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend_));
    // Waits for the save to finish, so that a test's first request can't go out ahead of the
    // stored token.
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
    stream_->countForRating = [this] { ++ratings_; };
  }
  void TearDown() override { testsupport::disconnectClient(backend_); }

  void start(const QString& tool = QStringLiteral("12")) {
    token_ = stream_->postData(tool, QStringLiteral("[]"), 0, [this](const QString&) { ++chunks_; },
                               [this](const ToolMessage& m) {
                                 ++ends_;
                                 ended_ = m;
                               });
  }
  // n is the total number of ends, not of further ones, so a test that starts twice waits for
  // ended(2). The condition also steps the fake clock's frames, since work that hangs on that
  // clock wouldn't move by pumping alone.
  bool ended(int n = 1) {
    return pumpUntil([&] {
      testsupport::stepFrames(clock_, 16);
      return ends_ >= n;
    });
  }
  std::vector<Request> sends() const { return backend_.requestsTo("/toolCollection/send"); }

  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  // Declared after the clock, back end and storage, so the fixture lets go of the stream before
  // those are destroyed.
  std::shared_ptr<WriterStream> stream_ = std::make_shared<WriterStream>();
  CancelToken token_;
  int chunks_ = 0, ends_ = 0, ratings_ = 0;
  ToolMessage ended_;
};

TEST_F(WriterStreamTest, PiecesMakeTheAnswerAndOneEnd) {
  backend_.on("/toolCollection/send", [](const Request&) {
    // Apart in time, so each piece is its own read.
    return Reply::eventStream({"a", "b", "c"}, Reply::ok(QJsonObject{{"answer_type", "text"}}), 30);
  });
  start();
  // Read before the event loop is pumped: waiting has to be set already when postData returns.
  EXPECT_TRUE(stream_->waiting.get());
  ASSERT_TRUE(ended());
  EXPECT_EQ(stream_->answer.get(), "abc");
  EXPECT_EQ(ended_.msg, "abc");
  EXPECT_EQ(ended_.type, "text");
  // The tool id "12" that start() sends by default comes back as a number.
  EXPECT_EQ(ended_.app_id, 12);
  EXPECT_EQ(chunks_, 3);
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(ratings_, 1);
  EXPECT_FALSE(stream_->waiting.get());
  const QJsonObject body = sends().at(0).bodyObject();
  EXPECT_EQ(body.value("stream").toInt(), 1);
  EXPECT_EQ(body.value("image_original").toInt(), 0);
  EXPECT_EQ(body.value("request_id").toString(), stream_->requestId);
}

TEST_F(WriterStreamTest, StopAfterSomeTextReportsItAndTakesTheStopAnswer) {
  auto gate = std::make_shared<localbackend::Gate>();
  backend_.on("/toolCollection/send", [gate](const Request&) {
    Reply r = Reply::eventStream({"a", "b", "c"}, Reply::ok(QJsonObject{{"answer_type", "text"}}));
    // Holds back the third piece, so the answer rests at "ab" when the cancel comes.
    r.stream.at(2).gate = gate;
    return r;
  });
  backend_.on("/toolCollection/stop", [](const Request&) { return Reply::ok(QJsonObject{{"answer", "abc"}}); });
  start();
  ASSERT_TRUE(pumpUntil([&] { return stream_->answer.get() == "ab"; }));
  token_.cancel();
  ASSERT_TRUE(ended());
  // Opened only after the end has arrived, which shows that the end came from the stop's reply and
  // not from the rest of the stream.
  gate->open();
  const auto stops = backend_.requestsTo("/toolCollection/stop");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].bodyObject().value("answer").toString(), "ab");
  EXPECT_EQ(stops[0].bodyObject().value("request_id").toString(), stream_->requestId);
  // The two texts differ on purpose: the ended message takes the stop reply's "abc", while the
  // shown answer stays at the "ab" that had arrived.
  EXPECT_EQ(ended_.msg, "abc");
  EXPECT_EQ(stream_->answer.get(), "ab");
}

TEST_F(WriterStreamTest, ASecondAnswerStartsWithoutTheOldType) {
  backend_.on("/toolCollection/send", [](const Request&) {
    return Reply::eventStream({"http://x/y.png"}, Reply::ok(QJsonObject{{"answer_type", "image"}}));
  });
  start();
  ASSERT_TRUE(ended());
  EXPECT_EQ(stream_->message.type, "image");
  const QString first = stream_->requestId;
  // The checks that follow run before any of the new reply is read, so they show the state
  // postData itself leaves: a new request id, no type, no text, and waiting set again.
  start();
  EXPECT_NE(stream_->requestId, first);
  EXPECT_TRUE(stream_->message.type.isEmpty());
  EXPECT_TRUE(stream_->answer.get().isEmpty());
  EXPECT_TRUE(stream_->waiting.get());
  ASSERT_TRUE(ended(2));
}

TEST_F(WriterStreamTest, StopWhileTypingSendsNoStopAndKeepsTheTypedPart) {
  // A plain reply instead of an event stream: all of "abcdef" arrives at once and the answer then
  // grows bit by bit. A cancel during that time has nothing left to stop at the back end.
  backend_.on("/toolCollection/send",
              [](const Request&) { return Reply::ok(QJsonObject{{"answer", "abcdef"}, {"answer_type", "text"}}); });
  start();
  ASSERT_TRUE(testsupport::settleInRealTime(clock_, [&] {
    return stream_->answer.get().size() >= 2;
  }));
  token_.cancel();
  ASSERT_TRUE(ended());
  EXPECT_TRUE(backend_.requestsTo("/toolCollection/stop").empty());
  EXPECT_EQ(ended_.msg, stream_->answer.get());
  // Fewer than the six characters of "abcdef" proves the typing was cut short. The exact length
  // depends on timing, so it is compared with the shown answer instead of a fixed text.
  EXPECT_LT(ended_.msg.size(), 6);
}

// With no text at all the end callback still has to run, with an empty message and waiting
// cleared, or a page would stay in its loading state.
TEST_F(WriterStreamTest, NetworkFailureBeforeTextEndsEmptyWithoutRating) {
  backend_.on("/toolCollection/send", [](const Request&) {
    Reply r = Reply::ok();
    r.drop = Reply::Drop::BeforeReply;
    return r;
  });
  start();
  ASSERT_TRUE(ended());
  EXPECT_TRUE(ended_.msg.isEmpty());
  EXPECT_EQ(ratings_, 0);
  EXPECT_FALSE(stream_->waiting.get());
}

// A stream that fails after some text is a cut answer, dropped as the chat drops it: the text
// shown is emptied, the end brings an empty message (the pages go back to their form), no
// stop report goes, and the failure's toast is the chat's.
TEST_F(WriterStreamTest, AStreamThatFailsAfterTextEndsWithoutItsAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool dropBeforeEnd;  // the connection closes after the pieces, before the end marker
    const char* logged;  // a log line that shows how it failed
  };
  const std::string megabyte(1024 * 1024, 'a');
  std::vector<std::string> pastTheCap{"第一段"};
  // Nine pieces of 1,048,576 bytes make 9,437,184, clearly past the 8,388,608 named in the
  // expected log line.
  pastTheCap.insert(pastTheCap.end(), 9, megabyte);
  const Case cases[] = {
      {"cut at the stream's size cap", pastTheCap, false, "sendOverNetwork reply cut past 8388608 bytes "},
      {"its connection lost", {"第一段", "第二段"}, true, "stream response2 "},
  };
  HookRecorder hooks;
  hooks.install();
  // The default hooks come back before the recorder goes, ahead of the fixture's tear-down.
  struct HooksBack {
    ~HooksBack() { resetBackendHooks(); }
  } hooksBack;
  WriterAnswerView view(stream_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rest waits until the first piece is shown: however fast the bytes come, text has
    // arrived before the failure.
    const auto shown = std::make_shared<localbackend::Gate>();
    backend_.on("/toolCollection/send", [&c, shown](const Request&) {
      Reply r = Reply::eventStream(c.pieces, Reply::ok(QJsonObject{{"answer_type", "text"}}));
      r.stream.at(1).gate = shown;
      if (c.dropBeforeEnd) {
        // Takes off the closing entry that follows the pieces, so they arrive in full but the end
        // marker never does.
        r.stream.pop_back();
        r.drop = Reply::Drop::MidReply;
      }
      return r;
    });
    // A new capture for each case, so the count of one matching line can't include the case
    // before.
    LogCapture logs;
    hooks.toasts.clear();
    // Without this the second case would find ends_ at 1 already and its wait would finish at
    // once.
    ends_ = chunks_ = ratings_ = 0;
    start();
    ASSERT_TRUE(pumpUntil(
        [&] {
          testsupport::stepFrames(clock_, 16);
          if (chunks_ > 0) shown->open();
          return ends_ >= 1;
        },
        30000));
    EXPECT_EQ(ends_, 1);
    EXPECT_GT(chunks_, 0) << "text had arrived";
    EXPECT_TRUE(ended_.msg.isEmpty());
    EXPECT_TRUE(stream_->answer.get().isEmpty());
    EXPECT_TRUE(stream_->message.msg.isEmpty());
    EXPECT_FALSE(stream_->waiting.get());
    EXPECT_EQ(ratings_, 0);
    EXPECT_EQ(view.markdown(), nullptr) << "the view shows no text";
    EXPECT_FALSE(view.showsLoading());
    EXPECT_TRUE(backend_.requestsTo("/toolCollection/stop").empty());
    EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
    EXPECT_EQ(logs.lines().filter(QString::fromUtf8(c.logged)).size(), 1);
  }
}

// Unlike a lost connection, a refusal closes the stream properly with a failure payload, and the
// "ab" already received stays in the ended message.
TEST_F(WriterStreamTest, RefusalKeepsTheTextSoFar) {
  backend_.on("/toolCollection/send",
              [](const Request&) { return Reply::eventStream({"ab"}, Reply::failure(10005, "不合规")); });
  start();
  ASSERT_TRUE(ended());
  EXPECT_EQ(ended_.msg, "ab");
}

TEST_F(WriterStreamTest, ClosedOwnerStillReportsTheStopAndNothingElse) {
  auto gate = std::make_shared<localbackend::Gate>();
  backend_.on("/toolCollection/send", [gate](const Request&) {
    Reply r = Reply::eventStream({"a", "b"}, Reply::ok(QJsonObject{{"answer_type", "text"}}));
    r.stream.at(1).gate = gate;
    return r;
  });
  start();
  ASSERT_TRUE(pumpUntil([&] { return stream_->answer.get() == "a"; }));
  // Detaching comes before the cancel: the owner's callbacks are cut off, yet the stop request
  // still has to reach the back end.
  stream_->detach();
  token_.cancel();
  ASSERT_TRUE(testsupport::waitAnswered(backend_, "/toolCollection/stop", 1));
  gate->open();
  // Gives the released piece and any late callback time to arrive; the zero counts below would
  // prove little without it.
  pumpFor(50);
  EXPECT_EQ(ends_, 0);
  EXPECT_EQ(ratings_, 0);
}

TEST_F(WriterStreamTest, ViewShowsLoadingThenTextAndOnlyWebPictures) {
  auto gate = std::make_shared<localbackend::Gate>();
  backend_.on("/toolCollection/send", [gate](const Request& r) {
    const QString tool = r.bodyObject().value("tool_id").toString();
    // Both replies claim the type "image", so the address alone decides between a picture and
    // text. The web address needn't load, as the test asks only whether a picture view exists.
    Reply reply = Reply::eventStream({tool == "1" ? "http://127.0.0.1:1/image" : "file:///etc/passwd"},
                                     Reply::ok(QJsonObject{{"answer_type", "image"}}));
    reply.stream.at(0).gate = gate;
    return reply;
  });
  WriterAnswerView view(stream_);
  start(QStringLiteral("1"));
  EXPECT_TRUE(view.showsLoading());
  gate->open();
  ASSERT_TRUE(ended());
  EXPECT_FALSE(view.showsLoading());
  ASSERT_NE(view.picture(), nullptr);
  EXPECT_EQ(view.markdown(), nullptr);

  // The gate is shared by both requests and is open by now, so this answer isn't held back.
  start(QStringLiteral("2"));
  ASSERT_TRUE(ended(2));
  EXPECT_EQ(view.picture(), nullptr) << "a picture only for a web address";
  EXPECT_NE(view.markdown(), nullptr);
}

// The column gives a picture no height of its own: it takes the view's width at its ratio.
TEST_F(WriterStreamTest, APictureAnswerIsShownAtTheViewsWidth) {
  const QString address = QString::fromStdString(backend_.baseUrl()) + "drawn/answer.png";
  backend_.on("/toolCollection/send", [address](const Request&) {
    return Reply::eventStream({address.toStdString()}, Reply::ok(QJsonObject{{"answer_type", "image"}}));
  });
  WriterAnswerView view(stream_);
  view.resize(400, 100);
  view.show();
  start(QStringLiteral("1"));
  ASSERT_TRUE(ended());
  ASSERT_NE(view.picture(), nullptr);
  // The expected height comes from the loaded image's own pixels, so nothing can be compared
  // before it is there.
  ASSERT_TRUE(pumpUntil([&] { return !view.picture()->image().isNull(); }, 10000)) << "the picture loads";
  const QSize pixels = view.picture()->image().size();
  // At a width of 400, an image twice as wide as it is tall should be 200 high, whatever the
  // view's own height of 100. The tolerance of 1 takes up rounding to whole pixels.
  EXPECT_NEAR(view.picture()->height(), 400.0 * pixels.height() / pixels.width(), 1.0);
  view.resize(200, 100);
  // Read straight after the resize with no pumping between, so the picture's height has to be
  // updated within the resize itself.
  EXPECT_NEAR(view.picture()->height(), 200.0 * pixels.height() / pixels.width(), 1.0) << "and follows its width";
}

}  // namespace
