// The own-picture sequence over the creation pages' settings: the side check, the re-encoding,
// the crop sheet and its answer, the busy indicator, the files written, and the upload at
// submit with its reuse, scenes and refusals.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <optional>
#include <vector>

#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/media/image_ops.h"
#include "app/media/media_hooks.h"
#include "app/media/own_picture.h"
#include "app/media/temp_folder.h"
#include "app/shell/route_helpers.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/media/image_crop_editor.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/lipsync_records/lipsync_fixture.h"

using localbackend::LocalBackend;
using localbackend::Reply;
using localbackend::Request;
using M = OwnPictureMember;

namespace {

// The switch has no default, which lets the compiler warn when a member is added without a name;
// the return after it covers values outside the enumeration.
const char* memberName(M m) {
  switch (m) {
    case M::talkingHead: return "talking head";
    case M::lipSyncTemplate: return "lip-sync template";
    case M::customLipSync: return "custom lip sync";
    case M::customDance: return "custom dance";
    case M::danceTemplate: return "dance template";
    case M::soraGenerator: return "video generator";
  }
  return "?";
}

// Runs the picture sequence with the app's own settings and keeps what reaches the page in
// `handed`. Tests that loop over several rows clear `handed` themselves at the start of each pass.
class OwnPictureTest : public LipSyncFixture {
 protected:
  // The member's row with a hand-on that records what it was given.
  OwnPictureSettings settingsOf(M member, int minSide = 0, QStringList ratios = {}) {
    // Starts from the page's real row and replaces the minimum side, the ratios and the hand-on,
    // so the folder, file prefix, scene and flags under test stay those of the app.
    OwnPictureSettings s = ownPictureSettings(member);
    s.minSide = minSide;
    s.cropRatios = std::move(ratios);
    // Captures the fixture, so a task started with these settings must not run on after the test
    // has ended.
    s.handOn = [this](PickedImage p) -> Task<> {
      handed.push_back(p);
      co_return;
    };
    return s;
  }
  // Looks the sheet up in the window's widget tree on each call and gives null when none is there.
  // A sheet still waiting for its deferred delete would be found too, which is why the tests wait
  // for null through settleUntil().
  ImageCropSheet* cropSheet() const {
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* sheet = dynamic_cast<ImageCropSheet*>(w)) return sheet;
    return nullptr;
  }
  // Checks isDone() again before reading the result, because a failed EXPECT does not stop the
  // function; a task that timed out gives an empty string rather than a read of a result that is
  // not there.
  QString finish(Task<QString> task) {
    EXPECT_TRUE(settleUntil([&] { return task.isDone(); }));
    return task.isDone() ? task.result() : QString();
  }

  std::vector<PickedImage> handed;
};

