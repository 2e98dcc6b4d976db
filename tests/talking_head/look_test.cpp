// The sheets as they look, light and dark: pixel probes of their rings and buttons, and the
// window's picture written to TAVRIN_SHOT_DIR when it is set.
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <cmath>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/audio_edit_sheet.h"
#include "app/features/talking_head/audio_progress_sheet.h"
#include "app/features/talking_head/record_sheet.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/paint/colors.h"
#include "app/shell/theme.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/fake_record_plugin.h"
#include "tests/talking_head/sheet_fixture.h"

namespace {

// Shared helpers for comparing the window's painted pixels with expected colours. A test grabs the
// whole window once per state with shot(), then maps points of single widgets into that picture,
// so each probe sees what is really painted there, including whatever lies behind a transparent
// part.
class SheetLookTest : public SheetFixture {
 public:
  // The picture is returned whether or not it is written. The folder is not created here and the
  // result of the save is ignored, so a missing folder costs the files but fails no test.
  QImage shot(const QString& name) {
    const QImage image = window->grab().toImage();
    const QByteArray dirName = qgetenv("TAVRIN_SHOT_DIR");
    if (!dirName.isEmpty()) image.save(QDir(QString::fromLocal8Bit(dirName)).filePath(name + ".png"));
    return image;
  }
  // The colour at `p` of `w`'s picture in the window.
  static QColor at(const QImage& image, QWidget* w, QPointF p, QWidget* window) {
    // The point may lie outside `w`: a negative x reads the surface to the left of it, which is
    // how the sheet's own colour is sampled beside the ring.
    const QPoint inWindow = w->mapTo(window, p.toPoint());
    return image.pixelColor(inWindow);
  }
  // A point on a ring of `w` (stroke `stroke` px), `degrees` clockwise from the top.
  static QPointF onRing(QWidget* w, double stroke, double degrees) {
    // The radius runs to the middle of the stroke, away from its smoothed edges. For a 200 px
    // widget with a 20 px stroke r is 90, and 270 degrees gives (10, 100), the middle of the
    // stroke on the left side.
    const double r = w->width() / 2.0 - stroke / 2;
    const double a = degrees * M_PI / 180;
    return {w->width() / 2.0 + r * std::sin(a), w->height() / 2.0 - r * std::cos(a)};
  }
  // Allows 8 steps per channel for smoothing and rounding; alpha is not compared.
  static bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
  }

  FakeAudioPlugin audioPlugin;
  FakeRecordPlugin recordPlugin;
};

