// The outpaint and style-1 tools in process against the local back end, with a fake file
// picker: the ratio answers and the slider, the outpaint body and its uploads, renew
// pictures, the preview band, the style-1 pager, its one-at-a-time submissions and the crop
// sheet, and the way to the new work.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <cstdlib>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/features/image_tools/outpaint_logic.h"
#include "app/features/image_tools/outpaint_page.h"
#include "app/features/image_tools/style1_logic.h"
#include "app/features/image_tools/style1_page.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/state/events.h"
#include "app/widgets/controls/add_picture_box.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/media/gallery.h"
#include "app/widgets/media/image_crop_editor.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "app/widgets/media/image_preview.h"
#include "tests/support/find_widget.h"
#include "tests/image_tools/tool_fixture.h"

using localbackend::Gate;
using localbackend::Reply;
using localbackend::Request;

namespace {

// Adds to ToolFixture what both tools need: opening a page by its route, reading the last request
// body, and one shared check of the way to the new work. The tabs list collects the mine page's
// tab events for that check.
class OutpaintStyle1Test : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    // Subscribed with the window as the owner, after the base set-up, since the window belongs to
    // ToolFixture. Each event is kept, so a repeated one would show up in the list.
    appEventBus().on<MineWorksTabEvent>(window.get(), [this](const MineWorksTabEvent& e) { tabs << e.tab.value; });
  }
  template <class P>
  P* open(const char* route, const ModuleInfo& module, QVariant renew = {}) {
    // Both keys are passed even without renew data; renew_data then holds an invalid QVariant.
    RouteArgs args{{"module_info", QVariant::fromValue(module)}, {"renew_data", renew}};
    router->toNamed(QString::fromLatin1(route), args);
    P* page = nullptr;
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    // On a timeout the result is null, so callers assert on the page before using it.
    EXPECT_TRUE(settleUntil([&] { return (page = window->findChild<P*>()) != nullptr; }));
    return page;
  }
  // The page text chooses the ratio answer of the local back end: "none_marked", "empty" and
  // "fail" each give a different one, and an empty text gives the list with its second entry
  // marked.
  ModuleInfo outpaint(const char* page = "", const char* type = "play_outpaint") const {
    ModuleInfo m = module(type);
    m.page = QString::fromLatin1(page);
    return m;
  }
  // Searches by C++ type with dynamic_cast, and returns null when no sheet is open. It is called
  // afresh each time because the sheet can go away with the routes.
  ImageCropSheet* cropSheet() const {
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* sheet = dynamic_cast<ImageCropSheet*>(w)) return sheet;
    return nullptr;
  }
  // Without a request to that path this gives an empty object, whose values read as "". A check
  // against "" therefore proves little alone; pair it with one on a filled key or on the request
  // count.
  QJsonObject last(const char* path) const {
    const auto r = backend.lastRequest(path);
    return r ? r->bodyObject() : QJsonObject();
  }
  // The routes closed, the mine page's AI-tool tab and the work page with its arguments.
  void expectWorkOpened(const ModuleInfo& module, const QString& width, const QString& height) {
    // This ends only the helper, not the calling test, and guards the element access below.
    // Exactly one opening is allowed, so a second work page would fail here too.
    ASSERT_EQ(detailArgs.size(), 1u);
    const RouteArgs& a = detailArgs[0];
    const ToolWorksInfo work = a.value("artinfo").value<ToolWorksInfo>();
    EXPECT_FALSE(work.works_id.isEmpty());
    EXPECT_EQ(work.img_width, width);
    EXPECT_EQ(work.img_height, height);
    EXPECT_EQ(a.value("module_info").value<ModuleInfo>().type, module.type);
    // Checked apart from its value, since a missing key would also read as an empty text.
    EXPECT_TRUE(a.contains("from"));
    EXPECT_EQ(a.value("from").toString(), "");
    EXPECT_EQ(router->currentRouteName(), "/aiToolDetail");
    EXPECT_EQ(router->depth(), 2) << "the creation routes are closed";
    // Comparing the whole list also fails when the event is sent twice.
    EXPECT_EQ(tabs, QList<int>{3});
  }
  Task<> pick(AiToolOutPaintPage* page, int w, int h) {
    // The file must be set before the pick starts, as the fake picker hands out nextPick. The
    // returned task lets the test wait for the end of the pick.
    nextPick = pictureFile(w, h);
    return page->pickPicture();
  }
  QList<int> tabs;
};

