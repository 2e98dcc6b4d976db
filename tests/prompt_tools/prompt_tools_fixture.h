#pragma once
// The AI-writing sheet with the real switch page, opened over "/home" in a router of its own,
// in a shown 1200 x 800 window offscreen, over the in-process local back end with a signed-in
// user and a FakeClock. The AI-privacy question answers `consent`.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/task.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/ai_video_text_prompt_logic.h"
#include "app/features/lipsync_dance/ai_video_text_prompt_page.h"
#include "app/features/lipsync_dance/avp_switch_logic.h"
#include "app/features/lipsync_dance/avp_switch_page.h"
#include "app/shell/app_logic.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/sheets/prompt_sheet.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace prompttest {

inline ModuleInfo tool(const char* id, const char* title = "工具") {
  ModuleInfo m;
  m.type = QStringLiteral("prompt_tool");
  m.tool_id = QLatin1String(id);
  m.title = QString::fromUtf8(title);
  return m;
}

class PromptToolsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend));
    waitFor(saveToken(tokenOf(backend.issueTokens())));
    prefs().unload();
    prefs().load(prefsDir_.filePath(QStringLiteral("prefs.ini")));
    prefs().clear();
    Units::setScale(Units::scaleFor(1200, 800));
    AppLogic::ensureRegistered()->state.isWideLayout = false;
    setAiPrivacyAsker([this]() -> Task<bool> {
      ++consentAsked;
      co_return consent;
    });
    installPromptTools();
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    OverlayHost::install(window.get());
    RouteTable table;
    table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->toNamed(QStringLiteral("/home"));
    window->show();
    settle();
  }
  void TearDown() override {
    sheet.reset();
    router.reset();
    flushDeletes();
    window.reset();
    flushDeletes();
    setRouter(nullptr);
    setAiPrivacyAsker({});
    setPromptSwitchPageFactory({});
    testsupport::disconnectClient(backend);
    prefs().clear();
    prefs().unload();
  }

  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void settle(int ms = 100) { testsupport::stepFrames(clock, ms); }
  // Real time for the network, frames on the fake clock (at most a second ahead), until `done`.
  bool settleUntil(const std::function<bool()>& done, int limitMs = 20000) {
    return testsupport::settleInRealTime(clock, done, limitMs, [] { flushDeletes(); });
  }

  // Opens the sheet with `tools` and waits for its switch page.
  AVPSwitchPage* openSheet(const QList<ModuleInfo>& tools) {
    sheet.emplace(PromptSheet::show(QStringLiteral("AI生成文案"), tools));
    AVPSwitchPage* page = nullptr;
    EXPECT_TRUE(settleUntil([&] {
      for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<AVPSwitchPage*>(w); p && p->isVisible()) page = p;
      return page != nullptr;
    }));
    return page;
  }
  // The sheet with one tool, once its form has been answered.
  AiVideoTextPromptPage* openTool(const char* id) {
    AVPSwitchPage* sw = openSheet({tool(id)});
    if (!sw || !sw->shownPage()) return nullptr;
    AiVideoTextPromptPage* page = sw->shownPage();
    EXPECT_TRUE(settleUntil([&] { return page->logic()->state.formVersion > 0; })) << id;
    return page;
  }
  bool sheetClosed() { return settleUntil([&] { return sheet && sheet->isDone(); }); }

  size_t requestsTo(const char* path) const { return backend.requestCount(path); }
  // The `form` text of the last send, parsed.
  QJsonArray sentForm() const {
    const auto r = backend.lastRequest("/toolCollection/send");
    if (!r) return {};
    return QJsonDocument::fromJson(r->bodyObject().value("form").toString().toUtf8()).array();
  }
  static bool clickable(QAbstractButton* b) { return b && b->isVisible() && b->isEnabled(); }

  FakeClock clock;
  localbackend::LocalBackend backend;
  FakeSecureStorage secure;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  std::optional<Task<QString>> sheet;
  bool consent = true;
  int consentAsked = 0;

 private:
  QTemporaryDir prefsDir_;
};

}  // namespace prompttest
