// The digital-human entry and its picture tab against the in-process local back end under a
// FakeClock: the start tab, the pager's curve, examples, the pick sheets, the configuration,
// the picture history with its 7-day rule and its cut to six, the upload, the repeat data and
// the submission.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QJsonDocument>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <cmath>
#include <utility>

#include "app/backend/api_result.h"
#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/digital_human_logic.h"
#include "app/features/talking_head/digital_human_page.h"
#include "app/features/talking_head/oral_create_image_logic.h"
#include "app/features/talking_head/oral_create_image_page.h"
#include "app/features/talking_head/oral_tab_parts.h"
#include "app/media/media_hooks.h"
#include "app/media/media_source.h"
#include "app/media/own_picture.h"
#include "app/media/temp_folder.h"
#include "app/paint/colors.h"
#include "app/widgets/forms/create_button.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "app/widgets/media/trim_sheet.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/sheets/media_guide_sheet.h"
#include "tavrin/channels.h"
#include "tests/talking_head/voice_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// A voice with an id counts as complete for the form even when the address is empty; several tests
// below rely on that.
DubbingAudio oralAudio(const QString& id, const QString& url = {}) {
  DubbingAudio a;
  a.audio_id = id;
  a.audio_url = url;
  return a;
}

// The type decides the start tab and is sent with the configuration request. The title only
// repeats it.
ModuleInfo oralModule(const QString& type) {
  ModuleInfo m;
  m.type = type;
  m.title = type;
  return m;
}

}  // namespace

// Runs the real create and history pages in a router of its own, with the neighbouring routes
// replaced by blank pages that record how they were opened. Tests either drive a whole page
// through openEntry() or openImageTab(), or work on a bare controller from tabLogic(). File picks
// are answered from `nextPick`, and warnings land in warningMessage() instead of a dialog.
class OralCreateTest : public VoiceFixture {
 public:
  void SetUp() override {
    // The base comes first because the window, router and back end used below belong to it. The
    // preferences are then emptied so that no stored history or remembered voice source leaks in
    // from an earlier test.
    VoiceFixture::SetUp();
    prefs().clear();
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
    mediaHooks().showWarningDialog = [](const QString& m) { warningMessage().set(m); };
    // The fixture's routes, the examples list and the work page recorded.
    router.reset();
    // The old router is already destroyed at this point, so two routers never hold the same window
    // at once. The table is moved into the new one, so every route has to be added before that.
    RouteTable table;
    table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none);
    for (const char* name : {"/aiVideoOralCreate", "/aiVideoOralHistory"})
      table.add(QString::fromLatin1(name), appRoutes().find(QString::fromLatin1(name))->build, Transition::none);
    // Opening one of these appends to `opened` and `openedArgs` together, so the last entries of
    // the two lists describe the same call. Tests answer such a page by calling router->back()
    // with the value a real page would return.
    for (const char* name : {"/inspireList", "/aiVideoDetail", "/aiVideoOralSystem"}) {
      const QString route = QString::fromLatin1(name);
      table.add(name, [this, route](const RouteArgs& a) -> Page* {
        opened << route;
        openedArgs << a;
        return new Page(a);
      }, Transition::none);
    }
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->toNamed(QStringLiteral("/nav"));
    // Other methods get an empty success so that their callers do not hang. For openFile an empty
    // `nextPick` becomes a null value, which is a cancelled pick; it is still counted in `picks`.
    tavrin::ChannelRegistry::instance().setMethodHandler(
        "file_selector", [this](const QString& method, const QVariant&, tavrin::MethodResult result) {
          if (method != QLatin1String("openFile")) return result(tavrin::ChannelReply::success(QVariant()));
          ++picks;
          result(tavrin::ChannelReply::success(nextPick.isEmpty() ? QVariant() : QVariant(nextPick)));
        });
    step(100);
  }
  void TearDown() override {
    // The handler captures this fixture, so it has to go before the fixture does.
    tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
    // The page's controller is found through the global registry; removing it keeps the next test
    // from meeting this one's state.
    registry().remove<OralCreateImageLogic>();
    setAssetsDirForTests(QString());
    resetMediaHooks();
    VoiceFixture::TearDown();
  }

  // A JPEG of `w` x `h` outside the app's folders (as the user's gallery) or inside them.
  QString picture(const QString& name, int w, int h, bool inTemp = false) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 120, 90));
    // The place matters to the tests: files in the app's temporary folder stand for pictures the
    // app already owns and may delete, while the gallery folder holds what the picker hands over.
    const QString folder = inTemp ? appTempDir() : dir.filePath(QStringLiteral("gallery"));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // string, so a failed save is only recorded here.
    EXPECT_TRUE(img.save(path, "JPEG"));
    return path;
  }
  // A tab controller with the picture module, not bound to a page.
  std::shared_ptr<OralCreateImageLogic> tabLogic() {
    auto l = std::make_shared<OralCreateImageLogic>();
    l->state.module = oralModule(QStringLiteral("lips_image"));
    // Answers the question about the picture's source at once, so pickPicture() goes straight to
    // the file picker without a sheet to click through.
    l->chooseSource = []() -> Task<std::optional<ImageSource>> { co_return ImageSource::gallery; };
    return l;
  }
  // Each entry is one compact JSON text, in the given order. The first is taken as the newest, so
  // the last is the one dropped when the history overflows.
  void storeHistory(const QList<PickedImage>& entries) {
    QStringList texts;
    for (const PickedImage& p : entries) texts << QString::fromUtf8(QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact));
    prefs().setTextList(QLatin1String(kOralLocalImagesKey), texts);
  }
  // The file is really written at the size the entry declares, because loading the history skips
  // entries whose file is missing.
  PickedImage entry(const QString& name, const QString& address) {
    PickedImage p;
    p.path = picture(name, 600, 800, true);
    p.image = address;
    p.image_width = 600;
    p.image_height = 800;
    return p;
  }
  DigitalHumanPage* openEntry(const RouteArgs& args) {
    // Fixture and arguments are passed as parameters, not captured: parameters are copied into the
    // coroutine's frame, while the captures would die with the temporary lambda at the end of this
    // statement. The route's answer is added to `results` once the page is left.
    [](OralCreateTest* f, RouteArgs a) -> Task<> {
      f->results << co_await f->router->toNamed(QStringLiteral("/aiVideoOralCreate"), a);
    }(this, args);
    DigitalHumanPage* page = nullptr;
    // The condition also stores the page, so a timeout leaves nullptr and the caller's
    // ASSERT_TRUE(page) reports it.
    until([&] { return (page = shown<DigitalHumanPage>()) != nullptr; });
    return page;
  }
  // The entry with the picture module, on its picture tab once that has loaded; nullptr else.
  OralCreateImagePage* openImageTab() {
    RouteArgs args;
    args.insert("module_info", QVariant::fromValue(oralModule("lips_image")));
    DigitalHumanPage* page = openEntry(args);
    auto* tab = page ? dynamic_cast<OralCreateImagePage*>(page->tab(1)) : nullptr;
    // The first reload runs by itself after the page opens. Waiting for its end keeps it from
    // overwriting what a test sets afterwards.
    if (!tab || !until([&] { return tab->logic()->reloadsEnded() > 0; })) return nullptr;
    return tab;
  }
  template <typename T>
  bool wait(Task<T>& t) {
    // False means that the wait ran out, not that the task failed, so callers assert on it before
    // they use anything the task produced.
    return until([&] { return t.isDone(); });
  }

  // Only the blank pages from SetUp() are listed; "/nav", the create page and the history page are
  // not, so tests look for those in the router instead.
  QStringList opened;
  QList<RouteArgs> openedArgs;
  // The path the next openFile call returns. It stays in force for later picks until it is changed
  // or cleared.
  QString nextPick;
  int picks = 0;
};

