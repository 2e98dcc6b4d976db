/*
 * Plays the native side of method and event channels to check what the app side receives. A test
 * registers a handler under a channel name in the process-wide ChannelRegistry, then calls or
 * listens through the app's channel functions. Method replies come back as a ChannelResult, stream
 * events as ChannelEvent values passed to a callback tied to a Lifetime. Where no handler is
 * registered, both paths report a not-implemented error instead of staying silent.
 */
#include <gtest/gtest.h>

#include "app/core/channel.h"
#include "app/core/clock.h"
#include "tavrin/channels.h"

namespace {

using tavrin::ChannelRegistry;
using tavrin::ChannelReply;

// Registers fake native handlers for one test and removes them after it.
class ChannelTest : public ::testing::Test {
 protected:
  // The registry outlives the fixture, so an empty handler is set for each name used. A handler
  // left behind would keep references to a finished test's fixture and locals.
  void TearDown() override {
    for (const QString& name : methods_) ChannelRegistry::instance().setMethodHandler(name, {});
    for (const QString& name : streams_) ChannelRegistry::instance().setStreamHandler(name, {});
  }
  void fakeMethods(const QString& name, tavrin::MethodHandler handler) {
    methods_ << name;
    ChannelRegistry::instance().setMethodHandler(name, std::move(handler));
  }
  void fakeStream(const QString& name, tavrin::StreamHandler handler) {
    streams_ << name;
    ChannelRegistry::instance().setStreamHandler(name, std::move(handler));
  }

