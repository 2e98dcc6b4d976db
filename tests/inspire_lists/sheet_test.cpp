// The description sheet: its content by module over one table, lyrics shown and copied as
// lines, settings that cannot be read, and the sheet over a detail page: the hold it puts on
// the video, its 200 ms transition as the page's sheet progress, and where the media goes.

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "tests/support/shown_toast.h"
#include "app/core/translations.h"
#include "app/features/inspiration/inspire_description_sheet.h"
#include "app/features/inspiration/inspire_pager_item.h"
#include "app/media/video_player_client.h"
#include "tests/inspire_pager/pager_fixture.h"

namespace {

// Fixes the id, title and label, so two table rows can differ only in type, params and media. The
// media defaults to "image"; the song rows pass "audio".
ExploreItem sheetItem(const char* type, const QString& params, const char* media = "image") {
  ExploreItem item;
  item.explore_id = QStringLiteral("s1");
  item.type = QString::fromLatin1(type);
  item.media = QString::fromLatin1(media);
  item.title = QStringLiteral("作品标题");
  item.label = QStringLiteral("图生视频");
  item.params = params;
  return item;
}

// Names of the widgets below `content`, not of `content` itself, because findChildren leaves the
// parent out. Repeated names stay in the list, so two pictures count as two. Null gives an empty
// list. Names starting with "qt_" are skipped, since Qt gives these to its own inner widgets, such
// as a scroll area's viewport.
QStringList namedParts(const QWidget* content) {
  QStringList names;
  if (!content) return names;
  for (const QWidget* w : content->findChildren<QWidget*>())
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) names << w->objectName();
  // findChildren follows the widget tree; sorting keeps a mere change of nesting order from
  // failing a comparison.
  names.sort();
  return names;
}

// toastText() reads from the overlay host, so a test that uses it installs the host over window_
// first.
class InspireSheet : public PagerFixture {
 protected:
  QString toastText() const { return shownToastText(overlayHost()); }
};

