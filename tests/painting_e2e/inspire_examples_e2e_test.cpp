// The example list as a user reaches it, on a real X display against the local back end:
// from the create tab the painting page's examples button opens the list, a card opens the
// detail pager, collecting it there and making the same closes both and fills the painting
// form with the example's prompt; the description sheet shows what the example was made from;
// the mine tab's favourites then show the item collected in the pager. Each step is checked
// on the screen's own picture, kept in E2E_SHOT_DIR.

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/account/mine_page.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/features/inspiration/inspire_description_sheet.h"
#include "app/features/inspiration/inspire_favorites_logic.h"
#include "app/features/inspiration/inspire_favorites_view.h"
#include "app/features/inspiration/inspire_feed_grid.h"
#include "app/features/inspiration/inspire_list_logic.h"
#include "app/features/inspiration/inspire_list_page.h"
#include "app/features/inspiration/inspire_pager_item.h"
#include "app/features/inspiration/inspire_pager_page.h"
#include "app/features/painting/paint_create_page.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/features/painting/paint_text2image_logic.h"
#include "app/features/painting/paint_text2image_page.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/tab_page_view.h"
#include "tests/painting_e2e/painting_studio.h"

namespace painting_e2e {
namespace {

using namespace studio_e2e;

constexpr int kExamplesMineTab = 4;
constexpr int kExamplesFavouritesSubTab = 4;

class InspireExamplesE2e : public PaintingStudio {
 protected:
  void installPages() override {
    PaintingStudio::installPages();
    installInspireListPages();
    installInspirePagerPage();
  }
  InspireListPage* examples() const { return topPage<InspireListPage>(); }
  InspireFavoritesView* favourites() const {
    auto* mine = nav() ? dynamic_cast<MinePage*>(nav()->tabBody(kExamplesMineTab)) : nullptr;
    if (!mine || mine->shownSubTab() != kExamplesFavouritesSubTab) return nullptr;
    return dynamic_cast<InspireFavoritesView*>(mine->subTabBody(kExamplesFavouritesSubTab));
  }
};

TEST_F(InspireExamplesE2e, AnExampleFromThePaintingPageFillsTheFormAndItsCollectShowsInTheFavourites) {
  startStudio();
  AiPaintCreatePage* create = openPainting(openCreateHome());
  ASSERT_NE(create, nullptr);
  ASSERT_TRUE(waitUntil([&] { return create->textTab() && loaded(create->textTab()->logic()->state); }));

  // The examples button: the list of text-to-image examples.
  ASSERT_FALSE(create->appBar()->actions().isEmpty());
  click(create->appBar()->actions().first());
  ASSERT_TRUE(waitUntil([&] { return examples() && examples()->feed()->cardAt(0) && examples()->feed()->cardAt(0)->isVisible(); }));
  InspireListPage* list = examples();
  EXPECT_EQ(list->logic()->state.moduleInfo->type, "text2image");
  InspireCard* card = list->feed()->cardAt(0);
  const QImage listed = screenshot(QStringLiteral("examples_01_list"), [&](const QImage& s) {
    return colourCount(s, inWindow(card)) > 20;
  });
  EXPECT_GT(colourCount(listed, inWindow(card)), 20) << "the card's picture is on screen";
  const ExploreItemPtr example = list->logic()->state.items.at(0);

  // A card opens the pager on it; collect it there.
  click(card);
  InspirePagerPage* pager = nullptr;
  InspirePagerItem* page = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    pager = topPage<InspirePagerPage>();
    page = pager ? pager->pageAt(0) : nullptr;
    return page && page->makeSameButton()->isVisible() && page->collectButton()->isVisible();
  })) << "the pager shows the example with its buttons";
  click(page->collectButton());
  ASSERT_TRUE(waitUntil([&] { return example->is_collect == QLatin1String("1"); })) << "collected";

  // The description sheet: the prompt the example was made from, 3/5 of the window high.
  ASSERT_TRUE(waitUntil([&] { return page->expandButton() && page->expandButton()->isVisible(); }));
  click(page->expandButton());
  InspireDescriptionSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = dynamic_cast<InspireDescriptionSheet*>(router()->top().widget);
    return sheet && page->sheetProgress().get() >= 1.0;
  })) << "the sheet is open";
  EXPECT_TRUE(page->holdFlag());
  ASSERT_NE(sheet->content(), nullptr);
  const QRect area = inWindow(sheet->contentArea());
  const int pageHeight = router()->host()->height();
  EXPECT_NEAR(area.height(), pageHeight * 3 / 5, 2) << "the content area is 3/5 of the page area";
  const QImage opened = screenshot(QStringLiteral("examples_02_sheet"), [&](const QImage& s) {
    return inked(s, area) > 200;
  });
  EXPECT_GT(inked(opened, area), 200) << "the prompt is on screen";
  click(sheet->closeButton());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == "/inspireDetail" && page->sheetProgress().get() == 0.0 && !router()->top().modal; }));
  EXPECT_FALSE(page->holdFlag()) << "closing the sheet clears the hold";

  // Make-same hands the example back: pager and list close, the form shows its prompt.
  click(page->makeSameButton());
  ASSERT_TRUE(waitUntil([&] { return topPage<AiPaintCreatePage>() == create; })) << router()->currentRouteName().toStdString();
  const QString prompt =
      QJsonDocument::fromJson(example->params.toUtf8()).object().value(QStringLiteral("prompt")).toString();
  ASSERT_FALSE(prompt.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return create->textTab()->prompt()->box()->toPlainText() == prompt; }));
  const QImage filled = screenshot(QStringLiteral("examples_03_form_filled"), [&](const QImage& s) {
    return inked(s, inWindow(create->textTab()->prompt()->box())) > 150;
  });
  EXPECT_GT(inked(filled, inWindow(create->textTab()->prompt()->box())), 150) << "the prompt is on screen";

  // The favourites sub-tab of the mine tab shows the item collected in the pager.
  click(findWidget<AppBarBackButton>(create));
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == "/nav"; }));
  click(root->frame()->sideItem(kExamplesMineTab));
  auto* mine = static_cast<MinePage*>(nullptr);
  ASSERT_TRUE(waitUntil([&] {
    mine = nav() ? dynamic_cast<MinePage*>(nav()->tabBody(kExamplesMineTab)) : nullptr;
    return mine && nav()->shownIndex() == kExamplesMineTab && mine->tabBar()->isVisible();
  }));
  QTest::mouseClick(mine->tabBar(), Qt::LeftButton, {}, mine->tabBar()->tabRect(kExamplesFavouritesSubTab).center());
  InspireCard* collected = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    InspireFavoritesView* view = favourites();
    if (!view) return false;
    const auto& items = view->logic()->state.items;
    for (int i = 0; i < items.size(); ++i)
      if (items.at(i)->explore_id == example->explore_id) collected = view->feed()->cardAt(i);
    return collected && collected->isVisible();
  })) << "the favourites show the example collected in the pager";
  const QImage favs = screenshot(QStringLiteral("examples_04_favourites"), [&](const QImage& s) {
    return colourCount(s, inWindow(collected)) > 20;
  });
  EXPECT_GT(colourCount(favs, inWindow(collected)), 20);
}

