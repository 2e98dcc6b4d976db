// The writing tools, the speech-text extraction and a tool's work page pressed by a nervous
// user, on a real X display against the in-process local back end: each button that starts
// work, double-clicked and then given Space twice, starts it once.

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <algorithm>

#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/extract/ai_video_extract_page.h"
#include "app/features/extract/aive_file_logic.h"
#include "app/features/extract/extract_file_tab.h"
#include "app/features/tools/ai_writer_entry_logic.h"
#include "app/features/tools/ai_writer_entry_page.h"
#include "app/features/tools/tool_card.h"
#include "app/features/tools/tools_generate_logic.h"
#include "app/features/tools/tools_generate_page.h"
#include "app/features/tools/tools_list_page.h"
#include "app/features/works/tool_detail_logic.h"
#include "app/features/works/tool_detail_page.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/state/works_records.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/forms/create_button.h"
#include "tests/support/studio_harness.h"

namespace double_press_tools {
namespace {

using namespace studio_e2e;

// Each test opens a real page, presses a work-starting button by double click and by Space twice,
// and requires that the work ran once. The pattern is the same throughout: take the count of
// requests or dialogs, press, wait for the result and for the routes at rest, then compare with
// the count plus one. The order matters, because a count read right after the press would miss a
// second request that comes late. The route stack, the visible confirm buttons and the open modals
// are checked too, since a doubled press can also leave a second page or question behind.
constexpr int kToolsTab = 3;

// No sheet, dialog or overlay is open.
bool nothingModalOpen() {
  // Two sources are asked: the tracker for the modals registered with it, then Qt's own top-level
  // windows for a visible QDialog that the tracker may not know.
  if (ModalTracker::instance().anyOpen()) return false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QDialog*>(w) && w->isVisible()) return false;
  return true;
}

// Looks through the whole stack, so a second copy of a page hidden under the first is counted too.
int routesNamed(Router* r, const QString& name) {
  const QStringList names = r->stackNames();
  return int(std::count(names.begin(), names.end(), name));
}

// The list holds the calls since it was last emptied, so callers compare against an earlier count.
int dialogsAsked(const QList<DialogCall>& calls, const QString& method) {
  return int(std::count_if(calls.begin(), calls.end(), [&](const DialogCall& c) { return c.method == method; }));
}

class ToolsDoublePress : public StudioHarness {
 protected:
  // Registers the pages that the tests reach by click or by route name.
  void installPages() override {
    installToolsListPage();
    installAiWriterEntryPage();
    installToolsGeneratePage();
    installVideoExtractPage();
    installToolDetailPage();
  }
  void SetUp() override {
    StudioHarness::SetUp();
    // The agreement is stored before the studio starts, so that no privacy question comes between
    // a press and the work it should start.
    prefs().setBool(kAiPrivacyAgreedKey, true);
  }
  // The visible confirm button of the question on screen, none without one.
  QAbstractButton* shownConfirm() const {
    // Several buttons can carry this name, for instance one in a question that is closed but not
    // yet deleted, so the visible one is picked.
    for (auto* b : window->findChildren<QAbstractButton*>(QStringLiteral("confirm_confirm")))
      if (b->isVisible()) return b;
    return nullptr;
  }
  // Adds 1 for each visible button, so a result of 2 means that a doubled press raised two
  // questions.
  int confirmsShown() const {
    int n = 0;
    for (auto* b : window->findChildren<QAbstractButton*>(QStringLiteral("confirm_confirm"))) n += b->isVisible();
    return n;
  }
  // The route's page of type P once it is on top with the routes at rest.
  template <class P>
  P* settledTop(int limitMs = 10000) {
    // The page is looked up again after the routes have settled: if another page has come on top
    // meanwhile, the result is nullptr and not a covered page. The limit applies to the first wait
    // only.
    P* page = nullptr;
    if (!waitUntil([&] { return (page = topPage<P>()) != nullptr; }, limitMs)) return nullptr;
    waitForRoutesAtRest();
    return topPage<P>();
  }
};

TEST_F(ToolsDoublePress, AWritingToolsSubmitOpensOneAnswer) {
  startStudio();
  click(root->frame()->sideItem(kToolsTab));
  ToolCard* card = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    auto* list = nav() ? dynamic_cast<ToolsListPage*>(nav()->tabBody(kToolsTab)) : nullptr;
    card = list && nav()->shownIndex() == kToolsTab ? list->cardAt(0) : nullptr;
    // isVisible stays true for a widget that is clipped or scrolled away, so the visible region is
    // checked as well before the card is clicked.
    return card && card->isVisible() && !card->visibleRegion().isEmpty();
  })) << "the first writing tool's card";
  click(card);
  AiWriterEntryPage* entry = settledTop<AiWriterEntryPage>();
  ASSERT_TRUE(entry);
  ASSERT_TRUE(waitUntil([&] {
    return entry->logic()->state.formLoaded && entry->submitButton() && entry->submitButton()->isEnabled();
  })) << "the form with its defaults";
  auto streams = [&] { return backend.requestCount("/toolCollection/send"); };

  struct Press {
    const char* how;
    bool keys;
  };
  // Both passes use the same entry page, so the second also shows that the form can be submitted
  // again after a return.
  for (const Press p : {Press{"double click", false}, Press{"Space twice", true}}) {
    SCOPED_TRACE(p.how);
    const size_t before = streams();
    QAbstractButton* submit = entry->submitButton();
    if (p.keys) {
      // Key presses go to the focused widget, so the button must really have the focus before
      // Space is sent.
      submit->setFocus();
      ASSERT_TRUE(waitUntil([&] { return submit->hasFocus(); }));
      pressTwice(Qt::Key_Space);
    } else {
      doubleClick(submit);
    }
    ToolsGeneratePage* answer = settledTop<ToolsGeneratePage>();
    ASSERT_TRUE(answer) << "top route " << router()->currentRouteName().toStdString();
    // The stream is followed to its end before anything is counted, which leaves a second request
    // time to arrive.
    ASSERT_TRUE(waitUntil([&] { return !answer->logic()->state.loading.get(); }, 20000)) << "the answer ends";
    waitForRoutesAtRest();
    EXPECT_EQ(streams(), before + 1) << "one stream request";
    EXPECT_EQ(routesNamed(router(), QStringLiteral("/toolGenerate")), 1);
    // Together with the single route of this name, this shows that the page found first is still
    // the one on top.
    EXPECT_EQ(router()->top().widget, answer);
    EXPECT_TRUE(nothingModalOpen());
    // Back to the form for the next press.
    click(findWidget<AppBarBackButton>(answer));
    ASSERT_TRUE(waitUntil([&] { return topPage<AiWriterEntryPage>() == entry; }));
    waitForRoutesAtRest();
    // The form can be back on screen while its submission is still being wound up. The next press
    // has to meet an idle form, or it would not test a new submission.
    ASSERT_TRUE(waitUntil([&] { return !entry->logic()->isSubmitting(); }));
  }
}

