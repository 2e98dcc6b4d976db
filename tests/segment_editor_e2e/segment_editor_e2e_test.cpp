// The segment editor as a user reaches it, on a real X display against the local back end:
// from the create tab a text holding a flagged word is written, a voice and a music chosen
// and create pressed; the editor reports the word, the replace dialog fixes it everywhere,
// and next cuts again, submits and opens the new work's detail page. Each step is checked on
// the screen's own picture, kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/storyboard/ai_video_cut_logic.h"
#include "app/features/storyboard/ai_video_cut_page.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/shell/theme.h"
#include "app/widgets/dialogs/replace_check_dialog.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/option_row.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/studio_harness.h"

namespace segment_editor_e2e {
namespace {

using namespace studio_e2e;


// Pixels of about #FF5E3E (the flagged red and the check dialog's accent).
int redPixels(const QImage& img, const QRect& area) {
  int n = 0;
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 50 && c.green() < 140 && c.blue() < 110) ++n;
    }
  return n;
}

// Pixels of about #1973F9 (the result dialog's count).
int bluePixels(const QImage& img, const QRect& area) {
  int n = 0;
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.blue() > 200 && c.red() < 90 && c.green() > 80 && c.green() < 160) ++n;
    }
  return n;
}

QWidget* openContent(const QString& group) {
  for (const Overlay& o : overlayHost()->openOverlays())
    if (o.group() == group) return o.content();
  return nullptr;
}

class SegmentEditorE2e : public StudioHarness {
 protected:
  void installPages() override {
    installAVTCPage();
    installAiVideoCutPage();
    installVideoDetailPage();
  }
  // The studio with the privacy agreed and the day's examples seen, the form opened from its
  // create card and `text` typed into it.
  AVTCPage* openFormWithText(const QString& text) {
    prefs().setBool(kAiPrivacyAgreedKey, true);
    prefs().setText("AI_VIDEO_TEMPLATE", QStringLiteral("{\"text2video\":\"%1\"}").arg(QDate::currentDate().toString("yyyy-MM-dd")));
    startStudio();
    AVTCPage* form = openFromCreateHome();
    if (!form) return nullptr;
    click(form->textField());
    type(text);
    return waitUntil([&] { return form->logic()->state.postData->text.contains(text); }) ? form : nullptr;
  }
  AVTCPage* openFromCreateHome() {
    if (!clickCreateCard(QStringLiteral("text2video"))) return nullptr;
    AVTCPage* page = nullptr;
    waitUntil([&] {
      page = topPage<AVTCPage>();
      return page && !page->logic()->state.speakers.isEmpty() && !page->logic()->state.bgms.isEmpty();
    });
    return page;
  }
  template <class Sheet>
  void chooseIn(OptionRow* row, const QString& name) {
    bringIntoView(row);
    click(row);
    Sheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = findWidget<Sheet>(window.get())) && sheet->isVisible(); }));
    waitForRoutesAtRest();
    for (ThemedText* t : findWidgets<ThemedText>(sheet))
      if (t->text() == name) click(t);
    waitUntil([&] { return sheet->current() && sheet->previewId().size() > 0; });
    for (QAbstractButton* b : sheet->template findChildren<QAbstractButton*>())
      if (b->objectName() == QLatin1String("sheet_confirm") && b->isVisible()) click(b);
    waitForRoutesAtRest();
  }
  void clickNamed(QWidget* in, const QString& name) {
    QWidget* w = in ? in->findChild<QWidget*>(name) : nullptr;
    ASSERT_TRUE(w) << name.toStdString();
    click(w);
  }
  FakeAudioPlugin audio;
};

