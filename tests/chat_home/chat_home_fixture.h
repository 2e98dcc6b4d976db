#pragma once
// The in-process local back end with the client pointed at it, a FakeClock, and the real main
// frame ("/nav", the inspiration tab first) under a restart scope in a 1200 x 800 window. The
// app's "/chat" route builds a stand-in main chat: it registers the bot's ChatLogic under its
// tag from the arguments it gets (recorded), holds a real input bar and a focus probe; a case
// may ask for the real chat page instead. Every
// other route opens a plain page; pushes are recorded.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include "app/backend/backend_hooks.h"
#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/chat/chat_home_logic.h"
#include "app/features/chat/chat_home_page.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/chat_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_logic.h"
#include "app/shell/nav_page.h"
#include "app/shell/restart_scope.h"
#include "app/state/app_state.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"

namespace chathome {

struct PushedRoute {
  QString route;
  RouteArgs args;
};

// The main chat's input focus as the home sees it.
struct FocusProbe : ChatFocusNode {
  bool focused = true;
  int drops = 0;
  bool hasFocus() const override { return focused; }
  void requestFocus() override { focused = true; }
  void unfocus() override {
    focused = false;
    ++drops;
  }
};

// What the chat page of the other half offers the home: its ChatLogic under the bot's tag
// and an input bar.
class StandInChatPage : public Page {
 public:
  static inline std::vector<RouteArgs> built;

  explicit StandInChatPage(const RouteArgs& args) : Page(args) {
    built.push_back(args);
    const ChatBot bot = ChatBot::fromJson(QJsonObject::fromVariantMap(args.value(QStringLiteral("bot_info")).toMap()));
    auto fresh = std::make_shared<ChatLogic>();
    fresh->state.bot = bot;
    fresh->state.isMain = args.value(QStringLiteral("isMain")).toBool();
    logic = putLogic(fresh, chatHeroTag(bot.bot_id));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    bar = new ChatInputBar(logic, this);
    column->addWidget(bar);
    focus = std::make_shared<FocusProbe>();
    logic->state.inputFocus = focus;
  }

  std::shared_ptr<ChatLogic> logic;
  ChatInputBar* bar = nullptr;
  std::shared_ptr<FocusProbe> focus;
};

class ChatHomeFixture : public ::testing::Test {
 protected:
  static constexpr const char* kTabs = "/chat/tabs";
  static constexpr const char* kList = "/chat/list";
  static constexpr const char* kQuick = "/tweet/quickbutton";
  static constexpr int kInspireTab = 2;

  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend_));
    hooks_.install();
    prefs().unload();
    prefs().load(prefsFile());
    prefs().clear();
    prefs().setBool(QStringLiteral("ALREADY_SHOWEN_COMPLIANT"), true);
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
    Units::setScale(Units::scaleFor(1200, 800));
    profileLinks() = ProfileLinks();
    StandInChatPage::built.clear();
    // One factory for both kinds of case; `useRealChat` picks the page at each build.
    useRealChat = false;
    setRoutePage(QStringLiteral("/chat"), [](const RouteArgs& a) -> Page* {
      return useRealChat ? static_cast<Page*>(new ChatPage(a)) : new StandInChatPage(a);
    });
    installChatHomePage();
    app_ = AppLogic::ensureRegistered();
    {
      Registry::RouteScope outsideAnyRoute(0, RouteArgs());
      dex_ = registry().put<DexLogic>(std::make_shared<DexLogic>(app_));
    }
    dex_->state.pageController->jumpToPage(kInspireTab);
    backend_.on("/activity/popup", [](const localbackend::Request&) { return localbackend::Reply::ok(); });
    beforeFrame();
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 800);
    new RestartScope([this](QWidget* parent) { return buildRoot(parent); }, window_.get());
    OverlayHost::install(window_.get());
    window_->show();
    settle(16);
  }

  void TearDown() override {
    window_.reset();
    flushDeletes();
    setRouter(nullptr);
    profileLinks() = ProfileLinks();
    testsupport::disconnectClient(backend_);
    resetBackendHooks();
    prefs().clear();
    prefs().unload();
  }

  virtual void beforeFrame() {}
  // "/chat" builds the real chat page instead of the stand-in (set in beforeFrame).
  static inline bool useRealChat = false;

  QWidget* buildRoot(QWidget* parent) {
    auto* host = new QWidget(parent);
    host->resize(1200, 800);
    RouteTable table;
    for (const QString& name : appRouteNames()) {
      if (name == QLatin1String("/nav"))
        table.add(name, [](const RouteArgs& a) { return new NavPage(a); }, Transition::none);
      else
        table.add(name, [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    }
    router_ = new Router(host, std::move(table), host);
    setRouter(router_);
    router_->observer().onDidPush(host, [this](const RouteInfo& r, const RouteInfo&) {
      pushed_.push_back({r.name, r.args});
    });
    router_->toNamed(QStringLiteral("/nav"));
    return host;
  }

  QString prefsFile() const { return prefsDir_.filePath(QStringLiteral("prefs.ini")); }
  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void settle(int ms = 100) { testsupport::stepFrames(clock_, ms); }

  void answered(const char* path, size_t count) {
    ASSERT_TRUE(testsupport::waitAnswered(backend_, path, count)) << path << " x" << count;
    pumpFor(20);
    settle(16);
  }

  NavPage* nav() const {
    // NavPage has no meta-object of its own, so findChildren cannot tell it from other pages.
    for (Page* p : window_->findChildren<Page*>())
      if (auto* n = dynamic_cast<NavPage*>(p)) return n;
    return nullptr;
  }
  ChatHomePage* home() const { return nav() ? dynamic_cast<ChatHomePage*>(nav()->tabBody(0)) : nullptr; }

  // Shows the chat tab (building the home) and lets its first requests answer.
  ChatHomePage* openHome(std::optional<QVariantMap> jump = std::nullopt) {
    if (jump)
      dex_->jumpPage(TabType::chat, jump);
    else
      dex_->changePage(dex_->state.navItems[0]);
    settle(120);
    answered(kQuick, 1);
    answered(kTabs, 1);
    return home();
  }

  std::shared_ptr<AiLiaotianLogic> logic() const { return registry().tryFind<AiLiaotianLogic>(); }
  StandInChatPage* mainChat() const { return home() ? dynamic_cast<StandInChatPage*>(home()->mainChatPage()) : nullptr; }

  QTemporaryDir prefsDir_;
  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  HookRecorder hooks_;
  std::shared_ptr<AppLogic> app_;
  std::shared_ptr<DexLogic> dex_;
  std::unique_ptr<QWidget> window_;
  Router* router_ = nullptr;
  std::vector<PushedRoute> pushed_;
};

inline ModuleInfo moduleOf(const QString& type) {
  ModuleInfo m;
  m.type = type;
  return m;
}

}  // namespace chathome