TEST_F(ToolsDoublePress, TheSpeechTextExtractionSubmitsOnce) {
  // A short video with a tone, as a user's own file.
  const QString clip = files.filePath(QStringLiteral("talk.mp4"));
  // Makes one second of 64 by 48 video at 5 frames a second with a 440 Hz tone. An ffmpeg with
  // libx264 must be on the path of the machine that runs the test.
  QProcess ff;
  ff.start(QStringLiteral("ffmpeg"),
           {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
            "aac", "-shortest", clip});
  // This also fails when the program cannot be started, so the exit code below is read only after
  // a real run.
  ASSERT_TRUE(ff.waitForFinished(60000));
  ASSERT_EQ(ff.exitCode(), 0) << ff.readAllStandardError().toStdString();

  startStudio();
  ModuleInfo module;
  module.type = QStringLiteral("audio2text_shipin");
  module.title = QStringLiteral("视频转文案");
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  args.insert(QStringLiteral("module_list"), QVariant::fromValue(QList<ModuleInfo>{module}));
  router()->toNamed(QStringLiteral("/aiVideoExtract"), args);
  AiVideoExtractPage* page = settledTop<AiVideoExtractPage>();
  ASSERT_TRUE(page);
  AiVideoExtractFilePage* tab = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tab = findWidget<AiVideoExtractFilePage>(page)) && tab->isVisible(); }));
  auto submits = [&] { return backend.requestCount("/tweetAudio2Text/submit"); };

  for (const bool keys : {false, true}) {
    SCOPED_TRACE(keys ? "Space twice" : "double click");
    std::shared_ptr<AIVEFileLogic> logic = tab->logic();
    // False on the first pass, which starts with nothing picked. On the second, the result of the
    // first is still there.
    if (!logic->state.resultText.get().isEmpty()) {
      // A result turns create off: the video is taken away and picked again.
      click(tab->findChild<QAbstractButton*>(QStringLiteral("extract_clear_video")));
      ASSERT_TRUE(waitUntil([&] { return logic->state.pickedVideo.get().path.isEmpty(); }));
    }
    // The answer is queued before the click, because the file dialog takes it from this list as
    // soon as it is asked.
    openAnswers << clip;
    QAbstractButton* pick = tab->findChild<QAbstractButton*>(QStringLiteral("extract_pick"));
    ASSERT_TRUE(waitUntil([&] { return pick->isVisible(); }));
    click(pick);
    // The press goes to the real button inside the create widget, since that is what takes the
    // focus and the Space key.
    QPushButton* create = tab->createButton()->findChild<QPushButton*>();
    ASSERT_TRUE(waitUntil([&] {
      return !logic->state.pickedVideo.get().path.isEmpty() && create->isVisible() && create->isEnabled();
    }, 15000)) << "the picked video";
    waitForRoutesAtRest();
    const size_t before = submits();
    if (keys) {
      create->setFocus();
      ASSERT_TRUE(waitUntil([&] { return create->hasFocus(); }));
      pressTwice(Qt::Key_Space);
    } else {
      doubleClick(create);
    }
    // The text may be set while the logic is still finishing, so both conditions are needed before
    // the count is trusted.
    ASSERT_TRUE(waitUntil([&] { return !logic->state.resultText.get().isEmpty() && !logic->isBusy(); }, 30000))
        << "the text comes";
    // The progress display can outlast the result, and the second pass must not press through it.
    ASSERT_TRUE(waitUntil(nothingModalOpen)) << "the progress closes";
    waitForRoutesAtRest();
    EXPECT_EQ(submits(), before + 1) << "one submission";
    EXPECT_EQ(router()->top().widget, page);
    EXPECT_TRUE(nothingModalOpen());
  }
}

