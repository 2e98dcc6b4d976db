// The three one-picture tools in process, with a fake file picker: what each page sends, the
// crop sheet, one submission per double tap, renew pictures, refusals, and the way to the new
// work.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtWidgets/QPushButton>
#include <cstdlib>
#include <QtWidgets/QAbstractButton>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/features/image_tools/hires_fix_page.h"
#include "app/features/image_tools/old_photo_page.h"
#include "app/features/image_tools/one_picture_tool_logic.h"
#include "app/features/image_tools/remove_bg_page.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/state/events.h"
#include "app/widgets/controls/add_picture_box.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_crop_editor.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/image_tools/tool_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Shared steps for the tool pages: open one by its route, wait for its start, reach the crop
// sheet, and check what was submitted and which work page followed. Waits are EXPECTs inside the
// helpers, so a test that needs the page must assert on the returned pointer itself.
class OnePictureToolTest : public ToolFixture {
 protected:
  // Finds the page by type anywhere under the window and returns null when it does not appear in
  // time. An earlier page of the same type must be gone first, or findChild may return that one.
  // Without `renew` the route carries an invalid QVariant, meaning no renew data.
  template <class P>
  P* open(const char* route, const ModuleInfo& module, QVariant renew = {}) {
    RouteArgs args{{"module_info", QVariant::fromValue(module)}, {"renew_data", renew}};
    router->toNamed(QString::fromLatin1(route), args);
    P* page = nullptr;
    EXPECT_TRUE(settleUntil([&] { return (page = window->findChild<P*>()) != nullptr; }));
    return page;
  }
  // The start has asked its configuration and templates (and the cost, when there is one).
  // The start has read the configuration and the templates.
  void waitStarted(const OnePictureToolLogic& logic) {
    EXPECT_TRUE(settleUntil([&] { return logic.hasLoaded(); }));
  }
  // The sheet has no meta-object of its own, so findChild cannot tell it apart.
  ImageCropSheet* cropSheet() const {
    // Looks the sheet up afresh on each call, so the result also tells whether a sheet is open:
    // null means none.
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* sheet = dynamic_cast<ImageCropSheet*>(w)) return sheet;
    return nullptr;
  }
  // With no submission yet the object is empty and its values read as empty strings, so a
  // comparison fails with a message and nothing is dereferenced.
  QJsonObject lastSubmit() const {
    const auto r = backend.lastRequest("/play/submit");
    return r ? r->bodyObject() : QJsonObject();
  }
  // The new work's page opened with its arguments.
  void expectWorkOpened(const ModuleInfo& module, const QString& size) {
    // Exactly one opening is required before the first entry is read; a second submission that
    // also opened a work would fail here. `size` is "width,height", the same form as the submitted
    // image_size, for example "1365,1024".
    ASSERT_EQ(detailArgs.size(), 1u);
    const RouteArgs& a = detailArgs[0];
    const ToolWorksInfo work = a.value("artinfo").value<ToolWorksInfo>();
    EXPECT_FALSE(work.works_id.isEmpty());
    EXPECT_EQ(work.status, "0");
    EXPECT_EQ(work.img_width + "," + work.img_height, size);
    EXPECT_EQ(work.video_width + "," + work.video_height, size);
    EXPECT_EQ(a.value("module_info").value<ModuleInfo>().type, module.type);
    EXPECT_EQ(a.value("from").toString(), "");
    EXPECT_EQ(router->currentRouteName(), "/aiToolDetail");
    // The two levels are /home and /aiToolDetail. A tool page left between them would make it
    // three.
    EXPECT_EQ(router->depth(), 2) << "the creation routes are closed";
  }
};

