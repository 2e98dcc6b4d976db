// The AI writing of the text-to-video page as a user goes through it, on a real X display
// against the local back end: the sheet opens with the storyboard's two writing tools as tabs,
// the first tool's example is tried and sent, the answer streams with the stop button showing,
// and use puts the answer into the page's text. Each step is checked on the screen's own
// picture, which is kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPlainTextEdit>

#include "app/backend/writer_stream.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/lipsync_dance/ai_video_text_prompt_logic.h"
#include "app/features/lipsync_dance/ai_video_text_prompt_page.h"
#include "app/features/lipsync_dance/avp_switch_logic.h"
#include "app/features/lipsync_dance/avp_switch_page.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/media/media_source.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/tab_page_view.h"
#include "app/widgets/text/writer_answer_view.h"
#include "tests/backend/tools_studio.h"
#include "tests/support/studio_harness.h"

namespace prompt_tools_e2e {
namespace {

using namespace studio_e2e;


// Runs the studio on a real display and takes one user's path from the text-to-video page to the
// AI-writing sheet and back with an answer. The fixture installs the two page families the path
// needs and opens the starting page; the test then acts, waits for widget state and takes a
// picture. A picture is judged by how much ink lies inside a widget's rectangle, so the widget
// must be laid out and drawn, not just present. The reply's stream is held by a gate shared
// between the back end's handler and the test, which keeps the mid-stream picture from racing the
// end of the answer.
class PromptToolsE2e : public StudioHarness {
 protected:
  void installPages() override {
    installAVTCPage();
    installPromptTools();
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  }
  // Undoes the assets directory set in installPages(), which is set through a free function and so
  // is not tied to this fixture's life.
  void TearDown() override {
    setAssetsDirForTests(QString());
    StudioHarness::TearDown();
  }
  // Null if the card could not be clicked. Waits for the four modules as well as the page, since
  // the page can be on top before its list is filled.
  AVTCPage* openTextToVideo() {
    if (!clickCreateCard(QStringLiteral("text2video"))) return nullptr;
    AVTCPage* page = nullptr;
    waitUntil([&] {
      page = topPage<AVTCPage>();
      return page && page->logic()->state.moduleList.size() == 4;
    });
    return page;
  }
};

TEST_F(PromptToolsE2e, WriteWithTheFirstToolAndTakeTheAnswer) {
  // Agreement is stored before the studio starts, as the steps below have none that answers the
  // privacy question.
  prefs().setBool(kAiPrivacyAgreedKey, true);
  prefs().setText("AI_VIDEO_TEMPLATE", QStringLiteral("{\"text2video\":\"%1\"}").arg(QDate::currentDate().toString("yyyy-MM-dd")));
  // The answer holds after its third piece until the mid-stream picture has been taken.
  auto midway = std::make_shared<localbackend::Gate>();
  const std::string base = backend.baseUrl();
  // The handler captures the gate and the base address by value because it runs later, when the
  // request comes in. The gate sits on index 3, the fourth piece, so pieces 0 to 2 go out at once;
  // a reply of three pieces or fewer gets no gate.
  backend.on("/toolCollection/send", [midway, base](const localbackend::Request& r) {
    localbackend::Reply reply = *localbackend::ToolsStudio::answer(r, base);
    if (reply.stream.size() > 3) reply.stream[3].gate = midway;
    return reply;
  });
  startStudio();
  AVTCPage* page = openTextToVideo();
  ASSERT_TRUE(page);
  // A page still sliding in would move away from under the click.
  waitForRoutesAtRest();

  click(page->findChild<QWidget*>("avtc_ai_writing"));
  AVPSwitchPage* sw = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sw = findWidget<AVPSwitchPage>(window.get())) && sw->isVisible(); }));
  ASSERT_TRUE(sw->tabBar());
  EXPECT_EQ(sw->tabBar()->titles(), QStringList({"故事脚本", "画面描述"}));
  AiVideoTextPromptPage* tab = sw->shownPage();
  ASSERT_TRUE(tab);
  // Both fields must exist before the picture, whose check takes the first chip field.
  ASSERT_TRUE(waitUntil([&] { return tab->textFields().size() == 1 && tab->chipFields().size() == 1; }));
  // The callback says when the picture is good enough; the same limits are asserted afterwards, so
  // a picture that falls short fails with its own message.
  const QImage opened = screenshot(QStringLiteral("prompt_01_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(sw->tabBar())) > 100 && inked(s, inWindow(tab->chipFields().first())) > 100;
  });
  EXPECT_GT(inked(opened, inWindow(sw->tabBar())), 100) << "the tab titles are drawn";
  EXPECT_GT(inked(opened, inWindow(tab->chipFields().first())), 100) << "the chips are drawn";

  // The second tool's form, then back to the first (built anew).
  const QRect second = sw->tabBar()->tabRect(1);
  // The target is one tab's rectangle inside the bar, not a widget of its own, so the press and
  // release are built by hand at its centre.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(second.center()), sw->tabBar()->mapToGlobal(QPointF(second.center())),
                    Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(sw->tabBar(), &press);
  // On release the button that changed is the left one, but none is held any more.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(second.center()),
                      sw->tabBar()->mapToGlobal(QPointF(second.center())), Qt::LeftButton, Qt::NoButton, {});
  QCoreApplication::sendEvent(sw->tabBar(), &release);
  // The second tool is told apart by its two text fields; the first has one.
  ASSERT_TRUE(waitUntil([&] { return sw->shownIndex() == 1 && sw->shownPage()->textFields().size() == 2; }));
  AiVideoTextPromptPage* pictureTool = sw->shownPage();
  const QImage secondTab = screenshot(QStringLiteral("prompt_01b_second_tab"), [&](const QImage& s) {
    return inked(s, inWindow(pictureTool->textFields().first())) > 100;
  });
  EXPECT_GT(inked(secondTab, inWindow(pictureTool->textFields().first())), 100) << "the one-line field and its buttons";
  const QRect first = sw->tabBar()->tabRect(0);
  QMouseEvent press0(QEvent::MouseButtonPress, QPointF(first.center()), sw->tabBar()->mapToGlobal(QPointF(first.center())),
                     Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(sw->tabBar(), &press0);
  QMouseEvent release0(QEvent::MouseButtonRelease, QPointF(first.center()),
                       sw->tabBar()->mapToGlobal(QPointF(first.center())), Qt::LeftButton, Qt::NoButton, {});
  QCoreApplication::sendEvent(sw->tabBar(), &release0);
  ASSERT_TRUE(waitUntil([&] { return sw->shownIndex() == 0 && sw->shownPage()->textFields().size() == 1; }));
  // The page held until now went when its tab was left, so the pointer is fetched again before it
  // is used below.
  tab = sw->shownPage();
  waitForRoutesAtRest();

  // The example, then send.
  QAbstractButton* tryButton = nullptr;
  // isVisible() is also true for a button scrolled out of view; a visible region that is not empty
  // means part of it can really be clicked.
  ASSERT_TRUE(waitUntil([&] {
    tryButton = tab->formArea()->findChild<QAbstractButton*>("tool_detail_try_btn");
    return tryButton && tryButton->isVisible() && !tryButton->visibleRegion().isEmpty();
  }));
  click(tryButton);
  // Sending becomes possible once the example has filled the form.
  ASSERT_TRUE(waitUntil([&] { return tab->submitButton()->isEnabled(); }));
  click(tab->submitButton());
  ASSERT_TRUE(waitUntil([&] { return tab->stopButton()->isVisible(); }));
  const QImage streaming = screenshot(QStringLiteral("prompt_02_streaming"), [&](const QImage& s) {
    return inked(s, inWindow(tab->stopButton())) > 200 && inked(s, inWindow(tab->answerView())) > 1500;
  });
  // Probes on the stop button: the accent fill at its left, white text at its centre line.
  const QRect stop = inWindow(tab->stopButton());
  EXPECT_GT(inked(streaming, stop), 200) << "the stop button is drawn";
  // The probe sits past a rounded left end and above the text line. For a button 48 px high with
  // its top at 100, that is 28 px in from the left and at y 107, 16 px above the centre at 123.
  const QColor fill = streaming.pixelColor(stop.left() + stop.height() / 2 + 4, stop.center().y() - stop.height() / 3);
  // White text would pass the blue limit but fail the red one, so the two together tell the fill
  // from the label.
  EXPECT_GT(fill.blue(), 200) << "accent fill";
  EXPECT_LT(fill.red(), 120) << "accent fill";
  EXPECT_GT(inked(streaming, inWindow(tab->answerView())), 100) << "part of the answer shows";
  EXPECT_TRUE(tab->logic()->state.generating.get()) << "screenshot taken mid-stream";
  // Opened only after the mid-stream checks; while it is shut the answer cannot finish and the use
  // button would not come.
  midway->open();

  ASSERT_TRUE(waitUntil([&] { return tab->useButton()->isVisible(); }, 20000));
  // Copied before use is clicked, because the sheet closes then and takes the tab and its state
  // with it.
  const QString answer = tab->logic()->state.answer.msg;
  // The closing words show that the pieces held behind the gate arrived too.
  EXPECT_TRUE(answer.endsWith(QStringLiteral("——那就是家。")));
  const QImage done = screenshot(QStringLiteral("prompt_03_answer"), [&](const QImage& s) {
    return inked(s, inWindow(tab->useButton())) > 100 && inked(s, inWindow(tab->tip())) > 20;
  });
  EXPECT_GT(inked(done, inWindow(tab->useButton())), 100);
  EXPECT_GT(inked(done, inWindow(tab->regenerateButton())), 100);
  EXPECT_GT(inked(done, inWindow(tab->tip())), 20) << "the tip is drawn";

  click(tab->useButton());
  ASSERT_TRUE(waitUntil([&] { return page->textField()->toPlainText() == answer; }));
  // The switch controller goes with its page, so the registry is asked once the sheet's closing
  // has come to rest.
  waitForRoutesAtRest();
  EXPECT_FALSE(registry().isRegistered<AVPSwitchLogic>());
  const QImage taken = screenshot(QStringLiteral("prompt_04_taken"), [&](const QImage& s) {
    return inked(s, inWindow(page->textField())) > 300;
  });
  EXPECT_GT(inked(taken, inWindow(page->textField())), 300) << "the answer shows in the page's text";
}

}  // namespace
}  // namespace prompt_tools_e2e
