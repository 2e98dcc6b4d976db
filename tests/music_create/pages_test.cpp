// The tabs as the user meets them: typing into the fields under QTest input, the chips, the
// custom-style sheet, the create button, and pictures of both tabs in both themes.

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include "app/core/event_bus.h"
#include "app/core/registry.h"
#include "app/features/music/music_create_page.h"
#include "app/features/music/music_form_parts.h"
#include "app/features/music/music_lyrics_logic.h"
#include "app/features/music/music_lyrics_tab.h"
#include "app/features/music/music_prompt_logic.h"
#include "app/features/music/music_prompt_tab.h"
#include "app/features/music/music_text_input_sheet.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/shell/theme.h"
#include "app/state/events.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/tab_page_view.h"
#include "tests/music_create/music_fixture.h"
#include "tests/support/contrast.h"

namespace {

class MusicPagesTest : public MusicFixture {
 protected:
  AiMusicCreatePage* openTab(int tab, const QVariant& renew = QVariant()) {
    AiMusicCreatePage* page =
        openPage(musicArgs(musicModule(tab == kMusicLyricsTab ? "music_lyrics" : "music_inspiration"), renew));
    settle(450);
    return page;
  }
  void waitCatalogue(AiMusicCreatePage* page) {
    ASSERT_TRUE(settleUntil([&] { return page->lyricsTab()->logic()->state.categoryTabController != nullptr; }));
    settle(50);
  }
};

}  // namespace

TEST_F(MusicPagesTest, PicturesOfBothTabsInBothThemes) {
  AiMusicCreatePage* page = openTab(kMusicLyricsTab);
  ASSERT_TRUE(page);
  waitCatalogue(page);
  auto* lyrics = page->lyricsTab();
  lyrics->logic()->setTitleText("夏日海风");
  lyrics->logic()->setLyricsText("海风吹过窗台\\n阳光洒满街道");
  lyrics->logic()->addStyle(lyrics->logic()->shownStyles().at(1));
  lyrics->logic()->addCustomStyles("自定义一", {});
  settle(100);
  for (bool dark : {false, true}) {
    setDarkTheme(dark);
    appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
    settle(50);
    grabTo(window.get(), QStringLiteral("lyrics-%1.png").arg(dark ? "dark" : "light"));
  }
  setDarkTheme(false);
  page->tabSwitch()->switchTo(kMusicPromptTab);
  settle(500);
  ASSERT_TRUE(settleUntil([&] { return !page->promptTab()->logic()->state.promptExamples.isEmpty(); }));
  page->promptTab()->logic()->setTitleText("星空");
  settle(50);
  for (bool dark : {false, true}) {
    setDarkTheme(dark);
    appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
    settle(50);
    grabTo(window.get(), QStringLiteral("prompt-%1.png").arg(dark ? "dark" : "light"));
  }
}

