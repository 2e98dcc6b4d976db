// The selected model tile's name and description as drawn on its fill, in both themes.

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <algorithm>

#include "app/core/event_bus.h"
#include "app/core/router.h"
#include "app/features/painting/paint_create_page.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "tests/painting_create/paint_fixture.h"
#include "tests/support/contrast.h"

namespace {

// Finds the checked tile of the visible model picker, grabs it in the light and then the dark
// theme, and measures the contrast of its two texts against the fill it was drawn with. The theme
// is switched while the tile is on screen, so the test covers recolouring as well as first
// drawing. The theme is shared state, which is why it is set at the start and put back at the end.
class PaintModelTileTest : public PaintFixture {};

TEST_F(PaintModelTileTest, TheSelectedTilesTextsReadOnItsFillInBothThemes) {
  setDarkTheme(false);
  router->toNamed(QStringLiteral("/paintCreate"), {});
  QAbstractButton* selected = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    auto* page = dynamic_cast<AiPaintCreatePage*>(router->top().widget);
    if (!page) return false;
    for (QWidget* w : page->findChildren<QWidget*>()) {
      auto* picker = dynamic_cast<PaintModelPicker*>(w);  // no meta object of its own
      if (!picker || !picker->isVisibleTo(page)) continue;
      // The width test passes over tiles that have not been laid out yet, so the wait goes on
      // until there is something to grab.
      for (QAbstractButton* tile : picker->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (tile->isChecked() && tile->width() > 0) selected = tile;
    }
    return selected != nullptr;
  })) << "no selected model tile came";
  // A theme change might replace the tile; the guarded pointer then turns null and the assertion
  // in the loop stops the test instead of using a deleted widget.
  QPointer<QAbstractButton> tile(selected);

  for (const bool dark : {false, true}) {
    SCOPED_TRACE(themeModeName(dark).toStdString());
    if (dark != isDarkTheme()) {
      // Switched while shown.
      setDarkTheme(dark);
      appEventBus().fire(ThemeModeEvent{});
      settle(32);
    }
    ASSERT_TRUE(tile);
    const QImage shot = tile->grab().toImage();
    grabTo(tile, QStringLiteral("model_tile_%1.png").arg(themeModeName(dark)));
    // Inside the border line: the name stands in the left half, the description in the right.
    const int inset = std::max(4, shot.height() / 10);
    // A picture 60 pixels high is trimmed by 6 on each side; one 30 high by 4, the minimum.
    const QRect inner = shot.rect().adjusted(inset, inset, -inset, -inset);
    // The fill is read from the picture as its commonest colour, so the contrast is measured
    // against what was really drawn.
    const QColor fill = commonColour(shot, inner);
    const QRect name(inner.left(), inner.top(), inner.width() / 2, inner.height());
    const QRect desc(inner.center().x(), inner.top(), inner.right() - inner.center().x(), inner.height());
    // Smoothed glyph edges always have less contrast than the strokes' cores, so the strongest
    // pixel stands for the text. 4.5 is the WCAG AA ratio for normal text.
    EXPECT_GE(strongestContrast(shot, name, fill), 4.5) << "name on " << fill.name().toStdString();
    EXPECT_GE(strongestContrast(shot, desc, fill), 4.5) << "description on " << fill.name().toStdString();
  }
  setDarkTheme(false);
  appEventBus().fire(ThemeModeEvent{});
}

}  // namespace
