/*
 * Tests the confirm dialog: which buttons it shows, how it closes, when its callbacks run and how
 * it is laid out. A press does two things at different times: it closes the dialog and yields the
 * ConfirmButton at once, while onConfirm or onCancel runs 300 ms later. Closing by a back request
 * or from code yields ConfirmButton::none and runs no callback. The tests step a fake clock, so
 * delays and animations are checked to the millisecond, and they let each dialog leave before
 * looking up the next by object name.
 */
#include <algorithm>

#include "app/core/translations.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/shell_dialogs/studio.h"

namespace {

using studio::StudioTest;

class ConfirmDialogTest : public StudioTest {
 protected:
  // The row's buttons as the user sees them, left to right.
  QStringList buttonTexts() const {
    // A missing row returns a marker text, so it cannot pass for the empty row that one of the
    // cases expects.
    auto* row = find("confirm_buttons");
    if (!row) return {"<no row>"};
    QList<FlatTextButton*> buttons = row->findChildren<FlatTextButton*>();
    // findChildren follows the object tree, not the screen, so the buttons are sorted by their x
    // position in the window.
    std::sort(buttons.begin(), buttons.end(), [this](QWidget* a, QWidget* b) {
      return inWindow(a).x() < inWindow(b).x();
    });
    QStringList texts;
    for (auto* b : buttons) texts << b->text();
    return texts;
  }
};

struct ButtonCase {
  const char* name;
  ConfirmDialogOptions options;
  QStringList buttons;  // left to right
  // Follows the type and not the number of buttons: type confirm with an empty confirm text keeps
  // the divider beside a single button.
  bool divider;
};

TEST_F(ConfirmDialogTest, ButtonTable) {
  const QString ok = tr_("global_toast_btn_confirm");
  const QString cancel = tr_("global_toast_btn_cancel");
  // Pins the language first; the table's labels come from tr_, so it would otherwise compare the
  // dialog with whatever language is active.
  ASSERT_EQ(ok, QString::fromUtf8("确定"));
  ASSERT_EQ(cancel, QString::fromUtf8("取消"));
  ConfirmDialogOptions rtl{.type = "confirm", .buttonDirection = Qt::RightToLeft};
  const ButtonCase cases[] = {
      {"message only: one confirm button", {}, {ok}, false},
      {"type confirm: cancel, divider, confirm", {.type = "confirm"}, {cancel, ok}, true},
      {"type confirm, empty confirm text", {.type = "confirm", .confirmText = ""}, {cancel}, true},
      {"no type, empty confirm text: empty row", {.confirmText = ""}, {}, false},
      {"another type counts as none", {.type = "alert"}, {ok}, false},
      {"own texts", {.type = "confirm", .cancelText = "删除", .confirmText = "保留"}, {"删除", "保留"}, true},
      {"right to left: cancel on the right", rtl, {ok, cancel}, true},
  };
  // For an empty confirm text with type confirm, the row holds only cancel, the divider is
  // expected, and the position check is skipped because there are not two buttons.
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfirmDialog dialog = showConfirmDialog("要删除吗？", c.options);
    settle();
    ASSERT_TRUE(dialog.isOpen());
    EXPECT_EQ(buttonTexts(), c.buttons);
    auto* divider = find("confirm_divider");
    EXPECT_EQ(divider != nullptr, c.divider);
    if (divider && c.buttons.size() == 2) {
      // The divider stands between the two buttons.
      auto* row = find("confirm_buttons");
      QList<FlatTextButton*> b = row->findChildren<FlatTextButton*>();
      // b is in tree order, so the smaller right edge finds the left button in both directions; in
      // the right to left case that is confirm.
      const int left = std::min(inWindow(b[0]).right(), inWindow(b[1]).right());
      EXPECT_GE(inWindow(divider).left(), left);
    }
    auto* row = find("confirm_buttons");
    ASSERT_TRUE(row);
    EXPECT_GT(row->height(), 0);  // an empty row still shows its top border
    dialog.close();
    settle();
    // The old dialog must be gone here, or find would meet its widgets in the next case.
    EXPECT_EQ(host_->shownCount(), 0);
  }
}

TEST_F(ConfirmDialogTest, CallbackRuns300MsAfterThePressOnceTheDialogHasClosed) {
  int confirmed = 0, cancelled = 0;
  ConfirmDialog dialog = showConfirmDialog(
      "离开页面？", {.title = "提示", .type = "confirm", .onCancel = [&] { ++cancelled; },
                     .onConfirm = [&] { ++confirmed; }});
  settle();
  EXPECT_EQ(ModalTracker::instance().count(), 1);
  tap(find("confirm_confirm"));
  EXPECT_FALSE(dialog.isOpen());                   // closed at once
  EXPECT_EQ(ModalTracker::instance().count(), 0);  // the frame sees it closed in this turn
  EXPECT_EQ(confirmed, 0);
  clock_.advance(250);
  studio::flushDeletes();
  EXPECT_EQ(host_->shownCount(), 0);  // the close animation is over...
  EXPECT_EQ(confirmed, 0);            // ...before the callback runs
  // 250 + 49 is 299 ms, one short of the delay; the next single millisecond reaches 300 and runs
  // the callback.
  clock_.advance(49);
  EXPECT_EQ(confirmed, 0);
  clock_.advance(1);
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(cancelled, 0);
  // Runs on far past the delay to show that the callback does not fire a second time.
  settle(2000);
  EXPECT_EQ(confirmed, 1);
}

// Takes the options by value so that the coroutine owns them; the temporary that counting()
// returns may end while it is suspended.
Task<ConfirmButton> ask(ConfirmDialogOptions options) {
  const ConfirmButton pressed = co_await showConfirmDialog("继续吗？", std::move(options));
  co_return pressed;
}

