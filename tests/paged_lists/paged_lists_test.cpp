// Every list that pages, opened in a window taller than its first page: pages come one at a
// time without a scroll until the list has no more, none while a page or a refresh is on its
// way, and the list starts over after a refresh. One row per list, over the in-process local
// back end, whose answers here are one entry a page for two pages and an empty third.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtWidgets/QWidget>
#include <cctype>
#include <typeinfo>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/inspiration/inspire_favorites_view.h"
#include "app/features/inspiration/inspire_home_page.h"
#include "app/features/inspiration/inspire_list_page.h"
#include "app/features/lipsync_dance/dance_template_tab.h"
#include "app/features/lipsync_dance/lipsync_home_page.h"
#include "app/features/music/music_list_page.h"
#include "app/features/painting/paint_list_page.h"
#include "app/features/storyboard/ai_video_list_page.h"
#include "app/features/storyboard/image2video_page.h"
#include "app/features/talking_head/oral_history_page.h"
#include "app/features/tools/ai_writer_search_logic.h"
#include "app/features/tools/ai_writer_search_page.h"
#include "app/features/tools/tools_history_page.h"
#include "app/features/works/my_tools_list_page.h"
#include "app/features/xingtu/xingtu_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/state/works_records.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/backend/dance_studio.h"
#include "tests/backend/lipsync_studio.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace {

using localbackend::Gate;
using localbackend::Reply;
using localbackend::Request;

constexpr int kFullPages = 2;  // then an empty page: the end

struct Row {
  const char* name;
  const char* path;  // the paged answer
  // One entry of page `page` (the back end's base address for pictures).
  std::function<QJsonObject(int page, const std::string& base)> entry;
  // The data's key of the list.
  const char* key = "list";
  std::function<Page*(const RouteArgs&)> make;
  RouteArgs args{};
  // The list under test; the page's first shown list when absent.
  std::function<RefreshList*(Page*)> list{};
  // What the user does before the list has a first page (a search).
  std::function<void(Page*)> start{};
  bool refreshes = true;  // a pull-to-refresh list
};

std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.name; }

template <class P>
Page* build(const RouteArgs& args) {
  return new P(args);
}

ModuleInfo module(const char* type) {
  ModuleInfo m;
  m.type = QString::fromLatin1(type);
  m.title = QStringLiteral("模块");
  return m;
}

RouteArgs moduleArgs(const char* type) { return {{QStringLiteral("module_info"), QVariant::fromValue(module(type))}}; }

QString idOf(const char* prefix, int page) { return QStringLiteral("%1%2").arg(QString::fromLatin1(prefix)).arg(page); }

QJsonObject work(const char* prefix, int page) {
  return {{"works_id", idOf(prefix, page)}, {"status", "2"}, {"works_status", "2"}, {"title", idOf(prefix, page)}};
}

QJsonObject explore(int page) {
  return {{"explore_id", idOf("e", page)}, {"title", idOf("e", page)}, {"type", "paint"}, {"image_size", "[1,1]"}};
}

RefreshList* firstShownList(Page* page) {
  // RefreshList has no meta-object of its own: findChildren<RefreshList*> would take any widget.
  for (QWidget* w : page->findChildren<QWidget*>())
    if (auto* list = dynamic_cast<RefreshList*>(w); list && list->isVisible()) return list;
  return nullptr;
}

