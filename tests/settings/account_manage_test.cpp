// Account management: the cards AccountManage asks for, switching through the real login
// sheet, and deleting the account with the chat history on a real SQLite file.

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include "app/backend/backend_hooks.h"
#include "app/backend/token_store.h"
#include "app/core/event_bus.h"
#include "app/core/lifetime.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/sqlite_db.h"
#include "app/core/translations.h"
#include "app/features/account/login_sheet.h"
#include "app/features/account/phone_login_page.h"
#include "app/features/setting/account_manage_logic.h"
#include "app/features/setting/account_manage_page.h"
#include "app/features/setting/setting_row.h"
#include "app/shell/app_logic.h"
#include "app/shell/splash_logic.h"
#include "app/state/app_state.h"
#include "app/state/chat_db.h"
#include "app/state/events.h"
#include "tests/settings/settings_studio.h"

namespace settingtest {
namespace {

using localbackend::Reply;

// Drives the account management page and its logic against the local back end. A test builds an
// AccountManage value with manageOf, puts it in the app state and reads the cards the page derives
// from it; taps then lead to a confirm dialog, the login sheet or the deletion. The deletion tests
// open a second connection to the chat history file, so they see what was really written there.
// What matters most is order: the back end agrees first, then the history is emptied and the
// session ends, and the restart comes last.
AccountManage manageOf(qint64 verify, QString phone, qint64 modify, qint64 switchAccount, qint64 del) {
  AccountManage m;
  m.verify_phone = verify;
  m.show_phone = std::move(phone);
  m.modify_phone = modify;
  m.switch_account = switchAccount;
  m.delete_account = del;
  return m;
}

class AccountManageTest : public SettingsStudio {
 protected:
  // The state is set before the page opens, so its first build already shows these cards.
  AccountManagePage* openManage(const AccountManage& m) {
    app()->state.accountManage.set(m);
    return open<AccountManagePage>("/account_manage");
  }
  // Searches the router's stack and passes over a login page that is already leaving, so a closing
  // sheet is not taken for an open one. Null when there is none.
  PhoneLoginPage* loginPage() const {
    for (const RouteInfo& r : router_->stack())
      if (auto* p = dynamic_cast<PhoneLoginPage*>(r.widget); p && !r.leaving) return p;
    return nullptr;
  }
  // Without a login page nothing is tapped and this just waits for the open count to reach zero.
  void closeSheet() {
    if (PhoneLoginPage* p = loginPage()) tap(p->closeButton());
    settleUntil([] { return LoginSheet::openCount() == 0; });
    settle();
  }

