// The dance show's entry page: the tab it opens on and the repeat record the custom tab gets,
// the switch that jumps once and slides after, the examples page's answer, and a theme
// change with both tabs holding their content.

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/features/lipsync_dance/ai_video_show_logic.h"
#include "app/features/lipsync_dance/ai_video_show_page.h"
#include "app/features/lipsync_dance/custom_dance_logic.h"
#include "app/features/lipsync_dance/custom_dance_tab.h"
#include "app/features/lipsync_dance/dance_template_logic.h"
#include "app/features/lipsync_dance/dance_template_tab.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/controls/toggle_switch.h"
#include "tests/dance_templates/dance_fixture.h"

namespace {

// Opens the entry page with chosen route arguments and then works it through its switch, its
// examples button and the theme event. The module and the repeat record decide which tab is built
// first. A custom record reaches the custom tab's controller in one of two ways: when the tab is
// built, or a short delay after an example comes back. Requests for the custom tab's
// configuration, told apart by their type, show whether that controller loaded again. The
// controllers sit in a shared registry, so leaving the page must also clear them out.
class DanceShowEntryTest : public DanceFixture {
 protected:
  static RouteArgs argsOf(std::optional<QString> type, QVariant renew = QVariant()) {
    RouteArgs args;
    // No type means no module at all in the arguments, which differs from a module with an empty
    // type.
    if (type) {
      ModuleInfo m = danceModule();
      m.type = *type;
      m.from = QStringLiteral("create");
      args.insert(QStringLiteral("module_info"), QVariant::fromValue(m));
    }
    // An invalid value leaves the key out, while a valid one of the wrong kind, such as 42, goes
    // in, so the page can be tested with both.
    if (renew.isValid()) args.insert(QStringLiteral("renew_data"), renew);
    return args;
  }
  QString proRenew() const {
    // The record travels as JSON text, not as a map. The paths are joined straight onto the base
    // address, which therefore has to end in a slash.
    const QString base = QString::fromStdString(backend.baseUrl());
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "video_dance_pro"},
                                                       {"video_url", base + "static/dance/pro_video_1.mp4"},
                                                       {"video_size", ""},
                                                       {"image_url", base + "static/dance/pro_image_1.jpg"},
                                                       {"image_size", ""}})
                                 .toJson(QJsonDocument::Compact));
  }
  // The examples page's answer, once it is on top.
  void answerExamples(const QVariant& result) {
    ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/inspireList"); }));
    router->back(result);
  }
  // grab() paints the widget afresh into a picture, so the pixel shows the colours in force at the
  // moment of the call.
  static QRgb pixelOf(QWidget* w, QPoint at) { return w->grab().toImage().pixel(at); }
  // Both tabs ask the same path for their configuration, and only the type in the body tells the
  // custom tab's requests from the template tab's.
  size_t customConfigs() const {
    size_t n = 0;
    for (const auto& r : backend.requestsTo("/tweetVideoDance/config"))
      if (r.bodyObject().value("type").toString() == QLatin1String("video_dance_pro")) ++n;
    return n;
  }
};

