// Image to video as a user goes through it, on a real X display against the local back end:
// three finished paintings picked from the strip, a music and 5 s chosen in their sheets, the
// video created, and the new work's detail page on top. Each step is checked on the screen's
// own picture, which is kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>

#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/storyboard/image2video_logic.h"
#include "app/features/storyboard/image2video_page.h"
#include "app/features/storyboard/image_switch_sheet.h"
#include "app/features/storyboard/sheet_parts.h"
#include "app/features/storyboard/sheet_sbg.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/shell/app_root.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/option_row.h"
#include "app/widgets/layout/drag_move_box.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/pump.h"
#include "tests/support/studio_harness.h"

namespace storyboard_e2e {
namespace {

using namespace studio_e2e;

// Both tests share this fixture. The window, back end, router and screenshots come from
// StudioHarness; it adds the create page, which the first test opens by route, and a fake audio
// plugin held as a member so that it lasts for the whole test.
class ImageToVideoE2e : public StudioHarness {
 protected:
  void installPages() override { installAiVideoImageCreatePage(); }
  // Walks every descendant of `in` and returns the first visible button with that object name, or
  // null if there is none. Callers pass the result straight to click, so they first wait until the
  // sheet is on screen.
  QAbstractButton* buttonNamed(QWidget* in, const QString& name) {
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
      if (b->objectName() == name && b->isVisible()) return b;
    return nullptr;
  }
  FakeAudioPlugin audio;
};

TEST_F(ImageToVideoE2e, PickThreePaintingsMusicAndFiveSecondsThenCreate) {
  // A first page of finished paintings among unfinished ones, drawn by the server.
  backend.on("/draw/works", [this](const localbackend::Request& r) {
    // The page number arrives as a string. Only page "1" gets the seven works; any other page gets
    // an empty list, so asking for more adds nothing.
    QJsonArray list;
    if (r.bodyObject().value("page").toString() == QLatin1String("1"))
      for (int i = 1; i <= 7; ++i) {
        const QString id = QStringLiteral("e%1").arg(i);
        // e3 and e6 get status 1 and the others 2, which makes five finished works out of seven:
        // e1, e2, e4, e5 and e7.
        const QString status = i == 3 || i == 6 ? QStringLiteral("1") : QStringLiteral("2");
        list.append(QJsonObject{{"works_id", id},
                                {"works_url", QString::fromStdString(backend.baseUrl()) + "drawn/" + id + ".png"},
                                {"status", status},
                                {"works_status", status}});
      }
    return localbackend::Reply::ok(QJsonObject{{"list", list}});
  });
  // Both prefs are set before the studio starts, so the page opens with the privacy terms agreed
  // and no post data stored by an earlier run.
  prefs().setBool(kAiPrivacyAgreedKey, true);
  prefs().remove(AiVideoImage2VideoLogic::kPostDataKey);
  startStudio();
  ModuleInfo module;
  module.type = QStringLiteral("image2video");
  module.from = QStringLiteral("create");
  module.title = QStringLiteral("图片成片");
  router()->toNamed(QStringLiteral("/aiVideoImageCreate"), {{"module_info", QVariant::fromValue(module)}});
  AiVideoImageCreatePage* page = nullptr;
  // Two loads have to finish here: a tile at index 2 means that three paintings can be clicked,
  // and filled switchOptions mean that the interval sheet has something to show.
  ASSERT_TRUE(waitUntil([&] {
    page = topPage<AiVideoImageCreatePage>();
    return page && page->tileAt(2) && !page->logic()->state.switchOptions.isEmpty();
  }));
  // The same condition serves twice: as the predicate given to screenshot, then as an expectation
  // on the picture it returns, so the result doesn't rest on the wait alone. The later screenshots
  // follow this pattern.
  const QImage first = screenshot(QStringLiteral("i2v_01_page"), [&](const QImage& s) {
    return colourCount(s, inWindow(page->tileAt(0))) > 20;
  });
  EXPECT_GT(colourCount(first, inWindow(page->tileAt(0))), 20) << "the painting is drawn in its tile";

  // The third tile is clicked first so that the order of picking differs from the order in the
  // strip. The submitted list must then begin with paintings.at(2), whose id is read from the
  // page's state and not assumed.
  for (int i : {2, 0, 1}) click(page->tileAt(i));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.selectedPaintings.get().size() == 3; }));
  const QString expectedFirst = page->logic()->state.paintings.at(2)->works_id;
  screenshot(QStringLiteral("i2v_02_picked"));

  click(page->bgmRow());
  SheetSelectBgmList* music = nullptr;
  // The sheet is looked up from the window, not from the page, and again on each poll, because it
  // appears some time after the click.
  ASSERT_TRUE(waitUntil([&] {
    music = findWidget<SheetSelectBgmList>(window.get());
    return music && music->isVisible();
  }));
  const QImage sheet = screenshot(QStringLiteral("i2v_03_music_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(music)) > 1500;
  });
  EXPECT_GT(inked(sheet, inWindow(music)), 1500) << "the slider, rows and buttons are on screen";
  ThemedText* second = nullptr;
  // The row is found by the text it shows. The assertion below stops the test if no row has it,
  // before a null widget could be clicked.
  for (ThemedText* t : findWidgets<ThemedText>(music))
    if (t->text() == QStringLiteral("慢慢走")) second = t;
  ASSERT_TRUE(second);
  click(second);
  // Clicking a row changes only the sheet's preview id here; the page is checked after confirm.
  // Its post data takes the id ib2 first, then its row shows the title.
  ASSERT_TRUE(waitUntil([&] { return music->previewId() == QLatin1String("ib2"); }));
  click(buttonNamed(music, QStringLiteral("sheet_confirm")));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.postData.bgm_id == QLatin1String("ib2"); }));
  ASSERT_TRUE(waitUntil([&] { return page->bgmRow()->value() == QStringLiteral("慢慢走"); }));
  // The closing sheet must have come to rest before the next click, which is meant for the page
  // beneath it.
  waitForRoutesAtRest();

  click(page->switchRow());
  ImageSwitchSheet* interval = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    interval = findWidget<ImageSwitchSheet>(window.get());
    return interval && interval->isVisible();
  }));
  const QImage tiles = screenshot(QStringLiteral("i2v_04_switch_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(interval)) > 800;
  });
  EXPECT_GT(inked(tiles, inWindow(interval)), 800) << "the interval tiles are on screen";
  // The number in the tile's object name is the interval in seconds. It is followed all the way:
  // the sheet's current() is 5, after confirm the page's switchTime is 5, and the request carries
  // the string "5".
  click(buttonNamed(interval, QStringLiteral("switch_tile_5")));
  ASSERT_TRUE(waitUntil([&] { return interval->current() == 5; }));
  click(buttonNamed(interval, QStringLiteral("sheet_confirm")));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.switchTime.get() == 5; }));
  waitForRoutesAtRest();

  // createBar() is a container, so the click goes to the first push button inside it. The longer
  // limit of 15 s covers the submit and the change to the detail page.
  click(page->createBar()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, 15000));
  // An assertion and not an expectation, because lastRequest is dereferenced next. The exact count
  // also catches a video submitted twice.
  ASSERT_EQ(backend.requestCount("/tweetImage2Video/submit"), 1u);
  const QJsonObject body = backend.lastRequest("/tweetImage2Video/submit")->bodyObject();
  // `images` is JSON text inside a string field, so its start is compared as text: with e4 picked
  // first it would begin [{"works_id":"e4". This relies on works_id being the first key and on
  // there being no spaces.
  EXPECT_TRUE(body.value("images").toString().startsWith(QStringLiteral("[{\"works_id\":\"%1\"").arg(expectedFirst)));
  EXPECT_EQ(body.value("switch_time").toString(), "5");
  EXPECT_EQ(body.value("bgm_id").toString(), "ib2");
  screenshot(QStringLiteral("i2v_05_detail"));
}

