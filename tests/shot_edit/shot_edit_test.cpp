// The shot editing page against the local back end: the current shot and its candidates, the
// 5 s poll and its end when the page closes, the strip's centring, preview and use, the
// repaint and text sheets; the text input sheet on its own; the intercept page's start; and
// bad answers, each logged with the page still usable.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_cut_page.h"
#include "app/features/storyboard/ai_video_intercept_logic.h"
#include "app/features/storyboard/ai_video_intercept_page.h"
#include "app/features/storyboard/ai_video_modify_footage_logic.h"
#include "app/features/storyboard/ai_video_modify_footage_page.h"
#include "app/features/storyboard/ai_video_modify_logic.h"
#include "app/features/storyboard/ai_video_modify_page.h"
#include "app/features/storyboard/sheet_input.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/dialogs/replace_check_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Used both as the key for stubbed answers and as the counter of polls: one request goes out when
// a shot page opens, and any more come from the poll.
const char* kRepaintList = "/tweetText2Video/getRepaintDetail";

// Parses the data file anew on each call, so a test may change the shots it gets without touching
// another's. A file that cannot be opened reads as empty and gives an empty list, which shows up
// later at the caller's list->at().
FootageList cannedShots() {
  QFile f(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/backend/data/tweetText2Video/getDetail.json"));
  f.open(QIODevice::ReadOnly);
  const QJsonArray detail = QJsonDocument::fromJson(f.readAll())
                                .object().value("by_id").toObject().value("v206").toObject().value("detail").toArray();
  auto list = std::make_shared<QList<FootagePtr>>();
  for (const QJsonValue& v : detail) list->append(std::make_shared<Footage>(Footage::fromJson(v.toObject())));
  return list;
}

// Shots with ids m0, m1 and so on, numbered from 1 in text_index, with no picture, text or
// candidates. That is enough for the strip, and n = 0 gives an empty list rather than a null
// pointer.
FootageList manyShots(int n) {
  auto list = std::make_shared<QList<FootagePtr>>();
  for (int i = 0; i < n; ++i) {
    auto f = std::make_shared<Footage>();
    f->detail_id = QStringLiteral("m%1").arg(i);
    f->text_index = QString::number(i + 1);
    f->is_delete = "0";
    list->append(f);
  }
  return list;
}

// The candidate always belongs to d1, the first canned shot; a test working on another shot
// overwrites detail_id. In these tests status "2" is a finished picture and "1" one still being
// painted.
FootageRepaint candidate(const char* id, const char* status, const char* select, const char* url = "") {
  FootageRepaint c;
  c.detail_id = "d1";
  c.repaint_id = id;
  c.painting_status = status;
  c.is_select = select;
  c.painting_url = url;
  return c;
}

// Goes through toJson, so a stubbed answer uses the same field names as the product's own type.
QJsonArray listOf(std::initializer_list<FootageRepaint> items) {
  QJsonArray a;
  for (const FootageRepaint& c : items) a.append(c.toJson());
  return a;
}

// Holds the window, router and back end for one test. SetUp changes global state (router, overlay
// look, hooks, scale), and the callbacks it installs capture this, so TearDown has to put the look
// and the hooks back before the object goes. The members are public because the last test's table
// reaches openSheet and router through a plain ShotEditTest pointer.
class ShotEditTest : public ::testing::Test {
 public:
  // The clock comes first and goes last in TearDown, so pages and timers are built and destroyed
  // while it exists.
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    // A fatal failure here leaves SetUp at once, and gtest then skips the test body.
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    AppLogic::ensureRegistered();
    // Recorded before any page opens, so no test here has to deal with the agreement.
    prefs().setBool(kAiPrivacyAgreedKey, true);
    window = std::make_unique<QWidget>();
    window->resize(750, 1200);
    // The expected pixel sizes in the strip tests rest on this scale. It is global, so setting it
    // here also undoes the 1.5 that the wide window test ends with.
    Units::setScale(0.5);
    OverlayHost::install(window.get());
    OverlayLook look;
    // Keeps the text of each toast for the tests to read; a bare widget is enough because nothing
    // here looks at how a toast is drawn.
    look.toast = [this](const QString& text) -> QWidget* {
      toasts << text;
      return new QWidget;
    };
    look.loading = [] { return new QWidget; };
    setOverlayLook(look);
    // Copied before the next two lines change the hooks, so TearDown restores what was there
    // before.
    savedHooks = backendHooks();
    backendHooks().showBusyIndicator = [this] { busy = true; };
    backendHooks().dismissBusyIndicator = [this] { busy = false; };
    RouteTable table;
    installAiVideoModifyPage();
    installAiVideoModifyFootagePage();
    installAiVideoInterceptPage();
    // Takes the real page builders into a table of the test's own, without transitions. The three
    // install calls have to come first, because the result of find is dereferenced at once.
    for (const char* name : {"/aiVideoModify", "/aiVideoModifyFootage", "/aiVideoIntercept"})
      table.add(name, appRoutes().find(name)->build, Transition::none);
    // Empty pages for the neighbouring routes, so navigation has somewhere to go without building
    // those screens.
    for (const char* name : {"/nav", "/aiVideoDetail", "/aiVideoList", "/paintList"})
      table.add(name, [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none);
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    // The bottom page of the stack: a test that calls back() on its page lands here.
    router->toNamed(QStringLiteral("/nav"));
    window->show();
  }
  // The order matters: the open dialog and the router's pages go first, then widgets waiting for
  // deletion, and the window after them.
  void TearDown() override {
    closeReplaceCheckDialog();
    router.reset();
    // Objects given to deleteLater normally wait for an event loop; this deletes them now, while
    // the window and the clock still exist, instead of during the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    setRouter(nullptr);
    setOverlayLook({});
    backendHooks() = savedHooks;
    testsupport::disconnectClient(backend);
    clock.reset();
  }
  // The type given here is the one the credits check is later expected to send.
  static ModuleInfo module() {
    ModuleInfo m;
    m.type = QStringLiteral("text2video");
    return m;
  }
  // Opens the shot page on shot `index` and waits for its first candidates answer.
  AiVideoModifyFootagePage* openShot(const FootageList& list, int index, std::function<bool()> answered = {}) {
    // Counted before navigating, so a test that opens several pages waits for the new page's
    // request and is not satisfied by an earlier one.
    const size_t before = backend.requestCount(kRepaintList);
    // By default the answer counts as read once the shot's status, empty until then, is filled in.
    // A shot that already has a status, or an answer that leaves it alone, needs a condition of
    // the caller's own.
    if (!answered) answered = [list, index] { return !list->at(index)->status.isEmpty(); };
    // Both the list and the single shot travel as shared pointers, so the page works on the very
    // objects the test holds, and its changes can be read straight from the list.
    router->toNamed(QStringLiteral("/aiVideoModifyFootage"),
                    {{"footage_list", QVariant::fromValue(list)},
                     {"module_info", QVariant::fromValue(module())},
                     {"footage", QVariant::fromValue(list->at(index))}});
    AiVideoModifyFootagePage* page = nullptr;
    // The clock moves only until the page's first frame: a poll's 5 s count from its answer.
    EXPECT_TRUE(pumpUntil([&] {
      // Looked up again on each pass, since the cast gives null for as long as some other page is
      // on top.
      page = dynamic_cast<AiVideoModifyFootagePage*>(router->top().widget);
      if (!page || !page->isReady()) clock->advance(16);
      return page && backend.requestCount(kRepaintList) > before && answered();
    }));
    // gtest's ASSERT macros cannot be used in a function that returns a value, so a timeout is
    // only recorded above and callers check the pointer themselves.
    return page;
  }
  // Finds the sheet by type among the window's children and waits until it is visible, as a sheet
  // may exist before it is shown. Null means that none was found.
  SheetInput* openSheet() {
    SheetInput* sheet = nullptr;
    EXPECT_TRUE(testsupport::settleInRealTime(*clock, [&] {
      sheet = window->findChild<SheetInput*>();
      return sheet && sheet->isVisible();
    }));
    return sheet;
  }
  // No sheet on the router any more (a closed one may wait for its deletion).
  bool closed() const { return !router->top().modal || router->top().leaving; }
  // Replaces the whole text instead of adding to it. The change passes through the field, so the
  // sheet's cap and its removal of line breaks apply as they do to typing.
  static void type(SheetInput* sheet, const QString& text) {
    sheet->textBox()->startEditing();
    sheet->textBox()->field()->setPlainText(text);
  }

  // Declared first and therefore destroyed last of the members.
  std::unique_ptr<FakeClock> clock;
  // A new one for each test, as gtest builds a new object per test, so stubs and request counts do
  // not carry over.
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  BackendHooks savedHooks;
  // Never cleared during a test, so a check for a message covers everything shown since SetUp.
  QStringList toasts;
  // Follows the busy overlay through the two hooks: true from show to dismiss.
  bool busy = false;
};

}  // namespace