// Goes through the crop sheet twice: a 250 x 250 picture is refused against the minimum side of
// 300, then a 600 x 800 one is accepted in the same sheet. The single upload at the end shows that
// the refused crop sent nothing.
TEST_F(OnePictureToolTest, HiresFixCropsRefusesASmallCropAndSubmitsTheNextOne) {
  QList<int> tabs;
  appEventBus().on<MineWorksTabEvent>(window.get(), [&](const MineWorksTabEvent& e) { tabs << e.tab.value; });
  const ModuleInfo m = module("play_photo_enhance");
  auto* page = open<AiToolHiresFixPage>("/aiToolHiresFix", m);
  ASSERT_TRUE(page);
  auto logic = page->logic();
  ASSERT_TRUE(logic->state.moduleInfo);
  EXPECT_EQ(logic->state.moduleInfo->title, QString::fromUtf8("照片变高清")) << "an empty title takes the label";
  waitStarted(*logic);
  EXPECT_EQ(logic->state.minImageSide, 300);
  EXPECT_TRUE(settleUntil([&] { return logic->state.cost.credits == 20; })) << "the cost is shown";

  // The picker reads nextPick when it is asked, so the file has to be set before the tap.
  nextPick = pictureFile(250, 250);
  page->onButtonTap();
  ASSERT_TRUE(settleUntil([&] { return cropSheet() && cropSheet()->editor()->hasPicture(); }));
  // The task runs without being awaited, and the test polls isDone() while settleUntil pumps the
  // loop that the coroutine needs to go on.
  Task<> small = cropSheet()->confirmCrop();
  ASSERT_TRUE(settleUntil([&] { return small.isDone(); }));
  settle(100);
  EXPECT_TRUE(warningMessage().get().contains("300"));
  EXPECT_TRUE(cropSheet()) << "the sheet stays for another picture";
  EXPECT_EQ(backend.requestCount("/play/submit"), 0u);

  nextPick = pictureFile(600, 800);
  Task<> changed = cropSheet()->changePicture();
  ASSERT_TRUE(settleUntil([&] { return changed.isDone(); }));
  Task<> good = cropSheet()->confirmCrop();
  // Waits for the work page and not for `good` to finish, because the submission stays suspended
  // while that page is open.
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }));
  settle(100);
  const QJsonObject sent = lastSubmit();
  EXPECT_EQ(sent.value("type").toString(), "play_photo_enhance");
  EXPECT_EQ(sent.value("template_id").toString(), "31") << "the first template";
  EXPECT_EQ(sent.value("input_prompt").toString(), "enhance the photo");
  EXPECT_TRUE(sent.value("image_url").toString().startsWith("http://127.0.0.1"));
  expectWorkOpened(m, sent.value("image_size").toString());
  EXPECT_EQ(tabs, QList<int>{3});
  EXPECT_EQ(puts(), 1u);
  // The submission waits on the work page; the crop's overlay must not stay over it.
  EXPECT_TRUE(settleUntil([&] {
    // Deferred deletes are delivered on each poll before the overlays are read, so one that is
    // merely waiting to be deleted is not taken for one that stayed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.layer() == OverlayLayer::Loading) return false;
    return true;
  })) << "the loading overlay stayed over the work page";
}

// A renew picture comes from the back end at the size named in its query, 640 x 480, and is
// uploaded again as the tool's own. An empty `image` next to a filled `path` means a local file
// with no uploaded address yet.
TEST_F(OnePictureToolTest, HiresFixRenewPictureIsDownloadedAndSubmittedOnceForADoubleTap) {
  PlayPostData renew;
  renew.image_url = QString::fromStdString(backend.baseUrl()) + "drawn/renew.png?w=640&h=480";
  auto* page = open<AiToolHiresFixPage>("/aiToolHiresFix", module("play_photo_enhance", "高清"),
                                        QVariant::fromValue(renew));
  ASSERT_TRUE(page);
  auto logic = page->logic();
  ASSERT_TRUE(settleUntil([&] { return !logic->state.picture.get().path.isEmpty(); }));
  EXPECT_TRUE(page->previewShown());
  EXPECT_EQ(logic->state.picture.get().image, "") << "hires fix uploads the renew picture again";
  EXPECT_EQ(logic->state.picture.get().image_width, 640);
  page->onButtonTap();
  // No events run between the two taps, so the second comes before any reply to the first. The
  // page has to drop it from its own state.
  page->onButtonTap();
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }));
  // Leaves time for a second submission to show up, since the counts below would otherwise be read
  // too early to catch one.
  settle(200);
  EXPECT_EQ(backend.requestCount("/play/submit"), 1u);
  EXPECT_EQ(puts(), 1u);
  EXPECT_EQ(lastSubmit().value("image_size").toString(), "640,480");
  EXPECT_EQ(picks, 0) << "a renew picture needs no pick";
}

