// The masonry grids laid out whatever happened while the user looked elsewhere, on a real X
// display against the local back end: a video work that finished while its page covered the
// mine page's list, the works grid maximised and restored, and the inspiration feed scrolled
// down while a card above the view grows and the window is maximised. Each grid's built cards
// must lie where the grid places them, drawn for that size, none over another, every caption
// clear and inked on the screen's own picture (kept in E2E_SHOT_DIR).

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtGui/QWindow>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/account/mine_page.h"
#include "app/features/generators/controllers/sora_members.h"
#include "app/features/generators/pages/ai_video_text_ai_video_page.h"
#include "app/features/generators/pages/sora_form_page.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/features/inspiration/inspire_home_logic.h"
#include "app/features/inspiration/inspire_home_page.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_list_page.h"
#include "app/features/works/video_work_card.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/state/sora_generator_state.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/net_image_view.h"
#include "tavrin/texture_registry.h"
#include "tests/backend/draw_studio.h"
#include "tests/backend/explore_studio.h"
#include "tests/support/studio_harness.h"
#include "video_player/video_player_plugin.h"

namespace works_layout_e2e {
namespace {

using namespace studio_e2e;
using localbackend::Reply;
using localbackend::Request;
using Clock = std::chrono::steady_clock;

constexpr int kLayoutMineTab = 4;
const QString kNewWork = QStringLiteral("g1");

// A card's caption (title and date rows) in its own coordinates, as it draws it; empty for a
// card without one.
using CaptionOf = std::function<QRect(const QWidget* card)>;

QRect videoCaption(const QWidget* w) {
  auto* card = dynamic_cast<const VideoWorkCard*>(w);
  if (!card) return {};
  const QSize drawn = card->sizeHint();
  const int top = int(std::ceil(card->pictureRect().bottom()));
  return QRect(0, top, card->width(), drawn.height() - top);
}

// The grid's built cards as the user must see them: each where the grid places it and drawn
// for that size, none over another, and each caption inside its card and under no other card.
::testing::AssertionResult laidOut(const MasonryGrid* grid, const CaptionOf& caption = {}) {
  const QList<int> built = grid->builtIndexes();
  if (built.isEmpty()) return ::testing::AssertionFailure() << "no card is built";
  auto near = [](double a, double b) { return std::abs(a - b) <= 1; };
  for (int i : built) {
    const QWidget* w = grid->itemWidget(i);
    const QRect g = w->geometry();
    const QRectF placed = grid->itemRect(i);
    if (!w->isVisible()) return ::testing::AssertionFailure() << "card " << i << " is hidden";
    if (!near(g.left(), placed.left()) || !near(g.top(), placed.top()) ||
        !near(g.left() + g.width(), placed.right()) || !near(g.top() + g.height(), placed.bottom()))
      return ::testing::AssertionFailure()
             << "card " << i << " lies at " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height()
             << ", the grid places it at " << placed.x() << "," << placed.y() << " " << placed.width() << "x"
             << placed.height();
    const QSize drawn = w->sizeHint();
    if (!near(drawn.width(), g.width()) || !near(drawn.height(), g.height()))
      return ::testing::AssertionFailure() << "card " << i << " is drawn for " << drawn.width() << "x"
                                           << drawn.height() << " in a " << g.width() << "x" << g.height()
                                           << " place";
  }
  for (int a : built)
    for (int b : built)
      if (a < b && grid->itemWidget(a)->geometry().intersects(grid->itemWidget(b)->geometry()))
        return ::testing::AssertionFailure() << "cards " << a << " and " << b << " overlap";
  if (!caption) return ::testing::AssertionSuccess();
  for (int i : built) {
    const QWidget* w = grid->itemWidget(i);
    const QRect band = caption(w);
    if (band.isEmpty()) return ::testing::AssertionFailure() << "card " << i << " has no caption";
    // A card may round its height a pixel up from its place.
    if (band.top() < 0 || band.top() + band.height() > w->height() + 1)
      return ::testing::AssertionFailure() << "card " << i << "'s caption is cut";
    const QRect inGrid = band.translated(w->pos());
    for (int j : built)
      if (j != i && grid->itemWidget(j)->geometry().intersects(inGrid))
        return ::testing::AssertionFailure() << "card " << i << "'s caption lies under card " << j;
  }
  return ::testing::AssertionSuccess();
}

// The item the user looks at, as the grid keeps it in place: the first whose top is in view.
int firstInView(const MasonryGrid* grid) {
  const double viewTop = std::max(0, -grid->y());
  int first = -1;
  for (int i = 0; i < grid->itemCount(); ++i) {
    const double top = grid->itemRect(i).top();
    if (top >= viewTop && (first < 0 || top < grid->itemRect(first).top())) first = i;
  }
  return first;
}

bool inView(const MasonryGrid* grid, const RefreshList* list, int index) {
  const QRectF r = grid->itemRect(index);
  const double viewTop = -grid->y();
  return r.top() >= viewTop - 1 && r.top() < viewTop + list->height();
}

class WorksLayoutE2e : public StudioHarness {
 protected:
  void installPages() override {
    installVideoDetailPage();
    installVideoListPage();
    installAiVideoTextAiVideoPage();
    installInspireHomePage();
  }
  void SetUp() override {
    StudioHarness::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The creation runs without the privacy sheet a first creation asks for.
    prefs().setBool(kAiPrivacyAgreedKey, true);
  }