// The ratio answers, by the module's page, before and after they arrive.
TEST_F(OutpaintStyle1Test, OutpaintShowsItsBodyOnlyOnceRatiosArrive) {
  struct Case {
    const char* page;
    int index;
    int value;
    bool body;
    const char* toast;
  };
  // Index and body are separate results: an empty list moves to the first stop yet shows no body,
  // while a failure stays at index 2 and also gives a toast.
  const Case cases[] = {
      {"", 1, 150, true, nullptr},
      {"none_marked", 0, 125, true, nullptr},
      {"empty", 0, 100, false, nullptr},
      {"fail", 2, 100, false, "扩图配置获取失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // All rows share one fixture, so the toasts and requests of the previous row must go before
    // this page opens.
    toasts.clear();
    backend.clearRequests();
    auto* page = open<AiToolOutPaintPage>("/aiToolOutPaint", outpaint(c.page));
    ASSERT_TRUE(page);
    auto logic = page->logic();
    EXPECT_EQ(logic->state.moduleInfo->title, QString::fromUtf8("AI扩图")) << "an empty title takes the label";
    EXPECT_FALSE(page->createButton()->isVisibleTo(page)) << "no create button before an answer";
    EXPECT_FALSE(page->canvasBox()->isVisibleTo(page));
    // hasLoaded turns true after a failed answer as well; the "fail" row relies on it to get past
    // this wait.
    ASSERT_TRUE(settleUntil([&] { return logic->hasLoaded(); }));
    settle(50);
    EXPECT_EQ(last("/playSpecial/outpaintConfig").value("type").toString(), "play_outpaint");
    EXPECT_EQ(last("/playSpecial/outpaintConfig").value("page").toString(), QString::fromLatin1(c.page));
    EXPECT_EQ(logic->state.ratioIndex.get(), c.index);
    EXPECT_EQ(logic->state.outpaintRatio.get(), c.value);
    EXPECT_EQ(page->createButton()->isVisibleTo(page), c.body);
    EXPECT_EQ(page->canvasBox()->isVisibleTo(page), c.body);
    // Compares the whole list, so rows without a toast also require that none was shown.
    EXPECT_EQ(toasts, c.toast ? QStringList{QString::fromUtf8(c.toast)} : QStringList());
    if (c.body) {
      // The slider counts its stops from 1, the state from 0: index 1 is stop 2.
      EXPECT_EQ(page->slider()->value(), c.index + 1);
    }
    // The page has to be gone before the next round, or findChild in open could return this one
    // again.
    router->back();
    settle(50);
  }
}

TEST_F(OutpaintStyle1Test, OutpaintSliderWarnsOnTheLastRatioAndNeedsAtLeast100) {
  // No entry is marked, so the first, 90, is chosen. The values 99 and 100 sit on both sides of
  // the lower limit, and 150 is the last stop, the one that warns.
  backend.on("/playSpecial/outpaintConfig", [](const Request&) {
    QJsonArray list;
    for (int v : {90, 99, 100, 150}) list.append(QJsonObject{{"name", QString::number(v)}, {"outpaint_ratio", v}});
    return Reply::ok(QJsonObject{{"outpaint_ratio", list}});
  });
  auto* page = open<AiToolOutPaintPage>("/aiToolOutPaint", outpaint());
  ASSERT_TRUE(page);
  auto logic = page->logic();
  ASSERT_TRUE(settleUntil([&] { return logic->hasLoaded(); }));
  EXPECT_EQ(logic->state.outpaintRatio.get(), 90);
  Task<> picked = pick(page, 640, 480);
  ASSERT_TRUE(settleUntil([&] { return picked.isDone(); }));
  ASSERT_FALSE(logic->state.picture.get().path.isEmpty());
  // The picture is there by now, so the ratio is the only thing left that can hold the button
  // back.
  EXPECT_FALSE(page->createButton()->isTapEnabled()) << "a ratio of 90 stays disabled with a picture";

  // Through the slider itself: the last stop.
  OutpaintRatioSlider* slider = page->slider();
  ASSERT_EQ(slider->count(), 4);
  QTest::mouseClick(slider, Qt::LeftButton, {}, slider->stopCentre(4).toPoint());
  EXPECT_EQ(logic->state.ratioIndex.get(), 3);
  EXPECT_EQ(logic->state.lastRatioTip.get(), 1.0);
  // The two steps end 100 ms before and 100 ms after the tip's time, so both its presence and its
  // end are checked.
  clock->advance(AiToolOutPaintLogic::kTipMs - 100);
  EXPECT_EQ(logic->state.lastRatioTip.get(), 1.0);
  clock->advance(200);
  EXPECT_EQ(logic->state.lastRatioTip.get(), 0.0) << "gone 4 s later";

  // Stop 4 is already the chosen one; selecting it again must still bring the warning back.
  logic->selectRatio(4);
  EXPECT_TRUE(settleUntil([&] { return page->warningOpacity() > 0.99; }, 2000)) << "the warning fades in";
  clock->advance(2000);
  logic->selectRatio(4);  // again: the 4 s start anew
  // 5 s have passed since the first of these two selections but only 3 s since the second. The tip
  // would be gone by now if the second had not restarted its 4 s.
  clock->advance(3000);
  EXPECT_EQ(logic->state.lastRatioTip.get(), 1.0);
  QTest::mouseClick(slider, Qt::LeftButton, {}, slider->stopCentre(2).toPoint());
  EXPECT_EQ(logic->state.lastRatioTip.get(), 0.0) << "at once on another stop";
  EXPECT_TRUE(settleUntil([&] { return page->warningOpacity() < 0.01; }, 2000)) << "the warning fades out";
  EXPECT_EQ(logic->state.outpaintRatio.get(), 99);
  EXPECT_FALSE(page->createButton()->isTapEnabled()) << "99 is disabled";
  // Stop 3 is 100, which shows that the limit itself is allowed. The body takes the ratio as text.
  logic->selectRatio(3);
  EXPECT_TRUE(page->createButton()->isTapEnabled()) << "100 is enabled";
  EXPECT_EQ(logic->state.postData.outpaint_ratio, "100");
  // Back on 90, submit is called directly, past the disabled button. Its task still has to finish,
  // with neither an upload nor a request.
  logic->selectRatio(1);
  EXPECT_FALSE(logic->checkSubmit());
  Task<> refused = logic->submit();
  ASSERT_TRUE(settleUntil([&] { return refused.isDone(); }));
  EXPECT_EQ(puts(), 0u);
  EXPECT_EQ(backend.requestCount("/playSpecial/outpaintSubmit"), 0u);
}

TEST_F(OutpaintStyle1Test, OutpaintSendsItsFiveTextsAndUploadsEachNewPictureOnce) {
  const ModuleInfo m = outpaint();
  auto* page = open<AiToolOutPaintPage>("/aiToolOutPaint", m);
  ASSERT_TRUE(page);
  auto logic = page->logic();
  ASSERT_TRUE(settleUntil([&] { return logic->hasLoaded(); }));
  Task<> first = pick(page, 800, 600);
  ASSERT_TRUE(settleUntil([&] { return first.isDone(); }));
  EXPECT_TRUE(page->changePhotoButton()->isEnabled());

  // 11005 shows the warning dialog; another refusal a toast; neither uploads again.
  backend.on("/playSpecial/outpaintSubmit", [](const Request&) { return Reply::failure(11005, "积分不足，请先充值"); });
  Task<> a = logic->submit();
  ASSERT_TRUE(settleUntil([&] { return a.isDone(); }));
  EXPECT_EQ(warningMessage().get(), QString::fromUtf8("积分不足，请先充值"));
  EXPECT_EQ(puts(), 1u);
  // The uploaded address is kept after a refusal; this is what lets the next submission do without
  // an upload.
  EXPECT_FALSE(logic->state.postData.image_url.isEmpty());
  // Takes the place of the 11005 answer, so the same picture now meets an ordinary refusal and the
  // message goes to a toast instead of the dialog.
  backend.on("/playSpecial/outpaintSubmit", [](const Request&) { return Reply::failure(10010, "稍后再试"); });
  Task<> b = logic->submit();
  ASSERT_TRUE(settleUntil([&] { return b.isDone(); }));
  EXPECT_EQ(toasts, QStringList{QString::fromUtf8("稍后再试")});
  EXPECT_EQ(puts(), 1u) << "the same picture is not uploaded twice";
  EXPECT_EQ(router->currentRouteName(), "/aiToolOutPaint");
  // From here the back end's own answer is used again, which accepts the submission.
  backend.off("/playSpecial/outpaintSubmit");

  // Started before the second pick so that the lines of its upload and submission are all in the
  // capture.
  LogCapture logs;
  Task<> second = pick(page, 1024, 768);
  ASSERT_TRUE(settleUntil([&] { return second.isDone(); }));
  EXPECT_EQ(logic->state.postData.image_url, "") << "a new picture empties the address";
  // Both calls are made before the event loop gets a chance to finish the first, so the second
  // meets a submission still under way.
  Task<> c = logic->submit();
  Task<> twice = logic->submit();  // a second tap while the first runs sends nothing
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }));
  // Leaves time for a wrongly sent second request to arrive before the counts are read.
  settle(100);
  // One upload for each of the two pictures. The three submissions below are the two refused ones
  // and this one; the second tap adds none.
  EXPECT_EQ(puts(), 2u);
  EXPECT_EQ(backend.requestCount("/playSpecial/outpaintSubmit"), 3u);
  const QJsonObject sent = last("/playSpecial/outpaintSubmit");
  EXPECT_EQ(sent.value("type").toString(), "play_outpaint");
  EXPECT_TRUE(sent.value("image_url").toString().startsWith("http://127.0.0.1"));
  // Compared as QJsonValue, not through toString, so a number 1024 in place of the text would
  // fail.
  EXPECT_EQ(sent.value("image_width"), QJsonValue("1024"));
  EXPECT_EQ(sent.value("image_height"), QJsonValue("768"));
  EXPECT_EQ(sent.value("outpaint_ratio"), QJsonValue("150"));
  EXPECT_EQ(sent.size(), 5);
  EXPECT_EQ(backend.requestCount("/play/submit"), 0u) << "its own road";
  expectWorkOpened(m, "1024", "768");
  EXPECT_TRUE(logs.contains(QString::fromUtf8("AI扩图 提交数据 ")));
  for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains("sign=")) << "no pre-signed address logged";
}