// The three sheets are built here from the test's own data and shown without the page that
// normally opens them. They share one window, so each is closed and at rest before the next one is
// shown.
TEST_F(ImageToVideoE2e, BackgroundAndCaptionStyleSheetsOnScreen) {
  startStudio();
  const QString base = QString::fromStdString(backend.baseUrl());
  VideomixMaterial material;
  // A landscape picture in a portrait video: fitted to the width of 1080 it is 1080 * 1080 / 1920
  // = 607 high out of 1920, which leaves wide bands above and below. The colour check depends on
  // them.
  material.screenshot = base + "drawn/m1.png";
  material.width = "1920";
  material.height = "1080";
  auto blur = std::make_shared<BackgroundOption>();
  blur->bgt_id = "g1";
  blur->name = "模糊";
  blur->color = "blur";
  auto tinted = std::make_shared<BackgroundOption>();
  tinted->bgt_id = "g2";
  tinted->name = "彩色";
  tinted->hsb = "0.55,0.6,0.6,0.8,0.8,0.9";
  auto* sbg = new SheetSBG({1080, 1920}, material, {blur, tinted}, {"g1", "blur", "模糊"}, {});
  MiSheetOptions titled;
  titled.title = QStringLiteral("背景设置");
  // The task is held but not waited for, since the sheet has to stay open while the test works on
  // it.
  Task<QVariant> open = MiSheet::show(sbg, titled);
  ASSERT_TRUE(waitUntil([&] { return sbg->isVisible() && !sbg->picture().isNull(); }));
  sbg->select(tinted);
  // Read after select(tinted), so this is the colour the sheet itself worked out for that option.
  const QColor fill(sbg->current().color);
  const QImage bg = screenshot(QStringLiteral("i2v_06_background_sheet"), [&](const QImage& s) {
    const QRect r = inWindow(sbg->preview());
    // The point 10 px below the preview's top lies in the upper band, so it must have exactly the
    // fill colour; more than 20 colours in the whole box show that the picture is there too.
    return s.pixelColor(r.center().x(), r.top() + 10).name() == fill.name() && colourCount(s, r) > 20;
  });
  const QRect box = inWindow(sbg->preview());
  EXPECT_EQ(bg.pixelColor(box.center().x(), box.top() + 10).name(), fill.name()) << "the colour round the fitted picture";
  EXPECT_GT(colourCount(bg, box), 20) << "and the picture in the middle";
  router()->back();
  waitForRoutesAtRest();

  SheetSSInputs in;
  in.videoSize = {1080, 1920};
  in.material = material;
  in.subtitleBackground = SubtitleBackground{"g1", "blur", "模糊"};
  in.titleLength = 4;
  for (const char* name : {"普惠体", "思源宋体", "得意黑", "秋鸿楷", "拙楷体"}) {
    auto f = std::make_shared<FontOption>();
    f->font_id = QString::fromUtf8(name);
    f->name = QString::fromUtf8(name);
    in.fonts << f;
  }
  // The first entry names std::tuple so that the element type can be deduced; the other two are
  // plain braces converted to it. One preset has no colours, one sets stcolor and one shcolor.
  for (auto [id, color, st, sh] : {std::tuple{"off", "", "", ""}, {"w", "#ffffff", "#222222", ""},
                                   {"y", "#ffd400", "", "#000000"}}) {
    auto p = std::make_shared<FontStylePreset>();
    p->font_style_id = id;
    p->color = color;
    p->stcolor = st;
    p->shcolor = sh;
    in.stylePresets << p;
  }
  in.titleFontMin = 40;
  in.titleFontMax = 90;
  in.subtitleFontMin = 30;
  in.subtitleFontMax = 70;
  // Both styles use font names and preset ids from the lists above, and their sizes lie within the
  // limits: 80 in 40 to 90, 50 in 30 to 70.
  in.titleStyle = CaptionStyle{"得意黑", "得意黑", 80, "y", "#ffd400", "", "#000000", 0.5, 0.12};
  in.subtitleStyle = CaptionStyle{"普惠体", "普惠体", 50, "w", "#ffffff", "#222222", "", 0.5, 0.8};
  auto* ss = new SheetSS(in);
  MiSheetOptions styled;
  styled.title = QStringLiteral("标题和字幕样式");
  Task<QVariant> openSs = MiSheet::show(ss, styled);
  // The title's box can be null at first, and its rectangle is of use for counting pixels only
  // once it is placed.
  ASSERT_TRUE(waitUntil([&] {
    return ss->isVisible() && ss->captionBox(SheetSS::kTitleTab) && ss->captionBox(SheetSS::kTitleTab)->isPlaced();
  }));
  const QImage captions = screenshot(QStringLiteral("i2v_07_caption_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(ss->captionBox(SheetSS::kTitleTab))) > 30;
  });
  EXPECT_GT(inked(captions, inWindow(ss->captionBox(SheetSS::kTitleTab))), 30) << "the title is drawn on the preview";
  EXPECT_GT(colourCount(captions, inWindow(ss->preview())), 20);

  click(buttonNamed(ss, QStringLiteral("ss_preview_button")));
  QWidget* big = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // The enlarged preview is told apart by its height: a visible ss_preview counts only if it is
    // taller than the one in the sheet.
    for (QWidget* w : window->findChildren<QWidget*>())
      if (w->objectName() == QLatin1String("ss_preview") && w->isVisible() && w->height() > ss->preview()->height()) big = w;
    return big != nullptr;
  }));
  const QImage full = screenshot(QStringLiteral("i2v_08_caption_preview"), [&](const QImage& s) {
    return colourCount(s, inWindow(big)) > 20;
  });
  // The width is derived from the actual height, so the check holds for any window size: a height
  // of 800 needs a width of 450.
  EXPECT_EQ(big->size(), QSize(qRound(big->height() * 1080.0 / 1920), big->height())) << "the video's shape";
  EXPECT_GT(colourCount(full, inWindow(big)), 20);
  // Two steps back: the first closes the large preview, the second the caption sheet under it.
  router()->back();
  waitForRoutesAtRest();
  router()->back();
  waitForRoutesAtRest();

  auto speaker = std::make_shared<CommentatorOption>();
  speaker->commentator_id = "c1";
  speaker->commentator_name = "晓晓";
  speaker->commentator_gender = "2";
  speaker->commentator_avatar = base + "drawn/c1.png";
  speaker->voice_url = base + "static/music/song.wav";
  // A copy of the first speaker, so avatar and voice address are the same. Only this one sets
  // voice_speed, and selecting it must move the slider to 1.6.
  auto other = std::make_shared<CommentatorOption>(*speaker);
  other->commentator_id = "c2";
  other->commentator_name = "云希";
  other->commentator_gender = "1";
  other->voice_speed = "1.6";
  auto* voices = new SheetSelectSpeakerList({speaker, other}, speaker, {});
  MiSheetOptions voiced;
  voiced.title = QStringLiteral("选择配音");
  Task<QVariant> openVoices = MiSheet::show(voices, voiced);
  ASSERT_TRUE(waitUntil([&] { return voices->isVisible(); }));
  waitFor(voices->selectItem(other));
  const QImage voice = screenshot(QStringLiteral("i2v_09_voice_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(voices)) > 1500;
  });
  EXPECT_GT(inked(voice, inWindow(voices)), 1500);
  EXPECT_DOUBLE_EQ(voices->sliderValue(), 1.6);
}

}  // namespace
}  // namespace storyboard_e2e
