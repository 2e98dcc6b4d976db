#pragma once
// The start-up of every video generator page, one routine over the table of its members: a
// route page takes its module and renew data from the route, a tab page from its container,
// a container keeps the route's module and raw renew map and picks its start tab. Each logs
// "<prefix> initState " with the renew data (or null) and, unless it is a container, starts
// its controller's first load without waiting for it.
//
//   const GeneratorPageRow& row = *generatorPageRow("AiVideoImageAiDaihuo");
//   startGeneratorPage(*logic_, row, generatorRouteInputs(routeArgs(), row));

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/route_args.h"
#include "app/core/task.h"
#include "app/state/works_records.h"

class SoraGeneratorLogic;
struct PageController;

enum class GeneratorPageKind { route, tab, container };

struct GeneratorPageRow {
  QString page;         // the log prefix: "AiVideoImageAiDaihuo"
  QString route;        // "" for a tab
  GeneratorPageKind kind = GeneratorPageKind::route;
  QString initLog;      // "AiVideoImageAiDaihuo initState "
  QString moduleType;   // a tab's own type; "" for route pages
  QString secondTabType;  // a container's: the module type that starts it on tab 1
  bool pictureCount = false;  // the one/two-picture switch
  bool promptVisibility = false;  // keyboard hook and prompt measurement
};

const QList<GeneratorPageRow>& generatorPageRows();
// The row of a page's log prefix, or nullptr.
const GeneratorPageRow* generatorPageRow(const QString& page);

// What a page starts with.
struct GeneratorInputs {
  std::optional<ModuleInfo> module;
  std::optional<QJsonObject> renew;
};
// A route's `module_info` and `renew_data` (a map: QJsonObject, QVariantMap or a JSON object
// value). A renew_data of another kind, or a module of the wrong type, is logged and left out.
GeneratorInputs generatorRouteInputs(const RouteArgs& args, const GeneratorPageRow& row);
// A tab's inputs from its container: the container's module copied with the tab's type (a
// bare module of that type without one); the renew map only for the tab shown first.
GeneratorInputs generatorTabInputs(const std::optional<ModuleInfo>& containerModule,
                                   const std::optional<QJsonObject>& containerRenew, int tab, int startTab,
                                   const GeneratorPageRow& tabRow);

// The template pages' routine: the inputs into the controller's state (renew data read as the
// family's post data; a map that cannot be read is logged and dropped), the log line, then
// the first load, not awaited: its task is returned for pages that act once it is done.
Task<> startGeneratorPage(SoraGeneratorLogic& logic, const GeneratorPageRow& row, const GeneratorInputs& inputs);

// A container's start: tab 1 when the module's type is the row's second-tab type, else 0, and
// a page controller that opens on that tab.
struct GeneratorContainerStart {
  int startTab = 0;
  std::shared_ptr<PageController> pages;
};
GeneratorContainerStart startGeneratorContainer(const GeneratorPageRow& row, const GeneratorInputs& inputs);

// The picture-count step on a renew record's `image_num`: "" becomes "1"; "2" starts the
// one/two-picture switch on page 1, anything else ("1,2" too) on page 0.
int pictureCountStart(QString& imageNum);

// The renew data as the log shows it: compact JSON, or null.
QString renewLogText(const std::optional<QJsonObject>& renew);
