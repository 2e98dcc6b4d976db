// The example preview sheet: what it reads from an example's settings by module type, its
// media size, and what it completes with (the settings after "去试试", nothing otherwise).

#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include "app/core/log.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/video_preview.h"
#include "app/widgets/sheets/hot_case_sheet.h"
#include "tests/paint_shared/sheet_fixture.h"

using namespace paint_shared_test;

namespace {

// Text that does not parse, or whose top level is no object, gives an empty object here. A typo in
// a case's settings therefore reads as settings without keys and shows up only in the checks.
QJsonObject obj(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// `type` decides how the sheet reads `params`, and `useParams` defaults to "1", the value that
// lets the settings be reused. The media is a picture until a test overwrites it, and the
// addresses point at the local machine, so no outside server is involved.
ExploreItem example(const QString& type, const QString& params, const QString& useParams = "1") {
  ExploreItem item;
  item.type = type;
  item.media = QStringLiteral("image");
  item.image_url = QStringLiteral("http://127.0.0.1:9/result.png");
  item.image_size = QStringLiteral("[720,1280]");
  item.params = params;
  item.use_params = useParams;
  return item;
}

// Walks the router's stack and returns the first sheet found inside a modal route, or null while
// there is none, which lets the tests poll it through settle(). The pointer is good only while
// that route lives, so look it up again for each sheet opened.
HotCaseSheet* openSheet() {
  for (const RouteInfo& r : router().stack())
    if (r.modal && r.widget)
      if (auto* s = descendant<HotCaseSheet>(r.widget)) return s;
  return nullptr;
}

}  // namespace

// The same two addresses give different pictures by type: frames take each address that is
// present, image2image stops at the first, and other kinds go by `image_num`. That count has to be
// text: in the last row the number 2 empties the whole summary, even though its `image_url` is
// fine.
TEST(HotCaseSummary, ReadsTheSettingsByModuleType) {
  struct Case {
    const char* name;
    const char* type;
    const char* settings;
    QStringList pictures;
    QString prompt;
  } cases[] = {
      {"frames with both", "sora_image2frame", R"({"image_url":"https://a/1","image_url2":"https://a/2","prompt":"p"})",
       {"https://a/1", "https://a/2"}, "p"},
      {"frames with the second only", "sora_image2frame", R"({"image_url2":"https://a/2"})", {"https://a/2"}, ""},
      {"image2image", "image2image", R"({"image_url":"https://a/1","image_url2":"https://a/2","prompt":"画"})",
       {"https://a/1"}, "画"},
      {"other kind, one picture", "sora", R"({"image_num":"1","image_url":"https://a/1","image_url2":"https://a/2"})",
       {"https://a/1"}, ""},
      {"other kind, two pictures", "sora", R"({"image_num":"2","image_url":"https://a/1","image_url2":"https://a/2"})",
       {"https://a/1", "https://a/2"}, ""},
      {"settings of the wrong type", "sora", R"({"image_num":2,"image_url":"https://a/1"})", {}, ""},
  };
  for (const Case& c : cases) {
    const HotCaseSheet::InputSummary s = HotCaseSheet::inputSummaryFor(c.type, obj(c.settings));
    EXPECT_EQ(s.shownPictures(), c.pictures) << c.name;
    EXPECT_EQ(s.prompt, c.prompt) << c.name;
  }
}

// The width follows from the height and the picture's ratio: 400 high at 720:1280 gives 225. It is
// capped at 300, after which the height shrinks with it: 600 high at 1280:720 would be about 1067
// wide, so the card becomes 300 x 168.75. A size that cannot be used falls back to the ratio 1.56,
// hence 100 x 156. Of the unreadable texts, "{}" takes that fallback without a log line.
TEST(HotCaseSummary, ExampleCardSize) {
  struct Case {
    const char* size;
    double height;
    QSizeF expected;
    bool logged;
  } cases[] = {
      {"[720,1280]", 400, {225, 400}, false},
      {"[0,1280]", 1560, {300, 468}, false},  // ratio 1.56: 1000 wide, so 300 x 468
      {"[1280,720]", 600, {300, 168.75}, false},
      {"[720]", 156, {100, 156}, true},
      {"[720.5,1280]", 156, {100, 156}, true},
      {"not json", 156, {100, 156}, true},
      {"{}", 156, {100, 156}, false},
  };
  for (const Case& c : cases) {
    // Created inside the loop so that a message logged for one row cannot satisfy the check of the
    // next.
    LogCapture logs;
    ExploreItem item;
    item.image_size = QString::fromLatin1(c.size);
    const QSizeF s = exampleCardSize(item, c.height);
    EXPECT_NEAR(s.width(), c.expected.width(), 0.01) << c.size;
    EXPECT_NEAR(s.height(), c.expected.height(), 0.01) << c.size;
    EXPECT_EQ(logs.contains("灵感 _buildItem error: "), c.logged) << c.size;
  }
}

using HotCaseSheetTest = SheetTest;

// The task must complete with the whole settings object, including keys such as `model_id` that
// have no check of their own on the sheet.
TEST_F(HotCaseSheetTest, MakeSameHandsBackTheSettings) {
  const char* params = R"({"image_url":"http://127.0.0.1:9/in.png","prompt":"一只猫","model_id":"m2"})";
  // The task stays pending while the sheet is open, so the sheet itself has to be found through
  // the router.
  Task<std::optional<QJsonObject>> result = showHotCaseSheet(example("image2image", params));
  ASSERT_TRUE(settle([] { return openSheet() != nullptr; }));
  HotCaseSheet* sheet = openSheet();
  ASSERT_TRUE(sheet->settings());
  EXPECT_NE(sheet->findChild<ThemedText*>("hot_case_inputs_title"), nullptr);
  EXPECT_EQ(sheet->findChildren<QWidget*>("hot_case_input_picture").size(), 1);
  auto* prompt = sheet->findChild<ThemedText*>("hot_case_prompt");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text(), QStringLiteral("一只猫"));
  EXPECT_EQ(sheet->videoPreview(), nullptr) << "a picture example needs no player";
  // The condition never holds, so this simply runs frames for 300 ms before the picture is taken.
  // Its false result is expected and ignored.
  settle([] { return false; }, 300);
  const QImage picture = grabPicture(sheet->window(), "hot_case_sheet.png");
  EXPECT_FALSE(picture.isNull());

  QTest::mouseClick(sheet->makeSameButton(), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return result.isDone(); }));
  // The first check is that the optional holds a value; only then may the next line dereference
  // it.
  ASSERT_TRUE(result.result());
  EXPECT_EQ(*result.result(), obj(params));
}