// ---- entry ----

TEST_F(OralCreateTest, StartTabFollowsTheModuleKindAndRepeatDataGoesToThatTabOnly) {
  struct Row {
    const char* name;
    // None leaves "module_info" out of the arguments altogether.
    std::optional<QString> type;
    int tab;
  };
  // Only "lips_image" starts on tab 1. The video kind, an unknown kind and a missing module all
  // start on tab 0.
  const Row rows[] = {{"lips_image", QStringLiteral("lips_image"), 1},
                      {"lips_video", QStringLiteral("lips_video"), 0},
                      {"another kind", QStringLiteral("lips_sync"), 0},
                      {"no module", std::nullopt, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RouteArgs args;
    if (r.type) args.insert("module_info", QVariant::fromValue(oralModule(*r.type)));
    // The picture address is empty and only a voice is given, so a chosen voice is the sign that a
    // tab received the repeat data.
    args.insert("renew_data", QVariant::fromValue(QJsonObject{{"image_url", ""}, {"audio_url", "https://x.test/a.wav"}}));
    DigitalHumanPage* page = openEntry(args);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->currentTab(), r.tab);
    EXPECT_EQ(page->tabSwitch()->index(), r.tab);
    // The pager stands exactly on its tab from the start, with no run towards it.
    EXPECT_DOUBLE_EQ(page->pagerPosition(), r.tab);
    auto* tab = dynamic_cast<OralCreateImagePage*>(page->tab(1));
    ASSERT_TRUE(tab);
    ASSERT_TRUE(until([&] { return tab->logic()->reloadsEnded() > 0; }));
    // The picture tab is filled only when it is the first tab.
    EXPECT_EQ(tab->logic()->state.selectedAudio.has_value(), r.tab == 1);
    router->back();
    // The next row searches for the page by type, so the old one has to be gone or it would be
    // found again.
    ASSERT_TRUE(until([&] { return !shown<DigitalHumanPage>(); }));
  }
}

// Checks the pager half-way and at the end of its run, then switches there and back to show that
// the tab, its controller and its picture are the same objects and values as before.
TEST_F(OralCreateTest, SwitchMovesThePagerAlongTheEaseCurveAndKeepsThePictureTab) {
  RouteArgs args;
  args.insert("module_info", QVariant::fromValue(oralModule("lips_video")));
  DigitalHumanPage* page = openEntry(args);
  ASSERT_TRUE(page);
  auto* tab = dynamic_cast<OralCreateImagePage*>(page->tab(1));
  ASSERT_TRUE(until([&] { return tab->logic()->reloadsEnded() > 0; }));
  PickedImage kept = entry("kept.jpg", "https://cos.test/kept.jpg");
  tab->logic()->setPickedImage(kept);
  // cubic(0.25, 0.1, 0.25, 1) at t = 0.5: x(s) = 0.5 at s = 0.4102, y(s) = 0.8024.
  const Curve ease = Curve::cubic(0.25, 0.1, 0.25, 1.0);
  EXPECT_NEAR(ease(0.5), 0.802, 0.0005);
  page->tabSwitch()->switchTo(1);
  step(130);
  // The run starts on the frame after the tap: 130 ms is reached within one frame.
  const double frame = double(Clock::kFrameMs) / DigitalHumanPage::kSwitchMs;
  // The lower bound is the curve one frame short of the middle, with 1e-9 for rounding; the upper
  // bound is just above the curve's value of 0.8024 at the middle. A linear run would be near 0.5
  // and fail.
  EXPECT_GE(page->pagerPosition(), ease(0.5 - frame) - 1e-9);
  EXPECT_LE(page->pagerPosition(), 0.8025);
  step(200);
  EXPECT_DOUBLE_EQ(page->pagerPosition(), 1.0);
  page->tabSwitch()->switchTo(0);
  step(300);
  page->tabSwitch()->switchTo(1);
  step(300);
  EXPECT_EQ(dynamic_cast<OralCreateImagePage*>(page->tab(1)), tab);
  EXPECT_EQ(tab->logic()->state.picked.get().image, kept.image);
  EXPECT_EQ(registry().tryFind<OralCreateImageLogic>(), tab->logic());
}

