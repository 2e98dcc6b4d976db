// The painting home's motion and theme details: the eased tab slide, the header that
// collapses before a tab's list scrolls, the fading mark under the selected style group,
// and grey texts that take the dark theme without the page being reopened.

#include <gtest/gtest.h>

#include <cstdio>

#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "app/core/animation.h"
#include "app/core/event_bus.h"
#include "app/core/translations.h"
#include "app/features/painting/paint_create_page.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/features/painting/paint_image2image_logic.h"
#include "app/features/painting/paint_image2image_page.h"
#include "app/features/painting/paint_text2image_logic.h"
#include "app/features/painting/paint_text2image_page.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/lists/code_pager.h"
#include "app/widgets/lists/tab_page_view.h"
#include "tests/painting_create/paint_fixture.h"

namespace {

// Opens the painting page through the router, moves it with taps, wheel events or a theme switch,
// and checks the result by widget geometry, scroll values and the pixels of grabbed pictures. The
// tests that depend on the form's content wait for a model, credits and hot cases first. Settling
// lets the slide and layout move on between an action and its check, so the order of push, wait,
// act and measure matters. Positions are compared in page coordinates, or as offsets within one
// grabbed picture.
class PaintHomeMotionTest : public PaintFixture {
 protected:
  AiPaintCreatePage* push(const char* type) {
    ModuleInfo m;
    m.type = QString::fromLatin1(type);
    router->toNamed(QStringLiteral("/paintCreate"), {{"module_info", QVariant::fromValue(m)}});
    settle(32);
    auto* page = dynamic_cast<AiPaintCreatePage*>(router->top().widget);
    if (page) page->resize(1000, 700);
    return page;
  }
  // The model, the credits and the hot cases are separate pieces of form state, so all three are
  // tested; stopping at the first would let a test measure a form that is still growing.
  bool loaded(PaintFormState& s) {
    return settleUntil([&] {
      return !s.selectedModel.get().model.isEmpty() && s.credits.credits > 0 && !s.hotCases.isEmpty();
    });
  }
  // Negative pixels scroll down, as in Qt's wheel convention. The event goes straight to the
  // viewport's centre, and processEvents then delivers posted layout events, so callers can read
  // positions right after the call.
  void wheel(QScrollArea* list, int pixels) {
    const QPointF at(list->viewport()->width() / 2.0, list->viewport()->height() / 2.0);
    QWheelEvent e(at, list->viewport()->mapToGlobal(at), QPoint(0, pixels), QPoint(0, pixels),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &e);
    QApplication::processEvents();
  }
  // Mapping to the page counts a shift made by any widget in between, which the widget's own y()
  // would miss.
  static int topIn(QWidget* w, QWidget* page) { return w->mapTo(page, QPoint(0, 0)).y(); }
};

TEST_F(PaintHomeMotionTest, ATabSwitchSlidesOverTheEasedCurve) {
  AiPaintCreatePage* page = push("text2image");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->tabPosition(), 0);
  page->tabBar()->tapTab(1);
  ASSERT_TRUE(page->imageTab());
  EXPECT_TRUE(page->textTab()->isVisibleTo(page)) << "both tabs show while sliding";
  EXPECT_TRUE(page->imageTab()->isVisibleTo(page));
  const Curve curve = Curve::cubic(0.25, 0.1, 0.25, 1.0);
  settle(128);
  const double mid = page->tabPosition();
  EXPECT_GT(mid, 0.05);
  EXPECT_LT(mid, 0.95);
  // The position must follow the eased curve at 128 ms and not merely lie between the ends; 0.1
  // leaves room for the step at which the last frame fell.
  EXPECT_NEAR(mid, curve(128.0 / kCodePagerSlideMs), 0.1);
  const int w = page->imageTab()->width();
  // The tabs move as one strip: at position 0.4 and a width of 1000, the image tab stands at 600
  // and the text tab at -400, edge to edge. Two pixels of slack cover rounding.
  EXPECT_NEAR(page->imageTab()->x(), (1 - mid) * w, 2);
  EXPECT_NEAR(page->textTab()->x(), -mid * w, 2);
  std::printf("sliding: %s\n", grabTo(page, "paint_home_sliding.png").toStdString().c_str());
  // A full slide length on top of the 128 ms already spent, so the slide must have ended and the
  // position is compared exactly.
  settle(kCodePagerSlideMs);
  EXPECT_EQ(page->tabPosition(), 1);
  EXPECT_EQ(page->imageTab()->x(), 0);
  EXPECT_FALSE(page->textTab()->isVisibleTo(page)) << "at rest only the chosen tab shows";
  EXPECT_TRUE(page->imageTab()->isVisibleTo(page));

  // Back again, and a switch to the tab already shown stays put.
  page->tabBar()->tapTab(0);
  settle(kCodePagerSlideMs + 32);
  EXPECT_EQ(page->tabPosition(), 0);
  EXPECT_FALSE(page->imageTab()->isVisibleTo(page));
  page->tabBar()->switchTo(0);
  EXPECT_EQ(page->tabPosition(), 0);
}