  QString base() const { return QString::fromStdString(backend.baseUrl()); }

  AiVideoListPage* mineVideoList() const {
    auto* mine = nav() ? dynamic_cast<MinePage*>(nav()->tabBody(kLayoutMineTab)) : nullptr;
    if (!mine || mine->shownSubTab() != 0) return nullptr;
    return dynamic_cast<AiVideoListPage*>(mine->subTabBody(0));
  }

  // A done work of the video size `width` x `height`, with its title and date.
  QJsonObject doneWork(const QString& id, int width, int height, int cover) const {
    const QString w = base() + "static/works/";
    return QJsonObject{{"works_id", id},
                       {"status", "2"},
                       {"type", "sora_text2video"},
                       {"module_title", "文生视频"},
                       {"title", "文生视频"},
                       {"create_time", "2026-12-17 16:00"},
                       {"status_desc", ""},
                       {"waiting_time", ""},
                       {"video_url", w + "work_0.mp4"},
                       {"video_cover_url", w + QStringLiteral("work_%1.jpg").arg(cover)},
                       {"video_width", QString::number(width)},
                       {"video_height", QString::number(height)}};
  }

  // Eleven done works: the first five taller than a card of unknown size, so that the first
  // column is the shortest under the new work and the sixth work lies under it.
  QJsonArray doneWorks() const {
    static constexpr int kSides[][2] = {{360, 640}, {360, 720}, {360, 640}, {360, 720}, {360, 640}, {640, 360},
                                        {360, 480}, {480, 480}, {720, 540}, {640, 360}, {360, 480}};
    QJsonArray list;
    int n = 0;
    for (const auto& side : kSides) {
      list.append(doneWork(QStringLiteral("d%1").arg(n), side[0], side[1], n % 4));
      ++n;
    }
    return list;
  }

  // What the back end knows of the new work: submitted, first listed while it runs, answered
  // done by a poll from 2 s after that listing (the list's card counts those 2 s down).
  struct NewWorkState {
    std::mutex mutex;
    bool submitted = false;
    std::optional<Clock::time_point> listedAt;
    bool done = false;
  };

  // The video works list and polls; with `creation`, the text-to-video submission makes
  // kNewWork, which runs (2 s to wait, no size yet) until it turns done, taller (360 x 720).
  void serveWorks(bool creation) {
    auto state = std::make_shared<NewWorkState>();
    const QJsonArray done = doneWorks();
    const QJsonObject running{{"works_id", kNewWork},   {"status", "1"},
                              {"type", "sora_text2video"}, {"module_title", "文生视频"},
                              {"title", "文生视频"},     {"create_time", "2026-12-18 10:00"},
                              {"status_desc", ""},       {"waiting_time", "2"}};
    const QJsonObject finished = doneWork(kNewWork, 360, 720, 2);
    if (creation) {
      backend.on("/tweetSora/text2videoSubmit", [state](const Request&) {
        std::lock_guard lock(state->mutex);
        state->submitted = true;
        return Reply::ok(QJsonObject{{"works_id", kNewWork}});
      });
    }
    backend.on("/tweet/works", [=](const Request& r) {
      QJsonArray list;
      if (r.bodyObject().value("page").toString() == "1") {
        std::lock_guard lock(state->mutex);
        if (state->submitted) {
          if (!state->listedAt) state->listedAt = Clock::now();
          list.append(state->done ? finished : running);
        }
        for (const QJsonValue& w : done) list.append(w);
      }
      return Reply::ok(QJsonObject{{"list", list}});
    });
    backend.on("/tweet/worksInfo", [=](const Request& r) {
      const QString id = r.bodyObject().value("works_id").toString();
      if (id == kNewWork) {
        std::lock_guard lock(state->mutex);
        if (state->listedAt && Clock::now() - *state->listedAt >= std::chrono::seconds(2)) state->done = true;
        return Reply::ok(QJsonObject{{"info", state->done ? finished : running}});
      }
      for (const QJsonValue& w : done)
        if (w.toObject().value("works_id").toString() == id) return Reply::ok(QJsonObject{{"info", w}});
      return Reply::failure(12002, "作品不存在");
    });
  }

