// The chat settings sheet over the local back end: which rows show, what a card stores, the
// models moved by their drag handle, and clearing a bot's history on a real SQLite history,
// through the opener the chat page uses.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/chat/chat_page.h"
#include "app/features/chat/chat_setting.h"
#include "app/features/chat/chat_setting_sheet.h"
#include "tests/chat_controller/chat_fixture.h"
#include "tests/chat_controller/read_out_support.h"

namespace {

// Drives the chat settings sheet in a real window with its own router and overlay host, and checks
// what it shows and what it leaves in the preferences, the database and the back end. SetUp builds
// the window, then the router on it; openSheet pushes the sheet as a modal and waits for its
// models, and sheet() finds it as the router's top widget. The tests that loop over cases close
// the sheet and drop the ChatSetting registration after each case, so the next one opens on newly
// written data.
class SettingSheetTest : public chatctl::ChatFixture {
 protected:
  void SetUp() override {
    chatctl::ChatFixture::SetUp();
    // Cleared here and again in TearDown, because a stored choice would change which card starts
    // out marked.
    prefs().clear();
    AppLogic::ensureRegistered()->state.isWideLayout = true;
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 900);
    Units::setScale(0.5);
    OverlayHost::install(window_.get());
    // The plain home page gives the modal something to lie over. It also makes sheet() null once
    // the sheet is closed, since the top widget is then a Page.
    RouteTable table;
    table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    router_ = std::make_unique<Router>(window_.get(), std::move(table));
    setRouter(router_.get());
    router_->toNamed(QStringLiteral("/home"));
    window_->show();
    settle();
  }
  void TearDown() override {
    // The router was built on the window, so it goes first, and the deletions it may have posted
    // run while the window still exists. The second flush does the same for what the window leaves
    // behind.
    router_.reset();
    flushDeletes();
    window_.reset();
    flushDeletes();
    setRouter(nullptr);
    registry().remove<ChatSetting>();
    // The speech platform set by a test lives in the shared app state, not in the sheet, so it has
    // to be put back by hand.
    AppLogic::ensureRegistered()->state.speechConfig = SpeechConfig();
    chatctl::ChatFixture::TearDown();
    prefs().clear();
  }
  // deleteLater only posts an event. This delivers the posted deletions at once, for whatever
  // object they belong to, without waiting for an event loop.
  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void settle(int ms = 400) { testsupport::stepFrames(*clock, ms); }

  // Null whenever something else is on top, so it also serves as the check for whether the sheet
  // is open.
  ChatSettingSheet* sheet() const { return dynamic_cast<ChatSettingSheet*>(router_->top().widget); }
  // Opens the sheet and waits until its models are loaded.
  ChatSettingSheet* openSheet() {
    router_->pushModal([] { return new ChatSettingSheet(QStringLiteral("1")); });
    // A fatal assertion cannot be used in a function that returns a value. After a failed wait the
    // result may be null, which is why the callers assert it.
    EXPECT_TRUE(settleUntil([&] { return sheet() && !sheet()->setting()->state.models.isEmpty(); }));
    settle();
    return sheet();
  }
  // Searches the whole window rather than the sheet, since the confirm dialog need not be a child
  // of the sheet. Null when no such button exists.
  QAbstractButton* dialogButton(const char* name) const {
    return window_->findChild<QAbstractButton*>(QLatin1String(name));
  }

  // Declared before the router, so that the router is destroyed first even without TearDown's
  // explicit resets.
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Router> router_;
};

