// The subtitle background and caption style sheets: the preview's sizes, the colour drawn on
// each tap and what the preview shows around the fitted picture; the caption sheet's opening
// sizes, presets, drags, demo titles, confirm and the full-size preview's size.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/features/storyboard/caption_fonts.h"
#include "app/features/storyboard/sheet_sbg.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/widgets/layout/drag_move_box.h"
#include "tests/support/pump.h"

namespace {

// Exercises the subtitle background and caption style sheets through their public methods,
// simulated drags and grabbed pixels. Builders supply the options, some of them deliberately out
// of range or unknown, and confirm hands the resulting record to a callback that the test reads.
// Animations and the placing of caption boxes run on a fake clock, so tests advance it and deliver
// posted events before looking. The tests of the full-size preview also need a router installed
// globally, which they remove again at their end.
BackgroundOptionPtr backgroundOf(const QString& id, const QString& color, const QString& hsb = QString()) {
  auto b = std::make_shared<BackgroundOption>();
  b->bgt_id = id;
  b->name = id;
  b->color = color;
  b->hsb = hsb;
  return b;
}

// Width and height are texts, as the record holds them, so a test can pass an empty or unreadable
// side.
VideomixMaterial materialOf(const QString& w, const QString& h) {
  VideomixMaterial m;
  m.width = w;
  m.height = h;
  return m;
}

class StyleSheetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    // The expected pixel sizes, such as 354 x 630, hold at scale 1. The scale is shared between
    // tests, hence the reset in TearDown.
    Units::setScale(1);
  }
  void TearDown() override { Units::setScale(0.5); }
  std::unique_ptr<FakeClock> clock;
};

// The values are chosen to miss: the title's font "9" and the subtitle's preset "gone" are not
// offered, the title's size 50 lies above its range of 20 to 40, and the subtitle's 24.4 lies
// inside its range but is not whole. The opening test relies on each of these.
SheetSSInputs captionInputs() {
  SheetSSInputs in;
  in.videoSize = {1080, 1920};
  for (const char* id : {"1", "2"}) {
    auto f = std::make_shared<FontOption>();
    f->font_id = id;
    f->name = id == QLatin1String("1") ? QStringLiteral("普惠体") : QStringLiteral("得意黑");
    in.fonts << f;
  }
  // The preset without a colour comes first, so falling back to the first preset with a colour
  // differs from simply taking the first.
  auto off = std::make_shared<FontStylePreset>();
  off->font_style_id = "off";
  auto white = std::make_shared<FontStylePreset>();
  white->font_style_id = "w";
  white->color = "#ffffff";
  white->stcolor = "#000000";
  in.stylePresets << off << white;
  in.titleFontMin = 20;
  in.titleFontMax = 40;
  in.subtitleFontMin = 10;
  in.subtitleFontMax = 30;
  in.titleStyle.font_id = "9";
  in.titleStyle.font_style_id = "w";
  in.titleStyle.font_size = 50;
  in.titleStyle.x = 0.3;
  in.titleStyle.y = 0.123456;
  in.subtitleStyle.font_id = "2";
  in.subtitleStyle.font_style_id = "gone";
  in.subtitleStyle.font_size = 24.4;
  in.subtitleStyle.x = 0.5;
  in.subtitleStyle.y = 0.8;
  return in;
}

}  // namespace

TEST_F(StyleSheetsTest, BackgroundPreviewBoxesAndTheFittedMaterial) {
  struct Box {
    double w, h;
    QSize box;
  };
  // The box keeps the video's shape within limits: 1080 x 1920 becomes 630 high and 630 * 1080 /
  // 1920 = 354 wide, while 1920 x 1080 becomes 1020 wide and 574 high. A video without a width
  // gets the square box.
  for (const Box& b : {Box{1080, 1920, {354, 630}}, Box{1920, 1080, {1020, 574}}, Box{1080, 1080, {1020, 1020}},
                       Box{0, 1080, {1020, 1020}}}) {
    SheetSBG sheet({b.w, b.h}, materialOf("1000", "500"), {}, {}, {});
    EXPECT_EQ(sheet.boxSize(), b.box) << b.w << "x" << b.h;
  }
  // The width is the tighter side here: 354 wide at a shape of 2 to 1 leaves 177 in height.
  EXPECT_EQ(sbgFittedSize({354, 630}, 1000, 500), QSize(354, 177));
  for (const char* side : {"0", "", "x"}) {
    SheetSBG sheet({1080, 1920}, materialOf(side, "500"), {}, {}, {});
    EXPECT_EQ(sheet.pictureSize(), QSize(354, 630)) << "a material of width '" << side << "' takes the video's shape";
  }
}

