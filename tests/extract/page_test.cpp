// The extraction page: the tabs it builds from its route, the switch, and the cost asked at
// every visible fraction above 0.
#include <gtest/gtest.h>

#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/extract/ai_video_extract_logic.h"
#include "app/features/extract/ai_video_extract_page.h"
#include "app/features/extract/extract_file_tab.h"
#include "app/features/extract/extract_link_tab.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/toggle_switch.h"
#include "tests/extract/extract_fixture.h"

namespace {

// Builds the page inside the fixture's window from hand-made route arguments and checks three
// things: which tabs, switch, selection and title result, how the tab position moves under the
// fixture's clock, and which cost requests reach the fixture's backend. Each test makes its
// arguments with args(), gets a shown page from open(), and deletes that page itself at the end.
class ExtractPage : public ExtractFixture {
 protected:
  static RouteArgs args(const std::optional<ModuleInfo>& chosen, const QList<ModuleInfo>& list,
                        const std::optional<QString>& title = std::nullopt) {
    RouteArgs a;
    // The title and the chosen module are inserted only when given, so a test can leave the key
    // out of the route altogether; the list goes in even when empty.
    if (title) a.insert("page_title", *title);
    if (chosen) a.insert("module_info", QVariant::fromValue(*chosen));
    a.insert("module_list", QVariant::fromValue(list));
    return a;
  }
  static QList<ModuleInfo> both() {
    return {extractModule("audio2text_lianjie"), extractModule("audio2text_shipin")};
  }
  AiVideoExtractPage* open(const RouteArgs& a) {
    auto* page = new AiVideoExtractPage(a, window.get());
    page->resize(1200, 800);
    page->show();
    settle(50);
    return page;
  }
};

}  // namespace

TEST_F(ExtractPage, BuildsItsTabsFromTheRoute) {
  struct Row {
    const char* name;
    RouteArgs args;
    int tabs;
    bool switchShown;
    int selected;
    QString title;
  };
  // With two modules the selection follows module_info, and a type that is not in the list falls
  // back to tab 0. With one module there is no switch, and the file module sits at index 0, not 1.
  const std::vector<Row> rows{
      {"two modules, the file one chosen", args(extractModule("audio2text_shipin"), both(), "视频转文案"), 2, true, 1,
       "视频转文案"},
      {"unmatched module_info", args(extractModule("other"), both()), 2, true, 0, tr_("aivideo_extract_appbar_title")},
      {"one module", args(extractModule("audio2text_shipin"), {extractModule("audio2text_shipin")}), 1, false, 0,
       tr_("aivideo_extract_appbar_title")},
      {"no arguments", RouteArgs(), 0, false, 0, tr_("aivideo_extract_appbar_title")},
  };
  for (const Row& r : rows) {
    AiVideoExtractPage* page = open(r.args);
    EXPECT_EQ(page->tabs().size(), r.tabs) << r.name;
    EXPECT_EQ(page->tabSwitch() != nullptr, r.switchShown) << r.name;
    EXPECT_EQ(page->selectedIndex(), r.selected) << r.name;
    EXPECT_EQ(page->logic()->state.pageTitle, r.title) << r.name;
    delete page;
    settle(16);
  }
  AiVideoExtractPage* page = open(args(std::nullopt, both()));
  // Tabs follow the list's order, and both() puts audio2text_lianjie first. Past the end, value()
  // gives a null pointer, so a lacking tab fails the check instead of crashing.
  EXPECT_NE(dynamic_cast<AiVideoExtractLinkPage*>(page->tabs().value(0)), nullptr);
  EXPECT_NE(dynamic_cast<AiVideoExtractFilePage*>(page->tabs().value(1)), nullptr);
  delete page;
}

TEST_F(ExtractPage, FirstSwitchJumpsLaterOnesSlide) {
  AiVideoExtractPage* page = open(args(extractModule("audio2text_lianjie"), both()));
  EXPECT_EQ(page->position(), 0.0);
  page->onTabChanged(1);
  EXPECT_EQ(page->position(), 1.0) << "the first change jumps";
  page->onTabChanged(0);
  // 130 ms is half of the 260 ms slide, so the position must lie strictly between the two ends.
  clock->advance(130);
  EXPECT_GT(page->position(), 0.0);
  EXPECT_LT(page->position(), 1.0);
  clock->advance(150);  // 260 ms and a frame
  EXPECT_EQ(page->position(), 0.0) << "slid in 260 ms";
  delete page;
}

TEST_F(ExtractPage, EveryVisibleFractionAboveZeroAsksTheCost) {
  AiVideoExtractPage* page = open(args(extractModule("audio2text_lianjie"), both()));
  auto* link = dynamic_cast<AiVideoExtractLinkPage*>(page->tabs().value(0));
  ASSERT_NE(link, nullptr);
  // Opening the page asks the cost by itself. That request must arrive before the list is cleared,
  // or it would be counted among those made below.
  ASSERT_TRUE(pumpTill([&] { return backend.requestCount("/credits/check") >= 1; }));
  backend.clearRequests();
  link->onVisibleFraction(0.4);
  link->onVisibleFraction(1.0);
  link->onVisibleFraction(0);
  // 0.4 and 1.0 ask once each and 0 adds nothing, which makes two. The assertion also guards the
  // checks[0] reads that follow.
  ASSERT_TRUE(pumpTill([&] { return backend.requestCount("/credits/check") == 2; }));
  const auto checks = backend.requestsTo("/credits/check");
  EXPECT_EQ(checks[0].bodyObject().value("credits_type").toString(), "audio2text_credits");
  EXPECT_EQ(checks[0].bodyObject().value("type").toString(), "audio2text_lianjie");
  delete page;
}