  // While it exists this clock is the one appClock() returns. It is declared before owner_, so it
  // is destroyed after it and the owner's timers can still be cancelled on it.
  FakeClock clock_;
  Lifetime owner_;
  QStringList methods_, streams_;
};

// Wraps an invoke in a Task, so that a test which is no coroutine itself can poll isDone() and
// read result(). A handler that answers within the call leaves the task done on return.
Task<ChannelResult> call(const QString& name, const QString& method, QVariant args = {}) {
  co_return co_await channel(name).invoke(method, args);
}

TEST_F(ChannelTest, AFakeHandlerAnswersAnInvokeLater) {
  // The handler answers 30 ms later, as a native call that does its work off the caller's turn.
  fakeMethods("test_window", [this](const QString& method, const QVariant& args,
                                    tavrin::MethodResult result) {
    if (method == "getBounds") {
      // Both captures are copies, because the handler has returned by the time the timer fires.
      // The owner is the fixture's, so the timer cannot outlast the test.
      appClock().after(30, owner_, [result, args] {
        // The reply is the caller's own map plus a width, so {x: 5} must come back as {x: 5,
        // width: 1200}. That shows the arguments and the reply each crossed the channel.
        QVariantMap bounds = args.toMap();
        bounds["width"] = 1200;
        result(ChannelReply::success(bounds));
      });
    } else if (method == "fail") {
      result(ChannelReply::error("busy", "try later"));
    } else {
      result(ChannelReply::notImplemented());
    }
  });

  Task<ChannelResult> bounds = call("test_window", "getBounds", QVariantMap{{"x", 5}});
  EXPECT_FALSE(bounds.isDone());
  clock_.advance(30);
  ASSERT_TRUE(bounds.isDone());
  EXPECT_TRUE(bounds.result().ok);
  EXPECT_EQ(bounds.result().value.toMap(), (QVariantMap{{"x", 5}, {"width", 1200}}));

  // This branch replies before the handler returns, so the clock needs no advance.
  Task<ChannelResult> failed = call("test_window", "fail");
  ASSERT_TRUE(failed.isDone());
  EXPECT_FALSE(failed.result().ok);
  EXPECT_EQ(failed.result().error.code, "busy");
  EXPECT_EQ(failed.result().error.message, "try later");
  EXPECT_FALSE(failed.result().error.isNotImplemented());

  Task<ChannelResult> unknown = call("test_window", "noSuchMethod");
  ASSERT_TRUE(unknown.isDone());
  EXPECT_FALSE(unknown.result().ok);
  EXPECT_TRUE(unknown.result().error.isNotImplemented());
}

TEST_F(ChannelTest, AnUnregisteredChannelAnswersNotImplemented) {
  // Channels without a native side on this platform stay unregistered.
  for (const char* name : {"vibration", "speech_to_text", "never_registered"}) {
    Task<ChannelResult> r = call(name, "start");
    ASSERT_TRUE(r.isDone()) << name;
    EXPECT_FALSE(r.result().ok) << name;
    EXPECT_TRUE(r.result().error.isNotImplemented()) << name;
    EXPECT_EQ(r.result().error.message, "not implemented") << name;
  }
}

TEST_F(ChannelTest, AnEventChannelDeliversAStreamAndHearsTheCancelWhenTheOwnerGoes) {
  // The test keeps the sink so that it can send events after the listen handler has returned, as a
  // native source would.
  std::shared_ptr<tavrin::EventSink> sink;
  QVariantList cancelledWith;
  fakeStream("test_connectivity",
             {[&](const QVariant&, std::shared_ptr<tavrin::EventSink> s) { sink = std::move(s); },
              [&](const QVariant& args) { cancelledWith << args; }});

  QVariantList values;
  QStringList errors;
  // Held by pointer so that the owner can end in the middle of the test.
  auto listener = std::make_unique<Lifetime>();
  listenChannel(
      "test_connectivity", *listener,
      [&](const ChannelEvent& e) {
        if (e.kind == ChannelEvent::Data) values << e.value;
        if (e.kind == ChannelEvent::Error) errors << e.error.code;
      },
      QVariantMap{{"watch", "wifi"}});
  // The listen handler has already run inside listenChannel(), so the sink is there without any
  // wait.
  ASSERT_TRUE(sink);
  sink->success("wifi");
  sink->error("flaky");
  sink->success("none");
  // An error is one event among others and does not end the stream: "none", sent after "flaky",
  // still arrives.
  EXPECT_EQ(values, (QVariantList{"wifi", "none"}));
  EXPECT_EQ(errors, QStringList{"flaky"});
  EXPECT_TRUE(cancelledWith.isEmpty());

  listener.reset();  // the owner goes: the native side is told, later events are dropped
  ASSERT_EQ(cancelledWith.size(), 1);
  // The cancel handler gets the same arguments as the listen call, which lets the native side tell
  // which subscription ended.
  EXPECT_EQ(cancelledWith[0].toMap().value("watch"), "wifi");
  EXPECT_FALSE(sink->isActive());
  sink->success("ethernet");
  EXPECT_EQ(values.size(), 2);
}

TEST_F(ChannelTest, AStreamEndsOnceAndAnUnregisteredStreamReportsNotImplemented) {
  std::shared_ptr<tavrin::EventSink> sink;
  int cancels = 0;
  fakeStream("test_player", {[&](const QVariant&, std::shared_ptr<tavrin::EventSink> s) { sink = s; },
                             [&](const QVariant&) { ++cancels; }});
  QList<ChannelEvent::Kind> kinds;
  listenChannel("test_player", owner_, [&](const ChannelEvent& e) { kinds << e.kind; });
  sink->success(1);
  sink->endOfStream();
  sink->success(2);  // after the end: dropped
  EXPECT_EQ(kinds, (QList<ChannelEvent::Kind>{ChannelEvent::Data, ChannelEvent::End}));

  QList<ChannelError> missing;
  // With no handler the single Error event arrives during listenChannel() itself, and missing is
  // filled when the call returns.
  listenChannel("no_native_stream", owner_, [&](const ChannelEvent& e) {
    if (e.kind == ChannelEvent::Error) missing << e.error;
  });
  ASSERT_EQ(missing.size(), 1);
  EXPECT_TRUE(missing[0].isNotImplemented());

  // The stream has already ended, so the end and the owner's release together may cause only one
  // cancel. The release comes inside the test because the cancel handler writes to a local
  // variable.
  owner_.release();
  EXPECT_EQ(cancels, 1);
}

}  // namespace
