// The version check and the upgrade dialog against the local back end: every upgrade type,
// the unusable answers, the forced upgrade's survival of later dialogs, the title bar above
// its mask, and the 10005 reply that starts a check (during the splash too).

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include "app/backend/dio_api.h"
#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_logic.h"
#include "app/shell/dex_page.h"
#include "app/shell/version_check.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "tests/shell_startup/startup_studio.h"

namespace startup {
namespace {

using localbackend::Reply;

// Drives one check to its end. The reply needs the event loop, which runs until the task is done;
// a check that does not finish adds a failure and returns false, and result() is not read. True
// means the upgrade dialog was opened.
bool runCheck(const std::shared_ptr<AppUpgradeChecker>& checker) {
  Task<bool> task = checker->check();
  EXPECT_TRUE(pumpUntil([&] { return task.isDone(); })) << "the check did not finish in time";
  return task.isDone() && task.result();
}

// Gives nullptr for a button the dialog does not have, which is how the tests tell a forced
// upgrade from an optional one.
QAbstractButton* dialogButton(const AppUpgradeChecker& checker, const char* name) {
  return qobject_cast<QAbstractButton*>(checker.dialog().button(name));
}

class VersionCheckTest : public StartupStudio {
 protected:
  // The base comes first, since app() and settle() need what it builds. Staying off "/nav"
  // matters: its sequence would run a version check of its own and mix with the dialogs and
  // requests the tests look at.
  void SetUp() override {
    StartupStudio::SetUp();
    // The frame past the splash (title bar and side bar), without "/nav" and its sequence.
    app()->state.isStarted.set(true);
    settle();
  }
  bool dialogOpen() const { return frame->logic()->state.dialogOpen; }
};

// Of the types served here, "0" alone opens nothing and "2" alone has no later button; the empty
// type is treated as an optional upgrade. A new checker is made for each, and an open dialog is
// closed before the next case.
TEST_F(VersionCheckTest, EachUpgradeTypeGivesItsDialog) {
  struct Case {
    const char* variant;
    bool opens;
    bool later;  // the optional upgrade's second button
  } cases[] = {
      {"none", false, false},       // "0"
      {"optional", true, true},     // "1"
      {"optional_3", true, true},   // "3"
      {"optional_empty", true, true},  // ""
      {"forced", true, false},      // "2"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    serveUpgrade(c.variant);
    auto checker = AppUpgradeChecker::create();
    EXPECT_EQ(runCheck(checker), c.opens);
    EXPECT_EQ(checker->dialog().isOpen(), c.opens);
    EXPECT_EQ(dialogOpen(), c.opens);
    // The device record goes with the request.
    const auto request = backend.lastRequest("/client/checkAppVersion");
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->bodyObject().value("device").toObject().contains("app_version"));
    if (!c.opens) continue;
    const QJsonObject info = backend.cannedData("/client/checkAppVersion/" + std::string(c.variant))
                                 .toObject()
                                 .value("upgrade_info")
                                 .toObject();
    // Writing the parsed record back to JSON must give what was served, so a field that is lost or
    // changed in parsing shows here.
    EXPECT_EQ(checker->info()->toJson(), info);
    EXPECT_EQ(dialogButton(*checker, "upgrade_later") != nullptr, c.later);
    ASSERT_NE(dialogButton(*checker, "upgrade_now"), nullptr);
    QWidget* version = checker->dialog().card()->findChild<QWidget*>(QStringLiteral("upgrade_version"));
    ASSERT_NE(version, nullptr);
    checker->dialog().close();
    settle();
    EXPECT_FALSE(dialogOpen());
  }
}

// An answer that offers nothing usable leaves the checker without info, opens no dialog and leaves
// the frame's flag down. Only the wrongly typed field is written to the log; a missing, null or
// empty upgrade_info counts as no upgrade, and failed replies pass without this log line.
TEST_F(VersionCheckTest, UnusableAnswersOpenNothing) {
  const QJsonObject full = backend.cannedData("/client/checkAppVersion/optional").toObject();
  QJsonObject typeAsNumber = full.value("upgrade_info").toObject();
  // A number where the text "2" is expected, in an otherwise complete answer: it must be rejected,
  // not read as a forced upgrade.
  typeAsNumber["upgrade_type"] = 2;
  struct Case {
    const char* name;
    Reply reply;
    bool logged;  // "checkVersion error "
  } cases[] = {
      {"unsuccessful reply", Reply::failure(10003, "参数错误"), false},
      {"no upgrade_info", Reply::ok(QJsonObject{}), false},
      {"upgrade_info null", Reply::ok(QJsonObject{{"upgrade_info", QJsonValue::Null}}), false},
      {"upgrade_info an empty list", Reply::ok(QJsonObject{{"upgrade_info", QJsonArray{}}}), false},
      {"upgrade_type a number", Reply::ok(QJsonObject{{"upgrade_info", typeAsNumber}}), true},
      {"server error", Reply::raw("oops", "text/plain", 500), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = c.reply;
    backend.on("/client/checkAppVersion", [reply](const localbackend::Request&) { return reply; });
    LogCapture logs;
    auto checker = AppUpgradeChecker::create();
    EXPECT_FALSE(runCheck(checker));
    EXPECT_FALSE(checker->info().has_value());
    EXPECT_FALSE(isShowing("upgrade_dialog"));
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(logs.contains(QStringLiteral("checkVersion error ")), c.logged);
  }
}

TEST_F(VersionCheckTest, TheOptionalDialogsButtons) {
  serveUpgrade("optional");
  auto checker = AppUpgradeChecker::create();
  ASSERT_TRUE(runCheck(checker));
  QAbstractButton* upgrade = dialogButton(*checker, "upgrade_now");
  // The upgrade button opens the download as often as it is pressed; the dialog stays.
  QTest::mouseClick(upgrade, Qt::LeftButton);
  QTest::mouseClick(upgrade, Qt::LeftButton);
  pumpUntil([&] { return launched.size() == 2; }, 2000);
  const QString download = checker->info()->download;
  EXPECT_EQ(launched, (QStringList{download, download}));
  EXPECT_TRUE(checker->dialog().isOpen());
  // Back requests and taps on the mask do nothing.
  pressEscape(window.get());
  QWidget* stage = checker->dialog().overlay().content();
  // Five pixels from the left and bottom edges of the stage, so that the click meets the mask and
  // not the card.
  QTest::mouseClick(stage, Qt::LeftButton, {}, QPoint(5, stage->height() - 5));
  EXPECT_TRUE(checker->dialog().isOpen());
  // Later closes it, and tab jumps work again at once.
  QTest::mouseClick(dialogButton(*checker, "upgrade_later"), Qt::LeftButton);
  EXPECT_FALSE(checker->dialog().isOpen());
  EXPECT_FALSE(dialogOpen());
  // jumpPage() changes nothing while a dialog is open, as the forced upgrade's test shows, so
  // reaching index 3 proves that the flag was dropped.
  frame->logic()->jumpPage(TabType::tools);
  EXPECT_EQ(frame->logic()->state.currentIndex.get(), 3);
}

TEST_F(VersionCheckTest, OnlyWebAddressesAreOpened) {
  const QJsonObject info = backend.cannedData("/client/checkAppVersion/forced").toObject().value("upgrade_info").toObject();
  for (const char* download : {"file:///etc/passwd", "tavrin://update", "", "/tmp/setup.exe"}) {
    SCOPED_TRACE(download);
    QJsonObject changed = info;
    // Only the address is replaced, so the dialog opens as usual and the button can be pressed.
    // The address is refused at the press, not at the check.
    changed["download"] = download;
    backend.on("/client/checkAppVersion", [changed](const localbackend::Request&) {
      return Reply::ok(QJsonObject{{"upgrade_info", changed}});
    });
    launched.clear();
    auto checker = AppUpgradeChecker::create();
    ASSERT_TRUE(runCheck(checker));
    QTest::mouseClick(dialogButton(*checker, "upgrade_now"), Qt::LeftButton);
    pumpFor(20);
    EXPECT_TRUE(launched.isEmpty()) << launched.join(' ').toStdString();
    checker->dialog().close();
  }
}

// A forced upgrade closes what is open before it, but is not closed by what comes after; here only
// the dialog of a second check takes its place.
TEST_F(VersionCheckTest, AForcedUpgradeOutlivesLaterDialogs) {
  // A dialog already up closes when the upgrade opens.
  ConfirmDialog before = showConfirmDialog(QStringLiteral("保存作品？"));
  showLoading();
  serveUpgrade("forced");
  auto checker = AppUpgradeChecker::create();
  ASSERT_TRUE(runCheck(checker));
  EXPECT_FALSE(before.isOpen());
  EXPECT_EQ(ModalTracker::instance().count(), 1) << "the upgrade dialog is counted once";

  // A later confirm dialog and a loading overlay close the default group only.
  ConfirmDialog later = showConfirmDialog(QStringLiteral("网络异常"), {.type = QStringLiteral("confirm")});
  showLoading();
  hideLoading();
  EXPECT_TRUE(later.isOpen());
  EXPECT_TRUE(checker->dialog().isOpen());
  EXPECT_EQ(ModalTracker::instance().count(), 2);
  pressEscape(window.get());  // closes the confirm dialog on top, not the upgrade
  EXPECT_FALSE(later.isOpen());
  // With the confirm dialog gone, this Esc reaches the forced upgrade, which must ignore it.
  pressEscape(window.get());
  closeAllOverlays(QString());
  settle();
  EXPECT_TRUE(checker->dialog().isOpen());
  EXPECT_TRUE(dialogOpen()) << "the frame still knows a dialog is open";
  EXPECT_TRUE(frame->dialogLayer()->isVisible());
  const int tab = frame->logic()->state.currentIndex.get();
  frame->logic()->jumpPage(TabType::mine);
  EXPECT_EQ(frame->logic()->state.currentIndex.get(), tab);

  // A second check that finds an upgrade replaces the dialog; still one open.
  auto second = AppUpgradeChecker::create();
  ASSERT_TRUE(runCheck(second));
  EXPECT_FALSE(checker->dialog().isOpen());
  EXPECT_TRUE(second->dialog().isOpen());
  EXPECT_EQ(ModalTracker::instance().count(), 1);
}

// The dialog's stage starts below the title bar and fills the rest of the window, so even an
// upgrade that cannot be dismissed leaves the caption buttons within reach. This is checked by
// geometry, by what lies under a point and by pixel brightness, then with a click through the
// window.
TEST_F(VersionCheckTest, TheTitleBarStaysUsableAboveAForcedUpgrade) {
  serveUpgrade("forced");
  auto checker = AppUpgradeChecker::create();
  ASSERT_TRUE(runCheck(checker));
  settle();
  QWidget* stage = checker->dialog().overlay().content();
  EXPECT_EQ(stage->mapTo(window.get(), QPoint(0, 0)).y(), DexPage::kTitleBarHeight);
  EXPECT_EQ(stage->height(), window->height() - DexPage::kTitleBarHeight);

  // What a click lands on: the title bar above, the dialog below.
  QWidget* top = window->childAt(QPoint(600, DexPage::kTitleBarHeight / 2));
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top == frame->titleBar() || frame->titleBar()->isAncestorOf(top));
  QWidget* below = window->childAt(QPoint(600, 200));
  EXPECT_TRUE(below == stage || stage->isAncestorOf(below));

  // The title bar is not dimmed; the page below is.
  const QImage shot = window->grab().toImage();
  const QColor bar = shot.pixelColor(600, DexPage::kTitleBarHeight / 2);
  // Lightness runs from 0 to 255. The title bar keeps over 240, while the page under the mask has
  // to fall below 130.
  EXPECT_GT(bar.lightness(), 240) << bar.name().toStdString();
  const QColor page = shot.pixelColor(5, 700);
  EXPECT_LT(page.lightness(), 130) << page.name().toStdString();

  // The minimise button minimises the window through the window manager.
  clickThroughWindow(window.get(), frame->captionButton(QStringLiteral("icon_chrome_minimize")));
  ASSERT_TRUE(pumpUntil([&] { return windowManager.contains("minimize"); }, 2000))
      << windowManager.join(' ').toStdString();
  EXPECT_TRUE(window->isMinimized());
  EXPECT_TRUE(checker->dialog().isOpen());
}

TEST_F(VersionCheckTest, TheCardsSizeAndPictures) {
  serveUpgrade("optional");
  auto checker = AppUpgradeChecker::create();
  ASSERT_TRUE(runCheck(checker));
  settle();
  QWidget* card = checker->dialog().card();
  EXPECT_EQ(card->width(), upgradeCardWidth(1200));
  EXPECT_NEAR(card->width(), 500 - 2 * su(85), 1);
  // Two equal buttons, 25 apart.
  QWidget* later = checker->dialog().button("upgrade_later");
  QWidget* now = checker->dialog().button("upgrade_now");
  EXPECT_NEAR(later->width(), now->width(), 1);
  // QRect::right() is x + width - 1, hence the extra 1: a button at 0 with a width of 100 has
  // right() 99, and a neighbour at 125 gives 125 - 99 - 1 = 25.
  EXPECT_NEAR(now->x() - later->geometry().right() - 1, su(25), 1);
  for (bool band : {true, false})
    for (bool dark : {false, true}) EXPECT_TRUE(hasBuiltinPicture(upgradeHeaderPicturePurpose(band, dark)));
  // The badge keeps its green in the dark theme; the card turns dark.
  setDarkTheme(true);
  const QImage shot = card->grab().toImage();
  QWidget* badge = card->findChild<QWidget*>(QStringLiteral("upgrade_version"));
  const QPoint inBadge = badge->mapTo(card, QPoint(3, badge->height() / 2));
  EXPECT_EQ(shot.pixelColor(inBadge).name(), QStringLiteral("#29c77b"));
  const QColor surface = shot.pixelColor(card->width() / 2, card->height() - 5);
  EXPECT_EQ(surface.name(), QStringLiteral("#2c2c2c"));
}

// Uses the studio as it stands, without setting isStarted in the fixture, because the first case
// needs the splash state.
class VersionHookTest : public StartupStudio {};

// No test code asks for a check here: the 10005 reply to an ordinary request makes the hook
// installed in SetUp() start one, and its answer opens the dialog. The table runs this during the
// splash, where the stage begins at the top of the window, and afterwards, where it begins below
// the title bar.
TEST_F(VersionHookTest, AReply10005OpensTheDialogDuringTheSplashToo) {
  backend.on("/account/profile", [](const localbackend::Request&) { return Reply::failure(10005, "请升级"); });
  serveUpgrade("forced");
  struct Case {
    const char* name;
    bool started;
    int inset;
  } cases[] = {{"splash", false, 0}, {"main frame", true, DexPage::kTitleBarHeight}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app()->state.isStarted.set(c.started);
    settle();
    ASSERT_TRUE(registry().isRegistered<DexLogic>());
    Task<ApiResult> call = DioApi::instance()->request(QStringLiteral("/account/profile"));
    ASSERT_TRUE(pumpUntil([&] { return isShowing("upgrade_dialog"); }));
    pumpUntil([&] { return call.isDone(); });
    EXPECT_TRUE(frame->logic()->state.dialogOpen);
    QWidget* stage = openOverlaysNamed("upgrade_dialog").value(0).content();
    settle();
    EXPECT_EQ(stage->mapTo(window.get(), QPoint(0, 0)).y(), c.inset);
    if (!c.started) {
      // The splash ends: the title bar shows, and the mask leaves it free.
      app()->state.isStarted.set(true);
      // settle() delivers deferred deletes only, so the other posted events, such as layout
      // requests, are sent here before the position is measured.
      QCoreApplication::sendPostedEvents();
      settle();
      EXPECT_EQ(stage->mapTo(window.get(), QPoint(0, 0)).y(), int(DexPage::kTitleBarHeight));
    }
    // A forced upgrade does not close by itself, and left open it would satisfy the wait for the
    // dialog in the next case at once.
    closeAllOverlays();
    settle();
  }
}

}  // namespace
}  // namespace startup
