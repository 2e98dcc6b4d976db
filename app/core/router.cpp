/*
 * Runs a stack of routes, pages and modal sheets alike, inside one host widget. A push builds the
 * widget within a registry scope, puts the route on the stack and drives an animation whose steps
 * lay out the whole stack again. A route that is closed or replaced is marked leaving at once but
 * stays on the stack until an animation ends, so code that asks for the active route has to skip
 * it. Results are queued while the stack changes and completed by flushResults afterwards, because
 * a route's own completer is destroyed with it.
 */
#include "app/core/router.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <stdexcept>

#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/press_settle.h"
#include "app/core/registry.h"

namespace {

// Not owned. The destructor clears it only when it still points to the router being destroyed, so
// a router installed later is kept.
Router* g_router = nullptr;

// The dimmed area behind a sheet; a click outside the sheet asks to close it.
class ModalMask final : public QWidget {
 public:
  ModalMask(QWidget* parent, std::function<quint32()> argb, std::function<void()> onOutsideClick)
      : QWidget(parent), argb_(std::move(argb)), onOutsideClick_(std::move(onOutsideClick)) {
    setFocusPolicy(Qt::StrongFocus);
  }
  void setAmount(double amount) {
    if (amount == amount_) return;
    amount_ = amount;
    update();
  }
  QPointer<QWidget> content;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Asked at each paint, so a colour that changes while the sheet is open shows at the next
    // repaint. The colour's own alpha is scaled: alpha 0.5 at amount 0.4 paints with 0.2.
    QColor c = QColor::fromRgba(argb_());
    c.setAlphaF(float(c.alphaF() * amount_));
    QPainter(this).fillRect(rect(), c);
  }
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    // The mouse's back button is a back request on its release; its press closes nothing.
    if (e->button() != Qt::LeftButton) return;
    // A press the sheet did not accept is passed up to its parent, this mask, so the position has
    // to be checked before the press counts as outside.
    if (content && content->geometry().contains(e->position().toPoint())) return;
    if (onOutsideClick_) onOutsideClick_();
  }

 private:
  std::function<quint32()> argb_;
  double amount_ = 0;
  std::function<void()> onOutsideClick_;
};

// At full opacity the effect is taken off rather than set to 1, because an installed effect makes
// Qt draw the widget through an extra pixmap. setGraphicsEffect deletes the effect it replaces.
void setOpacity(QWidget* w, double opacity) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  if (opacity >= 1) {
    if (effect) w->setGraphicsEffect(nullptr);
    return;
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(w);
    w->setGraphicsEffect(effect);
  }
  effect->setOpacity(std::max(0.0, opacity));
}

// Without a usable hint a sheet gets the full width and half the height: 800x300 in an area of
// 800x600. A hint larger than the area is cut in each direction by itself, so 1000x200 becomes
// 800x200.
QSize sheetSize(QWidget* content, QSize area, bool fullWidth) {
  QSize hint = content->sizeHint();
  if (!hint.isValid() || hint.height() <= 0) hint = QSize(area.width(), area.height() / 2);
  hint = hint.boundedTo(area);
  if (fullWidth) hint.setWidth(area.width());
  return hint;
}

}  // namespace

// ---- RouteTable

RouteTable& RouteTable::add(const QString& name, PageFactory build, Transition transition) {
  // Adding a name again replaces the earlier entry.
  routes_.insert(name, RouteSpec{name, std::move(build), transition});
  return *this;
}

const RouteSpec* RouteTable::find(const QString& name) const {
  auto it = routes_.constFind(name);
  return it == routes_.constEnd() ? nullptr : &it.value();
}

QStringList RouteTable::names() const {
  QStringList names = routes_.keys();
  names.sort();
  return names;
}

// ---- Router

struct Router::Route {
  RouteId id = 0;
  QString name;
  RouteArgs args;
  Transition transition = Transition::fade;
  bool modal = false;
  ModalOptions options;
  QPointer<QWidget> widget;   // what the router places: the page, or a modal route's mask
  QPointer<QWidget> content;  // the page or the sheet
  std::shared_ptr<AnimationController> anim;  // the router's own, or a modal caller's
  Completer<QVariant> done;
  // Set as soon as the route is closed or replaced. From then on topActive and activeCount pass
  // over it, though it is still on the stack and may still show.
  bool leaving = false;
  bool popping = false;  // leaving along its reverse transition
  // Set at the start of finishRemove, so a removal reached again from a dispose or close hook does
  // nothing.
  bool gone = false;
  // Set by back or removeRoute while the route is still being built and so not on the stack;
  // finishPush then removes it without showing it.
  bool abortAfterBuild = false;
  QVariant abortResult;
  std::vector<Route*> replaces;  // routes that go once this one has entered
  Lifetime life;                 // last member: its listeners go first
};

