#include <gtest/gtest.h>

#include <QtCore/QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/widgets/lists_support.h"

namespace {

TEST(MasonryPlacementTest, EachItemGoesIntoTheShortestColumn) {
  struct Row {
    const char* name;
    std::vector<double> heights;
    int columns;
    double gap;
    std::vector<int> expectedColumns;
    std::vector<double> expectedTops;
  };
  const Row rows[] = {
      {"equal heights fill left to right", {100, 100, 100, 100}, 2, 10, {0, 1, 0, 1}, {0, 0, 110, 110}},
      {"a short column takes the next items", {100, 50, 30, 40}, 2, 0, {0, 1, 1, 1}, {0, 0, 50, 80}},
      {"ties go to the leftmost", {50, 50, 50, 20}, 3, 5, {0, 1, 2, 0}, {0, 0, 0, 55}},
      {"a tall first item", {300, 10, 10, 10, 10}, 3, 4, {0, 1, 2, 1, 2}, {0, 0, 0, 14, 14}},
      {"the gap counts for the shortest", {100, 95, 10}, 2, 10, {0, 1, 1}, {0, 0, 105}},
      {"one column stacks", {10, 20, 30}, 1, 2, {0, 0, 0}, {0, 12, 34}},
      {"no items", {}, 2, 10, {}, {}},
  };
  for (const Row& row : rows) {
    const auto placed = MasonryGrid::place(row.heights, row.columns, row.gap);
    ASSERT_EQ(placed.size(), row.expectedColumns.size()) << row.name;
    for (size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i].column, row.expectedColumns[i]) << row.name << ", item " << i;
      EXPECT_DOUBLE_EQ(placed[i].top, row.expectedTops[i]) << row.name << ", item " << i;
      EXPECT_DOUBLE_EQ(placed[i].height, row.heights[i]) << row.name << ", item " << i;
    }
  }
}

// The template grid's numbers: 30 free at the sides, 12 above, 60 below, 22 between columns
// and 20 between rows.
class MasonryGridTest : public ::testing::Test {
 protected:
  MasonryGridTest() {
    grid.setColumns(2);
    grid.setSpacing(22, 20);
    grid.setPadding(QMarginsF(30, 12, 30, 60));
    grid.setItemHeight([this](int i, double w) { return w * aspects[size_t(i) % aspects.size()]; });
    grid.setItemBuilder([this](int, QWidget* reused) { return reused ? reused : new QWidget(); });
    grid.resize(750, 100);
  }
  std::vector<double> aspects{1.5, 1.0, 0.5, 1.25, 0.75};
  MasonryGrid grid;
};

TEST_F(MasonryGridTest, ColumnsShareTheWidthInsideThePadding) {
  grid.setItemCount(5);
  const double w = (750 - 30 - 30 - 22) / 2.0;
  EXPECT_DOUBLE_EQ(grid.columnWidth(), w);
  EXPECT_EQ(grid.itemRect(0), QRectF(30, 12, w, w * 1.5));
  EXPECT_EQ(grid.itemRect(1), QRectF(30 + w + 22, 12, w, w));
  EXPECT_EQ(grid.itemRect(2), QRectF(30 + w + 22, 12 + w + 20, w, w * 0.5)) << "right is shorter";
  EXPECT_EQ(grid.itemColumn(3), 0) << "1.5 w on the left against 1.5 w + 20 on the right";
  const double bottom = std::max(grid.itemRect(3).bottom(), grid.itemRect(4).bottom());
  EXPECT_EQ(grid.heightForWidth(750), int(std::ceil(bottom + 60)));

  grid.setColumns(5);
  EXPECT_DOUBLE_EQ(grid.columnWidth(), (750 - 60 - 4 * 22) / 5.0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(grid.itemColumn(i), i) << "one per column first";
}

// One item with an extreme height changes its own place only: the others stay in reach.
TEST_F(MasonryGridTest, ExtremeHeightsAreSquareOrCapped) {
  aspects = {1.0, std::nan(""), std::numeric_limits<double>::infinity(), -3, 1e300, 0};
  grid.setItemCount(6);
  const double w = grid.columnWidth();
  const double expected[] = {w, w, w, w, w * MasonryGrid::kMaxItemAspect, w};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(grid.itemRect(i).height(), expected[i]) << "item " << i;
    EXPECT_TRUE(std::isfinite(grid.itemRect(i).top())) << "item " << i;
  }
  EXPECT_LT(grid.heightForWidth(750), 12 * w);
}

