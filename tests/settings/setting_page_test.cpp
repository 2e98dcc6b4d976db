// The settings page: which rows show over the profile's variants and where each leads, the
// version line, feedback by web page or mail, sharing the download link, and the cache.

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtGui/QImage>

#include "app/backend/app_model.h"
#include "app/backend/backend_settings.h"
#include "app/core/translations.h"
#include "app/features/account/policy_links.h"
#include "app/features/setting/setting_logic.h"
#include "app/features/setting/setting_page.h"
#include "app/features/setting/setting_row.h"
#include "app/media/file_cache_manager.h"
#include "app/media/media_cache.h"
#include "app/shell/app_logic.h"
#include "app/shell/track_event.h"
#include "app/state/app_state.h"
#include "tests/settings/settings_studio.h"

namespace settingtest {
namespace {

using localbackend::Reply;

// A profile with these switches and links.
struct ProfileCase {
  // 1 is a visitor whose phone is still to be verified, 0 a verified account; it becomes
  // verify_phone in the profile.
  int verify = 0;
  QString accountId = QStringLiteral("10086213");
  QString feedback;
  QString contact;
  QString otherPlatform;
  QString algorithm;
};

// The account objects are copied out, changed and put back, so their other keys keep the served
// values. The contact object is replaced as a whole and holds just these two links.
void applyCase(QJsonObject& p, const ProfileCase& c) {
  QJsonObject manage = p.value("account_manage").toObject();
  manage["verify_phone"] = c.verify;
  p["account_manage"] = manage;
  QJsonObject info = p.value("account_info").toObject();
  info["account_id"] = c.accountId;
  p["account_info"] = info;
  p["contact"] = QJsonObject{{"feedback", c.feedback}, {"contact_us", c.contact}};
  p["other_platform"] = c.otherPlatform;
  p["algorithm"] = c.algorithm;
}

class SettingPageTest : public SettingsStudio {
 protected:
  SettingPage* openSettings() {
    SettingPage* page = open<SettingPage>(QStringLiteral("/setting"));
    EXPECT_TRUE(page);
    return page;
  }
  void useProfile(const ProfileCase& c) {
    // The case is captured by value because the lambda is handed to the back end and may run after
    // the caller's object is gone.
    serveProfile([c](QJsonObject& p) { applyCase(p, c); });
    loadProfile();
  }
  // Goes back until the settings page is on top. The depth check ends the loop at the last route,
  // should the settings page not be on the stack.
  void closeToSettings() {
    while (router_->currentRouteName() != QLatin1String("/setting") && router_->depth() > 1) {
      router_->back();
      settle();
    }
  }
};

TEST_F(SettingPageTest, RowsFollowTheProfileAndEachLeadsToItsPage) {
  const QString web = QStringLiteral("https://links.example/");
  struct Case {
    const char* name;
    std::optional<ProfileCase> profile;  // none: the page opens before any profile
    QStringList rows;
  };
  const QStringList always{"setting_watermark_entry", "setting_darkmode"};
  const QStringList policies{"setting_policy_privacy", "setting_policy_terms", "setting_clear_cache"};
  const Case cases[] = {
      {"before any profile", std::nullopt, always + QStringList{"setting_share"} + policies},
      {"visitor with every link",
       ProfileCase{1, "7", web + "feedback", web + "contact", web + "other", web + "algorithm"},
       QStringList{"setting_manage"} + always +
           QStringList{"setting_universal", "setting_share", "setting_feedback", "setting_contact",
                       "setting_algorithm"} + policies},
      {"verified without links", ProfileCase{0}, QStringList{"setting_manage"} + always + QStringList{"setting_share"} + policies},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Contact links the profile leaves empty keep their last value: start each case clean.
    profileLinks() = ProfileLinks{};
    // The case without a profile has to come first: once loaded, a profile stays in the app state
    // for the rest of the test.
    if (c.profile) useProfile(*c.profile);
    SettingPage* page = openSettings();
    ASSERT_TRUE(page);
    // Joined into one text, so the order of the rows is compared too and a failure prints both
    // lists in full.
    EXPECT_EQ(page->shownRows().join(' '), c.rows.join(' '));
    router_->back();
    settle();
  }

  // Where the rows of the last profile lead: the route and its arguments.
  struct Lead {
    const char* row;
    const char* route;
    QVariantMap args;
  };
  // Sharing and clearing the cache are absent because they act in place and open no page.
  const Lead leads[] = {
      {"setting_manage", "/account_manage", {}},
      {"setting_watermark_entry", "/watermark_manage", {}},
      {"setting_darkmode", "/dark_manage", {}},
      {"setting_universal", "/webview", {{"url", web + "other"}}},
      {"setting_feedback", "/webview", {{"url", web + "feedback"}, {"title", tr_("setting_feedback")}}},
      {"setting_contact", "/webview", {{"url", web + "contact"}, {"title", tr_("setting_contact")}}},
      {"setting_algorithm", "/webview", {{"url", web + "algorithm"}}},
      {"setting_policy_privacy", "/webview", {{"url", privacyPolicyUrl()}, {"title", tr_("setting_policy_privacy")}}},
      {"setting_policy_terms", "/webview", {{"url", userAgreementUrl()}, {"title", tr_("setting_policy_terms")}}},
  };
  // The last case above had no links, so the full profile is loaded again before the rows are
  // followed.
  useProfile(ProfileCase{1, "7", web + "feedback", web + "contact", web + "other", web + "algorithm"});
  SettingPage* page = openSettings();
  for (const Lead& l : leads) {
    SCOPED_TRACE(l.row);
    tap(page->row(QString::fromLatin1(l.row)));
    settle();
    EXPECT_EQ(router_->currentRouteName(), l.route);
    // The whole map is compared, so the two leads without a title also require that no title is
    // passed.
    EXPECT_EQ(QVariantMap(router_->currentArgs()), l.args);
    closeToSettings();
  }
}

TEST_F(SettingPageTest, AccountRowComesWithAProfileButContactStaysAsAtOpening) {
  SettingPage* page = openSettings();
  EXPECT_FALSE(page->row("setting_manage"));
  // Served while the page is already open. The account row follows the app state, but the contact
  // row was decided when the page became ready and needs a new page to appear.
  useProfile(ProfileCase{0, "1", {}, QStringLiteral("https://cs.example/")});
  settle();
  EXPECT_TRUE(page->row("setting_manage")) << "a profile brings the account row";
  EXPECT_FALSE(page->row("setting_contact")) << "the contact link came after the page was ready";
  router_->back();
  settle();
  EXPECT_TRUE(openSettings()->row("setting_contact"));
}

TEST_F(SettingPageTest, VersionLineCarriesTheAccountId) {
  for (const char* id : {"10086213", ""}) {
    SCOPED_TRACE(id);
    useProfile(ProfileCase{0, QString::fromLatin1(id)});
    SettingPage* page = openSettings();
    // The dot stays when the id is empty: "Version: 3.4.0(166.)" against "Version:
    // 3.4.0(166.10086213)".
    EXPECT_EQ(page->versionText(), QStringLiteral("Version: 3.4.0(166.") + QString::fromLatin1(id) + ")");
    router_->back();
    settle();
  }
}

TEST_F(SettingPageTest, FeedbackOpensTheWebPageOrComposesAMail) {
  // The expected line is built from the same model as the mail, so the test does not depend on the
  // system it runs on.
  const AppModel model = buildAppModel();
  const QString versionLine = "Version: " + model.app_version + "(" + model.app_build_number + ") - " + model.os_version;
  struct Case {
    const char* name;
    QString feedback;
    QString accountId;
    QVariant launcher;  // invalid: the channel answers an error
    int launches;
    QString body;       // the mail's body when one is launched
    QString toast;
  };
  // The five line breaks leave the user room to write above the id and version lines.
  const QString prompt = tr_("setting_about_mail_body") + "\n\n\n\n\n";
  const Case cases[] = {
      {"web page", "https://fb.example/form", "42", true, 0, {}, {}},
      {"mail with an id", "help@tavrin.example", "42", true, 1, prompt + "ID: 42\n" + versionLine, {}},
      {"mail without an id", "help@tavrin.example", "", true, 1, prompt + versionLine, {}},
      {"an id that looks like a header", "help@tavrin.example", "1&cc=x@y.z", true, 1,
       prompt + "ID: 1&cc=x@y.z\n" + versionLine, {}},
      {"address with a header", "a@b.c?cc=x", "42", true, 0, {}, tr_("setting_about_mail_error")},
      {"no mail program", "help@tavrin.example", "42", false, 1, prompt + "ID: 42\n" + versionLine,
       tr_("setting_about_mail_error_noemaill")},
      {"launcher error", "help@tavrin.example", "42", QVariant(), 1, prompt + "ID: 42\n" + versionLine,
       tr_("setting_about_mail_error")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileCase p{0, c.accountId, c.feedback};
    profileLinks() = ProfileLinks{};
    useProfile(p);
    SettingPage* page = openSettings();
    // Both records belong to the fixture and would otherwise still hold the previous case's
    // launches.
    launched_.clear();
    opened_->clear();
    launcherAnswer_ = c.launcher;
    tap(page->row("setting_feedback"));
    settleUntil([&] { return launched_.size() >= c.launches; });
    // With no launch expected the wait above ends at once; this gives an unwanted mail time to
    // show up.
    settle(100);
    // An ASSERT, because the mail checks below read launched_[0].
    ASSERT_EQ(launched_.size(), c.launches);
    // No launch and no toast means the feedback link was a web page. The address carrying a header
    // also launches nothing, but it is told apart by its error toast.
    if (c.launches == 0 && c.toast.isEmpty()) {
      EXPECT_EQ(router_->currentRouteName(), "/webview");
      EXPECT_EQ(router_->currentArgs().value("title").toString(), tr_("setting_feedback"));
    }
    if (c.launches == 1) {
      // Strict mode rejects a badly encoded address, which the default tolerant mode would quietly
      // repair.
      const QUrl url(launched_[0].value("url").toString(), QUrl::StrictMode);
      EXPECT_EQ(url.scheme(), "mailto");
      EXPECT_EQ(url.path(), "help@tavrin.example");
      const QUrlQuery query(url);
      EXPECT_EQ(query.queryItems().size(), 2);
      EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Tavrin" + tr_("setting_about_mail_subject"));
      EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), c.body);
    }
    // Checked before the settle below, which is long enough for the toast to disappear.
    EXPECT_EQ(toastText(), c.toast);
    settle(2500);  // the toast goes
    closeToSettings();
    router_->back();
    settle();
  }
}

TEST_F(SettingPageTest, ShareHandsTheDownloadLinkAnchoredAtTheRow) {
  SettingPage* page = openSettings();
  SettingEntryRow* row = page->row("setting_share");
  ASSERT_TRUE(row);
  tap(row);
  ASSERT_TRUE(pump([&] { return !shared_.isEmpty(); }));
  EXPECT_EQ(shared_[0].value("text").toString(),
            backendSettings().apiBase + "share/download?platform=android&app_bundle=com.morvane.app.android");
  // The origin is sent as four separate numbers; rebuilt as a rectangle it must equal the row's
  // place in the window.
  const QVariantMap origin = shared_[0].value("origin").toMap();
  EXPECT_EQ(QRect(origin.value("x").toInt(), origin.value("y").toInt(), origin.value("width").toInt(),
                  origin.value("height").toInt()),
            inWindow(row));
}

// A real, decodable picture, made in memory so the test needs no file of its own.
QByteArray pngBytes() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Creates the parent folders first. The file closes when f goes out of scope, so its full size is
// on disk when this returns.
void writeFile(const QString& path, qint64 size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(size, 'x'));
}

