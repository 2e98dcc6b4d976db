// The video works list (tips, the empty view's two titles, columns, a deleted work leaving,
// a plain back reloading page 1, the mine page's first sub-tab), the video work card (sizes,
// layers by status) and the Xingtu task pieces (tryParseDate, formatDateYmd, normalisation,
// the record's bad values).

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QTimeZone>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/core/date_parse.h"
#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/account/mine_page.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_list_page.h"
#include "app/features/works/video_work_card.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"
#include "app/state/xingtu_records.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/video_works/video_fixture.h"
#include "tests/support/local_client.h"

using namespace video_test;
using localbackend::Reply;
using localbackend::Request;
using works_tips::TipPiece;

namespace {

// With no tips the key is left out altogether, rather than sent as an empty object.
Reply worksPage(const QList<QJsonObject>& works, QJsonObject tips = {}) {
  QJsonArray list;
  for (const QJsonObject& w : works) list.append(w);
  QJsonObject data{{"list", list}};
  if (!tips.isEmpty()) data.insert("tips", tips);
  return Reply::ok(data);
}

class VideoListTest : public VideoFixture {
 protected:
  // Opens the list through the router and returns once page 1 has been answered, so callers can
  // read its items straight away. It returns null when the top page is of another type, which is
  // why each caller asserts on the result. The wait is an EXPECT because an ASSERT can't be used
  // in a function that returns a value.
  AiVideoListPage* openList(int width = 1200, int height = 800) {
    makeRouter(width, height);
    router->toNamed(QStringLiteral("/aiVideoList"));
    advance(300, 20);
    auto* page = dynamic_cast<AiVideoListPage*>(router->top().widget);
    if (page) { EXPECT_TRUE(waitAnswered("/tweet/works", 1)); }
    settle();
    return page;
  }
  // The page numbers of the list requests, in the order the back end recorded them. The body
  // carries the page as a string; a JSON number would read as 0 here.
  std::vector<int> pagesAsked() const {
    std::vector<int> pages;
    for (const Request& r : backend.requests())
      if (r.path == "/tweet/works") pages.push_back(r.bodyObject().value("page").toString().toInt());
    return pages;
  }
};

// The content is cut at the # marks, and the middle part, `value`, gives way to the value from the
// tips in its own colour. One line thus becomes three pieces: grey text, a blue 12, grey text.
TEST_F(VideoListTest, TipLineSplitsAtHash) {
  const QColor grey(136, 136, 136);
  script("/tweet/works", {worksPage({videoWork("v1", "3")},
                                    {{"content", "本月#value#个"}, {"value", "12"}, {"value_color", "#1973F9"}})});
  AiVideoListPage* page = openList();
  ASSERT_TRUE(page);
  QList<TipPiece> drawn = page->tipLine()->pieces();
  const QList<TipPiece> expected{{QStringLiteral("本月"), grey}, {QStringLiteral("12"), QColor(0x19, 0x73, 0xF9)},
                                 {QStringLiteral("个"), grey}};
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(drawn.at(1).color.alpha(), 255) << "six hex digits are opaque";
}

TEST_F(VideoListTest, EmptyViewTitles) {
  // The handler holds its reply until the gate opens, so the page can be looked at while its first
  // load is still running. The gate is shared because the back end keeps the handler after the
  // test body has ended.
  auto gate = std::make_shared<std::atomic<bool>>(false);
  backend.on("/tweet/works", [gate](const Request&) {
    // At most 2000 waits of 5 ms, about 10 s, so a test that stops before opening the gate doesn't
    // hold the handler for good.
    for (int i = 0; i < 2000 && !*gate; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Reply::ok(QJsonObject{{"list", QJsonArray{}}});
  });
  makeRouter();
  router->toNamed(QStringLiteral("/aiVideoList"));
  // 15 steps of 20 ms make the 300 ms that openList gives the route change. Calling advance() here
  // would settle after each step, and each settle would wait up to 10 s for the held request.
  for (int i = 0; i < 15; ++i) {  // the answer is held: no waiting for it here
    clock->advance(20);
    pumpFor(1);
  }
  auto* page = dynamic_cast<AiVideoListPage*>(router->top().widget);
  ASSERT_TRUE(page);
  // Looks the view up afresh on each call, so it still works if the page swaps the view between
  // the two checks. No view, or one without a title, gives an empty string.
  auto title = [&] {
    auto* view = dynamic_cast<EmptyView*>(page->emptyView());
    return view && view->title() ? *view->title() : QString();
  };
  // Before any answer the title is the general one; the title about images appears only once an
  // empty list has come back.
  EXPECT_EQ(title(), tr_("global_empty_title"));
  *gate = true;
  ASSERT_TRUE(waitAnswered("/tweet/works", 1));
  settle();
  EXPECT_EQ(title(), tr_("global_empty_image_title"));
}

TEST_F(VideoListTest, SixColumnsOnTheWideLayout) {
  // Set before the page is built, so that it is laid out wide from the start.
  AppLogic::ensureRegistered()->state.isWideLayout = true;
  script("/tweet/works", {worksPage({videoWork("v1", "3"), videoWork("v2", "3")})});
  AiVideoListPage* page = openList(750, 1624);  // one design unit a pixel
  ASSERT_TRUE(page);
  page->resize(750, page->height());
  settle();
  EXPECT_EQ(page->columns(), 6);
  // 750 less 60 and 110 leaves 580 units, or about 96.67 for each of the 6 columns. The tolerance
  // of one pixel leaves room for rounding.
  EXPECT_NEAR(page->grid()->columnWidth(), su((750 - 60 - 110) / 6.0), 1.0);
  AppLogic::ensureRegistered()->state.isWideLayout = false;
}

// A running work's card counts down, its work turns done and the card grows to its done
// height: the cards under it move down, each card's title and date band clear of the next.
TEST_F(VideoListTest, ACardThatFinishesGrowsAndTheCardsUnderItMove) {
  QJsonObject running = videoWork("v1", "1", "3");
  // The done work is 1080 by 1920, a ratio of about 1.78, against the 1.56 used while no size is
  // known. At a width of 200 the picture would go from 312 to about 356, and that growth is what
  // the test waits for.
  QJsonObject done = videoWork("v1", "2");
  done.insert("video_width", "1080");
  done.insert("video_height", "1920");
  done.insert("video_url", base() + "made/work.mp4");
  done.insert("video_cover_url", base() + "drawn/v1.png");
  // The second reply is an empty page and repeats, so any further list request adds no cards and
  // the grid stays at six.
  script("/tweet/works", {worksPage({running, videoWork("v2", "3"), videoWork("v3", "3"), videoWork("v4", "3"),
                                     videoWork("v5", "3"), videoWork("v6", "3")}),
                          worksPage({})});
  script("/tweet/worksInfo", {infoReply(done)});
  AiVideoListPage* page = openList();
  ASSERT_TRUE(page);
  MasonryGrid* grid = page->grid();
  ASSERT_EQ(grid->itemCount(), 6);
  const double before = grid->itemRect(0).height();
  // Steps whole seconds until the card grows by more than a pixel, with 40 as the limit. The test
  // doesn't depend on the exact second at which the work's new status is fetched.
  for (int i = 0; i < 40 && grid->itemRect(0).height() <= before + 1; ++i) seconds(1);
  ASSERT_GT(grid->itemRect(0).height(), before + 1) << "the done card is taller";
  advance(200, 20);
  // A card changing height must also reach the list around the grid; with a stale height the
  // scroll range would no longer match the cards.
  EXPECT_EQ(page->list()->contentHeight(), grid->heightForWidth(grid->width())) << "the list measured the grid again";
  // Geometry is compared for the built cards, as those have a widget to ask. At least two are
  // needed for the overlap check to mean anything.
  const QList<int> built = grid->builtIndexes();
  ASSERT_GE(built.size(), 2);
  for (int i : built) {
    const QRect card = grid->itemWidget(i)->geometry();
    EXPECT_LE(std::abs(card.height() - grid->itemRect(i).height()), 1) << "card " << i << " as tall as its place";
    for (int j : built) {
      if (j == i) continue;
      EXPECT_FALSE(card.intersects(grid->itemWidget(j)->geometry())) << "card " << i << " covers card " << j;
    }
  }
  // The card under the grown one, in its column, starts below its date line.
  for (int j = 1; j < grid->itemCount(); ++j) {
    // Walking up by index, the first card found in card 0's column is the one right under it, so
    // the loop stops there.
    if (grid->itemColumn(j) != grid->itemColumn(0)) continue;
    EXPECT_GE(grid->itemRect(j).top(), grid->itemRect(0).bottom()) << "card " << j;
    break;
  }
}

// Both rows open the work at index 1, which is v2. The order matters: the plain back reloads the
// scripted three works, so v2 is still there for the delete row to remove.
TEST_F(VideoListTest, DeleteDropsTheCardAndAPlainBackReloads) {
  script("/tweet/works", {worksPage({videoWork("v1", "3"), videoWork("v2", "3"), videoWork("v3", "3")})});
  script("/tweet/worksInfo", {infoReply(videoWork("v2", "3"))});
  AiVideoListPage* page = openList();
  ASSERT_TRUE(page);
  struct Row {
    const char* name;
    QVariant result;
    QStringList left;
    size_t reloads;
  };
  const Row rows[] = {
      {"back without a result: page 1 again", QVariant(), {"v1", "v2", "v3"}, 1},
      {"delete: the card goes, no request", QVariant(QStringLiteral("delete")), {"v1", "v3"}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    page->openDetail(page->logic()->state.items.at(1));
    advance(300, 20);
    ASSERT_TRUE(dynamic_cast<AiVideoDetailPage*>(router->top().widget));
    // Counted while the detail page is open, so the difference afterwards comes from the way back
    // alone.
    const size_t lists = requests("/tweet/works");
    router->back(row.result);
    advance(300, 20);
    if (row.reloads) { ASSERT_TRUE(waitAnswered("/tweet/works", lists + row.reloads)); }
    settle();
    // The remaining ids and the grid are compared for the row that carries a result; the plain
    // back is judged by its request count.
    if (row.result.isValid()) {
      QStringList ids;
      for (const VideoWorksInfo& w : page->logic()->state.items) ids << w.works_id;
      EXPECT_EQ(ids, row.left);
      EXPECT_EQ(page->grid()->itemCount(), row.left.size());
    }
    // For the delete row this shows that the card left locally: the time stepped and settled above
    // would have let a reload show up in the count.
    EXPECT_EQ(requests("/tweet/works"), lists + row.reloads);
  }
  // One request from opening the list and one from the plain back, both for page 1.
  EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 1}));
}

