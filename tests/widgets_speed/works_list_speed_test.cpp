// A works list of 500 cards in the masonry grid, through the works-list base, against the
// in-process local back end: only the cards more than half in view poll quietly, counted at
// the back end while the list stands and while it scrolls; a list of finished works starts
// no timers and keeps the process idle.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/works_cards/works_fixture.h"
#include "tests/works_cards/works_list_page.h"
#include "tests/support/local_client.h"

using namespace works_test;
using localbackend::Reply;
using localbackend::Request;

namespace {

constexpr int kWorks = 500;

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class WorksListSpeed : public WorksFixture {
 protected:
  static void SetUpTestSuite() {
    qputenv("TAVRIN_CONFIG_FILE", TAVRIN_SOURCE_DIR "/data/config.json");
    static QTemporaryDir dir;
    Prefs::instance().load(dir.filePath(QStringLiteral("prefs.ini")));
  }
  void SetUp() override {
    WorksFixture::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    Units::setScale(Units::scaleFor(1200, 800));
  }
  void TearDown() override {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WorksFixture::TearDown();
  }

  // Page 1 holds every work; `status(i)` says how far work i has come.
  void serveWorks(const std::function<QString(int)>& status) {
    QJsonArray list;
    for (int i = 0; i < kWorks; ++i) {
      QJsonObject o;
      o.insert(QStringLiteral("works_id"), QStringLiteral("w%1").arg(i));
      o.insert(QStringLiteral("status"), status(i));
      o.insert(QStringLiteral("waiting_time"), QStringLiteral("600"));
      o.insert(QStringLiteral("title"), QStringLiteral("作品 %1").arg(i + 1));
      o.insert(QStringLiteral("create_time"), QStringLiteral("2026-12-16 20:11"));
      o.insert(QStringLiteral("width"), QStringLiteral("1024"));
      o.insert(QStringLiteral("height"), QString::number(700 + (i * 7919 % 9) * 120));
      if (status(i) == QLatin1String("2"))
        o.insert(QStringLiteral("works_url"), QString::fromStdString(backend.baseUrl()) +
                                                  QStringLiteral("static/popup/promo.png?n=%1").arg(i));
      list.append(o);
    }
    backend.on("/draw/works", [list](const Request& r) {
      QJsonObject data;
      const bool first = r.bodyObject().value(QStringLiteral("page")).toString() == QLatin1String("1");
      data.insert(QStringLiteral("list"), first ? list : QJsonArray());
      return Reply::ok(data);
    });
    // Still running: each poll answers the asked work as it was.
    backend.on("/draw/worksInfo", [list](const Request& r) {
      const QString id = r.bodyObject().value(QStringLiteral("works_id")).toString();
      return infoReply(list.at(id.mid(1).toInt()).toObject());
    });
  }

  TestPaintListPage* open() {
    auto* page = new TestPaintListPage(RouteArgs(), 5, window.get());
    page->setGeometry(window->rect());
    window->show();
    const bool loaded = testsupport::settleInRealTime(*clock, [&] {
      return page->grid()->itemCount() == kWorks && !page->cards().isEmpty();
    });
    EXPECT_TRUE(loaded);
    frame();
    return page;
  }
  // One frame for the visibility detectors to look.
  void frame() {
    clock->advance(40);
    pumpFor(1);
  }
  std::set<QString> visibleWorks(TestPaintListPage* page) const {
    std::set<QString> ids;
    for (PicCard* c : page->cards())
      if (VisibilityDetector::visibleFractionOf(c) > 0.5) ids.insert(c->work().works_id);
    return ids;
  }
  std::map<QString, int> polledWorks() const {
    std::map<QString, int> ids;
    for (const auto& r : backend.requestsTo("/draw/worksInfo"))
      ++ids[r.bodyObject().value(QStringLiteral("works_id")).toString()];
    return ids;
  }
  bool allAnswered(size_t count) {
    return pumpUntil([&] { return answered("/draw/worksInfo") >= count; }) && (pumpFor(20), true);
  }

  std::unique_ptr<QWidget> window;
};

TEST_F(WorksListSpeed, FiveHundredRunningWorksOnlyTheVisibleCardsPoll) {
  serveWorks([](int) { return QStringLiteral("1"); });
  TestPaintListPage* page = open();
  ASSERT_GT(page->list()->maxScrollOffset(), 20000);
  EXPECT_EQ(backend.requestCount("/draw/worksInfo"), 0u) << "nothing polls before the sixth tick";
  if (const QByteArray dir = qgetenv("WORKS_SHOTS"); !dir.isEmpty())
    window->grab().save(QString::fromLocal8Bit(dir) + "/works_list_running.png");

  // The list stands at a few places down the grid for six seconds each: every card more than
  // half in view polls once, no other card polls.
  size_t stoodPolls = 0;
  for (double y : {0.0, 3000.0, 9000.0, 20000.0, page->list()->maxScrollOffset()}) {
    SCOPED_TRACE(y);
    page->list()->jumpTo(y);
    frame();
    const std::set<QString> visible = visibleWorks(page);
    ASSERT_FALSE(visible.empty());
    ASSERT_LT(visible.size(), 40u);
    backend.clearRequests();
    tickSeconds(6);
    ASSERT_TRUE(allAnswered(visible.size()));
    const std::map<QString, int> polled = polledWorks();
    std::set<QString> polledIds;
    for (const auto& [id, n] : polled) {
      polledIds.insert(id);
      EXPECT_EQ(n, 1) << id.toStdString() << " polled more than once in six seconds";
    }
    EXPECT_EQ(polledIds, visible);
    stoodPolls += polled.size();
  }

  // Scrolling on: 150 px every second for a minute. What polls was in view at that moment,
  // and the back end hears a small share of the 500 works' polls.
  backend.clearRequests();
  page->list()->jumpTo(0);
  frame();
  std::set<QString> everVisible = visibleWorks(page);
  for (int s = 0; s < 60; ++s) {
    page->list()->jumpTo(page->list()->scrollOffset() + 150);
    frame();
    const std::set<QString> now = visibleWorks(page);
    everVisible.insert(now.begin(), now.end());
    tickSeconds(1);
  }
  ASSERT_TRUE(allAnswered(backend.requestCount("/draw/worksInfo")));
  const std::map<QString, int> polled = polledWorks();
  for (const auto& [id, n] : polled)
    EXPECT_TRUE(everVisible.count(id)) << id.toStdString() << " polled without being in view";
  const size_t scrollPolls = backend.requestCount("/draw/worksInfo");
  std::printf("works list: %d running works, %zu polls standing, %zu polls in a minute of "
              "scrolling (%zu works seen), %d cards built\n",
              kWorks, stoodPolls, scrollPolls, everVisible.size(),
              int(page->grid()->findChildren<PicCard*>().size()));
  ::testing::Test::RecordProperty("scroll_polls", int(scrollPolls));
  EXPECT_LE(scrollPolls, everVisible.size() * 2) << "at most one poll per card per six seconds";
  EXPECT_LT(scrollPolls, size_t(kWorks)) << "500 cards polling every sixth second would send 5000";
  EXPECT_LT(page->grid()->findChildren<PicCard*>().size(), 120) << "cards are recycled";
}

TEST_F(WorksListSpeed, FinishedWorksStartNoTimersAndTheListIdles) {
  // Done works with their pictures, and failed and refused ones.
  serveWorks([](int i) {
    return i % 10 == 3 ? QStringLiteral("3") : i % 10 == 4 ? QStringLiteral("4") : QStringLiteral("2");
  });
  TestPaintListPage* page = open();
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    for (PicCard* c : page->cards())
      if (c->pictureView() && c->pictureView()->state() == PictureState::loading) return false;
    return true;
  })) << "the pictures in view load";
  for (int i = 0; i < 20; ++i) frame();
  for (PicCard* c : page->cards()) {
    EXPECT_FALSE(c->logic()->isCounting()) << c->work().works_id.toStdString();
    EXPECT_FALSE(c->logic()->isRetryPending()) << c->work().works_id.toStdString();
  }
  EXPECT_EQ(clock->pendingTimers(), 0) << "a shown list of finished works keeps no timer";
  tickSeconds(10);
  EXPECT_EQ(backend.requestCount("/draw/worksInfo"), 0u);

  // The same list on the real clock: the process idles while it is shown. The back end goes
  // first, so only the studio's own threads count.
  window.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  registry().clear();
  clock.reset();  // the real clock is in force again
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  auto* live = new TestPaintListPage(RouteArgs(), 5, window.get());
  live->setGeometry(window->rect());
  window->show();
  ASSERT_TRUE(pumpUntil([&] { return live->grid()->itemCount() == kWorks && !live->cards().isEmpty(); }));
  live->list()->jumpTo(4000);
  pumpFor(1500);  // pictures load, the scroll settles
  backend.stop();
  pumpFor(300);
  const double cpu0 = processCpuMs();
  QElapsedTimer wall;
  wall.start();
  {
    // A plain event loop, as the studio runs it: it sleeps until something is due.
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const double share = (processCpuMs() - cpu0) / double(wall.elapsed());
  std::printf("works list idle: %.2f %% CPU over %lld ms\n", share * 100, wall.elapsed());
  ::testing::Test::RecordProperty("idle_cpu_percent", QString::number(share * 100, 'f', 2).toStdString());
  EXPECT_LT(share, 0.02);
  clock = std::make_unique<FakeClock>();
}

}  // namespace