const Curve& Router::navFrameCurve() {
  static const Curve curve = Curve::threePointCubic({0.056, 0.024}, {0.108, 0.3085},
                                                    {0.198, 0.541}, {0.3655, 1.0},
                                                    {0.5465, 0.989});
  return curve;
}

const Curve& Router::coveredSlideBackCurve() {
  static const Curve curve = Curve::cubic(0.35, 0.91, 0.33, 0.97).flipped();
  return curve;
}

Router::Router(QWidget* host, RouteTable routes, QObject* parent)
    : QObject(parent), host_(host), routes_(std::move(routes)) {
  if (host_) host_->installEventFilter(this);
}

Router::~Router() {
  if (g_router == this) g_router = nullptr;
  if (host_) host_->removeEventFilter(this);
  dropPrepared();
  // Emptied before the teardown, so a page or controller that asks the router meanwhile finds no
  // routes.
  auto routes = std::move(stack_);
  stack_.clear();
  for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
    Route* r = it->get();
    r->gone = true;
    // A route already leaving had its result queued and the tracker told when it began to leave;
    // doing either again would count it twice.
    if (!r->leaving) {
      if (r->modal) ModalTracker::instance().closed();
      pendingResults_.emplace_back(r->done, QVariant());
    }
    if (auto* page = qobject_cast<Page*>(r->content.data())) page->dispose();
    registry().routeRemoved(r->id);
    delete r->widget.data();
  }
  routes.clear();
  // Last, so that whatever a completion sets off finds the routes already destroyed.
  flushResults();
}

Task<QVariant> Router::toNamed(const QString& name, const RouteArgs& args) {
  return pushRoute(name, args, false, false);
}

Task<QVariant> Router::offNamed(const QString& name, const RouteArgs& args) {
  return pushRoute(name, args, true, false);
}

Task<QVariant> Router::offAllNamed(const QString& name, const RouteArgs& args) {
  return pushRoute(name, args, false, true);
}

Task<QVariant> Router::pushRoute(const QString& name, const RouteArgs& args, bool replaceTop,
                                 bool replaceAll) {
  Route* top = topActive();
  // Only names are compared: the page on top is not pushed again even with other arguments, and
  // the caller gets an empty result at once. With a sheet on top the check does not apply.
  if (top && !top->modal && top->name == name) return Task<QVariant>::ready(QVariant());
  const RouteSpec* spec = routes_.find(name);
  if (!spec || !spec->build) {
    log("Router unknown route ", name);
    return Task<QVariant>::ready(QVariant());
  }

  // Routes being replaced are stale before the new page registers its controllers.
  std::vector<Route*> replaced;
  if (replaceAll) {
    for (auto& r : stack_)
      if (!r->leaving) replaced.push_back(r.get());
  } else if (replaceTop && top) {
    replaced.push_back(top);
  }
  // Taken before the marks below, so observers get the former top as it was, not yet leaving.
  const RouteInfo previous = top ? info(top) : RouteInfo();
  for (Route* o : replaced) {
    o->leaving = true;
    registry().markRouteRemoving(o->id);
    if (o->modal) ModalTracker::instance().closed();
  }

  std::unique_ptr<Route> route;
  // Both name and arguments must match. Otherwise a new page is built and the prepared one stays
  // for a later push.
  if (prepared_ && prepared_->name == name && prepared_->args == args)
    route = std::move(prepared_);
  else
    route = buildRoute(*spec, args);
  if (!route) {
    // Nothing was built, so the marks are taken back: the old routes are active again, their
    // instances are no longer stale, and the tracker counts their sheets as before.
    for (Route* o : replaced) {
      o->leaving = false;
      registry().markRouteRemoving(o->id, false);
      if (o->modal) ModalTracker::instance().shown();
    }
    return Task<QVariant>::ready(QVariant());
  }
  return finishPush(std::move(route), previous, std::move(replaced), replaceTop);
}