// Plays the examples page by returning a "renew_data" text from the recorded route. Only a JSON
// object may start another reload; neither a broken text nor a list may touch the form.
TEST_F(OralCreateTest, ExampleRefillsThePictureTabAndInvalidJsonChangesNothing) {
  RouteArgs args;
  args.insert("module_info", QVariant::fromValue(oralModule("lips_image")));
  DigitalHumanPage* page = openEntry(args);
  ASSERT_TRUE(page);
  auto* tab = dynamic_cast<OralCreateImagePage*>(page->tab(1));
  ASSERT_TRUE(until([&] { return tab->logic()->reloadsEnded() == 1; }));
  struct Row {
    const char* name;
    QString text;
    bool applied;
  };
  // "[1]" parses as JSON but is not an object, so it covers a different refusal from "{oops".
  const Row rows[] = {{"not JSON", QStringLiteral("{oops"), false},
                      {"a list", QStringLiteral("[1]"), false},
                      {"settings", QStringLiteral(R"({"audio_url":"https://x.test/e.wav","audio_title":"示例"})"), true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Applied rows are measured against this count, since reloads from the opening and from
    // earlier rows are already in it.
    const int before = tab->logic()->reloadsEnded();
    Task<> t = page->openExamples();
    ASSERT_TRUE(until([&] { return router->currentRouteName() == QLatin1String("/inspireList"); }));
    EXPECT_EQ(openedArgs.last().value("module_info").value<ModuleInfo>().type, QStringLiteral("lips_image"));
    router->back(QVariantMap{{"renew_data", r.text}});
    ASSERT_TRUE(wait(t));
    if (r.applied) {
      ASSERT_TRUE(until([&] { return tab->logic()->reloadsEnded() == before + 1 && tab->logic()->state.selectedAudio; }));
      EXPECT_TRUE(tab->logic()->state.selectedAudio->audio_name.startsWith("示例_"));
    } else {
      // Something that must not happen cannot be waited for, so the clock is moved on to give an
      // unwanted reload the chance to show.
      step(600);
      EXPECT_EQ(tab->logic()->reloadsEnded(), before);
    }
    EXPECT_EQ(page->currentTab(), 1);
  }
}

TEST_F(OralCreateTest, PickSheetsGiveTheGalleryFromTheirButtonAndNothingWhenDismissed) {
  // A sheet that has been closed may still be found for a moment, so the wait below demands a
  // different one. QPointer turns null when that sheet is deleted, so a new sheet placed at the
  // same address is not mistaken for it.
  QPointer<MediaGuideSheet> previous;
  for (bool image : {true, false}) {
    for (bool button : {true, false}) {
      SCOPED_TRACE(std::string(image ? "picture" : "video") + (button ? " button" : " dismissed"));
      Task<std::optional<ImageSource>> t = image ? showOralImagePickSheet() : showOralVideoPickSheet();
      MediaGuideSheet* sheet = nullptr;
      ASSERT_TRUE(until([&] {
        sheet = shown<MediaGuideSheet>();
        return sheet && (!previous || sheet != previous.data());
      }));
      previous = sheet;
      EXPECT_EQ(sheet->selectButton()->text(),
                tr_(image ? "aivideo_oral_create_image_sheet_select_btn_video" : "aivideo_oral_create_video_sheet_select_btn_video"));
      // The first tip differs between the two sheets, which proves that the right one opened.
      EXPECT_EQ(sheet->correctTip(0)->text(), image ? QStringLiteral("面部五官清晰") : QStringLiteral("开始说话前，有嘴巴闭合画面"));
      if (button)
        sheet->selectButton()->click();
      else
        MiSheet::close(sheet);
      ASSERT_TRUE(wait(t));
      // Dismissing gives no source at all, so the caller can tell it from a choice.
      EXPECT_EQ(t.result(), button ? std::optional<ImageSource>(ImageSource::gallery) : std::nullopt);
    }
  }
}

// ---- configuration ----

TEST_F(OralCreateTest, ConfigurationFieldsApplyOneByOneAndBadKindsKeepDefaults) {
  // Each row loads the tab once with another configuration answer. No value keeps the local back
  // end's own answer, an Undefined value stands for a refused request, and anything else is sent
  // as "image_config".
  struct Row {
    const char* name;
    std::optional<QJsonValue> config;  // none: the studio's answer
    QString placeholder;
    int minSide;
    int crops;
  };
  // Each field falls back alone. With "extension" as a plain text, "#EXT#" becomes the default
  // "jpg/png", while a list of "webp" and 7 gives "webp/7". A "pixel" or "crop" of the wrong kind
  // leaves a minimum of 0 and no ratios; without a usable configuration the placeholder is a
  // single space.
  const Row rows[] = {
      {"studio", std::nullopt, "支持 jpg/png 格式，单人正脸照片效果最佳", 512, 3},
      {"refused", QJsonValue(QJsonValue::Undefined), " ", 0, 0},
      {"a list", QJsonArray{QJsonObject{{"pixel", QJsonObject{{"min", 900}}}}}, " ", 0, 0},
      {"bad kinds", QJsonObject{{"extension", "jpg"}, {"pixel", QJsonArray{512}}, {"crop", QJsonObject{{"a", 1}}},
                                {"placeholder", "#EXT#"}},
       "jpg/png", 0, 0},
      {"numbers as texts", QJsonObject{{"extension", QJsonArray{"webp", 7}}, {"placeholder", "#EXT#"}}, "webp/7", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The refusal's toast is expected in one row only, so toasts of earlier rows must not remain.
    toasts.clear();
    if (r.config && r.config->isUndefined())
      backend.on("/tweetLipsVideo/config", [](const Request&) { return Reply::failure(10010, "配置暂不可用"); });
    else if (r.config)
      backend.on("/tweetLipsVideo/config", [c = *r.config](const Request&) { return Reply::ok(QJsonObject{{"image_config", c}}); });
    auto l = tabLogic();
    Task<> t = l->reload(std::nullopt);
    ASSERT_TRUE(wait(t));
    EXPECT_EQ(l->state.placeholderText(), r.placeholder);
    EXPECT_EQ(l->state.minSide, r.minSide);
    EXPECT_EQ(l->state.cropRatios.size(), r.crops);
    EXPECT_EQ(toasts.contains("配置暂不可用"), r.config && r.config->isUndefined());
    EXPECT_EQ(l->state.credits.credits, 40) << "the cost of lips_image_credits";
    const auto cfg = backend.lastRequest("/tweetLipsVideo/config");
    ASSERT_TRUE(cfg);
    // Comparing the whole object also catches extra keys; "from" is sent even though it is empty.
    EXPECT_EQ(cfg->bodyObject(), (QJsonObject{{"from", ""}, {"type", "lips_image"}}));
    backend.off("/tweetLipsVideo/config");
  }
}

// ---- picking and the history ----

TEST_F(OralCreateTest, PickWithoutConfigurationTakesAnySizeWithoutCropSheet) {
  backend.on("/tweetLipsVideo/config", [](const Request&) { return Reply::ok(QJsonObject{}); });
  auto l = tabLogic();
  Task<> loaded = l->reload(std::nullopt);
  ASSERT_TRUE(wait(loaded));
  nextPick = picture("small.jpg", 100, 120);
  Task<> t = l->pickPicture();
  // The entry is added before its upload has ended, so the size of the history alone would be
  // reached too early.
  ASSERT_TRUE(until([&] { return l->state.history.size() == 1 && !l->state.uploading.get(); }));
  EXPECT_FALSE(shown<ImageCropSheet>());
  EXPECT_TRUE(l->state.history[0].image.startsWith("http"));
  // The history points to the app's own copy, not to the picked gallery file, so a later deletion
  // cannot touch the user's original.
  EXPECT_TRUE(QFileInfo(l->state.history[0].path).fileName().startsWith("oral_"));
  EXPECT_TRUE(l->state.history[0].path.contains("/Custom/"));
  EXPECT_EQ(l->state.picked.get().image, l->state.history[0].image);
  backend.off("/tweetLipsVideo/config");
}

// A large camera picture: re-encoded, written and uploaded quickly enough to be waited for.
TEST_F(OralCreateTest, LargePictureHasItsHistoryEntryWithAnAddressSoon) {
  backend.on("/tweetLipsVideo/config", [](const Request&) { return Reply::ok(QJsonObject{}); });
  auto l = tabLogic();
  Task<> loaded = l->reload(std::nullopt);
  ASSERT_TRUE(wait(loaded));
  nextPick = picture("large.jpg", 4000, 3000);
  // Real time is measured here, because re-encoding a 4000 x 3000 picture costs actual work that
  // the fake clock does not show.
  QElapsedTimer timer;
  timer.start();
  Task<> t = l->pickPicture();
  // The entry first appears as a placeholder without an address, so the address is what marks the
  // upload as finished.
  ASSERT_TRUE(until([&] { return l->state.history.size() == 1 && !l->state.history[0].image.isEmpty(); }));
  const qint64 ms = timer.elapsed();
  RecordProperty("large_picture_ms", int(ms));
  fprintf(stderr, "large picture: history entry with an address after %lld ms\n", static_cast<long long>(ms));
  EXPECT_LT(ms, 10000) << "generous for a loaded machine; about 1 s expected";
  backend.off("/tweetLipsVideo/config");
}

// Covers both ways after a pick. With crop ratios the sheet opens first and leaving it adds
// nothing; without them the picture goes straight to the check of its sides.
TEST_F(OralCreateTest, PickWithConfigurationOpensCropSheetAndRefusesASideBelowTheMinimum) {
  auto l = tabLogic();
  Task<> loaded = l->reload(std::nullopt);
  ASSERT_TRUE(wait(loaded));
  // 511 is one pixel below the configured minimum of 512, and only the width is short: one side is
  // enough for the refusal.
  nextPick = picture("narrow.jpg", 511, 900);
  Task<> t = l->pickPicture();
  ImageCropSheet* crop = nullptr;
  ASSERT_TRUE(until([&] { return (crop = shown<ImageCropSheet>()) != nullptr; }));
  (void)crop;
  router->back();
  ASSERT_TRUE(until([&] { return !shown<ImageCropSheet>(); }));
  EXPECT_TRUE(l->state.history.isEmpty());
  // Without crop ratios the re-encoded picture meets the side check.
  backend.on("/tweetLipsVideo/config", [](const Request&) {
    return Reply::ok(QJsonObject{{"image_config", QJsonObject{{"pixel", QJsonObject{{"min", 512}}}}}});
  });
  Task<> again = l->reload(std::nullopt);
  ASSERT_TRUE(wait(again));
  // Emptied first, so that the wait below can only end on the warning of this pick.
  warningMessage().set(QString());
  Task<> refused = l->pickPicture();
  ASSERT_TRUE(until([&] { return !warningMessage().get().isEmpty(); }));
  EXPECT_EQ(warningMessage().get(), QStringLiteral("图片高度和宽度不能小于512像素"));
  EXPECT_TRUE(l->state.history.isEmpty());
  EXPECT_FALSE(l->state.uploading.get());
  // The refusal comes before any upload is prepared, so nothing was sent.
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u);
  backend.off("/tweetLipsVideo/config");
}

// Follows one picture from its placeholder to the end of its upload, once accepted and once
// refused by the safety check, with a new controller and empty preferences each time.
TEST_F(OralCreateTest, GoodPictureRunsTheRingAndARefusedOneIsDeleted) {
  for (bool unsafe : {false, true}) {
    SCOPED_TRACE(unsafe ? "refused by the safety check" : "good");
    backend.clearRequests();
    prefs().clear();
    if (unsafe) backend.on("/upload/checkImageSafety", [](const Request&) { return Reply::ok(QJsonObject{{"result", 0}}); });
    warningMessage().set(QString());
    auto l = tabLogic();
    double top = 0;
    // The progress is back at 0 by the time the task ends, so the highest value has to be caught
    // while it changes.
    l->state.progress.observe(window.get(), [&] { top = std::max(top, l->state.progress.get()); });
    PickedImage p;
    p.path = picture("new.jpg", 600, 800, true);
    p.image_width = 600;
    p.image_height = 800;
    Task<> t = l->processPickedPicture(p);
    // Checked before any waiting: the call itself already marks the upload and adds the
    // placeholder, so the user sees the picture at once.
    EXPECT_TRUE(l->state.uploading.get());
    ASSERT_EQ(l->state.history.size(), 1);
    EXPECT_TRUE(l->state.history[0].image.isEmpty()) << "the placeholder";
    ASSERT_TRUE(wait(t));
    EXPECT_FALSE(l->state.uploading.get());
    EXPECT_EQ(l->state.progress.get(), 0.0);
    EXPECT_EQ(backend.requestCount("/upload/preSign"), 1u);
    EXPECT_EQ(backend.requestCount("/upload/checkImageSafety"), 1u);
    if (unsafe) {
      EXPECT_EQ(warningMessage().get(), tr_("chat_image_unsafe"));
      // A refused picture leaves no trace: its file, its history entry and the possibility to
      // submit are all gone.
      EXPECT_FALSE(QFile::exists(p.path));
      EXPECT_TRUE(l->state.history.isEmpty());
      EXPECT_FALSE(l->state.canSubmit.get());
    } else {
      // The ring's highest value is 0.9; it never shows a full circle before it returns to 0.
      EXPECT_NEAR(top, 0.9, 1e-9);
      ASSERT_EQ(l->state.history.size(), 1);
      EXPECT_TRUE(l->state.history[0].image.startsWith("http"));
      // Width first, then height, joined by a comma.
      EXPECT_EQ(l->state.submission.image_size, "600,800");
      EXPECT_EQ(prefs().getTextList(kOralLocalImagesKey).size(), 1);
    }
    backend.off("/upload/checkImageSafety");
  }
}

// The list is cut from its end. Entries h0 to h5 are full at six; the new picture goes to the
// front, h5 falls out and its file is deleted, while the files of h0 to h4 stay.
TEST_F(OralCreateTest, SeventhPictureLeavesSixAndDeletesTheDroppedFile) {
  QList<PickedImage> six;
  for (int i = 0; i < 6; ++i) six << entry(QStringLiteral("h%1.jpg").arg(i), QStringLiteral("https://cos.test/h%1.jpg").arg(i));
  storeHistory(six);
  auto l = tabLogic();
  l->loadLocalImages();
  ASSERT_EQ(l->state.history.size(), 6);
  // The oldest is the one shown: dropping it clears the form too.
  Task<> shownOld = l->setPickedImage(six[5]);
  PickedImage p;
  p.path = picture("seventh.jpg", 600, 800, true);
  p.image_width = 600;
  p.image_height = 800;
  Task<> t = l->processPickedPicture(p);
  ASSERT_TRUE(wait(t));
  // Waited for on its own, since the dropped file may be deleted after the picture's task has
  // ended.
  ASSERT_TRUE(until([&] { return !QFile::exists(six[5].path); }));
  ASSERT_EQ(l->state.history.size(), 6);
  EXPECT_EQ(l->state.history[0].path, p.path);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(QFile::exists(six[i].path));
  // The dropped entry was the shown one, so clearing it must not clear the picture that has just
  // replaced it.
  EXPECT_EQ(l->state.picked.get().path, p.path) << "the new picture is shown";
  EXPECT_EQ(prefs().getTextList(kOralLocalImagesKey).size(), 6);
}

TEST_F(OralCreateTest, LoadSkipsMissingFilesAndUnreadableTextsAndMarksOldFiles) {
  const PickedImage fresh = entry("fresh.jpg", "https://cos.test/fresh.jpg");
  const PickedImage old = entry("old.jpg", "https://cos.test/old.jpg");
  const PickedImage gone = entry("gone.jpg", "https://cos.test/gone.jpg");
  QFile::remove(gone.path);
  QFile f(old.path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // The age comes from the file's modification time, held against the fake clock's wall time.
  // Eight days is one more than the rule allows. The file has to be open for its time to be set.
  ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(clock->wallMs() - 8LL * 86400 * 1000), QFileDevice::FileModificationTime));
  f.close();
  storeHistory({fresh, old, gone});
  QStringList texts = prefs().getTextList(kOralLocalImagesKey);
  // One text that is not JSON, one without a path and one whose path is a number. With the missing
  // file that makes four of the six texts skipped, and two entries remain.
  texts << "not json" << R"({"image":"https://cos.test/x.jpg"})" << R"({"path":5})";
  prefs().setTextList(kOralLocalImagesKey, texts);
  auto l = tabLogic();
  l->loadLocalImages();
  ASSERT_EQ(l->state.history.size(), 2);
  EXPECT_EQ(l->state.history[0].path, fresh.path);
  EXPECT_FALSE(l->state.history[0].expired);
  // An old entry is kept and only marked; the new upload waits until it is chosen.
  EXPECT_TRUE(l->state.history[1].expired);
}

// Choosing an expired entry uploads its file again. Until a new address arrives the form cannot be
// submitted, and a failed upload must not fall back to the old address.
TEST_F(OralCreateTest, ExpiredPictureIsUploadedAgainAndTheButtonWaitsForIt) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "upload fails" : "upload succeeds");
    prefs().clear();
    PickedImage old = entry(fails ? "old2.jpg" : "old1.jpg", "https://cos.test/old.jpg");
    QFile f(old.path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(clock->wallMs() - 8LL * 86400 * 1000), QFileDevice::FileModificationTime));
    f.close();
    storeHistory({old});
    auto l = tabLogic();
    l->loadLocalImages();
    // With a voice already chosen, the picture alone decides whether the form can be submitted.
    l->selectAudio(oralAudio("a1", "https://x.test/a.wav"));
    if (fails) backend.setUploadMode(localbackend::LocalBackend::UploadMode::Refuse);
    const int overlays = loadingShown;
    Task<> t = l->setPickedImage(l->state.history[0]);
    // Read before any waiting, so it proves that the button is disabled by the call itself and not
    // only at the end of the upload.
    EXPECT_FALSE(l->state.canSubmit.get()) << "the old address is not submitted";
    ASSERT_TRUE(wait(t));
    EXPECT_GT(loadingShown, overlays);
    // Set back before the checks, because the failing row leaves the pass early with `continue`.
    backend.setUploadMode(localbackend::LocalBackend::UploadMode::Accept);
    if (fails) {
      EXPECT_FALSE(l->state.canSubmit.get());
      EXPECT_TRUE(l->state.submission.image_url.isEmpty());
      continue;
    }
    const QString fresh = l->state.picked.get().image;
    EXPECT_TRUE(fresh.startsWith("http"));
    EXPECT_NE(fresh, old.image);
    EXPECT_EQ(l->state.submission.image_url, fresh);
    EXPECT_TRUE(l->state.canSubmit.get());
    // The stored entry gets the new address too, so a later start does not load the old one.
    EXPECT_TRUE(prefs().getTextList(kOralLocalImagesKey).first().contains(fresh));
    // The file's time is moved to the present, so its seven days start again; two seconds are
    // allowed for the file system's rounding.
    EXPECT_LT(std::llabs(QFileInfo(old.path).lastModified().toMSecsSinceEpoch() - clock->wallMs()), 2000);
  }
}