TEST_F(StyleSheetsTest, EachTapDrawsANewColourInTheRangesAndThePreviewFollows) {
  const auto blur = backgroundOf("g1", "blur");
  const auto tinted = backgroundOf("g2", "", "0.5,0.6,0.8,1,0.9,1");
  double next = 0.1;
  SubtitleBackground confirmed;
  // The number source goes up by 0.2 on each call and keeps only the fraction: 0.3, 0.5, 0.7, 0.9,
  // 0.1 and so on. Draws therefore differ from tap to tap, yet the run is repeatable.
  SheetSBG sheet({1080, 1920}, materialOf("1000", "500"), {blur, tinted}, {"g1", "blur", "g1"},
                 [&](const SubtitleBackground& b) { confirmed = b; }, [&] { return next += 0.2, next - std::floor(next); });
  sheet.resize(sheet.sizeHint());
  QStringList colours;
  for (int i = 0; i < 3; ++i) {
    sheet.select(tinted);
    colours << sheet.current().color;
    const QColor c(sheet.current().color);
    // The tolerances allow for the colour having passed through a hex text, which keeps only 8
    // bits per channel.
    EXPECT_GE(c.hsvHueF(), 0.5 - 1e-3);
    EXPECT_LE(c.hsvHueF(), 0.6 + 1e-3);
    EXPECT_GE(c.hsvSaturationF(), 0.8 - 1e-2);
    EXPECT_GE(c.valueF(), 0.9 - 1e-2);
    // Above the fitted picture (354 x 177 in the middle of 354 x 630) the colour shows.
    const QImage shot = sheet.preview()->grab().toImage();
    // The fitted picture covers about y 227 to 403, so y 100 lies in the band above it and y 315
    // at its middle.
    EXPECT_EQ(shot.pixelColor(177, 100).name(), c.name()) << "tap " << i;
    EXPECT_NE(shot.pixelColor(177, 315).name(), c.name()) << "the picture itself in the middle";
  }
  // removeDuplicates returns how many entries it removed, so 0 means that all three colours
  // differ.
  EXPECT_EQ(colours.removeDuplicates(), 0) << "every tap a new colour";

  sheet.select(blur);
  EXPECT_EQ(sheet.current().color, "blur");
  const QImage shot = sheet.preview()->grab().toImage();
  QSet<QRgb> band;
  // All samples lie above y 200, clear of the fitted picture, so the variety can only come from
  // the background.
  for (int y = 20; y < 200; y += 10) band.insert(shot.pixel(177, y));
  EXPECT_GT(band.size(), 3) << "the blurred picture, no flat fill";
  sheet.confirm();
  EXPECT_EQ(confirmed.bgt_id, "g1");
}

