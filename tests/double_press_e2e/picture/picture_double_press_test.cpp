// A nervous user on the painting, image-tool and music pages, on a real X display against
// the local back end: a double click on a button that starts work, or Space pressed twice on
// it, does what one press does: one request, one charge, one work; a button that opens a
// dialog opens one.

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <functional>

#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/features/image_tools/hires_fix_page.h"
#include "app/features/image_tools/old_photo_page.h"
#include "app/features/image_tools/one_picture_tool_logic.h"
#include "app/features/image_tools/outpaint_logic.h"
#include "app/features/image_tools/outpaint_page.h"
#include "app/features/image_tools/remove_bg_page.h"
#include "app/features/image_tools/style1_logic.h"
#include "app/features/image_tools/style1_page.h"
#include "app/features/image_tools/style4_logic.h"
#include "app/features/image_tools/style4_page.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/music/music_create_page.h"
#include "app/features/music/music_detail_page.h"
#include "app/features/music/music_list_page.h"
#include "app/features/music/music_lyrics_logic.h"
#include "app/features/music/music_lyrics_tab.h"
#include "app/features/music/music_prompt_logic.h"
#include "app/features/music/music_prompt_tab.h"
#include "app/features/painting/paint_create_page.h"
#include "app/features/painting/paint_detail_logic.h"
#include "app/features/painting/paint_detail_page.h"
#include "app/features/painting/paint_detail_parts.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/features/painting/paint_image2image_logic.h"
#include "app/features/painting/paint_image2image_page.h"
#include "app/features/painting/paint_list_page.h"
#include "app/features/painting/paint_text2image_logic.h"
#include "app/features/painting/paint_text2image_page.h"
#include "app/features/works/module_jumps.h"
#include "app/features/works/tool_detail_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/controls/add_picture_box.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/backend/draw_studio.h"
#include "tests/support/find_widget.h"
#include "tests/support/studio_harness.h"

namespace picture_double_press {
namespace {

using namespace studio_e2e;

// The two ways a nervous user repeats one press.
enum class Press { doubleClick, spaceTwice };

// The name goes into SCOPED_TRACE, so a failed check tells which form or tool and which gesture it
// belongs to.
const char* pressName(Press p) { return p == Press::doubleClick ? "double click" : "Space twice"; }

// Fixture shared by the music and picture suites. Most rounds run in one order: open a page, wait
// until it can submit, wait for the routes to rest, read the request count and balance, press,
// wait for the closing route, then compare. The readings must come after the rest and before the
// press, or work left over from opening the page would be mixed into the result.
class PictureStudio : public StudioHarness {
 protected:
  // The pages a press ends on are installed along with those it starts from: a painting submission
  // lands on the painting detail page and an image tool's on the tool detail page.
  void installPages() override {
    installPaintCreatePage();
    installPaintDetailPage();
    installPaintListPage();
    installHiresFixPage();
    installOldPhotoPage();
    installRemoveBgPage();
    installOutPaintPage();
    installStyle1Page();
    installStyle4Page();
    installToolDetailPage();
    installMusicCreatePage();
    installMusicDetailPage();
    installMusicListPage();
  }

  // Each test calls this before it opens its first page, so the flag is already cleared when a
  // create button is pressed.
  void startQuiet() {
    startStudio();
    // No consent question between the press and the work.
    AppLogic::ensureRegistered()->state.isAudit = false;
  }

  // Writes a PNG of one flat colour into the test's file folder and returns its path. A repeated
  // name writes the same file again, which is why the tool rounds can keep asking for tool.png.
  QString picture(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x44, 0x99, 0xcc));
    const QString path = files.filePath(name);
    image.save(path, "PNG");
    return path;
  }