TEST_F(ToolsDoublePress, AToolWorksSaveAndDeleteRunOnce) {
  startStudio();
  // Opens a work from its id and type alone and returns the page once the work is done and its
  // save button is active. Gives nullptr if the page never comes on top or is not ready within 15
  // seconds.
  auto openWork = [&](const char* id) -> AiToolDetailPage* {
    ToolWorksInfo work;
    work.works_id = QString::fromLatin1(id);
    work.type = QStringLiteral("play_remove_bg");
    RouteArgs args;
    args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
    router()->toNamed(QStringLiteral("/aiToolDetail"), args);
    AiToolDetailPage* page = settledTop<AiToolDetailPage>();
    if (page && !waitUntil([&] { return page->logic()->state.done && page->saveButton()->isActive(); }, 15000))
      return nullptr;
    return page;
  };
  AiToolDetailPage* detail = openWork("t401");
  ASSERT_TRUE(detail) << "the finished work t401";

  // Save: one save-as question, one file.
  for (const bool keys : {false, true}) {
    SCOPED_TRACE(keys ? "Space twice" : "double click");
    // Dialog calls from both passes pile up in one list, so each pass expects one more than it
    // found.
    const int asked = dialogsAsked(dialogs, QStringLiteral("getSavePath"));
    // Each pass saves to its own file, so the size check of the second cannot be met by the file
    // of the first.
    const QString target = files.filePath(keys ? QStringLiteral("second.png") : QStringLiteral("first.png"));
    saveAnswers << target;
    // Starts empty on each pass, so the wait for the save line cannot end on the line from the
    // pass before.
    LogCapture logs;
    if (keys) {
      detail->saveButton()->setFocus();
      ASSERT_TRUE(waitUntil([&] { return detail->saveButton()->hasFocus(); }));
      pressTwice(Qt::Key_Space);
    } else {
      doubleClick(detail->saveButton());
    }
    ASSERT_TRUE(waitUntil([&] { return logs.contains(QStringLiteral("saveMedia result")); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return !detail->logic()->isSaving(); }));
    waitForRoutesAtRest();
    EXPECT_EQ(dialogsAsked(dialogs, QStringLiteral("getSavePath")), asked + 1) << "one save-as question";
    EXPECT_GT(QFileInfo(target).size(), 0);
    EXPECT_EQ(router()->top().widget, detail);
    EXPECT_TRUE(nothingModalOpen());
    // Drops an answer that was not used, so that it cannot serve the next pass.
    saveAnswers.clear();
  }

  // Delete: one question, then one deletion that closes the page.
  struct Work {
    const char* id;
    bool keys;
  };
  // Deleting closes the page, so each way of pressing needs its own work: t401 is still open from
  // the saving above, and t407 is opened on the second pass.
  for (const Work w : {Work{"t401", false}, Work{"t407", true}}) {
    SCOPED_TRACE(w.id);
    if (!detail) detail = openWork(w.id);
    ASSERT_TRUE(detail);
    const size_t before = backend.requestCount("/play/delete");
    // Not valid until it is first started, so the first press of each work goes out without a
    // wait.
    QElapsedTimer sinceLast;
    auto twice = [&](QAbstractButton* b) {
      // The question's button gets the user's next press, not the double of the last one.
      if (sinceLast.isValid()) {
        // Qt joins clicks that follow each other within this interval into a double click. Waiting
        // longer than that makes the press on the confirm button a new action.
        ASSERT_TRUE(waitUntil([&] {
          return sinceLast.elapsed() > QGuiApplication::styleHints()->mouseDoubleClickInterval();
        }));
      }
      if (w.keys) {
        b->setFocus();
        ASSERT_TRUE(waitUntil([&] { return b->hasFocus(); }));
        pressTwice(Qt::Key_Space);
      } else {
        doubleClick(b);
      }
      sinceLast.start();
    };
    twice(detail->deleteAction());
    ASSERT_TRUE(waitUntil([&] { return shownConfirm() != nullptr; }));
    waitForRoutesAtRest();
    // While the question is moving in, its button may be partly clipped. A visible region as large
    // as the button itself means that the whole of it can be pressed.
    ASSERT_TRUE(waitUntil([&] { return shownConfirm() && shownConfirm()->visibleRegion().boundingRect().size() ==
                                                          shownConfirm()->size(); }))
        << "the question has come in";
    EXPECT_EQ(confirmsShown(), 1) << "one question";
    EXPECT_EQ(ModalTracker::instance().count(), 1);
    // The confirm button is doubled as well, as a second deletion could start here just as a
    // second question could above.
    twice(shownConfirm());
    // Waits for the first request only. The exact count is compared further down, once the page
    // has closed and the routes rest.
    ASSERT_TRUE(waitUntil([&] { return backend.requestCount("/play/delete") > before; }));
    ASSERT_TRUE(waitUntil([&] { return topPage<AiToolDetailPage>() == nullptr; })) << "the page closes";
    waitForRoutesAtRest();
    ASSERT_TRUE(waitUntil([&] { return ModalTracker::instance().count() == 0; }));
    EXPECT_EQ(backend.requestCount("/play/delete"), before + 1) << "one deletion";
    // The page must be gone from the whole stack, not just from the top.
    EXPECT_EQ(routesNamed(router(), QStringLiteral("/aiToolDetail")), 0);
    EXPECT_EQ(confirmsShown(), 0) << "no second question";
    EXPECT_TRUE(nothingModalOpen());
    // The page has been closed, so the pointer must not be used again. Clearing it makes the next
    // pass open its own work.
    detail = nullptr;
  }
}

}  // namespace
}  // namespace double_press_tools