TEST_F(StyleSheetsTest, CaptionOpeningSizesLookupsAndAnUntouchedConfirm) {
  // A size outside the range opens at the middle of the range, not at the nearer end: 50 in 20 to
  // 40 gives 30, and 21 to 40 gives 30.5, rounded up to 31. A size inside is kept.
  EXPECT_EQ(ssOpeningSize(50, 20, 40), 30);
  EXPECT_EQ(ssOpeningSize(50, 21, 40), 31);
  EXPECT_EQ(ssOpeningSize(24, 20, 40), 24);
  CaptionStyle title, subtitle;
  SheetSSInputs in = captionInputs();
  // Set before the sheet is built, because the sheet is given the inputs at construction.
  in.onConfirm = [&](const CaptionStyle& t, const CaptionStyle& s) {
    title = t;
    subtitle = s;
  };
  SheetSS sheet(in);
  sheet.confirm();
  EXPECT_EQ(title.font_id, "1") << "an id not offered falls back to the first font";
  EXPECT_EQ(title.font_name, "普惠体");
  EXPECT_EQ(title.font_size, 30);
  EXPECT_EQ(title.color, "#ffffff");
  EXPECT_DOUBLE_EQ(title.x, 0.3);
  EXPECT_DOUBLE_EQ(title.y, 0.123456) << "positions unrounded";
  EXPECT_EQ(subtitle.font_name, "得意黑");
  EXPECT_EQ(subtitle.font_size, 24) << "inside its range, rounded";
  EXPECT_EQ(subtitle.font_style_id, "w") << "a preset not offered falls back to the first with a colour";
}

TEST_F(StyleSheetsTest, ThePresetWithoutColourHidesTheTitle) {
  CaptionStyle title;
  SheetSSInputs in = captionInputs();
  in.onConfirm = [&](const CaptionStyle& t, const CaptionStyle&) { title = t; };
  SheetSS sheet(in);
  sheet.selectTab(SheetSS::kTitleTab);
  sheet.selectStyle("off");
  ASSERT_TRUE(sheet.captionBox(SheetSS::kTitleTab));
  // The drag box itself still exists for the hidden title; it is the last widget found inside it
  // that shrinks to no height.
  EXPECT_EQ(sheet.captionBox(SheetSS::kTitleTab)->findChildren<QWidget*>().last()->height(), 0) << "the caption's own box";
  sheet.onFontSizeChanged(30.5);
  EXPECT_EQ(sheet.fontSizeOf(SheetSS::kTitleTab), 31) << "halves away from zero";
  sheet.confirm();
  EXPECT_EQ(title.color, "");
  // The choice of the colourless preset is itself stored, so an empty colour is a valid result
  // here and does not trigger the fallback to a preset with a colour.
  EXPECT_EQ(title.font_style_id, "off");
}