TEST_F(PaintHomeMotionTest, TheHeaderCollapsesBeforeTheListScrolls) {
  // visibleRegion() is empty for any widget in a hidden window, so without this the check that the
  // collapsed bar shows nothing would pass whatever the header did.
  window->show();
  AiPaintCreatePage* page = push("text2image");
  ASSERT_TRUE(page);
  auto* tab = page->textTab();
  ASSERT_TRUE(loaded(tab->logic()->state));
  settle(32);
  QScrollArea* list = tab->list();
  QScrollBar* bar = list->verticalScrollBar();
  // The list is later scrolled by 50, so its range has to exceed that, or the bar would stop at
  // its maximum and the sums below would not hold.
  ASSERT_GT(bar->maximum(), 100) << "the form is longer than the window";
  const double full = page->headerHeight();
  const int headerTop = topIn(page->tabBar(), page);
  const int tabTop = topIn(tab, page);

  wheel(list, -50);
  EXPECT_EQ(page->headerCollapse(), 50);
  EXPECT_EQ(bar->value(), 0) << "the header takes the scroll first";
  EXPECT_EQ(topIn(page->tabBar(), page), headerTop - 50) << "the type bar moves up";
  EXPECT_EQ(topIn(tab, page), tabTop - 50);

  // The header has already taken 50 and can take only full - 50 more. With a full height of 120,
  // 70 of these 120 pixels go to the header and the other 50 to the list.
  wheel(list, -int(full));
  EXPECT_EQ(page->headerCollapse(), full);
  EXPECT_EQ(bar->value(), 50) << "what the header cannot take scrolls the list";
  EXPECT_FALSE(page->tabBar()->visibleRegion().boundingRect().height() > 0)
      << "a collapsed header shows nothing of the bar";

  std::printf("collapsed: %s\n", grabTo(page, "paint_home_collapsed.png").toStdString().c_str());

  // Upwards the order is reversed: the list goes from 50 to 20 while the header stays collapsed.
  wheel(list, 30);
  EXPECT_EQ(bar->value(), 20);
  EXPECT_EQ(page->headerCollapse(), full) << "the list goes back to its top first";
  // One wheel step is split: 20 pixels bring the list to its top and the remaining 10 open the
  // header, hence full - 10.
  wheel(list, 30);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(page->headerCollapse(), full - 10);
  // More than is left to open, so this also checks that the collapse stops at 0 and the layout
  // returns to where it began.
  wheel(list, 500);
  EXPECT_EQ(page->headerCollapse(), 0);
  EXPECT_EQ(topIn(page->tabBar(), page), headerTop);
  EXPECT_EQ(topIn(tab, page), tabTop);
}

TEST_F(PaintHomeMotionTest, TheSelectedStyleGroupIsMarkedWithAFadingBar) {
  AiPaintCreatePage* page = push("text2image");
  auto* tab = page->textTab();
  ASSERT_TRUE(loaded(tab->logic()->state));
  settle(32);
  ASSERT_TRUE(tab->styles()->isVisibleTo(tab));
  TabBarView* tabs = tab->styles()->tabs();
  const QRectF mark = tabs->indicatorRect();
  ASSERT_FALSE(mark.isEmpty());
  QWidget* content = tab->list()->widget();
  // Grabbing the scroll area's content, not its viewport, draws the style tabs even when they lie
  // below the visible part.
  const QImage shot = content->grab().toImage();
  const QPoint origin = tabs->mapTo(content, QPoint(0, 0));  // after the grab has laid it out
  shot.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/style_tabs.png"));
  const int y = origin.y() + int(mark.center().y());
  // The samples lie just inside the mark's ends, since the edge pixels may be blended. Widget
  // coordinates index the picture directly, which holds at a device pixel ratio of 1.
  const QColor left = shot.pixelColor(origin.x() + int(mark.left()) + 3, y);
  const QColor middle = shot.pixelColor(origin.x() + int(mark.center().x()), y);
  const QColor right = shot.pixelColor(origin.x() + int(mark.right()) - 2, y);
  EXPECT_LT(left.red(), 90) << "the accent blue at the left";
  EXPECT_GT(left.blue(), 220);
  EXPECT_GT(middle.red(), left.red() + 40) << "fading towards the right";
  EXPECT_GT(right.red(), 220) << "almost the page colour at the right";
  EXPECT_GT(right.green(), 220);
}

// Pixels of exactly `colour` in `w`'s picture (mostly the cores of its glyphs).
int pixelsOf(QWidget* w, QColor colour) {
  const QImage shot = w->grab().toImage();
  int n = 0;
  // The match is exact, alpha included, so blended glyph edges mostly drop out.
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) == colour.rgba()) ++n;
  return n;
}

TEST_F(PaintHomeMotionTest, GreyTextsTakeTheDarkThemeWithoutAReopen) {
  AiPaintCreatePage* page = push("image2image");
  auto* tab = page->imageTab();
  ASSERT_TRUE(loaded(tab->logic()->state));
  settle(32);
  // Labels are found by their translated text; a missing one gives a null pointer, which the loop
  // below catches before it is used.
  auto labelWith = [&](const char* key) -> QLabel* {
    for (QLabel* l : tab->findChildren<QLabel*>())
      if (l->text() == tr_(key)) return l;
    return nullptr;
  };
  QWidget* texts[] = {tab->prompt()->counter(), labelWith("aivideo_image_ai_video_hot_desc"),
                      labelWith("aivideo_image_ai_video_upload_desc")};
  const QColor light(0x99, 0x99, 0x99), dark(0x88, 0x88, 0x88);
  for (QWidget* w : texts) {
    ASSERT_TRUE(w);
    // The strict comparison also fails when neither grey is found, as 0 is not greater than 0, so
    // a text that draws nothing cannot pass.
    EXPECT_GT(pixelsOf(w, light), 3 * pixelsOf(w, dark)) << w->metaObject()->className();
  }
  setDarkTheme(true);
  // The theme value is set before the event is fired, so listeners read the new one. Nothing
  // settles afterwards: the same label objects must draw in the dark grey at the very next grab.
  appEventBus().fire(ThemeModeEvent{});
  for (QWidget* w : texts) {
    // Edge pixels of the dark grey over the page can match the light grey now and then.
    EXPECT_GT(pixelsOf(w, dark), 3 * pixelsOf(w, light)) << w->metaObject()->className();
  }
}

}  // namespace
