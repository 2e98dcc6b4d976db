#pragma once
// Base of every screen's page. dispose() releases what the page owns in a fixed order:
//   1. lifecycleObservers()  (leaving the app lifecycle observer list)
//   2. timers()
//   3. ownedControllers()    (animation, text, focus, scroll and page controllers)
//   4. subscriptions()
//   5. players()             (audio and video players, downloads' cancel tokens)
//   6. the controllers put through putLogic(), removed from the registry (close hook)
//   7. onDispose(), then everything bound to the page itself (update listeners, observers)
// The router calls dispose() when the page's route is removed; the destructor calls it when
// nobody did (then onDispose() of a subclass no longer runs: such a page calls dispose() in
// its own destructor).

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/lifetime.h"
#include "app/core/registry.h"
#include "app/core/route_args.h"

class QAbstractButton;

class Page : public QWidget {
  Q_OBJECT

 public:
  // Without arguments, a page built for a route takes that route's arguments.
  explicit Page(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~Page() override;

  void dispose();
  bool isDisposed() const { return disposed_; }
  bool isReady() const { return ready_; }

  const RouteArgs& routeArgs() const { return args_; }
  template <typename T>
  std::optional<T> routeArg(const QString& key) const {
    return ::routeArg<T>(args_, key);
  }
  // The route this page was built for (0 outside any route).
  RouteId routeId() const { return routeId_; }

  // The platform's back request (Esc, the mouse back button) while this page is the top
  // route. By default a click on the page's back control, so its confirm dialogs and own
  // back steps run as on a click; false when it has none (the router then closes it). A page
  // that refuses the system back overrides it to take the request and do nothing.
  virtual bool answerBackRequest();
  // The shown, enabled back button of the page's app bar, if any.
  QAbstractButton* backControl() const;

  Lifetime& lifecycleObservers() { return lifecycle_; }
  Lifetime& timers() { return timers_; }
  Lifetime& ownedControllers() { return controllers_; }
  Lifetime& subscriptions() { return subscriptions_; }
  Lifetime& players() { return players_; }

  // Who removes a controller that putLogic found already registered.
  enum class LogicRemoval {
    always,       // this page, whoever registered it
    ifRegistered  // only the page that registered it: a second page of that controller uses it
  };
  // Registers and starts the page's controller (the registry keeps a live one already
  // there) and removes it again in dispose, step 6 (with ifRegistered only when the one
  // given is the one registered).
  template <typename T>
  std::shared_ptr<T> putLogic(std::shared_ptr<T> logic, const QString& tag = QString(),
                              LogicRemoval removal = LogicRemoval::always) {
    const std::shared_ptr<T> offered = logic;
    std::shared_ptr<T> got = registry().put<T>(std::move(logic), tag);
    if (removal == LogicRemoval::always || got == offered)
      removals_.push_back([got, tag] { registry().removeInstance<T>(got, tag); });
    return got;
  }

 protected:
  // After the page's first paint.
  virtual void onReady() {}
  // Step 7 of dispose.
  virtual void onDispose() {}
  bool event(QEvent* e) override;

 private:
  RouteArgs args_;
  RouteId routeId_ = 0;
  Lifetime lifecycle_;
  Lifetime timers_;
  Lifetime controllers_;
  Lifetime subscriptions_;
  Lifetime players_;
  std::vector<std::function<void()>> removals_;
  bool disposed_ = false;
  bool painted_ = false;
  bool ready_ = false;
};
