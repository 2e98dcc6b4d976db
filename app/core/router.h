#pragma once
// The navigator: a stack of routes over a host widget (the page area). Named routes come from
// a RouteTable (name -> page factory + transition); unnamed modal routes carry sheets. Every
// push completes with the result its route is closed with (an empty QVariant when it is
// closed without one). Pushing the route already on top does nothing and completes with no
// result. Transitions run 260 ms on AnimationController, so a FakeClock steps them.
//
// A route that starts leaving (back, off, close-all) is stale from that moment: its
// controllers are replaced by a new registration; when its transition ends its page is
// disposed and the controllers it still owns are closed.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/animation.h"
#include "app/core/callbacks.h"
#include "app/core/route_args.h"
#include "app/core/task.h"

class QWidget;
class Page;

enum class Transition {
  useDefault,  // defaultTransition
  fade,
  slideUp,  // from the bottom of the page area
  none,
  navFrame,  // the main frame's: fades in while sliding down; slides left while covered
};

// The transition of routes without one of their own.
inline Transition defaultTransition = Transition::fade;
inline constexpr int kRouteTransitionMs = 260;

using PageFactory = std::function<Page*(const RouteArgs&)>;

struct RouteSpec {
  QString name;
  PageFactory build;
  Transition transition = Transition::useDefault;
};

class RouteTable {
 public:
  RouteTable& add(const QString& name, PageFactory build,
                  Transition transition = Transition::useDefault);
  const RouteSpec* find(const QString& name) const;
  bool contains(const QString& name) const { return find(name) != nullptr; }
  QStringList names() const;

 private:
  QHash<QString, RouteSpec> routes_;
};

struct RouteInfo {
  RouteId id = 0;
  QString name;  // empty for unnamed modal routes
  RouteArgs args;
  bool modal = false;
  bool leaving = false;
  QWidget* widget = nullptr;  // the page, or a modal route's sheet
  bool isNull() const { return id == 0; }
};

// One frame of a page's animated push or pop: `route` is the page that enters or leaves,
// `below` the page under it, `value` the transition's value (0 to 1 entering, 1 to 0
// leaving). Told when the transition starts, on every tick and once more with `ended` when
// it is over, before the leaving page goes.
struct RouteTransition {
  bool push = true;
  RouteInfo route;
  RouteInfo below;
  double value = 0;
  bool started = false;
  bool ended = false;
};

// Route events. For push, pop and remove `previous` is the route below; for replace it is
// the replaced route.
class RouteObserver {
 public:
  using Fn = std::function<void(const RouteInfo& route, const RouteInfo& previous)>;
  void onDidPush(Context owner, Fn fn) { push_.add(owner, std::move(fn)); }
  void onDidPop(Context owner, Fn fn) { pop_.add(owner, std::move(fn)); }
  void onDidRemove(Context owner, Fn fn) { remove_.add(owner, std::move(fn)); }
  void onDidReplace(Context owner, Fn fn) { replace_.add(owner, std::move(fn)); }
  // Pages' animated pushes and pops, frame by frame (not modal routes).
  void onTransition(Context owner, std::function<void(const RouteTransition&)> fn) {
    transition_.add(owner, std::move(fn));
  }

 private:
  friend class Router;
  Callbacks<const RouteInfo&, const RouteInfo&> push_, pop_, remove_, replace_;
  Callbacks<const RouteTransition&> transition_;
};

struct ModalOptions {
  enum class Placement { bottom, center };
  bool dismissible = true;  // Esc, the mouse back button and a click on the mask close it
  quint32 maskArgb = 0x99000000;
  // When given, the mask's colour at each paint instead (one that follows the theme).
  std::function<quint32()> maskArgbNow;
  Placement placement = Placement::bottom;
  RouteArgs args;
  int durationMs = 0;           // 0: the routes' 260 ms
  std::optional<Curve> curve;   // the sheet's slide and the mask's fade; linear when absent
  bool scaleIn = false;         // centred content grows from its centre instead of fading
  // The caller's controller runs the transition (so the caller follows the sheet's position);
  // durationMs and the router's own controller are then not used. One not at rest is ignored.
  std::shared_ptr<AnimationController> transition;
};

// Where a route is drawn: opacity, and offsets in fractions of the page area's size.
struct RouteFrame {
  double opacity = 1;
  double dx = 0;
  double dy = 0;
};

class Router : public QObject {
  Q_OBJECT

 public:
  Router(QWidget* host, RouteTable routes, QObject* parent = nullptr);
  ~Router() override;