// Three reasons for having nothing to reuse: the flag is off, the text is empty, or it parses to a
// list. Each one drops the inputs section but keeps the result section, and the button then closes
// the sheet with an empty optional.
TEST_F(HotCaseSheetTest, WithoutReusableSettingsTheButtonClosesWithNothing) {
  struct Case {
    const char* name;
    QString params;
    QString use;
  } cases[] = {
      {"use_params 0", R"({"prompt":"p"})", "0"},
      {"empty params", "", "1"},
      {"params not a map", "[1,2]", "1"},
  };
  for (const Case& c : cases) {
    Task<std::optional<QJsonObject>> result = showHotCaseSheet(example("sora", c.params, c.use));
    ASSERT_TRUE(settle([] { return openSheet() != nullptr; })) << c.name;
    HotCaseSheet* sheet = openSheet();
    EXPECT_FALSE(sheet->settings()) << c.name;
    EXPECT_EQ(sheet->findChild<ThemedText*>("hot_case_inputs_title"), nullptr) << c.name;
    EXPECT_NE(sheet->findChild<ThemedText*>("hot_case_result_title"), nullptr) << c.name;
    QTest::mouseClick(sheet->makeSameButton(), Qt::LeftButton);
    // Waiting for the task alone is not enough. The sheet must also have left the stack, or
    // openSheet() in the next row could return this one.
    ASSERT_TRUE(settle([&] { return result.isDone() && openSheet() == nullptr; })) << c.name;
    EXPECT_FALSE(result.result()) << c.name;
  }
}

// Goes back through the router instead of pressing the sheet's button. The settings are reusable
// here, so the empty answer comes from the way of closing and not from the example.
TEST_F(HotCaseSheetTest, DismissingCompletesWithNothing) {
  Task<std::optional<QJsonObject>> result =
      showHotCaseSheet(example("sora_image2frame", R"({"image_url":"https://a/1","image_url2":"https://a/2"})"));
  ASSERT_TRUE(settle([] { return openSheet() != nullptr; }));
  EXPECT_EQ(openSheet()->findChildren<QWidget*>("hot_case_input_picture").size(), 2) << "side by side";
  EXPECT_TRUE(nav->handleBackRequest());
  ASSERT_TRUE(settle([&] { return result.isDone(); }));
  EXPECT_FALSE(result.result());
}

// The task is not awaited in this test; whatever is still open at the end is closed by the
// fixture's TearDown.
TEST_F(HotCaseSheetTest, AVideoExamplePlaysLoopingAndAnInputTapOpensThePreview) {
  ExploreItem item = example("sora", R"({"image_num":"1","image_url":"http://127.0.0.1:9/in.png"})");
  item.media = QStringLiteral("video");
  item.video_url = QStringLiteral("http://127.0.0.1:9/result.mp4");
  Task<std::optional<QJsonObject>> result = showHotCaseSheet(item);
  // Also waits for the opening transition, so the sheet is at rest before the input picture is
  // clicked.
  ASSERT_TRUE(settle([] { return openSheet() != nullptr && !router().isTransitioning(); }));
  HotCaseSheet* sheet = openSheet();
  VideoPreview* video = sheet->videoPreview();
  ASSERT_NE(video, nullptr);
  const VideoPreviewOptions& o = video->options();
  EXPECT_EQ(o.url, item.video_url);
  EXPECT_TRUE(o.autoplay && o.looping && o.showProgress && o.tapToToggle && o.showPlayIcon);
  EXPECT_EQ(o.initDelayMs, 300);
  EXPECT_DOUBLE_EQ(o.visibleThreshold, 0.2);
  EXPECT_EQ(sheet->findChild<QWidget*>("hot_case_result_picture"), nullptr) << "no picture for a video";

  QWidget* input = sheet->findChild<QWidget*>("hot_case_input_picture");
  ASSERT_NE(input, nullptr);
  QTest::mouseClick(input, Qt::LeftButton);
  EXPECT_TRUE(settle([] { return openImagePreview() != nullptr; })) << "the input picture opens in the viewer";
}