// ---- current shot, candidates and the poll

TEST_F(ShotEditTest, ACandidateBeingPaintedIsPolledQuietlyUntilDone) {
  const FootageList list = cannedShots();
  AiVideoModifyFootagePage* page = openShot(list, 2);  // d3: r32 in "4", done after two polls
  ASSERT_TRUE(page);
  auto l = page->logic();
  // The same object the page holds, so its status shows each answer as it is read.
  const FootagePtr d3 = list->at(2);
  EXPECT_EQ(d3->status, "1");
  EXPECT_FALSE(page->rerunButton()->isEnabled()) << "no repaint while one is painted";
  ASSERT_TRUE(l->currentPreview());
  EXPECT_EQ(l->currentPreview()->repaint_id, "r31") << "the first answer's choice is previewed";
  // The id "x" occurs in no answer, so the preview would visibly change if a poll's answer reset
  // it.
  FootageRepaint other = candidate("x", "2", "0", "http://127.0.0.1/x.png");
  // candidate() fills in d1, but the shot on view is d3.
  other.detail_id = "d3";
  l->previewCandidate(other);

  // One millisecond short of the interval, then the last one: together they pin the exact moment
  // of the poll. The pumping between them gives a request sent too early time to reach the count.
  clock->advance(AiVideoModifyFootageLogic::kPollMs - 1);
  pumpFor(30);
  EXPECT_EQ(backend.requestCount(kRepaintList), 1u) << "not before 5 s";
  clock->advance(1);
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount(kRepaintList) == 2; }));
  // The count rises when the request arrives, before the client has read the answer and set its
  // next timer. Moving the clock without this pause could come too early for that timer.
  pumpFor(30);
  EXPECT_EQ(d3->status, "1");
  clock->advance(AiVideoModifyFootageLogic::kPollMs);
  ASSERT_TRUE(pumpUntil([&] { return d3->status == "2"; }));
  EXPECT_EQ(backend.requestCount(kRepaintList), 3u);
  EXPECT_EQ(d3->paint_list[1].painting_status, "2");
  EXPECT_EQ(l->currentPreview()->repaint_id, "x") << "quiet answers leave the preview";
  EXPECT_TRUE(page->rerunButton()->isEnabled());
  // Two full intervals, so a timer that was still set would have fired by now.
  clock->advance(AiVideoModifyFootageLogic::kPollMs * 2);
  pumpFor(50);
  EXPECT_EQ(backend.requestCount(kRepaintList), 3u) << "the poll ends with the first answer without painting";
}

