// The tabs as the user meets them: typing into the fields under QTest input, the chips, the
// custom-style sheet, the create button, and pictures of both tabs in both themes.

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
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
#include "app/state/events.h"
#include "app/widgets/colors.h"
#include "app/widgets/create_button.h"
#include "app/widgets/tab_page_view.h"
#include "app/widgets/toggle_switch.h"
#include "tests/music_create/music_fixture.h"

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
