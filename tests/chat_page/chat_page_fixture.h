#pragma once
// A window with a router of "/home", the real "/chat" and a recorded "/webview", over the chat
// controller's fixture (local back end, FakeClock, history database in a temporary folder).

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/chat/chat_list_widget.h"
#include "app/features/chat/chat_page.h"
#include "app/shell/app_routes.h"
#include "tests/chat_controller/chat_fixture.h"

namespace chatpage {

inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

inline ChatBot bot(const QString& id, const QString& maxLength = {}) {
  ChatBot b;
  b.bot_id = id;
  b.title = QStringLiteral("机器人") + id;
  b.max_length = maxLength;
  return b;
}

inline RouteArgs mainArgs(const ChatBot& b) { return RouteArgs{{QStringLiteral("bot"), QVariant::fromValue(b)}}; }
inline RouteArgs pushedArgs(const ChatBot& b) { return RouteArgs{{QStringLiteral("bot_info"), QVariant::fromValue(b)}}; }

class PageFixture : public chatctl::ChatFixture {
 public:
  void SetUp() override {
    chatctl::ChatFixture::SetUp();
    Units::setScale(0.5);
    window = std::make_unique<QWidget>();
    window->resize(900, 1000);
    OverlayHost::install(window.get());
    RouteTable table;
    table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    table.add("/chat", appRoutes().find(QStringLiteral("/chat"))->build, Transition::none);
    table.add("/webview", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->toNamed(QStringLiteral("/home"));
    window->show();
    settleUntil([] { return true; });
  }
  void TearDown() override {
    pages.clear();
    router.reset();
    setRouter(nullptr);
    flushDeletes();
    window.reset();
    flushDeletes();
    logic.reset();
    registry().clear();
    chatctl::ChatFixture::TearDown();
  }

  // The page as the home tab builds it: from the route table, in a box of the window.
  ChatPage* build(const RouteArgs& args, QSize size = QSize(800, 900)) {
    Page* p = appRoutes().find(QStringLiteral("/chat"))->build(args);
    auto* page = dynamic_cast<ChatPage*>(p);
    EXPECT_TRUE(page);
    page->setParent(window.get());
    page->setGeometry(QRect(QPoint(0, 0), size));
    page->show();
    page->raise();
    pages.emplace_back(page);
    logic = page->logic();
    return page;
  }
  // Built and opened: the history is in.
  ChatPage* open(const RouteArgs& args, QSize size = QSize(800, 900)) {
    ChatPage* page = build(args, size);
    EXPECT_TRUE(settleUntil([&] { return page->isOpened(); }));
    settle();
    return page;
  }
  void dropPage(ChatPage* page) {
    for (auto it = pages.begin(); it != pages.end(); ++it)
      if (it->get() == page) {
        (*it)->dispose();
        pages.erase(it);
        break;
      }
    flushDeletes();
  }
  // Lets queued rebuilds and layouts run.
  void settle(int frames = 3) {
    for (int i = 0; i < frames; ++i) {
      clock->advance(Clock::kFrameMs);
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  std::vector<std::unique_ptr<ChatPage>> pages;
};

// While it lives, the history database lies in memory where the machine has it: storing hundreds
// of exchanges then waits on no disk that other tests keep busy, and the page reads them as the
// studio does, from memory. After the fixture's SetUp, which names its own folder.
class HistoryInMemory {
 public:
  HistoryInMemory() { ChatDb::instance().setLocation(chat_test::systemSqlite(), dir_.path()); }

 private:
  QTemporaryDir dir_{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/chat_history-XXXXXX")
                                                               : QDir::tempPath() + QStringLiteral("/chat_history-XXXXXX")};
};

// The sessions `count` exchanges make: a question, then an answer of each model, stored.
inline void storeExchanges(const QString& botId, int count, int models = 1) {
  for (int i = 0; i < count; ++i) {
    ChatSession q;
    q.bot = botId;
    q.type = QStringLiteral("user");
    q.create_time = 1000 + 2 * i;
    ChatMessage m;
    m.msg = QStringLiteral("问题%1").arg(i);
    q.msg_List << m;
    EXPECT_GT(waitFor(ChatDb::instance().addEntry(q)), 0);
    ChatSession a;
    a.bot = botId;
    a.type = QStringLiteral("bot");
    a.create_time = 1001 + 2 * i;
    for (int k = 0; k < models; ++k) {
      ChatMessage r;
      r.msg = QStringLiteral("回答%1-%2").arg(i).arg(k);
      r.model_info = chatctl::model(QStringLiteral("m%1").arg(k + 1));
      a.msg_List << r;
    }
    EXPECT_GT(waitFor(ChatDb::instance().addEntry(a)), 0);
  }
}

}  // namespace chatpage
