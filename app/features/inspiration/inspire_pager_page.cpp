/*
 * Shows the inspiration items as full-height child pages laid out by one fractional position.
 * Wheel input reaches turnPage(), which starts an animation; its ticks go through setPosition(),
 * which tests for the closing overshoot, reports a changed page to the logic, renews the hero mark
 * and has syncPages() build, drop and place the children. The item list and the current index live
 * in the logic, whose updates come back through render(). Closing removes the pager's own route by
 * id, whether it was asked for by a key, the button, a child page or the overshoot.
 */
#include "app/features/inspiration/inspire_pager_page.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/inspiration/inspire_pager_item.h"
#include "app/features/inspiration/inspire_pager_logic.h"
#include "app/media/audio_player_client.h"
#include "app/shell/app_routes.h"
#include "app/widgets/animation/hero_flight_layer.h"
#include "app/widgets/controls/app_bar.h"

namespace {

constexpr double kPagerBarPx = 56;

}  // namespace

InspirePagerPage::InspirePagerPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  tag_ = inspirePagerTag();
  logic_ = putLogic<InspirePagerLogic>(std::make_shared<InspirePagerLogic>(), tag_);
  logic_->readArgs(routeArgs());
  prefs().setInt(QStringLiteral("INSPIRE_DETAIL_GUID"), 0);
  const int count = int(logic_->state.items.size());
  // With 5 items an initial page of 7 opens at 4. An empty list needs its own branch, because
  // std::clamp is undefined when the upper bound (-1) lies below the lower one.
  position_ = count > 0 ? std::clamp(logic_->state.currentIndex, 0, count - 1) : 0;
  // Starting from the opening page keeps the first setPosition() from reporting a page change that
  // did not happen.
  reportedPage_ = int(position_);
  turn_ = std::make_unique<AnimationController>(kTurnMs);
  // The curved value runs from 0 to 1 and is mapped onto the turn: from page 2 to 3, a value of
  // 0.25 gives position 2.25.
  turn_->onValue(ownedControllers(), [this] {
    setPosition(turnFrom_ + (turnTo_ - turnFrom_) * turn_->curvedValue());
  });
  turn_->onStatus(ownedControllers(), [this](AnimationStatus s) {
    if (s == AnimationStatus::completed) turning_ = false;
  });
  logic_->prefetchNeighbour(true, logic_->state.currentIndex);
  player_ = std::make_shared<AudioPlayer>();
  logic_->onUpdate(this, [this] { render(); });
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background for this widget, so paintEvent() has to fill the whole
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  back_ = new AppBarBackButton(AppBarIcon::back, 40, [this] { close(); }, this);
  back_->setIconColor(Qt::white);
  markCurrentHero();
  if (Router* router = installedRouter()) {
    HeroFlightLayer::ensureFor(*router);
    // A sheet over the pager (the description) may leave the keyboard with no one when it
    // closes: the pager takes it back, so Escape and Arrow Left close it again.
    router->observer().onDidPop(subscriptions(), [this](const RouteInfo&, const RouteInfo& below) {
      if (routeId() != 0 && below.id == routeId()) setFocus(Qt::OtherFocusReason);
    });
  }
  render();
}

void InspirePagerPage::markCurrentHero() {
  const QList<ExploreItemPtr>& items = logic_->state.items;
  const int i = logic_->state.currentIndex;
  markHero(this, i >= 0 && i < items.size() ? items.at(i)->heroTag : QString());
}

// A virtual call made from here still reaches this class's onDispose(); from the base destructor
// it no longer would.
InspirePagerPage::~InspirePagerPage() { dispose(); }

InspirePagerItem* InspirePagerPage::pageAt(int index) const { return pages_.value(index).data(); }

QList<InspirePagerItem*> InspirePagerPage::builtPages() const {
  QList<InspirePagerItem*> out;
  for (const QPointer<InspirePagerItem>& p : pages_)
    if (p) out.append(p.data());
  return out;
}

// Only the sign of `delta` counts, and zero goes backward. Calls made during a running turn are
// dropped, not queued.
void InspirePagerPage::turnPage(double delta) {
  if (turning_) return;
  turning_ = true;
  const int count = int(logic_->state.items.size());
  const int current = logic_->state.currentIndex;
  // Forward may go one past the last page: that turn closes the pager.
  const int target = delta > 0 ? std::min(current + 1, count) : std::max(current - 1, 0);
  // With 5 items and page 4 current, a forward turn runs from 4 to 5. Both ends are set before the
  // controller moves, since the value listener interpolates between them.
  turnFrom_ = position_;
  turnTo_ = target;
  turn_->setCurve(Curve::cubic(0.42, 0, 0.58, 1));
  turn_->setValue(0);
  turn_->forward();
}

// Every request is counted, even one that removes nothing. The hasRoute() test makes a second
// close after the removal harmless.
void InspirePagerPage::close(const QVariant& result) {
  ++closeRequests_;
  Router* router = installedRouter();
  if (router && routeId() != 0 && router->hasRoute(routeId())) router->removeRoute(routeId(), result);
}

void InspirePagerPage::setPosition(double pages) {
  position_ = pages;
  onScrollPosition();
  const int count = int(logic_->state.items.size());
  if (count > 0) {
    // The page changes about halfway through a turn: 1.4 still counts as 1, 1.5 as 2. Positions
    // past the end stay on the last page.
    const int page = int(std::lround(std::clamp(position_, 0.0, double(count - 1))));
    // This runs on each tick, so the comparison limits the logic to one report per change. The
    // hero mark follows the report because it reads the logic's current index.
    if (page != reportedPage_) {
      reportedPage_ = page;
      logic_->onPageChanged(page);
      markCurrentHero();
    }
  }
  syncPages();
}

