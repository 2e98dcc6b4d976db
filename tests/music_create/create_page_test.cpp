// The music create page: the tab it opens on, where renew data goes, the examples route and
// the examples' results.

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QVariantMap>

#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/features/music/music_create_logic.h"
#include "app/features/music/music_create_page.h"
#include "app/features/music/music_lyrics_logic.h"
#include "app/features/music/music_lyrics_tab.h"
#include "app/features/music/music_prompt_logic.h"
#include "app/features/music/music_prompt_tab.h"
#include "app/widgets/controls/toggle_switch.h"
#include "tests/music_create/music_fixture.h"

namespace {

// Tests read a tab's fields only after startTabs(), since a tab that has just been shown fills
// them some frames later. chooseExample() covers the whole trip to the examples route and back.
class MusicCreatePageTest : public MusicFixture {
 protected:
  // Lets the shown tab's start run to its fields.
  void startTabs() { settle(450); }
  // The result has to be stored before openExamples(), because the "/inspireList" route reads
  // examplesResult while it builds its page, and that page closes at once.
  void chooseExample(AiMusicCreatePage* page, const QVariant& result) {
    examplesResult = result;
    page->openExamples();
    settle(50);
  }
};

// An example carries its renew_data as JSON text, whereas the page's own route argument of that
// name is a map; a text there is refused, as the bad rows further down show.
QString exampleText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson()); }

}  // namespace

TEST_F(MusicCreatePageTest, TheOpeningTabFollowsTheModule) {
  struct Row {
    const char* name;
    std::optional<ModuleInfo> module;
    int tab;
  };
  // The first row sets both fields against each other: type music_inspiration alone gives the
  // prompt tab, but from "lyrics" wins and gives the lyrics tab.
  const Row rows[] = {
      {"from lyrics, whatever the type", musicModule("music_inspiration", "lyrics"), kMusicLyricsTab},
      {"type music_lyrics", musicModule("music_lyrics"), kMusicLyricsTab},
      {"type music_inspiration", musicModule("music_inspiration"), kMusicPromptTab},
      {"another type", musicModule("text2image"), kMusicPromptTab},
      {"no module", std::nullopt, kMusicPromptTab},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AiMusicCreatePage* page = openPage(musicArgs(r.module));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->openingTab(), r.tab);
    EXPECT_EQ(page->tabSwitch()->index(), r.tab);
    // Tabs are built when first shown, so the pointer of the tab not opened is still null here.
    EXPECT_EQ(page->lyricsTab() != nullptr, r.tab == kMusicLyricsTab);
    EXPECT_EQ(page->promptTab() != nullptr, r.tab == kMusicPromptTab);
    // Each tab gets the page's module with its own type.
    EXPECT_EQ(page->logic()->moduleInfoForTab(0).type, "music_inspiration");
    EXPECT_EQ(page->logic()->moduleInfoForTab(1).type, "music_lyrics");
    // The types above hold even without a module, but then there is no title to carry over.
    if (r.module) EXPECT_EQ(page->logic()->moduleInfoForTab(1).title, r.module->title);
    // Returns to "/nav" before the next row, so that openPage() cannot pick up this row's page;
    // settle() also carries out its deferred delete.
    router->back();
    settle(50);
  }
}

TEST_F(MusicCreatePageTest, RenewDataReachesTheOpeningTabOnlyAndABadOneIsIgnored) {
  MusicCreateParams renew;
  renew.title = "晚风";
  renew.lyrics = "一行";
  renew.inspiration = "灵感";
  // Passed as a map of texts, the form in which the page accepts renew data.
  AiMusicCreatePage* page = openPage(musicArgs(musicModule("music_lyrics"), QVariant(renew.toJson().toVariantMap())));
  ASSERT_TRUE(page);
  startTabs();
  ASSERT_TRUE(page->lyricsTab());
  EXPECT_EQ(page->lyricsTab()->logic()->state.params.title, "晚风");
  page->tabSwitch()->switchTo(kMusicPromptTab);
  startTabs();
  ASSERT_TRUE(page->promptTab());
  EXPECT_EQ(page->promptTab()->logic()->state.params.title, "") << "the other tab starts empty";
  EXPECT_EQ(page->promptTab()->logic()->state.params.type, "inspiration");
  router->back();
  settle(50);

  struct Row {
    const char* name;
    QVariant renew;
  };
  // One wrong field rejects the whole map: the second row has a usable title "x", yet the tab must
  // start with an empty title because example_id is the number 12.
  const Row bad[] = {
      {"a text", QVariant(QStringLiteral("{\"title\":\"x\"}"))},
      {"a number where text belongs", QVariant(QVariantMap{{"title", "x"}, {"example_id", 12}})},
      {"a list", QVariant(QVariantList{1, 2})},
  };
  for (const Row& r : bad) {
    SCOPED_TRACE(r.name);
    // Created for each row before the page opens, so an error logged for an earlier row cannot
    // satisfy the check.
    LogCapture logs;
    page = openPage(musicArgs(musicModule("music_lyrics"), r.renew));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->logic()->state.renewData.has_value());
    EXPECT_TRUE(logs.contains("AI 音乐 error: "));
    startTabs();
    EXPECT_EQ(page->lyricsTab()->logic()->state.params.title, "");
    router->back();
    settle(50);
  }
}

