#pragma once
// The dependency registry: one instance per (type, tag).
//  - register keeps a live instance already registered under the key and drops the new one
//    unstarted; an instance whose route is being removed is stale and is replaced;
//  - the first find after registration starts a controller (its start hook runs at once, up
//    to its first wait, before find returns);
//  - controllers registered while a route is built belong to that route: when the route is
//    gone, those not removed already are closed and removed.

#include <QtCore/QString>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "app/core/logic.h"
#include "app/core/route_args.h"

// Finding what is not registered is a programming error.
class RegistryError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Registry {
 public:
  Registry();
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Registers `instance` under (T, tag) unless a live one is there; returns the instance
  // registered afterwards. Does not start it.
  template <typename T>
  std::shared_ptr<T> registerInstance(std::shared_ptr<T> instance, const QString& tag = QString()) {
    return std::static_pointer_cast<T>(
        registerErased(typeid(T), tag, instance, logicOf(instance.get())));
  }
  // Registers, then finds (which starts it): what a page's construction calls.
  template <typename T>
  std::shared_ptr<T> put(std::shared_ptr<T> instance, const QString& tag = QString()) {
    registerInstance<T>(std::move(instance), tag);
    return find<T>(tag);
  }
  // The registered instance, started if it was not; RegistryError when none is registered.
  template <typename T>
  std::shared_ptr<T> find(const QString& tag = QString()) {
    return std::static_pointer_cast<T>(findErased(typeid(T), tag, true));
  }
  // Like find, but nullptr when none is registered.
  template <typename T>
  std::shared_ptr<T> tryFind(const QString& tag = QString()) {
    return std::static_pointer_cast<T>(findErased(typeid(T), tag, false));
  }
  template <typename T>
  bool isRegistered(const QString& tag = QString()) const {
    return isRegisteredErased(typeid(T), tag);
  }
  // Runs the close hook of what is registered under (T, tag) and removes it.
  template <typename T>
  bool remove(const QString& tag = QString()) {
    return removeErased(typeid(T), tag, nullptr, nullptr);
  }
  // A page's own removal: takes (T, tag) out only while `instance` is what is registered
  // there (a stale copy never removes its replacement), and closes `instance` either way.
  template <typename T>
  bool removeInstance(const std::shared_ptr<T>& instance, const QString& tag = QString()) {
    return removeErased(typeid(T), tag, instance, logicOf(instance.get()));
  }

  // While alive, registrations belong to `route` (the router opens one while it builds a
  // route; the main frame opens one for tab pages it builds later).
  class RouteScope {
   public:
    RouteScope(RouteId route, const RouteArgs& args);
    ~RouteScope();
    RouteScope(const RouteScope&) = delete;
    RouteScope& operator=(const RouteScope&) = delete;
  };
  RouteId buildingRoute() const;
  RouteArgs buildingArgs() const;

  // The router's calls: a route starts leaving (its instances turn stale), and it is gone.
  void markRouteRemoving(RouteId route, bool removing = true);
  void routeRemoved(RouteId route);
  bool isRouteRemoving(RouteId route) const;

  int size() const;
  // Closes and drops everything (tests).
  void clear();

 private:
  template <typename T>
  static Logic* logicOf(T* p) {
    if constexpr (std::is_base_of_v<Logic, T>)
      return p;
    else
      return nullptr;
  }
  std::shared_ptr<void> registerErased(const std::type_info& type, const QString& tag,
                                       std::shared_ptr<void> instance, Logic* logic);
  std::shared_ptr<void> findErased(const std::type_info& type, const QString& tag, bool required);
  bool isRegisteredErased(const std::type_info& type, const QString& tag) const;
  bool removeErased(const std::type_info& type, const QString& tag,
                    const std::shared_ptr<void>& onlyThis, Logic* onlyThisLogic);

  struct Impl;
  std::unique_ptr<Impl> d;
};

// The one registry of the run.
Registry& registry();