TEST_F(ShotEditTest, ClosingThePageStopsThePoll) {
  const FootageList list = cannedShots();
  AiVideoModifyFootagePage* page = openShot(list, 3);  // d4: r42 in "1"
  ASSERT_TRUE(page);
  EXPECT_EQ(list->at(3)->status, "1");
  router->back();
  // Waits until the page is off the top before moving the clock, so a request seen afterwards
  // could only come from a timer that outlived the closing.
  ASSERT_TRUE(pumpUntil([&] { return !dynamic_cast<AiVideoModifyFootagePage*>(router->top().widget); }));
  clock->advance(AiVideoModifyFootageLogic::kPollMs * 3);
  pumpFor(100);
  EXPECT_EQ(backend.requestCount(kRepaintList), 1u) << "no request after the page has closed";
}

TEST_F(ShotEditTest, AQuietAnswerMovesTheChoiceButNotThePreview) {
  int answers = 0;
  // The first answer has r1 chosen and r2 in painting, which keeps the poll going; the second has
  // r2 finished and chosen, which ends it. So exactly one quiet answer moves the choice.
  backend.on(kRepaintList, [&answers](const Request&) {
    ++answers;
    if (answers == 1)
      return Reply::ok(QJsonObject{{"list", listOf({candidate("r1", "2", "1", "http://127.0.0.1/1.png"),
                                                    candidate("r2", "1", "0")})}});
    return Reply::ok(QJsonObject{{"list", listOf({candidate("r1", "2", "0", "http://127.0.0.1/1.png"),
                                                  candidate("r2", "2", "1", "http://127.0.0.1/2.png")})}});
  });
  const FootageList list = cannedShots();
  AiVideoModifyFootagePage* page = openShot(list, 0);
  ASSERT_TRUE(page);
  clock->advance(AiVideoModifyFootageLogic::kPollMs);
  ASSERT_TRUE(pumpUntil([&] { return list->at(0)->status == "2"; }));
  // The shot's choice follows the back end to r2, while the preview stays on r1, which the user
  // was looking at.
  EXPECT_EQ(list->at(0)->paint_selected->repaint_id, "r2");
  EXPECT_EQ(page->logic()->currentPreview()->repaint_id, "r1");
}

TEST_F(ShotEditTest, ScrollCentresTheTileWithinTheStrip) {
  // Scale 0.5: tile 79, gap 7, before 20, after 7; twelve shots are 1059 wide, the strip 375.
  AiVideoModifyFootageLogic l;
  // No page is built here, so the list and the strip's width, which the calculation needs, are set
  // by hand.
  l.state.footageList = manyShots(12);
  l.state.stripWidth = 375;
  // A tile starts at 20 + 86 * index and its middle is 39.5 further on; taking off half the strip,
  // 187.5, centres it. Index 2 gives 20 + 172 + 39.5 - 187.5 = 44 and index 5 gives 302. Index 11
  // would give 818 but is held to the end, 1059 - 375 = 684. Index 0 would give -128, and no
  // offset is returned.
  const struct {
    int index;
    std::optional<double> offset;
  } cases[] = {{0, std::nullopt}, {2, 44.0}, {5, 302.0}, {11, 684.0}};
  for (const auto& c : cases) {
    const std::optional<double> got = l.scrollToFootage(l.state.footageList->at(c.index));
    // Fatal on purpose: the next line dereferences got, which has to hold a value whenever the
    // table does.
    ASSERT_EQ(got.has_value(), c.offset.has_value()) << c.index;
    if (c.offset) EXPECT_DOUBLE_EQ(*got, *c.offset) << c.index;
  }
  // A shot that is not in the list has no place in the strip, so there is no offset.
  auto stranger = std::make_shared<Footage>();
  stranger->detail_id = "zz";
  EXPECT_FALSE(l.scrollToFootage(stranger));
}

TEST_F(ShotEditTest, TheStripScrollsToTheLastShotsEndAndBuildsOnlyTilesInView) {
  // Narrow enough for about five tiles of 86, so 200 shots overflow the strip many times over.
  window->resize(375, 1200);
  const FootageList list = manyShots(200);
  // The shots m0 to m199 are made up here, so the answer is stubbed too. An empty list still fills
  // in the shot's status, which is what openShot waits for.
  backend.on(kRepaintList, [](const Request&) { return Reply::ok(QJsonObject{{"list", QJsonArray()}}); });
  // Has to exist before the page opens, because the line checked at the end is written at the
  // first frame.
  LogCapture logs;
  AiVideoModifyFootagePage* page = openShot(list, 199);
  ASSERT_TRUE(page);
  QScrollBar* bar = page->strip()->horizontalScrollBar();
  // Before the layout both value and maximum are 0 and therefore equal; asking for a maximum above
  // 0 keeps that from passing as scrolled to the end.
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    return bar->value() == bar->maximum() && bar->maximum() > 0;
  }));
  // 200 tiles of 86 plus the margins 20 and 7 make 17227; the bar's range is that less the visible
  // width.
  EXPECT_EQ(bar->maximum(), int(std::ceil(200 * 86.0 + 27)) - page->strip()->viewport()->width());
  // For a viewport of 375, 375 / 86 rounds up to 5, plus one for a tile cut at either edge, so 6.
  // The check below allows two more.
  const int inView = int(std::ceil(page->strip()->viewport()->width() / 86.0)) + 1;
  EXPECT_LE(page->builtShotTiles(), inView + 2) << "about one view of tiles";
  EXPECT_FALSE(page->shotTile(100)) << "a tile never scrolled past is not built";
  ASSERT_TRUE(page->shotTile(199));
  EXPECT_TRUE(logs.contains("AiVideoModifyFootage first frame ms ")) << logs.lines().join("\n").toStdString();
}