TEST_F(InspireExamplesE2e, AModuleWithoutExamplesShowsTheEmptyPictureUnderItsGap) {
  startStudio();
  ModuleInfo module;
  module.type = QStringLiteral("sora_image2effect");
  router()->toNamed(QStringLiteral("/inspireList"), RouteArgs{{"module_info", QVariant::fromValue(module)}});
  EmptyView* empty = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    InspireListPage* list = examples();
    empty = list ? dynamic_cast<EmptyView*>(list->feed()->emptyView()) : nullptr;
    return empty && empty->isVisible() && empty->title() && *empty->title() == tr_("global_empty_demo_title");
  }));
  InspireListPage* list = examples();
  const QRectF art = empty->illustrationRect();
  const QRect artInWindow = art.translated(inWindow(empty).topLeft()).toRect();
  EXPECT_NEAR(art.top(), su(InspireListPage::kEmptyTopUnits), 2) << "the picture sits under its gap";
  EXPECT_GE(artInWindow.top(), inWindow(list->appBar()).bottom()) << "below the top bar";
  // Beside the picture the backdrop alone, at the same height.
  const QRect beside = artInWindow.translated(-artInWindow.width() - int(su(60)), 0);
  const QImage shot = screenshot(QStringLiteral("examples_05_empty"), [&](const QImage& s) {
    return colourCount(s, artInWindow) > colourCount(s, beside) + 2;
  });
  EXPECT_GT(colourCount(shot, artInWindow), colourCount(shot, beside) + 2) << "the empty-list picture is drawn";
  const QRect gap(artInWindow.left(), inWindow(list->appBar()).bottom() + 4, artInWindow.width(),
                  artInWindow.top() - inWindow(list->appBar()).bottom() - 8);
  EXPECT_LT(inked(shot, gap), 20) << "nothing is drawn in the gap above it";
}

}  // namespace
}  // namespace painting_e2e
