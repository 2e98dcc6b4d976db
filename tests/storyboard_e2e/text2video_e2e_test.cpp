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

constexpr int kT2vCreateTab = 1;

// The segment editor's stand-in: its arguments kept, the cut's pieces listed.
struct EditorVisit {
  RouteArgs args;
  int visits = 0;
};
EditorVisit& editorVisit() {
  static EditorVisit v;
  return v;
}

class TextToVideoE2e : public StudioHarness {
 protected:
  void installPages() override {
    installAVTCPage();
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
    editorVisit() = {};
    setRoutePage(QStringLiteral("/aiVideoCut"), [](const RouteArgs& a) -> Page* {
      editorVisit().args = a;
      ++editorVisit().visits;
      auto* page = new Page(a);
      page->setAutoFillBackground(true);
      auto* col = new QVBoxLayout(page);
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
    setPromptSwitchPageFactory([](const QList<ModuleInfo>& modules) -> QWidget* {
      auto* take = new QPushButton(QStringLiteral("用这段文案（%1 个工具）").arg(modules.size()));
      take->setObjectName(QStringLiteral("take_prompt"));
      take->setMinimumHeight(120);
      QObject::connect(take, &QPushButton::clicked, take, [take] {
        MiSheet::close(take, QVariantMap{{QStringLiteral("ai_prompt"), QStringLiteral("春天来了，花开满城。")}});
      });
      return take;
    });
  }
  void TearDown() override {
    setPromptSwitchPageFactory({});
    setAssetsDirForTests(QString());
    StudioHarness::TearDown();
  }
  QAbstractButton* buttonNamed(QWidget* in, const QString& name) {
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
      if (b->objectName() == name && b->isVisible()) return b;
    return nullptr;
  }
  AVTCPage* openFromCreateHome() {
    CreateHomePage* home = openCreateHome(kT2vCreateTab);
    if (!home) return nullptr;
    DisplayCard* card = nullptr;
    for (DisplayCard* c : home->cards())
      if (c->item().type == QLatin1String("text2video")) card = c;
    if (!card) return nullptr;
    // The card is in the last row: the home's list scrolls by its own offset.
    waitUntil([&] {
      home->list()->jumpTo(home->list()->maxScrollOffset());
      return !card->visibleRegion().isEmpty();
    });
    screenshot(QStringLiteral("t2v_00_create_tab"));
    click(card);
    AVTCPage* page = nullptr;
    waitUntil([&] {
      page = topPage<AVTCPage>();
      return page && !page->logic()->state.speakers.isEmpty() && !page->logic()->state.styles.isEmpty();
    });
    return page;
  }
  // Picks the row reading `name` in a selection sheet and confirms.
  template <class Sheet>
  Sheet* chooseIn(OptionRow* row, const QString& name, const QString& shot) {
    click(row);
    Sheet* sheet = nullptr;
    if (!waitUntil([&] { return (sheet = findWidget<Sheet>(window.get())) && sheet->isVisible(); })) return nullptr;
    const QImage s = screenshot(shot, [&](const QImage& img) { return inked(img, inWindow(sheet)) > 1500; });
    EXPECT_GT(inked(s, inWindow(sheet)), 1500) << shot.toStdString();
    for (ThemedText* t : findWidgets<ThemedText>(sheet))
      if (t->text() == name) click(t);
    waitUntil([&] { return sheet->current() && sheet->previewId().size() > 0; });
    click(buttonNamed(sheet, QStringLiteral("sheet_confirm")));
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
  const QImage form = screenshot(QStringLiteral("t2v_01_form"), [&](const QImage& s) {
    return colourCount(s, inWindow(page->findChild<QWidget*>("avtc_banner_picture"))) > 20;
  });
  EXPECT_GT(colourCount(form, inWindow(page->findChild<QWidget*>("avtc_banner_picture"))), 20) << "the banner is drawn";
  EXPECT_GT(inked(form, inWindow(page->findChild<QWidget*>("avtc_style"))), 500) << "the style grid is drawn";

  click(page->textField());
  type(QStringLiteral("第一句话讲开头。第二句话讲结尾。"));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.postData->text == QStringLiteral("第一句话讲开头。第二句话讲结尾。"); }));
  const QImage typed = screenshot(QStringLiteral("t2v_02_typed"), [&](const QImage& s) {
    return inked(s, inWindow(page->textField())) > 300 && page->textCounter()->text() == QStringLiteral("16/2000");
  });
  EXPECT_EQ(page->textCounter()->text(), "16/2000");
  EXPECT_GT(inked(typed, inWindow(page->textCounter())), 20) << "the counter is drawn";

  // AI writing: the sheet over the form, its text taken.
  click(page->findChild<QWidget*>("avtc_ai_writing"));
  QWidget* prompt = nullptr;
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
  ASSERT_TRUE(waitUntil([&] { return page->textField()->toPlainText() == QStringLiteral("春天来了，花开满城。"); }));
  waitForRoutesAtRest();

  bringIntoView(page->bgmRow());
  chooseIn<SheetSelectSpeakerList>(page->speakerRow(), QStringLiteral("云希"), QStringLiteral("t2v_04_voice_sheet"));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.postData->commentator_id == QLatin1String("c2"); }));
  chooseIn<SheetSelectBgmList>(page->bgmRow(), QStringLiteral("安静"), QStringLiteral("t2v_05_music_sheet"));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.postData->bgm_id == QLatin1String("b2"); }));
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
  router()->back();
  waitForRoutesAtRest();
  // The last row, above the create bar: the form scrolled to its end.
  page->form()->verticalScrollBar()->setValue(page->form()->verticalScrollBar()->maximum());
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

  const QImage rows = screenshot(QStringLiteral("t2v_08_rows"), [&](const QImage& s) {
    return inked(s, inWindow(page->bgmRow())) > 100;
  });
  EXPECT_GT(inked(rows, inWindow(page->speakerRow())), 100) << "the chosen voice is shown";

  click(page->createBar()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoCut"); }, 15000));
  ASSERT_EQ(backend.requestCount("/tweetText2Video/textCutting"), 1u);
  EXPECT_EQ(editorVisit().visits, 1);
  EXPECT_EQ(editorVisit().args.value("postData").value<AVTCPostDataPtr>(), page->logic()->state.postData);
  const CutSegmentsPtr cut = editorVisit().args.value("segments").value<CutSegmentsPtr>();
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->text.size(), 1);
  EXPECT_EQ(cut->text[0].text, QStringLiteral("春天来了，花开满城。"));
  QLabel* piece = findWidget<QLabel>(router()->top().widget);
  ASSERT_TRUE(piece);
  const QImage editor = screenshot(QStringLiteral("t2v_09_editor"), [&](const QImage& s) {
    return inked(s, inWindow(piece)) > 50;
  });
  EXPECT_GT(inked(editor, inWindow(piece)), 50) << "the stand-in shows the cut";
}

}  // namespace
}  // namespace storyboard_e2e