TEST_F(OutpaintStyle1Test, OutpaintRenewPictureIsDownloadedAndUploadedOnceLocalPathsReadNothing) {
  struct Case {
    const char* address;  // after the base address when it starts with "drawn/"
    bool picture;
  };
  // Only the first address is completed with the back end's base address. The other two stay as
  // they are and must leave the tool without a picture, although the page itself opens as usual.
  for (const Case& c : {Case{"drawn/renew.png?w=640&h=480", true}, Case{"/etc/passwd", false},
                        Case{"file:///etc/hosts", false}}) {
    SCOPED_TRACE(c.address);
    backend.clearRequests();
    detailArgs.clear();
    tabs.clear();
    // A row that succeeds leaves the work page open. Returning to /home gives the next row the
    // same starting depth.
    router->offAllNamed("/home");
    settle(50);
    PlayPostData renew;
    renew.image_url = QString::fromUtf8(c.address);
    if (renew.image_url.startsWith("drawn/")) renew.image_url.prepend(QString::fromStdString(backend.baseUrl()));
    // Differs from the real size on purpose: if it were used, the body below would say 1x1 instead
    // of the 640x480 of the downloaded picture.
    renew.image_size = "1,1";  // not read
    const ModuleInfo m = outpaint();
    auto* page = open<AiToolOutPaintPage>("/aiToolOutPaint", m, QVariant::fromValue(renew));
    ASSERT_TRUE(page);
    auto logic = page->logic();
    // The picture is checked right after this, so hasLoaded must not turn true before the renew
    // download has ended.
    ASSERT_TRUE(settleUntil([&] { return logic->hasLoaded(); }));
    EXPECT_EQ(!logic->state.picture.get().path.isEmpty(), c.picture);
    EXPECT_EQ(logic->state.submitEnabled.get(), c.picture);
    if (!c.picture) {
      // Called directly, since a disabled button alone would not show that submit itself stops
      // without a picture.
      Task<> t = logic->submit();
      ASSERT_TRUE(settleUntil([&] { return t.isDone(); }));
      EXPECT_EQ(puts(), 0u);
      EXPECT_EQ(backend.requestCount("/playSpecial/outpaintSubmit"), 0u);
      continue;
    }
    // The state holds both the address the picture came from and the path of its local copy. The
    // body's own address stays empty, which makes submit upload the copy.
    EXPECT_EQ(logic->state.picture.get().image, renew.image_url);
    EXPECT_EQ(logic->state.postData.image_url, "") << "the renew picture is uploaded again";
    EXPECT_EQ(picks, 0);
    Task<> t = logic->submit();
    ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }));
    EXPECT_EQ(puts(), 1u);
    const QJsonObject sent = last("/playSpecial/outpaintSubmit");
    // The address sent is the one from the new upload, not the one taken from the old work.
    EXPECT_NE(sent.value("image_url").toString(), renew.image_url);
    EXPECT_EQ(sent.value("image_width").toString() + "x" + sent.value("image_height").toString(), "640x480");
    expectWorkOpened(m, "640", "480");
  }
}

