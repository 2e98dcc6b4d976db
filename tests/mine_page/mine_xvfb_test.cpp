// The mine tab on a real X display (run by mine_xvfb.sh under Xvfb with the xcb platform):
// the screen as the X server holds it shows the account card from the profile and the five
// sub-tabs, and a mine tab event refreshes the profile and moves to the asked sub-tab.
// The screenshots go to MINE_XSHOT_DIR. Skipped on other platforms.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <QtCore/QHash>
#include <cstdlib>
#include <memory>

#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/account/mine_logic.h"
#include "app/features/account/mine_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_name_page.h"
#include "app/state/events.h"
#include "app/widgets/lists/tab_page_view.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/mine_page/mine_window.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace {

// Pixels that differ between two pictures of one size, in `area`.
int changed(const QImage& a, const QImage& b, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

// Pixels of `area` far from its commonest colour (its background): text, icons.
int inked(const QImage& img, const QRect& area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[img.pixel(x, y)];
  QRgb background = 0;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), background = it.key();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
              std::abs(qBlue(c) - qBlue(background)) > 90)
        ++n;
    }
  return n;
}

class MineXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display (mine_xvfb.sh)";
    ASSERT_TRUE(testsupport::connectClient(backend_));
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
  }
  void TearDown() override {
    page_ = nullptr;
    window_.reset();
    router_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setRouter(nullptr);
    testsupport::disconnectClient(backend_);
  }

  void serveProfile(const QString& credits, const QString& showPhone) {
    testsupport::serveProfile(backend_, credits, showPhone, 0);
  }
  // Steps the fake clock, then runs the event loop until the X server shows the window as it
  // draws now (its last paint has arrived), at most 15 s.
  void settle(int ms = 400) {
    testsupport::stepFrames(clock_, ms);
    QImage onScreen, drawn;
    const bool shown = pumpUntil(
        [&] {
          onScreen = grabScreen();
          drawn = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
          return onScreen == drawn;
        },
        15000);
    EXPECT_TRUE(shown) << "the screen never showed the window as drawn: "
                       << (onScreen.size() == drawn.size() ? changed(onScreen, drawn, drawn.rect()) : -1)
                       << " pixels differ";
  }
  // The window as the X server shows it: a grab of the root window.
  QImage grabScreen() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint at = window_->mapToGlobal(QPoint(0, 0));
    return screen->grabWindow(0, at.x(), at.y(), window_->width(), window_->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  QImage screenshot(const QString& name) {
    const QImage shot = grabScreen();
    const QByteArray dir = qgetenv("MINE_XSHOT_DIR");
    if (!dir.isEmpty()) shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    return shot;
  }
  QRect inWindow(const QWidget* w, QRect r) const {
    r.moveTopLeft(w->mapTo(window_.get(), r.topLeft()));
    return r;
  }

  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<QWidget> window_;
  MinePage* page_ = nullptr;
};

TEST_F(MineXvfb, AccountCardSubTabsAndTheMineTabEventOnScreen) {
  serveProfile("520", "138****8000");
  makeMineWindow(window_, router_);
  window_->setWindowTitle(QStringLiteral("mine page"));
  page_ = new MinePage(0, RouteArgs(), nullptr, window_.get());
  page_->setGeometry(window_->rect());
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  waitFor(AppLogic::ensureRegistered()->fetchAccountProfile());
  settle();

  const QImage before = screenshot(QStringLiteral("mine_before.png"));
  ASSERT_EQ(before.size(), window_->size());
  // What the X server shows is what the card drew: the profile's title and credits.
  EXPECT_EQ(page_->accountCard()->title(), tr_("mine_account_title_prefix") + "138****8000");
  EXPECT_EQ(page_->creditsPill()->credits(), "520");
  const QRect card = inWindow(page_->accountCard(), page_->accountCard()->rect());
  const QImage cardDrawn = page_->accountCard()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_LT(changed(before.copy(card), cardDrawn, cardDrawn.rect()), card.width() * card.height() / 50)
      << "the screen shows the card as drawn";
  const QRect avatar = page_->accountCard()->avatarRect();
  EXPECT_GT(inked(before, inWindow(page_->accountCard(),
                                   QRect(avatar.right() + 10, avatar.top(), card.width() / 2, avatar.height()))),
            50)
      << "the account title is on screen";
  EXPECT_GT(inked(before, inWindow(page_->creditsPill(), page_->creditsPill()->rect())), 0)
      << "the credits are on screen";
  // Five sub-tabs, each label on screen.
  ASSERT_EQ(page_->tabBar()->titles().size(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_GT(inked(before, inWindow(page_->tabBar(), page_->tabBar()->tabRect(i))), 10) << "tab " << i;
  EXPECT_EQ(page_->shownSubTab(), 0);

  // The frame's jump to the mine tab: the profile is asked again and the page moves to tab 3.
  serveProfile("888", "139****0000");
  backend_.clearRequests();
  appEventBus().fire(TabChangeEvent{4, TabType::mine, QVariantMap{{"index", 3}}});
  ASSERT_TRUE(testsupport::settleInRealTime(clock_, [&] {
    return page_->creditsPill()->credits() == "888";
  }));
  settle();
  EXPECT_EQ(backend_.requestCount("/account/profile"), 1u);
  EXPECT_EQ(page_->logic()->profileRefreshes(), 1);
  EXPECT_EQ(page_->logic()->state.tabController->index(), 3);
  EXPECT_EQ(page_->shownSubTab(), 3);
  EXPECT_EQ(page_->accountCard()->title(), tr_("mine_account_title_prefix") + "139****0000");

  const QImage after = screenshot(QStringLiteral("mine_after.png"));
  EXPECT_GT(changed(before, after, card), 20) << "the new title is on screen";
  EXPECT_GT(changed(before, after, inWindow(page_->creditsPill(), page_->creditsPill()->rect())), 10)
      << "the new credits are on screen";
  for (int i : {0, 3})
    EXPECT_GT(changed(before, after, inWindow(page_->tabBar(), page_->tabBar()->tabRect(i))), 10)
        << "the selection left tab 0 for tab 3 (" << i << ")";
  const QRectF indicator = page_->tabBar()->indicatorRect();
  EXPECT_TRUE(page_->tabBar()->tabRect(3).intersects(indicator.toRect())) << "the indicator is under tab 3";
}

}  // namespace