  // A history with a row in each of the three tables, on the test's own connection.
  std::unique_ptr<SqliteDb> history() {
    // The app's own database must be ready first: the inserts in fillHistory need its tables to
    // exist in the file.
    EXPECT_TRUE(waitFor(ChatDb::instance().database()));
    auto db = std::make_unique<SqliteDb>(sqliteLibrary());
    EXPECT_TRUE(db->open(historyDir_.filePath(ChatDb::kFileName)));
    return db;
  }
  // Answers -1 when the query cannot be prepared or yields no row, so a missing table does not
  // read as an empty one.
  int rowsIn(SqliteDb& db, const QString& table) {
    SqliteStatement s = db.prepare("SELECT count(*) FROM " + table);
    return s.isValid() && s.step() ? s.textAt(0).toInt() : -1;
  }
  // One row per table, which makes the sum of the three counts 3. A failed ASSERT leaves this
  // helper but not the test that called it.
  void fillHistory(SqliteDb& db) {
    ASSERT_TRUE(db.exec("INSERT INTO chat_message (bot, msg) VALUES ('b', 'hello')"));
    ASSERT_TRUE(db.exec("INSERT INTO chat_message_detail (cid, msg) VALUES (1, 'hi')"));
    ASSERT_TRUE(db.exec("INSERT INTO tools_message (app_id, msg) VALUES (3, 'text')"));
  }
};

TEST_F(AccountManageTest, CardsFollowAccountManage) {
  struct Case {
    const char* name;
    AccountManage manage;
    QList<QStringList> cards;
  };
  const QStringList del{"setting_manage_del"};
  const Case cases[] = {
      {"before a profile", manageOf(-1, "138****6688", 1, 1, 1), {del}},
      {"visitor without switching", manageOf(1, "", 0, 0, 1), {{"setting_manage_verify_phone"}, del}},
      {"visitor who may switch", manageOf(1, "138****6688", 1, 1, 0),
       {{"setting_manage_verify_phone", "setting_manage_switch"}}},
      {"verified with everything", manageOf(0, "138****6688", 1, 1, 1),
       {{"setting_manage_phone", "setting_manage_modify_phone", "setting_manage_switch"}, del}},
      {"verified with nothing", manageOf(0, "", 0, 0, 0), {QStringList()}},
  };
  // A default AccountManage gives no card at all, unlike the "verified with nothing" case, which
  // expects one card without rows.
  AccountManagePage* page = openManage(AccountManage{});
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->cards().isEmpty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app()->state.accountManage.set(c.manage);  // the same page follows every change
    // The outer list holds the cards and the inner lists their rows, so grouping and order are
    // compared along with presence.
    EXPECT_EQ(page->cards(), c.cards);
    // row() gives null for a row the case does not show; the comparison of the cards above has
    // already settled whether it should be there.
    if (SettingEntryRow* phone = page->row("setting_manage_phone")) EXPECT_EQ(phone->value(), c.manage.show_phone);
    if (SettingEntryRow* d = page->row("setting_manage_del")) {
      EXPECT_TRUE(d->options().centred);
      EXPECT_EQ(d->options().colour, QColor(0xFFE34F47));
      EXPECT_FALSE(d->options().chevron);
    }
  }
}

TEST_F(AccountManageTest, AVisitorIsAskedBeforeSwitchingAVerifiedAccountIsNot) {
  AccountManagePage* page = openManage(manageOf(1, "", 0, 1, 1));
  tap(page->row("setting_manage_switch"));
  settle();
  EXPECT_EQ(dialogTitle(), tr_("setting_manage_switch"));
  EXPECT_EQ(dialogMessage(), tr_("setting_manage_switch_confirm"));
  EXPECT_EQ(LoginSheet::openCount(), 0);
  tap(find("confirm_cancel"));
  settle();
  EXPECT_EQ(LoginSheet::openCount(), 0);

  // Cancelling the deletion sends nothing.
  tap(page->row("setting_manage_del"));
  settle();
  EXPECT_EQ(dialogTitle(), tr_("setting_manage_del"));
  tap(find("confirm_cancel"));
  settle(1000);
  // The longer settle before this gives a wrongly sent request time to arrive and be counted.
  EXPECT_EQ(backend_.requestCount("/account/delAccount"), 0u);

  // The open page is switched to a verified account in place; the same row must now go straight to
  // the login sheet.
  app()->state.accountManage.set(manageOf(0, "138****6688", 0, 1, 0));
  tap(page->row("setting_manage_switch"));
  settle();
  EXPECT_EQ(dialogTitle(), QString()) << "no question";
  EXPECT_EQ(LoginSheet::openCount(), 1);
  closeSheet();
}

TEST_F(AccountManageTest, SwitchingLogsInWithSceneTwoThenEveryWorksListReloads) {
  serveProfile([](QJsonObject& p) {
    // toObject() returns a copy, so the changed object has to be put back into the profile.
    QJsonObject m = p.value("account_manage").toObject();
    m["switch_account"] = 1;
    p["account_manage"] = m;
  });
  loadProfile();
  AccountManagePage* page = open<AccountManagePage>("/account_manage");
  ASSERT_TRUE(page);
  QList<int> tabs;
  size_t profilesAtFirstEvent = 0;
  Lifetime listening;
  appEventBus().on<MineWorksTabEvent>(listening, [&](const MineWorksTabEvent& e) {
    // Sampled at the first event alone: a profile request made after the events started must not
    // count as one made before them.
    if (tabs.isEmpty()) profilesAtFirstEvent = backend_.requestCount("/account/profile");
    tabs << e.tab.value;
  });
  // Taken after loadProfile, so the later comparison needs a request made by the new login.
  const size_t profilesBefore = backend_.requestCount("/account/profile");

  tap(page->row("setting_manage_switch"));
  settle();
  PhoneLoginPage* login = loginPage();
  ASSERT_TRUE(login);
  QTest::keyClicks(login->phoneField(), "13800138000");
  tap(login->getCodeButton());
  ASSERT_TRUE(pump([&] { return backend_.requestCount("/account/sendSms") == 1; }));
  // The -1 default keeps a missing scene from passing as a number the back end might accept.
  EXPECT_EQ(backend_.lastRequest("/account/sendSms")->bodyObject().value("scene").toInt(-1), 2);
  settle();
  QTest::keyClicks(login->codeField(), "246810");
  tap(login->submitButton());
  ASSERT_TRUE(settleUntil([&] { return tabs.size() == 5; }));
  EXPECT_EQ(tabs, (QList<int>{0, 1, 2, 3, 4}));
  EXPECT_GT(profilesAtFirstEvent, profilesBefore) << "the events follow the new account's profile";
}

TEST_F(AccountManageTest, DeletionEmptiesTheHistoryAndEndsTheSessionAfterTheBackEndAgreed) {
  auto db = history();
  fillHistory(*db);
  prefs().setBool(QString::fromLatin1(kIsShowedGuideKey), true);
  // Both start values are the opposite of what is expected, so the checks at the end fail if the
  // restart hook never runs.
  bool guideFlagAtRestart = true;
  int rowsAtRestart = -1;
  // Stands in for the real restart and records the state at that moment. Looking at the rows and
  // the guide flag here, rather than after the test, proves that the clean-up came before the
  // restart.
  backendHooks().restartApp = [&] {
    guideFlagAtRestart = prefs().contains(QString::fromLatin1(kIsShowedGuideKey));
    rowsAtRestart = rowsIn(*db, "chat_message") + rowsIn(*db, "chat_message_detail") + rowsIn(*db, "tools_message");
    ++restarts_;
    router_->offAllNamed(QStringLiteral("/splash"));
  };
  AccountManagePage* page = openManage(manageOf(0, "", 0, 0, 1));
  tap(page->row("setting_manage_del"));
  settle();
  tap(find("confirm_confirm"));
  ASSERT_TRUE(settleUntil([&] { return !app()->state.tokenInfo; }));
  // The token is already gone while the restart is still pending; it must come within the 320
  // settled below.
  EXPECT_EQ(restarts_, 0) << "the restart waits";
  EXPECT_EQ(backend_.requestCount("/account/delAccount"), 1u);
  EXPECT_TRUE(secure_.values.isEmpty()) << "the stored token went";
  settle(320);
  EXPECT_EQ(restarts_, 1);
  EXPECT_EQ(router_->currentRouteName(), "/splash");
  EXPECT_EQ(rowsAtRestart, 0);
  EXPECT_FALSE(guideFlagAtRestart);
}

TEST_F(AccountManageTest, ARefusalOrAFailingStatementKeepsTheSession) {
  auto db = history();
  fillHistory(*db);
  auto logic = std::make_shared<AccountManageLogic>();
  const QString token = app()->state.tokenInfo->access_token;

  backend_.on("/account/delAccount", [](const localbackend::Request&) { return Reply::failure(12010, "账号有未完成的订单"); });
  EXPECT_FALSE(waitFor(logic->deleteAccount()));
  EXPECT_EQ(toastText(), "账号有未完成的订单");
  // All three rows are still there, so the local history is not touched before the back end has
  // agreed.
  EXPECT_EQ(rowsIn(*db, "chat_message") + rowsIn(*db, "chat_message_detail") + rowsIn(*db, "tools_message"), 3);

  backend_.off("/account/delAccount");
  // With the override gone the back end agrees again, and the missing table now makes the local
  // clean-up fail instead.
  ASSERT_TRUE(db->exec("DROP TABLE tools_message"));
  LogCapture logs;
  EXPECT_FALSE(waitFor(logic->deleteAccount()));
  EXPECT_TRUE(logs.contains("账号管理 delAccount error "));
  // The row in chat_message survives although its own table is intact: the clean-up applies to all
  // the tables or to none.
  EXPECT_EQ(rowsIn(*db, "chat_message"), 1) << "the failed clean-up changed nothing";
  // Longer than the 320 within which a successful deletion restarts, so a restart that was merely
  // late would be seen.
  settle(400);
  EXPECT_EQ(restarts_, 0);
  ASSERT_TRUE(app()->state.tokenInfo);
  EXPECT_EQ(app()->state.tokenInfo->access_token, token);
}

}  // namespace
}  // namespace settingtest