  // Maximised, or back at 1200 x 800; the root follows the window as the program's does.
  bool maximise(bool on) {
    if (on) {
      window->showMaximized();
    } else {
      // Openbox puts back the size it had; a resize of our own meanwhile loses the next maximise.
      window->showNormal();
    }
    // The window manager's word on the state too: a change asked before it came is lost.
    const bool done = waitUntil([&] {
      const bool maximised = window->windowHandle()->windowStates().testFlag(Qt::WindowMaximized);
      return on ? maximised && window->width() > 1200 : !maximised && window->size() == QSize(1200, 800);
    }, 15000);
    root->setGeometry(window->rect());
    return done;
  }

  // Each caption wholly inside the list's view carries ink in its title row and its date row.
  ::testing::AssertionResult captionsInked(const QImage& shot, const MasonryGrid* grid, const RefreshList* list) const {
    const QRect view = inWindow(list);
    int seen = 0;
    for (int i : grid->builtIndexes()) {
      const QWidget* w = grid->itemWidget(i);
      const QRect band = videoCaption(w).translated(w->mapTo(window.get(), QPoint(0, 0)));
      if (band.isEmpty() || !view.contains(band)) continue;
      ++seen;
      const QRect title(band.left(), band.top(), band.width(), band.height() / 2);
      const QRect date(band.left(), title.bottom() + 1, band.width(), band.height() - title.height());
      const int titleInk = inked(shot, title), dateInk = inked(shot, date);
      if (titleInk < 20 || dateInk < 20)
        return ::testing::AssertionFailure() << "card " << i << "'s caption is blank: title " << titleInk
                                             << " inked pixels, date " << dateInk;
    }
    if (seen == 0) return ::testing::AssertionFailure() << "no caption lies in the list's view";
    return ::testing::AssertionSuccess();
  }

  // For the screenshots: a card filled for a new width shows its cover a moment later.
  static bool coversLoaded(const MasonryGrid* grid) {
    for (int i : grid->builtIndexes()) {
      auto* card = dynamic_cast<VideoWorkCard*>(grid->itemWidget(i));
      if (card && card->coverView() && card->coverView()->state() != PictureState::loaded) return false;
    }
    return true;
  }