  // An ASSERT in here leaves only this helper, not the test that called it; the test goes on to
  // its own wait for the result and fails there too.
  void press(QWidget* w, Press how) {
    if (how == Press::doubleClick) {
      doubleClick(w);
    } else {
      ASSERT_TRUE(w);
      bringIntoView(w);
      // Key events go to the focused widget, and hasFocus() turns true only once the window is
      // active as well, so the focus is waited for before Space is sent. Otherwise the keys could
      // land on another control and the round would prove nothing about this button.
      w->setFocus(Qt::OtherFocusReason);
      ASSERT_TRUE(waitUntil([&] { return w->hasFocus(); })) << "the button takes the focus";
      pressTwice(Qt::Key_Space);
    }
  }
  // The clickable and focusable part is the QPushButton inside the CreateButton, so presses are
  // aimed at that child. A null CreateButton, or one without such a child, gives null.
  static QPushButton* pushOf(CreateButton* b) { return b ? b->findChild<QPushButton*>() : nullptr; }

  // Adds one for each recorded file dialog call of this method. Callers compare with a reading
  // taken before the press, so calls from earlier rounds do not disturb the result.
  int dialogCalls(const QString& method) const {
    int n = 0;
    for (const DialogCall& d : dialogs) n += d.method == method;
    return n;
  }
  // Counts only visible QDialogs found anywhere below the window. A confirmation drawn as an
  // overlay inside the window is not among them and is counted through ModalTracker instead.
  int shownDialogs() const {
    int n = 0;
    for (QDialog* d : window->findChildren<QDialog*>()) n += d->isVisible();
    return n;
  }

  // After a press that submits: the first one's route change, then the routes at rest, so a
  // late second request would be counted.
  bool settledOn(const QString& route) {
    // The answer is fixed before the rest wait: it tells whether the route was reached within 15
    // seconds, not whether it is still on top afterwards. Checks that follow look at the stack for
    // that.
    const bool there = waitUntil([&] { return router()->currentRouteName() == route; }, 15000);
    waitForRoutesAtRest();
    return there;
  }

  // Where a picked picture asks for the crop sheet, it is confirmed as it comes.
  void confirmCropWhenAsked(const std::function<bool()>& done) {
    // The condition does work as well as testing: done() is asked first, so a flow that needs no
    // sheet ends at once, and otherwise the first sheet seen is confirmed and the wait ends. At
    // most one sheet is confirmed per call. A timeout is not reported, so callers check the
    // outcome themselves.
    waitUntil([&] {
      if (done()) return true;
      if (ImageCropSheet* sheet = cropSheetShowing()) {
        // The sheet is confirmed only after its own opening has come to rest, not in the middle of
        // the route change.
        waitForRoutesAtRest();
        sheet->confirmCrop();
        return true;
      }
      return false;
    }, 15000);
  }
};

// The two empty classes give separate suite names over the same fixture, so a test filter can run
// music or pictures alone.
class MusicDoublePress : public PictureStudio {};
class PictureDoublePress : public PictureStudio {};

// ---- music