TEST_F(DanceShowEntryTest, TheOpeningTabAndTheRepeatRecordTheCustomTabGets) {
  struct Row {
    const char* name;
    std::optional<QString> module;
    QVariant renew;
    int tab;
    bool record;
    const char* logged;  // a line the page logs, or nothing
  };
  const QString pro = proRenew();
  // The page opens on the custom tab if either the module or a readable record is of the custom
  // type, and on the templates otherwise. A record of the template type does not pull a custom
  // module away from its tab. The record is kept only when it is custom and every field can be
  // read: with "video_url" as the number 5 it is dropped whole, and the module decides.
  const Row rows[] = {
      {"a custom module without renew data", QStringLiteral("video_dance_pro"), QVariant(), 1, false, nullptr},
      {"a template module with custom renew data", QStringLiteral("video_dance"), pro, 1, true, nullptr},
      {"renew data without type counts as templates", QStringLiteral("video_dance"),
       QStringLiteral(R"({"video_url":"https://x/v.mp4"})"), 0, false, nullptr},
      {"renew data of the template type", QStringLiteral("video_dance_pro"), QStringLiteral(R"({"type":"video_dance"})"),
       1, false, nullptr},
      {"renew data that is no JSON: the module's tab", QStringLiteral("video_dance_pro"), QStringLiteral("{oops"), 1,
       false, "视频舞蹈秀 error: "},
      {"renew data that is a JSON list", QStringLiteral("video_dance"), QStringLiteral("[1,2]"), 0, false,
       "视频舞蹈秀 error: "},
      {"renew data that is not a text", QStringLiteral("video_dance"), QVariant(42), 0, false, "视频舞蹈秀 error: "},
      {"a type of the wrong kind", QStringLiteral("video_dance"), QStringLiteral(R"({"type":7})"), 0, false,
       "视频舞蹈秀 error: "},
      {"a custom record with a field of the wrong kind", QStringLiteral("video_dance"),
       QStringLiteral(R"({"type":"video_dance_pro","video_url":5})"), 0, false, "视频舞蹈秀 error: "},
      {"no arguments: the templates", std::nullopt, QVariant(), 0, false, nullptr},
  };
  for (const Row& r : rows) {
    LogCapture logs;
    AiVideoShowPage* page = openShow(argsOf(r.module, r.renew));
    ASSERT_NE(page, nullptr) << r.name;
    EXPECT_EQ(page->openingTab(), r.tab) << r.name;
    EXPECT_EQ(page->tabSwitch()->index(), r.tab) << r.name;
    EXPECT_EQ(page->logic()->state.pageController->page.get(), r.tab) << r.name;
    // Compared exactly, because the page must stand on its opening tab from the start and not
    // slide there.
    EXPECT_EQ(page->position(), double(r.tab)) << r.name;
    EXPECT_EQ(page->logic()->state.renewData.has_value(), r.record) << r.name;
    if (r.logged) EXPECT_TRUE(logs.contains(QString::fromUtf8(r.logged))) << r.name;
    else EXPECT_FALSE(logs.contains(QStringLiteral("视频舞蹈秀 error: "))) << r.name;
    // Only the tab on show is built; the custom tab starts with the page's record.
    EXPECT_EQ(page->templateTab() != nullptr, r.tab == 0) << r.name;
    EXPECT_EQ(page->customTab() != nullptr, r.tab == 1) << r.name;
    if (CustomDanceTab* tab = page->customTab()) {
      // The custom tab works with the custom type even if the page was opened with a template
      // module, as in the second row. Where the user came from is carried over, the title is not.
      EXPECT_EQ(tab->logic()->state.moduleInfo->type, "video_dance_pro") << r.name;
      EXPECT_EQ(tab->logic()->state.moduleInfo->from, "create") << r.name;
      EXPECT_TRUE(tab->logic()->state.moduleInfo->title.isEmpty()) << r.name;
      ASSERT_TRUE(settleUntil([&] { return tab->logic()->state.configLoaded; })) << r.name;
      EXPECT_EQ(tab->logic()->state.renewData.has_value(), r.record) << r.name;
      if (r.record) {
        // The record is split between two places: the video's address goes into the data to be
        // sent, the picture into the image shown in the form.
        EXPECT_TRUE(tab->logic()->state.postData.video_url.endsWith("pro_video_1.mp4")) << r.name;
        EXPECT_EQ(tab->logic()->state.image.get().image, tab->logic()->state.renewData->image_url) << r.name;
      }
    }
    if (DanceTemplateTab* tab = page->templateTab())
      EXPECT_EQ(tab->logic()->state.moduleInfo->type, "video_dance") << r.name;
    router->back();
    ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); })) << r.name;
    // A controller left in the registry would still be there when the next row opens the same
    // page.
    EXPECT_FALSE(registry().isRegistered<AiVideoShowLogic>()) << r.name << ": the controller left with the page";
    EXPECT_FALSE(registry().isRegistered<CustomDanceLogic>()) << r.name;
  }
}

