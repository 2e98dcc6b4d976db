// The submission of a dance from a template, with an example or an own picture, and the
// picture guide sheet before an own picture is picked.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <atomic>

#include "app/backend/dio_api.h"
#include "app/core/log.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/dance_template_pager_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_page.h"
#include "app/features/lipsync_dance/dance_template_tab.h"
#include "app/features/lipsync_dance/picture_guide_sheet.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_crop_editor.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/backend/dance_studio.h"
#include "tests/dance_templates/dance_fixture.h"

namespace {

using localbackend::DanceStudio;
using localbackend::Reply;
using localbackend::Request;

// The tests drive the submission of the dance pager against the local back end and judge it by
// what left the app: the last request body, the request counts, the routes opened, and the
// warnings and toasts collected. A test opens a pager, sets or picks a picture, triggers onCreate
// or the own-picture task, and waits for the outcome with settleUntil before it checks. pickOwn
// hands back the task it started, which may still be running, so its caller must do the waiting.
// The last test stands apart from the fixture: it renders the guide sheet alone and compares
// pixels in both themes.
class DanceSubmitTest : public DanceFixture {
 protected:
  // Searches the descendants of the window with dynamic_cast and skips hidden ones, so a sheet
  // that is closed but not yet deleted does not count as shown. Gives nullptr when none is
  // visible.
  template <class W>
  W* shown() const {
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<W*>(w); found && found->isVisible()) return found;
    return nullptr;
  }
  // The own-picture tap through the guide sheet's button; with crop ratios, the crop too.
  Task<> pickOwn(DanceTemplatePagerPage* page, bool crop) {
    // The task is kept, not awaited, because it cannot finish until the clicks below have answered
    // its sheets.
    Task<> run = page->pickOwnPicture();
    PictureGuideSheet* sheet = nullptr;
    // EXPECT is used because a gtest ASSERT cannot return from a function that gives a value. The
    // transition must be over so that the click lands on a button at rest.
    EXPECT_TRUE(settleUntil([&] { return (sheet = shown<PictureGuideSheet>()) && !router->isTransitioning(); }));
    if (!sheet) return run;
    QTest::mouseClick(sheet->galleryButton(), Qt::LeftButton);
    if (crop) {
      ImageCropSheet* cropSheet = nullptr;
      // The sheet can be on screen before its picture is loaded, so confirming waits for the
      // editor to have one.
      EXPECT_TRUE(settleUntil([&] {
        cropSheet = shown<ImageCropSheet>();
        return cropSheet && cropSheet->editor()->hasPicture() && !router->isTransitioning();
      }));
      if (cropSheet) QTest::mouseClick(cropSheet->confirmButton(), Qt::LeftButton);
    }
    return run;
  }
  size_t submissions() const { return backend.requestCount("/tweetVideoDance/submitVideoDance"); }
  QJsonObject lastBody() const {
    auto r = backend.lastRequest("/tweetVideoDance/submitVideoDance");
    // With no submission yet this is an empty object, so field checks fail on their values and
    // nothing is dereferenced.
    return r ? r->bodyObject() : QJsonObject();
  }
};

