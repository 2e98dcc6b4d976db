/*
 * Keeps the route names with their transitions and decides which page each one opens. Features add
 * page factories to a map through setRoutePage, which accepts only names found in kRoutes.
 * appRoutes() turns the array into a RouteTable once, but each entry asks factoryFor again
 * whenever its route is built. That lookup tries the feature's page first, then the shell's own
 * pages, then the route-name page.
 */
#include "app/shell/app_routes.h"

#include "app/core/log.h"
#include "app/core/router.h"
#include "app/shell/guide_page.h"
#include "app/shell/nav_page.h"
#include "app/shell/route_name_page.h"
#include "app/shell/splash_page.h"
#include "app/shell/webview_page.h"

namespace {

// One row of the table; a transition equal to kDefault is a placeholder that appRoutes() replaces
// with defaultTransition.
struct Entry {
  const char* name;
  Transition transition;
};

// "useDefault" takes the default transition in force when the table is built.
constexpr Transition kDefault = Transition::useDefault;

// The single source for the route table, the name check and the name list, so a new route needs
// one row here. Row order is also the order of appRouteNames(). Names are read as Latin-1, so they
// must stay within it.
constexpr Entry kRoutes[] = {
    {"/splash", Transition::fade},
    {"/guide", Transition::fade},
    {"/nav", Transition::navFrame},
    {"/chat", kDefault},
    {"/callAI", Transition::slideUp},
    {"/toolEntry", kDefault},
    {"/toolGenerate", kDefault},
    {"/toolHistory", kDefault},
    {"/toolSearch", kDefault},
    {"/paintCreate", kDefault},
    {"/paintList", kDefault},
    {"/paintDetail", kDefault},
    {"/aiVideoImageAiVideo", kDefault},
    {"/aiVideoTextAiVideo", kDefault},
    {"/aiVideoImageAiEffect", kDefault},
    {"/aiVideoTextCreate", kDefault},
    {"/aiVideoCut", kDefault},
    {"/aiVideoList", kDefault},
    {"/aiVideoIntercept", kDefault},
    {"/aiVideoDetail", kDefault},
    {"/aiVideoImageCreate", kDefault},
    {"/aiVideoDuanju", kDefault},
    {"/aiVideoImageAiDaihuo", kDefault},
    {"/aiVideoImageAiMendian", kDefault},
    {"/aiVideoShow", kDefault},
    {"/aiVideoShowCreateTemplate", kDefault},
    {"/aiVideoExtract", kDefault},
    {"/aiVideoModify", kDefault},
    {"/aiVideoModifyFootage", kDefault},
    {"/aiVideoOralGuidVideo", kDefault},
    {"/aiVideoOralGuidImage", kDefault},
    {"/aiVideoOralCreate", kDefault},
    {"/aiVideoOralSystem", kDefault},
    {"/aiVideoOralRemake", kDefault},
    {"/aiVideoOralRecord", kDefault},
    {"/aiVideoOralHistory", kDefault},
    {"/aiVideoLipSync", kDefault},
    {"/aiVideoLipSyncCreate", kDefault},
    {"/aiVideoLipSyncCustom", kDefault},
    {"/aiMusicCreate", kDefault},
    {"/aiMusicDetail", kDefault},
    {"/aiMusicList", kDefault},
    {"/inspireList", kDefault},
    {"/inspireDetail", kDefault},
    {"/inspireFavorites", kDefault},
    {"/xingtuTask", kDefault},
    {"/xingtuTaskDetail", kDefault},
    {"/aiToolOldPhoto", kDefault},
    {"/aiToolHiresFix", kDefault},
    {"/aiToolErasure", kDefault},
    {"/aiToolRemoveBg", kDefault},
    {"/aiToolOutPaint", kDefault},
    {"/aiToolAdd", kDefault},
    {"/aiToolStyle1", kDefault},
    {"/aiToolStyle4", kDefault},
    {"/aiToolStyle5", kDefault},
    {"/aiToolDetail", kDefault},
    {"/aiToolList", kDefault},
    {"/setting", kDefault},
    {"/account_manage", kDefault},
    {"/dark_manage", kDefault},
    {"/watermark_manage", kDefault},
    {"/webview", kDefault},
};

// A function-local static, because setRoutePage is called from static initialisers in other
// places, which may run before a plain global here would be constructed.
QHash<QString, PageFactory>& featurePages() {
  static QHash<QString, PageFactory> pages;
  return pages;
}

// A registered feature page wins even over the shell's own four. With no registration "/nav" gives
// NavPage, while "/setting" falls through to the route-name page. The factory is returned as a
// copy, so a later insert into the map cannot invalidate it.
PageFactory factoryFor(const QString& name) {
  if (const auto it = featurePages().constFind(name); it != featurePages().cend()) return *it;
  if (name == QLatin1String("/splash")) return [](const RouteArgs& a) -> Page* { return new SplashPage(a); };
  if (name == QLatin1String("/nav")) return [](const RouteArgs& a) -> Page* { return new NavPage(a); };
  if (name == QLatin1String("/guide"))
    return [](const RouteArgs& a) -> Page* { return new GuidePage(a); };
  if (name == QLatin1String("/webview")) return [](const RouteArgs& a) -> Page* { return new WebViewPage(a); };
  return routeNamePageFactory(name);
}

// Scans the constexpr array, which needs no run-time construction and is therefore ready during
// static initialisation. The comparison is exact and case-sensitive.
bool isAppRouteName(const QString& name) {
  for (const Entry& e : kRoutes)
    if (name == QLatin1String(e.name)) return true;
  return false;
}

}  // namespace

void setRoutePage(const QString& name, std::function<Page*(const RouteArgs&)> factory) {
  // A name the table lacks would never open: a typo must not pass as a registered screen.
  if (!isAppRouteName(name)) {
    log("AppRoutes setRoutePage unknown route ", name);
    Q_ASSERT_X(false, "setRoutePage", "a route name missing from the route table");
    // The assertion does nothing in release builds, so this return is what keeps the unknown name
    // out of the map.
    return;
  }
  // Inserting under an existing name overwrites its factory, and the next opening of that route
  // uses the new one.
  featurePages().insert(name, std::move(factory));
}

const RouteTable& appRoutes() {
  // Built on the first call and kept for the rest of the run; callers share the same table by
  // reference.
  static const RouteTable table = [] {
    RouteTable t;
    for (const Entry& e : kRoutes) {
      const QString name = QString::fromLatin1(e.name);
      // Looked up at each build, so a page given after the first use still opens.
      t.add(name, [name](const RouteArgs& a) { return factoryFor(name)(a); },
            e.transition == kDefault ? defaultTransition : e.transition);
    }
    return t;
  }();
  return table;
}

const QStringList& appRouteNames() {
  static const QStringList names = [] {
    QStringList n;
    for (const Entry& e : kRoutes) n << QString::fromLatin1(e.name);
    return n;
  }();
  return names;
}