// Compares the complete list of named parts per kind, so an extra part fails a row just as a
// missing one does.
TEST_F(InspireSheet, TheContentFollowsTheModuleOfTheItem) {
  // The .invalid domain is reserved and never resolves, so these pictures and the clip cannot come
  // from the network.
  const QString pic = QStringLiteral("https://example.invalid/a.png");
  const QString pic2 = QStringLiteral("https://example.invalid/b.png");
  const QString clip = QStringLiteral("https://example.invalid/c.mp4");
  struct Row {
    const char* name;
    ExploreItem item;
    // Left empty, it stands for a song whose settings were not parsed, and then even a music item
    // has no content.
    std::optional<MusicWorksInfo> music;
    QStringList parts;  // the named parts, sorted; empty: no content at all
  };
  MusicWorksInfo song;
  song.music_style = QStringLiteral("流行");
  song.inspiration = QStringLiteral("夏天");
  // A backslash and an "n", two characters and not a line break: the escaped form that
  // inspireLyricsText turns into lines.
  song.lyrics = QStringLiteral("第一句\\n第二句");
  // Some rows pin a choice between fields that are all present. With image_num "1" the second
  // picture is ignored although image_url2 is set, while "2" shows both inside a row. The effect
  // kind gets no prompt part even though its params hold "x".
  const std::vector<Row> rows{
      {"first and last frame", sheetItem("sora_image2frame", QString(R"({"image_url":"%1","image_url2":"%2","prompt":"p"})").arg(pic, pic2)), {},
       {"inspire_detail_origin_frames_first", "inspire_detail_origin_frames_last", "inspire_sheet_input",
        "inspire_sheet_prompt", "inspire_sheet_row"}},
      {"image to video with one picture", sheetItem("sora", QString(R"({"image_num":"1","image_url":"%1","image_url2":"%2","prompt":""})").arg(pic, pic2)), {},
       {"inspire_detail_origin_image", "inspire_sheet_input"}},
      {"image to video with two", sheetItem("sora", QString(R"({"image_num":"2","image_url":"%1","image_url2":"%2"})").arg(pic, pic2)), {},
       {"inspire_detail_origin_image", "inspire_detail_origin_image", "inspire_sheet_input", "inspire_sheet_row"}},
      {"effect without prompt", sheetItem("sora_image2effect", QString(R"({"image_num":"1","image_url":"%1","prompt":"x"})").arg(pic)), {},
       {"inspire_detail_origin_image", "inspire_sheet_input"}},
      {"text to video prompt", sheetItem("sora_text2video", R"({"prompt":"海边"})"), {},
       {"inspire_sheet_body", "inspire_sheet_text"}},
      {"painting prompt", sheetItem("text2image", R"({"prompt":"猫"})"), {}, {"inspire_sheet_body", "inspire_sheet_text"}},
      {"image to image", sheetItem("image2image", QString(R"({"prompt":"猫","image_url":"%1"})").arg(pic)), {},
       {"inspire_detail_origin_image", "inspire_sheet_input", "inspire_sheet_prompt"}},
      {"one-click video text", sheetItem("text2video", R"({"title":"标题","text":"文案"})"), {},
       {"inspire_sheet_body", "inspire_sheet_text"}},
      {"one-click video without text", sheetItem("text2video", R"({"title":"标题","text":""})"), {}, {}},
      {"lip sync", sheetItem("lips_sync", QString(R"({"image_url":"%1","video_url":"%2"})").arg(pic, clip)), {},
       {"inspire_detail_origin_image", "inspire_detail_origin_video", "inspire_sheet_lipsync"}},
      {"lip sync without picture", sheetItem("lips_sync", QString(R"({"image_url":"","video_url":"%1"})").arg(clip)), {}, {}},
      {"talking head", sheetItem("lips_video", R"({"audio_url":"x"})"), {}, {}},
      {"song", sheetItem("music_lyrics", "{}", "audio"), song,
       {"aimusic_detail_lyrics", "aimusic_detail_lyrics_copy", "aimusic_detail_prompt", "aimusic_detail_style",
        "inspire_sheet_card_text", "inspire_sheet_card_text", "inspire_sheet_card_text", "inspire_sheet_song"}},
      {"song not parsed", sheetItem("music_lyrics", "{}", "audio"), {}, {}},
      {"empty params", sheetItem("sora", ""), {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LogCapture logs;
    // Built without a parent, so the unique_ptr frees each row's tree before the next row starts.
    std::unique_ptr<QWidget> content(buildInspireSheetContent(row.item, row.music, {}));
    if (row.parts.isEmpty()) {
      // A sheet with nothing to show is a null pointer, not an empty widget, so callers have to
      // test for it.
      EXPECT_EQ(content, nullptr);
    } else {
      // Leaves the test here on null, since the lines below dereference the content.
      ASSERT_NE(content, nullptr);
      QStringList want = row.parts;
      want.sort();
      QStringList got = namedParts(content.get());
      got.removeAll(QString());
      // The view itself carries its name too.
      got.append(content->objectName());
      // The view's own name was appended last, so the list has to be sorted again before it can
      // equal `want`.
      got.sort();
      EXPECT_EQ(got, want);
    }
    // Only the kind the sheet does not know is logged, with its params. Rows that are merely
    // empty, such as "empty params", also give null but must stay silent.
    const bool unknown = row.item.type == QLatin1String("lips_video");
    EXPECT_EQ(logs.contains(QStringLiteral("灵感详情: ")), unknown);
    EXPECT_EQ(logs.contains(QStringLiteral("灵感详情 params: ")), unknown);
  }
  // The frame labels read as their roles.
  std::unique_ptr<QWidget> frames(buildInspireSheetContent(rows.front().item, {}, {}));
  frames->resize(800, 600);
  frames->show();
  pumpFor(20);
  auto* first = frames->findChild<QWidget*>(QStringLiteral("inspire_detail_origin_frames_first"));
  auto* last = frames->findChild<QWidget*>(QStringLiteral("inspire_detail_origin_frames_last"));
  ASSERT_TRUE(first && last);
  // Each label's own x() is relative to its direct parent, so both origins are mapped into
  // `frames` before they are compared.
  EXPECT_LT(first->mapTo(frames.get(), QPoint()).x(), last->mapTo(frames.get(), QPoint()).x()) << "first, then last";
}

// Crosses five kinds with four broken settings, 20 cases, and expects null each time instead of a
// half-filled sheet.
TEST_F(InspireSheet, SettingsThatCannotBeReadShowNothing) {
  // The cases fail at different depths: text that does not parse, valid JSON that is not an
  // object, and objects whose known keys hold a number or a list where a string belongs.
  const std::vector<std::pair<const char*, QString>> rows{
      {"not JSON", "{oops"},
      {"an array", "[1,2]"},
      {"wrong-typed picture", R"({"image_num":"1","image_url":5})"},
      {"wrong-typed prompt", R"({"prompt":["x"]})"},
  };
  for (const char* type : {"sora", "text2image", "sora_image2frame", "lips_sync", "text2video"}) {
    for (const auto& [name, params] : rows) {
      SCOPED_TRACE(std::string(type) + " / " + name);
      std::unique_ptr<QWidget> content(buildInspireSheetContent(sheetItem(type, params), {}, {}));
      EXPECT_EQ(content, nullptr);
    }
  }
}

TEST_F(InspireSheet, LyricsShowAndCopyAsLinesWithTheirToast) {
  // Each escaped pair becomes one line break, so the doubled pair keeps its blank line: 一, 二, an
  // empty line, 三.
  EXPECT_EQ(inspireLyricsText(QStringLiteral("一\\n二\\n\\n三")), QStringLiteral("一\n二\n\n三"));
  // The toast read at the end is looked up in this host, so the host has to be there before the
  // click.
  OverlayHost::install(window_.get());
  MusicWorksInfo song;
  song.lyrics = QStringLiteral("第一句\\n第二句");
  std::unique_ptr<QWidget> content(buildInspireSheetContent(sheetItem("music_lyrics", "{}", "audio"), song, {}));
  ASSERT_NE(content, nullptr);
  auto* card = content->findChild<QWidget*>(QStringLiteral("aimusic_detail_lyrics"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(content->findChild<QWidget*>(QStringLiteral("aimusic_detail_style")), nullptr) << "empty fields get no card";
  // Searched inside the lyrics card, because every card uses this same label name; the song row
  // above lists it three times.
  auto* text = card->findChild<QLabel*>(QStringLiteral("inspire_sheet_card_text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("第一句\n第二句"));
  // QLabel's default, Qt::AutoText, would render text that looks like HTML as rich text.
  EXPECT_EQ(text->textFormat(), Qt::PlainText) << "back-end text is never markup";
  auto* chip = content->findChild<QAbstractButton*>(QStringLiteral("aimusic_detail_lyrics_copy"));
  ASSERT_NE(chip, nullptr);
  // A known value first, so a click that copies nothing cannot pass on text left by something
  // else.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  chip->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("第一句\n第二句"));
  settle(32);
  EXPECT_EQ(toastText(), tr_("global_action_success_copy"));
}

TEST_F(InspireSheet, TheSheetHoldsTheVideoRunsThePageProgressAndShrinksTheMedia) {
  auto item = makeItems(1, "video").first();
  item->label = QStringLiteral("图生视频");
  // One picture and a prompt, so the sheet has the origin picture that is looked up once it is
  // open.
  item->params = QStringLiteral(R"({"image_num":"1","image_url":"https://example.invalid/a.png","prompt":"p"})");
  item->type = QStringLiteral("sora");
  item->desc = QStringLiteral("一段描述");
  InspirePagerPage* pager = openPager({item});
  ASSERT_NE(pager, nullptr);
  settle(InspirePagerItem::kStartDelayMs + 16);
  InspirePagerItem* p = nullptr;
  // The page may not exist yet, so it is fetched again on each round. The test goes on only once
  // the video has loaded and plays and the expand button shows.
  ASSERT_TRUE(pumpUntil([&] {
    settle(16);
    p = pager->pageAt(0);
    return p && p->viewState().get() == ViewStateCode::finished() && p->isPlaying() && p->expandButton()->isVisible();
  }));
  // Taken before the sheet opens, because the media layer shrinks with it; the last check compares
  // against the same size.
  const double H = p->height();
  const QSizeF m = p->mediaSize();

  // A tap pause first: the sheet's close clears that hold too.
  p->togglePlay();
  ASSERT_TRUE(pumpUntil([&] { return !p->isPlaying(); }));
  // The task ends only when the sheet closes, so it is kept and not awaited here; waiting now
  // would block the test.
  Task<> sheet = p->openDescriptionSheet();
  // The tap had already set the hold, and opening the sheet must leave it set.
  EXPECT_TRUE(p->holdFlag());
  // Halfway through the transition. The band from 0.2 to 0.8 asks only that the progress is under
  // way, not that it is exactly 0.5.
  settle(InspirePagerItem::kSheetMs / 2);
  EXPECT_GT(p->sheetProgress().get(), 0.2);
  EXPECT_LT(p->sheetProgress().get(), 0.8) << "the page follows the sheet's transition";
  // One and a half transitions have now passed, so the progress must rest at exactly 1, which the
  // geometry below depends on.
  settle(InspirePagerItem::kSheetMs);
  ASSERT_DOUBLE_EQ(p->sheetProgress().get(), 1.0);
  auto* shown = dynamic_cast<InspireDescriptionSheet*>(router_->top().widget);
  ASSERT_NE(shown, nullptr);
  EXPECT_NEAR(shown->contentArea()->height(), window_->height() * 3.0 / 5, 1.0);
  // QRect::bottom() is top + height - 1, hence the added 1.
  EXPECT_NEAR(shown->geometry().bottom() + 1, window_->height(), 1.0) << "from the bottom";
  EXPECT_DOUBLE_EQ(shown->cornerRadius(), su(InspireDescriptionSheet::kWideCorner));
  ASSERT_NE(shown->content()->findChild<QWidget*>(QStringLiteral("inspire_detail_origin_image")), nullptr);

  // At progress 1 the media sits above the sheet: moved up by H/3, scaled by u.
  const double u = (H - 3 * H / 5 - su(82)) / m.height();
  const QRect media = p->mediaLayer()->geometry();
  EXPECT_NEAR(media.height(), m.height() * u, 1.5);
  // Scaling keeps the centre, so u does not appear: H/2 - H/3 = H/6. In the example above the
  // centre is at about 167 and the 318 high media ends near 326, clear of the sheet's top at 400.
  EXPECT_NEAR(media.center().y(), (H - m.height()) / 2 - H / 3 + m.height() / 2, 1.5);
  EXPECT_NEAR(media.center().x(), p->width() / 2.0, 1.5);

  // While open, visibility changes nothing; Escape closes the sheet, not the pager.
  const auto plays = video_.named("play").size();
  p->onVisibilityChanged(1.0);
  // There is no event to wait for when nothing should happen, so the test gives a wrong play call
  // some time to arrive.
  pumpFor(30);
  EXPECT_EQ(video_.named("play").size(), plays);
  // Sent straight to the sheet, so keyboard focus does not matter. sendEvent does not take
  // ownership, which is why the event can live on the stack.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(shown, &esc);
  settle(InspirePagerItem::kSheetMs + 32);
  ASSERT_TRUE(pumpUntil([&] { return sheet.isDone(); }));
  EXPECT_TRUE(pagerOpen());
  EXPECT_DOUBLE_EQ(p->sheetProgress().get(), 0.0);
  EXPECT_FALSE(p->holdFlag()) << "closing clears the hold, the tap's too";
  p->onVisibilityChanged(0.9);
  EXPECT_TRUE(pumpUntil([&] { return p->isPlaying(); })) << "the next report above 0.8 plays";
  EXPECT_NEAR(p->mediaLayer()->geometry().height(), m.height(), 1.5) << "the media is back";
}

}  // namespace