TEST_F(SettingPageTest, ClearingTheCacheRunsOnceKeepsOutsideFilesAndForgetsDownloads) {
  const QString cache = imageCacheDir();
  // Starts from an empty cache, so that the size shown later comes from the files made here.
  ASSERT_TRUE(waitFor(clearImageCache()));
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString outsideFile = outside.filePath("keep.bin");
  writeFile(outsideFile, 1000);
  writeFile(cache + "/a.bin", 20000);
  writeFile(cache + "/nested/b.bin", 30000);
  ASSERT_TRUE(QFile::link(outsideFile, cache + "/link.bin"));
  // A picture the studio showed, in the download cache.
  backend_.on("/static/shown.png", [png = pngBytes()](const localbackend::Request&) { return Reply::raw(png.toStdString(), "image/png"); });
  const QString picture = QString::fromStdString(backend_.baseUrl()) + "static/shown.png";
  ASSERT_TRUE(waitFor(FileCacheManager::instance().getFile(picture)).file);
  // The second call adds no request, which proves that the picture now comes from the cache. The
  // count of 2 at the end relies on this.
  ASSERT_TRUE(waitFor(FileCacheManager::instance().getFile(picture)).file);
  ASSERT_EQ(backend_.requestCount("/static/shown.png"), 1u);

  SettingPage* page = openSettings();
  SettingEntryRow* row = page->row("setting_clear_cache");
  // The size is measured after the page opens, and the row reads 0.00MB until it arrives.
  ASSERT_TRUE(settleUntil([&] { return row->value() != "0.00MB"; }));
  // 20,000 + 30,000 bytes divided by 1,048,576 is about 0.048, shown with two decimals.
  EXPECT_EQ(row->value(), "0.05MB");

  tap(row);
  // No settle in between: the label has to change within the tap, before any file is removed.
  EXPECT_EQ(row->value(), tr_("setting_clearing_cache"));
  settle(500);
  tap(row);  // within the first second: no second run
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.clearing.get(); }));
  EXPECT_EQ(row->value(), "0.00MB");
  // Following the link while clearing would have removed this file, which lies outside the cache.
  EXPECT_TRUE(QFile::exists(outsideFile)) << "a link goes as a link";
  EXPECT_FALSE(QFileInfo(cache + "/link.bin").isSymLink());
  EXPECT_FALSE(QFile::exists(cache + "/nested/b.bin"));

  // A file made after the run stays: the second tap queued nothing.
  writeFile(imageCacheDir() + "/later.bin", 100);
  // Moves the clock well past the first second and then lets real time pass, so that a queued
  // second run would have removed later.bin.
  settle(1500);
  pumpFor(50);
  EXPECT_TRUE(QFile::exists(imageCacheDir() + "/later.bin"));

  ASSERT_TRUE(waitFor(FileCacheManager::instance().getFile(picture)).file);
  // Clearing must also make the download cache forget the picture; otherwise getFile would answer
  // from an entry whose file is gone.
  EXPECT_EQ(backend_.requestCount("/static/shown.png"), 2u) << "the shown picture is fetched again";
  // Leaves no files behind in the cache folder for the tests that follow.
  waitFor(clearImageCache());
}

}  // namespace
}  // namespace settingtest
