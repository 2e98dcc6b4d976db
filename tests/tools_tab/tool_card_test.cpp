// The tool card and the tools grid offscreen: the slot, the rounded card and the round picture
// that rises above it, a tool without a picture, and five columns that fit the page area.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <cmath>

#include "app/core/units.h"
#include "app/features/tools/tool_card.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/tools_tab/tools_fixture.h"

namespace {

// The cards need the fixture's back end to serve their picture and its unit scale for 1200 x 800,
// on which the su() sizes below depend.
class ToolCardTest : public ToolsFixture {};

// The description is long on purpose: it has to overflow two lines for the ellipsis check to mean
// anything.
ToolInfo toolWithIcon(const QString& icon) {
  ToolInfo t;
  t.tool_id = "1";
  t.title = "AI写作文";
  t.description = "AI帮你写一篇结构清晰、文采出众的作文，再长的描述也只占两行，多出来的部分用省略号";
  t.icon = icon;
  return t;
}

TEST_F(ToolCardTest, TheCardStandsAtTheSlotsBottomWithItsRoundPictureRisingAboveIt) {
  QWidget host;
  host.setAutoFillBackground(true);
  QPalette pal = host.palette();
  // Magenta marks the host, so a probed pixel of exactly this colour is one that neither the card
  // nor its picture has painted.
  pal.setColor(QPalette::Window, QColor(255, 0, 255));
  host.setPalette(pal);
  ToolCard* card = buildToolCard(toolWithIcon(QString::fromStdString(backend_.baseUrl()) + "drawn/t.png?w=140&h=140"),
                                 nullptr, {});
  // The host now owns the card and deletes it when the test ends.
  card->setParent(&host);
  const int width = 200, slot = suRounded(ToolCard::kSlotHeight);
  card->setGeometry(0, 0, width, slot);
  host.resize(width, slot);
  host.show();
  pumpFor(20);

  const QRectF c = card->cardRect();
  EXPECT_NEAR(c.height(), su(ToolCard::kCardHeight), 1);
  EXPECT_NEAR(c.bottom(), slot, 1);
  const QRect icon = card->iconView()->geometry();
  EXPECT_TRUE(card->iconView()->isVisible());
  EXPECT_NEAR(icon.width(), su(ToolCard::kIconSize), 1);
  // No tolerance here: the box must be exactly square for the clipped picture to be a circle.
  EXPECT_NEAR(icon.height(), icon.width(), 0);
  EXPECT_NEAR(icon.left(), su(ToolCard::kIconLeft), 1);
  EXPECT_NEAR(c.top() - icon.top(), su(30), 1) << "the picture rises 30 units above the card";
  EXPECT_NEAR(card->titleRect().left(), su(ToolCard::kTextLeft), 1);
  EXPECT_NEAR(card->titleRect().top() - c.top(), su(ToolCard::kTextTop), 1);
  EXPECT_LE(card->descriptionLines().size(), 2);
  EXPECT_TRUE(card->descriptionLines().last().endsWith(QChar(0x2026))) << "the long description is cut";

  // Probes: outside the rounded corner the host shows; a radius in, the card.
  const QImage shot = host.grab().toImage();
  const double r = su(ToolCard::kRadius);
  const QColor corner = shot.pixelColor(1, int(c.top()) + 1);
  // This is the centre of the corner's arc, inside the card for whatever radius. The corner probe
  // is outside it: with a radius of 10 it would lie 9 times the root of 2, about 12.7, from that
  // centre.
  const QColor inside = shot.pixelColor(int(r), int(c.top() + r));
  EXPECT_EQ(corner, QColor(255, 0, 255)) << "the corner is rounded";
  EXPECT_NE(inside, QColor(255, 0, 255));
  EXPECT_EQ(shot.pixelColor(width - 2, int(c.top()) - 3), QColor(255, 0, 255)) << "nothing above the card but the picture";
  // The picture, once loaded, is round: its box's corner shows the host, its centre the picture.
  ASSERT_TRUE(pumpUntil([&] { return card->iconView()->state() == PictureState::loaded; }, 5000));
  pumpFor(20);
  const QImage loaded = host.grab().toImage();
  // This corner of the box rises above the card, so a picture that was not clipped would cover the
  // host's colour here.
  EXPECT_EQ(loaded.pixelColor(icon.left() + 1, icon.top() + 1), QColor(255, 0, 255)) << "clipped to a circle";
  EXPECT_NE(loaded.pixelColor(icon.center()), QColor(255, 0, 255));
}

TEST_F(ToolCardTest, AToolWithoutAnIconShowsNoPictureButKeepsItsTexts) {
  ToolCard* card = buildToolCard(toolWithIcon(QString()), nullptr, {});
  // The card stands alone without a host, so the test has to delete it.
  std::unique_ptr<ToolCard> owner(card);
  card->resize(200, suRounded(ToolCard::kSlotHeight));
  // Must come before the next check: a child of a hidden card is never visible, so without it the
  // check would pass even with a picture.
  card->show();
  EXPECT_FALSE(card->iconView()->isVisible());
  EXPECT_EQ(card->tool().title, "AI写作文");
  EXPECT_FALSE(card->descriptionLines().isEmpty());
}

TEST_F(ToolCardTest, FiveColumnsWithTheirGapsFitThePageArea) {
  ToolsListPage* p = openTab();
  ASSERT_TRUE(p);
  MasonryGrid* grid = p->gridOf("1");
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->columns(), 5);
  const double pageWidth = p->width();
  // Five columns share what is left after 40 units on each side and four gaps of 28. A page 1000
  // units wide would give (1000 - 80 - 112) / 5 = 161.6.
  const double card = (pageWidth - su(80) - 4 * su(28)) / 5;
  EXPECT_NEAR(grid->columnWidth(), card, 1);
  // Index 4 closes the first row and index 5 opens the second under the first card, so the list
  // needs at least six tools.
  const QRectF first = grid->itemRect(0), fifth = grid->itemRect(4), sixth = grid->itemRect(5);
  EXPECT_NEAR(first.left(), su(40), 1);
  EXPECT_NEAR(first.top(), su(42), 1);
  EXPECT_NEAR(first.height(), su(ToolCard::kSlotHeight), 1);
  EXPECT_NEAR(grid->itemRect(1).left() - first.right(), su(28), 1.5);
  EXPECT_NEAR(fifth.right(), pageWidth - su(40), 1.5) << "the last column ends 40 units from the edge";
  EXPECT_NEAR(sixth.top() - first.bottom(), su(30), 1.5);
  ASSERT_TRUE(p->cardAt(0));
  EXPECT_EQ(p->cardAt(0)->tool().title, logic()->toolsOf("1").first().title);
}

}  // namespace
