/*
 * Drives the URL launcher plugin through its method channel, with an opener function supplied by
 * the test in place of the system's. Each test builds a plugin, sends named calls with an argument
 * map, and compares the boolean answers with what the opener was given or returned.
 */
#include <gtest/gtest.h>

#include <QtCore/QUrl>

#include "plugin_test_support.h"
#include "url_launcher/url_launcher_plugin.h"

using plugin_test::call;

namespace {

TEST(UrlLauncher, OnlyWebAndMailAddressesReachTheSystem) {
  QStringList opened;
  // The opener captures `opened` by reference, so the list is declared first and outlives the
  // plugin.
  tavrin::plugins::UrlLauncherPlugin plugin([&](const QUrl& url) {
    opened << url.toString();
    return true;
  });
  struct Row {
    const char* url;
    bool allowed;
  };
  const std::vector<Row> rows = {
      {"https://example.com/agreement?x=1", true},
      {"http://127.0.0.1:8787/page", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:help@example.com?subject=%E5%8F%8D%E9%A6%88&body=hi", true},
      {"https:///no-host", false},
      {"http:relative", false},
      {"mailto:", false},
      {"file:///etc/passwd", false},
      {"/home/user/video.mp4", false},
      {"javascript:alert(1)", false},
      {"snssdk1128://task?id=7", false},  // an app's own scheme: "not installed" on the desktop
      {"ftp://example.com/a", false},
      {"smb://host/share", false},
      {"", false},
      {"https://exa mple.com", false},
  };
  for (const Row& row : rows) {
    opened.clear();
    const QVariantMap args{{"url", QString::fromUtf8(row.url)}};
    auto can = call("url_launcher", "canLaunch", args);
    auto launched = call("url_launcher", "launch", args);
    ASSERT_TRUE(can && launched) << row.url;
    EXPECT_EQ(can->value.toBool(), row.allowed) << row.url;
    EXPECT_EQ(launched->value.toBool(), row.allowed) << row.url;
    // Both calls have run by now, so exactly one entry for an allowed row means canLaunch asked
    // without opening anything.
    EXPECT_EQ(opened.size(), row.allowed ? 1 : 0) << row.url;
  }
}

TEST(UrlLauncher, ASystemThatCannotOpenAnswersFalse) {
  tavrin::plugins::UrlLauncherPlugin plugin([](const QUrl&) { return false; });
  auto launched = call("url_launcher", "launch", QVariantMap{{"url", "https://example.com"}});
  // An opener that fails still gives a successful reply; the failure is carried by the value
  // false.
  ASSERT_TRUE(launched && launched->ok);
  EXPECT_FALSE(launched->value.toBool());
}

}  // namespace
