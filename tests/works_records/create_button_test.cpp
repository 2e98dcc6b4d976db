/*
 * Checks how a create button turns a price and a balance into text, how a privacy question gates a
 * tap, and how the bar is placed once the window has another size. The label test feeds one button
 * a row of configs in turn, so nothing of an earlier row may remain. In the consent tests a fake
 * asker returns a task that the test completes by hand, which lets it look at the state while the
 * question is still open. Agreement is kept in the global preferences and sizes come from the
 * global unit scale, so the tests set both up and put them back.
 */
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <cstdlib>
#include <string>

#include "app/core/obs.h"
#include "app/core/prefs.h"
#include "app/core/task.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/state/app_state.h"
#include "app/widgets/forms/create_button.h"

namespace {

// The total stays "0" unless given, while the account in the label test holds "150", so a tip that
// took its balance from the config would fail there.
CreditsConfig config(qint64 credits, qint64 orig, std::optional<CreditsFreeTimes> free = {},
                     const char* total = "0") {
  CreditsConfig c;
  c.credits = credits;
  c.orig_credits = orig;
  c.credits_free = free;
  c.total_credits = total;
  return c;
}

TEST(CreateButton, CostLabelTable) {
  Obs<AccountInfo> account;
  AccountInfo info;
  info.credits = "150";
  account.set(info);
  const QString balanceLine = tr_("aivideo_create_credits") + "150";
  // Built from CreditsFreeTimes{3, 2}: the 3 replaces the placeholder and the 2 stands between the
  // two halves of the second sentence.
  const QString freeLine = tr_("aivideo_create_credits_free_times").replace("##free_times##", "3") +
                           tr_("aivideo_create_credits_free_use_times_pre") + "2" +
                           tr_("aivideo_create_credits_free_use_times_suf");
  struct Row {
    const char* name;
    CreditsConfig config;
    bool known;
    bool shown;
    QString cost;
    bool struck;
    QString line;
  };
  // QString::replace edits the string it is called on, so each row replaces in a copy of its own
  // and the placeholder here survives.
  const QString limit = tr_("aivideo_create_btn_limit");
  // A free use costs 0 but still shows the original 30, struck through. A known price with both
  // numbers 0 hides the cost. With known false the numbers and the free record are ignored, even
  // when they would give a text.
  const std::vector<Row> rows{
      {"paid", config(30, 0), true, true, QString(limit).replace("##credits##", "30"), false, balanceLine},
      {"free", config(0, 30, CreditsFreeTimes{3, 2}), true, true,
       QString(limit).replace("##credits##", "30"), true, freeLine},
      {"zero", config(0, 0), true, false, "", false, balanceLine},
      // The check failed: no price, not a price of 0, and the balance the account still has.
      {"unknown", config(0, 0, {}, "0"), false, false, "", false, balanceLine},
      {"unknown with a stale free record", config(0, 30, CreditsFreeTimes{3, 2}), false, false, "",
       false, balanceLine},
  };
  QWidget host;
  host.resize(750, 300);
  Obs<bool> enabled(true);
  CreateButtonOptions options;
  options.account = &account;
  options.enabled = &enabled;
  CreateButton* button = buildCreateButton(&host, CreditsConfig(), "确定", [] {}, options);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The same button takes all rows, so the struck text of "free" has to be gone again in "zero".
    button->setCredits(row.config, row.known);
    EXPECT_EQ(button->costShown(), row.shown);
    EXPECT_EQ(button->costText(), row.cost);
    EXPECT_EQ(button->costStruck(), row.struck);
    EXPECT_EQ(button->tipsText(), row.line);
    EXPECT_TRUE(button->isTapEnabled()) << "an unknown price does not disable the button";
  }
  // The balance line follows the account.
  info.credits = "120";
  // No new config is set here. The last row left the balance line showing, and the account change
  // alone must rewrite it from 150 to 120.
  account.set(info);
  EXPECT_EQ(button->tipsText(), tr_("aivideo_create_credits") + "120");

  CreateButtonOptions noTips;
  // The tip line and the cost are independent: without tips, and with no account given, the price
  // of 30 is still shown.
  noTips.showTips = false;
  CreateButton* bare = buildCreateButton(&host, config(30, 0), "确定", [] {}, noTips);
  EXPECT_EQ(bare->tipsText(), "");
  EXPECT_TRUE(bare->costShown());
}

class Consent : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unloading first drops values another test may have loaded, so load reads the file in this
    // fixture's own temporary folder.
    prefs().unload();
    prefs().load(dir.filePath("prefs.ini"));
    prefs().remove(kAiPrivacyAgreedKey);
    // The asker is global and captures this fixture, so TearDown has to clear it before the
    // fixture is destroyed.
    setAiPrivacyAsker([this]() -> Task<bool> {
      ++asked;
      // Each question gets the task of the current completer. A test that asks again after an
      // answer puts a new completer in place first.
      return answer.task();
    });
  }
  void TearDown() override {
    setAiPrivacyAsker({});
    prefs().unload();
  }
  QTemporaryDir dir;
  int asked = 0;
  Completer<bool> answer;
};