TEST_F(SegmentEditorE2e, FlaggedWordReplacedThenSubmittedToTheDetailPage) {
  AVTCPage* form = openFormWithText(QStringLiteral("这是最好的一天。我们去看最好的花。"));
  ASSERT_TRUE(form);
  chooseIn<SheetSelectSpeakerList>(form->speakerRow(), QStringLiteral("云希"));
  ASSERT_TRUE(waitUntil([&] { return form->logic()->state.postData->commentator_id == QLatin1String("c2"); }));
  chooseIn<SheetSelectBgmList>(form->bgmRow(), QStringLiteral("安静"));
  ASSERT_TRUE(waitUntil([&] { return form->logic()->state.postData->bgm_id == QLatin1String("b2"); }));
  click(form->createBar()->findChild<QPushButton*>());

  AiVideoCutPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = topPage<AiVideoCutPage>()) != nullptr; }, 15000));
  // The check dialog 300 ms after the editor is ready: two places.
  QWidget* check = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (check = openContent(QStringLiteral("replace_check"))) != nullptr; }));
  EXPECT_EQ(replaceCheckCount(), 2);
  QWidget* line = check->findChild<QWidget*>(QStringLiteral("replace_check_line"));
  ASSERT_TRUE(line);
  const QImage dialog = screenshot(QStringLiteral("cut_01_check_dialog"),
                                   [&](const QImage& s) { return redPixels(s, inWindow(line)) > 30; });
  EXPECT_GT(redPixels(dialog, inWindow(line)), 30) << "the count and 需要修改 in the accent";
  clickNamed(check, QStringLiteral("replace_check_confirm"));
  ASSERT_TRUE(waitUntil([&] { return overlayHost()->shownCount() == 0; })) << "the dialog has faded out";

  CutTextBox* box = page->segmentBox(0);
  ASSERT_TRUE(box);
  const QImage marked = screenshot(QStringLiteral("cut_02_marked"), [&](const QImage& s) { return redPixels(s, inWindow(box)) > 30; });
  EXPECT_GT(redPixels(marked, inWindow(box)), 30) << "the flagged word is red";

  // Replace it everywhere.
  clickNamed(page, QStringLiteral("cut_replace"));
  QWidget* replace = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (replace = openContent(QStringLiteral("text_replace"))) != nullptr; }));
  auto* src = replace->findChild<QLineEdit*>(QStringLiteral("text_replace_src"));
  auto* dst = replace->findChild<QLineEdit*>(QStringLiteral("text_replace_dst"));
  ASSERT_TRUE(src && dst);
  waitForRoutesAtRest();
  click(src);
  type(QStringLiteral("最好"));
  click(dst);
  type(QStringLiteral("很美"));
  ASSERT_TRUE(waitUntil([&] { return src->text() == QStringLiteral("最好") && dst->text() == QStringLiteral("很美"); }));
  const QImage typed = screenshot(QStringLiteral("cut_03_replace_dialog"), [&](const QImage& s) { return inked(s, inWindow(dst)) > 40; });
  EXPECT_GT(inked(typed, inWindow(src)), 40) << "the search text is drawn";
  clickNamed(replace, QStringLiteral("text_replace_confirm"));
  QWidget* result = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (result = openContent(QStringLiteral("text_replace_result"))) != nullptr; }));
  QWidget* resultLine = result->findChild<QWidget*>(QStringLiteral("replace_result_line"));
  ASSERT_TRUE(resultLine);
  const QImage done = screenshot(QStringLiteral("cut_04_replace_result"),
                                 [&](const QImage& s) { return bluePixels(s, inWindow(resultLine)) > 10; });
  EXPECT_GT(bluePixels(done, inWindow(resultLine)), 10) << "the count in blue";
  clickNamed(result, QStringLiteral("replace_result_confirm"));
  ASSERT_TRUE(waitUntil([&] { return overlayHost()->shownCount() == 0; }));
  EXPECT_EQ(page->logic()->state.segments->text[0].text, QStringLiteral("这是很美的一天。我们去看很美的花。"));
  const QImage clean = screenshot(QStringLiteral("cut_05_fixed"), [&](const QImage& s) {
    return redPixels(s, inWindow(box)) == 0 && inked(s, inWindow(box)) > 100;
  });
  EXPECT_EQ(redPixels(clean, inWindow(box)), 0) << "no mark left";

  // Edited in place: the field over the text, the counter following.
  click(box);
  ASSERT_TRUE(waitUntil([&] { return box->editing() && box->field() && box->field()->hasFocus(); }));
  type(QStringLiteral("真好"));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.segments->text[0].text.endsWith(QStringLiteral("真好")); }));
  EXPECT_EQ(page->segmentCounter(0)->text(), "19/150");
  const QImage editing = screenshot(QStringLiteral("cut_06_editing"), [&](const QImage& s) {
    return inked(s, inWindow(box->field())) > 100 && inked(s, inWindow(page->segmentCounter(0))) > 10;
  });
  EXPECT_GT(inked(editing, inWindow(box->field())), 100) << "the field shows the text";
  QTest::keyClick(box->field(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !box->editing(); })) << "Enter is done";
  EXPECT_FALSE(page->logic()->state.segments->text[0].text.contains(QLatin1Char('\n')));

  // Next: the re-cut flags nothing, the work is submitted and its detail page opens.
  clickNamed(page, QStringLiteral("cut_next"));
  AiVideoDetailPage* detail = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (detail = topPage<AiVideoDetailPage>()) != nullptr; }, 15000));
  EXPECT_EQ(backend.requestCount("/tweetText2Video/textCutting"), 2u);
  EXPECT_EQ(backend.requestCount("/tweetText2Video/submitText2Video"), 1u);
  EXPECT_EQ(detail->logic()->state.work.status.isEmpty(), false);
  EXPECT_EQ(router()->stackNames().first(), QStringLiteral("/nav"));
  EXPECT_FALSE(router()->stackNames().contains(QStringLiteral("/aiVideoCut")));
  EXPECT_FALSE(router()->stackNames().contains(QStringLiteral("/aiVideoTextCreate")));
  const QImage shown = screenshot(QStringLiteral("cut_07_detail"), [&](const QImage& s) { return inked(s, inWindow(detail)) > 500; });
  EXPECT_GT(inked(shown, inWindow(detail)), 500);
}

// The theme changes while the editor is open (as the settings' dark mode or the system's does):
// the page, the bar behind its buttons and the cards take the new theme, light to dark and back.
TEST_F(SegmentEditorE2e, TheOpenEditorTakesAThemeSwitchedUnderIt) {
  saveThemeSetting(QStringLiteral("light"));
  AVTCPage* form = openFormWithText(QStringLiteral("春天来了。花开了。"));
  ASSERT_TRUE(form);
  click(form->createBar()->findChild<QPushButton*>());
  AiVideoCutPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = topPage<AiVideoCutPage>()) != nullptr && page->segmentBox(0); }, 15000));
  QWidget* bar = page->findChild<QWidget*>(QStringLiteral("cut_bar"));
  ASSERT_TRUE(bar);
  const QPoint inBar = inWindow(bar).topLeft() + QPoint(4, bar->height() / 2);
  for (const bool dark : {false, true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    saveThemeSetting(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    applyThemeMode();
    const QColor want = dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white);
    const QImage shown = screenshot(dark ? QStringLiteral("cut_08_switched_dark") : QStringLiteral("cut_09_switched_light"),
                                    [&](const QImage& s) { return s.pixelColor(inBar) == want; });
    EXPECT_EQ(shown.pixelColor(inBar).name().toStdString(), want.name().toStdString()) << "the bar behind the buttons";
  }
}

}  // namespace
}  // namespace segment_editor_e2e
