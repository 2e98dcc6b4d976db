/*
 * Checks three desktop plugins that answer one-off calls: permissions derived from the devices
 * present, the search for a usable SQLite library, and the request to keep the screen on. Where a
 * plain function does the work it is tested first with chosen input, and then the plugin is made
 * and asked over its channel. Results that depend on the machine are checked by their form and not
 * by an exact value.
 */
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

#include "permission_handler/permission_handler_plugin.h"
#include "plugin_test_support.h"
#include "screen_info/screen_info_plugin.h"
#include "sqlite_loader/sqlite_loader_plugin.h"

using namespace tavrin::plugins;
using plugin_test::call;

namespace {

TEST(PermissionHandler, DesktopAnswersFollowTheDevices) {
  struct Row {
    const char* permission;
    bool camera, microphone;
    const char* status;
  };
  // Camera and microphone are each tried with only the other device present, so a mix-up of the
  // two fails. Storage and photos need no device, while an unknown or empty name is denied even
  // with both.
  const std::vector<Row> rows = {
      {"storage", false, false, "granted"},   {"photos", false, false, "granted"},
      {"camera", true, false, "granted"},     {"camera", false, true, "denied"},
      {"microphone", false, true, "granted"}, {"microphone", true, false, "denied"},
      {"location", true, true, "denied"},     {"", true, true, "denied"},
  };
  for (const Row& row : rows) {
    MediaDeviceProbe probe{[&] { return row.camera; }, [&] { return row.microphone; }};
    EXPECT_EQ(permissionStatus(row.permission, probe), row.status)
        << row.permission << " camera=" << row.camera << " mic=" << row.microphone;
  }

  // Just a microphone is present, so one request for both has to give a separate answer for each
  // name.
  PermissionHandlerPlugin plugin(MediaDeviceProbe{[] { return false; }, [] { return true; }});
  auto requested = call("permission_handler", "requestPermissions",
                        QVariantMap{{"permissions", QStringList{"camera", "microphone"}}});
  ASSERT_TRUE(requested && requested->ok);
  EXPECT_EQ(requested->value.toMap(),
            (QVariantMap{{"camera", "denied"}, {"microphone", "granted"}}));
  auto settings = call("permission_handler", "openAppSettings");
  ASSERT_TRUE(settings && settings->ok);
  EXPECT_EQ(settings->value, QVariant(false));
}

TEST(SqliteLoader, FindsAWorkingLibraryAndSkipsWhatIsNot) {
  // Two bad candidates stand before the real ones: a path that doesn't exist and a library that
  // isn't SQLite. The search has to pass over both instead of stopping at the first failure.
  const SqliteLibrary lib = locateSqlite(
      QStringList{"/nonexistent/libsqlite3.so.0", "libz.so.1"} + defaultSqliteCandidates());
  ASSERT_TRUE(lib.ok) << lib.error.toStdString();
  EXPECT_TRUE(QFileInfo(lib.path).isAbsolute());
  EXPECT_TRUE(QFileInfo::exists(lib.path)) << lib.path.toStdString();
  EXPECT_TRUE(lib.path.contains("sqlite3"));
  EXPECT_TRUE(lib.version.startsWith("3.")) << lib.version.toStdString();

  // With no usable candidate the result says so through ok.
  EXPECT_FALSE(locateSqlite({"/nonexistent/libsqlite3.so.0"}).ok);

  SqliteLoaderPlugin plugin;
  auto reply = call("sqlite_loader", "locate");
  ASSERT_TRUE(reply && reply->ok);
  EXPECT_EQ(reply->value.toMap().value("ok"), QVariant(true));
}

TEST(ScreenInfo, KeepScreenOnAnswersWhetherTheDisplayIsHeld) {
  ScreenInfoPlugin plugin(nullptr);
  for (bool on : {true, false}) {
    auto reply = call("screen_info", "keepScreenOn", QVariantMap{{"on", on}});
    ASSERT_TRUE(reply && reply->ok) << "on=" << on;
    // Whether the display can be held depends on the machine, so just the type of the answer is
    // fixed.
    EXPECT_EQ(reply->value.typeId(), QMetaType::Bool) << "on=" << on;
  }
}

}  // namespace