  // Every built card is as wide as the grid's columns.
  static ::testing::AssertionResult cardsFillColumns(const MasonryGrid* grid) {
    for (int i : grid->builtIndexes())
      if (std::abs(grid->itemWidget(i)->width() - grid->columnWidth()) > 1)
        return ::testing::AssertionFailure() << "card " << i << " is " << grid->itemWidget(i)->width()
                                             << " wide in columns of " << grid->columnWidth();
    return ::testing::AssertionSuccess();
  }
};

// A work made from the text-to-video form opens its page over the mine page's video list; the
// list's card of it finishes (and grows) there, unseen. Back on the list, the cards make room.
TEST_F(WorksLayoutE2e, AWorkThatFinishedUnderItsPageLeavesTheGridLaidOut) {
  tavrin::plugins::VideoPlayerPlugin player{tavrin::TextureRegistry::instance(),
                                            tavrin::plugins::VideoPlayerOptions{true}};
  serveWorks(true);
  startStudio();
  auto* form = openCreateCard<AiVideoTextAiVideoPage>(QStringLiteral("sora_text2video"));
  ASSERT_TRUE(form) << "the text-to-video card opens its form";
  SoraGeneratorState& s = form->formLogic()->form();
  ASSERT_TRUE(waitUntil([&] { return s.loaded && !s.selectedModel.get().model_id.isEmpty() && s.credits.credits > 0; }));
  waitForRoutesAtRest();
  bringIntoView(form->prompt()->box());
  click(form->prompt()->box());
  type(QStringLiteral("雨后的老街，一只猫走过石板路"));
  ASSERT_TRUE(waitUntil([&] { return s.submitEnabled.get(); }));
  waitForRoutesAtRest();
  click(form->createButton()->findChild<QPushButton*>());

  AiVideoDetailPage* detail = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    detail = topPage<AiVideoDetailPage>();
    return detail && detail->logic()->state.work.works_id == kNewWork;
  }, 15000)) << "the new work's page opens";
  AiVideoListPage* list = mineVideoList();
  ASSERT_TRUE(list) << "under it, the mine page's video list";
  // Done on the page, and done in the list's own card (its own countdown and poll).
  auto listCard = [&]() -> VideoWorkCard* {
    for (VideoWorkCard* c : findWidgets<VideoWorkCard>(list))
      if (c->logic() && c->work().works_id == kNewWork) return c;
    return nullptr;
  };
  auto listed = [&] {
    for (const VideoWorksInfo& w : list->logic()->state.items)
      if (w.works_id == kNewWork) return w.status;
    return QString();
  };
  ASSERT_TRUE(waitUntil([&] {
    VideoWorkCard* card = listCard();
    return detail->logic()->state.done && card && card->work().status == "2" && listed() == "2";
  }, 20000)) << "page done " << detail->logic()->state.done << ", listed status " << listed().toStdString();
  ASSERT_FALSE(list->grid()->isVisible()) << "the list lay hidden under the work's page";

  click(findWidget<AppBarBackButton>(detail));
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == "/nav"; }));
  waitForRoutesAtRest();
  MasonryGrid* grid = list->grid();
  waitUntil([&] { return bool(laidOut(grid, videoCaption)); }, 3000);
  EXPECT_TRUE(laidOut(grid, videoCaption));
  VideoWorkCard* card = listCard();
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->layers().cover) << "the list's card shows the finished work";
  const QImage shot = screenshot(QStringLiteral("works_layout_01_done_while_away"), [&](const QImage& img) {
    return coversLoaded(grid) && captionsInked(img, grid, list->list());
  });
  EXPECT_TRUE(captionsInked(shot, grid, list->list()));
}

// The mine page's video grid follows the window: maximised, and restored after a refresh built
// its cards for the wide columns, the cards take the new column width and are drawn for it.
TEST_F(WorksLayoutE2e, TheWorksGridFollowsTheWindowMaximisedAndRestored) {
  serveWorks(false);
  startStudio();
  // By its side item: the list loads once (a jump from elsewhere reloads it besides).
  click(root->frame()->sideItem(kLayoutMineTab));
  AiVideoListPage* list = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    list = mineVideoList();
    return list && list->grid()->itemCount() == int(doneWorks().size()) && !list->grid()->builtIndexes().isEmpty() &&
           !list->logic()->state.refresher->isLoading() && !list->logic()->state.refresher->isRefreshing();
  }, 15000)) << "the video works list";
  waitForRoutesAtRest();
  MasonryGrid* grid = list->grid();
  ASSERT_TRUE(laidOut(grid, videoCaption)) << "as the list opened";
  for (const bool maximised : {true, false}) {
    SCOPED_TRACE(maximised ? "maximised" : "restored");
    const double before = grid->columnWidth();
    ASSERT_TRUE(maximise(maximised)) << "the window manager resizes the window";
    ASSERT_TRUE(waitUntil([&] { return std::abs(grid->columnWidth() - before) > 1; })) << "the columns follow the window";
    waitUntil([&] { return laidOut(grid, videoCaption) && cardsFillColumns(grid); }, 3000);
    EXPECT_EQ(grid->width(), list->list()->width());
    EXPECT_TRUE(cardsFillColumns(grid));
    EXPECT_TRUE(laidOut(grid, videoCaption));
    const QImage shot = screenshot(maximised ? QStringLiteral("works_layout_02_maximised")
                                             : QStringLiteral("works_layout_03_restored"),
                                   [&](const QImage& img) { return coversLoaded(grid) && captionsInked(img, grid, list->list()); });
    EXPECT_TRUE(captionsInked(shot, grid, list->list()));
    if (maximised) {
      // Refreshed while maximised: the cards are built anew for the wide columns, and the
      // restore must fill them for the narrow ones again.
      const quint64 resets = list->logic()->state.resets;
      list->list()->requestRefresh();
      ASSERT_TRUE(waitUntil([&] {
        return list->logic()->state.resets > resets && list->list()->headerState() == RefreshHeaderState::idle &&
               std::abs(list->list()->scrollOffset()) < 0.5 && !grid->builtIndexes().isEmpty();
      }, 15000)) << "the refresh, and the list back at its top";
    }
  }
}

