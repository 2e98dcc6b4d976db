// The submission from both tabs through the page: the form, the busy indicator, one request
// for a double click, the way to the mine page's music works, the refusals, and the haptic
// feedback of the chips and the random button.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <vector>

#include "app/core/event_bus.h"
#include "app/core/lifetime.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/music/music_create_page.h"
#include "app/features/music/music_form_parts.h"
#include "app/features/music/music_lyrics_logic.h"
#include "app/features/music/music_lyrics_tab.h"
#include "app/features/music/music_prompt_logic.h"
#include "app/features/music/music_prompt_tab.h"
#include "app/shell/dex_logic.h"
#include "app/state/events.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "tavrin/channels.h"
#include "tests/music_create/music_fixture.h"

using localbackend::Gate;
using localbackend::Reply;
using localbackend::Request;

namespace {

// Drives the music create page with real mouse clicks against the local back end and reads the
// outcome from the requests received, the events sent, the overlays and the route. openFilled
// brings one tab to a state that can be submitted, and createOf and logicOf let the same test body
// run on either tab. The event handlers set in SetUp fill mineTabs and tabChanges, which a test
// clears itself when it loops over the tabs.
class MusicSubmitTest : public MusicFixture {
 protected:
  void SetUp() override {
    MusicFixture::SetUp();
    registry().put<DexLogic>(std::make_shared<DexLogic>());
    registry().find<DexLogic>();
    appEventBus().on<MineWorksTabEvent>(listen_, [this](const MineWorksTabEvent& e) { mineTabs.push_back(e.tab.value); });
    appEventBus().on<TabChangeEvent>(listen_, [this](const TabChangeEvent& e) {
      // An event without data or without an index is recorded as -1, so it cannot pass for a real
      // tab.
      tabChanges.push_back(e.data ? e.data->value("index", -1).toInt() : -1);
    });
  }
  void TearDown() override {
    // The handlers capture this fixture, so their subscriptions end before the base class takes
    // the rest down.
    listen_.release();
    // The channel registry outlives the test, and the haptic test's handler refers to a local
    // list; an empty handler takes its place.
    tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("vibration"), {});
    MusicFixture::TearDown();
  }
  // Opens the page on `tab` with its form filled.
  AiMusicCreatePage* openFilled(int tab) {
    AiMusicCreatePage* page =
        openPage(musicArgs(musicModule(tab == kMusicLyricsTab ? "music_lyrics" : "music_inspiration")));
    settle(450);
    if (tab == kMusicLyricsTab) {
      auto l = page->lyricsTab()->logic();
      // The gender options arrive after the page opens. ASSERT_TRUE cannot be used in a function
      // that returns a value, so a time-out is recorded here and the filling goes on.
      EXPECT_TRUE(settleUntil([&] { return l->state.genderReady && !l->state.genderOptions.isEmpty(); }));
      l->setTitleText("晚风");
      // The text holds a backslash and an n as two characters; the submitted form is expected to
      // carry a real line break in their place.
      l->setLyricsText("第一行\\n第二行");
      // One listed and one custom style, so that the form shows both joined by a comma: "流行,我的风格".
      l->addStyle(l->shownStyles().at(0));
      l->addCustomStyles("我的风格", {});
    } else {
      auto p = page->promptTab()->logic();
      EXPECT_TRUE(settleUntil([&] { return !p->state.musicTypes.isEmpty(); }));
      p->setTitleText("星空");
      p->setPromptText("安静的钢琴");
      p->selectMusicType(p->state.musicTypes.last());
    }
    settle(50);
    return page;
  }
  CreateButton* createOf(AiMusicCreatePage* page, int tab) {
    return tab == kMusicLyricsTab ? page->lyricsTab()->createButton() : page->promptTab()->createButton();
  }
  MusicTabLogic& logicOf(AiMusicCreatePage* page, int tab) {
    if (tab == kMusicLyricsTab) return *page->lyricsTab()->logic();
    return *page->promptTab()->logic();
  }
  void click(CreateButton* button) {
    auto* push = button->findChild<QPushButton*>();
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(push);
    QTest::mouseClick(push, Qt::LeftButton);
  }