TEST_F(OutpaintStyle1Test, OutpaintPreviewShrinksThePictureAboutTheCanvasCentre) {
  // The screenshots are written here for looking at; the checks themselves work on the grabbed
  // image in memory.
  const QString outDir = QStringLiteral(TAVRIN_TEST_OUTPUT_DIR);
  QDir().mkpath(outDir);
  auto* page = open<AiToolOutPaintPage>("/aiToolOutPaint", outpaint());
  ASSERT_TRUE(page);
  auto logic = page->logic();
  ASSERT_TRUE(settleUntil([&] { return logic->hasLoaded(); }));
  settle(300);
  window->grab().save(outDir + "/outpaint_empty.png");
  EXPECT_TRUE(page->canvasBox()->pill()->isVisibleTo(page));
  EXPECT_FALSE(page->changePhotoButton()->isEnabled());

  Task<> picked = pick(page, 640, 480);
  // The end of the pick and the image in the view are waited for separately, because the pixel
  // checks need the view to have drawn it.
  ASSERT_TRUE(settleUntil([&] { return picked.isDone() && !page->picture()->image().isNull(); }));
  settle(400);
  const QImage shot = window->grab().toImage();
  shot.save(outDir + "/outpaint_picture_150.png");
  const QRect canvas = page->canvasRect();
  const QRect pic = page->pictureRect();
  EXPECT_FALSE(page->canvasBox()->pill()->isVisibleTo(page));
  EXPECT_NEAR(canvas.width() / double(canvas.height()), 640.0 / 480.0, 0.02) << "the canvas takes the picture's shape";
  // The marked ratio is 150, so the canvas is 1.5 times the picture in each direction. On a canvas
  // 300 wide the picture takes 200 and leaves a band of 50 on either side.
  EXPECT_NEAR(pic.width(), canvas.width() * 2.0 / 3.0, 1.5) << "two thirds at 150";
  EXPECT_NEAR(pic.height(), canvas.height() * 2.0 / 3.0, 1.5);
  EXPECT_NEAR(pic.center().x(), canvas.center().x(), 1.5);
  EXPECT_NEAR(pic.center().y(), canvas.center().y(), 1.5);
  // Maps a point of the page to the window, since the shot is of the whole window, and compares it
  // with the colour of the test picture. The differences of the three channels are added up: one
  // off by 4 and another by 5 make 9 and still pass.
  auto isPicture = [&](QPoint at) {
    const QColor c = shot.pixelColor(page->mapTo(window.get(), at));
    return std::abs(c.red() - 0x33) + std::abs(c.green() - 0x88) + std::abs(c.blue() - 0xcc) <= 12;
  };
  const int cy = pic.center().y();
  EXPECT_TRUE(isPicture(pic.center()));
  // The points lie 3 pixels inside and 4 outside the edge, away from the blended pixels on the
  // edge itself and beyond the rounding allowed above.
  EXPECT_TRUE(isPicture({pic.left() + 3, cy})) << "the picture's left edge";
  EXPECT_TRUE(isPicture({pic.right() - 3, cy})) << "the picture's right edge";
  EXPECT_FALSE(isPicture({pic.left() - 4, cy})) << "the band left of it";
  EXPECT_FALSE(isPicture({pic.right() + 4, cy})) << "the band right of it";
  EXPECT_FALSE(isPicture({pic.center().x(), pic.top() - 4})) << "the band above it";
  EXPECT_FALSE(isPicture({(canvas.left() + pic.left()) / 2, cy})) << "the middle of the band";

  // A tap opens the picture's own file full screen.
  QTest::mouseClick(page->picture(), Qt::LeftButton, {}, page->picture()->rect().center());
  ASSERT_TRUE(settleUntil([&] { return openImagePreview() != nullptr; }, 3000));
  ASSERT_EQ(openImagePreview()->count(), 1);
  // The preview must show the picked file itself, not the shrunken drawing on the canvas.
  EXPECT_EQ(openImagePreview()->page(0)->picture().path(), logic->state.picture.get().path);
  router->back();
  settle(200);

  // A square picture in this wide, low area stays above the chooser instead of running over it.
  Task<> square = pick(page, 600, 600);
  // A picture is already set from before, so the wait goes by the new width of 600; a path that is
  // not empty would prove nothing here.
  ASSERT_TRUE(settleUntil([&] { return square.isDone() && logic->state.picture.get().image_width == 600; }));
  settle(100);
  EXPECT_EQ(page->canvasRect().width(), page->canvasRect().height());
  EXPECT_LT(page->canvasRect().bottom(), page->slider()->geometry().top());
}