TEST_F(StyleSheetsTest, StrokeOnlyWithoutShadow) {
  // Fill, stroke and shadow get pure green, red and blue, so each part can be found by its exact
  // colour.
  auto draw = [](const QString& shadow) {
    QImage img(200, 80, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    paintCaption(p, QRectF(0, 0, 200, 80), {QStringLiteral("字幕"), "#00ff00", "#ff0000", shadow, "VINDERA_PH", 42, 1, 400});
    return img;
  };
  auto count = [](const QImage& img, QRgb rgb) {
    int n = 0;
    // The mask drops the alpha byte. Only exact matches count, so blended edge pixels are left
    // out, and the checks ask for more than 20 pixels rather than for an exact number.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    return n;
  };
  const QImage strokeOnly = draw(QString());
  EXPECT_GT(count(strokeOnly, 0xFF0000), 20) << "the outline";
  const QImage withShadow = draw("#0000ff");
  EXPECT_EQ(count(withShadow, 0xFF0000), 0) << "a shadow never shows the stroke";
  EXPECT_GT(count(withShadow, 0x0000FF), 20);
}

TEST_F(StyleSheetsTest, DragsDemoTitlesAndThePreviewWindow) {
  SheetSSInputs in = captionInputs();
  SheetSS sheet(in);
  sheet.resize(800, 1200);
  sheet.show();
  DragMoveBox* subtitle = sheet.captionBox(SheetSS::kSubtitleTab);
  DragMoveBox* title = sheet.captionBox(SheetSS::kTitleTab);
  // Drags are measured against placed boxes, so the test waits for both. The fake clock has to be
  // advanced inside the condition, as time does not pass for the boxes otherwise.
  ASSERT_TRUE(pumpUntil([&] {
    clock->advance(16);  // the boxes place themselves after the next frame
    return subtitle->isPlaced() && title->isPlaced();
  }));
  const double w = sheet.previewSize().width();
  subtitle->panUpdate(QPointF(60, 0));
  subtitle->panUpdate(QPointF(0, -30));
  // Of the two drags only the upward one has an effect: x stays 0.5 while y falls below 0.8.
  EXPECT_DOUBLE_EQ(sheet.positionOf(SheetSS::kSubtitleTab).x(), 0.5) << "the subtitle ignores a sideways drag";
  EXPECT_LT(sheet.positionOf(SheetSS::kSubtitleTab).y(), 0.8);
  // The title starts at 0.3 of the width, and a drag of 0.2 of the width brings it to 0.5. Unlike
  // the subtitle, it moves sideways.
  title->panUpdate(QPointF(0.2 * w, 0));
  EXPECT_DOUBLE_EQ(sheet.positionOf(SheetSS::kTitleTab).x(), 0.5) << "dropped at the centre";

  QTest::mousePress(title, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(sheet.currentTab(), SheetSS::kTitleTab) << "touching a box selects its tab";
  // The press changes the tab while the box is still handling it. The box must survive that
  // change, since the release below goes to the same pointer.
  EXPECT_EQ(sheet.captionBox(SheetSS::kTitleTab), title) << "and keeps the box being touched";
  QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(2, 2));

  // The demo text has seven characters. A limit of 3 cuts it to three, while 0 counts as no limit
  // and 12 is longer than the text, so both give it whole.
  for (auto [n, demo] : {std::pair{0, "示例标题一二三"}, {3, "示例标"}, {12, "示例标题一二三"}})
    EXPECT_EQ(ssTitleDemo(n), QString::fromUtf8(demo)) << n;
  // The largest size of the video's shape that fits the window: 1000 * 1080 / 1920 = 562.5,
  // rounded to 563, and 800 * 1080 / 1920 = 450. A video without a size takes the whole window.
  EXPECT_EQ(ssPreviewWindowSize({1000, 800}, {1920, 1080}), QSize(1000, 563));
  EXPECT_EQ(ssPreviewWindowSize({1000, 800}, {1080, 1920}), QSize(450, 800));
  EXPECT_EQ(ssPreviewWindowSize({1000, 800}, {0, 0}), QSize(1000, 800));
}

#include <QtWidgets/QSlider>

#include "app/core/router.h"

namespace {

// The tab view slides from one tab's page to the other's in 200 ms; both pages show the
// current tab's controls.
TEST_F(StyleSheetsTest, TheTabViewSlidesToTheChosenTab) {
  SheetSS sheet(captionInputs());
  sheet.resize(800, 1200);
  sheet.show();
  QCoreApplication::sendPostedEvents();
  // Position 0 is the subtitle's page, where the sheet opens, and 1 is the title's.
  EXPECT_EQ(sheet.tabSlidePosition(), 0);
  QWidget* pages = sheet.findChild<QWidget*>(QStringLiteral("ss_tab_pages"));
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->height(), suRounded(SheetSS::kSsTabViewHeight));
  sheet.selectTab(SheetSS::kTitleTab);
  clock->advance(100);
  QCoreApplication::sendPostedEvents();
  // The bounds are wide on purpose: they show that the slide is under way without tying the test
  // to its curve.
  EXPECT_GT(sheet.tabSlidePosition(), 0.05);
  EXPECT_LT(sheet.tabSlidePosition(), 0.95) << "half way through the slide";
  // 220 ms in all, past the slide's 200 ms, so the position must be exactly 1.
  clock->advance(120);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(sheet.tabSlidePosition(), 1);
  const QList<QSlider*> sliders = sheet.findChildren<QSlider*>(QStringLiteral("ss_size_slider"));
  ASSERT_EQ(sliders.size(), 2);
  // The title opens at 30 and the subtitle at 24, so sliders that each kept their own tab's size
  // would differ here.
  EXPECT_EQ(sliders[0]->value(), sliders[1]->value()) << "both pages show the title's size";
  sheet.selectTab(SheetSS::kSubtitleTab);
  clock->advance(250);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(sheet.tabSlidePosition(), 0);
}

// The preview window grows from its centre to the full preview size as it opens.
TEST_F(StyleSheetsTest, ThePreviewWindowGrowsOpen) {
  QWidget window;
  window.resize(1000, 800);
  RouteTable table;
  table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
  Router router(&window, std::move(table));
  setRouter(&router);
  router.toNamed(QStringLiteral("/home"));
  window.show();
  QCoreApplication::sendPostedEvents();
  // Created with the window as its parent, which deletes it; the test must not.
  auto* sheet = new SheetSS(captionInputs(), &window);
  sheet->resize(800, 700);
  // The task ends only once the preview has been closed, so it is kept and checked after
  // router.back().
  Task<> open = sheet->openPreview();
  // With this window and video the full size is 450 x 800.
  const QSize full = ssPreviewWindowSize(QSizeF(1000, 800), QSizeF(1080, 1920));
  QWidget* shown = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (shown = window.findChild<QWidget*>(QStringLiteral("font_style_view"))) != nullptr; }));
  std::vector<int> widths;
  // Thirteen steps of 32 ms, 416 ms in all, by the end of which the window must have its full
  // size.
  for (int t = 0; t < 400; t += 32) {
    clock->advance(32);
    QCoreApplication::sendPostedEvents();
    widths.push_back(shown->width());
    // The tolerance of 2 pixels absorbs the rounding of sizes and positions while the window
    // grows.
    const QPoint centre = shown->mapTo(&window, shown->rect().center());
    EXPECT_NEAR(centre.x(), 500, 2);
    EXPECT_NEAR(centre.y(), 400, 2);
  }
  EXPECT_LT(widths.front(), full.width() / 2) << "it starts small";
  // Equal neighbours count as sorted, so the steps after the window has reached its full size pass
  // too.
  EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end())) << "and only grows";
  EXPECT_EQ(shown->size(), full);
  router.back();
  ASSERT_TRUE(pumpUntil([&] {
    clock->advance(32);
    return open.isDone();
  }));
  // Cleared while the local router still exists, so the global pointer is not left pointing at a
  // destroyed object.
  setRouter(nullptr);
}

