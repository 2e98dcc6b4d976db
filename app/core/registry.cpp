/*
 * Keeps shared instances in a map keyed by type and tag, and in a second map lists, per route,
 * what was registered while that route was the innermost open scope. Registering stores an
 * instance and binds it to the route; a find starts a controller not yet started, and removal, the
 * end of its route or clear() closes it. Both maps hold shared references, so an instance replaced
 * under its key lives on until its own route is gone.
 */
#include "app/core/registry.h"

#include <QtCore/QHashFunctions>
#include <unordered_map>
#include <vector>

#include "app/core/type_name.h"

namespace {

struct Key {
  std::type_index type;
  QString tag;
  bool operator==(const Key& o) const { return type == o.type && tag == o.tag; }
};

struct KeyHash {
  size_t operator()(const Key& k) const { return k.type.hash_code() ^ (size_t(qHash(k.tag)) * 31); }
};

// `logic` is the same object as `instance`, or null when the type is no controller. It is kept
// apart because a void pointer cannot be cast back to Logic without knowing the real type.
struct Entry {
  std::shared_ptr<void> instance;
  Logic* logic = nullptr;
  RouteId route = 0;
};

struct Owned {
  Key key;
  std::shared_ptr<void> instance;
  Logic* logic;
};

struct RouteRecord {
  bool removing = false;
  std::vector<Owned> owned;  // in registration order
};

struct Scope {
  RouteId route;
  RouteArgs args;
};

QString describeKey(const std::type_info& type, const QString& tag) {
  return tag.isEmpty() ? typeName(type) : typeName(type) + QStringLiteral(" tag ") + tag;
}

}  // namespace

struct Registry::Impl {
  std::unordered_map<Key, Entry, KeyHash> entries;
  std::unordered_map<RouteId, RouteRecord> routes;
  std::vector<Scope> scopes;

  // A closed controller is stale whatever its route. Without one, an entry turns stale only
  // through its route's mark, so an entry with route 0 and no controller stays live until it is
  // removed.
  bool isStale(const Entry& e) const {
    if (e.logic && e.logic->isClosed()) return true;
    if (!e.route) return false;
    auto it = routes.find(e.route);
    return it != routes.end() && it->second.removing;
  }
};

Registry::Registry() : d(std::make_unique<Impl>()) {}
Registry::~Registry() = default;

std::shared_ptr<void> Registry::registerErased(const std::type_info& type, const QString& tag,
                                               std::shared_ptr<void> instance, Logic* logic) {
  if (!instance) throw RegistryError("register of a null " + typeName(type).toStdString());
  Key key{std::type_index(type), tag};
  const RouteId route = d->scopes.empty() ? 0 : d->scopes.back().route;
  auto it = d->entries.find(key);
  if (it != d->entries.end()) {
    if (!d->isStale(it->second)) return it->second.instance;  // the first live one wins
    // The stale one stays with its leaving route, which closes it when it is gone.
    it->second = Entry{instance, logic, route};
  } else {
    d->entries.emplace(key, Entry{instance, logic, route});
  }
  // The route takes a reference of its own, so it can still close the instance after the map entry
  // has been replaced.
  if (route) d->routes[route].owned.push_back(Owned{key, instance, logic});
  if (logic) logic->bindRoute(route, d->scopes.empty() ? RouteArgs() : d->scopes.back().args);
  return instance;
}

std::shared_ptr<void> Registry::findErased(const std::type_info& type, const QString& tag,
                                           bool required) {
  auto it = d->entries.find(Key{std::type_index(type), tag});
  if (it == d->entries.end()) {
    if (required)
      throw RegistryError((describeKey(type, tag) + QStringLiteral(" is not registered")).toStdString());
    return nullptr;
  }
  Logic* logic = it->second.logic;
  // Staleness plays no part here: an instance of a leaving route is still found until something
  // replaces or removes it.
  if (!logic || logic->isStarted()) return it->second.instance;
  std::shared_ptr<void> instance = it->second.instance;  // the start hook may change the map
  logic->start();
  return instance;
}

bool Registry::isRegisteredErased(const std::type_info& type, const QString& tag) const {
  return d->entries.count(Key{std::type_index(type), tag}) > 0;
}

bool Registry::removeErased(const std::type_info& type, const QString& tag,
                            const std::shared_ptr<void>& onlyThis, Logic* onlyThisLogic) {
  auto it = d->entries.find(Key{std::type_index(type), tag});
  std::shared_ptr<void> instance;
  Logic* logic = nullptr;
  bool removed = false;
  if (it != d->entries.end() && (!onlyThis || it->second.instance == onlyThis)) {
    // Out of the map before close() runs, so a close hook that looks up the key no longer finds
    // it.
    instance = std::move(it->second.instance);
    logic = it->second.logic;
    d->entries.erase(it);
    removed = true;
  } else if (onlyThis) {
    // The key is empty or holds a replacement: the caller's own copy is closed all the same, and
    // the result is false.
    instance = onlyThis;
    logic = onlyThisLogic;
  }
  if (logic) logic->close();
  return removed;
}

Registry::RouteScope::RouteScope(RouteId route, const RouteArgs& args) {
  // Scopes nest as a stack on the process-wide registry, so they must end in reverse order of
  // opening.
  registry().d->scopes.push_back(Scope{route, args});
}

Registry::RouteScope::~RouteScope() { registry().d->scopes.pop_back(); }

RouteId Registry::buildingRoute() const { return d->scopes.empty() ? 0 : d->scopes.back().route; }

RouteArgs Registry::buildingArgs() const {
  return d->scopes.empty() ? RouteArgs() : d->scopes.back().args;
}

void Registry::markRouteRemoving(RouteId route, bool removing) {
  if (!route) return;
  if (removing)
    d->routes[route].removing = true;
  else if (auto it = d->routes.find(route); it != d->routes.end())
    it->second.removing = false;
}

bool Registry::isRouteRemoving(RouteId route) const {
  auto it = d->routes.find(route);
  return it != d->routes.end() && it->second.removing;
}

void Registry::routeRemoved(RouteId route) {
  auto it = d->routes.find(route);
  if (it == d->routes.end()) return;
  // Moved out and erased first, so close hooks that touch the route map cannot disturb this loop.
  RouteRecord record = std::move(it->second);
  d->routes.erase(it);
  // Newest first, like every other release.
  for (auto o = record.owned.rbegin(); o != record.owned.rend(); ++o) {
    auto e = d->entries.find(o->key);
    // The key may hold a newer route's instance by now, which must stay.
    if (e != d->entries.end() && e->second.instance == o->instance) d->entries.erase(e);
    if (o->logic) o->logic->close();  // a no-op for those closed already
  }
}

int Registry::size() const { return int(d->entries.size()); }

void Registry::clear() {
  auto entries = std::move(d->entries);
  d->entries.clear();
  d->routes.clear();
  for (auto& [key, entry] : entries)
    if (entry.logic) entry.logic->close();
}

Registry& registry() {
  static Registry* r = new Registry();  // lives for the whole process
  return *r;
}