// Covers a bare path and a file: address. Neither may become the page's picture, and a submission
// without a picture must end without an upload or a job.
TEST_F(OnePictureToolTest, RenewAddressesThatAreNoWebAddressesReadNothing) {
  for (const char* address : {"/etc/passwd", "file:///etc/hosts"}) {
    SCOPED_TRACE(address);
    // The request counts below are per address, so the requests of the previous round are dropped.
    backend.clearRequests();
    PlayPostData renew;
    renew.image_url = QString::fromUtf8(address);
    auto* page = open<AiToolRemoveBgPage>("/aiToolRemoveBg", module("play_remove_bg", "抠图"),
                                          QVariant::fromValue(renew));
    ASSERT_TRUE(page);
    auto logic = page->logic();
    waitStarted(*logic);
    EXPECT_TRUE(logic->state.picture.get().path.isEmpty());
    EXPECT_FALSE(logic->state.submitEnabled.get());
    // Calls the logic directly, past the disabled button, to show that the refusal does not depend
    // on the button alone.
    Task<> submitted = logic->submit();
    ASSERT_TRUE(settleUntil([&] { return submitted.isDone(); }));
    EXPECT_EQ(puts(), 0u);
    EXPECT_EQ(backend.requestCount("/play/submit"), 0u);
    router->back();
    // settle() also delivers the page's deferred delete. Without it the next round's open() could
    // find this page again.
    settle(50);
  }
}

// The shorter side of 2000 x 1500 comes down to 1024, a factor of 1024 / 1500. The longer one
// becomes 2000 * 1024 / 1500 = 1365.3, sent as 1365. The tap alone leads to the submission, with
// no crop sheet between.
TEST_F(OnePictureToolTest, OldPhotoCompressesToAShorterSideOf1024AndSubmitsAtOnce) {
  const ModuleInfo m = module("play_photo_repair", "老照片");
  auto* page = open<AiToolOldPhotoPage>("/aiToolOldPhoto", m);
  ASSERT_TRUE(page);
  waitStarted(*page->logic());
  nextPick = pictureFile(2000, 1500);
  page->onButtonTap();
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }, 20000));
  settle(100);
  const QJsonObject sent = lastSubmit();
  EXPECT_EQ(sent.value("image_size").toString(), "1365,1024");
  EXPECT_EQ(sent.value("template_id").toString(), "41");
  expectWorkOpened(m, "1365,1024");
}

// A configured minimum side above 1024 is kept when the picture is encoded: the shorter side
// comes down to the minimum, not below it.
TEST_F(OnePictureToolTest, AMinimumSideAbove1024KeepsThatSide) {
  // With a minimum of 1200 the factor is 1200 / 1500 = 0.8, so 2000 x 1500 is sent as 1600 x 1200.
  // Scaling to 1024 would put the picture under its own minimum and bring up the warning.
  const ModuleInfo m = module("play_photo_repair", "老照片");
  auto* page = open<AiToolOldPhotoPage>("/aiToolOldPhoto", m);
  ASSERT_TRUE(page);
  waitStarted(*page->logic());
  // Set after the start has read the configuration, so that the configured value does not replace
  // it.
  page->logic()->state.minImageSide = 1200;
  nextPick = pictureFile(2000, 1500);
  page->onButtonTap();
  // Either outcome ends the wait, so a refusal is reported with its text and not as a timeout.
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty() || !warningMessage().get().isEmpty(); }, 20000));
  settle(100);
  EXPECT_TRUE(warningMessage().get().isEmpty()) << warningMessage().get().toStdString();
  EXPECT_EQ(lastSubmit().value("image_size").toString(), "1600,1200");
}

