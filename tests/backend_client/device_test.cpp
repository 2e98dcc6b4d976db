// Package and device facts, the device locale, the default headers and the shipped settings.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include "app/backend/app_model.h"
#include "app/backend/app_state_access.h"
#include "app/backend/backend_settings.h"
#include "app/backend/device_locale.h"
#include "app/backend/dio_api.h"
#include "app/backend/http_client.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/shell/app_logic.h"
#include "tests/backend_client/test_support.h"

namespace {

// Creates the missing parent directories, so a test can lay out a small system tree under a
// temporary root. A failed ASSERT returns from this helper alone; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Fixed package facts for building models. The version and build number reappear in the user-agent
// expected below.
const PackageInfo kPackage{"Tavrin", "com.morvane.app", "3.4.0", "166"};

}  // namespace

// The root directory is a parameter, so a temporary tree takes the place of the machine's own
// files. Values must come back without the trailing newline and, for os-release, without the
// quotes.
TEST(DeviceFactsTest, LinuxFactsComeFromDmiOsReleaseAndMachineId) {
  QTemporaryDir root;
  writeFile(root.filePath("sys/class/dmi/id/product_name"), "ThinkPad X1 Carbon\n");
  writeFile(root.filePath("etc/os-release"), "NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\nID=debian\n");
  writeFile(root.filePath("etc/machine-id"), "{0f1e2d3c4b5a69788796a5b4c3d2e1f0}\n");
  const DeviceFacts facts = readDeviceFacts(root.path());
  EXPECT_EQ(facts.productName, QStringLiteral("ThinkPad X1 Carbon"));
  EXPECT_EQ(facts.displayVersion, QStringLiteral("12 (bookworm)"));

  // "iw" is the old code for Hebrew; the model must carry the current "he".
  const DeviceInfo d = fetchDeviceInfo(kPackage, facts, LocaleTag{"iw", "", "IL"});
  EXPECT_EQ(d.imei, QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0")) << "braces removed";
  EXPECT_EQ(d.oaid, QString());
  EXPECT_EQ(d.model, QStringLiteral("ThinkPad X1 Carbon")) << "spaces stay in model";
  EXPECT_EQ(d.language_code, QStringLiteral("he"));
  const QJsonObject j = d.toJson();
  // The bundle is the package name with ".android" added. The platform, market and brand below are
  // constants too: they don't follow from the Linux facts written above.
  EXPECT_EQ(j.value("app_bundle"), QJsonValue("com.morvane.app.android"));
  EXPECT_EQ(j.value("platform"), QJsonValue("android"));
  EXPECT_EQ(j.value("market"), QJsonValue("windows"));
  EXPECT_EQ(j.value("brand"), QJsonValue("microsoft"));
  EXPECT_EQ(j.value("timezone"), QJsonValue("Asia/Shanghai"));
  // The empty oaid is still sent as a key, whereas app_language must be absent from this JSON.
  EXPECT_TRUE(j.contains("imei") && j.contains("oaid"));
  EXPECT_FALSE(j.contains("app_language"));
  EXPECT_NE(d.toMaskedJson().value("imei"), j.value("imei")) << "log lines mask imei";

  // A root without any of the files gives empty facts, not a failure, and an empty imei follows
  // from that.
  const DeviceFacts none = readDeviceFacts(root.filePath("nothing-here"));
  EXPECT_EQ(none.productName, QString());
  EXPECT_EQ(fetchDeviceInfo(kPackage, none, LocaleTag{"zh", "", "CN"}).imei, QString());
}

// Reads the facts built into the program, so a version change in the project has to be repeated
// here. kPackage can stay as it is, because it is compared with itself.
TEST(DeviceFactsTest, PackageFactsComeFromTheProject) {
  const PackageInfo p = packageInfo();
  EXPECT_EQ(p.appName, QStringLiteral("Tavrin"));
  EXPECT_EQ(p.packageName, QStringLiteral("com.morvane.app"));
  EXPECT_EQ(p.version, QStringLiteral("3.4.0"));
  EXPECT_EQ(p.buildNumber, QStringLiteral("166"));
}

// Two steps are checked in each row: the normalised tag, then the codes AppModel derives from it.
// Retired codes survive the first step and are replaced in the second: "my_BU" stays "my_BU" and
// becomes "my" and "MM". A Chinese script decides language and country together, so "zh-Hant-HK"
// becomes "zh_TW", while "zh_HK" without a script is left alone.
TEST(DeviceLocaleTest, CanonicalCodesAndTheScriptRule) {
  struct Case {
    const char* platform;
    const char* normalised;
    const char* language;  // AppModel's language_code
    const char* country;   // AppModel's country_code
  } cases[] = {
      {"zh_CN.UTF-8", "zh_CN", "zh", "CN"},
      {"zh_TW", "zh_TW", "zh", "TW"},
      {"zh-Hant-HK", "zh_TW", "zh", "TW"},
      {"zh-Hans-SG", "zh_CN", "zh", "CN"},
      {"en-Hant-US", "zh_TW", "zh", "TW"},  // a Chinese script in any language
      {"zh_HK", "zh_HK", "zh", "HK"},       // "zh" without a script keeps its country
      {"zh", "zh", "zh", ""},
      {"en_US.UTF-8", "en_US", "en", "US"},
      {"iw_IL", "iw_IL", "he", "IL"},
      {"in_ID", "in_ID", "id", "ID"},
      {"ji", "ji", "yi", ""},
      {"jw_ID", "jw_ID", "jv", "ID"},
      {"mo_MD", "mo_MD", "ro", "MD"},
      {"my_BU", "my_BU", "my", "MM"},
      {"de_DD", "de_DD", "de", "DE"},
      {"fr_FX", "fr_FX", "fr", "FR"},
      {"pt_TP", "pt_TP", "pt", "TL"},
      {"ar_YD", "ar_YD", "ar", "YE"},
      {"fr_ZR", "fr_ZR", "fr", "CD"},
      {"sr_RS@latin", "sr_Latn_RS", "sr", "RS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    // Parsing accepts both "_" and "-", drops the ".UTF-8" encoding, and reads "@latin" as the
    // script "Latn".
    const LocaleTag tag = normaliseDeviceLocale(parseLocaleTag(QLatin1String(c.platform)));
    EXPECT_EQ(tag.name(), QLatin1String(c.normalised));
    const AppModel m = buildAppModel(kPackage, DeviceFacts{}, tag);
    EXPECT_EQ(m.language_code, QLatin1String(c.language));
    EXPECT_EQ(m.country_code, QLatin1String(c.country));
    // The app's own language stays "zh" whatever the device's locale is.
    EXPECT_EQ(m.app_language, QStringLiteral("zh"));
  }
}

// Depends on order: the first half needs a process in which no model has been kept yet, and the
// second half keeps one.
TEST(DefaultHeadersTest, FromTheKeptAppModelOrTheirDefaults) {
  // No AppModel kept yet in this process.
  ASSERT_FALSE(DioApi::keptAppModel());
  BaseOptions none;
  DioApi::applyDefaultHeaders(none);
  // Without a model the missing parts appear as the text "null", while language and time zone have
  // real defaults and the other fields below are empty.
  EXPECT_EQ(none.headers.value("user-agent"), QByteArray("null/null(null);null;null"));
  EXPECT_EQ(none.headers.value("Api-lang"), QByteArray("zh"));
  EXPECT_EQ(none.headers.value("Api-timezone"), QByteArray("Asia/Shanghai"));
  for (const char* h : {"Api-App-Version", "Api-App-Bundle", "Api-Platform", "Api-Country-Code", "Api-App-Lang"})
    EXPECT_EQ(none.headers.value(h), QByteArray("")) << h;
  EXPECT_EQ(none.headers.value("Api-HaHa"), QByteArray("1"));

  // The tag has a language but no country, so the country header must come out empty rather than
  // as "null".
  AppModel m = buildAppModel(kPackage, DeviceFacts{"Surface Pro", "Windows 11 专业版", ""}, LocaleTag{"iw", "", ""});
  DioApi::instance(true, m);
  BaseOptions kept;
  DioApi::applyDefaultHeaders(kept);
  // The parts are bundle/version(build);platform;system version. The last is percent-encoded from
  // its UTF-8 bytes to keep the header ASCII: the space becomes %20 and each Chinese character
  // three escapes.
  EXPECT_EQ(kept.headers.value("user-agent"),
            QByteArray("com.morvane.app.android/3.4.0(166);android;Windows%2011%20%E4%B8%93%E4%B8%9A%E7%89%88"));
  EXPECT_EQ(kept.headers.value("Api-lang"), QByteArray("he"));
  EXPECT_EQ(kept.headers.value("Api-Country-Code"), QByteArray(""));
  EXPECT_EQ(kept.headers.value("Api-App-Bundle"), QByteArray("com.morvane.app.android"));
  EXPECT_EQ(kept.headers.value("Api-App-Lang"), QByteArray("zh"));
  EXPECT_EQ(kept.headers.value("Api-Platform"), QByteArray("android"));
  DioApi::instance(true);
}

// Tests the shipped file first, then a broken one, whose settings are checked in turn: each valid
// value supplied through the environment moves the error on to the next setting.
TEST(SettingsTest, FileBesideTheProgramWithEnvironmentOverrides) {
  const QString shipped = QStringLiteral(TAVRIN_SOURCE_DIR "/data/config.json");
  const BackendSettings s = readBackendSettings(shipped);
  EXPECT_TRUE(s.isComplete()) << s.error.toStdString();
  EXPECT_TRUE(s.apiBase.endsWith('/'));
  // 16 characters make an AES-128 key. The 64 and 96 hex digits below are 32 and 48 bytes, so two
  // and three whole blocks.
  EXPECT_EQ(s.configKey.size(), 16);
  EXPECT_EQ(s.bodyKeyEnc.size(), 64);
  EXPECT_EQ(s.signSaltEnc.size(), 96);

  qputenv("TAVRIN_API_BASE", "http://example.test/api");
  // The variable wins over the file, and the missing final slash is added, which joining paths
  // relies on.
  EXPECT_EQ(readBackendSettings(shipped).apiBase, QStringLiteral("http://example.test/api/"));
  // The environment belongs to the whole process, so a variable left set would leak into later
  // reads and tests.
  qunsetenv("TAVRIN_API_BASE");

  QTemporaryDir dir;
  const QString file = dir.filePath("config.json");
  writeFile(file, R"({"config_key":"short"})");
  EXPECT_EQ(readBackendSettings(file).error, QStringLiteral("config_key must be 16 characters"));
  // An error in one setting does not blank the others: the address falls back to its default.
  EXPECT_EQ(readBackendSettings(file).apiBase, defaultApiBase());
  // A missing file is reported through the first missing setting, not as a separate file error.
  EXPECT_TRUE(readBackendSettings(dir.filePath("missing.json")).error.startsWith("config_key is missing"));
  // A valid key from the environment takes precedence over "short" in the file, so the check gets
  // as far as body_key_enc.
  qputenv("TAVRIN_CONFIG_KEY", "0123456789abcdef");
  EXPECT_TRUE(readBackendSettings(file).error.startsWith("body_key_enc is missing"));
  qputenv("TAVRIN_BODY_KEY_ENC", "zz");
  EXPECT_EQ(readBackendSettings(file).error, QStringLiteral("body_key_enc must be 64 hex digits"));
  qunsetenv("TAVRIN_CONFIG_KEY");
  qunsetenv("TAVRIN_BODY_KEY_ENC");
}

TEST(SettingsTest, UnusableSigningMaterialIsOneClearErrorLineNotACrash) {
  BackendSettings s = readBackendSettings(QStringLiteral(TAVRIN_SOURCE_DIR "/data/config.json"));
  // The key has the right length and the settings passed the format checks, so the mistake can
  // show only when body_key_enc is deciphered.
  s.configKey = QStringLiteral("fedcba9876543210");  // the wrong key
  auto logic = std::make_shared<AppLogic>();
  LogCapture logs;
  EXPECT_FALSE(logic->installSigningMaterial(s));
  // Stops on any other count, since the next check indexes the first line.
  ASSERT_EQ(logs.lines().size(), 1);
  EXPECT_EQ(logs.lines()[0],
            QStringLiteral("AppLogic settings error: body_key_enc does not decipher with config_key"));
  // Neither value may be set after a failure; a half-installed pair would leave requests with a
  // body key but no salt.
  EXPECT_FALSE(logic->state.bodyKey);
  EXPECT_FALSE(logic->state.signSalt);

  // A settings error found while reading is logged as it stands, and takes the place of the
  // deciphering message.
  s.error = QStringLiteral("sign_salt_enc is missing");
  logs.clear();
  EXPECT_FALSE(logic->installSigningMaterial(s));
  EXPECT_EQ(logs.lines(), QStringList({"AppLogic settings error: sign_salt_enc is missing"}));
}

// Runs the whole chain: settings, AppLogic, signing, and a server that recomputes the signature.
// The order is essential, since the address has to be in the settings before the client is built.
TEST(AppLogicTest, StartBuildsTheSigningMaterialThatThePeerAccepts) {
  localbackend::LocalBackend backend;
  ASSERT_TRUE(backend.start());
  backend.setTokenCheck(false);
  backend.on("/t/echo", [](const localbackend::Request&) { return localbackend::Reply::ok(); });
  qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend.baseUrl()));
  // Picks up the variable just set; settings already read would keep the earlier address.
  reloadBackendSettings();
  FakeSecureStorage secure;

  // The client's own lookup: the registered AppLogic, registered on first use.
  setAppStateLookup([] {
    auto logic = AppLogic::ensureRegistered();
    return std::shared_ptr<AppState>(logic, &logic->state);
  });
  LogCapture logs;
  auto logic = AppLogic::ensureRegistered();
  EXPECT_EQ(AppLogic::ensureRegistered(), logic) << "one AppLogic per process";
  // Both are dereferenced in the log check below, so the test has to stop here if either is
  // missing.
  ASSERT_TRUE(logic->state.bodyKey && logic->state.signSalt);
  EXPECT_TRUE(backendAppState()->bodyKey);
  DioApi::instance(true);
  const ApiResult r = waitFor(DioApi::instance()->request(QStringLiteral("/t/echo"), QJsonObject{{"a", 1}}));
  EXPECT_TRUE(r.success) << r.message.toStdString();
  EXPECT_TRUE(backend.lastRequest("/t/echo")->signatureOk);
  // Covers everything logged from registration to the reply: neither secret may appear in any
  // line.
  for (const QString& line : logs.lines()) {
    EXPECT_FALSE(line.contains(*logic->state.bodyKey));
    EXPECT_FALSE(line.contains(*logic->state.signSalt));
  }
  // Undoes the process-wide changes: the registered AppLogic goes, and the settings are reloaded
  // after the variable is unset so that they no longer name this test's server.
  registry().remove<AppLogic>();
  DioApi::instance(true);
  qunsetenv("TAVRIN_API_BASE");
  reloadBackendSettings();
}
