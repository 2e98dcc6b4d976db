// The hero flight between a template card and its page, stepped with FakeClock offscreen.

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/core/units.h"
#include "app/features/lipsync_dance/lipsync_create_page.h"
#include "app/features/lipsync_dance/lipsync_home_logic.h"
#include "app/features/lipsync_dance/lipsync_home_page.h"
#include "app/features/lipsync_dance/template_grid.h"
#include "app/paint/colors.h"
#include "app/widgets/animation/hero_flight_layer.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/lipsync_home/lipsync_home_fixture.h"

namespace {

// Adds what the flight tests share: a way to reach the first card, the layer's own pixels apart
// from the pages below, and a range check that works in both directions.
class LipSyncFlightTest : public LipSyncHomeFixture {
 protected:
  // The grid has no widget for item 0 until it has laid the item out, hence the wait. Its outcome
  // is not checked here: a timeout or a widget of another type gives null, so callers assert on
  // the result.
  TemplateCard* firstCard(LipSyncHomePage* page) {
    settleUntil([&] { return page->grid()->itemWidget(0) != nullptr; });
    return dynamic_cast<TemplateCard*>(page->grid()->itemWidget(0));
  }
  // The layer's own drawing on a transparent picture.
  static QImage layerPicture(HeroFlightLayer* layer) {
    // The format keeps an alpha channel and the fill sets it to 0, so a pixel the layer leaves
    // alone can be told from one it paints.
    QImage image(layer->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty render flags leave out the window background and the children, which the default flags
    // would draw as well.
    layer->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
  }
  // The ends may come in either order, since the left edge moves down towards 0 while the right
  // edge moves up. One pixel of slack is allowed: with ends 40 and 0, a value of -0.5 still
  // passes.
  static bool between(double v, double a, double b) { return v >= std::min(a, b) - 1 && v <= std::max(a, b) + 1; }
};

}  // namespace

TEST_F(LipSyncFlightTest, ThePageGrowsOutOfTheCardAndShrinksBackOntoIt) {
  auto* home = openHome();
  ASSERT_NE(home, nullptr);
  TemplateCard* card = firstCard(home);
  ASSERT_NE(card, nullptr);
  // Taken before the tap, because the cover is hidden during the flight. Window coordinates make
  // it comparable with the page's rectangle and with flightRect().
  const QRectF cardRect(card->cover()->mapTo(window.get(), QPoint(0, 0)), QSizeF(card->cover()->size()));
  const QRectF pageRect(window->rect());

  card->tap();
  auto* layer = HeroFlightLayer::ensureFor(*router);
  ASSERT_TRUE(layer->isFlying());
  EXPECT_EQ(router->currentArgs().value("hreo_key").toString(), "lip-sync-home-t00");
  advance(130, [&] { return layer->value() >= 0.5; });
  ASSERT_TRUE(layer->isFlying());
  EXPECT_NEAR(layer->value(), 0.5, 0.07);
  const QRectF mid = layer->flightRect();
  EXPECT_TRUE(between(mid.left(), cardRect.left(), pageRect.left())) << mid.x() << "," << mid.y() << " " << mid.width() << "x" << mid.height();
  EXPECT_TRUE(between(mid.top(), cardRect.top(), pageRect.top())) << mid.x() << "," << mid.y() << " " << mid.width() << "x" << mid.height();
  EXPECT_TRUE(between(mid.right(), cardRect.right(), pageRect.right())) << mid.x() << "," << mid.y() << " " << mid.width() << "x" << mid.height();
  EXPECT_TRUE(between(mid.bottom(), cardRect.bottom(), pageRect.bottom())) << mid.x() << "," << mid.y() << " " << mid.width() << "x" << mid.height();
  // The edge checks above would also pass with the box still on the card or already filling the
  // page, so the width must differ from both by more than 10.
  EXPECT_GT(mid.width(), cardRect.width() + 10);
  EXPECT_LT(mid.width(), pageRect.width() - 10);
  EXPECT_NEAR(layer->frame().radius, su(24), 0.01);
  EXPECT_FALSE(card->cover()->isVisible()) << "the cover is hidden while it flies";
  const QImage picture = layerPicture(layer);
  // This point lies inside the box but outside its rounding. With a radius of 24 pixels, for
  // example, it is about 32.5 from the arc's centre. The second point is the arc's centre itself,
  // so it must be opaque.
  const QPoint corner = mid.topLeft().toPoint() + QPoint(1, 1);
  const QPoint inside = (mid.topLeft() + QPointF(su(24), su(24))).toPoint();
  EXPECT_EQ(qAlpha(picture.pixel(corner)), 0) << "the rounded corner is cut";
  EXPECT_EQ(qAlpha(picture.pixel(inside)), 255);
  EXPECT_EQ(qAlpha(picture.pixel(mid.center().toPoint())), 255);
  EXPECT_EQ(qAlpha(picture.pixel(QPoint(int(mid.right()) + 3, int(mid.center().y())))), 0) << "nothing outside";

  ASSERT_TRUE(settleUntil([&] { return !layer->isFlying() && !router->isTransitioning(); }));
  auto* create = top<LipSyncCreatePage>();
  ASSERT_NE(create, nullptr);
  EXPECT_TRUE(create->isVisible());
  // At rest the page is drawn whole: its colour beside the preview, not what lay below.
  const QImage rest = window->grab().toImage();
  EXPECT_EQ(QColor(rest.pixel(5, window->height() / 2)), pickThemeColor(colorPageBackground));
  EXPECT_EQ(create->heroKey(), "lip-sync-home-t00");

  // The pop, as the back button runs it.
  const int flights = layer->flights();
  router->back();
  ASSERT_TRUE(layer->isFlying());
  EXPECT_EQ(layer->flight().direction, HeroFlightDirection::pop);
  ASSERT_TRUE(settleUntil([&] { return !layer->isFlying(); }));
  EXPECT_EQ(layer->flights(), flights + 1);
  // A pop runs the value down to 0. The value, frame and rectangle are read after the flight has
  // ended, so the layer has to keep its last ones.
  EXPECT_DOUBLE_EQ(layer->value(), 0);
  EXPECT_NEAR(layer->frame().box.width(), cardRect.width(), 0.5) << "the box ends at the card's size";
  EXPECT_NEAR(layer->frame().box.height(), cardRect.height(), 0.5);
  EXPECT_NEAR(layer->flightRect().center().x(), cardRect.center().x(), 0.5);
  EXPECT_NEAR(layer->flightRect().center().y(), cardRect.center().y(), 0.5);
  EXPECT_TRUE(card->cover()->isVisible());
  EXPECT_EQ(router->currentRouteName(), "/aiVideoLipSync");
}

// A success closes every route at once: the template page shrinks onto a card whose home
// goes in the same turn.
TEST_F(LipSyncFlightTest, ASuccessClosesTheHeroPageOverItsGoingHome) {
  auto* home = openHome();
  ASSERT_NE(home, nullptr);
  TemplateCard* card = firstCard(home);
  ASSERT_NE(card, nullptr);
  card->tap();
  auto* layer = HeroFlightLayer::ensureFor(*router);
  ASSERT_TRUE(settleUntil([&] { return !layer->isFlying() && !router->isTransitioning(); }));
  auto* create = top<LipSyncCreatePage>();
  ASSERT_NE(create, nullptr);
  waitLoaded();
  create->logic()->state.postData.image_url = QStringLiteral("https://cdn.example/face.jpg");
  Task<> submit = create->logic()->submit();
  // The opened route has to be part of the condition: router and layer are already at rest before
  // the submit is answered, so the other two parts alone would hold at once.
  ASSERT_TRUE(settleUntil([&] { return !opened.empty() && !router->isTransitioning() && !layer->isFlying(); }));
  EXPECT_EQ(router->stackNames(), (QStringList{"/home", "/aiVideoDetail"}));
  EXPECT_FALSE(layer->isVisible());
}

// The flight count is taken once and compared at the end, so it covers both cases and also catches
// a flight that began and ended between two isFlying() checks.
TEST_F(LipSyncFlightTest, NoKeyOrNoCardMeansNoFlight) {
  auto* home = openHome();
  ASSERT_NE(home, nullptr);
  auto* layer = HeroFlightLayer::ensureFor(*router);
  const int flights = layer->flights();
  openCreateOf("t00");  // no hero key
  advance(100);
  EXPECT_FALSE(layer->isFlying());
  ASSERT_TRUE(settleUntil([&] { return !router->isTransitioning(); }));
  router->back();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == "/aiVideoLipSync" && !router->isTransitioning(); }));

  // A key no card below carries.
  RouteArgs args;
  LipSyncTemplate t;
  t.template_id = "zz";
  args.insert("module_info", QVariant::fromValue(lipSyncModule()));
  args.insert("demo_info", QVariant::fromValue(t));
  // The key agrees with the template's id, so the only thing lacking is a card on the home that
  // carries the same key.
  args.insert("hreo_key", QStringLiteral("lip-sync-home-zz"));
  openCreate(args);
  advance(100);
  EXPECT_FALSE(layer->isFlying());
  EXPECT_EQ(layer->flights(), flights);
}