TEST_F(SheetLookTest, RingsAndButtons) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    setDarkTheme(dark);
    QApplication::setPalette(dark ? buildDarkTheme() : buildLightTheme());
    const QString theme = dark ? "dark" : "light";

    // Running, then done.
    bool finished = false;
    // The closure reads `finished` by reference and answers with no result until it is set, which
    // keeps the sheet in its running view for as long as the test wants.
    auto* progress = new AudioProgressSheet(AudioProgressTexts::of("aivideo_oral_system_sheet"), std::nullopt,
                                            [&]() -> Task<std::optional<TaskResult>> {
                                              std::optional<TaskResult> r;
                                              if (finished) r = TaskResult(TaskStatus::done);
                                              co_return r;
                                            });
    Task<bool> progressResult = showAudioProgressSheet(progress);
    step(3000);
    QImage image = shot("progress_running_" + theme);
    const double stroke = su(20);
    QWidget* ring = progress->ring();
    // After three seconds the arc has passed 25 degrees but not reached 270, so one probe meets
    // the progress colour and the other the bare track.
    EXPECT_TRUE(near(at(image, ring, onRing(ring, stroke, 25), window.get()), QColor(0x1973F9)));
    EXPECT_TRUE(near(at(image, ring, onRing(ring, stroke, 270), window.get()), QColor(dark ? 0x555555 : 0xEEEEEE)));
    // The ring's square corners show the sheet beside it, not a square of another colour.
    const QColor sheetColour = at(image, ring, QPointF(-su(40), ring->height() / 2.0), window.get());
    EXPECT_TRUE(near(sheetColour, QColor(dark ? 0x2C2C2C : 0xFFFFFF))) << sheetColour.name().toStdString();
    // (2, 2) is in the corner of the ring's square, outside the circle for any ring wider than
    // about 14 px.
    EXPECT_TRUE(near(at(image, ring, QPointF(2, 2), window.get()), sheetColour))
        << "running: " << at(image, ring, QPointF(2, 2), window.get()).name().toStdString();
    finished = true;
    // The sheet learns of the result only by calling the closure again, so this step has to cover
    // another call as well as the change of view.
    step(3000 + 800);
    image = shot("progress_done_" + theme);
    // Stroke su(40) puts this probe su(20) inside the ring's edge, twice as deep as the running
    // probes.
    EXPECT_TRUE(near(at(image, ring, onRing(ring, su(40), 270), window.get()), QColor(0x29C77B)));
    EXPECT_TRUE(near(at(image, ring, QPointF(2, 2), window.get()), sheetColour))
        << "done: " << at(image, ring, QPointF(2, 2), window.get()).name().toStdString();
    step(2000);
    ASSERT_TRUE(progressResult.isDone());
    step(400);

    // Failed view.
    auto* failed = new AudioProgressSheet(AudioProgressTexts::of("aivideo_oral_remake_sheet"), std::nullopt,
                                          []() -> Task<std::optional<TaskResult>> { co_return TaskResult(TaskStatus::failed); });
    Task<bool> failedResult = showAudioProgressSheet(failed);
    step(3400);
    image = shot("progress_failed_" + theme);
    EXPECT_TRUE(near(at(image, failed->errorButton(), QPointF(su(30), failed->errorButton()->height() / 2.0), window.get()),
                     QColor(0x1973F9)));
    MiSheet::close(failed, false);
    step(400);

    // Naming sheet.
    auto audio = std::make_shared<DubbingAudio>();
    audio->audio_name = "录音配音_202612171200";
    audio->audio_duration = "12";
    audio->audio_url = "https://cdn.example/take.wav";
    auto* edit = new AudioEditSheet(audio, AudioEditTexts::of("aivideo_oral_record_sheet"),
                                    [](std::shared_ptr<DubbingAudio>) -> Task<bool> { co_return false; });
    Task<std::optional<DubbingAudio>> editResult = showAudioEditSheet(edit, tr_("aivideo_oral_record_sheet_edit"));
    step(400);
    image = shot("edit_" + theme);
    QWidget* cancel = edit->cancelButton();
    QWidget* save = edit->saveButton();
    // The x comes from the height: if the button's ends are half circles they stop at 0.5 of the
    // height, so 0.6 is already on the flat fill.
    EXPECT_TRUE(near(at(image, cancel, QPointF(cancel->height() * 0.6, cancel->height() / 2.0), window.get()), QColor(0x29C77B)));
    EXPECT_TRUE(near(at(image, save, QPointF(save->height() * 0.6, save->height() / 2.0), window.get()), QColor(0x1973F9)));
    // While sources are held the plugin leaves the play request unanswered, which keeps the cover
    // in its loading state for the picture.
    audioPlugin.holdSources = true;
    tap(edit->cover());
    step(300);
    shot("edit_loading_" + theme);
    EXPECT_TRUE(edit->loadingMark());
    audioPlugin.holdSources = false;
    edit->cancel();
    // The held answers are given only after the sheet was cancelled, so a late reply is exercised
    // too. The list is then emptied for the next theme.
    for (tavrin::MethodResult& held : audioPlugin.heldSources) held(tavrin::ChannelReply::success());
    audioPlugin.heldSources.clear();
    step(400);

    // Recording sheet: idle, countdown and recording.
    RecordSheetArgs args;
    args.samples = {{"", "大家好，欢迎来到我的直播间，今天给大家带来一款非常好用的产品。"}, {"", "第二段文字"}};
    args.title = tr_("aivideo_oral_record");
    auto* record = new RecordSheet(args);
    Task<std::optional<DubbingAudio>> recordResult = showRecordSheet(record);
    step(400);
    shot("record_idle_" + theme);
    tap(record->startButton());
    step(1200);
    shot("record_countdown_" + theme);
    // 1200 + 1800 ms completes three seconds of countdown; half of kSlideMs more lands in the
    // middle of the slide.
    step(1800 + RecordSheet::kSlideMs / 2);
    shot("record_sliding_" + theme);
    step(5000);
    image = shot("record_recording_" + theme);
    EXPECT_TRUE(record->recordingBar()->isVisible());
    MiSheet::close(record);
    step(400);
  }
  // The palette belongs to the application, so it would otherwise stay dark for later tests in the
  // same process.
  QApplication::setPalette(buildLightTheme());
}

}  // namespace
