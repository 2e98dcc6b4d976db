// Text to video as a user goes through it, on a real X display against the local back end:
// the create tab's card opens the form, a text is typed, a voice and a music are chosen in
// their sheets, and create cuts the text and opens the segment editor (a stand-in that keeps
// its arguments). The AI writing, caption and background sheets are opened on the way. Each
// step is checked on the screen's own picture, which is kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/features/storyboard/sheet_sbg.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/media/media_source.h"
#include "app/shell/app_root.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/option_row.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/sheets/prompt_sheet.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/pump.h"
#include "tests/support/studio_harness.h"

namespace storyboard_e2e {
namespace {

using namespace studio_e2e;

// Takes the create form from the home tab to the segment editor, and in a second test checks that
// a long AI answer and a look at the caption preview lose nothing. The fixture replaces two ends
// of the flow: the editor's route, which records its arguments in a static shared record, and the
// content of the AI writing sheet, which becomes one button returning a fixed text.
// openFromCreateHome gives the loaded form and chooseIn goes through a selection sheet from tap to
// confirm. Preferences are set before startStudio, and each sheet has to be gone before the next
// row is tapped. The constant is the index of the tab that holds the text-to-video card.
constexpr int kT2vCreateTab = 1;

// The segment editor's stand-in: its arguments kept, the cut's pieces listed.
struct EditorVisit {
  // Holds what the editor was last opened with; a further visit overwrites it, while the counter
  // below still shows that there was more than one.
  RouteArgs args;
  int visits = 0;
};
// The route's builder captures nothing and reaches the record through this function. Being static,
// the record outlives a test, so installPages empties it.
EditorVisit& editorVisit() {
  static EditorVisit v;
  return v;
}

class TextToVideoE2e : public StudioHarness {
 protected:
  void installPages() override {
    installAVTCPage();
    // Points asset lookups at the source tree; TearDown undoes it, as the setting is not part of
    // the fixture.
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
    editorVisit() = {};
    setRoutePage(QStringLiteral("/aiVideoCut"), [](const RouteArgs& a) -> Page* {
      editorVisit().args = a;
      ++editorVisit().visits;
      auto* page = new Page(a);
      page->setAutoFillBackground(true);
      auto* col = new QVBoxLayout(page);
      // A missing or wrongly typed argument comes out of the QVariant as a null pointer; the loop
      // then runs over an empty list and the page stays blank.
      const CutSegmentsPtr cut = a.value(QStringLiteral("segments")).value<CutSegmentsPtr>();
      for (const CutSegment& s : cut ? cut->text : QList<CutSegment>()) {
        auto* label = new QLabel(s.text, page);
        label->setObjectName(QStringLiteral("stand_in_piece"));
        label->setStyleSheet(QStringLiteral("font-size: 24px; color: #222;"));
        col->addWidget(label);
      }
      col->addStretch(1);
      return page;
    });
    // The factory supplies the content of the AI writing sheet. The number of modules goes into
    // the button's label, so the kept picture shows what the sheet was given.
    setPromptSwitchPageFactory([](const QList<ModuleInfo>& modules) -> QWidget* {
      auto* take = new QPushButton(QStringLiteral("用这段文案（%1 个工具）").arg(modules.size()));
      take->setObjectName(QStringLiteral("take_prompt"));
      take->setMinimumHeight(120);
      // The button is also the connection's context object, so the handler goes away with it and
      // never runs on a deleted button.
      QObject::connect(take, &QPushButton::clicked, take, [take] {
        // The map is the sheet's result: the form reads the text under ai_prompt and puts it into
        // its text field.
        MiSheet::close(take, QVariantMap{{QStringLiteral("ai_prompt"), QStringLiteral("春天来了，花开满城。")}});
      });
      return take;
    });
  }
  // Both settings live outside the fixture and would reach the next test, so they are cleared
  // before the harness takes its own parts down.
  void TearDown() override {
    setPromptSwitchPageFactory({});
    setAssetsDirForTests(QString());
    StudioHarness::TearDown();
  }
  // Looks through all descendants but takes visible buttons only; nullptr means that none is
  // showing.
  QAbstractButton* buttonNamed(QWidget* in, const QString& name) {
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
      if (b->objectName() == name && b->isVisible()) return b;
    return nullptr;
  }
  // Goes the user's way from the home tab instead of opening the route directly. Gives nullptr
  // when the home page or its card isn't there, which the tests assert on.
  AVTCPage* openFromCreateHome() {
    CreateHomePage* home = openCreateHome(kT2vCreateTab);
    if (!home) return nullptr;
    DisplayCard* card = nullptr;
    for (DisplayCard* c : home->cards())
      if (c->item().type == QLatin1String("text2video")) card = c;
    if (!card) return nullptr;
    // The card is in the last row: the home's list scrolls by its own offset.
    waitUntil([&] {
      // The end is read again on each poll, so the jump follows a list that still grows while it
      // is laid out.
      home->list()->jumpTo(home->list()->maxScrollOffset());
      // visibleRegion is empty while the scrolled area clips the card away entirely, which
      // isVisible alone would not tell.
      return !card->visibleRegion().isEmpty();
    });
    screenshot(QStringLiteral("t2v_00_create_tab"));
    click(card);
    AVTCPage* page = nullptr;
    waitUntil([&] {
      page = topPage<AVTCPage>();
      // Speakers and styles arrive from the back end after the page is up; the voice sheet and the
      // style grid have nothing to show before that.
      return page && !page->logic()->state.speakers.isEmpty() && !page->logic()->state.styles.isEmpty();
    });
    return page;
  }
  // Picks the row reading `name` in a selection sheet and confirms.
  template <class Sheet>
  Sheet* chooseIn(OptionRow* row, const QString& name, const QString& shot) {
    // Sheet can be any type with current() and previewId(). The callers check the outcome on the
    // page's state, not on the pointer returned, since the sheet has been closed by then.
    click(row);
    Sheet* sheet = nullptr;
    // The sheet is created by the tap, so it is searched for until it is both there and visible;
    // on a timeout nothing is clicked.
    if (!waitUntil([&] { return (sheet = findWidget<Sheet>(window.get())) && sheet->isVisible(); })) return nullptr;
    const QImage s = screenshot(shot, [&](const QImage& img) { return inked(img, inWindow(sheet)) > 1500; });
    EXPECT_GT(inked(s, inWindow(sheet)), 1500) << shot.toStdString();
    for (ThemedText* t : findWidgets<ThemedText>(sheet))
      if (t->text() == name) click(t);
    // The tap has to be taken up as a preview before the confirm button is pressed, as that
    // preview is what gets confirmed.
    waitUntil([&] { return sheet->current() && sheet->previewId().size() > 0; });
    click(buttonNamed(sheet, QStringLiteral("sheet_confirm")));
    // The sheet covers the form until it has closed, and the next tap is meant for the form.
    waitForRoutesAtRest();
    return sheet;
  }
  FakeAudioPlugin audio;
};

TEST_F(TextToVideoE2e, WriteChooseVoiceAndMusicCreateAndReachTheEditor) {
  prefs().setBool(kAiPrivacyAgreedKey, true);
  // No daily examples over the form.
  prefs().setText("AI_VIDEO_TEMPLATE", QStringLiteral("{\"text2video\":\"%1\"}").arg(QDate::currentDate().toString("yyyy-MM-dd")));
  startStudio();
  AVTCPage* page = openFromCreateHome();
  ASSERT_TRUE(page);
  // A flat placeholder has few colours, so more than 20 of them shows that the picture itself has
  // been drawn.
  const QImage form = screenshot(QStringLiteral("t2v_01_form"), [&](const QImage& s) {
    return colourCount(s, inWindow(page->findChild<QWidget*>("avtc_banner_picture"))) > 20;
  });
  EXPECT_GT(colourCount(form, inWindow(page->findChild<QWidget*>("avtc_banner_picture"))), 20) << "the banner is drawn";
  EXPECT_GT(inked(form, inWindow(page->findChild<QWidget*>("avtc_style"))), 500) << "the style grid is drawn";

  click(page->textField());
  type(QStringLiteral("第一句话讲开头。第二句话讲结尾。"));
  // The field's text must also reach the data that create works from, not just the screen.
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.postData->text == QStringLiteral("第一句话讲开头。第二句话讲结尾。"); }));
  const QImage typed = screenshot(QStringLiteral("t2v_02_typed"), [&](const QImage& s) {
    return inked(s, inWindow(page->textField())) > 300 && page->textCounter()->text() == QStringLiteral("16/2000");
  });
  // Each sentence is seven characters and a full stop, so two of them make 16; punctuation counts.
  EXPECT_EQ(page->textCounter()->text(), "16/2000");
  EXPECT_GT(inked(typed, inWindow(page->textCounter())), 20) << "the counter is drawn";

  // AI writing: the sheet over the form, its text taken.
  click(page->findChild<QWidget*>("avtc_ai_writing"));
  QWidget* prompt = nullptr;
  // Hidden sheets of the same name may exist, so the search goes by visibility and repeats until
  // one shows.
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : window->findChildren<QWidget*>("prompt_sheet"))
      if (w->isVisible()) prompt = w;
    return prompt != nullptr;
  }));
  const QImage ai = screenshot(QStringLiteral("t2v_03_ai_writing"), [&](const QImage& s) {
    return inked(s, inWindow(prompt->findChild<QWidget*>("prompt_sheet_title"))) > 50;
  });
  EXPECT_GT(inked(ai, inWindow(prompt->findChild<QWidget*>("prompt_sheet_title"))), 50) << "the title is drawn";
  click(buttonNamed(prompt, QStringLiteral("take_prompt")));
  // Comparing the whole text shows that the answer replaced the two typed sentences and was not
  // added to them.
  ASSERT_TRUE(waitUntil([&] { return page->textField()->toPlainText() == QStringLiteral("春天来了，花开满城。"); }));
  waitForRoutesAtRest();

  // One scroll serves both rows: the voice is tapped from the same position as the music.
  bringIntoView(page->bgmRow());
  chooseIn<SheetSelectSpeakerList>(page->speakerRow(), QStringLiteral("云希"), QStringLiteral("t2v_04_voice_sheet"));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.postData->commentator_id == QLatin1String("c2"); }));
  chooseIn<SheetSelectBgmList>(page->bgmRow(), QStringLiteral("安静"), QStringLiteral("t2v_05_music_sheet"));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.postData->bgm_id == QLatin1String("b2"); }));
  // The id above is the data and this is the label on the row; a choice has to arrive in both.
  ASSERT_TRUE(waitUntil([&] { return page->bgmRow()->value() == QStringLiteral("安静"); }));

  // The caption and background sheets of the chosen size.
  bringIntoView(page->captionRow());
  click(page->captionRow());
  SheetSS* ss = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (ss = findWidget<SheetSS>(window.get())) && ss->isVisible(); }));
  const QImage captions = screenshot(QStringLiteral("t2v_06_caption_sheet"), [&](const QImage& s) {
    return colourCount(s, inWindow(ss->preview())) > 20;
  });
  EXPECT_GT(colourCount(captions, inWindow(ss->preview())), 20);
  // Going back leaves the sheet without confirming, so the captions are looked at and not changed.
  router()->back();
  waitForRoutesAtRest();
  // The last row, above the create bar: the form scrolled to its end.
  page->form()->verticalScrollBar()->setValue(page->form()->verticalScrollBar()->maximum());
  // Gives the scrolled form a moment to settle before its last row is tapped.
  pause(50);
  click(page->backgroundRow());
  SheetSBG* sbg = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sbg = findWidget<SheetSBG>(window.get())) && sbg->isVisible(); }));
  const QImage bg = screenshot(QStringLiteral("t2v_07_background_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(sbg)) > 800;
  });
  EXPECT_GT(inked(bg, inWindow(sbg)), 800);
  router()->back();
  waitForRoutesAtRest();

  // With both sheets closed the two chosen rows are checked on one picture: it waits for the music
  // row and the voice row is measured below.
  const QImage rows = screenshot(QStringLiteral("t2v_08_rows"), [&](const QImage& s) {
    return inked(s, inWindow(page->bgmRow())) > 100;
  });
  EXPECT_GT(inked(rows, inWindow(page->speakerRow())), 100) << "the chosen voice is shown";

  click(page->createBar()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoCut"); }, 15000));
  ASSERT_EQ(backend.requestCount("/tweetText2Video/textCutting"), 1u);
  EXPECT_EQ(editorVisit().visits, 1);
  // Both sides are pointers, so this asks for the very same object: what the editor changes in it
  // is also changed for the form.
  EXPECT_EQ(editorVisit().args.value("postData").value<AVTCPostDataPtr>(), page->logic()->state.postData);
  const CutSegmentsPtr cut = editorVisit().args.value("segments").value<CutSegmentsPtr>();
  ASSERT_TRUE(cut);
  // By now the form holds the AI answer, which is a single sentence. Its comma doesn't cut it, so
  // one piece comes back.
  ASSERT_EQ(cut->text.size(), 1);
  EXPECT_EQ(cut->text[0].text, QStringLiteral("春天来了，花开满城。"));
  QLabel* piece = findWidget<QLabel>(router()->top().widget);
  ASSERT_TRUE(piece);
  const QImage editor = screenshot(QStringLiteral("t2v_09_editor"), [&](const QImage& s) {
    return inked(s, inWindow(piece)) > 50;
  });
  EXPECT_GT(inked(editor, inWindow(piece)), 50) << "the stand-in shows the cut";
}