// Two placeholders share the same empty address, so comparing addresses alone would remove both.
// Here each action may take out only the entry it names, found by its path.
TEST_F(OralCreateTest, EntriesWithoutAddressMatchOnlyThemselves) {
  auto l = tabLogic();
  PickedImage a, b;
  a.path = picture("a.jpg", 10, 10, true);
  b.path = picture("b.jpg", 10, 10, true);
  const PickedImage withAddress = entry("c.jpg", "https://cos.test/c.jpg");
  struct Row {
    const char* name;
    std::function<void()> act;
    QStringList left;  // paths
  };
  const Row rows[] = {
      {"deleting one", [&] { l->deleteLocalImage(a); }, {b.path, withAddress.path}},
      {"resetting the second placeholder", [&] { l->resetUpload(b.path); }, {a.path, withAddress.path}},
      {"resetting a path that is not there", [&] { l->resetUpload("/nowhere.jpg"); }, {a.path, b.path, withAddress.path}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Every row starts from the same three entries with `b` shown, whatever the row before has
    // removed.
    l->state.history = {a, b, withAddress};
    l->state.picked.set(b);
    r.act();
    step(50);
    QStringList left;
    for (const PickedImage& e : l->state.history) left << e.path;
    EXPECT_EQ(left, r.left);
    // In the second row `b` itself leaves the history through resetUpload() and still stays the
    // shown picture.
    EXPECT_EQ(l->state.picked.get().path, b.path) << "only a deletion of the shown entry clears it";
  }
  EXPECT_FALSE(sameOralEntry(a, b));
  // Two blank entries have neither a path nor an address to share, and so do not count as the
  // same.
  EXPECT_FALSE(sameOralEntry(PickedImage(), PickedImage()));
}

// Deleting the shown entry has to undo everything that depends on it: the box, the button, the
// file and the stored text. The voice stays chosen, so the button goes off because of the missing
// picture alone.
TEST_F(OralCreateTest, RemovingTheShownEntryEmptiesTheBoxAndDisablesTheButton) {
  auto l = tabLogic();
  const PickedImage e = entry("shown.jpg", "https://cos.test/shown.jpg");
  storeHistory({e});
  l->loadLocalImages();
  l->selectAudio(oralAudio("a1"));
  Task<> s = l->setPickedImage(e);
  ASSERT_TRUE(wait(s));
  EXPECT_TRUE(l->state.canSubmit.get());
  Task<> d = l->deleteLocalImage(e);
  ASSERT_TRUE(wait(d));
  EXPECT_TRUE(l->state.picked.get().image.isEmpty());
  EXPECT_FALSE(l->state.canSubmit.get());
  EXPECT_FALSE(QFile::exists(e.path));
  EXPECT_TRUE(prefs().getTextList(kOralLocalImagesKey).isEmpty());
}

// ---- repeat data ----

TEST_F(OralCreateTest, RepeatDataWithOnlyAnAudioAddressMakesAnExtractAudio) {
  struct Row {
    const char* name;
    QString title;
    QString prefix;
  };
  const Row rows[] = {{"titled", "我的配音", "我的配音_"}, {"untitled", "", "AI 配音_"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto l = tabLogic();
    OralImageSubmit renew;
    renew.audio_url = "https://x.test/a.wav";
    renew.audio_title = r.title;
    Task<> t = l->reload(renew);
    ASSERT_TRUE(until([&] { return l->state.selectedAudio.has_value(); }));
    const DubbingAudio& a = *l->state.selectedAudio;
    EXPECT_EQ(a.type, "extract");
    EXPECT_TRUE(a.audio_name.startsWith(r.prefix));
    // The name is the title, or "AI 配音" without one, then an underscore and a 12-digit time. For
    // "我的配音_" that is 5 + 12 = 17 characters.
    EXPECT_EQ(a.audio_name.size(), r.prefix.size() + 12) << "yyyyMMddHHmm";
    EXPECT_EQ(a.audio_duration, "0");
    EXPECT_TRUE(a.audio_id.isEmpty());
    EXPECT_TRUE(a.create_time.contains("年"));
  }
}

// An id takes precedence over the address beside it: when its lookup is refused, the address is
// dropped as well and no voice is made from it. The picture alone does not allow a submission.
TEST_F(OralCreateTest, UnknownRepeatAudioIdToastsAndLeavesNoVoice) {
  backend.on("/tweetLipsVideo/getAudioInfo", [](const Request&) { return Reply::failure(10010, "配音不存在"); });
  auto l = tabLogic();
  OralImageSubmit renew;
  renew.audio_id = "missing";
  renew.audio_url = "https://x.test/a.wav";
  renew.image_url = "https://cos.test/shown.jpg";
  Task<> t = l->reload(renew);
  ASSERT_TRUE(until([&] { return toasts.contains("配音不存在"); }));
  ASSERT_TRUE(wait(t));
  EXPECT_FALSE(l->state.selectedAudio);
  EXPECT_TRUE(l->state.submission.audio_id.isEmpty());
  EXPECT_TRUE(l->state.submission.audio_url.isEmpty());
  EXPECT_FALSE(l->state.canSubmit.get());
  backend.off("/tweetLipsVideo/getAudioInfo");
}

// The repeat data comes from outside the tab, so a path on this machine in "image_url" must not be
// treated as a picture to show or to upload.
TEST_F(OralCreateTest, RepeatPictureFromALocalPathIsNeverRead) {
  const QString secret = picture("secret.jpg", 600, 800);
  auto l = tabLogic();
  OralImageSubmit renew;
  renew.image_url = secret;
  renew.image_size = "600,800";
  renew.audio_id = "a1";
  Task<> t = l->reload(renew);
  ASSERT_TRUE(wait(t));
  // The reload has ended by now; the extra time would bring out an upload started on the side.
  step(300);
  EXPECT_TRUE(l->state.picked.get().path.isEmpty());
  EXPECT_TRUE(l->state.submission.image_url.isEmpty());
  EXPECT_FALSE(l->state.canSubmit.get());
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u);
}

// One value of the wrong kind rejects the whole map, not only that key. Missing keys are fine: a
// map with nothing but a voice address is accepted.
TEST_F(OralCreateTest, RepeatMapsWithNumbersInTextKeysAreDropped) {
  EXPECT_FALSE(readOralImageRenewData(QJsonObject{{"image_url", 5}}));
  EXPECT_FALSE(readOralImageRenewData(std::nullopt));
  const auto ok = readOralImageRenewData(QJsonObject{{"audio_url", "https://x.test/a.wav"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->audio_url, "https://x.test/a.wav");
}

// ---- submission ----

TEST_F(OralCreateTest, SubmissionRegistersAnAudioAddressFirstAndPostsOnce) {
  auto l = tabLogic();
  const PickedImage e = entry("sub.jpg", "https://cos.test/sub.jpg");
  Task<> s = l->setPickedImage(e);
  ASSERT_TRUE(wait(s));
  DubbingAudio a;
  a.type = "extract";
  a.audio_name = "配音";
  a.audio_url = backend.baseUrl().c_str() + QStringLiteral("voice/sample/s1.wav");
  l->selectAudio(a);
  ASSERT_TRUE(l->state.canSubmit.get());
  Task<> first = l->submit();
  Task<> second = l->submit();
  ASSERT_TRUE(until([&] { return opened.contains("/aiVideoDetail"); }, 30000));
  EXPECT_EQ(backend.requestCount("/tweetLipsVideo/submitImageTranslation"), 1u);
  // The server saw the registration before the submission.
  const auto reqs = backend.requests();
  // 0 stands for a request that was not found, so the check that `registered` is above 0 has to
  // come along with the comparison of the order.
  uint64_t registered = 0, submitted = 0;
  for (const Request& r : reqs) {
    if (r.path == "/tweetLipsVideo/submitCustomAudio") registered = r.sequence;
    if (r.path == "/tweetLipsVideo/submitImageTranslation") submitted = r.sequence;
  }
  EXPECT_GT(registered, 0u);
  EXPECT_LT(registered, submitted);
  const QJsonObject body = backend.lastRequest("/tweetLipsVideo/submitImageTranslation")->bodyObject();
  // QJsonObject keeps its keys sorted, so this comparison holds whatever the order they were added
  // in, and it fails on any extra key.
  EXPECT_EQ(body.keys(), (QStringList{"audio_id", "audio_url", "image_size", "image_url", "type"}));
  EXPECT_FALSE(body.value("audio_id").toString().isEmpty());
  EXPECT_EQ(body.value("type").toString(), "lips_image");
  const VideoWorksInfo work = openedArgs.last().value("artinfo").value<VideoWorksInfo>();
  // The work's size is taken from the picture's 600 x 800, as texts.
  EXPECT_EQ(work.video_width, "600");
  EXPECT_EQ(work.video_height, "800");
  EXPECT_EQ(work.img_width, "0");
  EXPECT_EQ(work.status, "0");
  // A successful submission hides the guide from then on and remembers the kind of the voice for
  // marking its card.
  EXPECT_TRUE(prefs().getBool(kOralHideGuideImageKey));
  EXPECT_EQ(prefs().getText(kOralLastTypeImageKey), "extract");
}

TEST_F(OralCreateTest, RefusedAndWorkLessAnswersKeepTheForm) {
  struct Row {
    const char* name;
    QString audioId;
    QString address;
    bool warning;
  };
  // The local back end chooses its answer from the data sent: the voice id "warn" brings a refusal
  // with a warning, the address "noworks.jpg" a success without a work id. Neither may open the
  // work page.
  const Row rows[] = {{"11005", "warn", "https://cos.test/p.jpg", true}, {"no works_id", "a1", "https://cos.test/noworks.jpg", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    warningMessage().set(QString());
    auto l = tabLogic();
    PickedImage e = entry("p.jpg", r.address);
    Task<> s = l->setPickedImage(e);
    ASSERT_TRUE(wait(s));
    l->selectAudio(oralAudio(r.audioId));
    Task<> t = l->submit();
    ASSERT_TRUE(wait(t));
    EXPECT_EQ(!warningMessage().get().isEmpty(), r.warning);
    EXPECT_FALSE(l->isSubmitting());
    EXPECT_TRUE(l->state.canSubmit.get());
    EXPECT_FALSE(opened.contains("/aiVideoDetail"));
    // Shown and removed overlays are counted apart. They match only when none is left over, and
    // the last may go a little after the task ends.
    EXPECT_TRUE(until([&] { return loadingShown == loadingGone; })) << "every overlay shown goes";
  }
}

// A picture from repeat data is shown from its remote address and never enters the history. It is
// not uploaded while loading but before each submission, so the count of upload requests equals
// the number of submissions: 1, then 2.
TEST_F(OralCreateTest, RenewedPictureIsUploadedAgainAtEverySubmission) {
  auto l = tabLogic();
  OralImageSubmit renew;
  renew.image_url = backend.baseUrl().c_str() + QStringLiteral("drawn/renew.png?w=600&h=800");
  renew.image_size = "600,800";
  renew.audio_id = "warn";  // refused: the form stays for the second submission
  // Makes the voice lookup succeed, so that the form is complete and only the submission itself is
  // refused.
  backend.on("/tweetLipsVideo/getAudioInfo", [](const Request&) {
    return Reply::ok(QJsonObject{{"audio", QJsonObject{{"audio_id", "warn"}, {"type", "system"}, {"audio_url", "https://x.test/w.wav"}}}});
  });
  Task<> t = l->reload(renew);
  ASSERT_TRUE(wait(t));
  ASSERT_TRUE(l->state.canSubmit.get());
  EXPECT_TRUE(l->state.picked.get().fromRenewData);
  EXPECT_TRUE(l->state.history.isEmpty());
  for (int i = 1; i <= 2; ++i) {
    Task<> s = l->submit();
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(backend.requestCount("/upload/preSign"), size_t(i));
  }
  backend.off("/tweetLipsVideo/getAudioInfo");
}

// The tab as a user sees it: the empty box, then the picture with its history and a voice.
TEST_F(OralCreateTest, PictureTabLooksAsItShould) {
  RouteArgs args;
  args.insert("module_info", QVariant::fromValue(oralModule("lips_image")));
  DigitalHumanPage* page = openEntry(args);
  ASSERT_TRUE(page);
  auto* tab = dynamic_cast<OralCreateImagePage*>(page->tab(1));
  ASSERT_TRUE(until([&] { return tab->logic()->reloadsEnded() > 0; }));
  // Pictures are written only when this variable names a folder; the checks run either way.
  const QString shots = qEnvironmentVariable("ORAL_SHOTS");
  step(300);
  EXPECT_EQ(tab->uploadBox()->mode(), OralUploadBox::Mode::empty);
  EXPECT_EQ(tab->uploadBox()->placeholder(), "支持 jpg/png 格式，单人正脸照片效果最佳");
  ASSERT_EQ(tab->voiceCards().size(), 4);
  EXPECT_EQ(tab->voiceCards()[0]->option().source, DubbingType::system);
  EXPECT_EQ(tab->voiceCards()[3]->option().source, DubbingType::extract);
  EXPECT_FALSE(tab->historySection()->isVisible());
  if (!shots.isEmpty()) window->grab().save(shots + "/oral_empty.png");
  {
    // The upload box stands out from the page: beside it the page's own colour shows, not a
    // fill of the scrolled body.
    const QImage shot = window->grab().toImage();
    // The box is converted to window coordinates because the probes read a picture of the whole
    // window. They look 4 px left of the box and 10 px below its top edge.
    const QRect box(tab->uploadBox()->mapTo(window.get(), QPoint(0, 0)), tab->uploadBox()->size());
    const QColor page = pickThemeColor(colorPageBackground);
    EXPECT_EQ(shot.pixelColor(box.left() - 4, box.center().y()).rgb(), page.rgb()) << "beside the box";
    EXPECT_NE(shot.pixelColor(box.center().x(), box.top() + 10).rgb(), page.rgb()) << "inside the box";
  }
  const PickedImage e = entry("look.jpg", "https://cos.test/look.jpg");
  // Set directly in the state, so the thumbnail appears without an upload or a stored list.
  tab->logic()->state.history = {e};
  Task<> s = tab->logic()->setPickedImage(e);
  ASSERT_TRUE(wait(s));
  tab->logic()->selectAudio(oralAudio("a1", "https://x.test/a.wav"));
  step(100);
  EXPECT_EQ(tab->uploadBox()->mode(), OralUploadBox::Mode::picked);
  ASSERT_EQ(tab->thumbs().size(), 1);
  EXPECT_TRUE(tab->thumbs()[0]->isSelected());
  // The tile of the chosen voice takes the place of the source cards; both are never shown
  // together.
  EXPECT_TRUE(tab->audioTile()->isVisible());
  EXPECT_FALSE(tab->voiceCards()[0]->isVisible());
  if (!shots.isEmpty()) window->grab().save(shots + "/oral_picked.png");
  // The change chip brings the four cards back; the last source is marked.
  prefs().setText(kOralLastTypeImageKey, "clone");
  tab->logic()->loadLocalImages();
  tab->logic()->selectAudio(std::nullopt);
  step(50);
  // "clone" is the second card, so the mark has to follow the stored kind and not simply stay on
  // the first one.
  EXPECT_TRUE(tab->voiceCards()[1]->isLast());
  EXPECT_FALSE(tab->voiceCards()[0]->isLast());
  // The flag and the value are set by hand to hold the ring still at 0.6; no upload is running.
  tab->logic()->state.uploading.set(true);
  tab->logic()->state.progress.set(0.6);
  step(50);
  EXPECT_EQ(tab->uploadBox()->mode(), OralUploadBox::Mode::uploading);
  if (!shots.isEmpty()) window->grab().save(shots + "/oral_ring.png");
  tab->logic()->state.uploading.set(false);
}

// A voice page's and the history's answers become the chosen audio; the history gets the
// chosen one as its audio_data.
TEST_F(OralCreateTest, VoicePagesAndHistoryHandTheirAudioToTheTab) {
  RouteArgs args;
  args.insert("module_info", QVariant::fromValue(oralModule("lips_image")));
  DigitalHumanPage* page = openEntry(args);
  ASSERT_TRUE(page);
  auto* tab = dynamic_cast<OralCreateImagePage*>(page->tab(1));
  ASSERT_TRUE(until([&] { return tab->logic()->reloadsEnded() > 0; }));
  Task<> voice = tab->openVoiceSource(voiceSourceOptions().first());
  ASSERT_TRUE(until([&] { return router->currentRouteName() == QLatin1String("/aiVideoOralSystem"); }));
  EXPECT_EQ(openedArgs.last().value("module_info").value<ModuleInfo>().type, "lips_image");
  DubbingAudio made = oralAudio("s9", "https://x.test/s9.wav");
  made.type = "system";
  router->back(QVariant::fromValue(made));
  ASSERT_TRUE(wait(voice));
  ASSERT_TRUE(tab->logic()->state.selectedAudio);
  EXPECT_EQ(tab->logic()->state.submission.audio_id, "s9");

  Task<> history = tab->openAudioHistory();
  ASSERT_TRUE(until([&] { return router->currentRouteName() == QLatin1String("/aiVideoOralHistory"); }));
  // The history is the real page and is not recorded in `openedArgs`, so its arguments are read
  // from the router's stack.
  EXPECT_EQ(router->stack().back().args.value("audio_data").value<DubbingAudio>().audio_id, "s9");
  DubbingAudio older = oralAudio("h1", "https://x.test/h1.wav");
  router->back(QVariant::fromValue(older));
  ASSERT_TRUE(wait(history));
  EXPECT_EQ(tab->logic()->state.submission.audio_id, "h1");
  // Backing out of a voice page leaves no voice.
  Task<> none = tab->openVoiceSource(voiceSourceOptions().first());
  ASSERT_TRUE(until([&] { return router->currentRouteName() == QLatin1String("/aiVideoOralSystem"); }));
  router->back();
  ASSERT_TRUE(wait(none));
  // This differs from the history, where backing out keeps the chosen voice.
  EXPECT_FALSE(tab->logic()->state.selectedAudio);
}

// "历史配音 >" while the chosen voice plays: the player pauses before the history opens.
TEST_F(OralCreateTest, TheHistoryLinkPausesThePlayingVoice) {
  OralCreateImagePage* tab = openImageTab();
  ASSERT_TRUE(tab);
  tab->logic()->selectAudio(oralAudio("a1", "https://x.test/a.wav"));
  step(50);
  ASSERT_TRUE(tab->audioTile()->isVisible());
  tab->audioTile()->playControl()->click();
  ASSERT_TRUE(until([&] { return !player->named("setSourceUrl").isEmpty() && !player->named("resume").isEmpty(); }));
  // No pause may have been sent yet, otherwise the check after opening the history would prove
  // nothing.
  EXPECT_TRUE(player->named("pause").isEmpty());
  Task<> history = tab->openAudioHistory();
  ASSERT_TRUE(until([&] { return router->currentRouteName() == QLatin1String("/aiVideoOralHistory"); }));
  EXPECT_GE(player->named("pause").size(), 1) << "the voice kept playing under the history";
  router->back();
  ASSERT_TRUE(wait(history));
  EXPECT_EQ(tab->logic()->state.submission.audio_id, "a1") << "backing out keeps the chosen voice";
}

namespace {

// The extract card, tapped: no voice page opens; the video picker does, and a clip below the
// configured minimum is refused with the minimum in the toast. A cancelled pick changes nothing.
TEST_F(OralCreateTest, TheExtractCardPicksAVideoAndRefusesAShortOne) {
  OralCreateImagePage* tab = openImageTab();
  ASSERT_TRUE(tab);
  step(100);
  VoiceSourceCard* extract = tab->voiceCards()[3];
  ASSERT_EQ(extract->option().source, DubbingType::extract);
  ASSERT_TRUE(extract->isVisible());
  // The routes and picks so far are taken as a base, so each check below looks only at what its
  // own click caused.
  const qsizetype routes = opened.size();

  nextPick.clear();
  int before = picks;
  QTest::mouseClick(extract, Qt::LeftButton);
  ASSERT_TRUE(until([&] { return picks == before + 1; }));
  // Time for a wrongly opened page or a wrongly chosen voice to appear after the cancelled pick.
  step(200);
  EXPECT_EQ(opened.size(), routes) << "no route for the extract card";
  EXPECT_FALSE(tab->logic()->state.selectedAudio);

  const QString clip = dir.filePath(QStringLiteral("short.mp4"));
  QProcess ff;
  // Makes a real clip of three seconds, a test pattern with a sine tone, well below the ten
  // seconds named in the toast. The test needs the ffmpeg program on the path; waitForFinished()
  // is false if it cannot be started.
  ff.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=3",
                                      "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264",
                                      "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip});
  ASSERT_TRUE(ff.waitForFinished(60000));
  ASSERT_EQ(ff.exitCode(), 0);
  nextPick = clip;
  toasts.clear();
  before = picks;
  QTest::mouseClick(extract, Qt::LeftButton);
  ASSERT_TRUE(until([&] { return picks == before + 1; }));
  // The clip's length has to be read from the file before it can be refused, hence the longer
  // limit.
  ASSERT_TRUE(until([&] { return !toasts.isEmpty(); }, 30000));
  EXPECT_EQ(toasts.last(), QStringLiteral("视频时长不足 10 秒"));
  EXPECT_EQ(shown<VideoTrimSheet>(), nullptr) << "no trim sheet for a short clip";
  EXPECT_EQ(opened.size(), routes);
  EXPECT_FALSE(tab->logic()->state.selectedAudio);
}

// A recent picture tapped while the shown one uploads: the toast, and the shown picture stays;
// once the upload is over the same tap shows it.
TEST_F(OralCreateTest, ARecentPictureTappedDuringAnUploadToasts) {
  const PickedImage first = entry("first.jpg", "https://cos.test/first.jpg");
  const PickedImage second = entry("second.jpg", "https://cos.test/second.jpg");
  storeHistory({first, second});
  OralCreateImagePage* tab = openImageTab();
  ASSERT_TRUE(tab);
  ASSERT_TRUE(until([&] { return tab->thumbs().size() == 2; }));
  OralCreateImageState& s = tab->logic()->state;
  // Thumbnails stand in the order of the history, so the index of the matching entry finds the
  // widget. It is looked up anew for each use, because the row may be rebuilt after a change;
  // value() gives nullptr when the widget is not there yet.
  const auto thumbOf = [&](const PickedImage& p) -> OralHistoryThumb* {
    for (int i = 0; i < s.history.size(); ++i)
      if (s.history.at(i).image == p.image) return tab->thumbs().value(i);
    return nullptr;
  };
  ASSERT_TRUE(thumbOf(first) && thumbOf(second));
  Task<> shown = tab->logic()->setPickedImage(first);
  ASSERT_TRUE(wait(shown));
  step(50);
  // Only the flag is raised, which holds the tab in its uploading state for as long as the test
  // needs.
  s.uploading.set(true);
  toasts.clear();
  QTest::mouseClick(thumbOf(second), Qt::LeftButton);
  step(50);
  EXPECT_EQ(toasts, QStringList{tr_("aivideo_oral_create_image_change_limit")});
  EXPECT_EQ(s.picked.get().image, first.image) << "the shown picture stays";
  s.uploading.set(false);
  toasts.clear();
  QTest::mouseClick(thumbOf(second), Qt::LeftButton);
  ASSERT_TRUE(until([&] { return s.picked.get().image == second.image; }));
  // The list was emptied before the second tap, so the first tap's toast cannot hide a new one.
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_TRUE(thumbOf(second)->isSelected());
}

}  // namespace

// Scrolled to its end, the tab shows its last voice cards clear of the floating create bar, in
// the start window and maximised.
TEST_F(OralCreateTest, TheLastVoiceCardsScrollClearOfTheCreateBar) {
  OralCreateImagePage* tab = openImageTab();
  ASSERT_TRUE(tab);
  auto* scroll = tab->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  for (const QSize size : {QSize(1200, 800), QSize(1920, 1080), QSize(1200, 600)}) {
    SCOPED_TRACE(::testing::PrintToString(std::make_pair(size.width(), size.height())));
    window->resize(size);
    // The scale is global and set apart from the window's size, so both are changed together; the
    // layout then settles during the step, before the scroll bar's maximum is read.
    Units::setScale(Units::scaleFor(size.width(), size.height()));
    step(100);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    step(20);
    const int barTop = tab->createButton()->geometry().top();
    ASSERT_EQ(tab->voiceCards().size(), 4);
    for (VoiceSourceCard* card : tab->voiceCards()) {
      // The card sits deep inside the scrolled content, so it is mapped to the tab, where the
      // bar's own geometry is measured.
      const QRect shown(card->mapTo(tab, QPoint(0, 0)), card->size());
      // QRect::bottom() is the last row inside the rectangle. A card at top 100 with height 50
      // ends at 149, so a bar starting at 150 touches it without covering it.
      EXPECT_LE(shown.bottom(), barTop - 1) << "a voice card under the create bar";
    }
    // Nothing scrolls under the translucent bar: the list ends above it.
    EXPECT_LE(scroll->geometry().bottom(), barTop - 1);
  }
  // Later tests in the same process expect the scale of the start window.
  Units::setScale(Units::scaleFor(1200, 800));
}