// Pins the settings that make the pages differ. The other tests here read several of these flags
// to choose what they expect, so a changed row has to fail here first.
TEST(OwnPictureRows, EachPageHasItsRow) {
  struct Row {
    M member;
    bool checksMinSide, localFolder, closesOverlay, keepsSheet, reuses;
    const char* prefix;
    const char* scene;
    const char* resultLog;
  };
  // The two template pages keep the sheet open and leave the overlay alone at the end; the custom
  // pages do the opposite and also reuse an address. The talking head closes the overlay like the
  // custom pages, but writes to the local media folder and does not reuse.
  const Row rows[] = {
      {M::talkingHead, true, true, true, false, false, "oral_", "", "OralCreate logic image "},
      {M::lipSyncTemplate, false, false, false, true, false, "", "lips_sync", "AI对口型 image "},
      {M::customLipSync, true, false, true, false, true, "", "lips_sync", "自定义口型 image "},
      {M::customDance, true, false, true, false, true, "", "video_dance_pro", "自定义跳舞 image "},
      {M::danceTemplate, false, false, false, true, false, "", "video_dance", "舞蹈秀模板 image "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(memberName(r.member));
    const OwnPictureSettings s = ownPictureSettings(r.member);
    EXPECT_EQ(s.member, r.member);
    EXPECT_EQ(s.checksMinSide, r.checksMinSide);
    EXPECT_EQ(s.localMediaFolder, r.localFolder);
    EXPECT_EQ(s.closesOverlayAtEnd, r.closesOverlay);
    EXPECT_EQ(s.keepsSheetOpen, r.keepsSheet);
    EXPECT_EQ(s.reusesAddress, r.reuses);
    EXPECT_EQ(s.filePrefix, QString::fromUtf8(r.prefix));
    EXPECT_EQ(s.scene, QString::fromUtf8(r.scene));
    EXPECT_EQ(s.resultLog, QString::fromUtf8(r.resultLog));
  }
}

// Without crop ratios: pick, re-encode, check, write, hand on.
TEST_F(OwnPictureTest, PickedPicturesWithoutCrop) {
  // One row of the table: the page, its minimum side and the picture, then what must be handed on,
  // whether a warning appears and whether the busy indicator is still up afterwards.
  struct Row {
    const char* name;
    M member;
    int minSide;
    QSize pick;  // empty: cancelled; negative: a file that is no picture
    std::optional<QSize> handedSize;
    bool warned;
    bool busyAfter;
  };
  // The shorter side is brought down to 1024, or to the minimum side when that is larger, and the
  // longer one follows with its fraction cut off. For 4000 x 3000 that is 4000 * 1024 / 3000 =
  // 1365.3, so 1365; with a minimum of 1100 it is 1466.7, so 1466. Smaller pictures keep their
  // size.
  const Row rows[] = {
      {"side equal to the minimum passes", M::customLipSync, 300, {300, 420}, QSize(300, 420), false, false},
      {"one pixel less warns", M::customLipSync, 300, {299, 420}, std::nullopt, true, false},
      {"4000 x 3000 arrives as 1365 x 1024", M::customDance, 0, {4000, 3000}, QSize(1365, 1024), false, false},
      {"a minimum above 1024 keeps that side", M::customDance, 1100, {4000, 3000}, QSize(1466, 1100), false, false},
      {"a minimum above 1024 still refuses a smaller picture", M::customDance, 1100, {1400, 1099}, std::nullopt, true,
       false},
      {"lip-sync template accepts any size", M::lipSyncTemplate, 2000, {40, 30}, QSize(40, 30), false, true},
      {"dance template accepts any size", M::danceTemplate, 2000, {40, 30}, QSize(40, 30), false, true},
      {"talking head writes into Custom", M::talkingHead, 300, {400, 300}, QSize(400, 300), false, false},
      {"cancelled pick", M::lipSyncTemplate, 0, {}, std::nullopt, false, false},
      {"a file that is no picture", M::danceTemplate, 0, {-1, -1}, std::nullopt, false, false},
      {"a file that is no picture, custom page", M::customLipSync, 0, {-1, -1}, std::nullopt, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows share one fixture, so the records of the previous row have to go first; otherwise
    // an old warning or picture would end the wait below at once.
    handed.clear();
    warningMessage().set(QString());
    busyUp = false;
    if (r.pick.isEmpty() && r.pick.width() == 0) {
      nextPick.clear();
    } else if (r.pick.width() < 0) {
      nextPick = dir.filePath("notapicture.jpg");
      QFile f(nextPick);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("this is text, not a JPEG");
    } else {
      nextPick = userPicture(r.pick.width(), r.pick.height());
    }
    // The folders keep the files of earlier rows, so a row that must write nothing is checked
    // against the listing taken before it.
    const QStringList cacheBefore = jpegsIn(cacheDir());
    const QStringList customBefore = jpegsIn(customDir());
    // Lower bound for the time in the file name. The upper bound is read after the run from the
    // same fake clock.
    const qint64 wallBefore = clock->wallMs();
    const int picksBefore = picks;
    LogCapture logs;
    Task<> run = ownpicture::start(settingsOf(r.member, r.minSide));
    // A finished task is not enough where a picture or a warning is expected: the wait goes on
    // until that effect is visible. Rows that expect neither end with the task.
    ASSERT_TRUE(settleUntil([&] {
      if (!run.isDone()) return false;
      if (r.handedSize) return !handed.empty();
      if (r.warned) return !warningMessage().get().isEmpty();
      return true;
    }));
    EXPECT_EQ(picks, picksBefore + 1);
    EXPECT_EQ(cropSheet(), nullptr) << "no crop ratios, no sheet";
    // The template pages hand the picture on with the indicator still up, as their rows have
    // closesOverlayAtEnd false; refused and unreadable pictures leave it down on the pages tried.
    EXPECT_EQ(busyUp, r.busyAfter);
    if (r.warned) {
      // The warning must name this row's minimum, and no "####" placeholder may be left in the
      // translated text.
      EXPECT_EQ(warningMessage().get(), minSideWarning(r.minSide));
      EXPECT_TRUE(warningMessage().get().contains(QString::number(r.minSide)));
      EXPECT_FALSE(warningMessage().get().contains("####"));
    } else {
      EXPECT_TRUE(warningMessage().get().isEmpty());
    }
    if (!r.handedSize) {
      EXPECT_TRUE(handed.empty());
      EXPECT_EQ(jpegsIn(cacheDir()), cacheBefore) << "nothing written";
      EXPECT_EQ(jpegsIn(customDir()), customBefore);
      continue;
    }
    ASSERT_EQ(handed.size(), 1u);
    const PickedImage& p = handed[0];
    EXPECT_EQ(QSize(p.image_width, p.image_height), *r.handedSize);
    // The picture has a local file but no address yet; uploading is a separate step, done at
    // submit by uploadPicture().
    EXPECT_EQ(p.image, "");
    EXPECT_FALSE(p.uploading || p.downloading || p.fromRenewData);
    const bool custom = r.member == M::talkingHead;
    const QFileInfo file(p.path);
    EXPECT_EQ(file.absolutePath(), QFileInfo(custom ? customDir() : cacheDir()).absoluteFilePath());
    // The digits between the optional prefix and "_crop.jpg" are the clock's milliseconds at
    // writing time, captured here for the range check. The suffix is there even though nothing was
    // cropped.
    const QRegularExpression name(custom ? R"(^oral_(\d+)_crop\.jpg$)" : R"(^(\d+)_crop\.jpg$)");
    const QRegularExpressionMatch m = name.match(file.fileName());
    ASSERT_TRUE(m.hasMatch()) << file.fileName().toStdString();
    const qint64 ms = m.captured(1).toLongLong();
    EXPECT_GE(ms, wallBefore);
    EXPECT_LE(ms, clock->wallMs());
    // Reads the file back, so the size reported to the page is also proved to be the size on disk.
    QImage stored(p.path);
    EXPECT_EQ(stored.size(), *r.handedSize);
    EXPECT_TRUE(logs.contains(ownPictureSettings(r.member).resultLog)) << "the result is logged";
  }
  // The talking-head folder is this user's only.
  EXPECT_EQ(QFile::permissions(customDir()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

// One crop ratio opens the sheet; the custom pages let it close after the crop, the template
// pages keep it open (their submission leaves the page).
TEST_F(OwnPictureTest, OneCropRatioOpensTheSheet) {
  // One page of each kind: customLipSync lets the sheet close after the crop, lipSyncTemplate
  // keeps it open.
  for (M member : {M::customLipSync, M::lipSyncTemplate}) {
    SCOPED_TRACE(memberName(member));
    handed.clear();
    nextPick = userPicture(800, 600);
    Task<> run = ownpicture::start(settingsOf(member, 0, {"1:1"}));
    ImageCropSheet* sheet = nullptr;
    // The confirm button is pressed after the picture has loaded and the router has finished its
    // transition; before that there is no settled crop to confirm.
    ASSERT_TRUE(settleUntil([&] {
      sheet = cropSheet();
      return sheet && sheet->editor()->hasPicture() && !router->isTransitioning();
    }));
    EXPECT_FALSE(busyUp) << "the indicator goes before the sheet opens";
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return !handed.empty(); }));
    // The widest 1:1 frame in 800 x 600 is 600 x 600, and being under 1024 it is not scaled down.
    EXPECT_EQ(QSize(handed[0].image_width, handed[0].image_height), QSize(600, 600));
    // Here the crop is finished and handed on, yet start() has not returned because it waits for
    // the sheet to go. Going back takes the place of the submission that would leave the page.
    if (ownPictureSettings(member).keepsSheetOpen) {
      EXPECT_TRUE(settleUntil([&] { return !sheet->isCropping(); }));
      EXPECT_NE(cropSheet(), nullptr);
      EXPECT_FALSE(run.isDone());
      router->back();
    }
    // The sheet must be gone before the next pass, or cropSheet() could find this one instead of
    // the new one.
    EXPECT_TRUE(settleUntil([&] { return run.isDone() && cropSheet() == nullptr; }));
  }
}

// A minimum side above 1024 holds for the crop too: the crop keeps that side.
TEST_F(OwnPictureTest, CropKeepsAMinimumSideAbove1024) {
  handed.clear();
  warningMessage().set(QString());
  // The square taken from 1600 x 1200 is 1200 x 1200, which then goes down to 1100 and not to
  // 1024; at 1024 it would fall below the page's own minimum of 1100.
  nextPick = userPicture(1600, 1200);
  Task<> run = ownpicture::start(settingsOf(M::customLipSync, 1100, {"1:1"}));
  ImageCropSheet* sheet = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    sheet = cropSheet();
    return sheet && sheet->editor()->hasPicture() && !router->isTransitioning();
  }));
  QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  // Also ends on a warning, so a wrongly refused crop fails on the next line with its text instead
  // of running into the time limit.
  ASSERT_TRUE(settleUntil([&] { return !handed.empty() || !warningMessage().get().isEmpty(); }));
  EXPECT_TRUE(warningMessage().get().isEmpty()) << warningMessage().get().toStdString();
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(QSize(handed[0].image_width, handed[0].image_height), QSize(1100, 1100));
  EXPECT_TRUE(settleUntil([&] { return run.isDone() && cropSheet() == nullptr; }));
}

