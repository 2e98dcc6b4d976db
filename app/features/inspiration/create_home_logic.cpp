/*
 * Turns two server answers into what the create tab shows. fetchHome creates both fetches before
 * waiting for either, and calls update() once after both have ended, whether or not they
 * succeeded. Banners replace the old ones whole; the display groups go through applyDisplayed,
 * which drops unsupported kinds and packs the remaining cards into rows by weight. The combined
 * result travels back to onRefresh, which hands it to the refresh controller shared with the
 * page's list.
 */
#include "app/features/inspiration/create_home_logic.h"

#include <QtCore/QJsonArray>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/hex_color.h"
#include "app/core/log.h"
#include "app/features/inspiration/module_open.h"
#include "app/state/module_kind.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

// A row closes when its weights reach exactly this: two wide cards, one wide and two narrow, or
// four narrow.
constexpr int kRowWeight = 4;

}  // namespace

QList<QColor> parseBgColors(const QString& bgColor) {
  QList<QColor> colors;
  for (const QString& part : bgColor.split(QLatin1Char(','))) {
    if (!isHexColor(part)) continue;
    if (const std::optional<QColor> c = tryHexToColor(part)) colors.append(*c);
  }
  return colors;
}

int displayWeight(const QString& displayStyle) {
  if (displayStyle == QLatin1String(DisplayItem::kWide)) return 2;
  if (displayStyle == QLatin1String(DisplayItem::kNarrow)) return 1;
  return 0;
}

CreateHomeLogic::CreateHomeLogic() { state.refresher = std::make_shared<RefreshController>(); }

void CreateHomeLogic::onInit() {
  fetchHome();  // not waited for
  Logic::onInit();
}

Task<bool> CreateHomeLogic::fetchHome() {
  auto self = guard();
  Task<bool> fixed = fetchFixed();
  Task<bool> displayed = fetchDisplayed();
  const bool fixedRead = co_await fixed;
  const bool displayedRead = co_await displayed;
  update();
  co_return fixedRead && displayedRead;
}

Task<bool> CreateHomeLogic::fetchFixed() {
  auto self = guard();
  try {
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweet/fixed"));
    const QJsonValue list = r.data.toObject().value(QStringLiteral("banner"));
    if (r.success && list.isArray()) {
      QList<BannerItem> banners;
      for (const QJsonValue& v : list.toArray()) banners.append(BannerItem::fromJson(v.toObject()));
      state.banners = banners;
      co_return true;
    }
  } catch (const std::exception& e) {
    log("发现 _fetchData error ", e.what());
  }
  co_return false;
}

Task<bool> CreateHomeLogic::fetchDisplayed() {
  auto self = guard();
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweet/displayed"));
  co_return applyDisplayed(r);
}

bool CreateHomeLogic::applyDisplayed(const ApiResult& result) {
  log("首页 _fetchListData onready");
  if (!result.success) return false;
  // A refused answer has already returned, so the old entries survive it; an accepted answer
  // without a list leaves the page with no entries.
  state.displayEntries.clear();
  try {
    const QJsonValue display = result.data.toObject().value(QStringLiteral("display"));
    if (!display.isArray()) return false;
    const QList<ModuleKind> supported = allModuleKinds();
    for (const QJsonValue& g : display.toArray()) {
      const DisplayGroup group = DisplayGroup::fromJson(g.toObject());
      QList<QList<DisplayItem>> rows;
      QList<DisplayItem> row;
      int sum = 0;
      for (DisplayItem item : group.list) {
        // Skipped before weighing, so an unsupported card leaves no hole in its row.
        if (!supported.contains(dispatchKey(item.type, item.page))) continue;
        item.bgColors = parseBgColors(item.bg_color);
        const int weight = displayWeight(item.display_style);
        const int s = sum + weight;
        // Weights 2, 1, 2 run to 2, then 3, then 5: the third card does not fit, so the first two
        // become a short row and it opens the next with a sum of 2. A card of weight 0 joins the
        // open row without moving the sum.
        if (s == kRowWeight) {
          row.append(item);
          rows.append(row);
          row.clear();
          sum = 0;
        } else if (s < kRowWeight) {
          row.append(item);
          sum = s;
        } else {
          if (!row.isEmpty()) rows.append(row);
          row = {item};
          sum = weight;
        }
      }
      if (!row.isEmpty()) rows.append(row);
      // The heading goes in only when a row follows it, so a group with no supported card vanishes
      // entirely.
      if (group.klass && !rows.isEmpty()) state.displayEntries.append(*group.klass);
      for (const QList<DisplayItem>& r : rows) state.displayEntries.append(r);
    }
  } catch (const std::exception& e) {
    // What was appended before the error stays.
    log("首页 _fetchListData error ", e.what());
  }
  return true;
}

Task<> CreateHomeLogic::onRefresh() {
  auto self = guard();
  const bool read = co_await fetchHome();
  state.refresher->finishRefresh(read);
}