TEST_F(SettingSheetTest, RowsFollowTheConfigAndTheSpeechPlatform) {
  struct Case {
    const char* name;
    const char* config;
    const char* platform;
    QStringList shown;
  };
  // Also fixes the order in which found rows are collected, so the expected lists must keep this
  // order.
  const QStringList all{"setting_voice_gender", "setting_qa", "setting_disposition", "setting_style"};
  // In these cases issues brings setting_qa, reply_character brings setting_disposition and
  // reply_style brings setting_style. The voice gender row needs both speech and the azure
  // platform: it is gone with the system platform and with speech at 0. A config that cannot be
  // parsed shows the same as one with everything off.
  const Case cases[] = {
      {"all on, azure", R"({"issues":1,"reply_character":1,"reply_style":1,"speech":1})", "azure", all},
      {"all on, system voice", R"({"issues":1,"reply_character":1,"reply_style":1,"speech":1})", "system",
       {"setting_qa", "setting_disposition", "setting_style"}},
      {"speech off", R"({"issues":1,"reply_character":0,"reply_style":1,"speech":0})", "azure",
       {"setting_qa", "setting_style"}},
      {"all off", R"({"issues":0,"reply_character":0,"reply_style":0,"speech":0})", "azure", {}},
      {"broken config", "{", "azure", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prefs().setText(QLatin1String(chat_keys::CHAT_SETTING_CONFIG), QString::fromUtf8(c.config));
    ChatDb::saveModels({chatctl::model("101")});
    SpeechConfig speech;
    speech.text_to_speech_platform = QString::fromLatin1(c.platform);
    AppLogic::ensureRegistered()->state.speechConfig = speech;
    ChatSettingSheet* s = openSheet();
    ASSERT_TRUE(s);
    QStringList shown;
    // setting_voice is looked for as well although no case expects it, so that row turning up
    // fails the comparison.
    for (const QString& name : all + QStringList{"setting_voice"})
      if (s->row(name)) shown << name;
    EXPECT_EQ(shown, c.shown);
    // Clearing and adding do not depend on the config, so they are expected even when it is
    // broken.
    EXPECT_TRUE(s->clearRow());
    EXPECT_TRUE(s->addCard());  // one model: room for a second
    router_->back();
    settle();
    flushDeletes();
    // This sheet was pushed directly and not through the chat page's opener, so the test removes
    // the registration itself.
    registry().remove<ChatSetting>();
  }
}

TEST_F(SettingSheetTest, ACardMarksAndStoresItsValue) {
  prefs().setText(QLatin1String(chat_keys::CHAT_SETTING_CONFIG),
                  QStringLiteral(R"({"issues":0,"reply_character":1,"reply_style":1,"speech":0})"));
  ChatDb::saveModels({chatctl::model("101"), chatctl::model("201")});
  ChatSettingSheet* s = openSheet();
  ASSERT_TRUE(s);
  // Two models are the limit: with 101 and 201 stored there is no card for adding another.
  EXPECT_FALSE(s->addCard());
  QList<QAbstractButton*> cards = s->optionCards(QStringLiteral("setting_disposition"));
  ASSERT_EQ(cards.size(), 3);
  // Nothing is stored yet, and the first card counts as the choice.
  EXPECT_TRUE(cards[0]->property("chosen").toBool());
  cards[2]->click();
  settle();
  // The stored value is the card's position counted from one: cards[2] stores 3, and the first
  // style card below stores 1.
  EXPECT_EQ(prefs().getInt(QLatin1String(chat_keys::CHAT_SETTING_DISPOSITION)), 3);
  // Fetched again instead of reusing the old pointers, so the check holds even if the click
  // rebuilt the row.
  cards = s->optionCards(QStringLiteral("setting_disposition"));
  ASSERT_EQ(cards.size(), 3);
  EXPECT_FALSE(cards[0]->property("chosen").toBool());
  EXPECT_TRUE(cards[2]->property("chosen").toBool());
  s->optionCards(QStringLiteral("setting_style"))[0]->click();
  EXPECT_EQ(prefs().getInt(QLatin1String(chat_keys::CHAT_SETTING_STYLE)), 1);
}

TEST_F(SettingSheetTest, ClearDeletesTheBotsHistoryAndTheOpenerResetsTheChat) {
  chatctl::FakeTts tts;
  ChatDb::saveModels({chatctl::model("101")});
  auto sessionOf = [](const QString& bot) {
    ChatSession s;
    s.id = -2;
    s.bot = bot;
    s.type = QStringLiteral("user");
    ChatMessage m;
    m.msg = QStringLiteral("问题");
    s.msg_List = {m};
    s.create_time = 1'700'000'000'000;
    return s;
  };
  ChatSession mine = sessionOf(QStringLiteral("1"));
  ChatSession other = sessionOf(QStringLiteral("2"));
  ASSERT_GT(waitFor(ChatDb::instance().addEntry(mine)), 0);
  ASSERT_GT(waitFor(ChatDb::instance().addEntry(other)), 0);
  logic = open(QStringLiteral("1"));
  // Put in by hand so that the empty list at the end proves a reset and not a list that was never
  // filled.
  logic->state.sessions = {std::make_shared<ChatSession>(mine)};
  // Packs both counts into one number, bot 1 in the units and bot 2 in the tens. One row each
  // gives 11; 10 means that bot 1's row is gone and bot 2's is kept.
  auto rows = [] {
    return waitFor(ChatDb::instance().queryHistory(QStringLiteral("1"))).size() +
           10 * waitFor(ChatDb::instance().queryHistory(QStringLiteral("2"))).size();
  };
  ASSERT_EQ(rows(), 11);

  Task<> opened = ChatPage::openChatSetting(logic);
  ASSERT_TRUE(settleUntil([&] { return sheet() && !sheet()->setting()->state.models.isEmpty(); }));
  settle();
  // Counted only now, so that calls made while the chat and the sheet opened are left out and the
  // reset must add exactly one.
  const int setUpsBefore = tts.count(QStringLiteral("setLanguage"));

  // Cancel: nothing goes and the sheet stays.
  sheet()->clearRow()->click();
  settle();
  ASSERT_TRUE(dialogButton("confirm_cancel"));
  dialogButton("confirm_cancel")->click();
  settle(600);
  EXPECT_TRUE(sheet());
  EXPECT_EQ(rows(), 11);
  EXPECT_EQ(backend.requestCount("/chat/clear"), 0u);

  // Confirm: the bot's rows go, the back end is told, the sheet closes with "clear".
  sheet()->clearRow()->click();
  settle();
  ASSERT_TRUE(dialogButton("confirm_confirm"));
  dialogButton("confirm_confirm")->click();
  // Waits for the opener's task and not just for the sheet to go, because the reset checked below
  // is the opener's work.
  ASSERT_TRUE(settleUntil([&] { return opened.isDone(); }));
  EXPECT_TRUE(testsupport::waitAnswered(backend, "/chat/clear", 1));
  EXPECT_EQ(rows(), 10);
  EXPECT_FALSE(registry().isRegistered<ChatSetting>());
  EXPECT_TRUE(logic->state.sessions.isEmpty());
  EXPECT_EQ(tts.count(QStringLiteral("setLanguage")), setUpsBefore + 1);
}

TEST_F(SettingSheetTest, DraggingAModelByItsHandleReordersThem) {
  struct Case {
    const char* name;
    int row;      // the handle pressed
    double rows;  // how far it is dragged, in rows (down is positive)
    QStringList order;
  };
  // The order stored beforehand is 101, 201. A drag beyond either end stops at that end, and 0.3
  // of a row is too short to change places.
  const Case cases[] = {
      {"first down a row", 0, 1.0, {"201", "101"}},
      {"second up a row", 1, -1.0, {"201", "101"}},
      {"first far past the end", 0, 4.0, {"201", "101"}},
      {"a short drag stays", 0, 0.3, {"101", "201"}},
      {"up from the top", 0, -1.0, {"101", "201"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatDb::saveModels({chatctl::model("101"), chatctl::model("201")});
    ChatSettingSheet* s = openSheet();
    ASSERT_TRUE(s);
    QList<QWidget*> handles = s->findChildren<QWidget*>(QStringLiteral("model_drag_handle"));
    // findChildren promises no screen order, so the handles are sorted from top to bottom for
    // c.row to count rows as seen.
    std::sort(handles.begin(), handles.end(),
              [](QWidget* a, QWidget* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    ASSERT_EQ(handles.size(), 2);
    QWidget* handle = handles[c.row];
    ASSERT_TRUE(handle->isEnabled());
    // The back end keeps its count across the cases, so each case compares with its own starting
    // point.
    const size_t sentBefore = backend.requestCount("/chatV2/useModel");
    const QPoint from = handle->rect().center();
    // The handle's parent gives the row height. At a height of 50, 0.3 rows is 15 pixels down and
    // -1.0 is 50 pixels up.
    const QPoint to = from + QPoint(0, int(std::lround(c.rows * handle->parentWidget()->height())));
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, (from + to) / 2);
    QTest::mouseMove(handle, to);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    const bool moves = c.order.first() != QLatin1String("101");
    if (moves) {
      ASSERT_TRUE(testsupport::waitAnswered(backend, "/chatV2/useModel", sentBefore + 1));
      // The request having arrived is not enough: the sheet must have finished with the answer
      // before the stored order is read.
      ASSERT_TRUE(settleUntil([&] { return !s->setting()->isSendingModels(); }));
      const QJsonObject body = backend.requestsTo("/chatV2/useModel").back().bodyObject();
      EXPECT_EQ(QStringList({body.value("model_id1").toString(), body.value("model_id2").toString()}), c.order);
    }
    settle();
    // The settle before this gives an unwanted request time to show up in the cases where nothing
    // should move.
    EXPECT_EQ(backend.requestCount("/chatV2/useModel"), sentBefore + (moves ? 1 : 0));
    QStringList stored, shown;
    const QList<ChatModel> models = ChatDb::getModels();
    for (int i = 0; i < models.size(); ++i) {
      stored << models[i].model_id;
      // Only a move has to renumber the models, from 0 in their new order.
      if (moves) {
        EXPECT_EQ(models[i].sort, i);
      }
    }
    EXPECT_EQ(stored, c.order);
    // The sheet shows them in that order too.
    QWidget* first = s->row(QStringLiteral("setting_model_") + c.order[0]);
    QWidget* second = s->row(QStringLiteral("setting_model_") + c.order[1]);
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->mapToGlobal(QPoint()).y(), second->mapToGlobal(QPoint()).y());
    router_->back();
    settle();
    flushDeletes();
    registry().remove<ChatSetting>();
  }
}

}  // namespace