TEST_F(MusicDoublePress, CreateMusicOnBothTabsSendsOneSongPerPress) {
  startQuiet();
  struct Tab {
    const char* name;
    const char* type;
    int index;
  };
  const Tab tabs[] = {{"lyrics", "music_lyrics", kMusicLyricsTab}, {"inspiration", "music_inspiration", kMusicPromptTab}};
  // The first round's charge becomes the reference for later ones; -1 means none is known yet. It
  // lives outside both loops, so the two tabs are also expected to cost the same. If the first
  // round takes the balance from 100 to 90, the later three must each take 10.
  int64_t firstDrop = -1;
  for (const Tab& tab : tabs) {
    for (Press how : {Press::doubleClick, Press::spaceTwice}) {
      SCOPED_TRACE(std::string(tab.name) + ", " + pressName(how));
      ModuleInfo module;
      module.type = QString::fromLatin1(tab.type);
      router()->toNamed(QStringLiteral("/aiMusicCreate"), RouteArgs{{"module_info", QVariant::fromValue(module)}});
      AiMusicCreatePage* page = nullptr;
      // The page can be on top before its tab exists, so both are waited for. The page pointer is
      // looked up anew on each try, and the tab is asked for only once the page is found.
      ASSERT_TRUE(waitUntil([&] {
        page = topPage<AiMusicCreatePage>();
        return page && (tab.index == kMusicLyricsTab ? page->lyricsTab() != nullptr : page->promptTab() != nullptr);
      }));
      CreateButton* button = nullptr;
      if (tab.index == kMusicLyricsTab) {
        auto l = page->lyricsTab()->logic();
        // The style list must be filled before at(0) is taken from it below, and the gender and
        // credits data must have arrived before the form can be judged ready.
        ASSERT_TRUE(waitUntil([&] { return l->state.genderReady && !l->shownStyles().isEmpty() && l->state.credits.credits > 0; }));
        l->setTitleText(QStringLiteral("晚风"));
        l->setLyricsText(QStringLiteral("第一行\\n第二行"));
        l->addStyle(l->shownStyles().at(0));
        button = page->lyricsTab()->createButton();
      } else {
        auto p = page->promptTab()->logic();
        // Waiting for a non-empty type list is what makes last() valid a few lines down.
        ASSERT_TRUE(waitUntil([&] { return !p->state.musicTypes.isEmpty() && p->state.credits.credits > 0; }));
        p->setTitleText(QStringLiteral("星空"));
        p->setPromptText(QStringLiteral("安静的钢琴"));
        p->selectMusicType(p->state.musicTypes.last());
        button = page->promptTab()->createButton();
      }
      // Enabling follows from the form's state, so it is waited for; a press on a disabled button
      // would send nothing.
      ASSERT_TRUE(waitUntil([&] { return button->isTapEnabled(); }));
      waitForRoutesAtRest();
      // Both values are differences in the making: the back end lives through all rounds, so the
      // second round starts with one song already counted.
      const size_t sent = backend.requestCount("/music/submit");
      const int64_t balance = backend.creditsBalance();
      press(pushOf(button), how);
      ASSERT_TRUE(settledOn(QStringLiteral("/nav"))) << "the song's answer closes the page";
      EXPECT_EQ(backend.requestCount("/music/submit"), sent + 1) << "one song per press";
      // Old balance minus new, so a charge is positive. From 90 to 80 gives 10, while a double
      // charge would give 20 and miss the reference.
      const int64_t drop = balance - backend.creditsBalance();
      EXPECT_GT(drop, 0);
      if (firstDrop < 0) firstDrop = drop;
      EXPECT_EQ(drop, firstDrop) << "charged once";
      // The route on top does not show what lies beneath it, so the stack is searched for a create
      // page left behind.
      EXPECT_FALSE(router()->stackNames().contains("/aiMusicCreate"));
    }
  }
}

// ---- painting

