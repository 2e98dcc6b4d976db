// The profile apply: what each key of "/account/profile" does to AppState and the profile
// links, the banner's visibility, wrong kinds stopping the apply, and the checked links.

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <functional>

#include "app/backend/api_result.h"
#include "app/backend/crypto.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/prefs.h"
#include "app/shell/profile.h"
#include "app/state/app_state.h"

namespace {

// The tests cipher with this key and the fixture stores the same one in AppState, so a speech text
// made here deciphers inside the apply.
const QString kBodyKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Wraps a JSON text as a successful reply. Parse errors are not reported: a malformed literal
// gives an empty object, so a typo in a row would quietly test "{}".
ApiResult answer(const QByteArray& json) {
  ApiResult r;
  r.success = true;
  r.code = 10000;
  r.data = QJsonDocument::fromJson(json).object();
  return r;
}

// Gives the hex cipher text that the "speech" key carries. It matches a state whose bodyKey is
// kBodyKey, which the fixture sees to.
QString enciphered(const QByteArray& json) { return aesEncryptHex(QString::fromUtf8(json), kBodyKey); }

// The starting state of one row. Members are destroyed in reverse order, so life goes first, while
// the counters its observers write to and the observed state still exist.
struct Fixture {
  // The banner rows count their close times back from this clock, so their outcome does not depend
  // on the day the tests run.
  FakeClock clock{1'700'000'000'000};
  AppState state;
  int accountNotes = 0;
  int manageNotes = 0;
  Lifetime life;
  Fixture() {
    state.bodyKey = kBodyKey;
    // Set before the observers are attached, so this write is not counted. "old" and "120" are
    // what a row looks for to tell that a field was kept.
    state.accountInfo.set(AccountInfo{"1", "old", "", "120"});
    state.accountInfo.observe(life, [this] { ++accountNotes; });
    state.accountManage.observe(life, [this] { ++manageNotes; });
    // The links and the stored close time live outside AppState and outlast a fixture. Without
    // this reset a link or a closed banner left by one row would decide the next.
    profileLinks() = ProfileLinks{};
    prefs().remove(QString::fromLatin1(kActivityRevelCloseTimeKey));
  }
};

// One row of the table. before and check may be null and are then skipped; name appears in the
// failure message through SCOPED_TRACE.
struct Case {
  const char* name;
  QByteArray data;
  std::function<void(Fixture&)> before;
  std::function<void(Fixture&)> check;
  bool fails = false;  // the apply stops with an error
};

// The check runs after a throw as well, and so the failing rows also show the order of the steps:
// the account is applied first, then the limits, then the bot session interval. A stop leaves the
// earlier steps in place and the later ones undone.
TEST(ProfileApply, Table) {
  // In milliseconds, while close_interval counts hours. A banner closed 2 hours ago stays hidden
  // with interval 3 and shows with interval 2, so a wait that has just been reached counts as
  // over.
  const qint64 hour = 3'600'000;
  const Case cases[] = {
      {"an empty credits text keeps the balance", R"({"account_info":{"account_id":"7","username":"u","credits":""}})",
       nullptr,
       [](Fixture& f) {
         // The id and the name are replaced, and the empty credits text falls back to the
         // fixture's 120. The single note shows that the record is written in one go; a write per
         // field would tell the readers more often.
         EXPECT_EQ(f.state.accountInfo.get(), (AccountInfo{"7", "u", "", "120"}));
         EXPECT_EQ(f.accountNotes, 1);
       }},
      {"a missing credits text reads as 0", R"({"account_info":{"account_id":"7"}})", nullptr,
       [](Fixture& f) { EXPECT_EQ(f.state.accountInfo.get().credits, QStringLiteral("0")); }},
      {"an account sent as an empty list is skipped", R"({"account_info":[]})", nullptr,
       [](Fixture& f) {
         // A list in place of the map is passed over without an error, and the readers are not
         // told of anything.
         EXPECT_EQ(f.state.accountInfo.get().username, QStringLiteral("old"));
         EXPECT_EQ(f.accountNotes, 0);
       }},
      {"a number where a text belongs stops the apply", R"({"account_info":{"username":5},"bot_session_interval":9})",
       nullptr,
       [](Fixture& f) {
         // The throw comes before the new record is stored. The 9 in the same reply is not
         // reached, so the interval keeps its initial 0.
         EXPECT_EQ(f.state.accountInfo.get().username, QStringLiteral("old"));
         EXPECT_EQ(f.state.botSessionInterval, 0);
       },
       true},
      {"limit without show_rating_popup keeps the thresholds", R"({"limit":{"watermark":false}})",
       [](Fixture& f) { f.state.ratingIntervalDays = 3; },
       [](Fixture& f) {
         // With the popup key missing, neither threshold is touched: the 3 set beforehand stays
         // and the chat count keeps its initial -1. The watermark of the same map is still
         // applied.
         EXPECT_EQ(f.state.ratingIntervalDays, 3);
         EXPECT_EQ(f.state.ratingChatCount, -1);
         EXPECT_FALSE(f.state.watermarkOn.get());
       }},
      {"an empty show_rating_popup switches the prompt off", R"({"limit":{"show_rating_popup":{}}})",
       [](Fixture& f) {
         f.state.ratingIntervalDays = 3;
         f.state.ratingChatCount = 5;
       },
       [](Fixture& f) {
         // Here the key is present, so both thresholds are read and each missing one becomes -1.
         // The earlier 3 and 5 do not survive, unlike in the row above, where the key itself is
         // missing.
         EXPECT_EQ(f.state.ratingIntervalDays, -1);
         EXPECT_EQ(f.state.ratingChatCount, -1);
       }},
      {"thresholds", R"({"limit":{"show_rating_popup":{"limit_interval_day":3,"limit_success_chat_after":5}}})",
       nullptr,
       [](Fixture& f) {
         EXPECT_EQ(f.state.ratingIntervalDays, 3);
         EXPECT_EQ(f.state.ratingChatCount, 5);
       }},
      {"a watermark given as 1 is ignored", R"({"limit":{"watermark":1}})", nullptr,
       [](Fixture& f) { EXPECT_TRUE(f.state.watermarkOn.get()); }},
      {"show_rating_popup as a list stops the apply after the earlier steps",
       R"({"account_info":{"username":"new"},"limit":{"show_rating_popup":[]},"bot_session_interval":9})", nullptr,
       [](Fixture& f) {
         // What was applied before the throw is not rolled back: the new name stays, while the
         // interval after the limits keeps its 0.
         EXPECT_EQ(f.state.accountInfo.get().username, QStringLiteral("new"));
         EXPECT_EQ(f.state.botSessionInterval, 0);
       },
       true},
      {"bot session interval", R"({"bot_session_interval":30})", nullptr,
       [](Fixture& f) { EXPECT_EQ(f.state.botSessionInterval, 30); }},
      {"a bot session interval as text stops the apply", R"({"bot_session_interval":"30"})", nullptr, nullptr, true},
      {"account management as an empty list keeps -1", R"({"account_manage":[]})", nullptr,
       [](Fixture& f) {
         // The initial value is -1, and an empty list leaves it there without telling the readers.
         EXPECT_EQ(f.state.accountManage.get().verify_phone, -1);
         EXPECT_EQ(f.manageNotes, 0);
       }},
      {"a verify_phone of -1 is stored as 0", R"({"account_manage":{"verify_phone":-1,"delete_account":1}})", nullptr,
       [](Fixture& f) {
         // A -1 in the reply is stored as 0, and so is a missing key in the next row. Neither can
         // then be mistaken for the initial -1 of a state that has had no account management
         // applied.
         EXPECT_EQ(f.state.accountManage.get().verify_phone, 0);
         EXPECT_EQ(f.state.accountManage.get().delete_account, 1);
         EXPECT_EQ(f.manageNotes, 1);
       }},
      {"a missing verify_phone is 0", R"({"account_manage":{"show_phone":"138****0000"}})", nullptr,
       [](Fixture& f) {
         EXPECT_EQ(f.state.accountManage.get().verify_phone, 0);
         EXPECT_EQ(f.state.accountManage.get().show_phone, QStringLiteral("138****0000"));
       }},
      {"links: contact kept without keys, others cleared when missing", R"({"contact":{},"algorithm":"https://a.example/alg"})",
       [](Fixture&) {
         // Both links start filled, so that the check can tell a kept link from a cleared one.
         profileLinks().feedback = QStringLiteral("help@tavrin.example");
         profileLinks().other_platform = QStringLiteral("https://old.example");
       },
       [](Fixture&) {
         EXPECT_EQ(profileLinks().feedback, QStringLiteral("help@tavrin.example"));
         // QString compares a null and an empty text as equal, so either form of "no link" passes
         // here.
         EXPECT_EQ(profileLinks().other_platform, QString());
         EXPECT_EQ(profileLinks().algorithm, QStringLiteral("https://a.example/alg"));
       }},
      {"links: an empty feedback keeps the old one, a number empties other_platform",
       R"({"contact":{"feedback":"","contact_us":"https://c.example"},"other_platform":7})",
       [](Fixture&) {
         profileLinks().feedback = QStringLiteral("help@tavrin.example");
         profileLinks().other_platform = QStringLiteral("https://old.example");
       },
       [](Fixture&) {
         // An empty feedback counts as nothing sent and keeps the old address. other_platform
         // turns a number into an empty text and lets the apply go on, whereas a number in
         // feedback stops it, as the next row shows.
         EXPECT_EQ(profileLinks().feedback, QStringLiteral("help@tavrin.example"));
         EXPECT_EQ(profileLinks().contact_us, QStringLiteral("https://c.example"));
         EXPECT_EQ(profileLinks().other_platform, QString());
       }},
      {"a feedback that is a number stops the apply", R"({"contact":{"feedback":12}})", nullptr, nullptr, true},
      {"a banner without text keeps the visibility", R"({"social_activity":{"text":"","url":"https://x.example"}})",
       [](Fixture& f) { f.state.bannerVisible.set(true); },
       [](Fixture& f) {
         // The banner is stored even when its text is empty; just the visibility is left as it
         // was, here the true set beforehand.
         EXPECT_EQ(f.state.activityBanner.get().url, QStringLiteral("https://x.example"));
         EXPECT_TRUE(f.state.bannerVisible.get());
       }},
      {"a banner never closed shows", R"({"social_activity":{"text":"福利","close_interval":3}})", nullptr,
       [](Fixture& f) { EXPECT_TRUE(f.state.bannerVisible.get()); }},
      {"a banner closed two hours ago with interval 3 stays hidden", R"({"social_activity":{"text":"福利","close_interval":3}})",
       [hour](Fixture& f) { prefs().setInt(QString::fromLatin1(kActivityRevelCloseTimeKey), f.clock.wallMs() - 2 * hour); },
       [](Fixture& f) { EXPECT_FALSE(f.state.bannerVisible.get()); }},
      {"a banner closed two hours ago with interval 2 shows again", R"({"social_activity":{"text":"福利","close_interval":2}})",
       [hour](Fixture& f) { prefs().setInt(QString::fromLatin1(kActivityRevelCloseTimeKey), f.clock.wallMs() - 2 * hour); },
       [](Fixture& f) { EXPECT_TRUE(f.state.bannerVisible.get()); }},
      {"a close time outside the date range is dropped and the rest applies",
       R"({"social_activity":{"text":"福利","close_interval":3},"guide":{"status":1}})",
       [](Fixture& f) {
         // One millisecond more than 100,000,000 days of 86,400,000 ms each, so this is a value
         // just outside the range.
         prefs().setInt(QString::fromLatin1(kActivityRevelCloseTimeKey), 8'640'000'000'000'001);
         // Neither the initial 0 nor the 1 of the reply, so finding 1 afterwards shows that the
         // guide step wrote it.
         f.state.guideStatus = 5;
       },
       [](Fixture& f) {
         EXPECT_EQ(f.state.guideStatus, 1) << "the guide step ran";
         // Once the unusable time is dropped, the banner counts as one that was never closed. The
         // key is removed from the preferences too, so the next apply does not meet the same
         // value.
         EXPECT_TRUE(f.state.bannerVisible.get());
         EXPECT_FALSE(prefs().contains(QString::fromLatin1(kActivityRevelCloseTimeKey)));
       }},
      {"a close time far below the date range likewise", R"({"social_activity":{"text":"福利"}})",
       [](Fixture&) { prefs().setInt(QString::fromLatin1(kActivityRevelCloseTimeKey), -9'000'000'000'000'000'000); },
       [](Fixture& f) {
         // This time is close to the lowest qint64, about -9.22e18, and tests the other side of
         // the range. The reply also lacks close_interval.
         EXPECT_TRUE(f.state.bannerVisible.get());
         EXPECT_FALSE(prefs().contains(QString::fromLatin1(kActivityRevelCloseTimeKey)));
       }},
      {"no guide: status 0", R"({})", [](Fixture& f) { f.state.guideStatus = 1; },
       [](Fixture& f) { EXPECT_EQ(f.state.guideStatus, 0); }},
      {"guide status 1", R"({"guide":{"status":1}})", nullptr, [](Fixture& f) { EXPECT_EQ(f.state.guideStatus, 1); }},
      {"a guide status as text is ignored", R"({"guide":{"status":"1"}})", nullptr,
       [](Fixture& f) { EXPECT_EQ(f.state.guideStatus, 0); }},
      {"a guide given as a list stops the apply", R"({"guide":[]})", nullptr, nullptr, true},
      {"customer service link", R"({"wx_kefu":{"corp_id":"ww1","url":"https://k.example","link_type":"1"}})",
       [](Fixture&) { profileLinks().wxKefu = WxKefu{"x", "y", "z"}; },
       [](Fixture&) {
         // A failed ASSERT returns from this lambda before the dereference below it. The loop over
         // the rows goes on.
         ASSERT_TRUE(profileLinks().wxKefu);
         EXPECT_EQ(profileLinks().wxKefu->url, QStringLiteral("https://k.example"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.before) c.before(f);
    // A row's preparation may have told the observers already. Clearing the counts here leaves
    // those caused by the apply.
    f.accountNotes = 0;
    f.manageNotes = 0;
    bool failed = false;
    try {
      // A reply that is applied returns an object; one that is refused returns false, as
      // AFailedAnswerChangesNothing checks.
      const QJsonValue returned = applyAccountProfile(f.state, answer(c.data));
      EXPECT_TRUE(returned.isObject());
    } catch (const std::exception&) {
      failed = true;
    }
    // Compared in both directions: a row that should stop but goes through fails as well.
    EXPECT_EQ(failed, c.fails);
    if (c.check) c.check(f);
  }
  // The banner rows write to the preferences shared by the whole process, so the key is taken out
  // again for the tests that follow.
  prefs().remove(QString::fromLatin1(kActivityRevelCloseTimeKey));
}

// Plain keys in the deciphered map are laid over the present record, while an "azure" map replaces
// it. The whole record is compared, so a change to a field that the row does not name is caught
// too.
TEST(ProfileApply, SpeechSettingsAreDecipheredAndOverridden) {
  struct Case {
    const char* name;
    QString speech;
    SpeechConfig expected;
    bool fails = false;
  };
  SpeechConfig onlyTimeout;
  onlyTimeout.female_voice_name = QStringLiteral("kept");
  onlyTimeout.timeout = QStringLiteral("3000");
  // A key missing from azure's map becomes an empty text. That is why timeout and
  // female_voice_name are emptied explicitly here, where the row above expects the name "kept" to
  // stay.
  SpeechConfig fromAzure;
  fromAzure.text_to_speech_platform = QStringLiteral("azure");
  fromAzure.timeout = QString();
  fromAzure.region = QStringLiteral("eastasia");
  fromAzure.female_voice_name = QString();
  // The record as each row starts with it. The two throwing rows expect it as well, so nothing may
  // be written to the record until the text has been deciphered and found to be a map.
  SpeechConfig kept;
  kept.female_voice_name = QStringLiteral("kept");
  const Case cases[] = {
      {"only a timeout keeps the rest", enciphered(R"({"timeout":"3000"})"), onlyTimeout},
      {"azure replaces the record, missing keys empty", enciphered(R"({"azure":{"text_to_speech_platform":"azure","region":"eastasia"}})"),
       fromAzure},
      {"azure as a list is skipped", enciphered(R"({"azure":[]})"), kept},
      {"text that does not decipher stops the apply", QStringLiteral("ABCD"), kept, true},
      {"a cipher of something other than a map stops the apply", enciphered("[1]"), kept, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.state.speechConfig.female_voice_name = QStringLiteral("kept");
    ApiResult r = answer("{}");
    // toObject gives a copy, so the object with the added cipher text has to be put back into
    // r.data below.
    QJsonObject data = r.data.toObject();
    data.insert(QStringLiteral("speech"), c.speech);
    r.data = data;
    bool failed = false;
    try {
      applyAccountProfile(f.state, r);
    } catch (const std::exception&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(f.state.speechConfig, c.expected);
  }
}

// Two kinds of refusal: success is false although data is present, and success is true without
// data. The first reply carries a guide status of 1, which would show in guideStatus had it been
// applied.
TEST(ProfileApply, AFailedAnswerChangesNothing) {
  Fixture f;
  ApiResult failed;
  failed.success = false;
  failed.data = QJsonObject{{"guide", QJsonObject{{"status", 1}}}};
  EXPECT_EQ(applyAccountProfile(f.state, failed), QJsonValue(false));
  ApiResult empty;
  empty.success = true;
  EXPECT_EQ(applyAccountProfile(f.state, empty), QJsonValue(false));
  EXPECT_EQ(f.state.guideStatus, 0);
  EXPECT_EQ(f.accountNotes, 0);
}

// A web address comes back unchanged from both functions. feedbackAddress also takes a bare mail
// address and puts "mailto:" before it, but refuses one with a query after it and a text that
// already starts with "mailto:".
TEST(ProfileLinks, OnlyWebAddressesOpenAndFeedbackMayBeMail) {
  struct Case {
    const char* link;
    // No value means that the link is refused.
    std::optional<QString> web;
    std::optional<QString> feedback;
  };
  const Case cases[] = {
      {"https://tavrin.example/help", "https://tavrin.example/help", "https://tavrin.example/help"},
      {"http://tavrin.example", "http://tavrin.example", "http://tavrin.example"},
      {"help@tavrin.example", std::nullopt, "mailto:help@tavrin.example"},
      {"help@tavrin.example?attach=/etc/passwd", std::nullopt, std::nullopt},
      {"mailto:help@tavrin.example", std::nullopt, std::nullopt},
      {"file:///etc/passwd", std::nullopt, std::nullopt},
      {"javascript:alert(1)", std::nullopt, std::nullopt},
      {"tavrin://open", std::nullopt, std::nullopt},
      {"www.tavrin.example", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(profileLinkAddress(QString::fromUtf8(c.link)), c.web);
    EXPECT_EQ(feedbackAddress(QString::fromUtf8(c.link)), c.feedback);
  }
}

}  // namespace