// The crop sheet's answer and the busy indicator, for every page's row.
TEST_F(OwnPictureTest, CropAnswers) {
  for (M member : {M::talkingHead, M::lipSyncTemplate, M::customLipSync, M::customDance, M::danceTemplate}) {
    SCOPED_TRACE(memberName(member));
    const OwnPictureSettings s = settingsOf(member);
    handed.clear();
    // Set by hand, without showing an indicator, so that a false value afterwards proves the
    // dismiss hook was called.
    busyUp = true;
    // No picture stands for a sheet left without a crop. The boolean answer tells the sheet
    // whether it may close.
    Task<bool> none = ownpicture::onCropped(s, "1:1", std::nullopt);
    ASSERT_TRUE(settleUntil([&] { return none.isDone(); }));
    EXPECT_TRUE(none.result()) << "no crop: the sheet closes";
    EXPECT_EQ(busyUp, s.closesOverlayAtEnd) << "only the template pages take the indicator down here";
    Task<bool> cropped = ownpicture::onCropped(s, "1:1", jpegOf(320, 320));
    ASSERT_TRUE(settleUntil([&] { return cropped.isDone(); }));
    EXPECT_EQ(cropped.result(), !s.keepsSheetOpen);
    // Read with no further pumping after the task is done, so the hand-on must have run before the
    // sheet got its answer.
    EXPECT_EQ(handed.size(), 1u) << "the crop was accepted before the answer";
  }
}