TEST_F(ShotEditTest, AShotWithoutAChoiceShowsItsOwnPictureAndCannotBeRepainted) {
  const FootageList list = cannedShots();
  // Makes sure the choice found after opening was put there by the page and did not come from the
  // file.
  ASSERT_FALSE(list->at(1)->paint_selected);
  AiVideoModifyFootagePage* page = openShot(list, 1);  // d2: no candidates
  ASSERT_TRUE(page);
  auto l = page->logic();
  // Without candidates the page builds a choice from the shot's own picture. Its empty repaint_id
  // tells it apart from a real candidate, and this is why neither a use button nor a repaint is
  // offered.
  ASSERT_TRUE(list->at(1)->paint_selected);
  EXPECT_EQ(list->at(1)->paint_selected->painting_url, list->at(1)->painting_url);
  EXPECT_EQ(list->at(1)->paint_selected->width, "0");
  EXPECT_TRUE(list->at(1)->paint_selected->repaint_id.isEmpty());
  ASSERT_TRUE(l->currentPreview());
  EXPECT_EQ(l->currentPreview()->painting_url, list->at(1)->painting_url);
  EXPECT_EQ(page->candidateTileCount(), 0) << "no candidate list below two candidates";
  EXPECT_FALSE(page->useButton()) << "the preview is the shot's own picture";
  // Waits for the call to finish before counting, so the zero below means the prompt was never
  // asked for, not that the request is still on its way.
  waitFor(page->startRepaint());
  EXPECT_EQ(backend.requestCount("/tweetText2Video/getDetailPrompt"), 0u);
}

TEST_F(ShotEditTest, UseChangesTheSharedShotAndTheStoryboardShowsItAfterBack) {
  router->toNamed(QStringLiteral("/aiVideoModify"), {{"works_id", "v206"}, {"module_info", QVariant::fromValue(module())}});
  AiVideoModifyPage* modify = nullptr;
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    modify = dynamic_cast<AiVideoModifyPage*>(router->top().widget);
    return modify && modify->shotBlockCount() == 4;
  }));
  // The storyboard's own list, not a copy: the page opened next changes these same shots.
  const FootageList list = modify->logic()->state.footages;
  const FootagePtr d1 = list->at(0);
  modify->openFootage(d1);
  AiVideoModifyFootagePage* page = nullptr;
  // The status "2" shows that the candidates answer has been read into the storyboard's shot, so
  // paint_list is ready to use.
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    page = dynamic_cast<AiVideoModifyFootagePage*>(router->top().widget);
    return page && d1->status == "2";
  }));
  EXPECT_EQ(page->candidateTileCount(), 2) << "r12 and the failed r13; the one in use is left out";
  // A copy, because using the candidate rewrites the is_select marks inside paint_list.
  const FootageRepaint r12 = d1->paint_list[1];
  page->logic()->previewCandidate(r12);
  ASSERT_TRUE(page->useButton());
  ASSERT_TRUE(waitFor(page->logic()->useCandidate(r12)));
  EXPECT_EQ(d1->painting_url, r12.painting_url);
  EXPECT_EQ(d1->paint_selected->repaint_id, "r12");
  // Choosing r12 also takes the mark off r11, so one candidate at a time is selected.
  EXPECT_EQ(d1->paint_list[0].is_select, "0");
  EXPECT_EQ(d1->paint_list[1].is_select, "1");
  // Gives the page time to rebuild after the change, before the missing button is checked.
  pumpFor(20);
  EXPECT_FALSE(page->useButton()) << "the candidate in use is previewed";
  router->back();
  // Waits for the second load and for a new first shot in place of d1. The picture checked below
  // then comes from the back end's answer and not from the object changed above. Holding d1 keeps
  // its address from being reused, so the comparison of pointers is reliable.
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    return backend.requestCount("/tweetText2Video/getDetail") == 2 && modify->logic()->state.footages->at(0) != d1;
  }));
  EXPECT_TRUE(modify->logic()->state.footages->at(0)->painting_url.endsWith("shot_1b.png"))
      << modify->logic()->state.footages->at(0)->painting_url.toStdString();
}

TEST_F(ShotEditTest, AnEmptyStoryboardADeletedShotAndARefusedUse) {
  // No shots: the empty view, and the picture section shows only its header.
  router->toNamed(QStringLiteral("/aiVideoModifyFootage"), {{"footage_list", QVariant::fromValue(manyShots(0))}});
  AiVideoModifyFootagePage* empty = nullptr;
  // openShot does not fit here: it reads list->at(index) and waits for a candidates request, and
  // there is no shot to do either with.
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    empty = dynamic_cast<AiVideoModifyFootagePage*>(router->top().widget);
    return empty && empty->isReady();
  }));
  // isVisibleTo asks whether the strip would show if the page did, so the result does not depend
  // on the state of the window around it.
  EXPECT_FALSE(empty->strip()->isVisibleTo(empty));
  EXPECT_FALSE(empty->currentTile());
  EXPECT_FALSE(empty->preview());
  EXPECT_TRUE(empty->rerunButton()->isVisibleTo(empty));
  router->back();
  pumpFor(20);

  const FootageList list = cannedShots();
  // Marked on the local shot before opening, as the page decides from this object whether to show
  // the deleted notice.
  list->at(0)->is_delete = "1";
  AiVideoModifyFootagePage* page = openShot(list, 0);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->deleteTips()->isVisibleTo(page));
  backend.on("/tweetText2Video/useRepaintDetail", [](const Request&) { return Reply::failure(10010, "画面不可用"); });
  // Taken before the call, since a refused use has to leave the picture and the choice exactly as
  // they were.
  const QString before = list->at(0)->painting_url;
  EXPECT_FALSE(waitFor(page->logic()->useCandidate(list->at(0)->paint_list[1])));
  EXPECT_TRUE(toasts.contains("画面不可用"));
  EXPECT_EQ(list->at(0)->painting_url, before);
  EXPECT_EQ(list->at(0)->paint_selected->repaint_id, "r11");
  EXPECT_FALSE(busy) << "the overlay is hidden with the answer";
}