TEST_F(DanceSubmitTest, AnExampleIsMeasuredThenSentAndSuccessOpensTheWorkOverTheMinePage) {
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  DanceTemplatePagerPage* page = openPagerAt(tab, 1);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.submitData.image_url.isEmpty(); }));
  // The size is still empty here, which proves that the "540,960" checked below was found after
  // onCreate.
  EXPECT_TRUE(page->logic()->state.submitData.image_size.isEmpty());
  page->onCreate();
  ASSERT_TRUE(settleUntil([&] { return !opened.empty(); }));
  const QJsonObject body = lastBody();
  EXPECT_EQ(body.value("type").toString(), "video_dance");
  EXPECT_EQ(body.value("template_id").toString(), "d01");
  EXPECT_EQ(body.value("image_url").toString(), DanceStudio::examplePicture(0, backend.baseUrl()));
  EXPECT_EQ(body.value("image_size").toString(), "540,960") << "the example's real size";
  // An example already has an address, so nothing is uploaded.
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u);
  EXPECT_TRUE(settleUntil([&] { return !loadingUp; }, 2000));
  // Compares the whole list: the Mine page is opened exactly once, on tab 0.
  EXPECT_EQ(minePageTabs, std::vector<int>({0}));
  const VideoWorksInfo work = opened.back().args.value("artinfo").value<VideoWorksInfo>();
  EXPECT_FALSE(work.works_id.isEmpty());
  EXPECT_EQ(work.status, "0");
  EXPECT_EQ(opened.back().args.value("from").toString(), "");
  EXPECT_EQ(opened.back().args.value("module_info").value<ModuleInfo>().type, "video_dance");
  EXPECT_EQ(router->currentRouteName(), "/aiVideoDetail");
  EXPECT_EQ(router->depth(), 2) << "the pager and the tab are closed";
}

TEST_F(DanceSubmitTest, FailedAndOddAnswersKeepThePager) {
  struct Case {
    const char* name;
    const char* templateId;
    const char* warning;
    const char* toast;
  };
  const Case cases[] = {
      {"11005 warns", "warn", "今日舞蹈秀次数已用完，请明天再来", nullptr},
      {"another failure toasts", "deny", nullptr, "模板已下架"},
      {"list data ends quietly", "list", nullptr, nullptr},
  };
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  DanceTemplatePagerPage* page = openPagerAt(tab, 0);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.submitData.image_url.isEmpty(); }));
  // Submissions seen so far. Each case waits for the count to pass it, so an earlier case's
  // request cannot satisfy a later one.
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    warnings.clear();
    toasts.clear();
    // The template id selects the back end's answer. Writing it into the state lets one open pager
    // serve all the cases with the same picture.
    page->logic()->state.currentTemplate.template_id = QString::fromLatin1(c.templateId);
    page->onCreate();
    // The request count can rise before the answer has been handled, so the wait also needs the
    // logic idle and the loading gone. Otherwise the lists below could be read too early.
    ASSERT_TRUE(settleUntil([&] { return submissions() > n && !page->logic()->isBusy() && !loadingUp; }));
    n = submissions();
    EXPECT_EQ(top<DanceTemplatePagerPage>(), page);
    // Whole lists are compared, so a message that comes twice, or as a toast in place of a
    // warning, fails as well.
    EXPECT_EQ(warnings, c.warning ? QStringList{QString::fromUtf8(c.warning)} : QStringList());
    EXPECT_EQ(toasts, c.toast ? QStringList{QString::fromUtf8(c.toast)} : QStringList());
    EXPECT_TRUE(opened.empty());
  }
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u);
}

TEST_F(DanceSubmitTest, AnOwnPictureIsSubmittedAtOnceItsAddressReusedAndALaterExampleMeasured) {
  DanceTemplatePagerPage* page = openPagerOn(5, 0);
  ASSERT_NE(page, nullptr);
  page->logic()->state.currentTemplate.template_id = QStringLiteral("list");  // keeps the pager
  nextPick = userPicture(800, 600);
  Task<> run = pickOwn(page, false);
  // The answer handled too: a tap while the first submission runs sends nothing.
  ASSERT_TRUE(settleUntil([&] { return run.isDone() && submissions() == 1 && !page->logic()->isBusy(); }));
  QJsonObject body = lastBody();
  // The size is that of the picked picture, 800 by 600.
  EXPECT_EQ(body.value("image_size").toString(), "800,600");
  const QString uploaded = body.value("image_url").toString();
  EXPECT_TRUE(uploaded.startsWith(QString::fromStdString(backend.baseUrl()))) << uploaded.toStdString();
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 1u);

  page->onCreate();
  ASSERT_TRUE(settleUntil([&] { return submissions() == 2 && !page->logic()->isBusy(); }));
  EXPECT_EQ(lastBody().value("image_url").toString(), uploaded) << "the address is reused";
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 1u) << "one upload";

  // An example after the own picture is measured, not sent with the own picture's size.
  const QString example = QString::fromStdString(backend.baseUrl()) + QStringLiteral("drawn/dance-other.png?w=300&h=400");
  // The address asks for 300 by 400, unlike the own picture's 800 by 600, so a size left over from
  // the earlier submission would show in the body.
  page->logic()->selectVideoShowExample(example);
  page->onCreate();
  ASSERT_TRUE(settleUntil([&] { return submissions() == 3 && !page->logic()->isBusy(); }));
  body = lastBody();
  EXPECT_EQ(body.value("image_url").toString(), example);
  EXPECT_EQ(body.value("image_size").toString(), "300,400");
}