TEST_F(MusicCreatePageTest, TheExamplesRouteGetsTheShownTabsModuleType) {
  AiMusicCreatePage* page = openPage(musicArgs(musicModule("music_lyrics")));
  ASSERT_TRUE(page);
  // An invalid QVariant stands for closing the examples without a choice, so the shown tab stays
  // and only the recorded arguments matter.
  chooseExample(page, QVariant());
  ASSERT_TRUE(examplesArgs);
  EXPECT_EQ(examplesArgs->value("module_info").value<ModuleInfo>().type, "music_lyrics");
  page->tabSwitch()->switchTo(kMusicPromptTab);
  settle(300);
  chooseExample(page, QVariant());
  EXPECT_EQ(examplesArgs->value("module_info").value<ModuleInfo>().type, "music_inspiration");
  // The examples page has closed itself, which leaves the create page on top again.
  EXPECT_EQ(router->currentRouteName(), "/aiMusicCreate");
}

TEST_F(MusicCreatePageTest, AnExampleGoesToTheTabOfItsType) {
  QJsonObject prompt{{"type", "inspiration"}, {"title", "星空"}, {"inspiration", "钢琴"}, {"example_id", "e9"}};
  // The empty type is deliberate: such an example counts as lyrics.
  QJsonObject lyrics{{"type", ""}, {"title", "海风"}, {"lyrics", "第一行"}, {"example_id", "e8"}};

  // Opened on lyrics: an inspiration example switches to the prompt tab, which was never
  // built and is built with it.
  AiMusicCreatePage* page = openPage(musicArgs(musicModule("music_lyrics")));
  ASSERT_TRUE(page);
  startTabs();
  chooseExample(page, QVariantMap{{"renew_data", exampleText(prompt)}});
  EXPECT_EQ(page->tabSwitch()->index(), kMusicPromptTab);
  ASSERT_TRUE(page->promptTab());
  startTabs();
  const auto& p = page->promptTab()->logic()->state;
  EXPECT_EQ(p.params.title, "星空");
  EXPECT_EQ(p.params.inspiration, "钢琴");
  EXPECT_EQ(p.params.example_id, "e9");

  // An example with an empty type goes back to the lyrics tab, which refills.
  chooseExample(page, QVariantMap{{"renew_data", exampleText(lyrics)}});
  EXPECT_EQ(page->tabSwitch()->index(), kMusicLyricsTab);
  startTabs();
  const auto& l = page->lyricsTab()->logic()->state;
  EXPECT_EQ(l.params.title, "海风");
  EXPECT_EQ(l.params.type, "lyrics") << "the tab's own type, not the example's empty one";
  EXPECT_EQ(l.params.example_id, "e8");

  // Another inspiration example refills the prompt tab that exists now.
  prompt["title"] = "月光";
  chooseExample(page, QVariantMap{{"renew_data", exampleText(prompt)}});
  EXPECT_EQ(page->tabSwitch()->index(), kMusicPromptTab);
  startTabs();
  EXPECT_EQ(page->promptTab()->logic()->state.params.title, "月光");
  // The title lives in two places, params and titleText, and a refill has to set both.
  EXPECT_EQ(page->promptTab()->logic()->state.titleText.get(), "月光");

  // Results that are no example change nothing.
  struct Row {
    const char* name;
    QVariant result;
  };
  // Each row fails at a different step, from parsing to field types. The third names the lyrics
  // tab but has a number as title, so a page that switched tabs before checking the fields would
  // be caught by the index check.
  const Row rows[] = {
      {"not JSON", QVariantMap{{"renew_data", "{not json"}}},
      {"a JSON list", QVariantMap{{"renew_data", "[1,2]"}}},
      {"a number where text belongs", QVariantMap{{"renew_data", "{\"type\":\"lyrics\",\"title\":5}"}}},
      {"renew_data not a text", QVariantMap{{"renew_data", 7}}},
      {"no result", QVariant()},
  };
  // The page is not reopened between rows: 月光 and 海风 from the steps above must survive all of
  // them.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    chooseExample(page, r.result);
    startTabs();
    EXPECT_EQ(page->tabSwitch()->index(), kMusicPromptTab);
    EXPECT_EQ(page->promptTab()->logic()->state.params.title, "月光");
    EXPECT_EQ(page->lyricsTab()->logic()->state.params.title, "海风");
  }
}