// ---- repaint and text

TEST_F(ShotEditTest, RepaintPromptLengthAndTheCostWrittenQuietly) {
  auto app = AppLogic::ensureRegistered();
  int told = 0;
  // Counts the notifications; the test expects the balance to be written without a single one.
  app->state.accountInfo.observe(app->lifetime(), [&told] { ++told; });
  auto logic = std::make_shared<AiVideoModifyFootageLogic>();
  AiVideoModifyFootageLogic& l = *logic;
  // There is no page to pass the module in, and its type is part of the credits check examined
  // below.
  l.state.moduleInfo = module();
  FootageRepaint d1 = candidate("r11", "2", "1");
  // Two shots with the same candidate data: the answer for d1 carries a max_length of 200, the one
  // for d3 has none and falls back to 300.
  FootageRepaint d3 = d1;
  d3.detail_id = "d3";
  const FootagePromptResult a = waitFor(l.fetchRepaintPrompt(d1));
  const FootagePromptResult b = waitFor(l.fetchRepaintPrompt(d3));
  EXPECT_TRUE(a.success);
  EXPECT_EQ(a.max_length, 200);
  EXPECT_EQ(b.max_length, 300) << "absent";
  EXPECT_FALSE(b.prompt.isEmpty());
  EXPECT_EQ(a.credits.credits, 20);
  // The check's answer brings the balance along with the price, and both are taken: 20 for the
  // sheet, 520 for the account.
  EXPECT_EQ(app->state.accountInfo.get().credits, "520");
  EXPECT_EQ(told, 0) << "no reader is told of the cost's balance";
  const auto checks = backend.requestsTo("/credits/check");
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks.back().bodyObject().value("credits_type").toString(), "repaint_painting_credits");
  EXPECT_EQ(checks.back().bodyObject().value("type").toString(), "text2video");

  // A failed check is no price and no balance: the sheet gets a zero cost, the account keeps its own.
  backend.on("/credits/check", [](const Request&) { return Reply::failure(10010, "busy"); });
  const FootagePromptResult c = waitFor(l.fetchRepaintPrompt(d1));
  EXPECT_TRUE(c.success);
  // Equal to a default CreditsConfig, so the failed check leaves no trace of the earlier price of
  // 20.
  EXPECT_EQ(c.credits, CreditsConfig());
  EXPECT_EQ(app->state.accountInfo.get().credits, "520");
}

TEST_F(ShotEditTest, RepaintSheetMarksRefusedWordsThenSubmitsAndPolls) {
  const FootageList list = cannedShots();
  AiVideoModifyFootagePage* page = openShot(list, 0);
  ASSERT_TRUE(page);
  // The repaint is made from the previewed candidate, so the submission further down has to carry
  // r12 and not r11, the one in use.
  page->logic()->previewCandidate(list->at(0)->paint_list[1]);
  // Keeps the prompt's answer back until it is opened, so the second tap is sure to fall while the
  // first is still loading.
  auto held = std::make_shared<localbackend::Gate>();
  backend.on("/tweetText2Video/getDetailPrompt", [held](const Request&) {
    // Leaves out max_length, so the sheet has to come up with the default of 300.
    Reply r = Reply::ok(QJsonObject{{"prompt_zh", "夜景"}});
    r.gate = held;
    return r;
  });
  page->startRepaint();
  // Waits for the request to arrive before the busy state is checked and the second tap made.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/tweetText2Video/getDetailPrompt") == 1; }));
  EXPECT_TRUE(page->repaintBusy());
  page->startRepaint();  // a second tap while the prompt loads
  held->open();
  SheetInput* sheet = openSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(backend.requestCount("/tweetText2Video/getDetailPrompt"), 1u) << "the second tap did nothing";
  EXPECT_EQ(sheet->segment().max_length, 300);
  EXPECT_EQ(sheet->textValue(), "夜景");
  EXPECT_TRUE(sheet->actionButton()->costShown());

  type(sheet, "最好的夜景，第一");
  sheet->submit();
  // The refusal returns words, and their arrival at the sheet is the sign that the answer has been
  // read.
  ASSERT_TRUE(pumpUntil([&] { return !sheet->words().isEmpty(); }));
  EXPECT_EQ(replaceCheckCount(), 2);
  // Splitting the text gives two flagged parts, the same number the dialog shows.
  EXPECT_EQ(flaggedCount(sheet->textSplite(sheet->textValue())), 2);
  EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open";
  EXPECT_TRUE(toasts.isEmpty());
  // The dialog is separate from the sheet and stays open across submissions, so it is closed
  // before the next attempt.
  closeReplaceCheckDialog();

  // Counted before submitting, so the wait below needs a new candidates request, sent after the
  // accepted repaint.
  const size_t lists = backend.requestCount(kRepaintList);
  type(sheet, "月光下的夜景");
  sheet->submit();
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    return closed() && backend.requestCount(kRepaintList) >= lists + 1;
  }));
  EXPECT_TRUE(toasts.contains(tr_("aivideo_footage_image_run_toast")));
  const auto sent = backend.requestsTo("/tweetText2Video/submitRepaintDetail");
  // Two in all: the refused attempt and the accepted one. back() is the latter.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent.back().bodyObject().value("prompt_zh").toString(), "月光下的夜景");
  EXPECT_EQ(sent.back().bodyObject().value("repaint_id").toString(), "r12");
  EXPECT_EQ(sent.back().bodyObject().value("type").toString(), "repaint_painting");
  // The shot came with r11, r12 and r13; the fourth entry is the candidate just ordered.
  ASSERT_TRUE(pumpUntil([&] { return list->at(0)->paint_list.size() == 4; }));
  EXPECT_EQ(list->at(0)->status, "1") << "the new candidate is being painted";
}

