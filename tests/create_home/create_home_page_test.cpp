// The create tab against the local back end: banners turning on the clock, the card layout,
// taps opening their modules, the tab events, and the tab body of the frame.

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtTest/QTest>

#include "app/core/event_bus.h"
#include "app/core/translations.h"
#include "app/features/inspiration/create_home_logic.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/shell/dex_logic.h"
#include "app/shell/nav_page.h"
#include "app/state/events.h"
#include "app/state/works_records.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/create_home/create_home_fixture.h"

namespace {

// Drives the create tab as a shown widget against the fixture's back end and reads the outcome
// from geometry, recorded pushes, toasts and request counts. Most tests begin with open, which
// waits until cards and carousel exist; before that there is nothing to measure or click. settle
// moves the page's timers along, while pumpUntil waits for replies and pictures that need real
// time. A changed back end answer has to be set before open. The last test reaches the page
// through the frame instead.
class CreateHomePageTest : public CreateHomeFixture {
 protected:
  void TearDown() override {
    // The page goes first, then the deletions it left pending, and the fixture last, so that no
    // widget of the page outlives what the fixture provides.
    page_.reset();
    flushDeletes();
    CreateHomeFixture::TearDown();
  }

  CreateHomePage* open() {
    page_.reset(new CreateHomePage);
    page_->resize(1000, 800);
    page_->show();
    loaded();
    return page_.get();
  }

  // Waits for both answers (real loopback time) and the pictures.
  void loaded() {
    // Cards and carousel come from two separate answers that may arrive in either order, so both
    // are awaited.
    EXPECT_TRUE(pumpUntil([&] { return !page_->cards().isEmpty() && page_->carousel(); }, 10000));
    // The result is ignored on purpose of the wait alone: a picture still loading after 5 seconds
    // does not fail the test here. A card without an image_url, or a picture in any state but
    // loading, counts as finished.
    pumpUntil([&] {
      for (DisplayCard* c : page_->cards())
        if (!c->item().image_url.isEmpty() && c->picture()->state() == PictureState::loading) return false;
      return true;
    }, 5000);
    settle(50);
  }

  // Gives null for an id that has no card, which the layout test uses to show that a module was
  // dropped.
  DisplayCard* cardOf(const QString& id) const {
    for (DisplayCard* c : page_->cards())
      if (c->item().display_id == id) return c;
    return nullptr;
  }

  // The picture is for looking at only. The results of mkpath and save are not checked, so a
  // folder that cannot be written fails no test.
  void saveGrab(const QString& name) {
    const QString dir = QDir::tempPath() + "/create_home_shots";
    QDir().mkpath(dir);
    page_->grab().save(dir + "/" + name + ".png");
  }

