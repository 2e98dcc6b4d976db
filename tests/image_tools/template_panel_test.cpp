// The template panel's pieces: the row scroll, the card's count badge and thumbnail decode,
// the all-templates sheet (its tile layout, opening scroll, taps and classes) and the
// edit-prompt sheet's text rules; and how fast a sheet of 200 templates scrolls.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>

#include "app/core/category_tabs.h"
#include "app/core/units.h"
#include "app/features/image_tools/edit_prompt_sheet.h"
#include "app/widgets/forms/template_panel.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/tab_page_view.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/app_sheet.h"
#include "tests/image_tools/tool_fixture.h"
#include "tests/support/find_widget.h"

namespace {

// Builds three groups with class ids "10", "11" and "12". A template id is group × 1000 + index,
// so "1033" is index 33 of the second group, and ids stay unique up to 1000 templates per group.
// With an empty base the thumbnails stay empty, so tests that don't look at pictures request none.
QList<PlayTemplateGroup> panelGroups(int perGroup, const std::string& base = {}) {
  QList<PlayTemplateGroup> groups;
  for (int g = 0; g < 3; ++g) {
    PlayTemplateGroup group;
    group.klass = PlayTemplateClass{QStringLiteral("类%1").arg(g), QString::number(10 + g)};
    for (int i = 0; i < perGroup; ++i) {
      PlayTemplate t;
      t.template_id = QString::number(g * 1000 + i);
      t.name = QStringLiteral("模板 %1").arg(i);
      if (!base.empty())
        t.thumbnail = QString::fromStdString(base) + QStringLiteral("drawn/tpl-%1.png?w=600&h=800").arg(t.template_id);
      group.list << t;
    }
    groups << group;
  }
  return groups;
}

using TemplatePanelTest = ToolFixture;

// The args take the addresses of the two selections inside choice, so choice must outlive the open
// sheet. The tests therefore declare it before the task and wait for the task to finish before
// returning.
TemplateSheetArgs sheetArgs(TemplateChoice& choice) {
  TemplateSheetArgs a;
  a.titles = choice.classTitles();
  a.tabs = choice.tabs;
  a.groups = choice.groups;
  a.selectedClassId = &choice.selectedClassId;
  a.selectedTemplateId = &choice.selectedTemplateId;
  return a;
}

TEST(TemplateRowScroll, JumpsToTheExtentWaitsAndAnimatesWithinIt) {
  FakeClock clock;
  Units::setScale(1);
  QWidget owner;
  // The row reads extent through a reference, so changing this variable later acts like the row
  // growing or shrinking between calls.
  double extent = 100, shown = -1;
  auto row = std::make_shared<RowScrollController>();
  row->attach(&owner, {[&] { return extent; }, [] { return 400.0; }, [&](double x) { shown = x; }});
  Task<> t = row->jumpOffset(300);
  EXPECT_EQ(shown, 100) << "jumped to the extent at once";
  extent = 500;  // the row grew meanwhile
  // The wait after the jump is 100 ms: nothing animates at 99, and the next millisecond starts the
  // animation. The task is done at that point, not when the animation ends.
  clock.advance(99);
  EXPECT_FALSE(row->isAnimating());
  clock.advance(1);
  EXPECT_TRUE(t.isDone());
  // Halfway through the 300 ms animation the offset must lie strictly between 100 and 300, which a
  // second jump would fail.
  clock.advance(150);
  EXPECT_GT(shown, 100);
  EXPECT_LT(shown, 300);
  clock.advance(160);
  EXPECT_DOUBLE_EQ(shown, 300) << "300 ms to the target, now inside the extent";
  // Within the extent there is no jump; past a short row it stops at the extent.
  extent = 50;
  Task<> u = row->jumpOffset(40);
  // 400 ms covers the 100 ms wait and the 300 ms animation together.
  clock.advance(400);
  EXPECT_DOUBLE_EQ(shown, 40);
  // Unclamped this would be 40 + 0.5 × 184 − 375 = −243, so the target stops at 0.
  EXPECT_DOUBLE_EQ(templateRowTarget(0, 168, 40, 16, 750), 0);
  // One step is card plus gap, 168 + 16 = 184, and 375 is half of the 750 width. The result is 40
  // + 1012 − 375 = 677, which puts the middle of the sixth step at the middle of the view.
  EXPECT_DOUBLE_EQ(templateRowTarget(5, 168, 40, 16, 750), 40 + 5.5 * 184 - 375);
  EXPECT_DOUBLE_EQ(templateRowTarget(5, 168, 22, 0, 750), 22 + 5.5 * 168 - 375);
}

TEST(TemplateChoiceSetup, GroupsSelectTheFirstTemplateAndMakeTheTabs) {
  TemplateChoice c;
  applyTemplateGroups(c, {}, {});
  EXPECT_FALSE(c.tabs) << "no groups: nothing";
  // One leading tab plus three classes makes four tabs, and the first class sits at index 1.
  applyTemplateGroups(c, panelGroups(2), {.leadingTabs = 1, .initialTab = 1});
  EXPECT_EQ(c.selectedClassId.get(), "10");
  EXPECT_EQ(c.selectedTemplateId.get(), "0");
  ASSERT_TRUE(c.tabs);
  EXPECT_EQ(c.tabs->length(), 4);
  EXPECT_EQ(c.tabs->index(), 1);
  TemplateChoice five;
  applyTemplateGroups(five, panelGroups(2), {.selectFirstTemplate = false});
  EXPECT_EQ(five.selectedTemplateId.get(), "");
  EXPECT_EQ(five.tabs->length(), 3);
  // No group has class "99", so both lookups must report a miss instead of falling back to the
  // first group.
  five.selectedClassId.set("99");
  EXPECT_EQ(five.selectedGroup(), nullptr);
  EXPECT_EQ(five.selectedTemplateIndex(), -1);
}

TEST(TemplateCardBadge, CountsOnlyNumbersAboveOne) {
  // 0 stands for no badge. "1" gives 0 like text that isn't a number, while the spaces around " 2
  // " are ignored.
  const std::pair<const char*, int> cases[] = {{"3", 3}, {"1", 0}, {"", 0}, {"x", 0}, {"abc", 0}, {" 2 ", 2}, {"-4", 0}};
  for (const auto& [text, badge] : cases) EXPECT_EQ(ToolTemplateCard::countBadge(QString::fromUtf8(text)), badge) << text;
}

TEST_F(TemplatePanelTest, TheSheetLaysOutTilesAndScrollsToTheSelectionOnOpening) {
  Units::setScale(1);
  // By hand: 750 wide, two 16 margins, 4 columns of 179.5; 8 beside 200 of side panels.
  TemplateTileLayout narrow = templateTileLayout({168, 218}, 750, false, 200);
  EXPECT_EQ(narrow.columns, 4);
  EXPECT_DOUBLE_EQ(narrow.tile.width(), 179.5);
  EXPECT_DOUBLE_EQ(narrow.tile.height(), 179.5 * 218 / 168);
  TemplateTileLayout wide = templateTileLayout({168, 218}, 1832, true, 200);
  EXPECT_EQ(wide.columns, 8);
  // 1832 less the two margins and the 200 of side panels leaves 1600, so each of the 8 tiles is
  // 200 wide.
  EXPECT_DOUBLE_EQ(wide.tile.width(), 1600.0 / 8);
  // H 1624, sheet 1542.8, index 17 of 4 columns (5 rows), tile 232.9: 1624 − 1416.8 + 1048.05 − 812.
  EXPECT_NEAR(templateSheetScrollTarget(1624, 1542.8, 17, 4, 232.9, 5000), 443.25, 1e-9);
  // Index 0 works out at 1624 − 1416.8 + 116.45 − 812, which is negative.
  EXPECT_EQ(templateSheetScrollTarget(1624, 1542.8, 0, 4, 232.9, 5000), 0) << "never below 0";
  EXPECT_EQ(templateSheetScrollTarget(1624, 1542.8, 40, 4, 232.9, 300), 300) << "never past the extent";

  Units::setScale(Units::scaleFor(1200, 800));
  TemplateChoice choice;
  applyTemplateGroups(choice, panelGroups(40), {});
  // The template and the class have to agree: "1033" is index 33 only within class "11", and that
  // index is used for the expected scroll below.
  choice.selectedTemplateId.set("1033");
  choice.selectedClassId.set("11");
  QList<int> classTaps;
  QList<QString> picked;
  TemplateSheetArgs a = sheetArgs(choice);
  // The callback records the index and also sets the selected class, which the sheet reads through
  // the pointer in its args.
  a.onClass = [&](int i) {
    classTaps << i;
    choice.selectedClassId.set(choice.groups[i].klass->class_id);
  };
  a.onTemplate = [&](const PlayTemplate& t) { picked << t.template_id; };
  Task<> shown = openTemplateSheet(a);
  TemplateSheet* sheet = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (sheet = findWidget<TemplateSheet>(window.get())) != nullptr; }));
  // The target is set and the bar has begun to move, but it may still be on its way, hence the
  // further settle before its value is compared.
  ASSERT_TRUE(settleUntil([&] { return sheet->openingTarget().has_value() && sheet->gridArea()->verticalScrollBar()->value() > 0; }));
  settle(450);
  QScrollBar* bar = sheet->gridArea()->verticalScrollBar();
  const double expected = templateSheetScrollTarget(800, sheet->sheetHeight(), 33, 4, sheet->tileLayout().tile.height(),
                                                    bar->maximum());
  // The bar holds whole numbers while the target is fractional, so a difference of up to 1 is
  // allowed.
  EXPECT_NEAR(bar->value(), expected, 1.0);
  EXPECT_EQ(sheet->shown().size(), 40);
  EXPECT_EQ(sheet->tileLayout().columns, 4);
  // A class tab only changes the grid.
  QTest::mouseClick(sheet->tabBar(), Qt::LeftButton, {}, sheet->tabBar()->tabRect(2).center());
  settle(50);
  EXPECT_EQ(classTaps, QList<int>{2});
  // There are no leading tabs here, so tab 2 is group 2, whose ids start at 2000.
  EXPECT_EQ(sheet->shown().first().template_id, "2000");
  EXPECT_FALSE(shown.isDone());
  // A tap on a tile selects and closes.
  QWidget* tile = sheet->grid()->itemWidget(0);
  // The grid builds only the cards near the view, so item 0 has to be confirmed before the
  // unchecked cast.
  ASSERT_TRUE(tile);
  static_cast<QAbstractButton*>(tile)->click();
  ASSERT_TRUE(settleUntil([&] { return shown.isDone(); }));
  EXPECT_EQ(picked, QList<QString>{"2000"});
}