std::unique_ptr<Router::Route> Router::buildRoute(const RouteSpec& spec, const RouteArgs& args) {
  auto route = std::make_unique<Route>();
  route->id = nextId_++;
  route->name = spec.name;
  route->args = args;
  Transition t = spec.transition == Transition::useDefault ? defaultTransition : spec.transition;
  route->transition = t == Transition::useDefault ? Transition::fade : t;

  Page* page = nullptr;
  // Builds can nest, so this is a stack too: back() called from inside a factory or a start hook
  // refers to the innermost route being built. Exceptions are caught below, so the matching
  // pop_back is always reached.
  building_.push_back(route.get());
  try {
    Registry::RouteScope scope(route->id, args);
    page = spec.build(args);
  } catch (const std::exception& e) {
    log("Router build ", spec.name, " error ", e.what());
  } catch (...) {
    log("Router build ", spec.name, " error unknown");
  }
  building_.pop_back();

  if (!page) {
    // The factory may have registered controllers before it failed; this closes and removes them.
    registry().routeRemoved(route->id);
    return nullptr;
  }
  route->widget = page;
  route->content = page;
  return route;
}

void Router::prepare(const QString& name, const RouteArgs& args) {
  // At most one route is prepared at a time.
  dropPrepared();
  const RouteSpec* spec = routes_.find(name);
  if (!spec || !spec->build) {
    log("Router unknown route ", name);
    return;
  }
  prepared_ = buildRoute(*spec, args);
  if (!prepared_) return;
  // In the page area already, so it is laid out for it, but not shown before it is pushed.
  QWidget* w = prepared_->widget;
  w->hide();
  w->setParent(host_);
  // applyFrames handles only routes on the stack, so this geometry stays until the push, even if
  // the host is resized.
  if (host_) w->setGeometry(host_->rect());
}

void Router::dropPrepared() {
  // Moved out first, so a dispose or close hook that comes back here finds nothing left to drop.
  std::unique_ptr<Route> r = std::move(prepared_);
  if (!r) return;
  if (auto* page = qobject_cast<Page*>(r->content.data())) page->dispose();
  registry().routeRemoved(r->id);
  delete r->widget.data();
}

Task<QVariant> Router::pushModal(std::function<QWidget*()> build, ModalOptions options) {
  auto route = std::make_unique<Route>();
  route->id = nextId_++;
  route->modal = true;
  route->args = options.args;
  route->options = options;
  route->transition =
      options.placement == ModalOptions::Placement::bottom ? Transition::slideUp : Transition::fade;

  QWidget* content = nullptr;
  building_.push_back(route.get());
  try {
    Registry::RouteScope scope(route->id, options.args);
    content = build ? build() : nullptr;
  } catch (const std::exception& e) {
    log("Router modal build error ", e.what());
  } catch (...) {
    log("Router modal build error unknown");
  }
  building_.pop_back();
  if (!content) {
    registry().routeRemoved(route->id);
    return Task<QVariant>::ready(QVariant());
  }

  const RouteId id = route->id;
  std::function<quint32()> maskColour = options.maskArgbNow;
  if (!maskColour) maskColour = [argb = options.maskArgb] { return argb; };
  // The callback keeps the id, not the Route pointer, and looks the route up at the click, when it
  // may be gone.
  auto* mask = new ModalMask(host_, std::move(maskColour), [this, id] {
    Route* r = routeById(id);
    if (r && r->options.dismissible) removeRoute(id);
  });
  // As a child of the mask, the sheet moves with it and is deleted with it. The route's `widget`
  // is therefore the mask and its `content` the sheet.
  content->setParent(mask);
  content->show();
  mask->content = content;
  mask->installEventFilter(this);
  route->widget = mask;
  route->content = content;
  // Counted before finishPush, whose abort path takes it back with closed().
  ModalTracker::instance().shown();
  Route* top = topActive();
  return finishPush(std::move(route), top ? info(top) : RouteInfo(), {}, false);
}