TEST_F(DanceSubmitTest, AfterACropTheSheetStaysOpenAndClosesWithThePagerOnSuccess) {
  // Both flags are atomic because the handler may run on another thread than the test that reads
  // and sets them.
  std::atomic<bool> release{false};
  std::atomic<int> arrived{0};
  backend.on("/tweetVideoDance/submitVideoDance", [&](const Request&) {
    ++arrived;
    // Holds the answer back until the test releases it, but for at most 1000 turns of 5 ms, about
    // 5 seconds, so a test that never sets the flag does not block the handler for good.
    for (int i = 0; i < 1000 && !release; ++i) QThread::msleep(5);
    return Reply::ok(QJsonObject{{"works_id", "w-crop"}});
  });
  RouteArgs args;
  // The ratio in the route's arguments is what brings up the crop sheet that pickOwn then
  // confirms.
  args.insert(QStringLiteral("image_crop"), QStringList{"1:1"});
  DanceTemplatePagerPage* page = openPagerOn(5, 2, args);
  ASSERT_NE(page, nullptr);
  nextPick = userPicture(800, 600);
  Task<> run = pickOwn(page, true);
  ASSERT_TRUE(settleUntil([&] { return arrived > 0; }));
  // Leaves time for a sheet that closes too early to disappear before the check.
  advance(100);
  EXPECT_NE(shown<ImageCropSheet>(), nullptr) << "the crop sheet stays while the submission runs";
  release = true;
  ASSERT_TRUE(settleUntil([&] { return !opened.empty() && !router->isTransitioning(); }));
  EXPECT_EQ(shown<ImageCropSheet>(), nullptr);
  EXPECT_EQ(top<DanceTemplatePagerPage>(), nullptr);
  EXPECT_EQ(opened.back().args.value("artinfo").value<VideoWorksInfo>().works_id, "w-crop");
}

TEST_F(DanceSubmitTest, WithoutAnyPictureOnlyTheLogLineAndNoRequest) {
  struct Case {
    const char* name;
    QString address;
  };
  const Case cases[] = {{"no picture", QString()}, {"an address that names a local file", QStringLiteral("/etc/hostname")}};
  DanceTemplatePagerPage* page = openPagerOn(4, 0);
  ASSERT_NE(page, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->logic()->state.submitData.image_url = c.address;
    // A new capture for each case, so the line logged by the first cannot satisfy the second.
    LogCapture logs;
    // Counts requests to every path, an upload included. Opening the pager may have made some,
    // hence the comparison with a starting value.
    const size_t before = backend.requestCount();
    page->onCreate();
    ASSERT_TRUE(settleUntil([&] { return !page->logic()->isBusy() && !loadingUp; }));
    // The wait above can be met at once, so this gives a late request or message time to appear.
    advance(100);
    EXPECT_TRUE(logs.contains(QStringLiteral("舞蹈秀模板 提交数据失败 ")));
    EXPECT_EQ(backend.requestCount(), before);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
  }
}

