/*
 * Opens warning dialogs, closes them in different ways and checks what remains. Each call adds a
 * dialog of its own, but the text sits in one shared value, `warningMessage()`, which open dialogs
 * follow and which stays after they close. Closing has two stages: the modal count drops at once,
 * the overlay leaves the host after its transition, so a settle separates the two checks.
 */
#include "app/core/translations.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/shell_dialogs/studio.h"

namespace {

using studio::StudioTest;

class WarningDialogTest : public StudioTest {
 protected:
  // Searches the whole window, so a closed dialog counts until it is deleted; settle before
  // relying on the number.
  QList<ThemedText*> messages() const { return window_->findChildren<ThemedText*>("warning_message"); }
};

TEST_F(WarningDialogTest, ShowsTheMessageAndEachWayClosesIt) {
  enum class Way { button, closeButton, backRequest, closeFunction };
  const std::pair<const char*, Way> ways[] = {{"confirm button", Way::button},
                                              {"round close button", Way::closeButton},
                                              {"back request", Way::backRequest},
                                              {"close function", Way::closeFunction}};
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    std::function<void()> close = showWarningDialog("图片不符合要求");
    settle();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0]->text(), "图片不符合要求");
    EXPECT_EQ(find<QAbstractButton>("warning_confirm")->text(), tr_("dialog_warning_btn"));
    // Exactly one also proves that the previous way left no modal behind.
    EXPECT_EQ(ModalTracker::instance().count(), 1);
    switch (way) {
      // `tap` clicks through the window, so the button must really be reachable under that point.
      case Way::button: tap(find("warning_confirm")); break;
      case Way::closeButton: tap(find("warning_close")); break;
      case Way::backRequest: pressEsc(); break;
      case Way::closeFunction: close(); break;
    }
    // No settle before this line, on purpose: the count may not wait for the fade-out.
    EXPECT_EQ(ModalTracker::instance().count(), 0);
    settle();
    EXPECT_EQ(host_->shownCount(), 0);
  }
  EXPECT_EQ(warningMessage().get(), "图片不符合要求");  // outlives the dialogs
}

TEST_F(WarningDialogTest, TwoCallsOpenTwoDialogsBothShowingTheNewestMessage) {
  showWarningDialog("first");
  showWarningDialog("second");
  settle();
  ASSERT_EQ(messages().size(), 2);
  for (ThemedText* m : messages()) EXPECT_EQ(m->text(), "second");
}

TEST_F(WarningDialogTest, LeavesAnOpenConfirmDialogAndIgnoresMaskTaps) {
  ConfirmDialog confirm = showConfirmDialog("确认？");
  showWarningDialog("warning");
  settle();
  EXPECT_TRUE(confirm.isOpen());
  // Two overlays remaining afterwards means the tap closed neither dialog.
  tapAt({5, 5});  // on the mask, far from the card
  settle();
  EXPECT_EQ(host_->openOverlays().size(), 2);
}

TEST_F(WarningDialogTest, ALongMessageShowsTwoLinesAndAnEllipsis) {
  showWarningDialog("第一行很长的说明文字\n第二行\n第三行\n第四行\n第五行");
  settle();
  // `value(0)` gives null on an empty list, where indexing would be out of range, so the assertion
  // can report it.
  ThemedText* m = messages().value(0);
  ASSERT_TRUE(m);
  const QStringList lines = m->visibleLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
  // The area is the dialog width, the card is centred in it.
  auto* area = find("warning_area");
  auto* card = find("warning_card");
  ASSERT_TRUE(area && card);
  EXPECT_NEAR(inWindow(area).center().x(), 600, 1);
  EXPECT_NEAR(inWindow(card).center().x(), 600, 1);
  // `y()` is relative to the card's parent, unlike the window coordinates in the checks above.
  EXPECT_EQ(card->y(), 36);  // 72 units at 0.5
}

}  // namespace
