// The voice call page offscreen: what it shows while ringing and while talking, the waiting
// mark, the ripple, Esc, and the hang-up that closes it; pictures of both states.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/chat/call_ai_page.h"
#include "app/shell/app_routes.h"
#include "app/widgets/effects/pulse_rings.h"
#include "tests/chat_call/call_fixture.h"

namespace {

using callfake::CallFixture;

// Opens the real call page in a window through a router, on top of a plain "/nav" page, and checks
// what it displays. open() takes the page's own controller into the fixture's `logic`; the tests
// then write its state directly instead of playing a call through, and read the result from the
// page's accessors. The fixture's fakes still answer the channels, so hanging up can be followed
// in the journal and at the back end.
class CallPageTest : public CallFixture {
 public:
  // The fixture comes first because the page needs its clock, back end and fakes. The call page is
  // installed before its builder is taken from appRoutes(), and "/nav" is opened first so that
  // hanging up has a route to return to.
  void SetUp() override {
    CallFixture::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    Units::setScale(Units::scaleFor(1200, 800));
    installCallAIPage();
    RouteTable table;
    table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none)
        .add("/callAI", appRoutes().find("/callAI")->build, Transition::none);
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->toNamed(QStringLiteral("/nav"));
    window->show();
    settle(50);
  }
  // The router goes before the window it was built on. Deferred deletions are flushed by hand, so
  // pages queued for deletion are gone before the window and the fixture's parts.
  void TearDown() override {
    router.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    setRouter(nullptr);
    // The page's clean-up posts "/chat/clear": let it land in this test.
    testsupport::waitAnswered(backend, "/chat/clear", 1, 3000);
    // Last, since it disconnects the back end and drops the clock.
    CallFixture::TearDown();
  }
  // Returns null if no live page turns up in time, so callers assert on it. Disposed pages are
  // skipped, as one may still be a child of the window while it awaits deletion.
  CallAIPage* open() {
    router->toNamed(QStringLiteral("/callAI"));
    CallAIPage* page = nullptr;
    settleUntil([&] {
      for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<CallAIPage*>(w); p && !p->isDisposed()) page = p;
      return page != nullptr;
    });
    if (page) logic = page->logic();
    return page;
  }
  // Builds a session with a single message. The tests use id -1 for an unsaved message and 0 for a
  // saved one.
  static std::shared_ptr<ChatSession> entry(const QString& type, qint64 messageId, const QString& text, int speek = 0) {
    auto s = std::make_shared<ChatSession>();
    s->type = type;
    ChatMessage m;
    m.id = messageId;
    m.msg = text;
    m.speek = speek;
    s->msg_List << m;
    return s;
  }
  void showDialogue(QList<std::shared_ptr<ChatSession>> list) {
    logic->state.dialogue.forceSet(std::move(list));
    QCoreApplication::processEvents();
  }
  void grab(QWidget* w, const QString& name) {
    const QString dir = QStringLiteral(TAVRIN_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    // A picture that can't be written fails the test.
    EXPECT_TRUE(w->grab().save(dir + u'/' + name));
  }

  // Declared before the router, so it's destroyed after it even if TearDown() didn't run.
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
};

// An entry is put in on purpose: the empty transcript then proves that ringing hides it.
TEST_F(CallPageTest, RingingHidesTheTranscriptEvenWithEntries) {
  CallAIPage* page = open();
  ASSERT_TRUE(page);
  showDialogue({entry(QStringLiteral("user"), -1, QStringLiteral("有条目"))});
  EXPECT_TRUE(page->callingText()->isVisible());
  EXPECT_EQ(page->callingText()->text(), tr_("call_chat_calling"));
  EXPECT_EQ(page->hangUpLabel()->text(), tr_("call_chat_hangup"));
  EXPECT_TRUE(page->shownEntries().isEmpty());
  grab(page, QStringLiteral("call_ringing.png"));
}

// Newest first: the unsaved bot entry shows the text spoken so far, while the older one shows its
// full answer.
TEST_F(CallPageTest, TalkingShowsEntriesAsSpokenAndTheWaitingMarkOnlyOnUnsavedQuestions) {
  CallAIPage* page = open();
  ASSERT_TRUE(page);
  logic->state.ringing = false;
  logic->state.recognizing = true;
  logic->state.spokenText = QStringLiteral("说到这里");
  showDialogue({entry(QStringLiteral("bot"), -1, QStringLiteral("全部答案"), 1),
                entry(QStringLiteral("bot"), 0, QStringLiteral("上一条答案"), 1),
                entry(QStringLiteral("user"), -1, QStringLiteral("没保存的问题")),
                entry(QStringLiteral("user"), 0, QStringLiteral("保存的问题"))});
  EXPECT_FALSE(page->callingText()->isVisible());
  EXPECT_EQ(page->hangUpLabel()->text(), tr_("call_chat_hangup_stop"));
  EXPECT_EQ(page->shownEntries(),
            (QStringList{"说到这里", "上一条答案", "没保存的问题", "保存的问题"}));
  // The third entry alone is both a user's and unsaved; ending recognition clears its mark too.
  EXPECT_EQ(page->shownWaiting(), (QList<bool>{false, false, true, false}));
  logic->state.recognizing = false;
  EXPECT_EQ(page->shownWaiting(), (QList<bool>{false, false, false, false}));
  settle(500);
  grab(page, QStringLiteral("call_talking.png"));
}

// A fresh page counts as talking, so the rings exist without any set-up; switching the state
// removes and recreates them.
TEST_F(CallPageTest, TheLogoRipplesWhileSomeoneSpeaks) {
  CallAIPage* page = open();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->rings()) << "talking starts set";
  settle(500);
  EXPECT_TRUE(page->rings()->isRingRunning(0));
  logic->state.talking = false;
  EXPECT_EQ(page->rings(), nullptr);
  logic->state.talking = true;
  EXPECT_NE(page->rings(), nullptr);
}

TEST_F(CallPageTest, EscDoesNothingAndHangUpClosesTheCall) {
  CallAIPage* page = open();
  ASSERT_TRUE(page);
  // The key goes to the window and to the page, as either could handle it.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  QTest::keyClick(page, Qt::Key_Escape);
  settle(300);
  EXPECT_EQ(router->currentRouteName(), QStringLiteral("/callAI"));
  QTest::mouseClick(page->hangUpButton(), Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return router->currentRouteName() == QStringLiteral("/nav"); }));
  EXPECT_TRUE(settleUntil([&] { return !registry().isRegistered<CallAILogic>(); }));
  const QStringList calls = journal.names();
  EXPECT_TRUE(calls.contains(QStringLiteral("recognizerStop")));
  // Guards the back() below, which needs at least one entry. The last call counts, because opening
  // the page had switched the screen lock on.
  ASSERT_TRUE(calls.lastIndexOf(QStringLiteral("keepScreenOn")) >= 0);
  EXPECT_EQ(journal.of(QStringLiteral("keepScreenOn")).back().args.value(QStringLiteral("on")), QVariant(false));
  EXPECT_TRUE(testsupport::waitAnswered(backend, "/chat/clear", 1));
}

}  // namespace