// Both previews place the captions from the same fractions of the frame, each against its
// own size: opening and closing the full-size one changes no place, and a drag there moves
// the caption by the window's own share of the frame.
TEST_F(StyleSheetsTest, TheFullSizePreviewShowsThePlacesAndOnlyADragMovesThem) {
  QWidget window;
  window.resize(1000, 800);
  RouteTable table;
  table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
  Router router(&window, std::move(table));
  setRouter(&router);
  router.toNamed(QStringLiteral("/home"));
  window.show();
  QCoreApplication::sendPostedEvents();
  SheetSSInputs in = captionInputs();
  // The title goes near the top and the subtitle near the bottom, so that the two boxes can be
  // told apart by the half of the preview they lie in.
  in.titleStyle.y = 0.1;
  in.subtitleStyle.y = 0.85;
  std::optional<std::pair<CaptionStyle, CaptionStyle>> confirmed;
  in.onConfirm = [&](const CaptionStyle& t, const CaptionStyle& s) { confirmed = {t, s}; };
  auto* sheet = new SheetSS(in, &window);
  sheet->resize(800, 700);
  sheet->show();
  // The box class has no meta-object of its own: findChildren<DragMoveBox*> cannot tell it.
  auto boxesIn = [](QWidget* preview) {
    QList<DragMoveBox*> boxes;
    // Hidden boxes are skipped, so the count in the next helper means captions that show.
    for (QWidget* w : preview->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<DragMoveBox*>(w); b && !b->isHidden()) boxes << b;
    return boxes;
  };
  auto placed = [&](QWidget* preview) {
    const QList<DragMoveBox*> boxes = boxesIn(preview);
    // The size check is needed because all_of is true for an empty list: a preview without boxes
    // would otherwise count as placed.
    return boxes.size() == 2 && std::all_of(boxes.begin(), boxes.end(), [](DragMoveBox* b) { return b->isPlaced(); });
  };
  ASSERT_TRUE(pumpUntil([&] {
    clock->advance(16);
    return placed(sheet->preview());
  }));
  const QPointF title = sheet->positionOf(SheetSS::kTitleTab), subtitle = sheet->positionOf(SheetSS::kSubtitleTab);
  EXPECT_EQ(title, QPointF(0.3, 0.1));
  EXPECT_EQ(subtitle, QPointF(0.5, 0.85));

  struct Visit {
    const char* name;
    QPointF drag;  // applied to the window's title box before closing
  };
  // The visits build on each other: the second starts from the places the first left, so any drift
  // from merely opening and closing would carry over.
  for (const Visit& v : {Visit{"opened and closed", {0, 0}}, Visit{"title dragged down", {0, 40}}}) {
    SCOPED_TRACE(v.name);
    const QPointF before = sheet->positionOf(SheetSS::kTitleTab);
    Task<> open = sheet->openPreview();
    QWidget* shown = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
      clock->advance(32);
      // Looked up again on each pass, because neither the window nor its preview need exist yet in
      // the first frames.
      shown = window.findChild<QWidget*>(QStringLiteral("font_style_view"));
      return shown && shown->findChild<QWidget*>(QStringLiteral("ss_preview")) &&
             placed(shown->findChild<QWidget*>(QStringLiteral("ss_preview")));
    }));
    QWidget* big = shown->findChild<QWidget*>(QStringLiteral("ss_preview"));
    ASSERT_GT(big->height(), sheet->preview()->height()) << "the window's preview is the larger";
    EXPECT_EQ(sheet->positionOf(SheetSS::kTitleTab), before) << "showing the window moves nothing";
    EXPECT_EQ(sheet->positionOf(SheetSS::kSubtitleTab), subtitle);
    DragMoveBox* bigTitle = nullptr;
    // The title is the box whose top lies in the upper half; the subtitle, at 0.85, lies in the
    // lower.
    for (DragMoveBox* b : boxesIn(big))
      if (b->y() < big->height() / 2) bigTitle = b;
    ASSERT_TRUE(bigTitle);
    const QPoint shownAt = bigTitle->pos();
    // A box sits on whole pixels, so it may be up to 1 pixel off the exact product. In a preview
    // 800 high, a y of 0.1 would be 80.
    EXPECT_NEAR(shownAt.y(), before.y() * big->height(), 1) << "placed by the fractions on the window's own size";
    if (v.drag != QPointF()) bigTitle->panUpdate(v.drag);
    router.back();
    ASSERT_TRUE(pumpUntil([&] {
      clock->advance(32);
      return open.isDone();
    }));
    // A drag counts as a share of the large preview, not of the inline one: 40 pixels in a height
    // of 800 would add 0.05, taking y from 0.1 to 0.15. Dividing by the inline preview's smaller
    // height would give too much.
    const QPointF expected = before + QPointF(v.drag.x() / big->width(), v.drag.y() / big->height());
    EXPECT_NEAR(sheet->positionOf(SheetSS::kTitleTab).x(), expected.x(), 1e-9);
    // The tolerance is far below one pixel's share, so a place rebuilt from the box's rounded
    // pixel position would fail.
    EXPECT_NEAR(sheet->positionOf(SheetSS::kTitleTab).y(), expected.y(), 1e-9);
    if (v.drag == QPointF()) EXPECT_EQ(sheet->positionOf(SheetSS::kTitleTab), before) << "to the last digit";
    EXPECT_EQ(sheet->positionOf(SheetSS::kSubtitleTab), subtitle);
    // The inline preview shows the caption at the place, inside its frame.
    ASSERT_TRUE(pumpUntil([&] {
      clock->advance(16);
      return placed(sheet->preview());
    }));
    // Fetched after the wait and not kept from before the visit, so the check uses the box the
    // inline preview has now.
    DragMoveBox* small = sheet->captionBox(SheetSS::kTitleTab);
    EXPECT_NEAR(small->y(), sheet->positionOf(SheetSS::kTitleTab).y() * sheet->preview()->height(), 1);
    EXPECT_TRUE(sheet->preview()->rect().contains(small->geometry()));
    EXPECT_TRUE(sheet->preview()->rect().contains(sheet->captionBox(SheetSS::kSubtitleTab)->geometry()));
  }
  const QPointF dragged = sheet->positionOf(SheetSS::kTitleTab);
  sheet->confirm();
  // The optional tells a callback that never came from one that delivered default styles.
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(QPointF(confirmed->first.x, confirmed->first.y), dragged);
  EXPECT_EQ(QPointF(confirmed->second.x, confirmed->second.y), QPointF(0.5, 0.85));
  setRouter(nullptr);
}

}  // namespace