// An AI writing answer of five paragraphs shows them all in the grown text field; the
// caption sheet's full-size preview, opened and closed, leaves both captions where they were.
TEST_F(TextToVideoE2e, AParagraphedAnswerAndTheCaptionPreviewKeepWhatWasSet) {
  prefs().setBool(kAiPrivacyAgreedKey, true);
  prefs().setText("AI_VIDEO_TEMPLATE", QStringLiteral("{\"text2video\":\"%1\"}").arg(QDate::currentDate().toString("yyyy-MM-dd")));
  // Five paragraphs are joined by four line breaks, each short enough for one line of the field;
  // the count of five lines below rests on that.
  const QString answer = QStringLiteral(
      "第一段：春天来了，河边的柳树发了芽。\n第二段：花开满城，街上飘着香气。\n第三段：风吹过河面，船慢慢地走。\n"
      "第四段：孩子们在草地上放风筝。\n第五段：傍晚的灯一盏一盏亮了。");
  // Takes the place of the factory set in installPages, so it has to come after it. The text is
  // captured by value in both lambdas, because the click runs long after the factory has returned.
  setPromptSwitchPageFactory([answer](const QList<ModuleInfo>&) -> QWidget* {
    auto* take = new QPushButton(QStringLiteral("用这段文案"));
    take->setObjectName(QStringLiteral("take_prompt"));
    take->setMinimumHeight(120);
    QObject::connect(take, &QPushButton::clicked, take, [take, answer] {
      MiSheet::close(take, QVariantMap{{QStringLiteral("ai_prompt"), answer}});
    });
    return take;
  });
  startStudio();
  AVTCPage* page = openFromCreateHome();
  ASSERT_TRUE(page);
  click(page->findChild<QWidget*>("avtc_ai_writing"));
  QWidget* prompt = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : window->findChildren<QWidget*>("prompt_sheet"))
      if (w->isVisible()) prompt = w;
    return prompt != nullptr;
  }));
  waitForRoutesAtRest();
  click(buttonNamed(prompt, QStringLiteral("take_prompt")));
  // The comparison includes the line breaks, so an answer flattened into one paragraph would never
  // match.
  ASSERT_TRUE(waitUntil([&] { return page->textField()->toPlainText() == answer; }));
  waitForRoutesAtRest();
  bringIntoView(page->textBox());
  EXPECT_EQ(page->textFieldLines(), 5);
  // A scroll bar's maximum of 0 means that the document fits its viewport, so the field has grown
  // with the text and hides no line.
  EXPECT_EQ(page->textField()->verticalScrollBar()->maximum(), 0) << "every paragraph in view";
  const QImage text = screenshot(QStringLiteral("t2v_10_paragraphs"), [&](const QImage& s) {
    return inked(s, inWindow(page->textField())) > 300;
  });
  EXPECT_GT(inked(text, inWindow(page->textField())), 300);

  bringIntoView(page->captionRow());
  click(page->captionRow());
  SheetSS* ss = nullptr;
  // The null checks come first because the sheet and its boxes appear later than the tap.
  // Positions mean something once both boxes are placed, and the same test is used again after the
  // preview closes.
  auto placed = [&] {
    return ss && ss->captionBox(SheetSS::kTitleTab) && ss->captionBox(SheetSS::kTitleTab)->isPlaced() &&
           ss->captionBox(SheetSS::kSubtitleTab)->isPlaced();
  };
  ASSERT_TRUE(waitUntil([&] { return (ss = findWidget<SheetSS>(window.get())) && ss->isVisible() && placed(); }));
  waitForRoutesAtRest();
  // Taken before the preview opens, as the reference for the comparison after it closes.
  const QPointF title = ss->positionOf(SheetSS::kTitleTab), subtitle = ss->positionOf(SheetSS::kSubtitleTab);
  const QImage before = screenshot(QStringLiteral("t2v_11_captions_before"), [&](const QImage& s) {
    return inked(s, inWindow(ss->captionBox(SheetSS::kSubtitleTab))) > 30;
  });
  EXPECT_GT(inked(before, inWindow(ss->captionBox(SheetSS::kSubtitleTab))), 30) << "the subtitle is drawn";
  click(buttonNamed(ss, QStringLiteral("ss_preview_button")));
  QWidget* view = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (view = window->findChild<QWidget*>(QStringLiteral("font_style_view"))) && view->isVisible(); }));
  waitForRoutesAtRest();
  // Searched for inside the full-size view and not in the whole window, so that it is the view's
  // own frame that gets measured.
  QWidget* big = view->findChild<QWidget*>(QStringLiteral("ss_preview"));
  ASSERT_TRUE(big);
  const QImage full = screenshot(QStringLiteral("t2v_12_caption_preview"), [&](const QImage& s) {
    return colourCount(s, inWindow(big)) > 20;
  });
  EXPECT_GT(colourCount(full, inWindow(big)), 20);
  // One step back closes the full-size view and leaves the caption sheet open; ss is still used
  // below.
  router()->back();
  waitForRoutesAtRest();
  // The boxes may be placed anew after the preview, so positions are not read until both report
  // it.
  ASSERT_TRUE(waitUntil(placed));
  EXPECT_EQ(ss->positionOf(SheetSS::kTitleTab), title);
  EXPECT_EQ(ss->positionOf(SheetSS::kSubtitleTab), subtitle);
  // Unchanged numbers are not enough: a box must also lie wholly within the frame, or part of the
  // caption would be cut off.
  for (const QString& key : {SheetSS::kTitleTab, SheetSS::kSubtitleTab})
    EXPECT_TRUE(ss->preview()->rect().contains(ss->captionBox(key)->geometry())) << key.toStdString() << " inside the frame";
  const QImage after = screenshot(QStringLiteral("t2v_13_captions_after"), [&](const QImage& s) {
    return inked(s, inWindow(ss->captionBox(SheetSS::kSubtitleTab))) > 30;
  });
  EXPECT_GT(inked(after, inWindow(ss->captionBox(SheetSS::kSubtitleTab))), 30) << "the subtitle is still drawn";
  EXPECT_GT(inked(after, inWindow(ss->captionBox(SheetSS::kTitleTab))), 30) << "and the title";
  click(buttonNamed(ss, QStringLiteral("sheet_confirm")));
  waitForRoutesAtRest();
  // The confirm button writes the title's style into the form's data as JSON text. With y at 0.3
  // the text looked for is "y":0.3, so the position has survived the preview as far as the saved
  // data.
  EXPECT_TRUE(page->logic()->state.postData->title_params.contains(QStringLiteral("\"y\":%1").arg(title.y())))
      << page->logic()->state.postData->title_params.toStdString();
}

}  // namespace
}  // namespace storyboard_e2e
