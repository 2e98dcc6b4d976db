// The model selection sheet over the local back end's model list, the model step that tells
// the back end, and the answer's model change.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/chat/chat_page.h"
#include "app/features/chat/chat_setting.h"
#include "app/features/chat/model_sheet.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/state/chat_db.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"

namespace {

// The category is given apart from the id, and the label stays empty, so a label seen in a result
// must come from the back end's list.
ChatModel storedModel(const QString& id, const QString& category) {
  ChatModel m;
  m.model_id = id;
  m.name = id;
  m.category_id = category;
  return m;
}

QStringList ids(const QList<ChatModel>& models) {
  QStringList out;
  for (const ChatModel& m : models) out << m.model_id;
  return out;
}

// The sheet keeps its state in static fields and the router is reached through a global pointer,
// so both are set up anew for each test. Time in the interface runs on the fake clock and moves
// when a test steps it, while replies arrive through the event loop; helpers therefore combine
// stepping and pumping.
class ModelSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend_));
    hooks_.install();
    prefs().clear();
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
    AppLogic::ensureRegistered()->state.isWideLayout = true;
    window_ = std::make_unique<QWidget>();
    // The geometry checks rest on this size: 80 % of 800 gives the sheet's height of 640, and its
    // width is taken from 1200.
    window_->resize(1200, 800);
    Units::setScale(0.5);
    OverlayHost::install(window_.get());
    RouteTable table;
    table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    router_ = std::make_unique<Router>(window_.get(), std::move(table));
    // The global holds a plain pointer while router_ keeps the ownership, so TearDown has to clear
    // it.
    setRouter(router_.get());
    // The sheet needs a page beneath it: it opens on top of this one, and going back returns here.
    router_->toNamed(QStringLiteral("/home"));
    window_->show();
    settle(50);
    // The sheet's fields outlive every opening; each test starts from a fresh run's.
    MiSheetSelectModel::allModels.clear();
    MiSheetSelectModel::selectedTab.set(CategoryItem());
  }

  // The router was built on the window and goes first. Deletions it posts are carried out before
  // the window is destroyed, and those of the window before the back end is disconnected.
  void TearDown() override {
    router_.reset();
    flushDeletes();
    window_.reset();
    flushDeletes();
    setRouter(nullptr);
    testsupport::disconnectClient(backend_);
    prefs().clear();
  }

  // Objects released with deleteLater wait for an event loop to handle their DeferredDelete event.
  // Sending these events directly, for all receivers, destroys the objects at a known point.
  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void settle(int ms = 100) { testsupport::stepFrames(clock_, ms); }

  // Opens the sheet and waits until the model list has been applied.
  ModelSheetView* open(Task<std::optional<ChatModel>>& result, const QString& initialTab) {
    // The count is taken before opening, so a second opening in the same test waits for its own
    // answer, the second one, and is not satisfied by the first.
    const size_t before = testsupport::answeredCount(backend_, "/chatV2/modelList");
    result = MiSheetSelectModel::show(std::nullopt, initialTab);
    EXPECT_TRUE(testsupport::waitAnswered(backend_, "/chatV2/modelList", before + 1));
    // The tabs are static and may still be filled from an earlier opening, so this check alone
    // would not show that the new list arrived; it works together with the wait above.
    EXPECT_TRUE(pumpUntil([] { return !MiSheetSelectModel::tabs.get().isEmpty(); }));
    settle(400);
    // The cast gives null when the topmost route is not the sheet, which is why callers assert on
    // the pointer before using it.
    return dynamic_cast<ModelSheetView*>(router_->top().widget);
  }

  // Going back must complete the task, so that the caller can read its result straight afterwards.
  void dismiss(Task<std::optional<ChatModel>>& result) {
    router_->back();
    settle(400);
    flushDeletes();
    ASSERT_TRUE(result.isDone());
  }

  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  HookRecorder hooks_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Router> router_;
};

