/*
 * Flies a page's picture between a card's place and the full host when routes change. Tags live as
 * dynamic properties on the widgets, and the layer matches them when a transition starts. From
 * then on the transition's values drive it: start() measures and hides both ends, step() computes
 * the rectangle and frame, paintEvent() draws them, and finish() brings back what should be seen.
 * One flight runs at a time, and a new transition ends the one before it.
 */
#include "app/widgets/animation/hero_flight_layer.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsEffect>

#include "app/core/router.h"
#include "app/paint/colors.h"

namespace {

const char* const kHeroTagProperty = "tavrinHeroTag";
const char* const kHeroOffsetProperty = "tavrinHeroPictureOffset";
const char* const kLayerName = "tavrinHeroFlightLayer";

// Looks only at descendants of root, and the first match wins. Visibility is judged relative to
// root, so a card still counts when the page below is itself hidden, but not when the card or a
// parent under root is.
QWidget* findHero(QWidget* root, const QString& tag) {
  if (!root) return nullptr;
  const auto all = root->findChildren<QWidget*>();
  for (QWidget* w : all)
    if (heroTagOf(w) == tag && w->isVisibleTo(root) && w->width() > 0 && w->height() > 0) return w;
  return nullptr;
}

// A page fading in has its opacity effect on: the picture is of the page itself. Views that
// clear their box (a video surface without a frame) leave holes, which take the page colour.
QPixmap grabWhole(QWidget* w) {
  QGraphicsEffect* effect = w->graphicsEffect();
  const bool was = effect && effect->isEnabled();
  if (effect) effect->setEnabled(false);
  const QPixmap grabbed = w->grab();
  if (effect) effect->setEnabled(was);
  QPixmap opaque(grabbed.size());
  // The ratio is set before drawing so that the grabbed picture lands at its logical size on
  // high-density screens.
  opaque.setDevicePixelRatio(grabbed.devicePixelRatio());
  opaque.fill(pickThemeColor(colorPageBackground));
  // The temporary painter ends with this statement, before the pixmap is returned.
  QPainter(&opaque).drawPixmap(0, 0, grabbed);
  return opaque;
}

}  // namespace

void markHero(QWidget* widget, const QString& tag, std::optional<HeroFlightShuttle> shuttle) {
  if (!widget) return;
  widget->setProperty(kHeroTagProperty, tag);
  // Without a shuttle the property stays unset, and start() then reads the offset as 0.
  if (shuttle) widget->setProperty(kHeroOffsetProperty, shuttle->pictureOffset());
}

QString heroTagOf(const QWidget* widget) {
  return widget ? widget->property(kHeroTagProperty).toString() : QString();
}

HeroFlightLayer* HeroFlightLayer::ensureFor(Router& router) {
  QWidget* host = router.host();
  if (!host) return nullptr;
  // By name and C++ type: the layer has no meta-object of its own.
  for (QWidget* w : host->findChildren<QWidget*>(QLatin1String(kLayerName), Qt::FindDirectChildrenOnly))
    if (auto* existing = dynamic_cast<HeroFlightLayer*>(w)) return existing;
  return new HeroFlightLayer(router);
}

HeroFlightLayer::HeroFlightLayer(Router& router) : QWidget(router.host()) {
  setObjectName(QLatin1String(kLayerName));
  // The raised layer covers the whole host during a flight, so the pointer has to pass through it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
  router.observer().onTransition(this, [this](const RouteTransition& t) { onTransition(t); });
}

void HeroFlightLayer::onTransition(const RouteTransition& t) {
  if (t.started) {
    // Finishing first shows the previous card again; findHero() skips hidden widgets, so the same
    // card could not be matched otherwise.
    if (flying_) finish();
    start(t);
    return;
  }
  if (!flying_ || t.route.widget != page_) return;
  step(t.value);
  if (t.ended) finish();
}

void HeroFlightLayer::start(const RouteTransition& t) {
  QWidget* page = t.route.widget;
  const QString tag = heroTagOf(page);
  if (tag.isEmpty() || !parentWidget()) return;
  QWidget* card = findHero(t.below.widget, tag);
  if (!card) return;
  QWidget* host = parentWidget();
  card_ = card;
  page_ = page;
  // Measured before the card is hidden, since hiding it can make its layout give the space away.
  cardRect_ = QRectF(card->mapTo(host, QPoint(0, 0)), QSizeF(card->size()));
  pageRect_ = QRectF(host->rect());
  // A page not yet laid out to the host's size would be grabbed too small for the flight's end
  // rectangle.
  if (page->size() != host->size()) page->resize(host->size());
  picture_ = grabWhole(page);
  const HeroFlightShuttle shuttle(card->property(kHeroOffsetProperty).toDouble());
  // The card's shuttle draws both ways: the page side's picture flies.
  flight_ = t.push ? shuttle.begin(HeroFlightDirection::push, cardRect_.size(), pageRect_.size())
                   : shuttle.begin(HeroFlightDirection::pop, pageRect_.size(), cardRect_.size());
  flying_ = true;
  ++flights_;
  card->setVisible(false);
  page->setVisible(false);
  setGeometry(host->rect());
  show();
  raise();
  step(t.value);
}

void HeroFlightLayer::step(double v) {
  value_ = v;
  // The page keeps filling in while it flies (its pictures arrive): drawn as it is now.
  if (page_) picture_ = grabWhole(page_);
  // On a pop the value falls from 1 to 0, so the tween, which runs from page to card, takes 1 - v:
  // a value of 0.25 asks it for 0.75.
  if (flight_.direction == HeroFlightDirection::push)
    rect_ = heroDefaultRectAt(cardRect_, pageRect_, v);
  else
    rect_ = HeroCenterRectTween(pageRect_, cardRect_).at(1 - v);
  frame_ = flight_.frameAt(v);
  update();
}

void HeroFlightLayer::finish() {
  flying_ = false;
  if (card_) card_->setVisible(true);
  // The card comes back in both directions, but a popped page stays hidden because it is leaving.
  if (page_ && flight_.direction == HeroFlightDirection::push) page_->setVisible(true);
  card_ = nullptr;
  page_ = nullptr;
  picture_ = QPixmap();
  hide();
}

void HeroFlightLayer::paintEvent(QPaintEvent*) {
  if (!flying_ || picture_.isNull()) return;
  QPainter p(this);
  flight_.paint(p, picture_, rect_, value_);
}