TEST_F(OutpaintStyle1Test, Style1PagerOpensAtTheRenewTemplate) {
  struct Case {
    const char* renewId;
    int index;
  };
  // The back end's templates are 51, 52 and 53. "52" is at index 1, and "99" is not among them, so
  // the pager opens at the first.
  for (const Case& c : {Case{"52", 1}, Case{"99", 0}}) {
    SCOPED_TRACE(c.renewId);
    backend.clearRequests();
    PlayPostData renew;
    renew.template_id = QString::fromLatin1(c.renewId);
    auto* page = open<AiToolStyle1Page>("/aiToolStyle1", module("play_common_1"), QVariant::fromValue(renew));
    ASSERT_TRUE(page);
    auto logic = page->logic();
    // Waits for the pager as well as the answer, since the page's widgets may follow the loaded
    // state later.
    ASSERT_TRUE(settleUntil([&] { return logic->hasLoaded() && page->carousel(); }));
    EXPECT_EQ(last("/play/template").value("template_id").toString(), QString::fromLatin1(c.renewId));
    EXPECT_EQ(logic->state.moduleInfo->title, QString::fromUtf8("AI写真")) << "the tool's title fills an empty one";
    EXPECT_EQ(logic->state.selectedIndex, c.index);
    EXPECT_EQ(page->carousel()->currentIndex(), c.index);
    EXPECT_EQ(page->carousel()->count(), 3);
    EXPECT_NEAR(page->cardSize().height() / page->cardSize().width(), 4.0 / 3.0, 0.01);
    // The arrows beside the card turn it, and stop at the ends.
    EXPECT_EQ(page->previousButton()->isEnabled(), c.index > 0);
    // Clicks from the opening card to the last one: once from index 1, twice from index 0. The
    // ASSERT inside also ends the loop when a click does not turn the card; with an EXPECT it
    // could run for ever.
    while (logic->state.selectedIndex < 2) {
      const int before = logic->state.selectedIndex;
      QTest::mouseClick(page->nextButton(), Qt::LeftButton);
      ASSERT_TRUE(settleUntil([&] { return logic->state.selectedIndex == before + 1; }));
    }
    EXPECT_EQ(logic->state.selectedTemplate.template_id, "53");
    EXPECT_FALSE(page->nextButton()->isEnabled()) << "no looping past the last card";
    EXPECT_TRUE(page->previousButton()->isEnabled());
    // Leaves the page so that the next round finds its own, not this one.
    router->back();
    settle(50);
  }
}