// The list is embedded in a mine page that the test owns, not opened by route, so it must load by
// itself and also answer the tab event.
TEST_F(VideoListTest, TheMinePagesFirstSubTab) {
  script("/tweet/works", {worksPage({videoWork("v1", "3"), videoWork("v2", "3")})});
  makeRouter();
  auto mine = std::make_unique<MinePage>(0);
  mine->resize(1000, 800);
  mine->show();
  auto* list = dynamic_cast<AiVideoListPage*>(mine->subTabBody(0));
  ASSERT_TRUE(list);
  EXPECT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    return list->grid()->itemCount() == 2;
  }, 5000));
  appEventBus().fire(MineWorksTabEvent{MineWorksTab::videos});
  // The first load was request 1, so the reload is the second.
  ASSERT_TRUE(waitAnswered("/tweet/works", 2)) << "the video tab's event reloads";
  settle();
  mine.reset();
}

TEST(VideoCard, SizesAndLayersByStatus) {
  // The scale is global and other tests change it through makeRouter, so this test, which has no
  // fixture, sets its own.
  Units::setScale(1);
  struct Row {
    const char* name;
    const char* status;
    const char* cover;
    const char* w;
    const char* h;
    double ratio;
    VideoWorkCard::Layers layers;
  };
  // The ratio is height over width, so 360 by 640 at width 200 gives about 355.6. When either side
  // is missing, zero or not a number, 1.56 applies and gives 312. Among the layer flags, the first
  // needs both a done status and a cover, the second a done status; the third is on for each
  // status that isn't done, the fourth for queued and running, the fifth for failed and refused.
  const Row rows[] = {
      {"done with a cover", "2", "https://c/x.png", "360", "640", 640 / 360.0, {true, true, false, false, false}},
      {"done without a cover", "2", "", "", "", 1.56, {false, true, false, false, false}},
      {"queued", "0", "https://c/x.png", "0", "640", 1.56, {false, false, true, true, false}},
      {"running", "1", "", "abc", "9", 1.56, {false, false, true, true, false}},
      {"failed", "3", "", "640", "360", 360 / 640.0, {false, false, true, false, true}},
      {"refused", "4", "", "", "", 1.56, {false, false, true, false, true}},
      {"unknown status: the panel only", "7", "", "", "", 1.56, {false, false, true, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VideoWorksInfo w;
    w.status = QString::fromLatin1(row.status);
    w.video_cover_url = QString::fromLatin1(row.cover);
    w.video_width = QString::fromLatin1(row.w);
    w.video_height = QString::fromLatin1(row.h);
    EXPECT_NEAR(VideoWorkCard::pictureHeight(w, 200), 200 * row.ratio, 0.01);
    EXPECT_EQ(VideoWorkCard::layersFor(w), row.layers);
  }
  EXPECT_EQ(VideoWorkCard::captionUnits("xingtu_task"), 40);
  EXPECT_EQ(VideoWorkCard::captionUnits("list"), 50);
  VideoWorksInfo failed;
  failed.status = "3";
  EXPECT_EQ(VideoWorkCard::failureText(failed), tr_("aivideo_create_fail_desc"));
  VideoWorksInfo refused;
  refused.status = "4";
  EXPECT_EQ(VideoWorkCard::failureText(refused), tr_("aivideo_create_fail_violations"));
  // Until now the status alone chose the text; a filled status_desc takes its place.
  refused.status_desc = "画面含有敏感内容";
  EXPECT_EQ(VideoWorkCard::failureText(refused), refused.status_desc) << "the back end's own text first";
}

// Draws four cards side by side and reads pixels from the grab. Each is 200 wide and they start at
// 0, 220, 440 and 660, so x = 10 falls in the running card, 250 in the done one and 450 in the
// failed one.
TEST_F(VideoListTest, CardProbes) {
  makeRouter();
  QJsonObject running = videoWork("v1", "1", "125");
  QJsonObject done = videoWork("v2", "2");
  done.insert("video_cover_url", base() + "static/works/work_0.jpg");
  done.insert("video_width", "360");
  done.insert("video_height", "640");
  QJsonObject failed = videoWork("v3", "3");
  failed.insert("status_desc", "人脸检测失败");
  QJsonObject refused = videoWork("v4", "4");
  QWidget host;
  host.resize(920, 600);
  auto* a = new VideoWorkCard(VideoWorksInfo::fromJson(running), 200, "list", {}, {}, &host);
  auto* b = new VideoWorkCard(VideoWorksInfo::fromJson(done), 200, "list", {}, {}, &host);
  auto* c = new VideoWorkCard(VideoWorksInfo::fromJson(failed), 200, "list", {}, {}, &host);
  a->move(0, 0);
  b->move(220, 0);
  c->move(440, 0);
  auto* d = new VideoWorkCard(VideoWorksInfo::fromJson(refused), 200, "list", {}, {}, &host);
  d->move(660, 0);
  host.show();
  // The cover loads asynchronously; a grab taken earlier would miss it and the colour probes below
  // would read something else.
  ASSERT_TRUE(pumpUntil([&] { return b->coverView() && b->coverView()->state() == PictureState::loaded; }));
  const QImage shot = host.grab().toImage();
  grabTo(&host, "cards");
  // The panel behind the running and failed faces; the flat blue cover; the badge's dark disc.
  const QColor panel = pickThemeColor(colorVideoCardFill);
  EXPECT_EQ(shot.pixelColor(10, 150).rgb(), panel.rgb());
  EXPECT_EQ(shot.pixelColor(450, 150).rgb(), panel.rgb());
  const QColor cover = shot.pixelColor(220 + 30, 250);
  // The cover is a JPEG scaled to the card, so its colour is matched within 24 levels instead of
  // exactly.
  EXPECT_NEAR(cover.blue(), 0xFF, 24);
  EXPECT_NEAR(cover.red(), 0x1E, 24);
  // The badge's geometry is relative to its card, so the card's position is added to get
  // coordinates in the grab.
  const QRect badge = b->playBadge()->geometry().translated(b->pos());
  EXPECT_LT(shot.pixelColor(badge.left() + 4, badge.center().y()).blue(), cover.blue()) << "the badge darkens the cover";
  EXPECT_TRUE(b->playBadge()->isVisible());
  // The failed and the refused card draw the failure picture and text over their panels.
  const auto drawnOverPanel = [&](const VideoWorkCard* card) {
    // Counts the pixels in the picture area that differ from the panel colour, leaving out 20
    // pixels at either side so that the card's edges don't count as drawn content.
    const QRect box = card->pictureRect().toRect().translated(card->pos());
    int drawn = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left() + 20; x < box.right() - 20; ++x)
        if (shot.pixelColor(x, y).rgb() != panel.rgb()) ++drawn;
    return drawn;
  };
  EXPECT_GT(drawnOverPanel(c), 500);
  EXPECT_GT(drawnOverPanel(d), 500) << "a refused work is no blank card";
}

// Each text goes through both functions: what doesn't parse must also format to an empty string.
// 2026-02-30 has the right shape but is no real day, and it is refused instead of rolling over
// into March.
TEST(VideoDates, TryParseDate) {
  struct Row {
    const char* text;
    bool ok;
    const char* ymd;
  };
  const Row rows[] = {
      {"2026-12-17", true, "2026-12-17"},
      {"2026-12-17 09:30", true, "2026-12-17"},
      {"2026-12-17T09:30:15.250Z", true, "2026-12-17"},
      {"2026-12-17T23:59:59+08:00", true, "2026-12-17"},
      {"2026-02-30", false, ""},
      {"17/12/2026", false, ""},
      {"tomorrow", false, ""},
      {"", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(tryParseDate(QString::fromLatin1(row.text)).has_value(), row.ok);
    EXPECT_EQ(formatDateYmd(QString::fromLatin1(row.text)), QString::fromLatin1(row.ymd));
  }
  // The rows compare the day alone, so this checks that the time of day survives parsing too.
  const std::optional<QDateTime> t = tryParseDate("2026-12-17 09:30:15");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->time(), QTime(9, 30, 15));
}

// Labels are filled from brand and then payment text when the task has none of its own. The expiry
// is cut to its date, and text that is no date becomes empty.
TEST(VideoXingtu, Normalisation) {
  struct Row {
    const char* name;
    QJsonObject json;
    QStringList labels;
    const char* start;
  };
  const Row rows[] = {
      {"labels from brand and payment", {{"brand", "B"}, {"pay_type_text", "P"}}, {"B", "P"}, ""},
      {"brand alone", {{"brand", "B"}}, {"B"}, ""},
      {"its own labels stay", {{"brand", "B"}, {"labels", QJsonArray{"L"}}}, {"L"}, ""},
      {"a date with a time", {{"expiration_time", "2026-12-01 08:00:00"}}, {}, "2026-12-01"},
      {"a non-date", {{"expiration_time", "soon"}}, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XingtuTask t = XingtuTask::fromJson(row.json);
    normalizeXingtuTask(t);
    EXPECT_EQ(t.labels, row.labels);
    EXPECT_EQ(t.expiration_time, QString::fromLatin1(row.start));
  }
  // A missing status falls back to "1", whereas a value of the wrong JSON type throws instead of
  // being converted. That holds for the list itself and for the entries inside it.
  EXPECT_EQ(XingtuTask::fromJson({}).xiaoshuo_status, "1");
  EXPECT_THROW(XingtuTask::fromJson({{"xiaoshuo_id", 4}}), JsonTypeError) << "a numeric id";
  EXPECT_THROW(XingtuTask::fromJson({{"labels", "a"}}), JsonTypeError) << "labels not a list";
  EXPECT_THROW(XingtuTask::fromJson({{"labels", QJsonArray{1}}}), JsonTypeError);
  EXPECT_EQ(XingtuTask::fromJson({{"labels", QJsonArray{"x"}}}).toJson().value("labels").toArray(), QJsonArray{"x"});
}

}  // namespace