void InspirePagerPage::onScrollPosition() {
  const int count = int(logic_->state.items.size());
  const double pageValue = std::clamp(position_, 0.0, double(std::max(count - 1, 0)));
  onLastPage_ = pageValue == std::round(pageValue) && pageValue == count - 1;
  // With 5 items and a height of 800, position 4.2 is 160 pixels past the last page and closes the
  // pager. Later ticks of that turn still come through here, hence closedOnce_.
  const double overshootPx = (position_ - (count - 1)) * height();
  if (onLastPage_ && overshootPx > kCloseOvershootPx && !closedOnce_) {
    closedOnce_ = true;
    close();
  }
}

void InspirePagerPage::syncPages() {
  const QList<ExploreItemPtr>& items = logic_->state.items;
  const int count = int(items.size());
  QSet<int> wanted;
  if (count > 0 && !isDisposed()) {
    const double p = std::clamp(position_, 0.0, double(count - 1));
    // Position 2.3 needs pages 2 and 3; a resting 2.0 needs just page 2. Once disposed, nothing is
    // wanted and the loop below clears the map.
    wanted.insert(int(std::floor(p)));
    wanted.insert(int(std::ceil(p)));
  }
  for (auto it = pages_.begin(); it != pages_.end();) {
    InspirePagerItem* page = it->data();
    // The index is checked before items.at(), which keeps the lookup in range when the list has
    // shrunk. A page whose index now holds another item is rebuilt.
    if (page && wanted.contains(it.key()) && page->item() == items.at(it.key())) {
      ++it;
      continue;
    }
    if (page) {
      page->dispose();
      page->hide();
      page->deleteLater();
    }
    it = pages_.erase(it);
  }
  for (int i : std::as_const(wanted)) {
    if (pages_.contains(i)) continue;
    const ExploreItemPtr& item = items.at(i);
    log("灵感PageView index: ", i, ", ", count, ", ", item->title, ", ", item->heroTag);
    // The child keeps this callback, so it holds a guarded pointer that turns null when the pager
    // is destroyed.
    QPointer<InspirePagerPage> self(this);
    auto* page = new InspirePagerItem(item, player_, logic_->state.isBack,
                                      [self](const QVariant& result) {
                                        if (self) self->close(result);
                                      },
                                      this);
    pages_.insert(i, page);
    page->show();
  }
  // Kept and new pages are both placed: at position 2.25 and height 800, page 2 sits at -200 and
  // page 3 at 600.
  for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
    if (InspirePagerItem* page = it->data())
      page->setGeometry(0, int(std::lround((it.key() - position_) * height())), width(), height());
  // Newly created children stack above their siblings and would otherwise cover the button.
  back_->raise();
}

void InspirePagerPage::render() {
  syncPages();
  update();
}

void InspirePagerPage::resizeEvent(QResizeEvent*) {
  const QSize hint = back_->sizeHint();
  back_->setGeometry(suRounded(20), int((kPagerBarPx - hint.height()) / 2), hint.width(), hint.height());
  syncPages();
}

void InspirePagerPage::wheelEvent(QWheelEvent* event) {
  event->accept();
  const double dy = event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y();
  switch (event->phase()) {
    case Qt::NoScrollPhase: {
      // A burst of wheel notches turns one page; the wheel re-arms after a rest.
      wheelTimer_.release();
      // Ignored notches restart the rest too: notches at 0, 150 and 300 ms turn one page, and the
      // wheel is ready again at 500 ms.
      appClock().after(kWheelRestMs, wheelTimer_, [this] { wheelReady_ = true; });
      if (!wheelReady_) return;
      wheelReady_ = false;
      // Qt reports scrolling down as a negative angle, so the sign is flipped: -120 becomes a
      // forward turn.
      turnPage(-event->angleDelta().y());
      return;
    }
    case Qt::ScrollUpdate:
      if (!wheelReady_) return;
      wheelReady_ = false;
      turnPage(-dy);
      return;
    case Qt::ScrollEnd:
      wheelReady_ = true;
      return;
    // Momentum is ignored, so inertia after the fingers lift turns no page.
    case Qt::ScrollBegin:
    case Qt::ScrollMomentum:
      return;
  }
}

void InspirePagerPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape && event->key() != Qt::Key_Left) {
    Page::keyPressEvent(event);
    return;
  }
  event->accept();
  // A sheet or a dialog above the pager takes its own keys.
  Router* router = installedRouter();
  if (ModalTracker::instance().anyOpen()) return;
  if (router && routeId() != 0 && router->top().id != routeId()) return;
  close();
}

void InspirePagerPage::showEvent(QShowEvent* event) {
  Page::showEvent(event);
  setFocus(Qt::OtherFocusReason);
}

void InspirePagerPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

// The pages are disposed before the player they share. Releasing the timer drops a pending re-arm,
// which would write to this object.
void InspirePagerPage::onDispose() {
  for (const QPointer<InspirePagerItem>& page : std::as_const(pages_))
    if (page) page->dispose();
  wheelTimer_.release();
  if (player_) player_->dispose();
}

void installInspirePagerPage() {
  setRoutePage(QStringLiteral("/inspireDetail"), [](const RouteArgs& args) -> Page* { return new InspirePagerPage(args); });
}

namespace {
// Initialising this constant registers the route during static initialisation, without an explicit
// call.
const bool kInspirePagerInstalled = [] {
  installInspirePagerPage();
  return true;
}();
}  // namespace
