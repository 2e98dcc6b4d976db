/*
 * Checks how the media flows ask for permission, open the picker and report the outcome. The Pick
 * fixture puts its own handler on the file_selector channel, while a real permission plugin
 * answers from a chosen camera and microphone state. A test sets the devices and the next picker
 * answer, runs a flow to its end, then reads the recorded picker calls, dialogs, toasts and busy
 * counts. The sheet hooks are tested separately, without the fixture.
 */
#include <gtest/gtest.h>

#include "app/core/clock.h"
#include "app/core/translations.h"
#include "app/media/media_hooks.h"
#include "app/media/permissions.h"
#include "permission_handler/permission_handler_plugin.h"
#include "tavrin/channels.h"
#include "tests/media/media_test_support.h"

using tavrin::ChannelRegistry;
using tavrin::ChannelReply;

namespace {

// The real permission handler with chosen devices, and a picker that answers as told.
class Pick : public TempFolderTest {
 protected:
  // The base class goes first because it resets the hooks and prepares the folders. The handler
  // reads answer at the time of each call, so a test can change it between two picks.
  void SetUp() override {
    TempFolderTest::SetUp();
    ChannelRegistry::instance().setMethodHandler(
        "file_selector", [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          pickerCalls.append(args.toMap());
          EXPECT_EQ(method, "openFile");
          result(answer);
        });
  }
  void TearDown() override {
    // The handler captures this, so it is taken off the channel before the fixture is destroyed.
    ChannelRegistry::instance().setMethodHandler("file_selector", {});
    TempFolderTest::TearDown();
  }
  // Replaces the permission plugin; emplace destroys the old one before building the new, so two
  // never exist together. The microphone is reported absent in both cases, so any flow that asked
  // for it would show up as an extra dialog.
  void devices(bool camera) {
    permissions.emplace(tavrin::plugins::MediaDeviceProbe{[camera] { return camera; }, [] { return false; }});
  }