TEST_F(TemplatePanelTest, AnUnmatchedClassShowsAnEmptyGridAndDoesNotScroll) {
  TemplateChoice choice;
  applyTemplateGroups(choice, panelGroups(12), {});
  choice.selectedClassId.set("nope");
  TemplateSheetArgs a = sheetArgs(choice);
  Task<> shown = openTemplateSheet(a);
  TemplateSheet* sheet = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (sheet = findWidget<TemplateSheet>(window.get())) != nullptr; }));
  // A scroll that must not happen can't be polled for, so the test waits a fixed time and then
  // checks that no target was set.
  settle(600);
  EXPECT_TRUE(sheet->shown().isEmpty());
  EXPECT_EQ(sheet->grid()->itemCount(), 0);
  EXPECT_FALSE(sheet->openingTarget().has_value());
  router->back();
  ASSERT_TRUE(settleUntil([&] { return shown.isDone(); }));
}

TEST_F(TemplatePanelTest, ThumbnailsDecodeAtThreeTimesTheirShownSize) {
  PlayTemplate t;
  t.template_id = "1";
  t.thumbnail = QString::fromStdString(backend.baseUrl()) + "drawn/tpl-big.png?w=1200&h=1600";
  auto* card = new ToolTemplateCard(t, QSizeF(84, 109), {}, window.get());
  card->show();
  ASSERT_TRUE(settleUntil([&] { return !card->thumbnail()->image().isNull(); }));
  // The requested picture is 1600 high, so a height of at most 327 shows that it was reduced while
  // decoding.
  EXPECT_LE(card->thumbnail()->image().height(), 3 * 109);
  EXPECT_GE(card->thumbnail()->image().height(), 2 * 109) << "not blurred either";
  delete card;
}