TEST_F(ShotEditTest, TextSheetIsCappedAt150AndMarksRefusedWords) {
  const FootageList list = cannedShots();
  AiVideoModifyFootagePage* page = openShot(list, 0);
  ASSERT_TRUE(page);
  page->showTextSheet();
  SheetInput* sheet = openSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->segment().max_length, 150);
  // Changing text costs nothing: the sheet gets a default CreditsConfig, and its button shows no
  // price.
  EXPECT_EQ(sheet->creditsConfig(), CreditsConfig());
  EXPECT_FALSE(sheet->actionButton()->costShown());
  // 200 characters go in and the first 150 remain.
  type(sheet, QString(200, QLatin1Char('a')));
  EXPECT_EQ(sheet->textValue().size(), 150);
  type(sheet, "国家级夜景");
  sheet->submit();
  ASSERT_TRUE(pumpUntil([&] { return sheet->words() == QStringList{"国家级"}; }));
  EXPECT_EQ(list->at(0)->text, "夜幕降临，城市的灯光一盏盏亮起。") << "refused: unchanged";
  closeReplaceCheckDialog();
  type(sheet, "新的文案");
  sheet->submit();
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    return closed();
  }));
  // The accepted text is written into the shared shot, and the page's label follows it.
  EXPECT_EQ(list->at(0)->text, "新的文案");
  EXPECT_EQ(page->shotText()->text(), "新的文案");
}

TEST_F(ShotEditTest, ThePreviewSquareIsCappedInAWideWindow) {
  // From scale 0.5 to 1.5 the side goes from 410 to 820; growing in step with the scale it would
  // be 1230.
  const struct {
    double scale;
    int side;
  } cases[] = {{0.5, 410}, {1.5, 820}};
  for (const auto& c : cases) {
    // Set before the page is opened, so the whole page is laid out at this scale.
    Units::setScale(c.scale);
    window->resize(1800, 1200);
    const FootageList list = cannedShots();
    AiVideoModifyFootagePage* page = openShot(list, 0);
    ASSERT_TRUE(page);
    pumpFor(20);
    ASSERT_TRUE(page->preview());
    EXPECT_EQ(page->preview()->width(), c.side) << c.scale;
    EXPECT_EQ(page->preview()->height(), c.side) << c.scale;
    // Goes back to the bottom page, so the next round builds a new page at its own scale.
    router->back();
    pumpFor(20);
  }
}

// ---- the text input sheet