TEST_F(DanceShowEntryTest, TheFirstSwitchJumpsAndLaterOnesSlideOnTheEaseCurve) {
  AiVideoShowPage* page = openShow(argsOf(QStringLiteral("video_dance")));
  ASSERT_NE(page, nullptr);
  page->tabSwitch()->tapOption(1);
  // The clock has not been stepped since the tap, so being at 1 already means there was no slide.
  EXPECT_EQ(page->position(), 1.0) << "the first change jumps";
  ASSERT_NE(page->customTab(), nullptr) << "built when first shown";
  EXPECT_EQ(page->logic()->state.pageController->page.get(), 1);

  page->tabSwitch()->tapOption(0);
  EXPECT_EQ(page->position(), 1.0) << "a slide starts where the pager is";
  // Frames come every 16 ms, so the last one before 130 ms is at 128 ms: t = 128/260 =
  // 0.49231. On cubic(0.25, 0.1, 0.25, 1.0) x(s) = 0.75s - 0.75s^2 + s^3 reaches t at
  // s = 0.69294, where y(s) = 0.3s(1-s)^2 + 3s^2(1-s) + s^3 = 0.79465; the pager has moved
  // that far from 1 towards 0.
  clock->advance(130);
  EXPECT_NEAR(page->position(), 1.0 - 0.79465, 0.002);
  EXPECT_TRUE(page->templateTab()->isVisible() && page->customTab()->isVisible()) << "both in view while sliding";
  // This makes 276 ms in all. The last frame before 260 ms falls at 256, and the slide ends with
  // the next one, at 272.
  clock->advance(130 + Clock::kFrameMs);
  EXPECT_EQ(page->position(), 0.0) << "slid in 260 ms";
  // The resting tab is hidden, not destroyed, so it keeps its content for the way back.
  EXPECT_FALSE(page->customTab()->isVisible()) << "at rest only the chosen tab shows";
  EXPECT_NE(page->customTab(), nullptr) << "the other tab is kept";
}

TEST_F(DanceShowEntryTest, AnExampleMovesTheSwitchAndACustomOneFillsTheTabAHundredMsLater) {
  AiVideoShowPage* page = openShow(argsOf(QStringLiteral("video_dance")));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(settleUntil([&] { return page->templateTab()->logic()->state.templates->size() == 10; }));

  // A custom example: the switch moves at once; the tab's controller gets the record 100 ms
  // later and keeps it after its own 200 ms wait.
  page->examplesButton()->tap();
  answerExamples(QVariantMap{{"renew_data", proRenew()}});
  ASSERT_TRUE(settleUntil([&] { return page->tabSwitch()->index() == 1 && page->customTab(); }));
  // The reference is used before another page is opened, since a new entry may move the vector's
  // contents.
  const auto& examplesArgs = opened.back().args;
  EXPECT_EQ(opened.back().route, "/inspireList");
  EXPECT_EQ(examplesArgs.value("module_info").value<ModuleInfo>().type, "video_dance");
  CustomDanceTab* tab = page->customTab();
  EXPECT_EQ(page->position(), 1.0) << "the first change jumped";
  // The record reaches the controller 100 ms after the switch, which keeps it after its own
  // 200 ms wait, and applies it 200 ms after that. The switch came at most a frame before
  // the wait above ended, so 256 ms on it is not yet 300 ms since.
  advance(250);
  EXPECT_FALSE(tab->logic()->state.renewData) << "the tab was built without a record";
  const size_t configs = customConfigs();
  ASSERT_TRUE(settleUntil([&] { return tab->logic()->state.renewData.has_value(); }));
  ASSERT_TRUE(settleUntil([&] { return !tab->logic()->state.image.get().image.isEmpty(); }));
  EXPECT_TRUE(tab->logic()->state.postData.image_url.isEmpty()) << "the picture's address is settled at submission";
  EXPECT_TRUE(tab->logic()->state.image.get().image.endsWith("pro_image_1.jpg"));
  EXPECT_TRUE(tab->logic()->state.postData.video_url.endsWith("pro_video_1.mp4"));
  ASSERT_TRUE(settleUntil([&] { return customConfigs() > configs; })) << "the configuration asked again";

  // Another type moves to the templates and leaves the form as it is.
  page->examplesButton()->tap();
  answerExamples(QVariantMap{{"renew_data", QStringLiteral(R"({"type":"video_dance","template_id":"d01"})")}});
  // This is the second change and so it slides: the index moves at once, and the position has to
  // be waited for separately.
  ASSERT_TRUE(settleUntil([&] { return page->tabSwitch()->index() == 0 && page->position() == 0.0; }));
  EXPECT_TRUE(tab->logic()->state.postData.video_url.endsWith("pro_video_1.mp4"));

  // Answers that change nothing: no value, no renew_data, no type, not JSON, not a text.
  for (const QVariant& answer : {QVariant(), QVariant(QVariantMap{{"other", 1}}),
                                 QVariant(QVariantMap{{"renew_data", QStringLiteral(R"({"video_url":"x"})")}}),
                                 QVariant(QVariantMap{{"renew_data", QStringLiteral("[oops")}}),
                                 QVariant(QVariantMap{{"renew_data", 12}})}) {
    page->examplesButton()->tap();
    answerExamples(answer);
    // Twice the 100 ms an example needs to reach the controller, so a late effect of a useless
    // answer would show.
    advance(200);
    EXPECT_EQ(page->tabSwitch()->index(), 0);
    EXPECT_EQ(router->currentRouteName(), "/aiVideoShow");
  }
}