const Row kRows[] = {
    {.name = "paintings works", .path = "/draw/works", .entry = [](int p, const std::string&) { return work("pw", p); },
     .make = build<AiPaintListPage>},
    {.name = "video works", .path = "/tweet/works", .entry = [](int p, const std::string&) { return work("vw", p); },
     .make = build<AiVideoListPage>},
    {.name = "music works", .path = "/music/history", .entry = [](int p, const std::string&) { return work("mw", p); },
     .make = build<AiMusicListPage>},
    {.name = "tool works", .path = "/play/history", .entry = [](int p, const std::string&) { return work("tw", p); },
     .make = build<MyToolsListPage>},
    {.name = "inspiration", .path = "/tweetExplore/explore",
     .entry = [](int p, const std::string&) { return explore(p); }, .key = "explore",
     .make = build<InspireHomePage>},
    {.name = "favourites", .path = "/tweetExplore/collect", .entry = [](int p, const std::string&) { return explore(p); },
     .key = "collect",
     .make = build<InspireFavoritesView>},
    {.name = "examples", .path = "/tweet/explore", .entry = [](int p, const std::string&) { return explore(p); },
     .key = "example",
     .make = build<InspireListPage>, .args = moduleArgs("text2image")},
    {.name = "tool search", .path = "/toolCollection/search",
     .entry = [](int p, const std::string&) -> QJsonObject {
       return {{"tool_id", idOf("t", p)}, {"title", idOf("AI工具", p)}, {"description", "写作"}};
     },
     .make = build<AiWriterSearchPage>,
     .list = [](Page* page) { return static_cast<AiWriterSearchPage*>(page)->resultList(); },
     .start = [](Page* page) { static_cast<AiWriterSearchPage*>(page)->logic()->search(QStringLiteral("AI")); },
     .refreshes = false},
    {.name = "tool history", .path = "/toolCollection/history",
     .entry = [](int p, const std::string&) -> QJsonObject {
       return {{"log_id", idOf("l", p)}, {"tool_id", "t1"}, {"title", idOf("记录", p)}, {"short_answer", "答"}};
     },
     .make = build<ToolsHistoryPage>},
    {.name = "Xingtu tasks", .path = "/tweetXiaoShuo/task",
     .entry = [](int p, const std::string&) -> QJsonObject {
       return {{"xiaoshuo_id", idOf("xt", p)}, {"title", idOf("任务", p)}};
     },
     .make = build<XingtuPage>, .list = [](Page* page) { return static_cast<XingtuPage*>(page)->taskList()->list(); }},
    {.name = "Xingtu own tasks", .path = "/tweetXiaoShuo/myTask",
     .entry = [](int p, const std::string&) -> QJsonObject {
       return {{"xiaoshuo_id", idOf("xm", p)}, {"title", idOf("我的任务", p)}};
     },
     .make = build<XingtuPage>, .list = [](Page* page) { return static_cast<XingtuPage*>(page)->taskMine()->list(); }},
    {.name = "dubbing history", .path = "/tweetLipsVideo/getAudioList",
     .entry = [](int p, const std::string&) -> QJsonObject {
       return {{"audio_id", idOf("a", p)}, {"audio_name", idOf("配音", p)}};
     },
     .make = build<OralHistoryPage>},
    {.name = "lip-sync templates", .path = "/tweetLipsSync/template",
     .entry = [](int p, const std::string& base) { return localbackend::LipSyncStudio::catalogueTemplate(p, base); },
     .make = build<LipSyncHomePage>, .args = moduleArgs("lips_sync")},
    {.name = "dance templates", .path = "/tweetVideoDance/template",
     .entry = [](int p, const std::string& base) { return localbackend::DanceStudio::catalogueTemplate(p, base); },
     .make = [](const RouteArgs&) -> Page* { return new DanceTemplateTab(module("video_dance")); }},
    {.name = "storyboard paintings", .path = "/draw/works",
     .entry = [](int p, const std::string&) { return work("sp", p); }, .make = build<AiVideoImageCreatePage>,
     .args = moduleArgs("image2video"),
     .list = [](Page* page) { return static_cast<AiVideoImageCreatePage*>(page)->strip(); }, .refreshes = false},
};

class PagedListTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend));
    waitFor(saveToken(tokenOf(backend.issueTokens())));
    Units::setScale(Units::scaleFor(1200, 800));
    AppLogic::ensureRegistered()->state.isWideLayout = true;
    window = std::make_unique<QWidget>();
    window->resize(1200, 1600);  // far taller than one entry of any list
    OverlayHost::install(window.get());
    RouteTable table;
    for (const QString& name : appRouteNames()) {
      std::function<Page*(const RouteArgs&)> make = [](const RouteArgs& a) { return new Page(a); };
      table.add(name, make, Transition::none);
    }
    const Row& row = GetParam();
    table.add(QStringLiteral("/under_test"), row.make, Transition::none);
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->toNamed(QStringLiteral("/nav"));
    window->show();
    settle(100);

    const std::string base = backend.baseUrl();
    backend.on(row.path, [this, entry = row.entry, key = QString::fromLatin1(row.key), base](const Request& r) {
      const int page = r.bodyObject().value(QStringLiteral("page")).toVariant().toInt();
      QJsonArray list;
      if (page >= 1 && page <= kFullPages) list.append(entry(page, base));
      Reply reply = Reply::ok(QJsonObject{{key, list}});
      std::lock_guard<std::mutex> lock(mutex);
      if (auto it = held.find(page); it != held.end()) {
        reply.gate = it->second;
        held.erase(it);
      }
      return reply;
    });
  }

  void TearDown() override {
    for (auto& gate : gates) gate->open();
    if (overlayHost()) overlayHost()->closeAll();
    settle(400);
    router.reset();
    flushDeletes();
    window.reset();
    flushDeletes();
    setRouter(nullptr);
    testsupport::disconnectClient(backend);
  }

  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void settle(int ms) { testsupport::stepFrames(clock, ms); }
  bool settleUntil(const std::function<bool()>& done, int limitMs = 15000) {
    return testsupport::settleInRealTime(clock, done, limitMs, [] { flushDeletes(); });
  }
  // The next request for `page` waits until the gate opens.
  std::shared_ptr<Gate> hold(int page) {
    auto gate = std::make_shared<Gate>();
    gates.push_back(gate);
    std::lock_guard<std::mutex> lock(mutex);
    held[page] = gate;
    return gate;
  }
  // The pages asked for, in order; answered ones only when `answered`.
  std::vector<int> pages(bool answered = false) const {
    std::vector<int> out;
    for (const Request& r : backend.requestsTo(GetParam().path))
      if (!answered || r.answeredStatus) out.push_back(r.bodyObject().value(QStringLiteral("page")).toVariant().toInt());
    return out;
  }
  bool asked(const std::vector<int>& expected) {
    return settleUntil([&] { return pages() == expected; });
  }
  bool answered(const std::vector<int>& expected) {
    return settleUntil([&] { return pages(true) == expected && pages() == expected; });
  }

  FakeClock clock;
  localbackend::LocalBackend backend;
  FakeSecureStorage secure;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  std::mutex mutex;
  std::map<int, std::shared_ptr<Gate>> held;
  std::vector<std::shared_ptr<Gate>> gates;
};

TEST_P(PagedListTest, LoadsPageByPageUntilTheEndWithoutAScroll) {
  const Row& row = GetParam();
  std::shared_ptr<Gate> second = hold(2);
  router->toNamed(QStringLiteral("/under_test"), row.args);
  Page* page = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (page = dynamic_cast<Page*>(router->top().widget)) && page->isVisible(); }));
  if (row.start) row.start(page);
  // Found anew at each look: a page may build its lists again (the inspiration's categories).
  auto list = [&] { return row.list ? row.list(page) : firstShownList(page); };
  ASSERT_TRUE(settleUntil([&] { return list() != nullptr; })) << "no list shows";

  // The first page leaves the view mostly empty: the second is asked for by itself.
  ASSERT_TRUE(asked({1, 2})) << "pages asked: " << ::testing::PrintToString(pages()) << " by "
                             << page->metaObject()->className() << " " << typeid(*page).name();
  ASSERT_TRUE(list());
  EXPECT_NEAR(list()->scrollOffset(), 0, 0.5) << "nothing scrolled";
  EXPECT_FALSE(list()->isFooterShown()) << "the footer stays hidden while the content is short";
  // One at a time: while page 2 is on its way the window grows, and no page 3 is asked.
  window->resize(1200, 1800);
  settle(600);
  EXPECT_EQ(pages(), (std::vector<int>{1, 2}));
  second->open();
  // Page 2 is still short: page 3 comes, empty, and ends the list.
  ASSERT_TRUE(answered({1, 2, 3})) << "pages asked: " << ::testing::PrintToString(pages());
  // The server has answered page 3; the client may still be reading it.
  ASSERT_TRUE(settleUntil([&] { return list() && list()->footerState() == LoadFooterState::noMore; }));
  settle(1000);
  window->resize(1200, 1900);
  settle(600);
  EXPECT_EQ(pages(), (std::vector<int>{1, 2, 3})) << "nothing after the last page";
  ASSERT_TRUE(list());
  EXPECT_EQ(list()->footerState(), LoadFooterState::noMore);

  if (!row.refreshes) return;
  // A refresh from page 1: while it runs no page is loaded, whatever the window does.
  std::shared_ptr<Gate> first = hold(1);
  list()->controller()->requestRefresh();
  ASSERT_TRUE(asked({1, 2, 3, 1})) << "pages asked: " << ::testing::PrintToString(pages());
  window->resize(1200, 2000);
  settle(600);
  EXPECT_EQ(pages(), (std::vector<int>{1, 2, 3, 1})) << "none while the refresh runs";
  first->open();
  ASSERT_TRUE(answered({1, 2, 3, 1, 2, 3})) << "pages asked: " << ::testing::PrintToString(pages());
  settle(1000);
  EXPECT_EQ(pages(), (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(EveryPagedList, PagedListTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