TEST_F(ModelSheetTest, TabsListTheAnswerAndMarkTheModelsInUse) {
  // The models are stored in the opposite order to the back end's list, which shows that the cards
  // follow the answer and not the store.
  ChatDb::saveModels({storedModel("201", "2"), storedModel("101", "1")});
  Task<std::optional<ChatModel>> result;
  ModelSheetView* sheet = open(result, "-1");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->chipLabels(), QStringList({"全部", "通用", "专业版", "绘图"}));
  EXPECT_EQ(MiSheetSelectModel::selectedTab.get().categoryId, "-1");
  ASSERT_EQ(sheet->cardCount(), 5);
  QStringList names;
  for (int i = 0; i < sheet->cardCount(); ++i) names << sheet->cardName(i);
  EXPECT_EQ(names, QStringList({"轻言 Lite", "文心速答", "深思 Pro", "灵犀 Max", "画境"})) << "the answer's order";
  // 101 and 201 are in use: no take button.
  EXPECT_EQ(sheet->takeButton(0), nullptr);
  // The index is the card's position in the current tab. In the tab with everything, "101" is card
  // 0 and "201" is card 2, so the cards between and after them offer the button.
  EXPECT_NE(sheet->takeButton(1), nullptr);
  EXPECT_EQ(sheet->takeButton(2), nullptr);
  EXPECT_NE(sheet->takeButton(3), nullptr);

  // Chips count from the all tab at 0, so chip 2 is the third label. Its click narrows the cards
  // to that category, and card indexes start again from 0.
  sheet->chip(2)->click();
  settle(50);
  ASSERT_EQ(sheet->cardCount(), 2);
  EXPECT_EQ(sheet->cardName(0), "深思 Pro");
  EXPECT_EQ(sheet->cardName(1), "灵犀 Max");

  // The wide layout: 80 % of the window high, 256 units free each side.
  EXPECT_EQ(sheet->height(), 640);
  EXPECT_EQ(sheet->panel()->x(), suRounded(256));
  EXPECT_EQ(sheet->panel()->width(), 1200 - 2 * suRounded(256));

  // Button 1 now belongs to the second card of the narrowed list, which was card 3 before. Taking
  // it closes the sheet and completes the task with that model.
  sheet->takeButton(1)->click();
  settle(400);
  ASSERT_TRUE(result.isDone());
  ASSERT_TRUE(result.result());
  EXPECT_EQ(result.result()->model_id, "202");
  EXPECT_EQ(result.result()->category_label, "专业版");
}

TEST_F(ModelSheetTest, TheAskedTabOrTheLastOneStaysSelectedAndDismissingGivesNothing) {
  struct Case {
    const char* name;
    const char* initialTab;
    const char* selected;
    int cards;
  };
  // The order of the rows matters, because the selected tab is static and survives each closing.
  // The unknown "9" finds no earlier choice and falls back to "1"; the second row selects "2", and
  // the unknown "7" in the third keeps it. Moving the third row up would change its expected tab.
  const Case cases[] = {
      {"no such tab before any choice: category 1", "9", "1", 2},
      {"the answer bubble asks for tab 2", "2", "2", 2},
      {"no such tab: the last one stays", "7", "2", 2},
      {"all", "-1", "-1", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Task<std::optional<ChatModel>> result;
    ModelSheetView* sheet = open(result, c.initialTab);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(MiSheetSelectModel::selectedTab.get().categoryId, c.selected);
    EXPECT_EQ(sheet->cardCount(), c.cards);
    dismiss(result);
    // A dismissed sheet still finishes its task, but with an empty optional, which a caller must
    // tell apart from a chosen model.
    EXPECT_FALSE(result.result()) << "dismissed: no model";
  }
  // Opening, switching and dismissing leave the choice with the caller; the sheet itself reports
  // nothing to the back end.
  EXPECT_EQ(backend_.requestCount("/chatV2/useModel"), 0u);
}

TEST_F(ModelSheetTest, TabsSortByTheirNumberAndIdsThatAreNoneComeLastInTheirOrder) {
  auto m = [](const char* id, const char* category, const char* label) {
    ChatModel x;
    x.model_id = id;
    x.category_id = category;
    x.category_label = label;
    return x;
  };
  // Compared as text, "10" would come before "2"; compared as numbers, 2 comes first. Category
  // "10" occurs twice with different labels, makes one tab and keeps the first label.
  MiSheetSelectModel::allModels = {m("a", "10", "十"), m("b", "pro", "甲"), m("c", "2", "二"), m("d", "x", "乙"),
                                   m("e", "10", "又十")};
  // The asked tab has to be set before buildTabs, which selects it and fills the shown models:
  // "10" gives "a" and "e".
  MiSheetSelectModel::initialTabId = "10";
  MiSheetSelectModel::buildTabs();
  QStringList order;
  for (const CategoryItem& t : MiSheetSelectModel::tabs.get()) order << t.categoryId + ":" + t.name;
  EXPECT_EQ(order, QStringList({"-1:全部", "2:二", "10:十", "pro:甲", "x:乙"}));
  EXPECT_EQ(ids(MiSheetSelectModel::shownModels.get()), QStringList({"a", "e"}));
}

TEST_F(ModelSheetTest, UseModelStoresOnARefusalButNotOnAFailure) {
  ChatDb::saveModels({storedModel("101", "1")});
  // Refused: the message shows and the list is stored all the same.
  QList<ChatModel> refused = waitFor(ChatSetting::useModel("999", "0", {storedModel("999", "1")}));
  EXPECT_EQ(hooks_.toasts, QStringList({"该模型暂不可用，请选择其他模型"}));
  EXPECT_EQ(ids(refused), QStringList({"999"}));
  EXPECT_EQ(ids(ChatDb::getModels()), QStringList({"999"}));

  // Accepted: stored and read back by position.
  QList<ChatModel> accepted =
      waitFor(ChatSetting::useModel("101", "201", {storedModel("101", "1"), storedModel("201", "2")}));
  EXPECT_EQ(ids(accepted), QStringList({"101", "201"}));
  // storedModel sets no sort, so the 1 comes from the second place in the list.
  EXPECT_EQ(accepted[1].sort, 1);
  const auto sent = backend_.lastRequest("/chatV2/useModel");
  ASSERT_TRUE(sent);
  // The whole body is compared, so an additional key would fail the test as well as a wrong id.
  EXPECT_EQ(sent->bodyObject(), (QJsonObject{{"model_id1", "101"}, {"model_id2", "201"}}));

  // The connection drops: nothing is stored, the list comes back as it was.
  QList<ChatModel> failed = waitFor(ChatSetting::useModel("drop", "0", {storedModel("drop", "1")}));
  // The expected list is the one the accepted step stored, so the three steps must stay in this
  // order.
  EXPECT_EQ(ids(failed), QStringList({"101", "201"}));
  EXPECT_EQ(ids(ChatDb::getModels()), QStringList({"101", "201"}));
}

TEST_F(ModelSheetTest, ChangeModelReplacesTheModelOfTheAnswersSort) {
  ChatDb::saveModels({storedModel("101", "1")});
  ChatModel chosen = storedModel("201", "2");
  int rebuilds = 0;
  // The callback refers to a local counter. Waiting for each change to finish keeps the counter
  // alive for as long as it can be called.
  auto rebuild = [&rebuilds] { ++rebuilds; };

  ChatModel answer = storedModel("101", "1");
  answer.sort = 1;  // no stored model at position 1
  // A single stored model occupies position 0, so an answer with sort 1 has nothing to replace and
  // the change reports false.
  EXPECT_FALSE(waitFor(ChatPage::changeModel(rebuild, answer, chosen)));
  // An empty choice is what a dismissed sheet gives; it too reports false.
  EXPECT_FALSE(waitFor(ChatPage::changeModel(rebuild, ChatModel(), std::nullopt)));
  EXPECT_EQ(backend_.requestCount("/chatV2/useModel"), 0u);
  EXPECT_EQ(rebuilds, 0);

  // Sort 0 finds the stored "101", which is replaced by "201". As one model remains, the second id
  // is sent as "0", and the page is rebuilt once.
  answer.sort = 0;
  EXPECT_TRUE(waitFor(ChatPage::changeModel(rebuild, answer, chosen)));
  const auto sent = backend_.lastRequest("/chatV2/useModel");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->bodyObject(), (QJsonObject{{"model_id1", "201"}, {"model_id2", "0"}}));
  EXPECT_EQ(ids(ChatDb::getModels()), QStringList({"201"}));
  EXPECT_EQ(rebuilds, 1);
}