TEST_F(TemplatePanelTest, TwoHundredTemplatesScrollSmoothly) {
  TemplateChoice choice;
  applyTemplateGroups(choice, panelGroups(200, backend.baseUrl()), {});
  TemplateSheetArgs a = sheetArgs(choice);
  Task<> shown = openTemplateSheet(a);
  TemplateSheet* sheet = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (sheet = findWidget<TemplateSheet>(window.get())) != nullptr; }));
  settle(100);
  QScrollBar* bar = sheet->gridArea()->verticalScrollBar();
  // Without room to scroll, every step below would set the same value and the timing would mean
  // nothing.
  ASSERT_GT(bar->maximum(), 0);
  std::vector<qint64> frames;
  for (int step = 0; step < 60; ++step) {
    QElapsedTimer timer;
    timer.start();
    // Dividing by 59 makes the 60 steps run from 0 to exactly the maximum.
    bar->setValue(bar->maximum() * step / 59);
    // Building the newly visible cards and painting at once are both called directly, so their
    // cost falls inside the timed span.
    sheet->grid()->updateVisibleItems();
    sheet->repaint();
    frames.push_back(timer.nsecsElapsed() / 1000);
  }
  std::sort(frames.begin(), frames.end());
  // The time is only printed, as it depends on the machine. What can fail the test is the number
  // of built cards.
  std::printf("template sheet of 200: median frame %lld us\n", static_cast<long long>(frames[frames.size() / 2]));
  EXPECT_LT(sheet->grid()->builtIndexes().size(), 80) << "only the cards near the view are built";
  router->back();
  ASSERT_TRUE(settleUntil([&] { return shown.isDone(); }));
}