namespace {

// Every visible control of `sheet` lies whole inside it; the names of those that do not.
QStringList cutControls(QWidget* sheet) {
  QStringList cut;
  for (QWidget* w : sheet->findChildren<QWidget*>()) {
    // isVisibleTo asks whether the widget would show once the sheet does, so the answer does not
    // depend on the sheet's own visibility. Widgets without a name are passed over, as the result
    // could not name them.
    if (!w->isVisibleTo(sheet) || w->objectName().isEmpty()) continue;
    const QRect r(w->mapTo(sheet, QPoint(0, 0)), w->size());
    // One pixel of slack on every side allows for rounding at fractional scales.
    if (!sheet->rect().adjusted(-1, -1, 1, 1).contains(r)) cut << w->objectName();
  }
  return cut;
}

}  // namespace

TEST_F(StyleSheetsTest, BothSheetsFitAFrameOfTheDesignWidthWithTheirHintInItsMargins) {
  for (const double scale : {0.49, 0.66, 1.0}) {
    Units::setScale(scale);
    const int frameWidth = int(su(750));
    struct Case {
      const char* name;
      std::unique_ptr<QWidget> sheet;
    };
    // Both sheets are built after the scale is set, and anew for each one, so no size from an
    // earlier scale carries over.
    Case cases[] = {{"caption styles", std::make_unique<SheetSS>(captionInputs())},
                    {"subtitle background", std::make_unique<SheetSBG>(QSizeF(1080, 1920), materialOf("1000", "500"),
                                                                       QList<BackgroundOptionPtr>{}, SubtitleBackground{},
                                                                       nullptr)}};
    for (Case& c : cases) {
      QWidget* sheet = c.sheet.get();
      EXPECT_LE(sheet->minimumSizeHint().width(), frameWidth) << c.name << " at scale " << scale;
      // A widget whose height does not depend on its width answers -1 to heightForWidth; the size
      // hint's height is used then.
      sheet->resize(frameWidth, sheet->heightForWidth(frameWidth) > 0 ? sheet->heightForWidth(frameWidth)
                                                                        : sheet->sizeHint().height());
      sheet->show();
      QCoreApplication::processEvents();
      EXPECT_EQ(cutControls(sheet), QStringList()) << c.name << " at scale " << scale;
    }
    // The cast is unchecked and relies on the background sheet being the second entry of the
    // table.
    auto* sbg = static_cast<SheetSBG*>(cases[1].sheet.get());
    auto* hint = sbg->findChild<QLabel*>(QStringLiteral("sbg_hint"));
    ASSERT_TRUE(hint);
    // The hint's text keeps 40 units from either side: the first and last inked columns.
    QImage img(hint->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    hint->render(&img);
    // The starting values are an empty range: without any dark pixel last stays -1, which the
    // assertion below turns into a clear failure instead of a false pass.
    int first = img.width(), last = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 160) first = std::min(first, x), last = std::max(last, x);
    ASSERT_GE(last, 0) << "the hint shows no text";
    EXPECT_GE(first, suRounded(40) - 1) << "at scale " << scale;
    // Both sides get one pixel of slack. With a margin of 40 pixels the last column before it is
    // width - 41, and width - 40 still passes.
    EXPECT_LE(last, img.width() - suRounded(40)) << "at scale " << scale;
  }
}
