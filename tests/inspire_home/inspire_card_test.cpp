// The inspiration card: one table of picture sizes for both size rules, the card's colour
// from `avg_color`, its badges, and its video layer.

#include <QtWidgets/QApplication>
#include <cmath>

#include "app/core/log.h"
#include "app/core/units.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/media/video_player_client.h"
#include "app/paint/colors.h"
#include "app/widgets/media/video_frame_surface.h"
#include "tests/support/fake_video_plugin.h"

namespace {

// `image_size` stays raw text because reading it is part of what the size rules are tested on. The
// id "e1" is the one the video test later sets as playing.
ExploreItem itemWith(QString imageSize) {
  ExploreItem item;
  item.explore_id = QStringLiteral("e1");
  item.image_size = std::move(imageSize);
  return item;
}

TEST(InspireCardSize, OneTableForBothRulesWithOrWithoutTheLog) {
  struct Case {
    const char* imageSize;
    double plain;
    double capped;
    // A fallback is not always an error: "[0,100]" and "{}" take 1.56 silently, while text that is
    // empty or malformed, a fraction or a single number also logs.
    bool logged;
  };
  const Case cases[] = {
      {"[720,1280]", 16.0 / 9.0, 4.0 / 3.0, false},
      {"[1280,720]", 0.5625, 0.5625, false},
      {"[0,100]", 1.56, 1.56, false},
      {"{}", 1.56, 1.56, false},
      {"", 1.56, 1.56, true},
      {"x", 1.56, 1.56, true},
      {"[1.5,2]", 1.56, 1.56, true},
      {"[100]", 1.56, 1.56, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imageSize);
    const ExploreItem item = itemWith(QString::fromLatin1(c.imageSize));
    // A new capture for each case keeps an earlier case's message from counting here; it must
    // start before both size calls.
    LogCapture logs;
    const QSizeF plain = inspireCardSize(item, 200);
    const QSizeF capped = inspireCardSizeCapped(item, 200);
    EXPECT_DOUBLE_EQ(plain.width(), 200);
    EXPECT_NEAR(plain.height(), 200 * c.plain, 1e-9);
    EXPECT_NEAR(capped.height(), 200 * c.capped, 1e-9);
    EXPECT_EQ(logs.contains("灵感 _buildItem error: "), c.logged);
  }
}

TEST(InspireCardColor, OnlyAWellFormedColourTintsTheCard) {
  // The fallback grey goes through the theme's own choice, so the expectation holds in either
  // theme.
  const QColor grey = pickThemeColor(ColorPair{argb(0xFF555555), argb(0xFF3D3D3D)});
  struct Case {
    const char* avgColor;
    QColor expected;
  };
  // Eight digits carry alpha first, so "#FF112233" is the opaque (0x11, 0x22, 0x33). "red" is a
  // name QColor itself would accept, yet the card stays grey.
  const Case cases[] = {
      {"#1A2B3C", QColor(0x1A, 0x2B, 0x3C)}, {"#FF112233", QColor(0x11, 0x22, 0x33)},
      {"", grey},  {"#zz", grey},  {"red", grey},  {"#12345", grey},
  };
  for (const Case& c : cases) {
    ExploreItem item;
    item.avg_color = QString::fromLatin1(c.avgColor);
    EXPECT_EQ(inspireCardColor(item), c.expected) << c.avgColor;
  }
}

class InspireCardTest : public ::testing::Test {
 protected:
  // su() depends on this scale, so it is set before a card is measured.
  void SetUp() override { Units::setScale(Units::scaleFor(1200, 800)); }
};

TEST_F(InspireCardTest, BadgesFollowTheItemAndTheVideoShowsOnlyWhileItsIdPlays) {
  FakeVideoPlugin plugin;
  auto item = std::make_shared<ExploreItem>(itemWith("[720,1280]"));
  item->media = "video";
  item->activity = "1";
  // Declared before the card, which is handed its address, so it is destroyed after the card.
  Obs<QString> playing;
  InspireCard card;
  card.setCard(item, 200, nullptr, &playing, {}, {});
  card.resize(card.sizeHint());
  card.show();
  EXPECT_NEAR(card.pictureHeight(), 200 * 4.0 / 3.0, 1e-9);
  EXPECT_EQ(card.sizeHint().height(), int(std::lround(200 * 4.0 / 3.0 + su(138))));
  EXPECT_TRUE(card.hasPlayBadge());
  ASSERT_NE(card.xingtuLabel(), nullptr);

  std::shared_ptr<VideoPlayerController> player = VideoPlayerController::network("http://127.0.0.1:1/v.mp4");
  card.setPlayer(player);
  EXPECT_FALSE(card.showsVideo()) << "nothing plays yet";
  playing.set("other");
  EXPECT_FALSE(card.showsVideo());
  // Having a player isn't enough: the layer shows once the playing id equals the item's "e1".
  playing.set("e1");
  EXPECT_TRUE(card.showsVideo());
  // The layer keeps the clip's own ratio: 16:9 tall at the card's width, centred, cut to the picture.
  EXPECT_EQ(card.videoLayer()->height(), int(std::lround(card.pictureHeight())));
  // The playing id is still "e1" here, so the missing player alone hides the video.
  card.setPlayer(nullptr);
  EXPECT_FALSE(card.showsVideo()) << "a released player leaves the layer empty";

  auto image = std::make_shared<ExploreItem>(itemWith("[1280,720]"));
  image->explore_id = "e2";
  // The same card is given a second item, so the badges of the first must go.
  card.setCard(image, 200, nullptr, &playing, {}, {});
  EXPECT_FALSE(card.hasPlayBadge());
  EXPECT_EQ(card.xingtuLabel(), nullptr) << "activity \"0\" shows no Xingtu badge";
}

}  // namespace