TEST_F(MasonryGridTest, AppendedItemsContinueTheColumnsAsAFullPlacementWould) {
  grid.setItemCount(7);
  grid.appendItems(9);
  std::vector<QRectF> appended;
  for (int i = 0; i < 16; ++i) appended.push_back(grid.itemRect(i));
  grid.setItemCount(16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grid.itemRect(i), appended[size_t(i)]) << "item " << i;
}

// A two-column grid (gaps of 10) in a 400 x 600 list of `window`.
MasonryGrid* gridInList(QWidget& window, RefreshList*& list) {
  window.resize(400, 600);
  list = new RefreshList(&window);
  list->setGeometry(0, 0, 400, 600);
  auto* grid = new MasonryGrid();
  grid->setColumns(2);
  grid->setSpacing(10, 10);
  return grid;
}

// A thousand items in a 400 x 600 list: only those near the view exist as widgets.
TEST(MasonryVisibleItemsTest, OnlyItemsNearTheViewAreBuiltAndWidgetsAreReused) {
  FakeClock clock;
  QWidget window;
  RefreshList* list = nullptr;
  MasonryGrid* grid = gridInList(window, list);
  grid->setCacheExtent(100);
  grid->setItemHeight([](int i, double w) { return w * (0.8 + (i * 37 % 11) / 10.0); });
  int made = 0;
  grid->setItemBuilder([&made](int i, QWidget* reused) {
    QWidget* w = reused ? reused : (++made, new QWidget());
    w->setProperty("item", i);
    return w;
  });
  grid->setItemCount(1000);
  list->setContent(grid);
  window.show();
  QCoreApplication::sendPostedEvents();
  ASSERT_GT(list->contentHeight(), 100000);

  auto check = [&](const char* where) {
    const double top = list->scrollOffset() - 100, bottom = list->scrollOffset() + 600 + 100;
    QSet<int> built;
    for (int i : grid->builtIndexes()) {
      built.insert(i);
      const QRectF r = grid->itemRect(i);
      EXPECT_TRUE(r.bottom() >= top && r.top() <= bottom) << where << ": item " << i << " is far away";
      EXPECT_EQ(grid->itemWidget(i)->property("item").toInt(), i) << where << ": filled for its item";
      const QRect g = grid->itemWidget(i)->geometry();
      EXPECT_LE(std::abs(g.top() - r.top()), 1) << where << ": item " << i;
      EXPECT_LE(std::abs(g.left() - r.left()), 1) << where << ": item " << i;
      EXPECT_LE(std::abs(g.height() - r.height()), 1) << where << ": item " << i;
    }
    for (int i = 0; i < grid->itemCount(); ++i) {
      const QRectF r = grid->itemRect(i);
      if (r.bottom() >= top + 1 && r.top() <= bottom - 1) {
        EXPECT_TRUE(built.contains(i)) << where << ": item " << i << " in view is missing";
      }
    }
    // Recycled widgets stand among the grid's children (the order a screen reader walks and
    // finders see) in the item order, as freshly built ones do.
    std::vector<int> order;
    for (const QWidget* w : grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisibleTo(grid)) order.push_back(w->property("item").toInt());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << where << ": children out of the item order";
    return built.size();
  };
  const auto atTop = check("top");
  EXPECT_LT(atTop, 20);
  for (double y = 0; y < 60000; y += 173) list->jumpTo(y);
  check("middle");
  list->jumpTo(list->maxScrollOffset());
  check("end");
  EXPECT_LT(made, 40) << "widgets are recycled, not made anew";
  EXPECT_LT(grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 40);
}