TEST_F(Consent, AskedOnceThenStored) {
  int created = 0;
  QWidget host;
  CreateButtonOptions options;
  // The question belongs to audit mode; without this callback the tap would create at once, as the
  // last consent test shows.
  options.audit = [] { return true; };
  CreateButton* button = buildCreateButton(&host, config(10, 0), "确定", [&] { ++created; }, options);

  // No event loop runs in this test, so the tap must reach the question, and later resume after
  // the answer, within the calls themselves.
  Task<bool> first = button->tap();
  Task<bool> second = button->tap();  // a double click while the question is open
  EXPECT_EQ(created, 0) << "nothing is created before the answer";
  EXPECT_EQ(asked, 1) << "one question for a double click";
  answer.complete(true);
  EXPECT_EQ(created, 1) << "the double click creates once";
  EXPECT_TRUE(prefs().getBool(kAiPrivacyAgreedKey));
  const int askedBefore = asked;

  // The agreement is now read from the preferences, so this tap creates without waiting: asked
  // stays at 1 and created goes from 1 to 2.
  Task<bool> third = button->tap();
  EXPECT_EQ(asked, askedBefore) << "agreed once, never asked again";
  EXPECT_EQ(created, 2);
}

TEST_F(Consent, RefusedCreatesNothingAndAsksAgain) {
  int created = 0;
  QWidget host;
  CreateButtonOptions options;
  options.audit = [] { return true; };
  CreateButton* button = buildCreateButton(&host, config(10, 0), "确定", [&] { ++created; }, options);
  Task<bool> t = button->tap();
  answer.complete(false);
  EXPECT_EQ(created, 0);
  EXPECT_FALSE(prefs().getBool(kAiPrivacyAgreedKey));
  // The old completer already holds the refusal. A new one leaves the second question open, so
  // only the number of questions is checked.
  answer = Completer<bool>();
  Task<bool> again = button->tap();
  EXPECT_EQ(asked, 2);
}

TEST_F(Consent, NotAskedOutsideAuditAndNotWhileDisabled) {
  int created = 0;
  QWidget host;
  Obs<bool> enabled(false);
  CreateButtonOptions options;
  options.enabled = &enabled;
  CreateButton* button = buildCreateButton(&host, config(10, 0), "确定", [&] { ++created; }, options);
  Task<bool> t = button->tap();
  EXPECT_EQ(created, 0) << "disabled: a tap does nothing";
  // The tap made while disabled is dropped, not kept for later: after enabling, one more tap gives
  // a count of 1, not 2.
  enabled.set(true);
  Task<bool> t2 = button->tap();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(created, 1);
}

}  // namespace

// A bar built in the start window and placed after the window grew: the button takes the new
// scale's width, stands in the middle of a wider bar, and the list ends above the bar.
TEST(CreateButton, BarFollowsTheWindowSize) {
  struct Size {
    const char* name;
    int width, height;
  };
  const Size sizes[] = {{"start window", 1200, 800}, {"maximised", 1920, 1080}, {"narrow", 700, 800}};
  for (const bool centred : {false, true}) {
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(centred ? "centred bar, " : "form bar, ") + size.name);
      // The bar is built under the start window's scale and the scale changes before placing, so
      // sizes fixed at build time would fail in the other windows.
      Units::setScale(Units::scaleFor(1200, 800));
      QWidget page;
      page.resize(size.width - 62, size.height);
      auto* list = new QScrollArea(&page);
      CreateButton* bar = buildCreateButton(&page, CreditsConfig(), "确定", [] {});
      Units::setScale(Units::scaleFor(size.width, size.height));
      if (centred) placeCentredCreateBar(bar, page.rect(), list);
      else placeCreateBar(list, bar, page.rect());
      page.show();
      // Geometry is read only after the page is exposed, when pending layout work has been done.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      QPushButton* button = bar->findChild<QPushButton*>();
      ASSERT_TRUE(button);
      // The margin is cut to whole pixels before it is doubled; doubling first could differ by a
      // pixel.
      const int inner = bar->width() - int(su(40)) * 2;
      EXPECT_EQ(button->width(), std::min(inner, int(su(kCreateButtonMaxWidthSu))));
      EXPECT_EQ(button->height(), int(su(106)));
      // QRect::right() is x + width - 1, hence the extra 1: in a bar of 500, a button at 100 with
      // width 300 has right 399 and a gap of 100.
      const int leftGap = button->x(), rightGap = bar->width() - button->geometry().right() - 1;
      // An odd remainder cannot be split evenly, so the two gaps may differ by one pixel.
      EXPECT_LE(std::abs(leftGap - rightGap), 1) << leftGap << " / " << rightGap;
      EXPECT_LE(list->geometry().bottom(), bar->geometry().top() - 1)
          << "the list's last content would lie under the bar";
      EXPECT_EQ(bar->geometry().bottom(), page.rect().bottom());
    }
  }
  // The scale is global, so the start value is put back for tests that run later.
  Units::setScale(Units::scaleFor(1200, 800));
}