TEST_F(OutpaintStyle1Test, Style1WithoutTemplatesSubmitsWithoutTemplateOnePictureAtATime) {
  // The answers are set before the page opens, because it asks for its configuration and templates
  // while loading.
  backend.on("/play/template", [](const Request&) { return Reply::ok(QJsonObject{{"template", QJsonArray{}}}); });
  // This configuration names no crop ratios, so no sheet comes between the pick and the
  // submission.
  backend.on("/play/tweet", [](const Request&) {
    return Reply::ok(QJsonObject{{"tweet", QJsonObject{{"type", "play_common_1"}, {"title", "写真"}}}});
  });
  // The gate holds back the reply to the submission until the test opens it. The handler and the
  // test share it, which keeps the first submission running for as long as the test needs.
  auto gate = std::make_shared<Gate>();
  backend.on("/play/submit", [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"works_id", "w900"}});
    r.gate = gate;
    return r;
  });
  const ModuleInfo m = module("play_common_1", "写真");
  auto* page = open<AiToolStyle1Page>("/aiToolStyle1", m);
  ASSERT_TRUE(page);
  auto logic = page->logic();
  ASSERT_TRUE(settleUntil([&] { return logic->hasLoaded(); }));
  // Gives a pager time to appear before the test says there is none.
  settle(50);
  EXPECT_EQ(page->carousel(), nullptr) << "no templates, no pager";
  EXPECT_TRUE(page->createButton()->isTapEnabled());

  nextPick = pictureFile(600, 800);
  // There is no call to submit here: with this tool a pick goes straight on to the upload and the
  // submission.
  Task<> flow = page->pickPicture();
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/play/submit") == 1; }));
  // A picture that passes its check while that submission runs goes nowhere.
  Task<> other = logic->checkPicture(jpegBytes(500, 500));
  // The second picture has to finish while the gate is still closed. Opened earlier, the first
  // submission might already be over and the check would show nothing.
  ASSERT_TRUE(settleUntil([&] { return other.isDone(); }));
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }));
  // Time for a late second submission to show itself before the counts below.
  settle(200);
  EXPECT_EQ(backend.requestCount("/play/submit"), 1u);
  EXPECT_EQ(puts(), 1u);
  const QJsonObject sent = last("/play/submit");
  // Without a template the keys are left out altogether, not sent as empty texts.
  EXPECT_FALSE(sent.contains("template_id"));
  EXPECT_FALSE(sent.contains("input_prompt"));
  EXPECT_EQ(sent.value("type").toString(), "play_common_1");
  EXPECT_EQ(sent.value("image_size").toString(), "600,800");
  EXPECT_TRUE(logic->state.picture.get().image.isEmpty()) << "the address is not kept";
  expectWorkOpened(m, "600", "800");
}