TEST_F(PictureDoublePress, PaintingCreateButtonsSubmitOncePerPress) {
  const QString local = picture(QStringLiteral("holiday.png"), 1000, 800);
  startQuiet();
  struct Form {
    const char* name;
    const char* type;
    std::string path;
  };
  const Form forms[] = {{"text to image", "text2image", "/draw/text2imageSubmit"},
                        {"image to image", "image2image", "/draw/image2imageSubmit"}};
  // One reference for both forms and both gestures: text to image and image to image are expected
  // to cost the same here.
  int64_t firstDrop = -1;
  for (const Form& form : forms) {
    for (Press how : {Press::doubleClick, Press::spaceTwice}) {
      SCOPED_TRACE(std::string(form.name) + ", " + pressName(how));
      ModuleInfo module;
      module.type = QString::fromLatin1(form.type);
      router()->toNamed(QStringLiteral("/paintCreate"), RouteArgs{{"module_info", QVariant::fromValue(module)}});
      AiPaintCreatePage* create = nullptr;
      ASSERT_TRUE(waitUntil([&] { return (create = topPage<AiPaintCreatePage>()) != nullptr; }));
      CreateButton* button = nullptr;
      // The module type passed to the page decides which tab is built and used, so the same type
      // selects the branch here.
      if (module.type == QLatin1String("text2image")) {
        ASSERT_TRUE(waitUntil([&] { return create->textTab() && create->textTab()->logic()->state.credits.credits > 0; }));
        auto logic = create->textTab()->logic();
        logic->setPromptText(QStringLiteral("雪山日出"));
        ASSERT_TRUE(waitUntil([&] { return logic->state.canSubmit.get(); }));
        button = create->textTab()->createButton();
      } else {
        ASSERT_TRUE(waitUntil([&] { return create->imageTab() && create->imageTab()->logic()->state.credits.credits > 0; }))
            << "the image-to-image form";
        AiPaintImage2ImagePage* image = create->imageTab();
        auto logic = image->logic();
        waitForRoutesAtRest();
        // The answer is queued before the click, because the click opens the file picker and the
        // picker takes its path from this queue.
        openAnswers << local;
        bringIntoView(image->uploadBox()->box());
        click(image->uploadBox()->box());
        ImageCropSheet* sheet = shownCropSheet();
        ASSERT_TRUE(sheet);
        waitForRoutesAtRest();
        sheet->confirmCrop();
        // Two conditions, since the sheet closing and the cropped picture reaching the form are
        // separate events; the form cannot submit without the picture.
        ASSERT_TRUE(waitUntil([&] {
          return findWidget<ImageCropSheet>(window.get()) == nullptr && !logic->state.pickedImage.get().path.isEmpty();
        }));
        logic->setPromptText(QStringLiteral("油画风格"));
        ASSERT_TRUE(waitUntil([&] { return logic->state.canSubmit.get(); }));
        button = image->createButton();
      }
      waitForRoutesAtRest();
      const size_t sent = backend.requestCount(form.path);
      const int64_t balance = backend.creditsBalance();
      press(pushOf(button), how);
      // The new work's page on top shows that the first submission was answered. The rest wait
      // after it leaves time for a late second one to reach the back end before the count is read.
      ASSERT_TRUE(waitUntil([&] { return topPage<AiPaintDetailPage>() != nullptr; }, 15000))
          << "top route " << router()->currentRouteName().toStdString();
      waitForRoutesAtRest();
      EXPECT_EQ(backend.requestCount(form.path), sent + 1) << "one submission per press";
      const int64_t drop = balance - backend.creditsBalance();
      EXPECT_GT(drop, 0);
      if (firstDrop < 0) firstDrop = drop;
      EXPECT_EQ(drop, firstDrop) << "charged once";
      // A second work page pushed over the first would leave the same route name on top, so the
      // occurrences in the stack are counted.
      EXPECT_EQ(router()->stackNames().count("/paintDetail"), 1) << "one work page";
      // A single step back has to reach /nav, which also shows that the form page did not stay
      // under the work page. The next round then starts from the same place.
      router()->back();
      ASSERT_TRUE(settledOn(QStringLiteral("/nav")));
    }
  }
}

