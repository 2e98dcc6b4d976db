/*
 * Tests how a MiSheet opens, closes and reports its result through a Task<QVariant>. Most cases
 * follow one path: show the sheet, settle until it has entered, close it in some way, then check
 * the task before any further settling, because the result is due at once and not after the exit
 * animation. An invalid QVariant stands for a close without a value. The fixture pins the layout
 * query to narrow, and the last test swaps it to check the wide layout and a query that throws.
 */
#include <QtWidgets/QLabel>
#include <stdexcept>

#include "app/core/log.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "tests/shell_dialogs/studio.h"

namespace {

using studio::StudioTest;

class BottomSheetTest : public StudioTest {
 protected:
  // The query is static state of MiSheet, so it is set for each test and cleared in TearDown;
  // otherwise a test's own query would leak into the next one.
  void SetUp() override {
    StudioTest::SetUp();
    MiSheet::setWideLayoutQuery([] { return false; });
  }
  void TearDown() override {
    MiSheet::setWideLayoutQuery({});
    StudioTest::TearDown();
  }
  // Content of a fixed size with a button inside.
  QLabel* content() {
    // Created without a parent and passed straight to MiSheet::show. Tests find it by name later,
    // since MiSheet::close takes a widget inside the sheet.
    auto* label = new QLabel("选项");
    label->setObjectName("sheet_content");
    label->setFixedHeight(200);
    return label;
  }
};

TEST_F(BottomSheetTest, ReturnsTheValueItClosesWith) {
  Task<QVariant> picked = MiSheet::show(content(), {.title = "选择模型"});
  settle();
  EXPECT_EQ(ModalTracker::instance().count(), 1);
  auto* frame = find("sheet_frame");
  ASSERT_TRUE(frame);
  // It covers the page area's width and stands on its bottom edge.
  EXPECT_EQ(inWindow(frame).width(), 1200);
  // QRect::bottom() is top + height - 1, so a sheet touching the lower edge of an 800 pixel window
  // gives 799.
  EXPECT_EQ(inWindow(frame).bottom(), 799);
  EXPECT_TRUE(find("sheet_title"));
  EXPECT_TRUE(MiSheet::close(find("sheet_content"), 42));
  // No settle comes before this check: the value must be there while the sheet is still animating
  // out.
  ASSERT_TRUE(picked.isDone());
  EXPECT_EQ(picked.result(), QVariant(42));
  EXPECT_EQ(ModalTracker::instance().count(), 0);
  EXPECT_FALSE(MiSheet::close(find("sheet_content"), 43));  // already leaving
  settle();
  EXPECT_FALSE(find("sheet_frame"));
}

TEST_F(BottomSheetTest, CloseAllClosesItWithoutAValue) {
  router_->toNamed("/detail");
  settle();
  Task<QVariant> picked = MiSheet::show(content());
  settle();
  // The predicate names the route to stop at, so the sheet above /detail goes and /detail itself
  // stays on the stack.
  router_->closeAll([](const RouteInfo& r) { return r.name == "/detail"; });
  ASSERT_TRUE(picked.isDone());
  EXPECT_FALSE(picked.result().isValid());
  EXPECT_EQ(router_->stackNames(), (QStringList{"/home", "/detail"}));
  EXPECT_EQ(ModalTracker::instance().count(), 0);
}

TEST_F(BottomSheetTest, DismissWaysGiveNull) {
  enum class Way { closeButton, backRequest, tapOutside };
  const std::pair<const char*, Way> ways[] = {
      {"close button", Way::closeButton}, {"back request", Way::backRequest}, {"tap outside", Way::tapOutside}};
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    Task<QVariant> picked = MiSheet::show(content());
    settle();
    switch (way) {
      case Way::closeButton: tap(find("sheet_close")); break;
      case Way::backRequest: pressEsc(); break;
      case Way::tapOutside: tapAt({600, 20}); break;  // on the mask above the sheet
    }
    ASSERT_TRUE(picked.isDone());
    EXPECT_FALSE(picked.result().isValid());
    // Lets the old sheet leave, so that the next round's find cannot pick up its close button.
    settle();
  }
}