TEST_F(OutpaintStyle1Test, Style1CropSheetStaysAfterACropAndClosesWithTheRoutes) {
  const ModuleInfo m = module("play_common_1", "写真");
  auto* page = open<AiToolStyle1Page>("/aiToolStyle1", m);
  ASSERT_TRUE(page);
  auto logic = page->logic();
  ASSERT_TRUE(settleUntil([&] { return logic->hasLoaded(); }));
  // The crop ratios come from the tool's configuration. As the list is not empty, a pick opens the
  // crop sheet instead of submitting at once.
  EXPECT_EQ(logic->state.cropRatios, (QStringList{"3:4", "1:1"}));
  backend.on("/play/submit", [](const Request&) { return Reply::failure(10010, "稍后再试"); });
  nextPick = pictureFile(900, 1200);
  Task<> flow = page->pickPicture();
  // The sheet can be there before its editor has the picture, and the crop needs both.
  ASSERT_TRUE(settleUntil([&] { return cropSheet() && cropSheet()->editor()->hasPicture(); }));
  // The first crop meets a refusal, so that the second can be made on the same sheet without a new
  // pick.
  Task<> refusedCrop = cropSheet()->confirmCrop();
  ASSERT_TRUE(settleUntil([&] { return refusedCrop.isDone(); }));
  settle(100);
  EXPECT_EQ(toasts, QStringList{QString::fromUtf8("稍后再试")});
  EXPECT_TRUE(cropSheet()) << "the sheet stays after a crop";
  backend.off("/play/submit");
  // Asks for the sheet again and crops the same picture; with the handler gone, this submission is
  // accepted.
  Task<> good = cropSheet()->confirmCrop();
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }));
  // Closed with the routes; its widget goes at the next deferred delete.
  settle(400);
  EXPECT_FALSE(cropSheet()) << "the sheet closes with the routes";
  EXPECT_EQ(puts(), 2u) << "each create flow uploads its picture again";
  const QJsonObject sent = last("/play/submit");
  // No card was chosen, so the first template goes into the body together with its prompt.
  EXPECT_EQ(sent.value("template_id").toString(), "51");
  EXPECT_EQ(sent.value("input_prompt").toString(), "oil painting portrait");
  const QStringList size = sent.value("image_size").toString().split(',');
  // Guards the two element accesses below. The size is one text, width before height, such as
  // "600,800".
  ASSERT_EQ(size.size(), 2);
  EXPECT_NEAR(size[1].toDouble() / size[0].toDouble(), 4.0 / 3.0, 0.01) << "cropped to 3:4";
  expectWorkOpened(m, size[0], size[1]);
}