TEST(EditPromptSheetText, PastesLoseLineBreaksAndStopAtTheMaximum) {
  Units::setScale(1);
  PickedImage picture;
  picture.image_width = 300;
  picture.image_height = 600;
  // The limit is 10, so the first paste of five characters leaves room for five more.
  EditPromptSheet sheet(picture, 10);
  EXPECT_FALSE(sheet.makeButton()->isEnabled()) << "nothing typed";
  sheet.insertPasted(QStringLiteral("红色\n连衣\r\n裙"));
  EXPECT_EQ(sheet.text(), "红色连衣裙");
  EXPECT_EQ(sheet.count(), 5);
  EXPECT_TRUE(sheet.makeButton()->isEnabled());
  // A megabyte from the clipboard is cut to what is left.
  sheet.insertPasted(QString(1 << 20, QLatin1Char('a')));
  EXPECT_EQ(sheet.count(), 10);
  EXPECT_EQ(sheet.counterText(), "10/10");
  QTest::mouseClick(sheet.clearButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.count(), 0);
  EXPECT_FALSE(sheet.makeButton()->isEnabled()) << "disabled again after clear";
  // Never half a pair: nine units then an emoji of two leaves the emoji out.
  sheet.insertPasted(QString(9, QLatin1Char('b')) + QString::fromUtf8("😀"));
  EXPECT_EQ(sheet.text(), QString(9, QLatin1Char('b')));
  // Typed line breaks go too.
  sheet.field()->clear();
  // The field was cleared first because the nine units already there would leave room for only one
  // of these letters.
  QTest::keyClicks(sheet.field(), "ab");
  QTest::keyClick(sheet.field(), Qt::Key_Return);
  QTest::keyClicks(sheet.field(), "c");
  EXPECT_EQ(sheet.text(), "abc");
}

}  // namespace