Task<QVariant> Router::finishPush(std::unique_ptr<Route> route, const RouteInfo& previous,
                                  std::vector<Route*> replaced, bool replaceTop) {
  Route* r = route.get();
  // Taken now, because the route can be removed before this function returns.
  Task<QVariant> task = r->done.task();
  QWidget* w = r->widget;
  w->hide();
  w->setParent(host_);
  stack_.push_back(std::move(route));
  const int duration =
      r->modal && r->options.durationMs > 0 ? r->options.durationMs : kRouteTransitionMs;
  const std::shared_ptr<AnimationController> given = r->modal ? r->options.transition : nullptr;
  // A caller's controller is used only while idle; a running one is left alone and the route gets
  // its own. The reset to 0 comes before the listeners are attached, so it is not reported as a
  // step of this route.
  if (given && !given->isAnimating()) {
    r->anim = given;
    r->anim->setValue(0.0);
  } else {
    r->anim = std::make_shared<AnimationController>(duration);
  }
  // Capturing the plain pointer works because the listeners are tied to `life`, which ends with
  // the route. A controller passed in by a caller may well live longer.
  r->anim->onValue(r->life, [this, r] {
    applyFrames();
    tellTransition(r, false, false);
  });
  r->anim->onStatus(r->life, [this, r](AnimationStatus s) { onStatus(r, s); });

  if (r->abortAfterBuild) {
    // Closed while it was built (a start hook that went back at once): it is never shown, and
    // what it was to replace stays.
    for (Route* o : replaced) {
      o->leaving = false;
      registry().markRouteRemoving(o->id, false);
      if (o->modal) ModalTracker::instance().shown();
    }
    if (r->modal) ModalTracker::instance().closed();
    r->leaving = true;
    registry().markRouteRemoving(r->id);
    // Queued before finishRemove, which destroys the route together with its completer.
    pendingResults_.emplace_back(r->done, r->abortResult);
    finishRemove(r);
    flushResults();
    return task;
  }

  // Placed before it is shown, so the first paint already has the geometry and opacity of the
  // animation's start.
  applyFrames();
  w->show();
  w->raise();
  if (r->modal) w->setFocus();
  // What it replaces takes no input while it goes, and the double of the press that pushed it
  // is not the new route's.
  for (Route* o : replaced) holdInput(o->widget);
  markPressesStale(host_);
  // For observers offNamed is a single replace, while offAllNamed is a push followed by a remove
  // for each replaced route.
  if (replaceTop && !replaced.empty())
    observer_.replace_.notify(info(r), info(replaced.front()));
  else
    observer_.push_.notify(info(r), previous);
  for (Route* o : replaced) {
    if (!replaceTop) observer_.remove_.notify(info(o), RouteInfo());
    pendingResults_.emplace_back(o->done, QVariant());
  }
  // The replaced routes stay on the stack under the new one until it has entered. They are handed
  // over before the start, since an entry that completes at once already looks for them in
  // onStatus.
  r->replaces = std::move(replaced);
  startEnter(r);
  flushResults();
  return task;
}

void Router::startEnter(Route* r) {
  if (r->transition == Transition::none) {
    r->anim->setValue(1.0);
  } else {
    tellTransition(r, true, false);
    r->anim->forward();
  }
}

void Router::onStatus(Route* r, AnimationStatus status) {
  // The leaving flag decides which end counts. A route closed halfway through its entry runs back
  // to dismissed and is removed there, and the routes it was replacing go with it in finishRemove.
  if (status == AnimationStatus::completed && !r->leaving) {
    tellTransition(r, false, true);
    auto replaced = std::move(r->replaces);
    r->replaces.clear();
    for (Route* o : replaced)
      if (hasRoute(o->id)) finishRemove(o);
    updateVisibility();
    applyFrames();
  } else if (status == AnimationStatus::dismissed && r->leaving) {
    tellTransition(r, false, true);
    // Must stay the last step, as it destroys `r`.
    finishRemove(r);
  }
}

void Router::back(const QVariant& result) {
  if (!building_.empty()) {
    // The route being built is not on the stack yet, so the request is noted on it; acting on
    // topActive() here would close the page below instead.
    building_.back()->abortAfterBuild = true;
    building_.back()->abortResult = result;
    return;
  }
  Route* top = topActive();
  if (!top) return;
  // The last active route cannot be closed this way, so the host is not left empty.
  if (activeCount() <= 1) {
    log("Router back ignored on the last route ", top->name);
    return;
  }
  leave(top, result, true);
  flushResults();
}

void Router::removeRoute(RouteId id, const QVariant& result) {
  for (Route* b : building_)
    if (b->id == id) {
      b->abortAfterBuild = true;
      b->abortResult = result;
      return;
    }
  Route* r = routeById(id);
  if (!r || r->leaving) return;
  if (activeCount() <= 1) {
    log("Router remove ignored on the last route ", r->name);
    return;
  }
  // Only the top route animates; one further down goes at once.
  leave(r, result, r == topActive());
  flushResults();
}