TEST_F(PictureDoublePress, PaintingDetailSavesOnceAndAsksOnceBeforeDeleting) {
  startQuiet();
  // A finished painting of its own per press, so each save downloads its picture afresh.
  backend.on("/draw/worksInfo", [this](const localbackend::Request& r) {
    // The reply echoes the id it was asked for, so one handler serves both works and each gets its
    // own picture address: dp1 leads to drawn/dp1.png, dp2 to drawn/dp2.png. The base address is
    // joined without a slash, so it has to end in one.
    const QString id = r.bodyObject().value("works_id").toString();
    return localbackend::Reply::ok(QJsonObject{{"info", QJsonObject{
        {"works_id", id}, {"title", QStringLiteral("雪山日出")},
        {"works_url", QString::fromStdString(backend.baseUrl()) + "drawn/" + id + ".png"},
        {"width", "768"}, {"height", "1024"}, {"create_time", "2026-12-16 20:11"},
        {"status", "2"}, {"status_desc", ""}, {"waiting_time", ""}}}});
  });
  AiPaintDetailPage* detail = nullptr;
  // Opens a work as the list would and waits until the page shows this very id, has finished
  // loading, has an address to save from and an active save button. It leaves the page in detail,
  // which the saving and deleting steps below both use.
  auto openDetail = [&](const QString& id) {
    PaintWorksInfo work;
    work.works_id = id;
    work.status = QStringLiteral("2");
    router()->toNamed(QStringLiteral("/paintDetail"),
                      RouteArgs{{"artinfo", QVariant::fromValue(work)}, {"from", QStringLiteral("list")}});
    const bool shown = waitUntil([&] {
      detail = topPage<AiPaintDetailPage>();
      return detail && detail->logic()->state.info.works_id == id && detail->logic()->state.done &&
             !detail->logic()->saveAddress().isEmpty() &&
             detail->saveButton()->isActive();
    }, 15000);
    waitForRoutesAtRest();
    return shown;
  };

  // Save: one save (one dialog, one file) per press. The picture is held on its way, as a
  // slow network would, so the second press comes while the first save waits for it.
  for (Press how : {Press::doubleClick, Press::spaceTwice}) {
    SCOPED_TRACE(pressName(how));
    const QString id = how == Press::doubleClick ? QStringLiteral("dp1") : QStringLiteral("dp2");
    const std::string picturePath = "/drawn/" + id.toStdString() + ".png";
    // The gate is shared between the test and the handler, which copies the pointer into each
    // reply. Captured by value, it stays alive for a reply still being held, whichever side lets
    // go first.
    auto gate = std::make_shared<localbackend::Gate>();
    backend.on(picturePath, [gate, id](const localbackend::Request&) {
      localbackend::Reply r = localbackend::Reply::raw(localbackend::DrawStudio::drawPng(id.toStdString()), "image/png");
      r.gate = gate;
      return r;
    });
    ASSERT_TRUE(openDetail(id));
    const QString target = files.filePath(id + QStringLiteral(".png"));
    // Two answers are queued though one is expected to be used. A second dialog would get a file
    // name of its own and show up as asked + 2 in the count.
    saveAnswers << target << files.filePath(id + QStringLiteral("-again.png"));
    const int asked = dialogCalls(QStringLiteral("getSavePath"));
    // Created inside the loop and before the press, so saves() counts the lines of this round
    // alone.
    LogCapture logs;
    // Saves are counted by a log text, so this test depends on the wording in AiPaintDetailLogic;
    // changing that line there means changing it here.
    auto saves = [&] { return int(logs.lines().filter(QStringLiteral("AiPaintDetailLogic saveWork")).size()); };
    press(detail->saveButton(), how);
    ASSERT_TRUE(waitUntil([&] { return saves() > 0; })) << "the press saves";
    // Both halves of the press must have been handled before the gate opens. If the picture came
    // earlier, the first save could be over before the second press, and the overlap under test
    // would not happen.
    waitForRoutesAtRest();
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return logs.contains(QStringLiteral("saveMedia result")); }, 15000));
    waitForRoutesAtRest();
    EXPECT_EQ(saves(), 1) << "one save per press";
    EXPECT_EQ(dialogCalls(QStringLiteral("getSavePath")), asked + 1) << "one save dialog per press";
    // The first queued name is the one the single dialog should have received, so that file must
    // exist.
    EXPECT_TRUE(QFileInfo::exists(target));
    // The unused second answer is dropped; left in the queue, dp1-again.png would be handed to the
    // next round's dialog ahead of dp2.png.
    saveAnswers.clear();
    backend.off(picturePath);
    // Only the first round leaves the page. After the Space round dp2 stays open, because the
    // deletion below works on that page.
    if (how == Press::doubleClick) {
      router()->back();
      ASSERT_TRUE(settledOn(QStringLiteral("/nav")));
    }
  }

  // Delete: a double click opens one confirmation; a double click on its confirm deletes once.
  const int modalsBefore = ModalTracker::instance().count();
  doubleClick(detail->deleteAction());
  QAbstractButton* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // findChildren also returns hidden buttons, so the one to click is chosen by visibility. The
    // size check further down leaves that filter out on purpose of counting: a second confirmation
    // fails it even when hidden.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>(QStringLiteral("confirm_confirm")))
      if (b->isVisible()) confirm = b;
    return confirm != nullptr;
  }));
  waitForRoutesAtRest();
  // Compared with the count taken before the click, so a modal that was already open would not be
  // mistaken for a second confirmation.
  EXPECT_EQ(ModalTracker::instance().count(), modalsBefore + 1) << "one confirmation";
  EXPECT_EQ(int(window->findChildren<QAbstractButton*>(QStringLiteral("confirm_confirm")).size()), 1);
  // The confirmation is an overlay in the window, so no QDialog may be visible while it is up.
  EXPECT_EQ(shownDialogs(), 0);
  // An absolute count is enough here, since nothing earlier in this test deletes.
  EXPECT_EQ(backend.requestCount("/draw/delWorks"), 0u) << "nothing deleted before the confirmation";
  doubleClick(confirm);
  // No back() is called: the deletion itself has to close the page and bring /nav to the top.
  ASSERT_TRUE(settledOn(QStringLiteral("/nav"))) << "the deleted work's page closes";
  ASSERT_TRUE(waitUntil([&] { return !ModalTracker::instance().anyOpen(); }));
  waitForRoutesAtRest();
  EXPECT_EQ(backend.requestCount("/draw/delWorks"), 1u) << "one deletion";
}