// The inspiration feed scrolled far down: a card above the view grows and the card the user
// looks at stays where it is on the screen; maximised, that card stays in view and every card
// is filled for its new width.
TEST_F(WorksLayoutE2e, TheFeedKeepsTheCardInViewWhenACardAboveGrowsAndWhenMaximised) {
  // Five pages of twelve pictures in a fixed order, each wider than tall (room to grow) and
  // no two of one size, so the columns never end level.
  const std::string url = backend.baseUrl();
  backend.on("/tweetExplore/explore", [url](const Request& r) {
    const QJsonObject body = r.bodyObject();
    const int page = body.value("page").toInt();
    QJsonArray list;
    if (body.value("category_id").toString() == "1")
      for (int k = std::max(0, page - 1) * 12; page >= 1 && k < page * 12 && k < 60; ++k) {
        const QString id = QStringLiteral("lay-%1").arg(k);
        const int height = 550 + (k * 53) % 400;
        QJsonObject item = localbackend::ExploreStudio::itemById(QStringLiteral("c1-%1").arg(k % 36), url).value();
        item.insert("explore_id", id);
        item.insert("media", "image");  // nothing plays under the pointer
        item.insert("video_url", "");
        item.insert("image_size", QStringLiteral("[1000,%1]").arg(height));
        item.insert("image_url", QString::fromStdString(url) + QStringLiteral("drawn/%1.png?w=500&h=%2").arg(id).arg(height / 2));
        item.insert("avg_color", QString::fromStdString(localbackend::DrawStudio::averageColor(id.toStdString())));
        list.append(item);
      }
    return Reply::ok(QJsonObject{{"explore", list}});
  });
  startStudio();
  InspireHomePage* home = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    home = findWidget<InspireHomePage>(window.get());
    return home && home->gridOf("1") && home->cardAt(0) && home->cardAt(0)->isVisible();
  }, 15000)) << "the home's first cards";
  MasonryGrid* grid = home->gridOf("1");
  RefreshList* list = home->listOf("1");
  // The list loads a page each time its end comes into view (scrolled there again once it
  // has measured the last page), until an empty one ends it.
  auto toTheEnd = [&] {
    list->jumpTo(list->maxScrollOffset());
    return false;
  };
  for (int count = grid->itemCount(); count < 60; count = grid->itemCount())
    ASSERT_TRUE(waitUntil([&] { return toTheEnd() || grid->itemCount() > count; }, 15000))
        << "a page after " << count << " items";
  ASSERT_TRUE(waitUntil([&] { return toTheEnd() || list->footerState() == LoadFooterState::noMore; }, 15000));
  // Far down, with room below for the growth to scroll along: the first card in view under
  // one above the view in its column.
  QList<int> byTop;
  for (int i = 0; i < grid->itemCount(); ++i) byTop << i;
  std::sort(byTop.begin(), byTop.end(), [&](int a, int b) { return grid->itemRect(a).top() > grid->itemRect(b).top(); });
  int looked = -1, above = -1;
  bool found = false;
  for (int i : byTop) {
    const double top = grid->itemRect(i).top();
    if (top - 2 > list->maxScrollOffset() - grid->columnWidth()) continue;
    list->jumpTo(top - 2);
    looked = firstInView(grid);
    above = -1;
    for (int j = 0; j < grid->itemCount(); ++j)
      if (grid->itemColumn(j) == grid->itemColumn(looked) && grid->itemRect(j).top() < grid->itemRect(looked).top() &&
          (above < 0 || grid->itemRect(j).top() > grid->itemRect(above).top()))
        above = j;
    found = above >= 0 && grid->itemRect(above).bottom() < -grid->y();
    if (found) break;
  }
  ASSERT_TRUE(found) << "no card in view lies under one above the view";
  ASSERT_GT(looked, 0) << "the first card in view is not the first card";
  ASSERT_TRUE(waitUntil([&] { return grid->itemWidget(looked) && grid->itemWidget(looked)->isVisible(); }));
  const QPoint seenAt = grid->itemWidget(looked)->mapTo(window.get(), QPoint(0, 0));
  const double topBefore = grid->itemRect(looked).top();

  // The card above grows to the tallest picture a card shows, and the grid is told as a list
  // tells it.
  const ExploreItemPtr grown = home->logic()->state.tabs.items.value("1").value(above);
  ASSERT_TRUE(grown);
  grown->image_size = QStringLiteral("[100,1000]");
  grid->heightsChanged();
  ASSERT_GT(std::abs(grid->itemRect(looked).top() - topBefore), 1) << "the growth moved the card in the grid";
  auto seenNow = [&] {
    QWidget* w = grid->itemWidget(looked);
    return w ? w->mapTo(window.get(), QPoint(0, 0)) : QPoint(-1000, -1000);
  };
  // Its height on the screen: the cards under the grown one may take other columns.
  waitUntil([&] { return std::abs(seenNow().y() - seenAt.y()) <= 1; }, 3000);
  EXPECT_LE(std::abs(seenNow().y() - seenAt.y()), 1) << "the card in view stays where it was on screen";
  EXPECT_TRUE(laidOut(grid));
  screenshot(QStringLiteral("works_layout_04_feed_grown"));

  // Each built card's picture at the card's width and the picture's ratio: none kept its old
  // size at the top of a taller card.
  auto picturesFill = [&]() -> ::testing::AssertionResult {
    for (int i : grid->builtIndexes()) {
      auto* card = dynamic_cast<InspireCard*>(grid->itemWidget(i));
      if (!card || !card->item()) return ::testing::AssertionFailure() << "item " << i << " has no card";
      const QRect picture = card->picture()->geometry();
      const double height = card->width() * inspireCardRatio(*card->item(), true, false);
      if (std::abs(card->cardWidth() - card->width()) > 1 || picture.width() != card->width() ||
          std::abs(picture.height() - height) > 1)
        return ::testing::AssertionFailure() << "card " << i << " is " << card->width() << "x" << card->height()
                                             << ", filled for " << card->cardWidth() << ", its picture "
                                             << picture.width() << "x" << picture.height() << " of " << height;
    }
    return ::testing::AssertionSuccess();
  };
  // Maximised with the feed scrolled: far down, where the card in view must not be lost, and
  // just past the first row, where the cards in view stay built and must be filled again.
  struct Scrolled {
    const char* shot;
    double offset;
  };
  const Scrolled positions[] = {{"works_layout_05_feed_maximised", list->scrollOffset()},
                                {"works_layout_06_feed_maximised_near", grid->itemRect(0).bottom() + 1}};
  for (const Scrolled& at : positions) {
    SCOPED_TRACE(at.shot);
    list->jumpTo(at.offset);
    looked = firstInView(grid);
    ASSERT_GT(looked, 0);
    ASSERT_TRUE(waitUntil([&] { return grid->itemWidget(looked) != nullptr; }));
    const double before = grid->columnWidth();
    ASSERT_TRUE(maximise(true)) << "the window manager maximises";
    ASSERT_TRUE(waitUntil([&] { return grid->columnWidth() > before + 1; })) << "the columns follow the window";
    waitUntil([&] { return inView(grid, list, looked) && picturesFill() && laidOut(grid); }, 3000);
    EXPECT_TRUE(inView(grid, list, looked)) << "card " << looked << " at " << grid->itemRect(looked).top()
                                            << ", the view from " << -grid->y() << " for " << list->height();
    EXPECT_TRUE(picturesFill());
    EXPECT_TRUE(laidOut(grid));
    screenshot(QString::fromLatin1(at.shot));
    ASSERT_TRUE(maximise(false)) << "the window manager restores";
    ASSERT_TRUE(waitUntil([&] { return std::abs(grid->columnWidth() - before) < 0.5; }));
  }
}

}  // namespace
}  // namespace works_layout_e2e
