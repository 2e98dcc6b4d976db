// The argument panel's option sheets: the grid's columns and rows, the ratio shapes, and
// what a tap or a close answers.

#include <QtTest/QTest>

#include "app/widgets/sheets/model_option_sheets.h"
#include "tests/paint_shared/sheet_fixture.h"

using namespace paint_shared_test;

namespace {

// Routes that are already leaving are skipped. One test opens two ratio sheets in a row, and the
// first may still be animating out when the second is looked up; without the check its pointer
// could be returned instead.
template <class T>
T* openOptionSheet() {
  for (const RouteInfo& r : router().stack())
    if (r.modal && !r.leaving && r.widget)
      if (auto* s = descendant<T>(r.widget)) return s;
  return nullptr;
}

}  // namespace

using OptionSheetTest = SheetTest;

// The columns used are the number of options, at most the number asked for and at least two: two
// options of three asked give 2, four give 3, and a single option still gets 2, leaving half the
// row empty.
TEST_F(OptionSheetTest, GridColumnsAndRows) {
  struct Case {
    const char* name;
    QStringList labels;
    int columns;
    int used;
    int lastRow;  // row of the last cell
  } cases[] = {
      {"two options, three asked", {"有声", "无声"}, 3, 2, 0},
      {"four options, three columns", {"5s", "10s", "15s", "20s"}, 3, 3, 1},
      {"one option", {"720P"}, 3, 2, 0},
  };
  for (const Case& c : cases) {
    ModelArgOptionSheet sheet(c.labels, "10s", c.columns);
    sheet.resize(600, sheet.heightForWidth(600));
    EXPECT_EQ(sheet.columns(), c.used) << c.name;
    const QRectF first = sheet.cellRect(0), last = sheet.cellRect(int(c.labels.size()) - 1);
    // The cells share what the gaps leave over. With three columns there are two gaps, so each
    // cell is a third of 600 less two times su(20).
    EXPECT_NEAR(first.width(), (600 - su(20) * (c.used - 1)) / c.used, 0.01) << c.name;
    EXPECT_NEAR(first.height(), su(172), 0.01) << c.name;
    // With four options in three columns the last index is 3, which is row 1, one cell height plus
    // one gap below the first.
    EXPECT_NEAR(last.top() - first.top(), c.lastRow * (su(172) + su(20)), 0.01) << c.name;
  }
  ModelArgOptionSheet none({"5s"}, "8s", 3);
  EXPECT_EQ(none.markedIndex(), -1) << "a current label that matches no option marks nothing";
}

// Each shape keeps its ratio, and swapping the two numbers swaps the sides. 21:9 has the same
// short side as 16:9, 76.8, and grows only in length: 76.8 * 21 / 9 = 179.2.
TEST_F(OptionSheetTest, RatioShapes) {
  struct Case {
    const char* ratio;
    QSizeF size;
  } cases[] = {{"16:9", {136.53, 76.8}}, {"9:16", {76.8, 136.53}}, {"4:3", {128, 96}},
               {"3:4", {96, 128}},       {"1:1", {120, 120}},      {"21:9", {179.2, 76.8}},
               // Texts that are not two whole numbers draw the base square; a third part
               // once made "16:9:1" read as 16:1, far wider than its cell.
               {"16:9:1", {120, 120}},   {"", {120, 120}},         {":", {120, 120}},
               {"1080P", {120, 120}}};
  for (const Case& c : cases) {
    const QSizeF s = ModelRatioSheet::shapeSize(c.ratio);
    EXPECT_NEAR(s.width(), c.size.width(), 0.01) << c.ratio;
    EXPECT_NEAR(s.height(), c.size.height(), 0.01) << c.ratio;
  }
}

TEST_F(OptionSheetTest, ATapAnswersItsIndexAndTheCloseMarkNothing) {
  Task<std::optional<int>> picked = showModelArgOptionSheet({"5s", "10s", "15s"}, 3, "视频时长", "10s");
  ASSERT_TRUE(settle([] { return openOptionSheet<ModelArgOptionSheet>() && !router().isTransitioning(); }));
  ModelArgOptionSheet* grid = openOptionSheet<ModelArgOptionSheet>();
  EXPECT_EQ(grid->markedIndex(), 1);
  grabPicture(grid->window(), "option_sheet.png");
  // The click goes to the sheet widget itself, so cellRect() supplies the position that decides
  // which option is hit.
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(1).center().toPoint());
  ASSERT_TRUE(settle([&] { return picked.isDone(); }));
  EXPECT_EQ(picked.result(), 1) << "tapping the marked option answers it too";

  Task<std::optional<int>> ratio = showModelRatioSheet({"16:9", "9:16", "1:1"}, "视频尺寸", "1:1");
  ASSERT_TRUE(settle([] { return openOptionSheet<ModelRatioSheet>() && !router().isTransitioning(); }));
  ModelRatioSheet* cells = openOptionSheet<ModelRatioSheet>();
  grabPicture(cells->window(), "ratio_sheet.png");
  QTest::mouseClick(cells, Qt::LeftButton, {}, cells->cellRect(0).center().toPoint());
  ASSERT_TRUE(settle([&] { return ratio.isDone(); }));
  EXPECT_EQ(ratio.result(), 0);

  Task<std::optional<int>> closed = showModelRatioSheet({"16:9"}, "视频尺寸", "16:9");
  ASSERT_TRUE(settle([] { return openOptionSheet<ModelRatioSheet>() && !router().isTransitioning(); }));
  EXPECT_TRUE(nav->handleBackRequest());
  ASSERT_TRUE(settle([&] { return closed.isDone(); }));
  // A close gives an empty optional, which keeps it apart from index 0, the valid answer of the
  // pick above.
  EXPECT_FALSE(closed.result());
}