TEST_F(ModelSheetTest, TheSheetAsItShows) {
  ChatDb::saveModels({storedModel("101", "1")});
  // The colour is taken before the sheet opens, as the reference for the darkened page. With the
  // sheet 640 high in a window of 800, y 40 lies above it. Grabbed images count device pixels,
  // hence the factor on the point.
  const QColor page = window_->grab().toImage().pixelColor(QPoint(600, 40) * window_->devicePixelRatio());
  Task<std::optional<ChatModel>> result;
  ModelSheetView* sheet = open(result, "2");
  ASSERT_TRUE(sheet);
  // The icons are the server's pictures.
  settle(300);
  // Pumping lets the picture replies arrive, and stepping the frames before and after lets the
  // widgets show them.
  pumpFor(300);
  settle(300);
  const QImage shot = window_->grab().toImage();
  const QString dir = qEnvironmentVariable("TAVRIN_GRAB_DIR");
  // Pictures are written only when the variable names a directory; unset, it reads as an empty
  // string and the test just checks pixels.
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/model_sheet.png"));
  }
  const qreal dpr = shot.devicePixelRatio();
  QAbstractButton* selected = sheet->chip(2);
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->text(), "专业版");
  // The point is centred across the chip but 4 pixels from its top edge, to read the background
  // and not the label's text.
  const QPoint centre = selected->mapTo(window_.get(), QPoint(selected->width() / 2, 4));
  EXPECT_EQ(shot.pixelColor(centre * dpr).name(), "#1973f9") << "the selected chip is primary blue";
  const QPoint other = sheet->chip(1)->mapTo(window_.get(), QPoint(sheet->chip(1)->width() / 2, 4));
  // A second chip must not be blue, or the colour would say nothing about the selection.
  EXPECT_NE(shot.pixelColor(other * dpr).name(), "#1973f9");
  // Above the sheet: the page under black at 80/255.
  const QColor barrier = shot.pixelColor(QPoint(600, 40) * dpr);
  // Black at 80/255 leaves 175/255 of the page's colour, so a red of 255 would become 175. The
  // margin of 3 absorbs rounding.
  EXPECT_NEAR(barrier.red(), page.red() * (255 - 80) / 255.0, 3);

  // The all tab with the model in use.
  sheet->chip(0)->click();
  settle(100);
  pumpFor(300);
  settle(100);
  const QImage all = window_->grab().toImage();
  if (!dir.isEmpty()) all.save(dir + QStringLiteral("/model_sheet_all.png"));
  EXPECT_EQ(sheet->takeButton(0), nullptr);
  dismiss(result);
}

}  // namespace