// A card that grows (its work finished) asks for a new geometry: the grid places its column
// again, and the list scrolls along so what the user looks at stays where it was.
TEST(MasonryGrowingItemTest, ACardThatGrowsMovesTheCardsUnderItNotTheView) {
  FakeClock clock;
  QWidget window;
  RefreshList* list = nullptr;
  MasonryGrid* grid = gridInList(window, list);
  std::vector<double> heights(40, 150);
  grid->setItemHeight([&heights](int i, double) { return heights[size_t(i)]; });
  grid->setItemBuilder([](int, QWidget* reused) { return reused ? reused : new lists::Block(150); });
  grid->setItemCount(int(heights.size()));
  grid->onShifted([list](double shift) { list->followContent(shift); });
  list->setContent(grid);
  window.show();
  lists::posted();
  const double before = list->contentHeight();

  // No two items of a column overlap, and each item's widget is where its rectangle says.
  auto checkClear = [&](const char* where) {
    for (int i : grid->builtIndexes()) {
      const QRect g = grid->itemWidget(i)->geometry();
      EXPECT_EQ(g.height(), int(std::lround(heights[size_t(i)]))) << where << ": item " << i;
      for (int j : grid->builtIndexes())
        if (j != i) EXPECT_FALSE(g.intersects(grid->itemWidget(j)->geometry())) << where << ": " << i << " and " << j;
    }
  };

  // In view: item 0 grows; the items under it move down, the view stays.
  heights[0] = 400;
  static_cast<lists::Block*>(grid->itemWidget(0))->setBlockHeight(400);
  lists::posted();
  EXPECT_EQ(list->scrollOffset(), 0);
  EXPECT_EQ(list->contentHeight(), grid->heightForWidth(grid->width())) << "the list measured the grid again";
  EXPECT_GT(list->contentHeight(), before);
  int next = 1;  // the card under it in its column
  while (next < grid->itemCount() && grid->itemColumn(next) != grid->itemColumn(0)) ++next;
  ASSERT_LT(next, grid->itemCount());
  EXPECT_GE(grid->itemRect(next).top(), grid->itemRect(0).bottom() + 10 - 0.5) << "the next card is clear";
  checkClear("in view");

  // Above the view: the first card in view keeps its place on screen.
  list->jumpTo(1500);
  lists::posted();
  int anchor = -1;
  for (int i : grid->builtIndexes()) {
    const double top = grid->itemRect(i).top();
    if (top >= list->scrollOffset() && (anchor < 0 || top < grid->itemRect(anchor).top())) anchor = i;
  }
  ASSERT_GE(anchor, 0);
  const int shownAt = grid->itemWidget(anchor)->mapTo(list, QPoint()).y();
  int grower = -1;  // an item above it in its column
  for (int i = 0; i < anchor && grower < 0; ++i)
    if (grid->itemColumn(i) == grid->itemColumn(anchor) && grid->itemRect(i).bottom() < list->scrollOffset()) grower = i;
  ASSERT_GE(grower, 0);
  heights[size_t(grower)] = 380;
  if (QWidget* w = grid->itemWidget(grower)) static_cast<lists::Block*>(w)->setBlockHeight(380);
  else grid->heightsChanged();  // out of view: its list tells the grid
  lists::posted();
  EXPECT_EQ(grid->itemWidget(anchor)->mapTo(list, QPoint()).y(), shownAt) << "what the user looks at stays put";
  checkClear("above the view");
}


// No two built items overlap, and each item's widget is where its rectangle says.
::testing::AssertionResult placedClear(const MasonryGrid* grid) {
  for (int i : grid->builtIndexes()) {
    const QRect g = grid->itemWidget(i)->geometry();
    const QRectF r = grid->itemRect(i);
    if (std::abs(g.top() - r.top()) > 1 || std::abs(g.height() - r.height()) > 1 || std::abs(g.width() - r.width()) > 1)
      return ::testing::AssertionFailure() << "item " << i << " is not where the grid placed it";
    for (int j : grid->builtIndexes())
      if (j != i && g.intersects(grid->itemWidget(j)->geometry()))
        return ::testing::AssertionFailure() << "items " << i << " and " << j << " overlap";
  }
  return ::testing::AssertionSuccess();
}

