#include <gtest/gtest.h>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/widgets/lists_support.h"

namespace {

TEST(VisibleFractionTest, ShareOfTheWidgetInsideItsAncestors) {
  struct Row {
    const char* name;
    QRect child;  // in a 100 x 100 parent, itself in a 200 x 200 window at (50, 50)
    double expected;
  };
  const Row rows[] = {
      {"inside", {10, 10, 50, 50}, 1.0},
      {"half out to the right", {75, 0, 50, 100}, 0.5},
      {"a corner out", {-25, -25, 100, 100}, 0.5625},
      {"out below", {0, 120, 50, 50}, 0.0},
      {"touching the edge", {100, 0, 50, 50}, 0.0},
  };
  QWidget window;
  window.resize(200, 200);
  auto* parent = new QWidget(&window);
  parent->setGeometry(50, 50, 100, 100);
  auto* child = new QWidget(parent);
  window.show();
  for (const Row& row : rows) {
    child->setGeometry(row.child);
    EXPECT_DOUBLE_EQ(VisibilityDetector::visibleFractionOf(child), row.expected) << row.name;
  }
  // The parent itself cut by the window.
  parent->move(150, 50);
  child->setGeometry(0, 0, 100, 100);
  EXPECT_DOUBLE_EQ(VisibilityDetector::visibleFractionOf(child), 0.5) << "cut by the window";
  parent->hide();
  EXPECT_EQ(VisibilityDetector::visibleFractionOf(child), 0.0) << "a hidden ancestor";
}

// A 200-high card at 400 in a 600-high list of 2000.
class VisibilityDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(400, 600);
    list = new RefreshList(&window);
    list->setGeometry(0, 0, 400, 600);
    auto* content = new lists::Block(2000);
    card = new QWidget(content);
    card->setGeometry(0, 400, 400, 200);
    list->setContent(content);
    new VisibilityDetector(card, [this](double f) { reports.push_back(f); });
    window.show();
    QCoreApplication::sendPostedEvents();
  }
  void frame() { lists::frames(clock, 1); }

  FakeClock clock;
  QWidget window;
  RefreshList* list = nullptr;
  QWidget* card = nullptr;
  std::vector<double> reports;
};

TEST_F(VisibilityDetectorTest, ReportsWholePartAndNone) {
  EXPECT_TRUE(reports.empty()) << "reports come after the frame";
  frame();
  EXPECT_EQ(reports, std::vector<double>{1.0});

  list->jumpTo(500);  // half of it above the top
  frame();
  EXPECT_EQ(reports.back(), 0.5);
  list->jumpTo(700);
  frame();
  EXPECT_EQ(reports.back(), 0.0);
  EXPECT_EQ(reports.size(), 3u);
  list->jumpTo(750);
  frame();
  EXPECT_EQ(reports.size(), 3u) << "still none: no report";
}

TEST_F(VisibilityDetectorTest, OneLookPerFrame) {
  frame();
  reports.clear();
  for (int y = 310; y <= 450; y += 10) list->jumpTo(y);
  EXPECT_TRUE(reports.empty());
  frame();
  EXPECT_EQ(reports, std::vector<double>{0.75}) << "the last position of the frame";
}

TEST_F(VisibilityDetectorTest, HiddenPageAndReparenting) {
  frame();
  list->hide();
  frame();
  EXPECT_EQ(reports.back(), 0.0);
  list->show();
  frame();
  EXPECT_EQ(reports.back(), 1.0);

  // Moved into another container: its new ancestors are watched.
  auto* other = new QWidget(&window);
  other->setGeometry(0, 0, 400, 100);
  other->show();
  card->setParent(other);
  card->setGeometry(0, 50, 400, 200);
  card->show();
  frame();
  EXPECT_EQ(reports.back(), 0.25);
  other->move(0, 650);  // below the window
  frame();
  EXPECT_EQ(reports.back(), 0.0);
}

// Cards added to a strip that scrolls sideways: the strip's content is laid out twice (its row,
// then the scroll area fits the content to it). A frame between the two sees the row squeezed
// into the view; the look waits for the layout, so only the cards in view are built.
TEST(BuildWhenSeenTest, AFrameBetweenTwoLayoutPassesBuildsOnlyTheCardsInView) {
  FakeClock clock;
  QWidget window;
  window.resize(300, 200);
  auto* strip = new QScrollArea(&window);
  strip->setGeometry(0, 0, 300, 120);
  strip->setWidgetResizable(true);
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  strip->setWidget(row);
  window.show();
  lists::posted();
  lists::frames(clock, 1);

  int built = 0;
  for (int i = 0; i < 10; ++i) {
    auto* card = new QWidget;
    card->setFixedSize(100, 80);
    layout->insertWidget(i, card);
    buildWhenSeen(card, [&built] { ++built; });
  }
  QCoreApplication::sendPostedEvents();  // the cards shown and the row laid out, not yet the strip
  clock.advance(Clock::kFrameMs);
  EXPECT_EQ(built, 3) << "the cards in the 300 wide view, not the row squeezed into it";
  lists::frames(clock, 2);
  EXPECT_EQ(built, 3);
  EXPECT_EQ(row->width(), 1000);
}

}  // namespace