TEST_F(DanceSubmitTest, TheGuideSheetsButtonOpensThePickerAndAnyOtherCloseNothing) {
  DanceTemplatePagerPage* page = openPagerOn(4, 0);
  ASSERT_NE(page, nullptr);
  // Closed without the button: no picker, no message.
  LogCapture logs;
  Task<> dismissed = page->pickOwnPicture();
  ASSERT_TRUE(settleUntil([&] { return shown<PictureGuideSheet>() && !router->isTransitioning(); }));
  // Going back closes the sheet without a choice, and the waiting task must still come to its end.
  router->back();
  ASSERT_TRUE(settleUntil([&] { return dismissed.isDone(); }));
  EXPECT_EQ(picks, 0);
  // Checked before the button is used, since the line logged for "gallery" starts with the same
  // text.
  EXPECT_TRUE(logs.contains(QStringLiteral("视频舞蹈秀模板 _showSelectGuid ")));
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_TRUE(warnings.isEmpty());
  // The button gives "gallery" and the picker opens (here it answers nothing).
  nextPick.clear();
  Task<> picked = pickOwn(page, false);
  ASSERT_TRUE(settleUntil([&] { return picked.isDone(); }));
  // The count runs over both passes: 0 after the dismissal, 1 after the button.
  EXPECT_EQ(picks, 1);
  EXPECT_TRUE(logs.contains(QStringLiteral("视频舞蹈秀模板 _showSelectGuid gallery")));
  EXPECT_EQ(submissions(), 0u);
  EXPECT_FALSE(loadingUp);
}

TEST(DanceGuideSheetLook, DarkThemeTurnsTextsLightAndCrossesDarkKeepingTheBadges) {
  struct Case {
    bool dark;
    QRgb text;
    QRgb cross;
  };
  const Case cases[] = {{false, 0xFF222222, 0xFFFFFFFF}, {true, 0xFFEEEEEE, 0xFF121212}};
  Units::setScale(1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dark ? "dark" : "light");
    setDarkTheme(c.dark);
    PictureGuideSheet sheet;
    // The height follows from the width, so the parts are laid out at the sheet's own proportions.
    sheet.resize(670, sheet.heightForWidth(670));
    sheet.show();
    EXPECT_EQ(sheet.heading()->currentColor().rgba(), c.text);
    EXPECT_EQ(sheet.rule(2)->currentColor().rgba(), c.text);
    const QImage shot = sheet.grab().toImage();
    // Reads the pixel at a relative place in a part: {0.5, 0.08} in a part of 100 by 100 is its
    // point (50, 8), mapped into the sheet. The picture is indexed by pixels and the mapping gives
    // widget units, so this relies on a device pixel ratio of 1.
    auto at = [&](QWidget* w, QPointF rel) {
      const QPoint p = w->mapTo(&sheet, QPoint(int(w->width() * rel.x()), int(w->height() * rel.y())));
      return QColor(shot.pixel(p));
    };
    // The badge's rim keeps its colour; the cross at its centre follows the theme.
    EXPECT_EQ(at(sheet.badge(0), {0.5, 0.08}).rgb() | 0xFF000000, QColor(0xFF1973F9u).rgb() | 0xFF000000);
    EXPECT_EQ(at(sheet.badge(2), {0.5, 0.08}).rgb() | 0xFF000000, QColor(0xFFFF5E3Eu).rgb() | 0xFF000000);
    const QColor cross = at(sheet.badge(3), {0.5, 0.5});
    // Allows for smoothed edges. For the dark cross 0x121212, a pixel with red and green at 30
    // differs by 12 + 12 = 24 and passes, while a white one differs by 237 + 237 = 474.
    EXPECT_LE(std::abs(cross.red() - qRed(c.cross)) + std::abs(cross.green() - qGreen(c.cross)), 40) << cross.name().toStdString();
    EXPECT_EQ(at(sheet.galleryButton(), {0.05, 0.5}).rgb() | 0xFF000000, QColor(0xFF1973F9u).rgb() | 0xFF000000);
  }
  // The theme is shared by the whole process, so it is put back to light for the tests that
  // follow.
  setDarkTheme(false);
}

}  // namespace
