// The text safety check against the in-process local back end: every kind of answer and the
// verdict the page shows for it.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/translations.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"
#include "app/state/presign_params.h"
#include "tests/backend/local_backend.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace {

using localbackend::Reply;

// Runs checkTextSafety against a local back end and compares the text it returns, which is the
// message to show or nothing when the text may pass. The fixture connects the client without a
// login, installs the shell's hooks and puts in a login sheet handler that only counts its calls.
// Each test then sets the reply for the address before it makes the call, and waitFor brings the
// finished verdict back. The tests at the end need no back end; they cover the parameter object,
// the language answer and the login sheet without a handler.
class TextSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No keyring in tests: the token store reads an empty secure storage.
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    AppLogic::ensureRegistered();  // builds the signing material from the settings
    installShellBackendHooks();
    // Set after installShellBackendHooks so that this answer is the last one given; the fixture
    // opens no page of its own.
    backendHooks().hasNavigationContext = [] { return true; };
    // Answers false at once, as if the user had not logged in, so no call waits for a sheet that
    // is never drawn.
    setLoginSheetHandler([this](const LoginSheetRequest&) -> Task<bool> {
      ++loginSheets;
      return Task<bool>::ready(false);
    });
  }
  void TearDown() override {
    // The handler holds a pointer to this fixture and must be gone before the fixture is.
    setLoginSheetHandler({});
    testsupport::disconnectClient(backend);
  }

  localbackend::LocalBackend backend;
  int loginSheets = 0;
};

}  // namespace

TEST_F(TextSafetyTest, VerdictTable) {
  const QString unsafe = tr_("global_prompt_empty_unsafe");
  const QString serverError = tr_("global_server_error");
  struct Case {
    const char* name;
    Reply reply;
    QString verdict;        // exact, unless `verdictPrefix`
    // For verdicts that end in a detail the test does not fix: the text must start with the given
    // part and be longer than it.
    bool verdictPrefix = false;
  };
  // Only the number 1 passes; the text "1", a 0 and a missing result all count as unsafe. A
  // refusal shows its own message, so 10010 gives the server's words, but 11002 gives the general
  // server error even though its reply carries a message.
  const Case cases[] = {
      {"result 1 as a number", Reply::ok(QJsonObject{{"result", 1}}), QString()},
      {"result 1 as text", Reply::ok(QJsonObject{{"result", "1"}}), unsafe},
      {"result 0", Reply::ok(QJsonObject{{"result", 0}}), unsafe},
      {"no result", Reply::ok(QJsonObject{}), unsafe},
      {"a refusal with its message", Reply::failure(10010, "内容违规"), QStringLiteral("内容违规")},
      {"a refusal without a message is not safe", Reply::failure(10010, ""), serverError},
      {"an unreadable reply", Reply::raw("<html>busy</html>", "text/html"), serverError},
      {"an error status", Reply::raw("", "text/plain", 502), serverError, true},
      {"11002 with its blanked message", Reply::failure(11002, "请先登录"), serverError},
      {"data that is no object", Reply::ok(QJsonArray{1}),
       tr_("global_prompt_upload_error") + QStringLiteral(": "), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reply is copied into the handler, because the back end belongs to the fixture and
    // outlives the table.
    backend.on("/upload/checkTextSafety", [reply = c.reply](const localbackend::Request&) { return reply; });
    // Without this the count of one request would include those of the earlier rows.
    backend.clearRequests();
    const QString verdict =
        waitFor(checkTextSafety(PreSignParams(QStringLiteral("tweet"), QStringLiteral("image")),
                                QStringLiteral("一只猫")));
    if (c.verdictPrefix)
      EXPECT_TRUE(verdict.startsWith(c.verdict) && verdict.size() > c.verdict.size())
          << verdict.toStdString();
    else
      EXPECT_EQ(verdict, c.verdict);
    // Exactly one request for each row, so a failed answer is not tried again.
    ASSERT_EQ(backend.requestCount("/upload/checkTextSafety"), 1u);
    const QJsonObject body = backend.lastRequest("/upload/checkTextSafety")->bodyObject();
    // Only the scene and the text are sent; the type and the timestamp of the parameters are not
    // part of the body.
    EXPECT_EQ(body, (QJsonObject{{"scene", "tweet"}, {"text", "一只猫"}}));
  }
  EXPECT_EQ(loginSheets, 1) << "the 11002 answer asked for the login sheet";
}

TEST_F(TextSafetyTest, LogsTheParamsAndTheAnswer) {
  backend.on("/upload/checkTextSafety",
             [](const localbackend::Request&) { return Reply::ok(QJsonObject{{"result", 1}}); });
  LogCapture logs;
  // A fixed timestamp makes the logged line predictable. QJsonObject writes its keys in sorted
  // order, hence scene, timestamp, type.
  const PreSignParams params(QStringLiteral("draw"), QStringLiteral("image"), 1700000000123);
  EXPECT_EQ(waitFor(checkTextSafety(params, QStringLiteral("山"))), QString());
  EXPECT_TRUE(logs.contains(R"(检查文本安全 {"scene":"draw","timestamp":1700000000123,"type":"image"})"))
      << logs.lines().join("\n").toStdString();
  EXPECT_TRUE(logs.contains(R"(检查文本安全 {"result":1})"));
}

TEST(PreSignParamsTest, StampsTheWallTimeAndWritesItsThreeKeys) {
  FakeClock clock(1'700'000'000'000);
  // The extra 456 ms show that the stamp is read from the app's clock when the object is made.
  clock.advance(456);
  const PreSignParams p(QStringLiteral("lips_video"), QStringLiteral("audio-clone"));
  EXPECT_EQ(p.timestamp, 1'700'000'000'456);
  EXPECT_EQ(p.toJson(), (QJsonObject{{"scene", "lips_video"},
                                     {"type", "audio-clone"},
                                     {"timestamp", qint64(1'700'000'000'456)}}));
}

TEST(LanguageTypeTest, IsAlwaysChinese) {
  prefs().setText(QStringLiteral("SETTING_LANGUAGE"), QStringLiteral("en"));
  EXPECT_EQ(getLanguageType().result(), QStringLiteral("zh"));
  // Clears the setting for later tests and lets the second call run with nothing stored.
  prefs().remove(QStringLiteral("SETTING_LANGUAGE"));
  LogCapture logs;
  EXPECT_EQ(getLanguageType().result(), QStringLiteral("zh"));
  EXPECT_TRUE(logs.contains(QStringLiteral("getLanguageType locale ")));
}

TEST(LoginSheetTest, WithoutTheAccountScreensTheSheetAnswersFalse) {
  setLoginSheetHandler({});
  Task<bool> shown = showLoginSheet();
  // The result may be read only from a finished task, so this check has to stop the test.
  ASSERT_TRUE(shown.isDone());
  EXPECT_FALSE(shown.result());
}