  std::vector<int> mineTabs;
  std::vector<int> tabChanges;

 private:
  Lifetime listen_;
};

}  // namespace

TEST_F(MusicSubmitTest, BothTabsSubmitOnceAndOpenTheMineMusicWorks) {
  for (int tab : {kMusicLyricsTab, kMusicPromptTab}) {
    SCOPED_TRACE(tab == kMusicLyricsTab ? "lyrics" : "prompt");
    mineTabs.clear();
    tabChanges.clear();
    AiMusicCreatePage* page = openFilled(tab);
    ASSERT_TRUE(page);
    // The gate keeps the reply back, so the submission is surely still running when the second
    // click comes.
    auto gate = std::make_shared<Gate>();
    backend.on("/music/submit", [gate](const Request&) {
      Reply r = Reply::ok(QJsonObject{{"works_id", "m9"}});
      r.gate = gate;
      return r;
    });
    // Requests add up over the two passes, so the count is taken relative to this one: 0 to 1 for
    // the first tab, 1 to 2 for the second.
    const size_t before = backend.requestCount("/music/submit");
    click(createOf(page, tab));
    ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/music/submit") == before + 1; }));
    click(createOf(page, tab));
    // Leaves time for a wrongly sent second request to arrive before the gate opens.
    settle(50);
    EXPECT_EQ(busyShown(), 1);
    EXPECT_TRUE(logicOf(page, tab).isSubmitting());
    gate->open();
    ASSERT_TRUE(settleUntil([&] { return mineTabs.size() == 1; }));
    EXPECT_EQ(backend.requestCount("/music/submit"), before + 1) << "a double click sends one request";
    EXPECT_EQ(busyShown(), 0);
    EXPECT_EQ(mineTabs, std::vector<int>{2}) << "the works lists hear at once";
    EXPECT_EQ(router->stackNames(), QStringList{"/nav"});
    // The two events are told apart by time: the works event has come, the tab change has not, and
    // the 120 ms below pass its 100 ms delay.
    EXPECT_TRUE(tabChanges.empty());
    settle(120);
    EXPECT_EQ(tabChanges, std::vector<int>{2}) << "the mine page's music sub-tab, 100 ms later";

    const QJsonObject form = backend.lastRequest("/music/submit")->bodyObject();
    EXPECT_EQ(form.size(), 9);
    for (const QString& key : MusicCreateParams::keys()) EXPECT_TRUE(form.value(key).isString()) << key.toStdString();
    if (tab == kMusicLyricsTab) {
      EXPECT_EQ(form.value("type").toString(), "lyrics");
      EXPECT_EQ(form.value("music_style").toString(), "流行,我的风格");
      EXPECT_EQ(form.value("lyrics").toString(), "第一行\n第二行");
      EXPECT_EQ(form.value("music_type").toString(), "song");
    } else {
      EXPECT_EQ(form.value("type").toString(), "inspiration");
      EXPECT_EQ(form.value("music_type").toString(), "pure");
      EXPECT_EQ(form.value("inspiration").toString(), "安静的钢琴");
    }
    backend.off("/music/submit");
    registry().find<DexLogic>()->state.currentIndex.set(2);
  }
}