// Runs uploadPicture() over the cases that decide between reusing an address, uploading and
// refusing, and compares the returned address, the warning and the requests the back end saw.
TEST_F(OwnPictureTest, UploadAtSubmit) {
  const QString stored = QDir(appTempDir()).filePath("1700000000000_crop.jpg");
  {
    QFile f(stored);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpegOf(320, 320));
  }
  // Lies in the fixture's folder next to "tmp", which makes it a real, readable JPEG that is still
  // outside the app's temporary folder.
  const QString users = userPicture(320, 320);
  struct Row {
    const char* name;
    M member;
    QString image;
    QString path;
    LocalBackend::UploadMode mode;
    bool unsafe;
    const char* result;  // "reuse", "new" or ""
    const char* scene;   // of the pre-sign; "" for none
    QString warning;
  };
  const QString upError = tr_("aivideo_image_ai_video_upload_error");
  const QString unsafe = tr_("chat_image_unsafe");
  const QString known = QStringLiteral("https://cdn.example/known.jpg");
  using UM = LocalBackend::UploadMode;
  // An existing address is enough for the custom pages, even with no path. The template pages
  // ignore it: with a path they upload again, and without one they fail although the address is
  // known. The refused PUT and the unsafe picture still have a pre-sign, since both fail after it;
  // the file outside the folder fails before any request.
  const Row rows[] = {
      {"custom lip sync reuses an address without a request", M::customLipSync, known, "", UM::Accept, false, "reuse", "", ""},
      {"custom dance reuses too", M::customDance, known, stored, UM::Accept, false, "reuse", "", ""},
      {"lip-sync template uploads again", M::lipSyncTemplate, known, stored, UM::Accept, false, "new", "lips_sync", ""},
      {"dance template uploads again", M::danceTemplate, known, stored, UM::Accept, false, "new", "video_dance", ""},
      {"custom dance uploads a new picture", M::customDance, "", stored, UM::Accept, false, "new", "video_dance_pro", ""},
      {"refused PUT", M::customLipSync, "", stored, UM::Refuse, false, "", "lips_sync", upError},
      {"unsafe picture", M::lipSyncTemplate, "", stored, UM::Accept, true, "", "lips_sync", unsafe},
      {"a file outside the temporary folder is never read", M::customLipSync, "", users, UM::Accept, false, "", "", upError},
      {"no file at all", M::danceTemplate, known, "", UM::Accept, false, "", "", upError},
  };
  LogCapture logs;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Request counts are checked per row, so the requests of the previous row must not be counted
    // again.
    backend.clearRequests();
    backend.setUploadMode(r.mode);
    // A result of 0 is the back end's answer for an unsafe picture. The handler is taken away at
    // the end of the row so that the next row is not refused as well.
    if (r.unsafe)
      backend.on("/upload/checkImageSafety", [](const Request&) { return Reply::ok(QJsonObject{{"result", 0}}); });
    warningMessage().set(QString());
    PickedImage picture;
    picture.image = r.image;
    picture.path = r.path;
    const QString address = finish(ownpicture::uploadPicture(settingsOf(r.member), picture));
    const std::string kind = r.result;
    if (kind == "reuse") {
      EXPECT_EQ(address, known);
    } else if (kind == "new") {
      EXPECT_TRUE(address.startsWith(QString::fromStdString(backend.baseUrl()) + "cos/")) << address.toStdString();
    } else {
      EXPECT_EQ(address, "");
    }
    EXPECT_EQ(warningMessage().get(), r.warning);
    const auto preSigns = backend.requestsTo("/upload/preSign");
    // A reused address and a file that may not be read must cost no request at all; every other
    // row asks exactly once, failures included, so nothing is retried.
    EXPECT_EQ(preSigns.size(), std::string(r.scene).empty() ? 0u : 1u);
    if (!preSigns.empty()) {
      EXPECT_EQ(preSigns[0].bodyObject().value("scene").toString(), QString::fromUtf8(r.scene));
      EXPECT_EQ(preSigns[0].bodyObject().value("type").toString(), "image");
    }
    // Rows that never reach the safety check have no such request. Where there is one, it must
    // carry the same scene as the pre-sign.
    if (const auto check = backend.lastRequest("/upload/checkImageSafety"))
      EXPECT_EQ(check->bodyObject().value("scene").toString(), QString::fromUtf8(r.scene));
    backend.off("/upload/checkImageSafety");
  }
  backend.setUploadMode(UM::Accept);
  // One capture spans the whole table, so this covers the failed uploads as well as the good ones:
  // no log line may show a `sign=` parameter.
  for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains("sign=")) << line.toStdString();
}

