#pragma once
// Hero flights between routes: a widget marked with a tag (a grid card's cover) and a page
// marked with the same tag fly into each other when the page is pushed and popped. The card
// side carries the shuttle's picture offset; a page without a tag, or a tag no visible widget
// of the page below carries, opens and closes with its plain transition.
//
//   markHero(cover, "lip-sync-home-" + id, HeroFlightShuttle::forWindowTopInset(0));  // card
//   markHero(page, heroKey);                          // the opened page, before it is pushed
//   HeroFlightLayer::ensureFor(router());
//
// While a flight runs, the page and the card's cover are hidden and the layer draws the
// HeroFlight frames over the routes.

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>
#include <optional>

#include "app/paint/hero_flight.h"

class Router;
struct RouteTransition;

void markHero(QWidget* widget, const QString& tag,
              std::optional<HeroFlightShuttle> shuttle = std::nullopt);
QString heroTagOf(const QWidget* widget);

class HeroFlightLayer : public QWidget {
 public:
  // The one layer of `router`'s host, made on first use.
  static HeroFlightLayer* ensureFor(Router& router);

  bool isFlying() const { return flying_; }
  const HeroFlight& flight() const { return flight_; }
  // The flight rectangle and frame last drawn, in the host's coordinates.
  QRectF flightRect() const { return rect_; }
  HeroFlight::Frame frame() const { return frame_; }
  double value() const { return value_; }
  int flights() const { return flights_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit HeroFlightLayer(Router& router);
  void onTransition(const RouteTransition& t);
  void start(const RouteTransition& t);
  void step(double v);
  void finish();

  QPointer<QWidget> card_;
  QPointer<QWidget> page_;
  QRectF cardRect_;
  QRectF pageRect_;
  QPixmap picture_;
  HeroFlight flight_;
  HeroFlight::Frame frame_{};
  QRectF rect_;
  double value_ = 0;
  bool flying_ = false;
  int flights_ = 0;
};
