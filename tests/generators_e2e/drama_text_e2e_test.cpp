// The short-drama and text-to-video generators as a user goes through them, on a real X display
// against the local back end: from the create tab's cards, a creation on each short-drama tab
// (the anime one with a picture through the crop sheet) and a text-to-video creation, each
// ending on the mine page's works tab with "/aiVideoDetail" on top.

#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include "app/features/account/mine_page.h"
#include "app/features/generators/controllers/ai_video_text_ai_video_logic.h"
#include "app/features/generators/controllers/sora_members.h"
#include "app/features/generators/pages/ai_video_duanju_pages.h"
#include "app/features/generators/pages/ai_video_text_ai_video_page.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/state/sora_generator_state.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/widgets/lists/code_pager.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/generators_e2e/generator_picture.h"
#include "tests/support/studio_harness.h"

namespace drama_text_e2e {
namespace {

using namespace studio_e2e;

// Mouse and keyboard input drives the pages from a create card to the detail page, and the
// requests recorded by the back end are compared with what was typed. A test opens a card, waits
// for formLoaded(), adds a picture where one is wanted and then hands the page to createFrom(),
// which types, submits and checks where the user ends up. Routes must be at rest before each
// click, since a moving page would not be where the click lands. This constant is the position of
// the mine page in the navigation, where a creation is expected to end.
constexpr int kDramaMineTab = 4;

class DramaTextE2e : public StudioHarness {
 protected:
  // The detail page is installed along with the two form pages, because each creation ends on its
  // route.
  void installPages() override {
    installAiVideoDuanjuPage();
    installAiVideoTextAiVideoPage();
    installVideoDetailPage();
  }

  // The card is found by its module type. The result is null when the page that opens is not a P,
  // so callers check it before use.
  template <class P>
  P* openCard(const char* type) {
    return openCreateCard<P>(QLatin1String(type));
  }
  static bool formLoaded(const SoraGeneratorState& s) {
    // Credits above zero stand for an answered cost, so these flows need models that cost
    // something; one with a cost of 0 would never count as loaded.
    return s.loaded && !s.selectedModel.get().model_id.isEmpty() && s.credits.credits > 0;
  }
  size_t answeredCount(const std::string& path) const {
    size_t n = 0;
    // A request still in progress has status 0 and is left out: three requests with one pending
    // count as 2.
    for (const auto& r : backend.requestsTo(path)) n += r.answeredStatus != 0 ? 1 : 0;
    return n;
  }
  // Types a prompt, creates, and checks the works tab with the detail on top.
  void createFrom(SoraFormPage* page, const QString& prompt, const std::string& submitPath) {
    // A failed ASSERT in here leaves only this function, and the calling test continues after it.
    SoraGeneratorState& s = page->formLogic()->form();
    // The clicks are real mouse events at screen positions, so the box must be scrolled into view
    // first; the keys typed next go to whatever has the focus.
    bringIntoView(page->prompt()->box());
    click(page->prompt()->box());
    type(prompt);
    ASSERT_TRUE(waitUntil([&] { return s.submitEnabled.get(); })) << "the typed prompt enables create";
    waitForRoutesAtRest();
    // Taken before the click, because a test may submit to the same path twice: the second
    // creation has to bring the count from 1 to 2.
    const size_t before = answeredCount(submitPath);
    // The create button is a composite widget, and the part that takes the click is the push
    // button inside it.
    click(page->createButton()->findChild<QPushButton*>());
    ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, 15000))
        << "top route " << router()->currentRouteName().toStdString();
    // Exactly one more answered submit: a click that was sent twice would fail here even though
    // the right page opened.
    ASSERT_EQ(answeredCount(submitPath), before + 1);
    EXPECT_EQ(backend.lastRequest(submitPath)->bodyObject().value("prompt").toString(), prompt);
    // The detail page lies on top, while the navigation below it has already moved to the mine
    // page, where going back will lead.
    EXPECT_EQ(nav()->shownIndex(), kDramaMineTab);
    auto* mine = dynamic_cast<MinePage*>(nav()->tabBody(kDramaMineTab));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->shownSubTab(), 0) << "the works sub-tab";
  }
};