TEST_F(BottomSheetTest, NotDismissibleHasNoCloseButtonAndIgnoresBackAndOutsideTaps) {
  Task<QVariant> picked = MiSheet::show(content(), {.dismissible = false});
  settle();
  EXPECT_FALSE(find("sheet_close"));
  pressEsc();
  tapAt({600, 20});
  // Gives a wrongly started close time to finish before the task is checked.
  settle();
  EXPECT_FALSE(picked.isDone());
  EXPECT_TRUE(MiSheet::close(find("sheet_content"), "done"));
  ASSERT_TRUE(picked.isDone());
  EXPECT_EQ(picked.result(), QVariant("done"));
}

TEST_F(BottomSheetTest, DraggingFarDownClosesItAShortDragSnapsBack) {
  Task<QVariant> picked = MiSheet::show(content());
  settle();
  auto* panel = find("sheet_panel");
  ASSERT_TRUE(panel);
  // A point just inside the panel's top left corner, in window coordinates because the mouse
  // events go to the native window.
  const QPoint start = inWindow(panel).topLeft() + QPoint(30, 20);
  auto* handle = window_->windowHandle();
  QTest::mousePress(handle, Qt::LeftButton, {}, start);
  QTest::mouseMove(handle, start + QPoint(0, 10));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, 10));
  EXPECT_FALSE(picked.isDone());
  EXPECT_EQ(panel->y(), 0);
  // The second drag covers half the panel's height. The panel must follow while the button is
  // held, and the close comes only with the release.
  QTest::mousePress(handle, Qt::LeftButton, {}, start);
  QTest::mouseMove(handle, start + QPoint(0, panel->height() / 2));
  EXPECT_GT(panel->y(), 0);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, panel->height() / 2));
  ASSERT_TRUE(picked.isDone());
  EXPECT_FALSE(picked.result().isValid());
}

TEST_F(BottomSheetTest, ResultTypeAndTheCallersOwnCompleter) {
  Task<QVariant> typed = MiSheet::show(content(), {.resultType = QMetaType::fromType<int>()});
  settle();
  // The text is no int, so the sheet still closes but the caller gets an invalid QVariant instead
  // of the string.
  MiSheet::close(find("sheet_content"), QString("not a number"));
  ASSERT_TRUE(typed.isDone());
  EXPECT_FALSE(typed.result().isValid());
  settle();

  Completer<QVariant> mine;
  Task<QVariant> early = MiSheet::show(content(), {.completer = mine});
  settle();
  // Completing the caller's completer resolves the task without closing the sheet. The first value
  // wins, so the later close cannot replace "mine".
  mine.complete(QVariant("mine"));
  ASSERT_TRUE(early.isDone());
  EXPECT_EQ(early.result(), QVariant("mine"));
  MiSheet::close(find("sheet_content"), QVariant("sheet"));  // ignored
  EXPECT_EQ(mine.task().isDone(), true);
  EXPECT_EQ(early.result(), QVariant("mine"));
}

TEST_F(BottomSheetTest, WideLayoutInsetsTheSheetAndAnUnreachableControllerIsLogged) {
  MiSheet::setWideLayoutQuery([] { return true; });
  MiSheet::show(content());
  settle();
  auto* panel = find<RoundedPanel>("sheet_panel");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->x(), 128);  // 256 units at 0.5
  // An inset of 128 on both sides takes 256 pixels, which leaves 944.
  EXPECT_EQ(panel->width(), 1200 - 256);
  EXPECT_DOUBLE_EQ(panel->radius(), 15);
  // The first sheet has to be gone before the second opens, or find could return the wrong panel.
  router_->closeAll({});
  settle();

  LogCapture logs;
  // An exception from the query must not escape show: its message is logged and the sheet falls
  // back to the narrow layout, at x 0 with radius 30.
  MiSheet::setWideLayoutQuery([]() -> bool { throw std::runtime_error("AppLogic not found"); });
  MiSheet::show(content(), {.title = ""});
  settle();
  EXPECT_TRUE(logs.contains("MiSheet error AppLogic not found"));
  panel = find<RoundedPanel>("sheet_panel");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->x(), 0);
  EXPECT_DOUBLE_EQ(panel->radius(), 30);
  EXPECT_FALSE(find("sheet_title"));  // an empty title shows no heading
}

}  // namespace
