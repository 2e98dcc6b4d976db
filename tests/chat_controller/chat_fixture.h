#pragma once
// A bot's chat controller over the in-process local back end: the history database on a
// temporary folder, a FakeClock that stands still while streams arrive in real time, recorded
// toasts and log lines, fakes of the input field, the message list and the connectivity
// channel.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/features/chat/chat_logic.h"
#include "app/media/temp_folder.h"
#include "app/shell/app_logic.h"
#include "app/state/chat_db.h"
#include "app/widgets/forms/create_button.h"
#include "tavrin/channels.h"
#include "tests/backend/chat_studio.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/chat_records/chat_db_support.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace chatctl {

struct FakeField : ChatTextField {
  QString value;
  int position = 0;
  QString text() const override { return value; }
  void setText(const QString& t) override {
    value = t;
    position = int(t.size());
  }
  int caret() const override { return position; }
  void setCaret(int p) override { position = p; }
  QFont font() const override { return QFont(); }
};

struct FakeFocus : ChatFocusNode {
  bool focused = true;
  bool hasFocus() const override { return focused; }
  void requestFocus() override { focused = true; }
  void unfocus() override { focused = false; }
};

struct FakeList : ChatListView {
  double max = 0;
  double at = 0;
  std::vector<int> scrolledTo;
  Listeners listeners;
  bool isAttached() const override { return true; }
  Task<> animateToIndex(int index, int, bool) override {
    scrolledTo.push_back(index);
    co_return;
  }
  double maxScrollExtent() const override { return max; }
  double offset() const override { return at; }
  void onScroll(Context owner, std::function<void()> fn) override { listeners.add(owner, std::move(fn)); }
  void scrollTo(double offset) {
    at = offset;
    listeners.notify();
  }
};

// The connectivity change stream; change() sends the kinds to its listeners.
struct FakeConnectivity {
  std::vector<std::shared_ptr<tavrin::EventSink>> sinks;
  FakeConnectivity() {
    tavrin::StreamHandler stream;
    stream.onListen = [this](const QVariant&, std::shared_ptr<tavrin::EventSink> sink) { sinks.push_back(std::move(sink)); };
    stream.onCancel = [](const QVariant&) {};
    tavrin::ChannelRegistry::instance().setStreamHandler(QStringLiteral("connectivity/status"), stream);
  }
  ~FakeConnectivity() {
    tavrin::ChannelRegistry::instance().setStreamHandler(QStringLiteral("connectivity/status"), tavrin::StreamHandler{});
  }
  void change(const QStringList& kinds) {
    for (const auto& s : std::vector<std::shared_ptr<tavrin::EventSink>>(sinks))
      if (s->isActive()) s->success(QVariant(kinds));
  }
};

inline ChatModel model(const QString& id) {
  ChatModel m;
  m.model_id = id;
  m.name = id;
  return m;
}

// A hostile "/chatV2/exampleQuestion" list: `groups` groups ("组00000", ... so that the map's
// order is theirs) of `perGroup` lean questions each.
inline QJsonObject exampleFlood(int groups, int perGroup) {
  QJsonObject list;
  for (int g = 0; g < groups; ++g) {
    QJsonArray questions;
    for (int i = 0; i < perGroup; ++i) {
      const QString n = QStringLiteral("%1-%2").arg(g).arg(i);
      questions.append(QJsonObject{{"question_id", "q" + n},
                                   {"show_question", "记单词" + n},
                                   {"question", "怎样记单词" + n},
                                   {"image", ""}});
    }
    list.insert(QStringLiteral("组%1").arg(g, 5, 10, QLatin1Char('0')), questions);
  }
  return list;
}

class ChatFixture : public ::testing::Test {
 public:
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    hooks.install();
    ASSERT_TRUE(dir.isValid());
    // The program's temporary folder of this test alone; the user's picks lie beside it.
    setAppTempDir(dir.filePath(QStringLiteral("tmp")));
    ChatDb::instance().setConnectionHook({});
    ChatDb::instance().setLocation(chat_test::systemSqlite(), dir.path());
    setAiPrivacyAsker([]() -> Task<bool> { co_return true; });
    AppLogic::ensureRegistered();
  }
  void TearDown() override {
    if (logic) registry().remove<ChatLogic>(chatHeroTag(logic->botId()));
    logic.reset();
    setAiPrivacyAsker({});
    ChatDb::instance().close();
    setAppTempDir(QString());
    testsupport::disconnectClient(backend);
    clock.reset();
  }

  // A started controller of `bot`; the main chat unless `main` is false.
  std::shared_ptr<ChatLogic> open(const QString& bot, bool main = true) {
    auto made = std::make_shared<ChatLogic>();
    ChatBot b;
    b.bot_id = bot;
    made->state.bot = b;
    made->state.isMain = main;
    made->state.inputController = field;
    made->state.inputFocus = focus;
    made->state.style = 2;
    logic = registry().put<ChatLogic>(made, chatHeroTag(bot));
    return logic;
  }

  // Scripts "/chatV2/send" by model_sort (1-based).
  void scriptSend(std::vector<localbackend::ChatStudio::SendScript> scripts) {
    backend.on("/chatV2/send", [scripts](const localbackend::Request& r) {
      const size_t sort = size_t(r.bodyObject().value(QStringLiteral("model_sort")).toInteger());
      return localbackend::ChatStudio::sendReply(scripts.at(std::min(sort, scripts.size()) - 1));
    });
  }

  std::vector<QJsonObject> bodies(const std::string& path) const {
    std::vector<QJsonObject> out;
    for (const auto& r : backend.requestsTo(path)) out.push_back(r.bodyObject());
    return out;
  }

  // Real time for the network, frames on the fake clock (at most a second ahead), until `done`.
  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000) {
    return testsupport::settleInRealTime(*clock, done, limitMs);
  }

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  HookRecorder hooks;
  QTemporaryDir dir;
  std::shared_ptr<FakeField> field = std::make_shared<FakeField>();
  std::shared_ptr<FakeFocus> focus = std::make_shared<FakeFocus>();
  std::shared_ptr<ChatLogic> logic;
};

}  // namespace chatctl