namespace {

void paste(QWidget* w, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  w->setFocus();
  QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace

TEST_F(MusicPagesTest, TheFieldsTypingRules) {
  AiMusicCreatePage* page = openTab(kMusicLyricsTab, QVariant(QVariantMap{{"title", "一二三四五六七八九十甲乙"}}));
  ASSERT_TRUE(page);
  window->activateWindow();
  AiMusicCreateLyricsTab* tab = page->lyricsTab();
  QLineEdit* title = tab->titleField()->edit();
  // A longer renew title goes in whole and is cut at the next edit.
  EXPECT_EQ(title->text().size(), 12);
  EXPECT_EQ(tab->titleField()->counter()->text(), "12/10");
  title->setFocus();
  title->end(false);
  QTest::keyClick(title, Qt::Key_Backspace);
  EXPECT_EQ(title->text(), "一二三四五六七八九十");
  EXPECT_EQ(tab->logic()->state.params.title, "一二三四五六七八九十");
  // At the limit an eleventh character is refused.
  QTest::keyClick(title, 'a');
  EXPECT_EQ(title->text(), "一二三四五六七八九十");
  EXPECT_EQ(tab->titleField()->counter()->text(), "10/10");
  title->clear();
  QTest::keyClicks(title, "abcdefghijk");
  EXPECT_EQ(title->text(), "abcdefghij");
  // Pasted line breaks go.
  title->clear();
  paste(title, "ab\ncd");
  EXPECT_EQ(title->text(), "abcd");
  EXPECT_EQ(tab->logic()->state.params.title, "abcd");
  // Enter is done: the field gives up the focus.
  QTest::keyClick(title, Qt::Key_Return);
  EXPECT_FALSE(title->hasFocus());

  // The lyrics keep their breaks and stop at 1000.
  QPlainTextEdit* lyrics = tab->lyricsField()->edit();
  lyrics->setFocus();
  QTest::keyClicks(lyrics, "ab");
  QTest::keyClick(lyrics, Qt::Key_Return);
  QTest::keyClicks(lyrics, "cd");
  EXPECT_EQ(tab->logic()->state.params.lyrics, "ab\ncd");
  EXPECT_TRUE(lyrics->hasFocus());
  tab->logic()->setLyricsText(QString(998, QChar('x')));
  lyrics->moveCursor(QTextCursor::End);
  QTest::keyClicks(lyrics, "yzw");
  EXPECT_EQ(tab->logic()->state.params.lyrics.size(), 1000);
  EXPECT_EQ(tab->lyricsField()->counter()->text(), "1000/1000");
  // A tap that no control takes clears the focus.
  QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(tab->width() - 5, tab->height() / 2));
  EXPECT_FALSE(lyrics->hasFocus());

  // The prompt drops breaks and cuts the 201st character; Enter is done.
  page->tabSwitch()->switchTo(kMusicPromptTab);
  settle(500);
  AiMusicCreatePromptTab* prompt = page->promptTab();
  QPlainTextEdit* box = prompt->promptField()->edit();
  prompt->logic()->setPromptText(QString(199, QChar('p')));
  box->setFocus();
  box->moveCursor(QTextCursor::End);
  paste(box, "a\nbc");
  EXPECT_EQ(prompt->logic()->state.params.inspiration, QString(199, QChar('p')) + "a");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_FALSE(box->hasFocus());
  EXPECT_FALSE(prompt->logic()->state.params.inspiration.contains('\n'));
}

TEST_F(MusicPagesTest, ReadyPromptsTheClearButtonAndTheDisabledCreateButton) {
  AiMusicCreatePage* page = openTab(kMusicPromptTab);
  ASSERT_TRUE(page);
  AiMusicCreatePromptTab* tab = page->promptTab();
  ASSERT_TRUE(settleUntil([&] { return tab->pills().size() == 3; }));
  tab->logic()->setTitleText("星空");
  tab->logic()->setPromptText("我自己写的");
  settle(20);
  QTest::mouseClick(tab->pills().at(1), Qt::LeftButton);
  EXPECT_EQ(tab->logic()->state.params.inspiration, "我自己写的") << "the prompt follows 10 ms after the tap";
  clock->advance(kMusicReadyPromptDelayMs);
  QCoreApplication::processEvents();
  EXPECT_EQ(tab->logic()->state.params.inspiration, "雨夜里思念远方的人，钢琴和弦乐，节奏舒缓");
  EXPECT_EQ(tab->promptField()->edit()->toPlainText(), "雨夜里思念远方的人，钢琴和弦乐，节奏舒缓");
  EXPECT_EQ(tab->logic()->state.params.title, "星空");
  EXPECT_TRUE(tab->logic()->state.submitEnabled.get());

  // The clear button empties the prompt; the create button dims to 60 % and ignores clicks.
  QTest::mouseClick(tab->promptField()->clearButton(), Qt::LeftButton);
  EXPECT_EQ(tab->logic()->state.params.inspiration, "");
  EXPECT_FALSE(tab->logic()->state.submitEnabled.get());
  settle(50);
  CreateButton* create = tab->createButton();
  auto* push = create->findChild<QPushButton*>();
  ASSERT_TRUE(push);
  const QImage shot = create->grab().toImage();
  const QPoint probe = push->geometry().topLeft() + QPoint(12, push->height() / 2);
  const QColor c = shot.pixelColor(probe * shot.devicePixelRatio());
  // #1973F9 at 60 % over white.
  EXPECT_NEAR(c.red(), 117, 12);
  EXPECT_NEAR(c.green(), 171, 12);
  EXPECT_NEAR(c.blue(), 251, 6);
  QTest::mouseClick(push, Qt::LeftButton);
  settle(50);
  EXPECT_EQ(backend.requestCount("/music/submit"), 0u);
}

TEST_F(MusicPagesTest, TheCustomStyleSheet) {
  AiMusicCreatePage* page = openTab(kMusicLyricsTab);
  ASSERT_TRUE(page);
  waitCatalogue(page);
  AiMusicCreateLyricsTab* tab = page->lyricsTab();
  ASSERT_TRUE(tab->customStyleButton());
  QTest::mouseClick(tab->customStyleButton(), Qt::LeftButton);
  settle(500);
  MusicTextInputSheet* sheet = findWidget<MusicTextInputSheet>(window.get());
  ASSERT_TRUE(sheet);
  CreateButton* confirm = sheet->confirmButton();
  EXPECT_FALSE(confirm->isTapEnabled());
  QLineEdit* edit = sheet->edit();
  edit->setFocus();
  QTest::keyClick(edit, 'a');
  EXPECT_TRUE(confirm->isTapEnabled());
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_FALSE(confirm->isTapEnabled());
  QTest::keyClicks(edit, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(edit->text().size(), 25);
  EXPECT_EQ(sheet->counter()->text(), "25/25");
  // Losing the focus keeps the sheet open.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(edit->hasFocus());
  settle(300);
  ASSERT_EQ(findWidget<MusicTextInputSheet>(window.get()), sheet);
  edit->clear();
  edit->setFocus();
  QTest::keyClicks(edit, "a,b");
  sheet->confirm();
  settle(500);
  EXPECT_EQ(tab->logic()->joinStyles(), "a,b");
  EXPECT_EQ(tab->chosenChips().size(), 2);
  EXPECT_FALSE(findWidget<MusicTextInputSheet>(window.get())) << "the handler closed the sheet";
  // A category chip of a chosen name is highlighted; tapping it removes that entry.
  tab->logic()->addCustomStyles("流行", {});
  settle(50);
  ASSERT_FALSE(tab->styleChips().isEmpty());
  EXPECT_TRUE(tab->styleChips().at(0)->isHighlighted());
  QTest::mouseClick(tab->styleChips().at(0), Qt::LeftButton);
  settle(50);
  EXPECT_EQ(tab->logic()->joinStyles(), "a,b");
  EXPECT_FALSE(tab->styleChips().at(0)->isHighlighted());
}

// The strip behind the create button is the page's own colour in both themes, also after the
// theme switched with the page open (a black strip on the grey page in the dark theme before).
TEST_F(MusicPagesTest, TheCreateBarTakesThePagesColour) {
  for (const bool startDark : {false, true}) {
    SCOPED_TRACE(startDark ? "opened dark" : "opened light");
    applyThemeMode(themeModeName(startDark));
    AiMusicCreatePage* page = openTab(kMusicLyricsTab);
    ASSERT_TRUE(page);
    for (const bool dark : {startDark, !startDark}) {
      applyThemeMode(themeModeName(dark));
      settle(50);
      CreateButton* bar = page->lyricsTab()->createButton();
      const QImage img = window->grab().toImage();
      // The bar's left end, clear of the button in its middle.
      const QPoint at = bar->mapTo(window.get(), QPoint(2, bar->height() / 2));
      EXPECT_EQ(img.pixelColor(at).name().toStdString(), pickThemeColor(kMusicPageColour).name().toStdString())
          << "in the " << themeModeName(dark).toStdString() << " theme";
    }
    router->back();
    settle(50);
  }
  applyThemeMode(QStringLiteral("light"));
}

// An unchosen chip's outline stands out (3:1) from the page in both themes, after a switch too.
TEST_F(MusicPagesTest, UnchosenChipsOutlinesStandOutFromThePage) {
  for (const bool dark : {false, true, false}) {
    applyThemeMode(themeModeName(dark));
    QWidget page;
    page.resize(300, 120);
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, pickThemeColor(kMusicPageColour));
    page.setPalette(palette);
    // Nameless, so that only the outline is drawn.
    auto* choice = new MusicChoiceChip(QString(), MusicChoiceChip::Look{}, &page);
    choice->setGeometry(10, 10, 120, 60);
    auto* style = new MusicStyleChip(QString(), MusicStyleChip::Mark::none, &page);
    style->setGeometry(150, 10, 120, 60);
    const QImage img = page.grab().toImage();
    for (QWidget* chip : {static_cast<QWidget*>(choice), static_cast<QWidget*>(style)})
      EXPECT_GE(strongestContrast(img, chip->geometry(), pickThemeColor(kMusicPageColour)), 3.0)
          << chip->metaObject()->className() << " in the " << themeModeName(dark).toStdString() << " theme";
  }
}

// The "+ 自定义" chip (and a chosen one) shows its whole name at 1200 x 800 and 1920 x 1080,
// opened at either size and with the window resized under it.
TEST_F(MusicPagesTest, TheStyleChipsShowTheirWholeNamesAtBothWindowSizes) {
  const auto resizeTo = [this](QSize size) {
    window->resize(size);
    Units::setScale(Units::scaleFor(size.width(), size.height()));
    settle(50);
  };
  const QSize small(1200, 800), large(1920, 1080);
  for (const QSize opened : {small, large}) {
    SCOPED_TRACE(QStringLiteral("opened at %1x%2").arg(opened.width()).arg(opened.height()).toStdString());
    resizeTo(opened);
    AiMusicCreatePage* page = openTab(kMusicLyricsTab);
    ASSERT_TRUE(page);
    waitCatalogue(page);
    AiMusicCreateLyricsTab* tab = page->lyricsTab();
    tab->logic()->addStyle(tab->logic()->shownStyles().at(1));
    settle(50);
    for (const QSize now : {opened, opened == small ? large : small, opened}) {
      resizeTo(now);
      QList<MusicStyleChip*> chips = tab->chosenChips();
      chips.append(tab->customStyleButton());
      for (MusicStyleChip* chip : chips)
        EXPECT_EQ(chip->shownText().toStdString(), chip->text().toStdString()) << "at " << now.width() << "x" << now.height() << ", "
                                                   << chip->width() << " px wide";
    }
    router->back();
    settle(50);
  }
  resizeTo(small);
}
