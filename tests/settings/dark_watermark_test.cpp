// The dark-mode page (the stored mode marked, a choice stored, applied and closing the page
// with its title; the close wait belongs to the page) and the watermark switch (the
// instructions first, the back end deciding, the switch and AppState following).

#include <QtGui/QImage>

#include "app/core/event_bus.h"
#include "app/core/lifetime.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/translations.h"
#include "app/features/setting/dark_mode_logic.h"
#include "app/features/setting/dark_mode_page.h"
#include "app/features/setting/setting_page.h"
#include "app/features/setting/setting_row.h"
#include "app/features/setting/watermark_page.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/theme.h"
#include "app/state/app_state.h"
#include "app/state/events.h"
#include "app/widgets/controls/confirm_switch.h"
#include "tests/settings/settings_studio.h"

namespace settingtest {
namespace {

using localbackend::Reply;

// Tests two settings pages against the local back end: the dark-mode choice and the watermark
// switch. The dark-mode tests start from a stored dark mode with the settings page open, go to the
// option page through its row, and read the row's title again once that page has closed. Choosing
// an option stores and applies it at once, while the page closes after a wait that a new choice
// restarts. The watermark test runs a table of cases through one studio, so it resets the back end
// and the app state before each case and lets dialogs and toasts go after it.
class DarkModeTest : public SettingsStudio {
 protected:
  // The base comes first because it prepares the studio the rest works on. The mode is stored and
  // applied before the settings page opens, so the row's first title is already the dark one.
  void SetUp() override {
    SettingsStudio::SetUp();
    prefs().setText(QString::fromLatin1(kSettingDarkKey), "dark");
    applyThemeMode();
    settings_ = open<SettingPage>("/setting");
    ASSERT_TRUE(settings_);
  }
  // The theme is not tied to a page or to this fixture, so it goes back to light here and does not
  // leak into later tests.
  void TearDown() override {
    applyThemeMode(QStringLiteral("light"));
    SettingsStudio::TearDown();
  }
  // Goes through the row as a user would. Null when another page is on top afterwards.
  DarkModePage* openDarkMode() {
    tap(settings_->row("setting_darkmode"));
    settle();
    return dynamic_cast<DarkModePage*>(topPage());
  }
  DarkModeOptionCard* card(DarkModePage* page, const QString& type) {
    for (DarkModeOptionCard* c : page->cards())
      if (c->type() == type) return c;
    return nullptr;
  }
  // Read from the settings page, which stays on the stack beneath the dark-mode page.
  QString rowTitle() const { return settings_->row("setting_darkmode")->value(); }
  // The page's background a little below its bar.
  static QColor backgroundOf(QWidget* page) { return page->grab().toImage().pixelColor(4, page->height() - 4); }