  std::unique_ptr<CreateHomePage> page_;
};

TEST_F(CreateHomePageTest, BannersTurnEveryFourSecondsAndLoop) {
  CreateHomePage* page = open();
  EXPECT_EQ(page->appBar()->titleText(), tr_("aicreate_appbar_title"));
  Carousel* carousel = page->carousel();
  ASSERT_EQ(carousel->count(), 3);
  EXPECT_TRUE(carousel->loops());
  EXPECT_TRUE(carousel->isAutoPlaying());
  saveGrab("create_home");
  EXPECT_EQ(carousel->currentIndex(), 0);
  // With the 50 ms settled in loaded this makes about 3950 ms, just short of the first turn at
  // 4000. The next steps reach about 4450, 8450 and 12450 ms, each past one more turn.
  settle(3900);
  EXPECT_EQ(carousel->currentIndex(), 0);
  settle(500);
  EXPECT_EQ(carousel->currentIndex(), 1);
  settle(4000);
  EXPECT_EQ(carousel->currentIndex(), 2);
  settle(4000);
  EXPECT_EQ(carousel->currentIndex(), 0) << "from the last back to the first";

  // The banner box: the sharp picture at most 700 x 1.2 units wide in the middle.
  BannerView* banner = page->banners().at(0);
  const QRect box = banner->box()->geometry();
  EXPECT_NEAR(box.width(), banner->width() - 2 * su(30), 1.5);
  // 700 x 1.2 gives the 840 units, rounded up to whole pixels. This is only an upper limit; the
  // blurred picture has none and takes the full width of the box.
  EXPECT_LE(banner->sharpPicture()->width(), int(std::ceil(su(840))));
  EXPECT_EQ(banner->blurredPicture()->width(), box.width());
}

TEST_F(CreateHomePageTest, OneBannerStandsStill) {
  // Takes the canned answer and cuts its banner list to the first entry, leaving the other fields
  // as they are.
  backend_.on("/tweet/fixed", [this](const localbackend::Request&) {
    QJsonObject one = backend_.cannedData("/tweet/fixed").toObject();
    one["banner"] = QJsonArray{one["banner"].toArray().first()};
    return localbackend::Reply::ok(one);
  });
  CreateHomePage* page = open();
  ASSERT_EQ(page->carousel()->count(), 1);
  EXPECT_FALSE(page->carousel()->loops());
  // Two turns of 4 seconds would fit into this time. The position is checked besides the index, so
  // a slide that had only begun would show as well.
  settle(9000);
  EXPECT_EQ(page->carousel()->currentIndex(), 0);
  EXPECT_DOUBLE_EQ(page->carousel()->position(), 0);
}

TEST_F(CreateHomePageTest, CardsPackIntoRowsOfUnitWidths) {
  CreateHomePage* page = open();
  const int w = page->cardWidth();
  // Margins of 30 units at both sides and three gaps of 20 come off before the rest is shared by
  // four. If a unit were one pixel and the list 1000 wide, that would be (1000 - 60 - 60) / 4 =
  // 220.
  EXPECT_EQ(w, int(std::floor((page->list()->width() - su(30) - su(30) - 3 * su(20)) / 4)));
  struct Row { const char* id; int width; double height; };
  // A wide card covers two columns and the gap between them, 2 x 220 + 20 = 460 in the same
  // example.
  const int wide = 2 * w + int(std::lround(su(20)));
  const Row rows[] = {
      {"d1", wide, su(280)},  // wide
      {"d2", w, su(280)},     // narrow beside a wide card: tall
      {"t1", w, su(150)},     // four narrow: short
      {"w1", wide, su(280)},  // any other style is drawn wide
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    DisplayCard* c = cardOf(r.id);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->width(), r.width, 1.5);
    EXPECT_NEAR(c->height(), r.height, 1.5);
  }
  EXPECT_EQ(cardOf("d2")->y(), cardOf("d1")->y());
  EXPECT_NEAR(cardOf("d2")->x(), cardOf("d1")->x() + wide + su(20), 1.5);
  EXPECT_NEAR(cardOf("d1")->x(), su(30), 1);
  // QRect::right() is left + width - 1, hence the + 1. The tolerance is larger here because
  // rounding down can lose part of a pixel on each of the four cards.
  EXPECT_NEAR(cardOf("t4")->geometry().right() + 1, page->list()->width() - su(30), 3);
  EXPECT_EQ(cardOf("v4"), nullptr) << "an unsupported module is dropped";
  EXPECT_EQ(cardOf("x1"), nullptr);
  // d2 and t1 are equally wide; the picture's size goes with the height of the card, 200 units in
  // a tall one and 100 in a short one.
  EXPECT_NEAR(cardOf("d2")->picture()->width(), su(200), 1.5);
  EXPECT_NEAR(cardOf("t1")->picture()->width(), su(100), 1.5);

  // Backgrounds: gradient, single, opaque eight digits, the malformed one falls back.
  EXPECT_EQ(cardOf("d1")->background().style(), Qt::LinearGradientPattern);
  EXPECT_EQ(cardOf("d2")->background().color(), QColor(0x8C, 0x5C, 0xF5));
  EXPECT_EQ(cardOf("d3")->background().color(), QColor(0xF2, 0x99, 0x4A));
  EXPECT_EQ(cardOf("t2")->background().color(), kPrimaryColor);
  EXPECT_EQ(cardOf("d4")->item().bgColors, QList<QColor>{QColor(0x1E, 0x9B, 0xF0)})
      << "the part with a blank before its # is dropped";
}