// A file that cannot be written leaves the page as it was.
TEST_F(OwnPictureTest, AnUnwritableFolderHandsNothingOn) {
  // An empty ordinary file. A path below it cannot be created on any account, which makes the
  // write fail without changing permissions.
  const QString blocker = dir.filePath("blocker");
  {
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  setAppTempDir(blocker + "/tmp");  // under a file: no folder can be made
  LogCapture logs;
  // Calls the accepting step directly, so the pick and the re-encoding cannot be what fails.
  Task<> accept = ownpicture::acceptPicture(settingsOf(M::customDance), jpegOf(300, 300));
  ASSERT_TRUE(settleUntil([&] { return accept.isDone(); }));
  EXPECT_TRUE(handed.empty());
  // The line begins with the page's own resultLog text, followed by "error", so a failure can be
  // traced to its page.
  EXPECT_TRUE(logs.contains(QString::fromUtf8("自定义跳舞 image error ")));
}

}  // namespace

namespace {

// The media flows' dialogs (the talking-head upload's unsafe picture, a denied camera) reach
// the app's own dialogs once the shell has started.
TEST_F(OwnPictureTest, MediaFlowDialogsReachTheWindow) {
  // Connects the media hooks to the app's dialogs; the two calls below go through the hooks and
  // not to the dialogs themselves.
  installShellBackendHooks();
  mediahooks::showWarningDialog(tr_("chat_image_unsafe"));
  EXPECT_EQ(warningMessage().get(), tr_("chat_image_unsafe"));
  bool cancelled = false;
  ConfirmDialogRequest request;
  request.message = "denied";
  request.type = "confirm";
  request.onCancel = [&] { cancelled = true; };
  request.closeOthers = false;
  mediahooks::showConfirmDialog(request);
  QAbstractButton* cancel = nullptr;
  // Finds the button by its translated text and asks that it be visible, as other buttons may be
  // present in the window. The dialog is built while events are pumped, hence the wait.
  ASSERT_TRUE(settleUntil([&] {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
      if (b->isVisible() && b->text() == tr_("global_toast_btn_cancel")) cancel = b;
    return cancel != nullptr;
  }));
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return cancelled; }));
  // The hooks are process-wide and LipSyncFixture::TearDown() does not reset them, so the test
  // does this itself.
  resetMediaHooks();
}

}  // namespace
