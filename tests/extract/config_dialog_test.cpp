// The tabs' configuration reader and the progress dialog.
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <vector>

#include "app/backend/api_result.h"
#include "app/core/date_format.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/extract/aive_file_logic.h"
#include "app/features/extract/extract_progress_dialog.h"
#include "app/state/extract_state.h"
#include "tests/extract/extract_fixture.h"

namespace {

// A text that does not parse, or whose top level is not an object, gives an empty data object
// rather than an error, so a typo in a row acts like an answer without keys.
ApiResult configAnswer(const char* json) {
  ApiResult r;
  r.success = true;
  r.code = 10000;
  r.data = QJsonDocument::fromJson(json).object();
  return r;
}

class ExtractConfig : public ExtractFixture {};
class ExtractDialog : public ExtractFixture {};

}  // namespace

TEST_F(ExtractConfig, ReadsPlaceholderAndLimitsTolerantly) {
  struct Row {
    const char* name;
    const char* answer;
    AudioExtractLimit duration, size;
    QString placeholder;
    bool rebuilt;
  };
  const AudioExtractLimit none;
  // Seeded into both limits before each row, so a row that expects `old` proves the value was left
  // alone and not reset to the default.
  const AudioExtractLimit old{7, "old"};
  // A limit object replaces the old limit as a whole: size 10 without a text gives {10, ""}, not
  // {10, "old"}. A limit of another JSON kind is passed over and the page still rebuilds; only the
  // string "60" inside a limit object ends the reading before the rebuild.
  const std::vector<Row> rows{
      {"2.9 gives 2", R"({"limit":{"max_audio_duration":{"limit":2.9,"text":"太长"},"max_audio_size":{"limit":10}}})",
       {2, "太长"}, {10, ""}, "旧提示", true},
      {"limit as a list keeps both", R"({"limit":[]})", old, old, "旧提示", true},
      {"empty placeholder keeps the old", R"({"placeholder":""})", old, old, "旧提示", true},
      {"a placeholder replaces", R"({"placeholder":"粘贴链接"})", old, old, "粘贴链接", true},
      {"duration alone", R"({"limit":{"max_audio_duration":{"limit":30,"text":"t"}}})", {30, "t"}, old, "旧提示", true},
      {"a limit object without limit gives 0", R"({"limit":{"max_audio_size":{"text":"x"}}})", old, {0, "x"}, "旧提示", true},
      {"text limit stops unrebuilt", R"({"limit":{"max_audio_duration":{"limit":"60"}}})", old, old, "旧提示", false},
      {"every JSON kind elsewhere", R"({"placeholder":5,"limit":{"max_audio_duration":[1],"max_audio_size":null}})", old, old,
       "旧提示", true},
      {"limit a number", R"({"limit":3})", old, old, "旧提示", true},
      {"limit true", R"({"limit":true,"placeholder":null})", old, old, "旧提示", true},
  };
  for (const Row& r : rows) {
    auto logic = std::make_shared<AIVEFileLogic>();
    logic->state.durationLimit = old;
    logic->state.sizeLimit = old;
    logic->state.placeholder = QStringLiteral("旧提示");
    int rebuilds = 0;
    logic->onUpdate(window.get(), [&] { ++rebuilds; });
    logic->applyConfig(configAnswer(r.answer));
    EXPECT_EQ(logic->state.durationLimit, r.duration) << r.name;
    EXPECT_EQ(logic->state.sizeLimit, r.size) << r.name;
    EXPECT_EQ(logic->state.placeholder, r.placeholder) << r.name;
    EXPECT_EQ(rebuilds, r.rebuilt ? 1 : 0) << r.name;
  }
  // This logic is not seeded, so its limits must still be the defaults after the failure. The
  // toast list is not cleared after the rows, so finding exactly one entry also proves that no row
  // raised a toast.
  auto logic = std::make_shared<AIVEFileLogic>();
  ApiResult failed;
  failed.message = QStringLiteral("服务繁忙");
  logic->applyConfig(failed);
  EXPECT_EQ(toasts, QStringList{"服务繁忙"});
  EXPECT_EQ(logic->state.durationLimit, none);
}

TEST(ExtractDuration, HoursMinutesSeconds) {
  // 3903 = 1 x 3600 + 5 x 60 + 3. Hours are not padded, minutes and seconds take two digits, and a
  // negative count shows as zero.
  EXPECT_EQ(formatHourMinSec(3903), "1:05:03");
  EXPECT_EQ(formatHourMinSec(59), "0:00:59");
  EXPECT_EQ(formatHourMinSec(36000 + 61), "10:01:01");
  EXPECT_EQ(formatHourMinSec(-3), "0:00:00");
}

TEST_F(ExtractDialog, OpensFreshTicksToOneAndClosesOnce) {
  // Leftovers of an earlier run, so that 0.0 and the default message below can only come from
  // opening the dialog.
  setExtractProgress(0.7);
  setExtractProgressText(QStringLiteral("旧的"));
  std::function<void()> close = showExtractProgressDialog();
  EXPECT_EQ(extractProgress().get(), 0.0);
  EXPECT_EQ(extractProgressMessage().get(), tr_("aivideo_videoshow_video_cut"));
  EXPECT_EQ(modalsOpen(), 1);
  // Less than one step short of the end: the tick must stop at 1.0 instead of passing it, and a
  // further tick must leave it there.
  setExtractProgress(0.995);
  tickExtractProgress();
  EXPECT_EQ(extractProgress().get(), 1.0);
  tickExtractProgress();
  EXPECT_EQ(extractProgress().get(), 1.0);

  // A back action closes it; the submission's own close later does nothing more.
  EXPECT_TRUE(overlayHost()->handleBackRequest());
  EXPECT_EQ(modalsOpen(), 0);
  // Each returned function belongs to the dialog it was made with. The first is called twice while
  // the second dialog is open, and the count must stay at 1.
  std::function<void()> other = showExtractProgressDialog();
  EXPECT_EQ(modalsOpen(), 1);
  close();
  close();
  EXPECT_EQ(modalsOpen(), 1) << "the stale close left the new dialog alone";
  other();
  EXPECT_EQ(modalsOpen(), 0);
}

TEST_F(ExtractDialog, RingDrawsTheProgressArcInBlue) {
  ExtractProgressRing ring;
  ring.resize(suPx(120), suPx(120));
  setExtractProgress(0.25);
  const QImage picture = ring.grab().toImage();
  const double c = picture.width() / 2.0;
  const double r = (picture.width() - su(12)) / 2.0;  // the middle of the stroke
  // 0.7071 is the sine and cosine of 45 degrees, so (c + d, c - d) lies on the stroke halfway
  // through the first quarter. Image y grows downwards, hence the minus for up.
  const double d = r * 0.7071;
  // A quarter from twelve o'clock clockwise covers the upper right; the lower left is track.
  const QColor arc = picture.pixelColor(int(c + d), int(c - d));
  const QColor track = picture.pixelColor(int(c - d), int(c + d));
  EXPECT_GT(arc.blue(), 200) << arc.name().toStdString();
  EXPECT_LT(arc.red(), 80) << arc.name().toStdString();
  // The track is a light grey: red and blue nearly equal and both high. This relies on the light
  // theme chosen in the fixture's SetUp.
  EXPECT_NEAR(track.red(), track.blue(), 20) << track.name().toStdString();
  EXPECT_GT(track.red(), 150) << track.name().toStdString();
}