TEST_F(CreateHomePageTest, TapsOpenTheirModulesWithTheGuideCheck) {
  CreateHomePage* page = open();
  QTest::mouseClick(cardOf("d1"), Qt::LeftButton);
  settle(20);
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(pushed_[0].route, "/paintCreate");
  // The whole struct is compared, so the fields not set here must arrive with their default
  // values.
  ModuleInfo expected;
  expected.type = "text2image";
  expected.title = QString::fromUtf8("AI绘画");
  EXPECT_EQ(routeArg<ModuleInfo>(pushed_[0].args, "module_info"), expected);
  // backHome leaves the opened page, but the record of the push stays until it is cleared, and the
  // next check expects exactly one.
  backHome();
  pushed_.clear();

  // The picture talking-head card goes through its guide first.
  QTest::mouseClick(cardOf("d3"), Qt::LeftButton);
  settle(20);
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(pushed_[0].route, "/aiVideoOralGuidImage");
  backHome();
  pushed_.clear();

  // Banners: titled by their type's label; the page key chooses.
  struct Row { int index; const char* route; const char* title; };
  const Row rows[] = {{0, "/paintCreate", "AI绘画"}, {1, "/aiVideoImageAiVideo", "AI图生视频"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    // Brings the banner into view before its click; the settle lets the jump take effect.
    page->carouselController()->jumpToPage(r.index);
    settle(20);
    page->banners().at(r.index)->click();
    settle(20);
    ASSERT_EQ(pushed_.size(), 1u);
    EXPECT_EQ(pushed_[0].route, r.route);
    const auto m = routeArg<ModuleInfo>(pushed_[0].args, "module_info");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->title, QString::fromUtf8(r.title));
    EXPECT_EQ(m->tool_id, "0");
    backHome();
    pushed_.clear();
  }
  page->banners().at(2)->click();  // no module
  settle(20);
  EXPECT_TRUE(pushed_.empty());
  // toasts_ is not cleared in this test, so an exact match also shows that the earlier taps raised
  // no toast.
  EXPECT_EQ(toasts_, QStringList{tr_("global_client_not_support")});
}

TEST_F(CreateHomePageTest, TabEventsRestartTheCarouselAndTheCreateTabRefreshes) {
  CreateHomePage* page = open();
  // Stopped by hand, so that auto play found running after the event can only come from the event.
  page->carouselController()->stopAutoPlay();
  ASSERT_FALSE(page->carousel()->isAutoPlaying());
  const size_t before = backend_.requestCount("/tweet/displayed");

  appEventBus().fire(TabChangeEvent{2, TabType::inspire, std::nullopt});
  EXPECT_TRUE(page->carousel()->isAutoPlaying());
  // Longer than the 550 ms a refresh takes to send its request, and pumpFor adds real time for one
  // to reach the back end. A shorter wait could miss an unwanted refresh.
  settle(800);
  pumpFor(100);
  EXPECT_EQ(backend_.requestCount("/tweet/displayed"), before) << "another tab does not refresh";

  page->carouselController()->stopAutoPlay();
  appEventBus().fire(TabChangeEvent{1, TabType::create, std::nullopt});
  EXPECT_TRUE(page->carousel()->isAutoPlaying());
  settle(600);  // the request's 50 ms wait and 500 ms scroll
  EXPECT_TRUE(pumpUntil([&] { return backend_.requestCount("/tweet/displayed") == before + 1; }));
  // The condition moves the clock by 16 ms at each try, because the header needs its timers as
  // well as the replies to finish.
  EXPECT_TRUE(pumpUntil([&] {
    settle(16);
    return page->logic()->state.refresher->headerState() != RefreshHeaderState::refreshing;
  }));
  // before was counted on the other path. It serves here too because each load of the page asks
  // both paths once.
  EXPECT_EQ(backend_.requestCount("/tweet/fixed"), before + 1);
}

TEST_F(CreateHomePageTest, TheFrameShowsItInItsCreateTabAndTheCardOpensPainting) {
  // The page is installed and DexLogic registered before the frame is built; jumpPage then acts on
  // that same DexLogic.
  installCreateHomePage();
  registry().put<DexLogic>(std::make_shared<DexLogic>());
  auto nav = std::make_unique<NavPage>();
  nav->resize(1000, 800);
  nav->show();
  registry().find<DexLogic>()->jumpPage(TabType::create);
  settle(200);
  // Tab 1 is the create tab. The cast gives null if the frame holds some other widget there.
  auto* body = dynamic_cast<CreateHomePage*>(nav->tabBody(1));
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return !body->cards().isEmpty(); }));
  ASSERT_NE(body->carousel(), nullptr);
  EXPECT_EQ(body->carousel()->count(), 3);

  // A tap on the painting card opens "/paintCreate" with its module.
  DisplayCard* painting = nullptr;
  // Without a break the last text2image card wins. That does no harm, as the title is later
  // compared with that of the card clicked.
  for (DisplayCard* c : body->cards())
    if (c->item().type == "text2image") painting = c;
  ASSERT_NE(painting, nullptr);
  QTest::mouseClick(painting, Qt::LeftButton);
  settle(20);
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(pushed_[0].route, "/paintCreate");
  const auto m = routeArg<ModuleInfo>(pushed_[0].args, "module_info");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->type, "text2image");
  EXPECT_EQ(m->title, painting->item().title);
  // nav is local to this test, so TearDown does not cover it. It is disposed of and its pending
  // deletions are run while the fixture still stands; body and painting must not be used after
  // this.
  nav->dispose();
  nav.reset();
  flushDeletes();
}

}  // namespace