void Router::until(const std::function<bool(const RouteInfo&)>& predicate) {
  // Only what shows animates: the sheets on top and the first page; the rest goes at once.
  bool pagePopped = false;
  while (activeCount() > 1) {
    Route* top = topActive();
    if (predicate && predicate(info(top))) break;
    const bool modal = top->modal;
    // With a sheet over page B, over page A, over the first page, and nothing to stop it, the
    // sheet and B animate out, A goes at once and the first page stays.
    leave(top, QVariant(), !pagePopped);  // may remove `top` at once
    if (!modal) pagePopped = true;
  }
  flushResults();
}

void Router::closeAll(const std::function<bool(const RouteInfo&)>& keep) {
  bool pagePopped = false;
  while (activeCount() > 1) {
    Route* top = topActive();
    const bool modal = top->modal;
    // Unlike in until, a sheet does not end the loop: `keep` is asked about it too, but the answer
    // counts only for pages.
    const bool kept = keep ? keep(info(top)) : false;
    if (!modal && kept) break;
    leave(top, QVariant(), !pagePopped);  // may remove `top` at once
    if (!modal) pagePopped = true;
  }
  flushResults();
}

bool Router::handleBackRequest() {
  Route* top = topActive();
  if (!top || activeCount() <= 1) return false;
  if (top->modal) {
    // False leaves the key or button event to others; a sheet that cannot be dismissed does not
    // consume it.
    if (!top->options.dismissible) return false;
    leave(top, QVariant(), true);
    flushResults();
    return true;
  }
  // A page still sliding in or out: its back control is not for this request, and a second
  // press must not take the page below along.
  if (isTransitioning()) return true;
  auto* page = qobject_cast<Page*>(top->content.data());
  if (page && page->answerBackRequest()) return true;
  leave(top, QVariant(), true);
  flushResults();
  return true;
}

void Router::leave(Route* r, const QVariant& result, bool animated) {
  if (r->leaving) return;
  r->leaving = true;
  registry().markRouteRemoving(r->id);
  if (r->modal) ModalTracker::instance().closed();  // at once, so this turn sees it closed
  // Still shown while it slides or fades out, but a press on it does nothing, and the double of
  // the press that closed it is not meant for the route below.
  holdInput(r->widget);
  markPressesStale(host_);
  // Looked up after `leaving` is set, so this is the route that becomes the top and not `r`
  // itself.
  Route* below = topActive();
  pendingResults_.emplace_back(r->done, result);
  observer_.pop_.notify(info(r), below ? info(below) : RouteInfo());
  if (!animated || r->transition == Transition::none || !r->anim) {
    finishRemove(r);
    return;
  }
  // A popping page no longer counts as covering, so updateVisibility shows the page below before
  // the first step of the way back.
  r->popping = true;
  updateVisibility();
  tellTransition(r, true, false);
  r->anim->reverse();  // may end at once (and remove r) when it had not moved yet
}

// Takes a route off for good. It completes no result itself, so callers queue that beforehand. The
// page is disposed first, then the registry closes the route's controllers, and only then is the
// widget handed over for deletion.
void Router::finishRemove(Route* r) {
  if (r->gone) return;
  r->gone = true;
  r->leaving = true;
  auto replaced = std::move(r->replaces);
  r->replaces.clear();
  if (QWidget* w = r->widget) w->hide();
  if (auto* page = qobject_cast<Page*>(r->content.data())) page->dispose();
  registry().routeRemoved(r->id);
  if (QWidget* w = r->widget) w->deleteLater();  // we may be inside one of its event handlers
  auto it = std::find_if(stack_.begin(), stack_.end(), [r](const auto& p) { return p.get() == r; });
  std::unique_ptr<Route> holder;
  if (it != stack_.end()) {
    // Keeps the route alive to the end of the function, while the passes below no longer find it
    // on the stack.
    holder = std::move(*it);
    stack_.erase(it);
  }
  for (Route* o : replaced)
    if (hasRoute(o->id)) finishRemove(o);
  updateVisibility();
  applyFrames();
  // `holder` goes here, possibly from inside its own animation's status notification, which
  // copes with that.
}