// The picture controls follow the picture: without one only the drop box shows and nothing can be
// submitted. The first submission is then refused by the server, and the second must reuse the
// address that the first upload gave.
TEST_F(OnePictureToolTest, CutOutWaitsForAPictureAndRetriesWithoutASecondUpload) {
  auto* page = open<AiToolRemoveBgPage>("/aiToolRemoveBg", module("play_remove_bg", "抠图"));
  ASSERT_TRUE(page);
  auto logic = page->logic();
  waitStarted(*logic);
  EXPECT_FALSE(page->createButton()->isTapEnabled());
  EXPECT_FALSE(page->changePhotoButton()->isEnabled());
  EXPECT_TRUE(page->dropBox()->isVisibleTo(page));

  nextPick = pictureFile(500, 400);
  Task<> picked = page->pickPicture();
  ASSERT_TRUE(settleUntil([&] { return picked.isDone(); }));
  EXPECT_TRUE(page->createButton()->isTapEnabled());
  EXPECT_TRUE(page->changePhotoButton()->isEnabled());
  EXPECT_FALSE(page->dropBox()->isVisibleTo(page));

  // Only the submission fails; the upload before it succeeds, which is the state the retry starts
  // from. The server's message is what the toast shows.
  backend.on("/play/submit", [](const Request&) { return Reply::failure(10010, "稍后再试"); });
  Task<> first = logic->submit();
  ASSERT_TRUE(settleUntil([&] { return first.isDone(); }));
  EXPECT_EQ(toasts, QStringList{QString::fromUtf8("稍后再试")});
  EXPECT_EQ(router->currentRouteName(), "/aiToolRemoveBg") << "the page stays";
  // Takes the override away, so the second attempt gets the back end's usual answer.
  backend.off("/play/submit");
  Task<> second = logic->submit();
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }));
  EXPECT_EQ(puts(), 1u) << "the address of the first upload is submitted again";
  EXPECT_EQ(lastSubmit().value("template_id").toString(), "0") << "a tool without templates";
  EXPECT_FALSE(lastSubmit().contains("input_prompt"));
  EXPECT_EQ(lastSubmit().value("image_size").toString(), "500,400");
}

// An unknown price hides the cost but leaves the button working: a failed check is no reason to
// refuse the user. The reply is set before the page opens, because the start asks for the cost.
TEST_F(OnePictureToolTest, AFailedCostCheckShowsNoPriceInsteadOfZero) {
  backend.on("/credits/check", [](const Request&) { return Reply::failure(10010, "稍后再试"); });
  auto* page = open<AiToolOldPhotoPage>("/aiToolOldPhoto", module("play_photo_repair", "老照片"));
  ASSERT_TRUE(page);
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.costKnown; }));
  EXPECT_FALSE(page->createButton()->costShown());
  EXPECT_TRUE(page->createButton()->isTapEnabled());
}

// The settings name the tool's type and hold nothing else for it, which counts as no
// configuration. The page is not opened through open(), since it closes by itself and a returned
// pointer could already be dead.
TEST_F(OnePictureToolTest, AToolWithoutSettingsClosesWithOneToast) {
  backend.on("/play/tweet", [](const Request&) {
    return Reply::ok(QJsonObject{{"tweet", QJsonArray{QJsonObject{{"type", "play_remove_bg"}}}}});
  });
  router->toNamed("/aiToolRemoveBg", RouteArgs{{"module_info", QVariant::fromValue(module("play_remove_bg"))}});
  // Waiting for the request first proves that the page did start, so reaching /home afterwards
  // means it closed itself.
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/play/tweet") > 0; }));
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == "/home"; }));
  EXPECT_EQ(toasts, QStringList{QString::fromUtf8("未获取到当前配置")});
}

