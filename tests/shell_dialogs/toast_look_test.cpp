/*
 * Checks the look of a toast and which failures produce one. A message is raised by `showToast` or
 * `showApiFailure`, then found among the host's open overlays, and its geometry is compared with
 * pixels of a window snapshot. The fake clock carries it through fade-in, stay and fade-out, so
 * the amounts settled decide which phase is seen.
 */
#include <QtWidgets/QLabel>
#include <cmath>

#include "app/backend/api_result.h"
#include "app/shell/api_failure.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/shell_dialogs/studio.h"

namespace {

using studio::StudioTest;

using ToastTest = StudioTest;

// These two ranges leave a wide gap: a mid grey such as 128 is neither, so blended glyph edges
// count for nothing.
bool isBlack(QColor c) { return c.red() < 16 && c.green() < 16 && c.blue() < 16; }
bool isWhite(QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }

TEST_F(ToastTest, WhiteTextOnABlackBoxJustBelowTheCentre) {
  showToast("保存成功");
  settle(250);  // past the fade-in
  ASSERT_EQ(host_->openOverlays().size(), 1);
  auto* toast = qobject_cast<QLabel*>(host_->openOverlays()[0].content());
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->font().pixelSize(), 15);  // 30 font units at 0.5
  const QRect box = inWindow(toast);
  // Alignment (0, 0.1): centred across, a tenth of the free height below the middle.
  EXPECT_NEAR(box.center().x(), 600, 1);
  // For a 40 px high box the free height is 760, so the top lies at 760 * 1.1 / 2 = 418, against
  // 380 for a centred box.
  EXPECT_NEAR(box.top(), std::lround((800 - box.height()) * 1.1 / 2), 1);
  EXPECT_GT(box.center().y(), 400);

  // The snapshot is of the whole window and `box` is in window coordinates, so the two share one
  // origin.
  const QImage shot = snapshot();
  const int pad = 12;  // 25 units at 0.5 is 12.5
  // The padding band is black on every side; the page around the box stays white.
  EXPECT_TRUE(isBlack(shot.pixelColor(box.left() + pad / 2, box.center().y())));
  EXPECT_TRUE(isBlack(shot.pixelColor(box.right() - pad / 2, box.center().y())));
  EXPECT_TRUE(isBlack(shot.pixelColor(box.center().x(), box.top() + pad / 2)));
  EXPECT_TRUE(isBlack(shot.pixelColor(box.center().x(), box.bottom() - pad / 2)));
  EXPECT_TRUE(isWhite(shot.pixelColor(box.left() - 3, box.center().y())));
  EXPECT_TRUE(isWhite(shot.pixelColor(box.center().x(), box.bottom() + 3)));
  // White text inside the padding.
  int white = 0;
  // Keeps to the area inside the padding; the low threshold below asks for solid glyph strokes
  // without depending on the font.
  for (int y = box.top() + pad; y < box.bottom() - pad; ++y)
    for (int x = box.left() + pad; x < box.right() - pad; ++x) white += isWhite(shot.pixelColor(x, y));
  EXPECT_GT(white, 10);

  settle(2000);  // two seconds, then it fades out
  EXPECT_EQ(host_->shownCount(), 0);
}

TEST_F(ToastTest, EmptyTextShowsNothing) {
  showToast("");
  // Checked without a clock step: an empty text must not even open an overlay that would fade
  // later.
  EXPECT_EQ(host_->shownCount(), 0);
  const QImage shot = snapshot();
  EXPECT_TRUE(isWhite(shot.pixelColor(600, 460)));
}

TEST_F(ToastTest, ApiFailureGoesToTheWarningDialogForWarningsAndToAToastOtherwise) {
  struct Case {
    const char* name;
    ApiResult result;
    bool warning;
    bool toast;
  };
  // The last two rows are silent for different reasons: one is a failure with a blank message, the
  // other has the text "ok" but is a success.
  const Case cases[] = {
      {"11005: warning dialog", {false, {}, "作品含有敏感内容", 11005}, true, false},
      {"other code: toast", {false, {}, "积分不足", 10005}, false, true},
      {"transport failure: toast", {false, {}, "网络错误", -1}, false, true},
      {"a message with markup: toast of its plain text", {false, {}, "<img src=\"file:///etc/x.png\"><b>积分</b>", 10005}, false, true},
      {"11002 after login: blank message, nothing", {false, {}, "", 11002}, false, false},
      {"success: nothing", {true, {}, "ok", 10000}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showApiFailure(c.result);
    settle(100);
    auto* message = find<ThemedText>("warning_message");
    EXPECT_EQ(message != nullptr, c.warning);
    if (message) {
      EXPECT_EQ(message->text(), c.result.message);
    }
    QLabel* toast = nullptr;
    // A warning dialog is an overlay too, so the toast is picked by type and object name rather
    // than by position.
    for (QWidget* w : overlayContents())
      if (auto* label = qobject_cast<QLabel*>(w); label && label->objectName() == "toast") toast = label;
    EXPECT_EQ(toast != nullptr, c.toast);
    if (toast) {
      EXPECT_EQ(toast->text(), c.result.message);
      EXPECT_EQ(toast->textFormat(), Qt::PlainText) << "a server's message is shown, never read as markup";
    }
    // Without closing and settling, the first row's dialog would still be found by the second row,
    // which expects none.
    closeAllOverlays();
    settle();
  }
}

}  // namespace