// The first item that starts inside the list's view.
int firstInView(const MasonryGrid* grid, const RefreshList* list) {
  int anchor = -1;
  for (int i : grid->builtIndexes()) {
    const double top = grid->itemRect(i).top();
    if (top >= list->scrollOffset() && (anchor < 0 || top < grid->itemRect(anchor).top())) anchor = i;
  }
  return anchor;
}

// A window maximised and restored: the cards are filled again for their new column width (a
// card sizes its picture by the width it was built for), and the card the user looked at
// stays where it was on screen.
TEST(MasonryWidthTest, ANewWidthFillsTheCardsForItAndKeepsWhatTheUserLooksAt) {
  FakeClock clock;
  QWidget window;
  RefreshList* list = nullptr;
  MasonryGrid* grid = gridInList(window, list);
  grid->setItemHeight([](int i, double w) { return w * (0.8 + (i * 37 % 11) / 10.0) + 40; });
  grid->setItemBuilder([grid](int i, QWidget* reused) {
    QWidget* w = reused ? reused : new QWidget();
    w->setProperty("item", i);
    w->setProperty("filledWidth", grid->columnWidth());
    return w;
  });
  grid->setItemCount(300);
  list->setContent(grid);
  window.show();
  lists::posted();
  auto resizeTo = [&](int width, int columns = 2) {
    window.resize(width, 600);
    list->resize(width, 600);
    grid->setColumns(columns);  // the wide layout's
    lists::posted();
    EXPECT_EQ(grid->width(), width);
    for (int i : grid->builtIndexes()) {
      QWidget* w = grid->itemWidget(i);
      EXPECT_EQ(w->property("item").toInt(), i);
      EXPECT_NEAR(w->property("filledWidth").toDouble(), grid->columnWidth(), 0.01)
          << "at " << width << ": item " << i << " keeps the width it was built for";
    }
    EXPECT_TRUE(placedClear(grid)) << "at " << width;
  };
  // At the top the same cards stay in view.
  resizeTo(900);
  resizeTo(400);
  EXPECT_EQ(list->scrollOffset(), 0);

  list->jumpTo(4000);
  lists::posted();
  const std::pair<int, int> steps[] = {{900, 2}, {320, 2}, {400, 2}, {1200, 2}, {1200, 4}, {1000, 3}};
  for (auto [width, columns] : steps) {
    const int anchor = firstInView(grid, list);
    ASSERT_GE(anchor, 0);
    const int shownAt = grid->itemWidget(anchor)->mapTo(list, QPoint()).y();
    resizeTo(width, columns);
    ASSERT_TRUE(grid->itemWidget(anchor)) << "at " << width << ": the card in view went";
    EXPECT_NEAR(grid->itemWidget(anchor)->mapTo(list, QPoint()).y(), shownAt, 1)
        << "at " << width << ": what the user looked at moved";
  }
}

// A card that grew while its page was covered (its work finished behind the work's own page)
// could ask nothing of its hidden grid: the grid places it again when it shows.
TEST(MasonryHiddenTest, AnItemThatGrewWhileTheGridWasHiddenIsPlacedWhenItShows) {
  FakeClock clock;
  QWidget window;
  window.resize(400, 600);
  auto* holder = new QWidget(&window);  // the route the grid's page sits in
  holder->setGeometry(0, 0, 400, 600);
  RefreshList* list = nullptr;
  MasonryGrid* grid = gridInList(*holder, list);
  std::vector<double> heights(30, 150);
  grid->setItemHeight([&heights](int i, double) { return heights[size_t(i)]; });
  grid->setItemBuilder([](int, QWidget* reused) { return reused ? reused : new lists::Block(150); });
  grid->setItemCount(int(heights.size()));
  list->setContent(grid);
  window.show();
  lists::posted();
  const double before = list->contentHeight();

  holder->hide();
  heights[0] = 420;
  auto* card = static_cast<lists::Block*>(grid->itemWidget(0));
  card->setBlockHeight(420);
  card->resize(card->width(), 420);  // as a card that renders itself does
  lists::posted();
  holder->show();
  lists::posted();
  EXPECT_TRUE(placedClear(grid));
  EXPECT_EQ(grid->itemWidget(0)->height(), 420);
  EXPECT_GT(list->contentHeight(), before) << "the list measured the grid again";
}

}  // namespace
