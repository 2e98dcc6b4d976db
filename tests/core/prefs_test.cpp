#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include "app/core/json.h"
#include "app/core/prefs.h"

namespace {

// Each test opens the one store on a file of its own and closes it afterwards.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("prefs.ini");
    prefs().unload();
  }
  void TearDown() override { prefs().unload(); }

  // Writes values straight into the file, as an earlier run would have left them.
  void seed(const QList<std::pair<QString, QString>>& values) {
    QSettings file(path_, QSettings::IniFormat);
    for (const auto& [k, v] : values) file.setValue(k, v);
  }

  QTemporaryDir dir_;
  QString path_;
};

TEST_F(PrefsTest, ReadsBeforeTheLoadGiveTheDefaultAndWritesAreDropped) {
  seed({{"name", "stored"}, {"flag", "true"}, {"count", "7"}});
  EXPECT_EQ(prefs().getText("name", "def"), "def");
  EXPECT_TRUE(prefs().getBool("flag", true));
  EXPECT_FALSE(prefs().getBool("flag", false));
  EXPECT_EQ(prefs().getInt("count", 3), 3);
  EXPECT_EQ(prefs().getJsonMap("name"), std::nullopt);
  prefs().setText("name", "lost");  // no store yet: nothing to write into

  prefs().load(path_);
  EXPECT_EQ(prefs().getText("name", "def"), "stored");
  EXPECT_TRUE(prefs().getBool("flag", false));
  EXPECT_EQ(prefs().getInt("count", 3), 7);
}

TEST_F(PrefsTest, TypedValuesSurviveAReload) {
  prefs().load(path_);
  prefs().setText("text", "中文 text");
  prefs().setBool("on", true);
  prefs().setBool("off", false);
  prefs().setInt("big", 1'700'000'000'123);
  prefs().setInt("negative", -5);
  prefs().setDouble("ratio", 0.1);
  prefs().unload();
  prefs().load(path_);

  EXPECT_EQ(prefs().getText("text"), "中文 text");
  EXPECT_TRUE(prefs().getBool("on", false));
  EXPECT_FALSE(prefs().getBool("off", true));
  EXPECT_EQ(prefs().getInt("big"), 1'700'000'000'123);
  EXPECT_EQ(prefs().getInt("negative"), -5);
  EXPECT_DOUBLE_EQ(prefs().getDouble("ratio"), 0.1);
  EXPECT_EQ(prefs().getText("missing", "fallback"), "fallback");
}

TEST_F(PrefsTest, AValueOfAnotherKindGivesTheDefault) {
  seed({{"word", "hello"}});
  prefs().load(path_);
  EXPECT_TRUE(prefs().getBool("word", true));
  EXPECT_EQ(prefs().getInt("word", 9), 9);
  EXPECT_DOUBLE_EQ(prefs().getDouble("word", 1.5), 1.5);
}

TEST_F(PrefsTest, JsonMapReads) {
  prefs().load(path_);
  QJsonObject map{{"a", 1}, {"b", QJsonArray{"x"}}};
  prefs().setJsonMap("map", map);
  EXPECT_EQ(prefs().getJsonMap("map"), map);

  EXPECT_EQ(prefs().getJsonMap("absent"), std::nullopt);
  prefs().setText("empty", "");
  EXPECT_EQ(prefs().getJsonMap("empty"), std::nullopt);

  struct Case {
    const char* name;
    const char* stored;
  };
  for (const Case& c : {Case{"list", "[1,2]"}, Case{"number", "12"}, Case{"text", "\"x\""},
                        Case{"null", "null"}, Case{"not json", "{broken"}}) {
    prefs().setText("bad", QString::fromUtf8(c.stored));
    EXPECT_THROW(prefs().getJsonMap("bad"), JsonTypeError) << c.name;
  }
}

TEST_F(PrefsTest, RemoveAndClear) {
  prefs().load(path_);
  prefs().setText("a", "1");
  prefs().setText("b", "2");
  prefs().setText("c", "3");
  prefs().remove("a");
  EXPECT_FALSE(prefs().contains("a"));
  EXPECT_EQ(prefs().getText("a", "gone"), "gone");
  EXPECT_EQ(prefs().keys().size(), 2);

  prefs().clear();
  EXPECT_TRUE(prefs().keys().isEmpty());
  prefs().unload();
  prefs().load(path_);  // cleared on disk too
  EXPECT_TRUE(prefs().keys().isEmpty());
  EXPECT_EQ(prefs().getText("b", "none"), "none");
}

}  // namespace
