/*
 * Turns route arguments or a container's data into the inputs a generator page starts from, then
 * puts them into the controller's state and begins its load. A page looks up its row by name,
 * gathers inputs with generatorRouteInputs or generatorTabInputs, and passes both to a start
 * routine. A container picks its start tab first, because that number decides which tab receives
 * the renew map. Input that cannot be read is logged and dropped, so the page still starts without
 * it.
 */
#include "app/features/generators/pages/generator_start.h"

#include <QtCore/QJsonValue>
#include <exception>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/features/generators/controllers/sora_generator_logic.h"
#include "app/state/shell_state.h"
#include "app/state/sora_generator_state.h"

namespace {

GeneratorPageRow startRow(QString page, QString route, GeneratorPageKind kind, QString type = {},
                          QString second = {}, bool pictures = false, bool keyboard = false,
                          QString initLog = {}) {
  GeneratorPageRow r;
  // Reads page before the next line moves it away; "AiVideoFromImage" gives "AiVideoFromImage
  // initState ".
  r.initLog = initLog.isEmpty() ? page + QStringLiteral(" initState ") : initLog;
  r.page = std::move(page);
  r.route = std::move(route);
  r.kind = kind;
  r.moduleType = std::move(type);
  r.secondTabType = std::move(second);
  r.pictureCount = pictures;
  r.promptVisibility = keyboard;
  return r;
}

}  // namespace

const QList<GeneratorPageRow>& generatorPageRows() {
  using K = GeneratorPageKind;
  // Built once on the first call and constant afterwards, so pointers and references to its rows
  // stay valid until static destruction.
  static const QList<GeneratorPageRow> rows{
      startRow("AiVideoDuanju", "/aiVideoDuanju", K::container, {}, "sora_dongmanduanju", false, false,
               QStringLiteral("Ai短剧 initState ")),
      startRow("AiVideoDuanjuLive", {}, K::tab, "sora_zhenrenduanju", {}, false, true),
      startRow("AiVideoDuanjuAnime", {}, K::tab, "sora_dongmanduanju", {}, false, true),
      startRow("AiVideoImageAiDaihuo", "/aiVideoImageAiDaihuo", K::route),
      startRow("AiVideoImageAiMendian", "/aiVideoImageAiMendian", K::route),
      startRow("AiVideoImageAiEffect", "/aiVideoImageAiEffect", K::route, {}, {}, true),
      startRow("AiVideoImageAiVideo", "/aiVideoImageAiVideo", K::container, {}, "sora_image2frame"),
      startRow("AiVideoFromImage", {}, K::tab, "sora", {}, true, true),
      startRow("AiVideoFromFrames", {}, K::tab, "sora_image2frame", {}, false, true),
      startRow("AiVideoTextAiVideo", "/aiVideoTextAiVideo", K::route),
  };
  return rows;
}

const GeneratorPageRow* generatorPageRow(const QString& page) {
  for (const GeneratorPageRow& r : generatorPageRows())
    if (r.page == page) return &r;
  return nullptr;
}

GeneratorInputs generatorRouteInputs(const RouteArgs& args, const GeneratorPageRow& row) {
  GeneratorInputs in;
  // A module that throws leaves in.module empty, and the renew data below is still read.
  try {
    in.module = ::routeArg<ModuleInfo>(args, QStringLiteral("module_info"));
  } catch (const std::exception& e) {
    log(row.page + QStringLiteral(" module_info error "), QString::fromUtf8(e.what()));
  }
  const QVariant v = args.value(QStringLiteral("renew_data"));
  if (!v.isValid() || v.isNull()) return in;
  // Types are compared exactly, without conversion, so a string holding JSON text ends in the
  // logging branch.
  if (v.metaType() == QMetaType::fromType<QJsonObject>()) {
    in.renew = v.toJsonObject();
  } else if (v.metaType() == QMetaType::fromType<QVariantMap>()) {
    in.renew = QJsonObject::fromVariantMap(v.toMap());
  } else if (v.metaType() == QMetaType::fromType<QJsonValue>() && v.toJsonValue().isObject()) {
    in.renew = v.toJsonValue().toObject();
  } else {
    log(row.page + QStringLiteral(" renew_data is no map: "), QString::fromLatin1(v.metaType().name()));
  }
  return in;
}

GeneratorInputs generatorTabInputs(const std::optional<ModuleInfo>& containerModule,
                                   const std::optional<QJsonObject>& containerRenew, int tab, int startTab,
                                   const GeneratorPageRow& tabRow) {
  GeneratorInputs in;
  ModuleInfo m = containerModule ? containerModule->copy() : ModuleInfo::fromJson({});
  m.type = tabRow.moduleType;
  in.module = m;
  // With startTab 1, tab 1 gets the renew map and tab 0 starts without renew data.
  if (tab == startTab) in.renew = containerRenew;
  return in;
}

Task<> startGeneratorPage(SoraGeneratorLogic& logic, const GeneratorPageRow& row, const GeneratorInputs& inputs) {
  SoraGeneratorState& s = logic.form();
  s.moduleInfo = inputs.module;
  if (inputs.renew) {
    try {
      // The assignment happens only after parsing succeeds, so a throw leaves renewData as it was.
      s.renewData = std::make_shared<SoraCommonPostData>(SoraCommonPostData::fromJson(*inputs.renew));
    } catch (const std::exception& e) {
      log(row.page + QStringLiteral(" renewData error "), QString::fromUtf8(e.what()));
    }
  }
  // Logs the record as parsed, while a container logs the raw map.
  log(row.initLog, s.renewData ? json::compactText(s.renewData->toJson()) : QStringLiteral("null"));
  return logic.loadPageData();
}

GeneratorContainerStart startGeneratorContainer(const GeneratorPageRow& row, const GeneratorInputs& inputs) {
  GeneratorContainerStart start;
  // The empty check keeps a module with an empty type from matching a row that has no second tab.
  // For the AiVideoImageAiVideo row, "sora_image2frame" gives tab 1 and "sora" gives tab 0.
  if (inputs.module && !row.secondTabType.isEmpty() && inputs.module->type == row.secondTabType)
    start.startTab = 1;
  start.pages = std::make_shared<PageController>(start.startTab);
  log(row.initLog, renewLogText(inputs.renew));
  return start;
}

int pictureCountStart(QString& imageNum) {
  // The default is written through the reference, so the caller's string changes too, and the
  // comparison below then returns page 0.
  if (imageNum.isEmpty()) imageNum = QStringLiteral("1");
  return imageNum == QLatin1String("2") ? 1 : 0;
}

QString renewLogText(const std::optional<QJsonObject>& renew) {
  return renew ? json::compactText(*renew) : QStringLiteral("null");
}