// ---- image tools

TEST_F(PictureDoublePress, ImageToolCreateButtonsSubmitOncePerPress) {
  startQuiet();
  // How a tool's page is given its picture and which button starts the work; a tool that
  // submits on its pick has the pick as its button.
  struct Tool {
    // One row per tool: the module type that opens it, the address its job is sent to, and a step
    // that makes the page ready and returns the button to press, or null when the page did not
    // load.
    const char* type;
    std::string path;
    std::function<QWidget*()> prepare;
  };
  // For tools that take their picture before the create button is pressed. The second wait on
  // taken is needed because the crop helper returns as soon as it has confirmed the sheet, when
  // the picture may not have reached the form yet.
  auto pickThrough = [this](AddPictureBox* box, const std::function<bool()>& taken) {
    openAnswers << picture(QStringLiteral("tool.png"), 1024, 768);
    click(box->pill());
    confirmCropWhenAsked(taken);
    waitUntil(taken, 15000);
    waitForRoutesAtRest();
  };
  // For tools whose create button opens the picker itself. Only the answer is queued here; the
  // pick and its crop sheet happen during the press under test.
  auto queuePicture = [this] { openAnswers << picture(QStringLiteral("tool.png"), 1024, 768); };
  const Tool tools[] = {
      {"play_photo_enhance", "/play/submit",
       [&]() -> QWidget* {
         auto* page = topPage<AiToolHiresFixPage>();
         if (!page || !waitUntil([&] { return page->logic()->hasLoaded(); })) return nullptr;
         queuePicture();
         return pushOf(page->createButton());
       }},
      {"play_photo_repair", "/play/submit",
       [&]() -> QWidget* {
         auto* page = topPage<AiToolOldPhotoPage>();
         if (!page || !waitUntil([&] { return page->logic()->hasLoaded(); })) return nullptr;
         queuePicture();
         return pushOf(page->createButton());
       }},
      {"play_remove_bg", "/play/submit",
       [&]() -> QWidget* {
         auto* page = topPage<AiToolRemoveBgPage>();
         if (!page || !waitUntil([&] { return page->logic()->hasLoaded(); })) return nullptr;
         auto logic = page->logic();
         pickThrough(page->dropBox(), [logic] { return logic->state.submitEnabled.get(); });
         return pushOf(page->createButton());
       }},
      {"play_outpaint", "/playSpecial/outpaintSubmit",
       [&]() -> QWidget* {
         auto* page = topPage<AiToolOutPaintPage>();
         if (!page || !waitUntil([&] { return page->logic()->hasLoaded(); })) return nullptr;
         // Both are checked because the button can be enabled separately from the canvas having an
         // image to extend.
         pickThrough(page->canvasBox(), [page] { return page->createButton()->isTapEnabled() && !page->picture()->image().isNull(); });
         return pushOf(page->createButton());
       }},
      {"play_common_1", "/play/submit",
       [&]() -> QWidget* {
         auto* page = topPage<AiToolStyle1Page>();
         if (!page || !waitUntil([&] { return page->logic()->hasLoaded(); })) return nullptr;
         queuePicture();
         return pushOf(page->createButton());
       }},
      {"play_common_4", "/play/submit",
       [&]() -> QWidget* {
         auto* page = topPage<AiToolStyle4Page>();
         if (!page || !waitUntil([&] { return page->logic()->hasLoaded(); })) return nullptr;
         auto logic = page->logic();
         pickThrough(page->dropBox(), [logic] { return logic->state.submitEnabled.get(); });
         return pushOf(page->createButton());
       }},
  };
  for (const Tool& tool : tools) {
    // Reset for each tool, unlike the painting and music tests: tools may differ in price, so only
    // the two gestures on the same tool are compared.
    int64_t firstDrop = -1;
    for (Press how : {Press::doubleClick, Press::spaceTwice}) {
      SCOPED_TRACE(std::string(tool.type) + ", " + pressName(how));
      ModuleInfo module;
      module.type = QString::fromLatin1(tool.type);
      // The result is dereferenced at once, so a row may only name a type that has a route.
      const QString route = *toolRouteFor(module.type);
      openToolPage(module);
      ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == route; }));
      // Runs after the route is on top, because the step looks for its page with topPage and gives
      // null if another page is there.
      QWidget* button = tool.prepare();
      ASSERT_NE(button, nullptr) << "the tool's page loads";
      waitForRoutesAtRest();
      const size_t sent = backend.requestCount(tool.path);
      // Read after the preparation, so a picture chosen there does not count as a picker opened by
      // the press.
      const int picks = dialogCalls(QStringLiteral("openFile"));
      const int64_t balance = backend.creditsBalance();
      press(button, how);
      // Serves both kinds of tool. Where the press opens the picker, the crop sheet is confirmed
      // as it appears; where the picture is already in, the arriving request ends the wait.
      confirmCropWhenAsked([&] { return backend.requestCount(tool.path) > sent; });
      ASSERT_TRUE(settledOn(QStringLiteral("/aiToolDetail"))) << "top route " << router()->currentRouteName().toStdString();
      EXPECT_EQ(backend.requestCount(tool.path), sent + 1) << "one job per press";
      // An upper bound, not an equality: tools prepared with a picture open no picker on the
      // press, the others open one.
      EXPECT_LE(dialogCalls(QStringLiteral("openFile")), picks + 1) << "at most one picker per press";
      const int64_t drop = balance - backend.creditsBalance();
      EXPECT_GT(drop, 0);
      if (firstDrop < 0) firstDrop = drop;
      EXPECT_EQ(drop, firstDrop) << "charged once";
      EXPECT_FALSE(router()->stackNames().contains(route)) << "the tool's page closed";
      EXPECT_EQ(router()->stackNames().count("/aiToolDetail"), 1) << "one work page";
      // Answers left over would otherwise be given to the next round's picker.
      openAnswers.clear();
      router()->back();
      ASSERT_TRUE(settledOn(QStringLiteral("/nav")));
    }
  }
}

}  // namespace
}  // namespace picture_double_press