TEST_F(ShotEditTest, SheetInputTable) {
  // One row is one sheet: what it opens with, its limit, what is typed, and the text, counter and
  // button state that follow.
  struct Case {
    const char* name;
    QString opening;
    std::optional<int> max;
    QString typed;  // "" types nothing
    QString text;
    QString counter;
    bool enabled;
  };
  // Without a limit the counter runs to 150. An opening longer than the limit is not cut when
  // shown: eight characters under a limit of 5 read "8/5". The first edit then applies the limit,
  // and "abcdefghx" becomes "abcde" with "5/5".
  const Case cases[] = {
      {"empty, no limit", "", std::nullopt, "", "", "0/150", false},
      {"one character enables", "", std::nullopt, "a", "a", "1/150", true},
      {"line breaks removed", "", std::nullopt, "a\nb\r\nc", "abc", "3/150", true},
      {"the cap", "", 5, "abcdefgh", "abcde", "5/5", true},
      {"a longer opening shown whole", "abcdefgh", 5, "", "abcdefgh", "8/5", true},
      {"cut at the first edit", "abcdefgh", 5, "abcdefghx", "abcde", "5/5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built directly, without the router. The window is its parent, but the unique_ptr deletes it
    // first, and Qt then takes it off the parent's list, so it is deleted once.
    auto sheet = std::make_unique<SheetInput>(c.opening, c.max, "保存", std::nullopt, nullptr, window.get());
    sheet->resize(600, 400);
    sheet->show();
    if (!c.typed.isEmpty()) type(sheet.get(), c.typed);
    EXPECT_EQ(sheet->textValue(), c.text);
    EXPECT_EQ(sheet->segment().text, c.text);
    EXPECT_EQ(sheet->counter()->text(), c.counter);
    EXPECT_EQ(sheet->actionEnabled(), c.enabled);
    // Holds the length of the opening text and does not follow edits: in the last row it stays 8
    // although the text is cut to 5.
    EXPECT_EQ(sheet->segment().cur_length, c.opening.size()) << "set once";
  }
}

TEST_F(ShotEditTest, SheetInputMarksAndCountsFlaggedWords) {
  struct Case {
    const char* name;
    QString text;
    QStringList words;
    int count;
    QList<TextSplitPart> parts;
  };
  // In "xABCx" the words AB and ABC start at the same place; the longer one is taken, giving one
  // mark instead of two. When no word occurs in the text, the count falls back to the number of
  // words, here 2. Otherwise each occurrence counts, so three 猫 and one 狗 make 4.
  const Case cases[] = {
      {"the longer word wins", "xABCx", {"AB", "ABC"}, 1, {{"x", false}, {"ABC", true}, {"x", false}}},
      {"none occurs: the number of words", "没有", {"猫", "狗"}, 2, {{"没有", false}}},
      {"every occurrence", "猫猫猫狗", {"猫", "狗"}, 4, {}},
      {"no words clears the marks", "猫狗", {}, 0, {{"猫狗", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sheet = std::make_unique<SheetInput>(c.text, std::nullopt, "保存", std::nullopt, nullptr, window.get());
    // Marks once beforehand, so the second call has to replace earlier words; in the last row it
    // has to clear a real mark.
    sheet->updateWords({"猫"});
    sheet->updateWords(c.words);
    EXPECT_EQ(replaceCheckCount(), c.count);
    // Empty parts in a row mean that the split is not compared there, only the count.
    if (!c.parts.isEmpty()) EXPECT_EQ(sheet->textBox()->parts(), c.parts);
    closeReplaceCheckDialog();
  }
}

TEST_F(ShotEditTest, SheetInputHandsTheTextWithCloseAndMark) {
  QString got;
  // Kept outside the sheet, as a caller does when its answer arrives later, so it can be called
  // after the sheet has been deleted.
  SheetInput::UpdateWordsFn mark;
  auto sheet = std::make_unique<SheetInput>("文案", std::nullopt, "保存", std::nullopt,
                                            [&](const QString& t, SheetInput::CloseFn, SheetInput::UpdateWordsFn m) {
                                              got = t;
                                              mark = m;
                                            }, window.get());
  sheet->show();
  // Typing opens the field, so editing() is true until the submit below.
  type(sheet.get(), "新文案");
  EXPECT_TRUE(sheet->editing());
  sheet->submit();
  EXPECT_FALSE(sheet->editing()) << "the action ends editing";
  EXPECT_EQ(got, "新文案");
  ASSERT_TRUE(mark);
  mark({"新"});
  EXPECT_EQ(sheet->words(), QStringList{"新"});
  sheet.reset();
  mark({"x"});  // after the sheet has gone: nothing
}

// ---- the intercept page

TEST_F(ShotEditTest, InterceptStartTable) {
  // withWork and withPost choose the route's arguments; answer is what the back end gives; the
  // rest is the state the page has to reach, with work as the status left on the video's record.
  struct Case {
    const char* name;
    bool withWork;
    bool withPost;
    std::function<Reply()> answer;
    MusicCardStatus status;
    QString work;
    QString error;
  };
  // The work starts at "1". Audio moves it to "2", a failure to "3", and an answer without a
  // usable audio_url to "0", whether the value is a number or the data is not a map. Without a
  // work the status stays empty. A failure without a message still counts as unavailable, only
  // with no text.
  const Case cases[] = {
      {"audio", true, true, [] { return Reply::ok(QJsonObject{{"audio_url", "http://127.0.0.1/a.wav"}}); },
       MusicCardStatus::ready, "2", ""},
      {"no work, no post data", false, false, [] { return Reply::ok(QJsonObject{{"audio_url", ""}}); },
       MusicCardStatus::generating, "", ""},
      {"audio a number", true, true, [] { return Reply::ok(QJsonObject{{"audio_url", 5}}); },
       MusicCardStatus::generating, "0", ""},
      {"data a list", true, true, [] { return Reply::ok(QJsonArray{1}); }, MusicCardStatus::generating, "0", ""},
      {"failure without a message", true, true, [] { return Reply::failure(10010, ""); },
       MusicCardStatus::unavailable, "3", ""},
      {"failure", true, true, [] { return Reply::failure(10010, "预制作失败"); }, MusicCardStatus::unavailable, "3",
       "预制作失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = c.answer;
    backend.on("/tweetText2Video/submitPreview", [answer](const Request&) { return answer(); });
    // Requests add up over the rounds, so each round compares with the number it started from.
    const size_t before = backend.requestCount("/tweetText2Video/submitPreview");
    RouteArgs args;
    if (c.withPost) args.insert("postData", QVariantMap{{"title", "夜景"}, {"text", "{}"}});
    args.insert("module_info", QVariant::fromValue(module()));
    if (c.withWork) {
      VideoWorksInfo w;
      w.works_id = "w9";
      w.status = "1";
      args.insert("local_artInfo", QVariant::fromValue(w));
    }
    router->toNamed(QStringLiteral("/aiVideoIntercept"), args);
    AiVideoInterceptPage* page = nullptr;
    ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
      page = dynamic_cast<AiVideoInterceptPage*>(router->top().widget);
      return page && backend.requestCount("/tweetText2Video/submitPreview") == before + 1;
    }));
    // The request count rises as soon as the request arrives, while the state checked below
    // changes only when the answer has been read.
    ASSERT_TRUE(pumpUntil([&] { return page->logic()->previewAnswers() == 1; })) << "the client reads the answer";
    // The tag ends in the work's id, or in nothing without a work, and it is the key under which
    // the page's logic is registered.
    EXPECT_EQ(page->tag(), c.withWork ? "#super-video-i:w9" : "#super-video-i:");
    EXPECT_TRUE(registry().isRegistered<AiVideoInterceptLogic>(page->tag()));
    const Request sent = backend.requestsTo("/tweetText2Video/submitPreview").back();
    // Without post data the request still goes out, with an empty object as its body.
    const QJsonObject wanted = c.withPost ? QJsonObject{{"title", "夜景"}, {"text", "{}"}} : QJsonObject();
    EXPECT_EQ(sent.bodyObject(), wanted);
    // A reference to the live state, so the retry further down is seen through the same name.
    const AiVideoInterceptState& s = page->logic()->state;
    EXPECT_EQ(s.previewStatus, c.status);
    EXPECT_EQ(s.work.status, c.work);
    EXPECT_EQ(s.errorText.get(), c.error);
    EXPECT_EQ(page->failedView()->isVisible(), c.status == MusicCardStatus::unavailable);
    if (c.status == MusicCardStatus::unavailable) {
      EXPECT_EQ(page->errorLabel()->text(), c.error);
      // Replaced before the click, so that the retry gets audio where the first try failed.
      backend.on("/tweetText2Video/submitPreview",
                 [](const Request&) { return Reply::ok(QJsonObject{{"audio_url", "http://127.0.0.1/a.wav"}}); });
      qobject_cast<QAbstractButton*>(page->retryButton())->click();
      // Checked straight after the click with no events run in between: the page has to leave the
      // failed state at once, not with the answer.
      EXPECT_EQ(s.previewStatus, MusicCardStatus::generating);
      ASSERT_TRUE(pumpUntil([&] { return s.previewStatus == MusicCardStatus::ready; }));
      EXPECT_EQ(backend.requestCount("/tweetText2Video/submitPreview"), before + 2) << "retry sends it again";
      EXPECT_EQ(s.audioUrl, "http://127.0.0.1/a.wav");
    }
    // Several rounds use the same tag, and each expects to count its own first answer, so the old
    // page is closed and events run before the next one opens.
    router->back();
    pumpFor(20);
  }
}

// ---- bad answers

TEST_F(ShotEditTest, BadAnswersAreLoggedAndThePageStaysUsable) {
  // A row with code 0 answers successfully with data; any other code answers with a failure that
  // carries data. act triggers the request under test, and is null where opening the page already
  // sends it.
  struct Case {
    const char* name;
    const char* path;
    QJsonValue data;  // the answer's data; a failure when code is set
    int code;
    const char* logged;
    std::function<void(AiVideoModifyFootagePage*, ShotEditTest*)> act;
  };
  // The first three rows spoil the candidates list itself, the next two the repaint prompt, and
  // the last the words sent with a refused text.
  const Case cases[] = {
      {"candidates of wrong types", kRepaintList,
       QJsonObject{{"list", QJsonArray{QJsonObject{{"repaint_id", 1}, {"painting_status", "1"}}}}}, 0,
       "AiVideoModifyFootage repaintList error ", nullptr},
      {"a list entry not a map", kRepaintList, QJsonObject{{"list", QJsonArray{"r1"}}}, 0,
       "AiVideoModifyFootage repaintList error ", nullptr},
      {"list not a list", kRepaintList, QJsonObject{{"list", "r1"}}, 0, "AiVideoModifyFootage repaintList no list ", nullptr},
      {"max_length as text", "/tweetText2Video/getDetailPrompt", QJsonObject{{"max_length", "200"}}, 0,
       "AiVideoModifyFootage repaintList error ",
       [](AiVideoModifyFootagePage* p, ShotEditTest*) {
         // The busy state has to end even when the answer cannot be read, because a repaint still
         // marked busy ignores further taps.
         waitFor(p->startRepaint());
         EXPECT_FALSE(p->repaintBusy());
       }},
      {"a prompt answer without data", "/tweetText2Video/getDetailPrompt", QJsonArray{}, 0,
       "AiVideoModifyFootage repaint prompt without data ",
       [](AiVideoModifyFootagePage* p, ShotEditTest* t) {
         p->startRepaint();
         SheetInput* sheet = t->openSheet();
         ASSERT_TRUE(sheet);
         // With no data the sheet still opens, using the default limit and an empty text.
         EXPECT_EQ(sheet->segment().max_length, 300);
         EXPECT_EQ(sheet->textValue(), "");
         // Closes the sheet, so the back() at the end of the round closes the page and not the
         // sheet.
         t->router->back();
         pumpFor(20);
       }},
      {"words holding a number", "/tweetText2Video/modifyDetail", QJsonObject{{"words", QJsonArray{1, "最好"}}}, 11005,
       "AiVideoModifyFootage words entry skipped ",
       [](AiVideoModifyFootagePage* p, ShotEditTest*) {
         const FootageEditResult r = waitFor(p->logic()->modifyText(p->logic()->state.current, "最好"));
         EXPECT_FALSE(r.success);
         ASSERT_TRUE(r.words);
         // The number is dropped and the remaining word kept, so one bad entry does not lose the
         // others.
         EXPECT_EQ(*r.words, QStringList{"最好"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonValue data = c.data;
    const int code = c.code;
    backend.on(c.path, [data, code](const Request&) {
      if (code) {
        Reply r = Reply::failure(code, "refused");
        // Reply::failure takes a code and a message, so the data is added afterwards.
        r.data = data;
        return r;
      }
      return Reply::ok(data);
    });
    LogCapture logs;
    const FootageList list = cannedShots();
    // Wrapping one side in QByteArray compares the characters; two plain char pointers would
    // compare addresses.
    const bool badList = QByteArray(c.path) == kRepaintList;
    list->at(0)->status = "x";  // a bad candidates answer leaves it
    const char* logged = c.logged;
    // The status is already "x", so openShot's default condition would hold before any answer. A
    // bad candidates answer is recognised by its log line, a good one by the status changing.
    AiVideoModifyFootagePage* page = openShot(list, 0, [&logs, list, badList, logged] {
      return badList ? logs.contains(logged) : list->at(0)->status != "x";
    });
    ASSERT_TRUE(page);
    if (c.act) c.act(page, this);
    pumpFor(30);
    EXPECT_TRUE(logs.contains(c.logged)) << logs.lines().join("\n").toStdString();
    if (badList) {
      EXPECT_EQ(list->at(0)->status, "x") << "the shot is unchanged";
      // Two intervals without a request show that an unreadable answer does not start the poll.
      clock->advance(AiVideoModifyFootageLogic::kPollMs * 2);
      pumpFor(50);
      EXPECT_EQ(backend.requestsTo(kRepaintList).size(), 1u) << "no poll on bad data";
      backend.off(kRepaintList);
    }
    // value(1) gives a default candidate if the list is shorter, where indexing would not allow
    // it.
    page->logic()->previewCandidate(list->at(0)->paint_list.value(1));
    EXPECT_TRUE(page->preview()) << "the page stays usable";
    backend.off(c.path);
    router->back();
    pumpFor(20);
    // Resets the counts, which lets each round expect exactly one candidates request.
    backend.clearRequests();
  }
}