TEST_F(OnePictureToolTest, RouteArgumentsThatAreNotTheToolsAreIgnored) {
  // A page without a module goes back and asks nothing.
  router->toNamed("/aiToolOldPhoto", RouteArgs{});
  // There is no event to wait for when nothing should happen, so a fixed time is pumped before the
  // absence is checked.
  settle(300);
  EXPECT_EQ(router->currentRouteName(), "/home");
  EXPECT_EQ(backend.requestCount("/play/tweet"), 0u);
  // Renew data in another form is ignored.
  auto* page = open<AiToolRemoveBgPage>("/aiToolRemoveBg", module("play_remove_bg", "抠图"),
                                        QVariant::fromValue(QJsonObject{{"image_url", "http://x/a.png"}}));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->logic()->state.renewData.has_value());
}

}  // namespace

namespace {

// Each page's picture, saved under the test output folder, with a few probes of what it shows.
TEST_F(OnePictureToolTest, ThePagesLookAsTheyShould) {
  const QString outDir = QStringLiteral(TAVRIN_TEST_OUTPUT_DIR);
  QDir().mkpath(outDir);
  // Pumps 400 ms of fake time before the shot so that running animations can move on. The file is
  // for looking at; the probes use the returned image.
  auto grab = [&](const char* name) {
    settle(400);
    const QImage shot = window->grab().toImage();
    shot.save(outDir + "/" + name + ".png");
    return shot;
  };
  auto* hires = open<AiToolHiresFixPage>("/aiToolHiresFix", module("play_photo_enhance"));
  ASSERT_TRUE(hires);
  waitStarted(*hires->logic());
  QImage shot = grab("hires_fix");
  // Dark blue-grey at the top, near black at the bottom edge (under the button's line).
  EXPECT_LT(qGray(shot.pixel(5, 5)), 90);
  EXPECT_GT(qBlue(shot.pixel(5, 5)), qRed(shot.pixel(5, 5)));
  EXPECT_TRUE(hires->createButton()->isTapEnabled());
  // Goes back to /home before the next tool, so each page is opened from the same place.
  router->back();

  auto* old = open<AiToolOldPhotoPage>("/aiToolOldPhoto", module("play_photo_repair"));
  ASSERT_TRUE(old);
  waitStarted(*old->logic());
  shot = grab("old_photo");
  // A point near the left edge, where the page's background is expected and not its content.
  const QColor paper = shot.pixelColor(5, 300);
  EXPECT_GT(paper.red(), 220);
  EXPECT_GT(paper.red(), paper.blue()) << "a warm paper tone";
  router->back();

  auto* cut = open<AiToolRemoveBgPage>("/aiToolRemoveBg", module("play_remove_bg", "AI抠图"));
  ASSERT_TRUE(cut);
  waitStarted(*cut->logic());
  shot = grab("remove_bg_empty");
  EXPECT_EQ(shot.pixelColor(2, shot.height() / 2), QColor(Qt::white));
  const QRect pill = cut->dropBox()->pill()->geometry().translated(cut->dropBox()->mapTo(window.get(), QPoint()));
  EXPECT_GT(pill.width(), 100) << "the pill is 320 units wide";
  nextPick = pictureFile(640, 480);
  Task<> picked = cut->pickPicture();
  // The pick being done and the picture being loaded into its widget are separate conditions, and
  // a shot taken between them could still be empty.
  ASSERT_TRUE(settleUntil([&] { return picked.isDone() && !cut->picture()->image().isNull(); }));
  shot = grab("remove_bg_picture");
  const QPoint centre = cut->picture()->geometry().center();
  const QColor shown = shot.pixelColor(centre);
  // The three channel differences are added up, which leaves room for JPEG rounding. The fill is
  // (51, 136, 204), so a shown (52, 135, 205) differs by 3 and passes, while a white page differs
  // by 374.
  EXPECT_LE(std::abs(shown.red() - 0x33) + std::abs(shown.green() - 0x88) + std::abs(shown.blue() - 0xcc), 6)
      << "the picked picture is shown: " << shown.name().toStdString();
}

}  // namespace
