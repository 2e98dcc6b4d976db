// The quick strip: icons by type, taps through the dispatch without the guide, the title
// taken from the quick-button title, and no space while empty.

#include <QtCore/QSet>
#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/shell/dex_logic.h"
#include "app/widgets/controls/quick_access.h"
#include "tests/create_home/create_home_fixture.h"

namespace {

ModuleInfo quick(const QString& type, const QString& page = {}, const QString& title = {}) {
  ModuleInfo m;
  m.type = type;
  m.page = page;
  m.title = title;
  m.quick_button_title = "Q-" + type;
  return m;
}

TEST(QuickAccessIcons, ByTypeAlone) {
  struct Row { const char* type; const char* page; const char* purpose; };
  const Row rows[] = {
      {"text2image", "music_lyrics", "quick_text2image"},  // the page plays no part
      {"sora_daihuo", "", "quick_sora_daihuo"},
      {"videomix", "", "quick_videomix"},
      {"play_remove_bg", "", "quick_image_tool"},
      {"play_common_4", "", "quick_image_tool"},
      {"chat", "", "quick_sora"},
      {"chat_bot", "", "quick_sora"},
      {"chat_tool", "", "quick_sora"},
      {"video_dance", "", "quick_sora"},  // no picture of its own
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    const ModuleInfo m = quick(r.type, r.page);
    EXPECT_EQ(QuickAccess::iconPurposeFor(m), r.purpose);
    EXPECT_TRUE(hasBuiltinPicture(r.purpose));
    EXPECT_FALSE(QuickAccess::iconFor(m).isEmpty());
  }
  // Nineteen kinds with a picture of their own, all different.
  QSet<QByteArray> pictures;
  for (const char* k : {"sora_zhenrenduanju", "sora_dongmanduanju", "sora_daihuo", "sora_mendian",
                        "audio2text_lianjie", "audio2text_shipin", "music_lyrics",
                        "music_inspiration", "sora", "sora_text2video", "sora_image2frame",
                        "sora_image2effect", "lips_video", "lips_image", "lips_sync", "text2image",
                        "image2image", "text2video", "videomix"})
    pictures.insert(QuickAccess::iconFor(quick(k)));
  pictures.insert(QuickAccess::iconFor(quick("play_inpaint")));
  EXPECT_EQ(pictures.size(), 20);
}

class QuickAccessTest : public CreateHomeFixture {};

TEST_F(QuickAccessTest, TapsOpenWithoutTheGuide) {
  QuickAccess strip;
  strip.resize(800, 100);
  strip.setModules({quick("lips_image"), quick("text2image", "music_lyrics", "Own title"),
                    quick("chat_tool")});
  strip.show();
  settle(20);
  const QList<QuickAccessButton*> buttons = strip.buttons();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[0]->text(), "Q-lips_image");

  // Talking head straight to the creation page; the empty title takes the button's.
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  settle(20);
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(pushed_[0].route, "/aiVideoOralCreate");
  EXPECT_EQ(routeArg<ModuleInfo>(pushed_[0].args, "module_info")->title, "Q-lips_image");
  EXPECT_EQ(strip.modules()[0].title, "Q-lips_image") << "the record itself changes";
  backHome();
  pushed_.clear();

  // The painting icon, but the music page; a title of its own stays.
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  settle(20);
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(pushed_[0].route, "/aiMusicCreate");
  EXPECT_EQ(routeArg<ModuleInfo>(pushed_[0].args, "module_info")->title, "Own title");
  backHome();
  pushed_.clear();

  // chat_tool switches the frame to the tools tab.
  auto dex = registry().put<DexLogic>(std::make_shared<DexLogic>());
  QTest::mouseClick(buttons[2], Qt::LeftButton);
  settle(20);
  EXPECT_EQ(dex->state.currentIndex.get(), 3);
  EXPECT_TRUE(pushed_.empty());
}

TEST_F(QuickAccessTest, AnEmptyListTakesNoSpace) {
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  auto* strip = new QuickAccess;
  column->addWidget(strip);
  column->addStretch(1);
  host.resize(800, 400);
  host.show();
  settle(20);
  EXPECT_EQ(strip->height(), 0);
  EXPECT_FALSE(strip->isVisible());
  strip->setModules({quick("sora")});
  settle(20);
  QCoreApplication::processEvents();
  EXPECT_TRUE(strip->isVisible());
  EXPECT_NEAR(strip->height(), su(70), 1);
  EXPECT_NEAR(strip->buttons().at(0)->x(), su(30), 1);
  strip->setModules({});
  EXPECT_FALSE(strip->isVisible());
}

}  // namespace

// Every button shows its whole title: in a strip narrower than the row, and after the window's
// scale changes with the strip shown (a maximised window).
TEST_F(QuickAccessTest, ButtonsKeepTheirWholeTitle) {
  struct Case {
    const char* name;
    int width;
    double scaleAfter;
  };
  const Case cases[] = {{"wide strip", 1800, 0.49}, {"narrow strip", 300, 0.49}, {"scale grows", 1800, 0.66},
                        {"scale shrinks", 1800, 0.40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Units::setScale(0.49);
    QuickAccess strip;
    strip.resize(c.width, 100);
    strip.setModules({quick("text2image"), quick("sora_daihuo"), quick("lips_image"), quick("videomix")});
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    Units::setScale(c.scaleAfter);
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(sp(24)))));
    const QList<QuickAccessButton*> buttons = strip.buttons();
    ASSERT_EQ(buttons.size(), 4);
    for (QuickAccessButton* b : buttons) {
      const int need = int(std::ceil(su(16) * 2 + su(32) + su(8))) + QFontMetrics(font).horizontalAdvance(b->text());
      EXPECT_TRUE(QTest::qWaitFor([&] { return b->width() >= need; })) << b->text().toStdString() << " " << b->width() << " < " << need;
      EXPECT_EQ(b->height(), int(std::ceil(su(56))));
    }
    EXPECT_EQ(strip.height(), int(std::lround(su(70))));
  }
  Units::setScale(0.49);
}