void Router::flushResults() {
  while (!pendingResults_.empty()) {
    // Taken off the queue before it is completed, so a completion that leads back here cannot
    // complete the same result twice.
    auto [completer, value] = std::move(pendingResults_.front());
    pendingResults_.erase(pendingResults_.begin());
    completer.complete(value);
  }
}

Router::Route* Router::topActive() const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (!(*it)->leaving) return it->get();
  return nullptr;
}

Router::Route* Router::routeById(RouteId id) const {
  for (auto& r : stack_)
    if (r->id == id) return r.get();
  return nullptr;
}

int Router::activeCount() const {
  return int(std::count_if(stack_.begin(), stack_.end(), [](const auto& r) { return !r->leaving; }));
}

RouteInfo Router::info(const Route* r) const {
  if (!r) return RouteInfo();
  return RouteInfo{r->id, r->name, r->args, r->modal, r->leaving, r->content.data()};
}

// Looks past sheets to the page under them, whereas top() would report the sheet.
QString Router::currentRouteName() const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (!(*it)->leaving && !(*it)->modal) return (*it)->name;
  return QString();
}

RouteArgs Router::currentArgs() const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (!(*it)->leaving && !(*it)->modal) return (*it)->args;
  return RouteArgs();
}

RouteInfo Router::top() const { return info(topActive()); }

QList<RouteInfo> Router::stack() const {
  QList<RouteInfo> list;
  // Leaving routes are listed as well, with their flag set; stackNames and depth leave them out.
  for (auto& r : stack_) list.append(info(r.get()));
  return list;
}

QStringList Router::stackNames() const {
  QStringList names;
  for (auto& r : stack_)
    if (!r->leaving) names.append(r->name);
  return names;
}

int Router::depth() const { return activeCount(); }

bool Router::hasRoute(RouteId id) const { return routeById(id) != nullptr; }

bool Router::isPrepared(RouteId id) const { return prepared_ && id != 0 && prepared_->id == id; }

bool Router::isTransitioning() const {
  return std::any_of(stack_.begin(), stack_.end(),
                     [](const auto& r) { return r->anim && r->anim->isAnimating(); });
}

RouteFrame Router::frameOf(RouteId id) const {
  const Route* r = routeById(id);
  return r ? computeFrame(r) : RouteFrame();
}

// Offsets are fractions of the area, so the frame does not depend on the host's size; applyFrames
// turns them into pixels. A route without an animation gets the default frame.
RouteFrame Router::computeFrame(const Route* r) const {
  RouteFrame f;
  if (!r->anim) return f;
  if (r->modal) {
    const double v = r->options.curve ? r->anim->curvedValue(*r->options.curve, *r->options.curve)
                                      : r->anim->value();
    // The mask fades; dy is the sheet's slide, in fractions of the sheet's own height.
    f.opacity = v;
    if (r->options.placement == ModalOptions::Placement::bottom) f.dy = 1 - v;
    return f;
  }
  const double v = r->anim->value();
  switch (r->transition) {
    case Transition::fade:
      f.opacity = v;
      break;
    case Transition::slideUp:
      f.dy = 1 - v;
      break;
    case Transition::navFrame: {
      static const Curve back = navFrameCurve().flipped();
      const double p = r->anim->curvedValue(navFrameCurve(), back);
      f.opacity = p;
      // The page comes down from a quarter of the height above its place: in an area 600 high it
      // starts at -150, is at -75 when `p` is 0.5 and ends at 0.
      f.dy = -0.25 * (1 - p);
      break;
    }
    default:
      break;
  }
  if (r->transition == Transition::navFrame) {
    // Covered by a page pushed over it: slide left by a third of the width.
    auto it = std::find_if(stack_.begin(), stack_.end(), [r](const auto& p) { return p.get() == r; });
    // Only the direct neighbour above counts, and a sheet there leaves the page in place. When the
    // curve reaches 1, a page in an area 900 wide stands at -300.
    if (it != stack_.end() && ++it != stack_.end()) {
      const Route* above = it->get();
      if (!above->modal && above->anim)
        f.dx = -above->anim->curvedValue(Curve::linear(), coveredSlideBackCurve()) / 3;
    }
  }
  return f;
}