  // Optional so that a test can swap the plugin for another device state, or drop it and handle
  // the channel itself.
  std::optional<tavrin::plugins::PermissionHandlerPlugin> permissions;
  ChannelReply answer = ChannelReply::success();
  QList<QVariantMap> pickerCalls;
};

// The crop sheet's change-picture action takes the indicator down that its pick put up.
TEST_F(Pick, AnotherPictureForTheCropSheetTakesTheIndicatorDown) {
  devices(false);
  answer = ChannelReply::success("/home/u/q.jpg");
  EXPECT_EQ(waitFor(pickAnotherImage()), LocalFile::picked("/home/u/q.jpg"));
  EXPECT_EQ(overlays.busyShown, 1);
  EXPECT_EQ(overlays.busyDismissed, 1);
}

// The flows reach the crop and trim sheets through hooks: unregistered, a sheet ends at once
// with nothing, so a flow never waits on a view that cannot come; registered, it gets the
// flow's question as asked.
TEST(MediaSheetHooks, UnregisteredEndsAtOnceAndRegisteredGetsTheQuestion) {
  resetMediaHooks();
  const LocalFile video = LocalFile::picked("/home/u/v.mp4");
  EXPECT_FALSE(waitFor(mediahooks::showVideoTrimSheet(video, std::chrono::seconds(10), std::chrono::seconds(2),
                                                       std::chrono::seconds(10))));
  // There is no result to compare: the check is that this wait ends although no sheet is
  // registered.
  waitFor(mediahooks::showImageCropSheet(LocalFile::picked("/home/u/p.jpg"), {}, {}, {"1:1"}, 1024));

  QStringList askedRatios;
  int askedLimit = 0;
  mediaHooks().showImageCropSheet = [&](LocalFile, CropDoneAction, PickAgainAction, QStringList ratios,
                                        int limit) -> Task<> {
    askedRatios = ratios;
    askedLimit = limit;
    return Task<>{};  // already done
  };
  mediaHooks().showVideoTrimSheet = [&](LocalFile file, TrimDuration max, TrimDuration min,
                                        TrimDuration initial) -> Task<std::optional<VideoTrimRange>> {
    EXPECT_EQ(file, video);
    EXPECT_EQ(max, initial);
    // Building the range from min and max lets the check for 2 s to 10 s below prove that the
    // durations arrive in the right order.
    return Task<std::optional<VideoTrimRange>>::ready(VideoTrimRange{min, max});
  };
  waitFor(mediahooks::showImageCropSheet(LocalFile::picked("/home/u/p.jpg"), {}, {}, {"1:1", "3:4"}, 1536));
  EXPECT_EQ(askedRatios, (QStringList{"1:1", "3:4"}));
  EXPECT_EQ(askedLimit, 1536);
  const std::optional<VideoTrimRange> range = waitFor(mediahooks::showVideoTrimSheet(
      video, std::chrono::seconds(10), std::chrono::seconds(2), std::chrono::seconds(10)));
  ASSERT_TRUE(range);
  EXPECT_EQ(*range, (VideoTrimRange{std::chrono::seconds(2), std::chrono::seconds(10)}));
  // The hooks capture locals of this test by reference, so they must not outlive it.
  resetMediaHooks();
}

TEST_F(Pick, GalleryAnswersAndTheIndicatorStaysForTheCaller) {
  devices(false);
  // Storage access is granted even though neither device is present.
  EXPECT_TRUE(waitFor(hasStoragePermission()));

  // A successful reply without a value is how the picker reports a cancelled dialog.
  answer = ChannelReply::success(QVariant());
  EXPECT_FALSE(waitFor(pickImage()));
  EXPECT_EQ(overlays.busyShown, 1);
  EXPECT_EQ(overlays.busyDismissed, 0) << "the caller dismisses it";
  ASSERT_EQ(pickerCalls.size(), 1);
  EXPECT_EQ(pickerCalls[0].value("type"), "image");
  EXPECT_EQ(pickerCalls[0].value("source"), "gallery");

  answer = ChannelReply::success("/home/u/p.jpg");
  EXPECT_EQ(waitFor(pickImage()), LocalFile::picked("/home/u/p.jpg"));

  // This code is the one refusal that gets a toast. Either way the pick comes back empty, so the
  // caller cannot tell the failures apart from a cancel.
  answer = ChannelReply::error("photo_access_denied");
  EXPECT_FALSE(waitFor(pickImage()));
  EXPECT_EQ(overlays.toasts, QStringList{tr_("global_no_permission_read_image")});
  answer = ChannelReply::error("other");
  EXPECT_FALSE(waitFor(pickImage()));
  EXPECT_EQ(overlays.toasts.size(), 1) << "other failures show nothing";
}

TEST_F(Pick, VideoOpensTheVideoDialogAndTheCameraOnlyAfterItsPermission) {
  devices(false);
  answer = ChannelReply::success("/home/u/v.mp4");
  EXPECT_EQ(waitFor(pickVideoFile()), LocalFile::picked("/home/u/v.mp4"));
  ASSERT_EQ(pickerCalls.size(), 1);
  EXPECT_EQ(pickerCalls[0].value("type"), "video");
  EXPECT_EQ(overlays.busyShown, 1);
  EXPECT_EQ(overlays.busyDismissed, 0) << "the caller dismisses it";

  // No camera: refused before any dialog, and nothing asks for the microphone.
  EXPECT_FALSE(waitFor(pickVideoFile(60, ImageSource::camera)));
  // Still the one call from the gallery pick, so the refusal happened before the picker was
  // reached.
  EXPECT_EQ(pickerCalls.size(), 1);
  ASSERT_EQ(overlays.confirms.size(), 1);
  EXPECT_EQ(overlays.confirms[0].title, tr_("global_no_permission_camera_title"));

  // The camera is now present and the microphone still is not. The pick succeeding shows that
  // recording a video is gated on the camera alone.
  devices(true);
  EXPECT_EQ(waitFor(pickVideoFile(60, ImageSource::camera)), LocalFile::picked("/home/u/v.mp4"));
  ASSERT_EQ(pickerCalls.size(), 2);
  EXPECT_EQ(pickerCalls[1].value("type"), "video");
  EXPECT_EQ(overlays.confirms.size(), 1) << "no microphone prompt";
}

TEST_F(Pick, RefusedCameraShowsTheSettingsDialogAndNoPicker) {
  devices(false);
  FakeClock clock;
  EXPECT_FALSE(waitFor(pickImage(ImageSource::camera)));
  EXPECT_TRUE(pickerCalls.isEmpty());
  ASSERT_EQ(overlays.confirms.size(), 1);
  // The reference stays valid because no further dialog is recorded until after its last use.
  const ConfirmDialogRequest& d = overlays.confirms[0];
  EXPECT_TRUE(d.message.contains("Tavrin"));
  EXPECT_FALSE(d.message.contains("#APPNAME#"));
  EXPECT_EQ(d.title, tr_("global_no_permission_camera_title"));
  EXPECT_EQ(d.type, "confirm");
  // The button roles are swapped: the cancel slot carries the settings label and the confirm slot
  // carries the cancel label. That is why onCancel opens the settings and onConfirm is left empty.
  EXPECT_EQ(d.cancelText, tr_("global_toast_btn_setting"));
  EXPECT_EQ(d.confirmText, tr_("global_toast_btn_cancel"));
  EXPECT_FALSE(d.onConfirm);
  EXPECT_TRUE(d.buttonsRightToLeft);
  EXPECT_FALSE(d.closeOthers);

  // The settings button: the permission service is asked 800 ms later.
  permissions.reset();
  int opened = 0;
  ChannelRegistry::instance().setMethodHandler(
      "permission_handler", [&](const QString& method, const QVariant&, tavrin::MethodResult result) {
        // The comparison adds 1 for openAppSettings and 0 for other methods, so unrelated
        // permission calls do not count.
        opened += method == "openAppSettings";
        result(ChannelReply::success(false));
      });
  ASSERT_TRUE(d.onCancel);
  d.onCancel();
  // One millisecond short of the delay nothing may have been asked; the next one triggers exactly
  // one request. The fake clock makes this boundary testable without real waiting.
  clock.advance(kOpenSettingsDelayMs - 1);
  EXPECT_EQ(opened, 0);
  clock.advance(1);
  EXPECT_EQ(opened, 1);
  // The counting handler refers to locals of this test and occupies the channel, so it is removed
  // before devices() builds a plugin again.
  ChannelRegistry::instance().setMethodHandler("permission_handler", {});

  devices(true);
  answer = ChannelReply::success("/home/u/cam.jpg");
  EXPECT_TRUE(waitFor(pickImage(ImageSource::camera)));
  // A single call in total: the refused attempt at the start never reached the picker.
  ASSERT_EQ(pickerCalls.size(), 1);
  EXPECT_EQ(pickerCalls[0].value("source"), "camera");
  EXPECT_EQ(overlays.confirms.size(), 1);
}

}  // namespace

namespace {

TEST_F(Pick, MicrophoneFollowsTheDevicesAndAMissingOneShowsTheDialog) {
  // With the microphone present the check passes quietly; without it the answer is false and a
  // dialog appears. One dialog after both rounds therefore belongs to the second.
  for (bool microphone : {true, false}) {
    permissions.emplace(tavrin::plugins::MediaDeviceProbe{[] { return false; }, [microphone] { return microphone; }});
    EXPECT_EQ(waitFor(checkMicrophonePermission()), microphone);
  }
  ASSERT_EQ(overlays.confirms.size(), 1) << "only the machine without a microphone asks";
  EXPECT_EQ(overlays.confirms[0].title, tr_("global_no_permission_microphone_title"));
  EXPECT_TRUE(overlays.confirms[0].message.contains("Tavrin"));
  EXPECT_EQ(overlays.confirms[0].cancelText, tr_("global_toast_btn_setting"));
}

}  // namespace