TEST_F(OutpaintStyle1Test, Style1PageWithoutAModuleGoesBack) {
  // Without module_info the page cannot know its tool. It has to leave by itself and ask for no
  // configuration.
  router->toNamed("/aiToolStyle1", RouteArgs{});
  settle(300);
  EXPECT_EQ(router->currentRouteName(), "/home");
  EXPECT_EQ(backend.requestCount("/play/tweet"), 0u);
}

TEST_F(OutpaintStyle1Test, Style1PagerLooksAsItShould) {
  const QString outDir = QStringLiteral(TAVRIN_TEST_OUTPUT_DIR);
  QDir().mkpath(outDir);
  auto* page = open<AiToolStyle1Page>("/aiToolStyle1", module("play_common_1"));
  ASSERT_TRUE(page);
  ASSERT_TRUE(settleUntil([&] { return page->logic()->hasLoaded() && page->carousel(); }));
  auto* card = page->carousel()->item(0);
  ASSERT_TRUE(card);
  PictureView* picture = findWidget<PictureView>(card);
  ASSERT_TRUE(picture);
  // The card exists before its picture has loaded, and an empty card would fail the colour check
  // at its centre.
  ASSERT_TRUE(settleUntil([&] { return !picture->image().isNull(); }));
  settle(300);
  const QImage shot = window->grab().toImage();
  shot.save(outDir + "/style1.png");
  // The picture's rectangle in window coordinates, to match the shot of the whole window.
  const QRect r = QRect(picture->mapTo(window.get(), QPoint()), picture->size());
  EXPECT_NEAR(r.height() / double(r.width()), 4.0 / 3.0, 0.02);
  // The rectangle's centre and half the window width are both whole numbers, so a difference of up
  // to 2 pixels is allowed.
  EXPECT_NEAR(r.center().x(), window->width() / 2, 2) << "the card in focus is centred";
  EXPECT_EQ(shot.pixelColor(2, r.center().y()), QColor(Qt::white)) << "the backdrop beside the pager";
  // The server's drawing fills the card: not the page's white.
  EXPECT_NE(shot.pixelColor(r.center()), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(r.left() + 1, r.top() + 1), QColor(Qt::white)) << "rounded corners";
}

}  // namespace