TEST_F(DanceShowEntryTest, AnExampleWhoseCustomControllerIsNotRegisteredMovesOnlyTheSwitch) {
  AiVideoShowPage* page = openShow(argsOf(QStringLiteral("video_dance_pro")));
  ASSERT_NE(page, nullptr);
  CustomDanceTab* tab = page->customTab();
  // The tab's own first load has to be over, or its request would be taken for one caused by the
  // example.
  ASSERT_TRUE(settleUntil([&] { return tab->logic()->state.configLoaded; }));
  // Going to the templates first gives the example a switch to move. It also uses up the first
  // change, which jumps, so the next one slides.
  page->tabSwitch()->tapOption(0);
  // Longer than the 260 ms a slide takes, so the page would be at rest either way.
  advance(300);
  const size_t configs = customConfigs();
  // The controller goes before the example's 100 ms are up.
  std::shared_ptr<CustomDanceLogic> gone = tab->logic();
  registry().remove<CustomDanceLogic>();
  // Called directly, without the examples page, so no time passes between removing the controller
  // and handing over the example.
  page->logic()->onExampleReturned(proRenew());
  EXPECT_EQ(page->tabSwitch()->index(), 1) << "the switch moved";
  // Well beyond the waits of 100, 200 and 200 ms that a delivered record goes through, and beyond
  // the slide, so nothing is still on its way.
  advance(1000);
  EXPECT_FALSE(gone->state.renewData) << "the form is not filled";
  EXPECT_EQ(customConfigs(), configs);
  EXPECT_EQ(page->position(), 1.0);
}

TEST_F(DanceShowEntryTest, AThemeChangeRepaintsThePageAndBothTabsKeepTheirContent) {
  AiVideoShowPage* page = openShow(argsOf(QStringLiteral("video_dance")));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(settleUntil([&] { return page->templateTab()->logic()->state.templates->size() == 10; }));
  page->tabSwitch()->tapOption(1);
  CustomDanceTab* tab = page->customTab();
  ASSERT_TRUE(settleUntil([&] { return tab->logic()->state.configLoaded; }));
  tab->logic()->chooseExampleImage(0);
  const PickedImage picked = tab->logic()->state.image.get();
  ASSERT_FALSE(picked.image.isEmpty());
  // A point just above the area that holds the tabs, so the colour read is the page's own and not
  // that of a tab's content.
  const QPoint band(5, page->pageArea()->y() - 5);
  const QRgb light = pixelOf(page, band);

  // The colours are switched before the event goes out, so whatever repaints in answer to it
  // already finds the new ones.
  setDarkTheme(true);
  appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
  advance(50);
  const QRgb dark = pixelOf(page, band);
  // The theme belongs to the whole process, so it is put back as soon as the dark pixel has been
  // read.
  setDarkTheme(false);
  EXPECT_NE(light, dark) << "the page painted with the other colours";
  EXPECT_LT(qGray(dark), qGray(light));
  EXPECT_EQ(page->templateTab()->logic()->state.templates->size(), 10) << "the template list stays";
  // The same object as before: the tab was repainted and not built again, which would have lost
  // the chosen picture.
  EXPECT_EQ(page->customTab(), tab);
  EXPECT_EQ(tab->logic()->state.image.get(), picked) << "the custom form stays";
  EXPECT_EQ(page->tabSwitch()->index(), 1);
}

}  // namespace