TEST_F(ConfirmDialogTest, AwaitingGivesTheButtonAndOtherClosesRunNoCallback) {
  int callbacks = 0;
  // Both buttons raise the same counter, so a callback from either one shows up.
  auto counting = [&] {
    return ConfirmDialogOptions{.type = "confirm", .onCancel = [&] { ++callbacks; },
                                .onConfirm = [&] { ++callbacks; }};
  };

  Task<ConfirmButton> pressed = ask(counting());
  settle();
  tap(find("confirm_cancel"));
  // The awaited button is ready with the press, but the callback still waits for its delay, so
  // callbacks is only checked after settling.
  ASSERT_TRUE(pressed.isDone());
  EXPECT_EQ(pressed.result(), ConfirmButton::cancel);
  settle();
  EXPECT_EQ(callbacks, 1);

  // A back request closes it with no button and no callback.
  Task<ConfirmButton> escaped = ask(counting());
  settle();
  pressEsc();
  ASSERT_TRUE(escaped.isDone());
  EXPECT_EQ(escaped.result(), ConfirmButton::none);

  // So does the returned close function.
  ConfirmDialog dialog = showConfirmDialog("x", counting());
  Task<ConfirmButton> closed = dialog.result();
  settle();
  std::function<void()> close = dialog.closer();
  close();
  close();  // a second call does nothing
  ASSERT_TRUE(closed.isDone());
  EXPECT_EQ(closed.result(), ConfirmButton::none);
  // A second is well past the 300 ms delay, so a count still at 1 shows that neither the back
  // request nor the close function started a callback.
  settle(1000);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(host_->shownCount(), 0);
}

TEST_F(ConfirmDialogTest, TapsOnTheMaskNeitherCloseNorReachThePage) {
  router_->toNamed("/detail");
  settle();
  ConfirmDialog dialog = showConfirmDialog("x");
  settle();
  auto* back = router_->top().widget->findChild<QWidget*>("app_bar_back");
  ASSERT_TRUE(back);
  // The back button lies under the mask. If the tap got through, the page would leave /detail,
  // which the route check below would show.
  tap(back);
  settle();
  EXPECT_TRUE(dialog.isOpen());
  EXPECT_EQ(router_->currentRouteName(), "/detail");
  // The dialog survives a route change underneath.
  router_->back();
  settle();
  EXPECT_TRUE(dialog.isOpen());
}

TEST_F(ConfirmDialogTest, CloseOthersReplacesTheOpenDialogAndTheLoadingOverlay) {
  showLoading();
  ConfirmDialog first = showConfirmDialog("first");
  EXPECT_EQ(host_->openOverlays().size(), 1);  // the loading overlay went
  ConfirmDialog second = showConfirmDialog("second");
  EXPECT_FALSE(first.isOpen());
  // By default a new dialog closes the open ones, as first shows. With closeOthers off, third is
  // stacked on second, and these two make the modal count of 2; the closed first no longer counts.
  ConfirmDialog third = showConfirmDialog("third", {.closeOthers = false});
  EXPECT_TRUE(second.isOpen());
  EXPECT_TRUE(third.isOpen());
  EXPECT_EQ(overlayContents().last(), third.overlay().content());  // the newer on top
  EXPECT_EQ(ModalTracker::instance().count(), 2);
}

TEST_F(ConfirmDialogTest, BodyPaddingFollowsTheTitle) {
  struct Case {
    const char* name;
    ConfirmDialogOptions options;
    int top;  // logical pixels at the test's scale of 0.5
  };
  // Expected tops are the padding units times 0.5: 52 gives 26 and 30 gives 15. QMarginsF takes
  // left, top, right, bottom, so the explicit top is 80 and gives 40, whatever the title.
  const Case cases[] = {
      {"no title: 52", {}, 26},
      {"title: 30", {.title = "标题"}, 15},
      {"explicit padding wins", {.title = "标题", .contentPadding = QMarginsF(10, 80, 10, 10)}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfirmDialog dialog = showConfirmDialog("正文", c.options);
    settle();
    auto* body = find("confirm_body");
    auto* text = find<ThemedText>("confirm_message");
    ASSERT_TRUE(body && text);
    EXPECT_EQ(text->geometry().top(), c.top);
    EXPECT_EQ(find("confirm_title") != nullptr, c.options.title.has_value());
    dialog.close();
    settle();
  }
}

TEST_F(ConfirmDialogTest, CardIsCentredAndEntersFromBelow) {
  ConfirmDialog dialog = showConfirmDialog("居中的对话框");
  // One short step into the entry animation, so that the card is caught before it reaches its
  // place.
  clock_.advance(16);
  auto* card = find("confirm_card");
  ASSERT_TRUE(card);
  const int early = inWindow(card).top();
  settle();
  const QRect rest = inWindow(card);
  // y grows downwards, so a larger top means that the card started lower and moved up.
  EXPECT_GT(early, rest.top());
  // The middle of 1200 x 800 is (600, 400); one pixel of tolerance allows for integer rounding in
  // QRect::center().
  EXPECT_NEAR(rest.center().x(), 600, 1);
  EXPECT_NEAR(rest.center().y(), 400, 1);
  EXPECT_GE(rest.width(), 280);
  // The card's colour, light and dark.
  const QPoint probe = rest.topLeft() + QPoint(rest.width() / 2, 4);
  EXPECT_EQ(snapshot().pixelColor(probe), QColor(0xF5, 0xF5, 0xF7));
  setDarkTheme(true);
  // The card has not moved, so the same probe point shows the new theme's colour once it is
  // repainted.
  card->update();
  EXPECT_EQ(snapshot().pixelColor(probe), QColor(0x1E, 0x1E, 0x1E));
}

}  // namespace
