// The tool work page: the media fit, video files, the source pictures under the result, the
// compare button, the bottom bar (renew, save, to video, HD, widths), delete, and saving to
// the save-as dialog's file.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <atomic>

#include "app/core/dialog_widths.h"
#include "app/core/event_bus.h"
#include "app/core/lifetime.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/features/works/tool_detail_logic.h"
#include "app/features/works/tool_detail_page.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/state/play_records.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/backend/draw_studio.h"
#include "tests/support/contrast.h"
#include "tests/support/local_client.h"
#include "tests/tool_works/tool_fixture.h"
#include "tavrin/channels.h"

using namespace tool_test;
using localbackend::Reply;
using localbackend::Request;

namespace {

// Walks each work through both sizing steps: toolArtSize turns the work's text dimensions into a
// natural size for the given width, then fitToolMedia shrinks that into the space available.
// Landscape 1000 x 500 in 800 x 900 becomes 800 x 400, since the width runs out first. Portrait
// 500 x 1000 in 800 x 600 would need a height of 1600 at full width, so the height of 600 decides
// and the width falls to 300.
TEST(ToolDetailFit, ArtSizeAndFit) {
  // With a scale of 1 a design unit equals a pixel, so the 1100 and 1024 unit limits can be
  // compared with plain numbers. The scale is shared by the whole process, so it is set here
  // rather than taken from whatever ran before.
  Units::setScale(1);
  struct Row {
    const char* name;
    const char* w;
    const char* h;
    QSizeF available;
    bool known;
    QSizeF fitted;
  };
  const Row rows[] = {
      {"landscape takes the width", "1000", "500", {800, 900}, true, {800, 400}},
      {"portrait takes the height", "500", "1000", {800, 600}, true, {300, 600}},
      {"portrait too wide takes the width", "900", "1000", {800, 2000}, true, {800, 800 * 1000 / 900.0}},
      {"unknown: 1100 units high", "", "0", {800, 2000}, false, {800, 1100}},
      {"unreadable: 1100 units high", "abc", "10", {800, 2000}, false, {800, 1100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ToolWorksInfo w;
    w.img_width = QString::fromLatin1(row.w);
    w.img_height = QString::fromLatin1(row.h);
    const ToolArtSize art = toolArtSize(w, 800);
    EXPECT_EQ(art.known, row.known);
    // The natural size is compared exactly just for the fallback, where it doesn't depend on the
    // work. For a known size the fitted result below is the check.
    if (!row.known) {
      EXPECT_EQ(art.size, QSizeF(800, 1100));
    }
    const QSizeF fitted = fitToolMedia(art.size, row.available);
    EXPECT_NEAR(fitted.width(), row.fitted.width(), 0.01);
    EXPECT_NEAR(fitted.height(), row.fitted.height(), 0.01);
  }
  EXPECT_EQ(toolArtSize(ToolWorksInfo(), 5000).size.width(), 1024) << "at most 1024 units";
}

// The extension is looked for at the end of the path, whatever its case, with the query and the
// fragment cut off. So work.png?f=clip.mp4 is a picture although the address ends in .mp4, and a
// folder called mp4 counts for nothing.
TEST(ToolDetailFit, VideoFiles) {
  struct Row {
    const char* text;
    bool video;
  };
  const Row rows[] = {
      {"https://cdn.example/a/WORK.MP4", true},
      {"https://cdn.example/a/work.mp4?sign=x.png", true},
      {"https://cdn.example/a/work.webm#t=1", true},
      {"https://cdn.example/a/work.png?f=clip.mp4", false},
      {"https://cdn.example/mp4/work", false},
      {"", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isVideoFile(QString::fromLatin1(row.text)), row.video) << row.text;
  }
  // A whole number keeps one decimal, and a fraction keeps its own digits.
  EXPECT_EQ(realNumberText(1024), "1024.0");
  EXPECT_EQ(realNumberText(768.5), "768.5");
}

// Opens the detail page on a fresh window for each push and keeps the route's result, so a test
// can check both what the page shows and what it hands back on closing. A page pointer from an
// earlier push must not be used after the next one, because makeRouter replaces the window and the
// router.
class ToolDetailPageTest : public ToolFixture {
 protected:
  // Pushes the page for `art` (its first answer from `reply`) and waits for the answer.
  AiToolDetailPage* push(const QJsonObject& art, Reply reply) {
    // The answer must be in place before the route opens, because the page asks for the work by
    // itself.
    script("/play/works", {reply});
    makeRouter();
    RouteArgs args;
    args.insert(QStringLiteral("artinfo"), QVariant::fromValue(ToolWorksInfo::fromJson(art)));
    closed = router->toNamed(QStringLiteral("/aiToolDetail"), args);
    advance(300, 20);
    auto* page = dynamic_cast<AiToolDetailPage*>(router->top().widget);
    // The cast gives null when another page is on top, and callers assert on that. Waiting for an
    // answer would then only hide the real failure behind a timeout.
    if (page) {
      EXPECT_TRUE(waitAnswered("/play/works", 1));
    }
    settle();
    return page;
  }
  QString base() const { return QString::fromStdString(backend.baseUrl()); }
  // A finished work (status 2) whose picture the local backend draws. The size in the address
  // repeats img_width and img_height, so the loaded picture has the shape the page was told to
  // expect. The params go in as JSON text inside a string, not as a nested object, and are left
  // out when empty.
  QJsonObject doneWork(const QString& id, QJsonObject params = {}) {
    QJsonObject w = toolWork(id, "2");
    w.insert("works_url", base() + "drawn/" + id + ".png?w=1000&h=800");
    w.insert("img_width", "1000");
    w.insert("img_height", "800");
    if (!params.isEmpty())
      w.insert("params", QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
    return w;
  }

  // Finishes when the pushed route closes, and then holds the value the page returned to its
  // opener.
  Task<QVariant> closed;
};

TEST_F(ToolDetailPageTest, SourcePicturesUnderTheResult) {
  auto urls = [&](int n) {
    QJsonArray a;
    for (int i = 0; i < n; ++i) a.append(base() + QStringLiteral("drawn/s%1.png").arg(i));
    return a;
  };
  struct Row {
    const char* name;
    QJsonObject params;
    const char* width;
    const char* height;
    QList<QRectF> cells;  // in shares of the fitted box
    const char* first;    // the first picture's name
  };
  // The shape of the work decides how two sources are split: 1000 x 800 puts them side by side,
  // 800 x 1000 stacks them. Five sources fill a two by two grid row by row and the fifth is
  // dropped. A single image_url wins even when image_urls holds three.
  const Row rows[] = {
      {"none", {{"image_urls", QJsonArray{}}}, "1000", "800", {}, nullptr},
      {"one", {{"image_url", base() + "drawn/one.png"}}, "1000", "800", {{0, 0, 1, 1}}, "one"},
      {"two side by side", {{"image_urls", urls(2)}}, "1000", "800",
       {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}}, "s0"},
      {"two stacked", {{"image_urls", urls(2)}}, "800", "1000",
       {{0, 0, 1, 0.5}, {0, 0.5, 1, 0.5}}, "s0"},
      {"five: the first four", {{"image_urls", urls(5)}}, "1000", "800",
       {{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}}, "s0"},
      {"image_url over image_urls", {{"image_url", base() + "drawn/one.png"}, {"image_urls", urls(3)}},
       "1000", "800", {{0, 0, 1, 1}}, "one"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new id for each row gives each work its own picture address.
    const QString id = QStringLiteral("t%1").arg(++n);
    QJsonObject w = doneWork(id, row.params);
    w.insert("img_width", row.width);
    w.insert("img_height", row.height);
    // doneWork wrote an address for 1000 x 800, so it is written again with the row's own size.
    // Otherwise the portrait row would get a landscape picture.
    w.insert("works_url", base() + "drawn/" + id + ".png?w=" + row.width + "&h=" + row.height);
    // Starts the request count again, so that the single answer push waits for belongs to this row
    // and not to an earlier one.
    backend.clearRequests();
    AiToolDetailPage* page = push(w, infoReply(w));
    ASSERT_TRUE(page);
    const tool_detail::MediaArea* media = page->media();
    ASSERT_TRUE(media->sizeKnown());
    const QSizeF box = media->fittedRect().size();
    const auto& views = media->sourceViews();
    // Has to stop the test on a mismatch, since the loop indexes row.cells by the view's position
    // and the check after it takes the first view.
    ASSERT_EQ(views.size(), row.cells.size());
    for (qsizetype i = 0; i < views.size(); ++i) {
      const QRectF& c = row.cells[i];
      const QRect expected = QRectF(c.x() * box.width(), c.y() * box.height(), c.width() * box.width(),
                                    c.height() * box.height()).toRect();
      // Two pixels of slack absorb rounding: half of a box 801 wide is 400.5, and the layout may
      // round a cell's edge differently from toRect. The corner's allowance is for both axes
      // together, as manhattanLength adds them.
      EXPECT_LE((views[i]->geometry().topLeft() - expected.topLeft()).manhattanLength(), 2) << i;
      EXPECT_LE(std::abs(views[i]->width() - expected.width()), 2) << i;
    }
    if (row.first) {
      EXPECT_TRUE(views.first()->url().endsWith(QString::fromLatin1(row.first) + ".png"));
    }
  }
}

TEST_F(ToolDetailPageTest, ComparePressShowsTheSourceAndReleaseTheResult) {
  QJsonObject w = doneWork("t1", {{"image_url", base() + "drawn/source-blue.png"}});
  AiToolDetailPage* page = push(w, infoReply(w));
  ASSERT_TRUE(page);
  tool_detail::MediaArea* media = page->media();
  // Both pictures must be decoded before the first grab. With either still loading, the colours
  // compared below would come from an empty box instead of a picture.
  ASSERT_TRUE(pumpUntil([&] {
    return !media->resultView()->image().isNull() && !media->sourceViews().isEmpty() &&
           !media->sourceViews().first()->image().isNull();
  }));
  pumpFor(30);
  // A point of the box well away from the compare button.
  const QPoint probe = media->mapTo(window.get(), media->fittedRect().center().toPoint() -
                                                      QPoint(int(media->fittedRect().width() / 4), 0));
  // Grabs the window anew at each call, so the colour is what is painted at that moment. The probe
  // is therefore mapped to window coordinates: a quarter of the box's width left of its centre,
  // which is x = 200 in a box 800 wide starting at 0.
  auto colourAt = [&] { return window->grab().toImage().pixelColor(probe); };
  const QColor result = colourAt();
  grabTo(window.get(), "detail_done");
  // Press and release are sent separately because the state between them is what is tested. A
  // click would end the comparison before anything could be grabbed.
  QTest::mousePress(media->compareButton(), Qt::LeftButton);
  pumpFor(30);
  EXPECT_EQ(page->logic()->state.compare.get(), tool_compare::kHeld);
  EXPECT_TRUE(media->resultView()->isHidden());
  const QColor source = colourAt();
  grabTo(window.get(), "detail_compare_held");
  EXPECT_NE(source, result) << "the source picture shows through";
  QTest::mouseRelease(media->compareButton(), Qt::LeftButton);
  pumpFor(30);
  EXPECT_EQ(page->logic()->state.compare.get(), tool_compare::kReleased);
  EXPECT_EQ(colourAt(), result);
}

TEST_F(ToolDetailPageTest, ViewsFollowTheStatus) {
  // The 3725 seconds exercise all three parts of the remaining time: 3600 make 1 hour, and the 125
  // left over make 2 minutes and 5 seconds.
  QJsonObject running = toolWork("t1", "1", "3725");
  QJsonObject failed = toolWork("t2", "3");
  failed.insert("status_desc", "图片不清晰");
  QJsonObject failedPlain = toolWork("t3", "3");
  struct Row {
    const char* name;
    QJsonObject work;
    bool creating;
    bool failure;
    const char* text;
    bool deleteShown;
  };
  // A failed work shows the server's status_desc when there is one and a general text when there
  // is none. Delete appears with a failure but not while the work is still being made.
  const Row rows[] = {
      {"running", running, true, false, "预计剩余 1 小时 2 分 5 秒", false},
      {"failed with a reason", failed, false, true, "图片不清晰", true},
      {"failed without", failedPlain, false, true, "生成失败，请稍后重试", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    backend.clearRequests();
    AiToolDetailPage* page = push(row.work, infoReply(row.work));
    ASSERT_TRUE(page);
    const tool_detail::MediaArea* media = page->media();
    EXPECT_EQ(media->creatingView()->isVisible(), row.creating);
    EXPECT_EQ(media->failureView()->isVisible(), row.failure);
    EXPECT_FALSE(media->compareButton()->isVisible());
    EXPECT_EQ(page->deleteAction()->isVisible(), row.deleteShown);
    const QString text = row.creating ? media->leftTimeLabel()->text() : media->failureText()->text();
    EXPECT_EQ(text, QString::fromUtf8(row.text));
    grabTo(window.get(), QStringLiteral("detail_") + QString::fromLatin1(row.name).replace(' ', '_'));
  }
  // The last page in the dark theme: the page and its texts follow.
  auto* page = dynamic_cast<AiToolDetailPage*>(router->top().widget);
  ASSERT_TRUE(page);
  setDarkTheme(true);
  // The pages already built learn of the change through this event, so it has to follow the switch
  // of the theme.
  appEventBus().fire(ThemeModeEvent{});
  pumpFor(20);
  const QImage dark = window->grab().toImage();
  grabTo(window.get(), "detail_failed_dark");
  // A point 5 pixels from the left edge at half height shows the page's own background. The
  // expected colour is picked while the dark theme is on, so it is the dark one.
  EXPECT_EQ(dark.pixelColor(5, dark.height() / 2), pickThemeColor(colorPageBackground));
  EXPECT_EQ(page->media()->failureText()->palette().color(QPalette::WindowText), QColor(0x88, 0x88, 0x88));
  // The theme is global, so it is put back for the tests that follow.
  setDarkTheme(false);
}

// The countdown and its hint stand on the source picture while the work is made: rendered
// over the brightest picture there is (white), they still read at 4.5:1; with nothing behind
// them they keep the page's grey.
TEST_F(ToolDetailPageTest, TheCountdownReadsOverAnyPicture) {
  struct Row {
    const char* name;
    bool picture;
  };
  const Row rows[] = {{"over the source picture", true}, {"on the page", false}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QJsonObject w = toolWork(QStringLiteral("c%1").arg(++n), "1", "3725");
    if (row.picture) {
      w.insert("img_width", "1000");
      w.insert("img_height", "800");
      w.insert("params", QString::fromUtf8(QJsonDocument(QJsonObject{{"image_url", base() + "drawn/bright.png"}})
                                               .toJson(QJsonDocument::Compact)));
    }
    backend.clearRequests();
    AiToolDetailPage* page = push(w, infoReply(w));
    ASSERT_TRUE(page);
    tool_detail::MediaArea* media = page->media();
    ASSERT_TRUE(media->creatingView()->isVisible());
    // Sources are there exactly when the row has a picture, which proves that each row really
    // tests the case it is named for.
    ASSERT_EQ(media->sourceViews().isEmpty(), !row.picture);
    QLabel* time = media->leftTimeLabel();
    ASSERT_FALSE(time->text().isEmpty());
    // With no picture behind the label its palette colour is enough to check, so the rendering
    // below is skipped.
    if (!row.picture) {
      EXPECT_EQ(time->palette().color(QPalette::WindowText), QColor(0x99, 0x99, 0x99));
      continue;
    }
    QWidget* creating = media->creatingView();
    // The image is sized in device pixels and told its ratio, so that render can work in logical
    // coordinates. At a ratio of 2, a view 300 wide needs 600 pixels.
    QImage img(creating->size() * creating->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(creating->devicePixelRatio());
    img.fill(Qt::white);
    // Only the children are drawn, onto the white already filled in. The view's own background is
    // left out, so white stands for the brightest picture and what the children paint over it is
    // measured.
    creating->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    const qreal dpr = creating->devicePixelRatio();
    for (QLabel* label : {time, media->leftDescLabel()}) {
      // The pixels are read directly, so the label's logical place and size are multiplied by the
      // ratio first.
      const QRect at(label->mapTo(creating, QPoint()) * dpr, label->size() * dpr);
      const QColor behind = commonColour(img, at);
      EXPECT_GE(strongestContrast(img, at, behind), 4.5) << label->text().toStdString() << " on " << behind.name().toStdString();
    }
  }
}

TEST_F(ToolDetailPageTest, BottomBar) {
  const QJsonObject hd{{"type", "play_photo_enhance"}, {"title", "变高清"}};
  const QJsonObject toVideo{{"type", "play_common_5"}, {"title", "动起来"}};
  struct Row {
    const char* name;
    const char* status;
    QJsonObject extra;
    bool renew;
    bool hdShown;
    double widthFactor;  // x wideScreenScale; 0: the content width
  };
  // The width depends on which buttons share the bar. Renew together with the HD button gives 230
  // each, renew without it or a video button without renew gives 320, and save alone takes the
  // content width, capped at 1024 units. The running row offers everything, so it also serves the
  // tap checks below.
  const Row rows[] = {
      {"renew and a module", "2", {{"allow_again_submit", 1}, {"hd_btn", hd}}, true, true, 230},
      {"renew alone", "2", {{"allow_again_submit", 1}}, true, false, 320},
      {"a module without renew", "2", {{"video_btn", toVideo}}, false, false, 320},
      {"save alone", "2", {}, false, false, 0},
      {"running", "1", {{"allow_again_submit", 1}, {"hd_btn", hd}, {"video_btn", toVideo}}, true,
       true, 230},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QJsonObject w = row.status == QLatin1String("2") ? doneWork("t1") : toolWork("t1", "1", "60");
    w.insert("params", R"({"image_url":"https://cdn.example/in.png"})");
    backend.clearRequests();
    AiToolDetailPage* page = push(w, infoReply(w, row.extra));
    ASSERT_TRUE(page);
    const bool done = row.status == QLatin1String("2");
    EXPECT_EQ(page->renewButton()->isVisible(), row.renew);
    EXPECT_EQ(page->hdButton()->isVisible(), row.hdShown);
    // Being active is separate from being visible: while the work is made, renew and save stay in
    // the bar but are dimmed.
    EXPECT_EQ(page->saveButton()->isActive(), done);
    EXPECT_EQ(page->renewButton()->isActive(), done);
    // The factor is scaled by the page's real width, and the comparison cuts the product to whole
    // pixels, so 230 at a scale of 1.01 (232.3) is expected as 232.
    const double expected = row.widthFactor > 0
                                ? row.widthFactor * wideScreenScale(page->width())
                                : std::min(detailContentWidth(double(page->width())), su(1024));
    EXPECT_EQ(page->saveButton()->width(), int(expected));
    if (row.renew) {
      EXPECT_EQ(page->renewButton()->width(), int(expected));
    }
    // Every shown button fits the window.
    for (auto* b : {page->renewButton(), page->saveButton(), page->videoButton(), page->hdButton()})
      if (b->isVisible()) {
        const QRect r(b->mapTo(window.get(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(window->rect().contains(r)) << b->text().toStdString();
      }
    if (!done) {
      // Dimmed renew and save ignore taps; the module buttons still open their pages.
      QTest::mouseClick(page->renewButton(), Qt::LeftButton);
      QTest::mouseClick(page->saveButton(), Qt::LeftButton);
      advance(300, 20);
      // The time advanced after the two taps would have let a new route open, so the unchanged
      // name shows that neither tap did anything.
      EXPECT_EQ(router->currentRouteName(), "/aiToolDetail");
      grabTo(window.get(), "detail_running_bar");
      QTest::mouseClick(page->hdButton(), Qt::LeftButton);
      advance(300, 20);
      EXPECT_EQ(router->currentRouteName(), "/aiToolHiresFix");
      router->back();
      advance(300, 20);
      QTest::mouseClick(page->videoButton(), Qt::LeftButton);
      advance(300, 20);
      EXPECT_EQ(router->currentRouteName(), "/aiToolStyle5");
      const QVariant renew = router->currentArgs().value(QStringLiteral("renew_data"));
      // The type is asserted first because value() on a variant of another type returns a default
      // PlayPostData. Its empty image_url would let the next check pass for the wrong reason.
      ASSERT_EQ(renew.metaType(), QMetaType::fromType<PlayPostData>());
      // The video tool would start from the finished result, which a running work doesn't have.
      // The source picture in params is not passed in its place.
      EXPECT_EQ(renew.value<PlayPostData>().image_url, "") << "nothing made yet";
    }
  }
}

TEST_F(ToolDetailPageTest, RenewOpensTheToolWithTheWorksInputs) {
  QJsonObject w = doneWork("t1", {{"type", "play_remove_bg"}, {"image_url", "https://cdn.example/in.png"}});
  // The page is empty, so the module's type alone has to lead to the route.
  const QJsonObject tweet{{"type", "play_remove_bg"}, {"page", ""}, {"title", "AI抠图"}};
  AiToolDetailPage* page = push(w, infoReply(w, {{"allow_again_submit", 1}, {"tweet", tweet}}));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->appBar()->titleText(), "AI抠图");
  QTest::mouseClick(page->renewButton(), Qt::LeftButton);
  advance(300, 20);
  ASSERT_EQ(router->currentRouteName(), "/aiToolRemoveBg");
  const RouteArgs args = router->currentArgs();
  EXPECT_EQ(args.value("module_info").value<ModuleInfo>().type, "play_remove_bg");
  EXPECT_EQ(args.value("renew_data").value<PlayPostData>().image_url, "https://cdn.example/in.png");
  router->back();
  advance(300, 20);

  // A module the studio has no page for.
  page->logic()->state.moduleType = QStringLiteral("future_tool");
  page->logic()->state.modulePage.clear();
  page->renew();
  // Comparing the whole list also proves that the earlier, successful renew showed no toast.
  EXPECT_EQ(toasts, QStringList{QString::fromUtf8("当前版本暂不支持该功能，请升级到最新版本")});
  EXPECT_EQ(router->currentRouteName(), "/aiToolDetail");
}

TEST_F(ToolDetailPageTest, DeleteClosesWithDeleteAndShowsTheToolWorksTab) {
  // Atomic because the backend's handler may run on a different thread from the one that reads the
  // count.
  std::atomic<int> deletes{0};
  backend.on("/play/delete", [&](const Request& r) {
    EXPECT_EQ(r.bodyObject().value("works_ids").toString(), "t9");
    ++deletes;
    return Reply::ok();
  });
  QList<int> tabs;
  // Declared after tabs and so destroyed before it, which ends the subscription while the list its
  // callback writes to still exists.
  Lifetime listening;
  appEventBus().on<MineWorksTabEvent>(listening, [&](const MineWorksTabEvent& e) { tabs << e.tab.value; },
                                      QStringLiteral("test"));
  AiToolDetailPage* page = push(doneWork("t9"), infoReply(doneWork("t9")));
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->deleteAction()->isVisible());
  QTest::mouseClick(page->deleteAction(), Qt::LeftButton);
  advance(300, 20);
  QAbstractButton* confirm = nullptr;
  // Searches by object name and takes the button from a visible card only, so a hidden card can't
  // be clicked by mistake.
  for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("confirm_card")))
    if (w->isVisible()) confirm = w->findChild<QAbstractButton*>(QStringLiteral("confirm_confirm"));
  ASSERT_TRUE(confirm) << "the delete action asks first";
  // Nothing may reach the backend until the question is confirmed.
  EXPECT_EQ(deletes.load(), 0);
  QTest::mouseClick(confirm, Qt::LeftButton);
  advance(400, 20);
  ASSERT_TRUE(pumpUntil([&] { return deletes.load() == 1; }));
  // The request has arrived, but the page closes only after its answer, so time is moved on before
  // the result is read.
  advance(400, 20);
  ASSERT_TRUE(closed.isDone());
  EXPECT_EQ(closed.result().toString(), "delete");
  EXPECT_EQ(tabs, QList<int>{3});
}

TEST_F(ToolDetailPageTest, AFailedDeleteToastsAndStays) {
  backend.on("/play/delete", [](const Request&) { return Reply::failure(10010, "删除失败"); });
  AiToolDetailPage* page = push(doneWork("t9"), infoReply(doneWork("t9")));
  ASSERT_TRUE(page);
  // Calls the logic directly, without the confirm card, as only the handling of the refusal
  // matters here.
  page->logic()->deleteWork();
  ASSERT_TRUE(waitAnswered("/play/delete", 1));
  // Gives a mistaken close the time to finish, so that the route name below would show it.
  advance(400, 20);
  EXPECT_EQ(router->currentRouteName(), "/aiToolDetail");
  EXPECT_EQ(toasts, QStringList{QString::fromUtf8("删除失败")});
}

TEST_F(ToolDetailPageTest, NoDeleteWhileMadeOrWithoutAnId) {
  for (const char* status : {"0", "1"}) {
    AiToolDetailPage* page = push(toolWork("t1", status, "60"), infoReply(toolWork("t1", status, "60")));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->deleteAction()->isVisible()) << status;
  }
  // Clears what the two pushes above recorded, so the count of zero at the end speaks for the page
  // without an id alone.
  backend.clearRequests();
  RouteArgs args;
  // The work is finished, a status that normally shows delete, so the empty id is the only thing
  // left to hide it. push() can't be used: it waits for an answer, and this page never sends the
  // request.
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(ToolWorksInfo::fromJson(toolWork("", "2"))));
  router->toNamed(QStringLiteral("/aiToolDetail"), args);
  advance(300, 20);
  auto* page = dynamic_cast<AiToolDetailPage*>(router->top().widget);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->deleteAction()->isVisible());
  EXPECT_EQ(requests("/play/works"), 0u) << "no id, no request";
}

// Saving goes to the save-as dialog's file (a fake file selector), and a video address by
// its download link's extension.
TEST_F(ToolDetailPageTest, SavesTheResultToTheChosenFile) {
  QTemporaryDir out;
  const QString chosen = out.filePath(QStringLiteral("saved.png"));
  int asked = 0;
  // The registry outlives the test and the handler refers to local variables, so the handler has
  // to be taken out again before they go.
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("file_selector"),
      [&](const QString& method, const QVariant&, tavrin::MethodResult result) {
        if (method == QLatin1String("getSavePath")) ++asked;
        result(method == QLatin1String("getSavePath") ? tavrin::ChannelReply::success(chosen)
                                                     : tavrin::ChannelReply::notImplemented());
      });
  QJsonObject w = doneWork("t5");
  // The download link differs from works_url in its query but names the same drawing, t5, so the
  // expected picture can be drawn locally.
  w.insert("download_works_url", base() + "drawn/t5.png?sign=dl");
  AiToolDetailPage* page = push(w, infoReply(w));
  ASSERT_TRUE(page);
  QTest::mouseClick(page->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] { return QFile::exists(chosen); }, 40000));
  EXPECT_EQ(asked, 1);
  const QImage file(chosen);
  const QImage expected =
      QImage::fromData(QByteArray::fromStdString(localbackend::DrawStudio::drawPng("t5")), "PNG");
  // Converting both to the same format compares pixels only, so a different PNG encoding or alpha
  // layout doesn't matter.
  EXPECT_EQ(file.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
  // A download address that is no web address asks for no file.
  page->logic()->state.work.download_works_url = QStringLiteral("file:///etc/passwd.mp4");
  // Stays empty until the save has ended, which keeps "not finished yet" apart from "finished and
  // refused".
  std::optional<bool> refused;
  // The coroutine reaches its captures through the lambda object, so run must live as long as the
  // task does. Calling a temporary lambda instead would leave them dangling after the first
  // suspension.
  auto run = [&]() -> Task<> {
    const bool ok = co_await page->logic()->saveWork();
    refused = !ok;
  };
  Task<> t = run();
  ASSERT_TRUE(pumpUntil([&] { return refused.has_value(); }));
  EXPECT_TRUE(*refused);
  // Still 1 from the first save: the address was refused before the dialog was opened.
  EXPECT_EQ(asked, 1);
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("file_selector"), {});

  // A logic without a page is enough here. The two addresses disagree on purpose, .png for the
  // work and .MP4 for the download, so the result shows which one is used.
  AiToolDetailLogic logic;
  logic.state.work.works_url = QStringLiteral("https://cdn.example/t.png");
  logic.state.work.download_works_url = QStringLiteral("https://cdn.example/t.MP4?sign=1");
  EXPECT_TRUE(isVideoFile(logic.saveAddress())) << "saved as a video";
}

}  // namespace