TEST_F(MusicSubmitTest, RefusalsAndFailuresTable) {
  struct Row {
    const char* name;
    std::function<Reply()> reply;
    bool dialog;
    const char* toast;  // nullptr: any non-empty text
  };
  const Row rows[] = {
      {"11005 opens the warning dialog", [] { return Reply::failure(11005, "积分不足，请先充值"); }, true, ""},
      {"another refusal is a toast", [] { return Reply::failure(10010, "内容涉嫌违规"); }, false, "内容涉嫌违规"},
      {"a connection closed after the song went is one failure",
       [] {
         // The reply is dropped after the request was received, so the client cannot know whether
         // the song was taken; sending it again could make a second one.
         Reply r = Reply::ok();
         r.drop = Reply::Drop::BeforeReply;
         return r;
       },
       false, nullptr},
  };
  for (int tab : {kMusicLyricsTab, kMusicPromptTab}) {
    AiMusicCreatePage* page = openFilled(tab);
    ASSERT_TRUE(page);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      toasts.clear();
      // With the list emptied for each row, the count below can be an absolute 1.
      backend.clearRequests();
      // Replaces the previous row's handler. It refers to the row, which lives until the handler
      // is removed after the loop.
      backend.on("/music/submit", [&r](const Request&) { return r.reply(); });
      click(createOf(page, tab));
      ASSERT_TRUE(settleUntil([&] { return !logicOf(page, tab).isSubmitting() && busyShown() == 0; }));
      settle(50);
      EXPECT_EQ(dialogsOpen(), r.dialog ? 1 : 0);
      if (r.dialog) {
        EXPECT_EQ(warningMessage().get(), "积分不足，请先充值");
        // The dialog has to be gone before the next row, which expects none open.
        closeAllOverlays();
        settle(300);
      } else if (r.toast) {
        EXPECT_TRUE(toasts.contains(r.toast)) << toasts.join("|").toStdString();
      } else {
        // A transport failure: the network's message, and the song not sent again.
        pumpUntil([&] { return backend.requestCount("/music/submit") > 1; }, 300);
        // Compares the whole list, so a second toast for the same failure would fail too.
        EXPECT_EQ(toasts, QStringList({tr_("global_network_error")}));
      }
      EXPECT_EQ(backend.requestCount("/music/submit"), 1u) << "one submission per tap";
      EXPECT_EQ(router->currentRouteName(), "/aiMusicCreate") << "a refused song stays on the page";
      EXPECT_TRUE(mineTabs.empty());
    }
    backend.off("/music/submit");
    router->back();
    settle(50);
  }
}

TEST_F(MusicSubmitTest, ChipsAndTheRandomButtonAskForHapticFeedback) {
  QStringList kinds;
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("vibration"), [&](const QString& method, const QVariant& args, tavrin::MethodResult result) {
        // Records method and kind together, as in "haptic:light", so one list shows both what was
        // called and in which order.
        kinds << method + ":" + args.toMap().value("kind").toString();
        result(tavrin::ChannelReply::success());
      });
  AiMusicCreatePage* page = openFilled(kMusicLyricsTab);
  ASSERT_TRUE(page);
  AiMusicCreateLyricsTab* tab = page->lyricsTab();
  ASSERT_EQ(tab->genderChips().size(), 3);
  QTest::mouseClick(tab->genderChips().at(2), Qt::LeftButton);
  settle(20);
  EXPECT_EQ(tab->logic()->state.selectedGender.get().id, "female");
  EXPECT_TRUE(tab->genderChips().at(2)->isChecked());
  QTest::mouseClick(tab->randomButton(), Qt::LeftButton);
  // The example is applied some time after the click, so the test waits for it before leaving the
  // tab.
  ASSERT_TRUE(settleUntil([&] { return tab->logic()->state.appliedExample.has_value(); }));
  page->tabSwitch()->switchTo(kMusicPromptTab);
  settle(500);
  ASSERT_TRUE(settleUntil([&] { return page->promptTab()->typeChips().size() == 2; }));
  QTest::mouseClick(page->promptTab()->typeChips().at(1), Qt::LeftButton);
  settle(20);
  EXPECT_EQ(page->promptTab()->logic()->state.params.music_type, "pure");
  // One entry per click in order: gender chip light, random button medium, type chip light.
  // Switching the tab adds none.
  EXPECT_EQ(kinds, (QStringList{"haptic:light", "haptic:medium", "haptic:light"}));
  // Without a native side the calls are dropped quietly.
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("vibration"), {});
  QTest::mouseClick(page->promptTab()->typeChips().at(0), Qt::LeftButton);
  settle(20);
  // With no handler left to record a call, the changed type is the proof that the click still did
  // its work.
  EXPECT_EQ(page->promptTab()->logic()->state.params.music_type, "song");
}
