// The failure face of the picture and video cards in both themes: the warning mark keeps its
// orange triangle and its "!" (a one-colour tint in the dark theme used to flatten both).

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "app/core/event_bus.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/features/works/pic_card.h"
#include "app/features/works/video_work_card.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "tests/support/contrast.h"
#include "tests/works_cards/works_fixture.h"

using namespace works_test;

namespace {

// Draws failed picture and video cards off a real window grab and measures the warning mark in the
// pixels. Each card is built under one theme, checked, then switched to the other while shown and
// checked again, so both the first paint and the repaint on a theme change are covered. The theme
// and the scale are global, so they are set before a card is built.
class FailureFaceTest : public WorksFixture {
 protected:
  void SetUp() override {
    WorksFixture::SetUp();
    // The orange check below is a plain pixel count, so it needs a fixed scale.
    Units::setScale(0.5);
  }
  void TearDown() override {
    // Puts the light theme back for tests that run later in the same process.
    setDarkTheme(false);
    WorksFixture::TearDown();
  }
  static void switchTheme(bool dark) {
    // The theme must change before the event fires, so that listeners repaint with the new
    // colours.
    setDarkTheme(dark);
    appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
  }
};

std::unique_ptr<QWidget> failedPicCard() {
  PaintWorksInfo w;
  w.works_id = QStringLiteral("p1");
  w.status = QStringLiteral("3");
  w.width = QStringLiteral("1024");
  w.height = QStringLiteral("1536");
  w.title = QStringLiteral("雪山日出");
  return std::make_unique<PicCard>(w, 330, QStringLiteral("list"), std::function<void()>{},
                                   std::function<void(const PaintWorksInfo&)>{});
}

std::unique_ptr<QWidget> failedVideoCard() {
  VideoWorksInfo w;
  w.works_id = QStringLiteral("v1");
  w.status = QStringLiteral("3");
  w.video_width = QStringLiteral("640");
  w.video_height = QStringLiteral("640");
  return std::make_unique<VideoWorkCard>(w, 330, QStringLiteral("list"), std::function<void()>{},
                                         std::function<void(const VideoWorksInfo&)>{});
}

void expectMark(QWidget* card, const std::string& where) {
  const QImage img = card->grab().toImage();
  // Pictures are saved only when the variable is set; "video card, dark, then switched" becomes
  // failure_video_card_dark_then_switched.png.
  if (const QByteArray dir = qgetenv("E2E_SHOT_DIR"); !dir.isEmpty())
    img.save(QStringLiteral("%1/failure_%2.png")
                 .arg(QString::fromLocal8Bit(dir), QString::fromStdString(where).replace(", ", "_").replace(' ', '_')));
  const WarningMarkProbe mark = probeWarningMark(img, img.rect());
  // Both checks are needed: a mark in one flat orange would pass the first and fail on contrast.
  EXPECT_GT(mark.orangePixels, 200) << "an orange triangle, " << where;
  EXPECT_GE(mark.bangContrast, 3.0) << "a \"!\" on it, " << where;
}

TEST_F(FailureFaceTest, MarkKeepsOrangeAndBangInBothThemesAndAcrossSwitches) {
  const struct {
    const char* name;
    // Held as functions because a card must be built after the theme is set.
    std::unique_ptr<QWidget> (*make)();
  } cards[] = {{"picture card", failedPicCard}, {"video card", failedVideoCard}};
  for (const auto& kind : cards) {
    for (bool startDark : {false, true}) {
      // Both rounds use the same work id and list, so a controller left from the last round must
      // not be picked up.
      registry().clear();
      switchTheme(startDark);
      const std::unique_ptr<QWidget> card = kind.make();
      card->resize(card->sizeHint());
      card->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get())) << kind.name;
      const std::string start = std::string(kind.name) + (startDark ? ", dark" : ", light");
      expectMark(card.get(), start);
      // The same widget is kept, so it has to pick up the new theme by itself.
      switchTheme(!startDark);
      expectMark(card.get(), start + ", then switched");
    }
  }
}

}  // namespace