TEST_F(DramaTextE2e, ACreationOnEachShortDramaTab) {
  // The file has to exist before the slot is tapped, as it is what the file choice returns.
  const QString picture = writeGeneratorPicture(files.filePath(QStringLiteral("drama.png")));
  startStudio();
  auto* page = openCard<AiVideoDuanjuPage>("sora_dongmanduanju");
  ASSERT_NE(page, nullptr) << "the anime card opens /aiVideoDuanju";
  // The card's type selects the tab: the anime type starts on tab 1, the right half of the bar.
  ASSERT_EQ(page->startTab(), 1);
  AiVideoDuanjuAnimePage* anime = page->animeTab();
  SoraGeneratorState& s = anime->formLogic()->form();
  ASSERT_TRUE(waitUntil([&] { return formLoaded(s); }));
  // Queued before the click, since the file choice is answered as soon as the slot asks for it.
  openAnswers << picture;
  bringIntoView(anime->pictureSlot());
  click(anime->pictureSlot());
  ImageCropSheet* sheet = shownCropSheet();
  ASSERT_TRUE(sheet) << "the crop sheet shows the picked picture";
  waitForRoutesAtRest();
  click(sheet->confirmButton());
  // The sheet may close before the cut picture has reached the form, so both are waited for.
  ASSERT_TRUE(waitUntil([&] {
    return findWidget<ImageCropSheet>(window.get()) == nullptr && !s.pickedImage.get().path.isEmpty();
  })) << "the cut picture is taken";
  waitForRoutesAtRest();
  // Probe: the anime half selected, the picture in the slot, create disabled without a prompt.
  const QImage animeShot = screenshot(QStringLiteral("drama_02_anime_tab"), [&](const QImage& img) {
    // A photo brings many colours into the slot's area, a plain slot only a few. The same count is
    // asserted again below on the image that was kept.
    return colourCount(img, inWindow(anime->pictureSlot())) > 3 && anime->createButton()->costShown();
  });
  EXPECT_TRUE(page->typeTabBar()->rightSelected());
  // The picture alone is not enough to create; the prompt is still missing.
  EXPECT_FALSE(anime->createButton()->isTapEnabled());
  EXPECT_GT(colourCount(animeShot, inWindow(anime->pictureSlot())), 3) << "the picture is in the slot";
  createFrom(anime, QStringLiteral("樱花树下的少女回眸一笑"), "/tweetSora/commonSubmit");
  const QJsonObject sent = backend.lastRequest("/tweetSora/commonSubmit")->bodyObject();
  EXPECT_EQ(sent.value("type").toString(), "sora_dongmanduanju");
  // The form sends the address under which the back end stored the picture, not the local file's
  // path.
  EXPECT_TRUE(sent.value("image_url").toString().contains("/cos/"));

  // Again from the create tab, then the live-action tab through the switch.
  router()->back();
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() != QLatin1String("/aiVideoDetail"); }));
  waitForRoutesAtRest();
  // This is a new page. The anime page and its state from the first round belong to the closed one
  // and are not used from here on.
  page = openCard<AiVideoDuanjuPage>("sora_dongmanduanju");
  ASSERT_NE(page, nullptr);
  TypeTabBar* bar = page->typeTabBar();
  waitForRoutesAtRest();
  // A quarter of the width is the middle of the left half: a bar 400 wide is hit at x = 100. The
  // event goes to the window, so Qt has to find the tab bar under that point itself.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                    bar->mapTo(window.get(), QPoint(bar->width() / 4, bar->height() / 2)));
  // The shown index can change while the pages still slide, so the position must also have come to
  // rest at exactly 0.
  ASSERT_TRUE(waitUntil([&] { return page->pager()->shown() == 0 && page->pager()->position() == 0.0; }));
  AiVideoDuanjuLivePage* live = page->liveTab();
  // The live tab has a form of its own that loads separately; the anime tab being ready says
  // nothing about it.
  ASSERT_TRUE(waitUntil([&] { return formLoaded(live->formLogic()->form()); }));
  const QImage liveShot = screenshot(QStringLiteral("drama_01_live_tab"), [&](const QImage& img) {
    return inked(img, inWindow(bar)) > 200 && live->createButton()->costShown();
  });
  EXPECT_FALSE(bar->rightSelected());
  EXPECT_FALSE(live->createButton()->isTapEnabled());
  EXPECT_GT(inked(liveShot, inWindow(bar)), 200);
  createFrom(live, QStringLiteral("雨夜车站，两位老友重逢"), "/tweetSora/commonSubmit");
  // The card was the anime one, yet the live type is sent: the type follows the tab the user is
  // on, not the card that opened the page.
  EXPECT_EQ(backend.lastRequest("/tweetSora/commonSubmit")->bodyObject().value("type").toString(), "sora_zhenrenduanju");
}

TEST_F(DramaTextE2e, ATextToVideoCreation) {
  startStudio();
  auto* page = openCard<AiVideoTextAiVideoPage>("sora_text2video");
  ASSERT_NE(page, nullptr) << "the text-to-video card opens /aiVideoTextAiVideo";
  SoraGeneratorState& s = page->formLogic()->form();
  ASSERT_TRUE(waitUntil([&] { return formLoaded(s); }));
  waitForRoutesAtRest();
  // Probe: two models offered, the create button disabled without a prompt.
  const QImage opened = screenshot(QStringLiteral("text_01_page"), [&](const QImage& img) {
    return page->createButton()->costShown() && inked(img, inWindow(page->models())) > 200;
  });
  EXPECT_TRUE(page->models()->isVisible());
  EXPECT_FALSE(page->createButton()->isTapEnabled());
  EXPECT_GT(inked(opened, inWindow(page->createButton())), 200);
  // This page submits to a path of its own, so the counts and the last request are taken from
  // there.
  createFrom(page, QStringLiteral("海边日落，一只白鸟掠过金色的浪花"), "/tweetSora/text2videoSubmit");
  const QJsonObject sent = backend.lastRequest("/tweetSora/text2videoSubmit")->bodyObject();
  // The key must be absent altogether; an empty image_url would fail as well.
  EXPECT_FALSE(sent.contains("image_url"));
  // No model was tapped, so this is the one the form chose by itself on load.
  EXPECT_EQ(sent.value("model_id").toString(), "t1");
}

}  // namespace
}  // namespace drama_text_e2e