void Router::layoutModal(Route* r, double value) {
  // The cast holds because modal routes are made only by pushModal, which always stores a
  // ModalMask as the widget.
  auto* mask = static_cast<ModalMask*>(r->widget.data());
  if (!mask || !host_) return;
  const QSize area = host_->size();
  mask->setGeometry(QRect(QPoint(0, 0), area));
  mask->setAmount(value);
  QWidget* content = r->content;
  if (!content) return;
  if (r->options.placement == ModalOptions::Placement::bottom) {
    const QSize size = sheetSize(content, area, true);
    // For an area 600 high and a sheet of 200, value 0 gives 600, just below the edge, 0.25 gives
    // 550 and 1 gives 400.
    const int y = area.height() - size.height() + qRound((1 - value) * size.height());
    content->setGeometry(QRect(QPoint(0, y), size));
  } else {
    QSize size = sheetSize(content, area, false);
    if (r->options.scaleIn) {
      const double s = r->options.curve ? r->options.curve->transform(value) : value;
      // The scale can be 0 at the start, so each side is kept at 1 pixel or more.
      size = QSize(std::max(1, qRound(size.width() * s)), std::max(1, qRound(size.height() * s)));
    }
    content->setGeometry(QRect(QPoint((area.width() - size.width()) / 2,
                                      (area.height() - size.height()) / 2),
                               size));
    if (!r->options.scaleIn) setOpacity(content, value);
  }
}

void Router::tellTransition(Route* r, bool started, bool ended) {
  if (r->modal || r->gone || observer_.transition_.size() == 0) return;
  if (r->transition == Transition::none) return;
  RouteTransition t;
  t.push = !r->popping;
  t.route = info(r);
  auto it = std::find_if(stack_.begin(), stack_.end(), [r](const auto& p) { return p.get() == r; });
  // Walks down to the nearest page not yet removed. Sheets are skipped, but a page that is being
  // replaced still counts as the one below.
  while (it != stack_.begin()) {
    --it;
    if (!(*it)->modal && !(*it)->gone) {
      t.below = info(it->get());
      break;
    }
  }
  t.value = r->anim ? r->anim->value() : 1.0;
  t.started = started;
  t.ended = ended;
  observer_.transition_.notify(t);
}

void Router::applyFrames() {
  if (!host_) return;
  const QSize area = host_->size();
  // The whole stack is placed at each step, because a page's position can depend on the animation
  // of the page above it.
  for (auto& route : stack_) {
    Route* r = route.get();
    if (!r->widget) continue;
    if (r->modal) {
      layoutModal(r, r->anim ? r->anim->value() : 0);
      continue;
    }
    const RouteFrame f = computeFrame(r);
    r->widget->setGeometry(
        QRect(QPoint(qRound(f.dx * area.width()), qRound(f.dy * area.height())), area));
    setOpacity(r->widget, f.opacity);
  }
}

void Router::updateVisibility() {
  // Goes from the top down. While B slides in over A both show; once B has completed, A is hidden;
  // when B starts to pop, A shows again. A sheet covers nothing, so the page under it stays
  // visible.
  bool covered = false;
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    Route* r = it->get();
    if (!r->widget) continue;
    r->widget->setVisible(!covered);
    // A page at rest hides everything under it.
    if (!r->modal && !r->popping && r->anim && r->anim->status() == AnimationStatus::completed)
      covered = true;
  }
}

bool Router::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      // Modal masks send their events here too, and layoutModal resizes them; answering those
      // resizes would run applyFrames from inside itself.
      if (watched == host_) applyFrames();
      break;
    case QEvent::KeyPress:
      if (routedByOverlays()) break;
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && handleBackRequest())
        return true;
      break;
    case QEvent::MouseButtonRelease:
      if (routedByOverlays()) break;
      if (static_cast<QMouseEvent*>(event)->button() == Qt::BackButton && handleBackRequest())
        return true;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// The overlay layer sees every back request first and hands those it does not take to its
// fallback (this router, in the shell); listening here as well would answer one press twice.
bool Router::routedByOverlays() const {
  const OverlayHost* overlays = overlayHost();
  // The top-level windows are compared, so a router whose host is in another window than the
  // overlay layer goes on answering back requests itself.
  return overlays && overlays->hasBackFallback() && host_ && overlays->window() &&
         host_->window() == overlays->window()->window();
}

Router* installedRouter() { return g_router; }

// For callers that cannot go on without a router; installedRouter returns null where this throws.
Router& router() {
  if (!g_router) throw std::logic_error("no router installed");
  return *g_router;
}

void setRouter(Router* router) { g_router = router; }

// The header's moc output, compiled with this file rather than in a file of its own.
#include "moc_router.cpp"
