/*
 * Checks the text table behind tr_ and trApp against a key list read from disk, a few extra keys
 * and a set of texts spelled out here. A lookup that finds nothing returns the key itself, and the
 * tests lean on that: a text equal to its key counts as untranslated. Lookups share the
 * process-wide default locale, so the one test that changes it must put it back.
 */
#include "app/core/translations.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace {

// The keys that the screens look up, kept apart from the table so that a key dropped from the
// table or misspelt in it fails here rather than showing as its own letters on screen.
QStringList fixtureKeys() {
  QFile file(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/core/data/translation_keys.txt"));
  // An unreadable file gives an empty list, so callers must assert that it is not empty; otherwise
  // a loop over the keys would pass without checking anything.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList keys;
  for (const QByteArray& line : file.readAll().split('\n')) {
    // Trimming also removes a stray carriage return, and the empty piece after the final line
    // break is skipped.
    const QString key = QString::fromUtf8(line).trimmed();
    if (!key.isEmpty()) keys << key;
  }
  return keys;
}

// Keys that other screens look up beyond the fixture.
const QStringList kExtraKeys = {
    QStringLiteral("aimusic_create_type_1"),
    QStringLiteral("aimusic_create_type_2"),
    QStringLiteral("aivideo_cut_segment_label"),
    QStringLiteral("dialog_xingtu_create_text2video"),
    QStringLiteral("dialog_xingtu_create_text2video_desc"),
    QStringLiteral("dialog_xingtu_create_videomix"),
    QStringLiteral("dialog_xingtu_create_videomix_desc"),
    QStringLiteral("global_text_limit_cut"),
    QStringLiteral("global_text_limit_over"),
    QStringLiteral("image_cropper_fail"),
    QStringLiteral("tool_generate_toast_left"),
};

TEST(TranslationsTest, FixtureListsEveryLookedUpKeyOnce) {
  const QStringList keys = fixtureKeys();
  ASSERT_FALSE(keys.isEmpty()) << "fixture not readable";
  // Has to change together with the fixture. The extra keys are not part of this count.
  EXPECT_EQ(keys.size(), 604);
  // A set drops repeats, so a smaller size means that some key is listed twice.
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << "duplicate keys";
}

TEST(TranslationsTest, EveryLookedUpKeyHasItsOwnText) {
  QStringList keys = fixtureKeys();
  ASSERT_FALSE(keys.isEmpty());
  keys += kExtraKeys;
  QStringList untranslated;
  // Gathers all failing keys first, so one run names every gap instead of stopping at the first.
  for (const QString& key : keys) {
    const QString text = tr_(key);
    if (text.isEmpty() || text == key) untranslated << key;
  }
  EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join(u' ').toStdString();
}

TEST(TranslationsTest, FixedTextsAreVerbatim) {
  struct Row {
    const char* key;
    const char* text;
  };
  const Row rows[] = {
      {"global_locale", "zh_CN"},
      {"global_server_error", "服务器错误，请稍后重试"},
      {"global_network_error", "网络连接失败，请检查网络设置并稍后再试。"},
      {"global_chat_network_error", "网络连接失败，请检查网络设置并稍后再试。"},
      {"upgrade_title", "发现新版本"},
      {"upgrade_btn_upgrade", "立即更新"},
      {"upgrade_btn_next", "下次升级"},
      {"compliant_title", "使用提示"},
      {"compliant_content",
       "本应用依托于生成式人工智能模型，向你提供人工智能生成技术服务，无法完全保证生成内容的真实准确，"
       "仅供参考。在使用这些功能时，请您务必遵守国家法律法规，保持合法、合规、道德的使用行为，"
       "不得利用本功能从事任何违法活动。"},
      {"compliant_ok", "我知道了"},
      {"global_toast_btn_confirm", "确定"},
      {"global_toast_btn_retry", "重试"},
      {"global_toast_btn_cancel", "取消"},
      {"global_toast_btn_setting", "去设置"},
      {"global_save_fail", "保存失败，请稍后再试"},
      {"global_no_permission_camera_title", "相机权限未开启"},
      {"global_no_permission_camera_desc",
       "前往“设置-#APPNAME#”中开启相机权限，以便使用对话图片理解、图生视频等功能。"},
      {"global_no_permission_microphone_title", "麦克风权限未开启"},
      {"global_no_permission_microphone_desc",
       "前往“设置-#APPNAME#”中开启麦克风权限，以便使用 AI 语音对话功能。"},
      {"image_cropper_fail", "裁剪失败，请重试"},
  };
  for (const Row& row : rows) {
    // Both sides are compared as UTF-8 bytes, so punctuation and full-width marks must match
    // exactly too.
    EXPECT_EQ(tr_(row.key).toStdString(), row.text) << row.key;
  }
}

TEST(TranslationsTest, MissingKeyShowsItself) {
  // One letter short of the existing "global_server_error": a near miss must not be matched to it.
  EXPECT_EQ(tr_("global_server_eror").toStdString(), "global_server_eror");
  EXPECT_EQ(tr_(QStringLiteral("no_such_key")).toStdString(), "no_such_key");
  EXPECT_EQ(trApp(QStringLiteral("no_such_key")).toStdString(), "no_such_key");
  EXPECT_TRUE(tr_(QString()).isEmpty());
  // Keys are exact: another case is another key.
  EXPECT_EQ(tr_("GLOBAL_SERVER_ERROR").toStdString(), "GLOBAL_SERVER_ERROR");
}

TEST(TranslationsTest, TrAppFillsInTheAppName) {
  const QString raw = tr_("global_no_permission_microphone_desc");
  // Without the placeholder in the raw text, the replacement below would change nothing and the
  // comparison would prove nothing.
  ASSERT_TRUE(raw.contains(QStringLiteral("#APPNAME#")));
  const QString filled = trApp(QStringLiteral("global_no_permission_microphone_desc"));
  EXPECT_EQ(filled.toStdString(),
            QString(raw).replace(QStringLiteral("#APPNAME#"), QStringLiteral("Tavrin")).toStdString());
}

TEST(TranslationsTest, OtherLocalesStillShowTheChineseTexts) {
  // A default-constructed QLocale takes the current default, which is restored at the end.
  const QLocale saved;
  for (const QLocale& locale : {QLocale(QLocale::Chinese, QLocale::Taiwan),
                                QLocale(QLocale::English, QLocale::UnitedStates)}) {
    QLocale::setDefault(locale);
    // EXPECT rather than ASSERT, so a failure does not return early and leave the changed locale
    // to later tests.
    EXPECT_EQ(tr_("global_toast_btn_cancel").toStdString(), "取消") << locale.name().toStdString();
    EXPECT_EQ(tr_("global_locale").toStdString(), "zh_CN") << locale.name().toStdString();
  }
  QLocale::setDefault(saved);
}

}  // namespace