  SettingPage* settings_ = nullptr;
};

TEST_F(DarkModeTest, AChoiceIsStoredAppliedAndClosesThePageWithItsTitle) {
  EXPECT_EQ(rowTitle(), tr_("setting_darkmode_dark"));
  DarkModePage* page = openDarkMode();
  ASSERT_TRUE(page);
  EXPECT_TRUE(card(page, "dark")->isMarked());
  EXPECT_FALSE(card(page, "light")->isMarked());
  EXPECT_EQ(backgroundOf(page), pickThemeColor(ColorPair{argb(0xFFF5F6F8), argb(0xFF121212)}));
  // The line above accepts whichever colour the current theme picks; this one pins it to the dark
  // colour.
  EXPECT_EQ(backgroundOf(page), QColor(0xFF121212)) << "the stored dark mode is in force";

  tap(card(page, "light"));
  // Nothing is settled between the tap and these checks, so storing, applying and marking must
  // happen within the tap itself.
  EXPECT_EQ(prefs().getText(QString::fromLatin1(kSettingDarkKey)), "light");
  EXPECT_FALSE(isDarkTheme());
  EXPECT_TRUE(card(page, "light")->isMarked());
  EXPECT_EQ(backgroundOf(page), QColor(0xFFF5F6F8)) << "the page turned light at once";
  // Still open after 280 and closed after 380, which brackets the wait.
  settle(280);
  EXPECT_EQ(router_->currentRouteName(), "/dark_manage");
  settle(100);
  EXPECT_EQ(router_->currentRouteName(), "/setting");
  EXPECT_EQ(rowTitle(), tr_("setting_darkmode_light"));
}

TEST_F(DarkModeTest, BackWithoutAChoiceKeepsTheTitle) {
  ASSERT_TRUE(openDarkMode());
  router_->back();
  settle();
  EXPECT_EQ(router_->currentRouteName(), "/setting");
  EXPECT_EQ(rowTitle(), tr_("setting_darkmode_dark"));
}

TEST_F(DarkModeTest, TheCloseWaitBelongsToThePage) {
  // Back within the wait: the dark-mode page goes, the settings page stays.
  DarkModePage* page = openDarkMode();
  tap(card(page, "light"));
  settle(100);
  router_->back();
  settle(600);
  EXPECT_EQ(router_->currentRouteName(), "/setting");
  // If the wait outlived its page, it would close whatever is on top by then, here the settings
  // page, and leave a depth of 1.
  EXPECT_EQ(router_->depth(), 2) << "home and settings stay";

  // A second choice restarts the wait; the page closes with the latest title.
  page = openDarkMode();
  tap(card(page, "dark"));
  settle(200);
  tap(card(page, "system"));
  settle(200);
  // By now 400 have passed since the first choice but 200 since the second, so a wait that was not
  // restarted would have closed the page already. After the next 200 the second wait is over too.
  EXPECT_EQ(router_->currentRouteName(), "/dark_manage") << "300 ms after the first choice";
  settle(200);
  EXPECT_EQ(router_->currentRouteName(), "/setting");
  EXPECT_EQ(rowTitle(), tr_("setting_darkmode_system"));
}

TEST_F(DarkModeTest, TheChosenOptionAgainIsStoredAgainWithoutAThemeEvent) {
  DarkModePage* page = openDarkMode();
  // With the key removed, finding "dark" after the tap proves a fresh write. The theme in force
  // stays dark, so the same choice changes nothing and raises no event.
  prefs().remove(QString::fromLatin1(kSettingDarkKey));
  int events = 0;
  Lifetime listening;
  appEventBus().on<ThemeModeEvent>(listening, [&](const ThemeModeEvent&) { ++events; });
  tap(card(page, "dark"));
  EXPECT_EQ(prefs().getText(QString::fromLatin1(kSettingDarkKey)), "dark");
  EXPECT_TRUE(isDarkTheme());
  EXPECT_EQ(events, 0);
  settle(400);
  EXPECT_EQ(router_->currentRouteName(), "/setting");
  EXPECT_EQ(rowTitle(), tr_("setting_darkmode_dark"));
}

class WatermarkTest : public SettingsStudio {};

TEST_F(WatermarkTest, TheSwitchFollowsTheBackEndsAnswer) {
  enum class Dialog { none, confirm, cancel, escape };
  enum class Answer { success, refusal, drop };
  struct Case {
    const char* name;
    bool start;      // AppState's switch when the page opens
    Dialog dialog;   // what the user does with the instructions
    Answer answer;
    int status;      // the status sent; -1 for nothing sent
    bool end;        // switch and AppState at the end
    const char* info;  // the information dialog's title key; none when absent
  };
  const Case cases[] = {
      {"on, confirmed", false, Dialog::confirm, Answer::success, 1, true, "setting_watermark_close"},
      {"on, cancelled", false, Dialog::cancel, Answer::success, -1, false, nullptr},
      {"on, escaped", false, Dialog::escape, Answer::success, -1, false, nullptr},
      {"on, confirmed, refused", false, Dialog::confirm, Answer::refusal, 1, false, nullptr},
      {"off", true, Dialog::none, Answer::success, 0, false, "setting_watermark_open"},
      {"off, connection dropped", true, Dialog::none, Answer::drop, 0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.clearRequests();
    // Success needs no handler of its own; taking away the previous case's override brings back
    // the back end's normal answer.
    if (c.answer == Answer::success) backend_.off("/account/setWatermark");
    if (c.answer == Answer::refusal)
      backend_.on("/account/setWatermark", [](const localbackend::Request&) { return Reply::failure(10010, "暂不可用"); });
    if (c.answer == Answer::drop)
      backend_.on("/account/setWatermark", [](const localbackend::Request&) {
        Reply r;
        // The request reaches the back end and is counted, but the connection ends before any
        // answer, so the client cannot tell whether the change was made.
        r.drop = Reply::Drop::BeforeReply;
        return r;
      });
    AppState& state = app()->state;
    // Set before the page opens, because the switch takes its starting position from the app
    // state.
    state.watermarkOn.set(c.start);
    auto* page = open<WatermarkPage>("/watermark_manage");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->toggle()->checked(), c.start ? 1 : 0);

    // Created anew for each case and before the tap, so the wait below finds this case's failure
    // and not an earlier one.
    LogCapture logs;
    tap(page->toggle());
    settle();
    // Switching off shows no instructions, so those cases go straight to the request.
    if (c.dialog != Dialog::none) {
      EXPECT_EQ(dialogTitle(), tr_("setting_watermark_instro_title"));
      EXPECT_EQ(dialogMessage(), tr_("setting_watermark_instro"));
      if (c.dialog == Dialog::confirm) tap(find("confirm_confirm"));
      if (c.dialog == Dialog::cancel) tap(find("confirm_cancel"));
      if (c.dialog == Dialog::escape) pressEsc();
    }
    const QString info = c.info ? tr_(c.info) : QString();
    // The end state alone would not do as a signal: in the refused case switch and state are false
    // from the start. The wait therefore also needs the request to have arrived, the failure to be
    // logged for a dropped connection, and the information dialog to be up where one is expected.
    const bool settled = settleUntil([&] {
      const bool sent = c.status < 0 || backend_.requestCount("/account/setWatermark") >= 1;
      // The switch does not move on a dropped connection: wait for the failure itself.
      const bool failed = c.answer != Answer::drop || logs.contains(QStringLiteral("水印设置 error -1"));
      return sent && failed && page->toggle()->checked() == (c.end ? 1 : 0) && state.watermarkOn.get() == c.end &&
             (info.isEmpty() || dialogTitle() == info);
    });
    EXPECT_TRUE(settled);
    // A cancelled case passes the wait above at once, so this is the time in which a wrong
    // request, a second try or a late change would show.
    settle(600);
    const auto sent = backend_.requestsTo("/account/setWatermark");
    if (c.status < 0) {
      EXPECT_TRUE(sent.empty());
    } else {
      // One change, one request: a dropped connection is not tried again.
      ASSERT_EQ(sent.size(), 1u);
      for (const auto& r : sent) EXPECT_EQ(r.bodyObject().value("status").toInt(-1), c.status);
    }
    EXPECT_EQ(page->toggle()->checked(), c.end ? 1 : 0);
    EXPECT_EQ(state.watermarkOn.get(), c.end);
    // An empty title means that no dialog is open.
    EXPECT_EQ(dialogTitle(), info);
    if (!info.isEmpty()) {
      EXPECT_FALSE(find("confirm_cancel")) << "an information dialog has one button";
      tap(find("confirm_confirm"));
    }
    settle(2500);  // dialogs and toasts go
    router_->back();
    settle();
  }
}

}  // namespace
}  // namespace settingtest