  QWidget* host() const { return host_; }
  const RouteTable& routes() const { return routes_; }
  RouteObserver& observer() { return observer_; }

  Task<QVariant> toNamed(const QString& name, const RouteArgs& args = RouteArgs());
  // Replaces the top route; the replaced one goes once the new one has entered.
  Task<QVariant> offNamed(const QString& name, const RouteArgs& args = RouteArgs());
  // Replaces every route.
  Task<QVariant> offAllNamed(const QString& name, const RouteArgs& args = RouteArgs());
  // Builds the page of `name` ahead, hidden: its controllers start now and belong to the route
  // it becomes, and the next push of `name` with the same arguments shows that page instead of
  // building another. A second prepare drops the page prepared before; the router's end drops
  // one never pushed. The page registers its controllers while the routes below are live, so
  // a controller type one of them holds is shared with it.
  void prepare(const QString& name, const RouteArgs& args = RouteArgs());
  // An unnamed modal route showing what `build` makes (a sheet) over the page area.
  // Controllers registered while it is built belong to it.
  Task<QVariant> pushModal(std::function<QWidget*()> build, ModalOptions options = ModalOptions());

  // Closes the top route with `result`; never the bottom route. Called while a route is
  // being built, it closes that route as soon as it is pushed.
  void back(const QVariant& result = QVariant());
  // Closes one route wherever it is in the stack.
  void removeRoute(RouteId id, const QVariant& result = QVariant());
  // Pops until `predicate` accepts the top route; never the bottom route.
  void until(const std::function<bool(const RouteInfo&)>& predicate);
  // Pops from the top until `keep` accepts a named route; unnamed routes go whatever `keep`
  // says (it is still asked, so callers may log each route looked at). Never the bottom route.
  void closeAll(const std::function<bool(const RouteInfo&)>& keep);
  // The platform's back request (Esc, mouse back button): a dismissible unnamed top route
  // closes; a named page above the bottom one is asked (Page::answerBackRequest: what its
  // back control does) and closes when it has no answer. The bottom route and a route not
  // dismissible hear nothing (false); a page mid-transition swallows it.
  bool handleBackRequest();

  // The top named route that is not leaving.
  QString currentRouteName() const;
  RouteArgs currentArgs() const;
  RouteInfo top() const;

  // Inspection: routes bottom first; stackNames() leaves out leaving routes.
  QList<RouteInfo> stack() const;
  QStringList stackNames() const;
  int depth() const;
  bool hasRoute(RouteId id) const;
  // The route built ahead by prepare() and not pushed yet.
  bool isPrepared(RouteId id) const;
  bool isTransitioning() const;
  RouteFrame frameOf(RouteId id) const;

  static const Curve& navFrameCurve();
  // The covered main frame's slide back (the flipped cubic (0.35, 0.91, 0.33, 0.97)).
  static const Curve& coveredSlideBackCurve();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Route;
  Task<QVariant> pushRoute(const QString& name, const RouteArgs& args, bool replaceTop,
                           bool replaceAll);
  // A route of `spec` with its page built; nullptr when the build failed.
  std::unique_ptr<Route> buildRoute(const RouteSpec& spec, const RouteArgs& args);
  void dropPrepared();
  Task<QVariant> finishPush(std::unique_ptr<Route> route, const RouteInfo& previous,
                            std::vector<Route*> replaced, bool replaceTop);
  void startEnter(Route* r);
  void leave(Route* r, const QVariant& result, bool animated);
  void finishRemove(Route* r);
  void onStatus(Route* r, AnimationStatus status);
  void flushResults();
  Route* topActive() const;
  Route* routeById(RouteId id) const;
  int activeCount() const;
  RouteInfo info(const Route* r) const;
  RouteFrame computeFrame(const Route* r) const;
  void applyFrames();
  void updateVisibility();
  void layoutModal(Route* r, double value);
  void tellTransition(Route* r, bool started, bool ended);
  bool routedByOverlays() const;

  QPointer<QWidget> host_;
  RouteTable routes_;
  RouteObserver observer_;
  std::vector<std::unique_ptr<Route>> stack_;
  std::vector<Route*> building_;
  std::unique_ptr<Route> prepared_;
  std::vector<std::pair<Completer<QVariant>, QVariant>> pendingResults_;
  RouteId nextId_ = 1;
  int operationDepth_ = 0;
};

// The one router (installed by the shell; tests install their own). nullptr when none.
Router* installedRouter();
Router& router();
void setRouter(Router* router);
