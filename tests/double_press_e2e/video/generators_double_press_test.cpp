// A nervous user on the video generators: each create double-clicked, then pressed twice with
// Space, sends one submission and charges once, and leaves the new work's page on top.

#include <gtest/gtest.h>

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>
#include <functional>

#include "app/features/generators/controllers/sora_members.h"
#include "app/features/generators/pages/ai_video_duanju_pages.h"
#include "app/features/generators/pages/ai_video_image_ai_pages.h"
#include "app/features/generators/pages/ai_video_text_ai_video_page.h"
#include "app/features/generators/pages/sora_form_page.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/state/sora_generator_state.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/widgets/lists/code_pager.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/double_press_e2e/video/video_double_press.h"
#include "tests/generators_e2e/generator_picture.h"
#include "tests/support/studio_harness.h"

namespace video_double_press {
namespace {

using namespace studio_e2e;

// One generator's form, opened fresh from the create tab: the page, ready to create.
struct GeneratorRow {
  const char* name;
  // Two rows share one address, so the count before each press is the base for comparison, not
  // zero.
  const char* submitPath;
  // Gives the form on the common base type, which lets one loop drive all the generators; null
  // means the form could not be reached and stops the test.
  std::function<SoraFormPage*()> open;
  bool picture = false;  // the form needs a picture through the crop sheet
};

}  // namespace

// The generators' create buttons: sora text to video, the promotion video (a picture), the
// short drama's live-action tab.
TEST_F(VideoDoublePress, GeneratorsCreate) {
  const QString picture = writeGeneratorPicture(files.filePath(QStringLiteral("gen.png")));
  startStudio();
  const GeneratorRow rows[] = {
      {"sora text to video", "/tweetSora/text2videoSubmit",
       [this]() -> SoraFormPage* {
         return openCreateCard<AiVideoTextAiVideoPage>(QStringLiteral("sora_text2video"));
       }},
      {"promotion video", "/tweetSora/commonSubmit",
       [this]() -> SoraFormPage* {
         return openCreateCard<AiVideoImageAiDaihuoPage>(QStringLiteral("sora_daihuo"));
       },
       true},
      {"short drama live action", "/tweetSora/commonSubmit",
       [this]() -> SoraFormPage* {
         auto* page = openCreateCard<AiVideoDuanjuPage>(QStringLiteral("sora_dongmanduanju"));
         if (!page) return nullptr;
         waitForRoutesAtRest();
         // The live-action form is a tab inside the page, so it has to be brought forward before
         // it can be returned as the form.
         TypeTabBar* bar = page->typeTabBar();
         // A quarter of the width and half the height is the middle of the left of two equal tabs:
         // on a bar 400 by 40 that is (100, 20). The point is mapped to the window because the
         // click is sent to the window's handle.
         QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                           bar->mapTo(window.get(), QPoint(bar->width() / 4, bar->height() / 2)));
         // shown() alone could be 0 while the pages still slide; the position must be exactly 0.0
         // too, so that later clicks meet a form that stands still.
         if (!waitUntil([&] { return page->pager()->shown() == 0 && page->pager()->position() == 0.0; }))
           return nullptr;
         return page->liveTab();
       }},
  };
  for (const GeneratorRow& row : rows) {
    for (const bool keyboard : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (keyboard ? ": Space twice" : ": double click"));
      SoraFormPage* page = row.open();
      ASSERT_TRUE(page);
      SoraGeneratorState& s = page->formLogic()->form();
      // The model and the price arrive after the page opens. Without the wait, the cost read below
      // could be 0.
      ASSERT_TRUE(waitUntil([&] {
        return s.loaded && !s.selectedModel.get().model_id.isEmpty() && s.credits.credits > 0;
      }));
      waitForRoutesAtRest();
      // Skipped when the form already holds a picture; otherwise the picker's answer is queued
      // before the click that opens it.
      if (row.picture && s.pickedImage.get().path.isEmpty()) {
        openAnswers << picture;
        bringIntoView(page->pictureSlot());
        click(page->pictureSlot());
        ImageCropSheet* sheet = shownCropSheet();
        ASSERT_TRUE(sheet);
        waitForRoutesAtRest();
        click(sheet->confirmButton());
        ASSERT_TRUE(waitUntil([&] {
          return findWidget<ImageCropSheet>(window.get()) == nullptr && !s.pickedImage.get().path.isEmpty();
        }));
        waitForRoutesAtRest();
      }
      // Text is typed only if the form cannot submit yet. The click comes first because typed keys
      // go to the focused field.
      if (!s.submitEnabled.get()) {
        bringIntoView(page->prompt()->box());
        click(page->prompt()->box());
        type(QStringLiteral("雨夜车站，两位老友重逢"));
      }
      ASSERT_TRUE(waitUntil([&] { return s.submitEnabled.get(); }));
      waitForRoutesAtRest();
      QPushButton* create = page->createButton()->findChild<QPushButton*>();
      bringIntoView(create);
      const size_t sent = backend.requestCount(row.submitPath);
      const int64_t credits = backend.creditsBalance();
      // Copied before the press, because s refers to state of the form page, which the press may
      // close.
      const qint64 cost = s.credits.credits;
      pressNervously(create, keyboard);
      ASSERT_TRUE(waitForNewDetail());
      EXPECT_EQ(backend.requestCount(row.submitPath), sent + 1) << "one submission";
      // Compared with the price the form showed, not with an earlier round: at a price of 30, a
      // balance of 500 must become 470, and 440 would mean two charges.
      EXPECT_EQ(credits - backend.creditsBalance(), cost) << "one charge";
      EXPECT_TRUE(nothingOpenOver());
      // The next round opens its card from the create tab, so the work's page has to be left
      // first.
      backToNav();
    }
  }
}

}  // namespace video_double_press
