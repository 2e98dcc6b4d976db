#pragma once
// State of the tools tab (the writing tools by category) and of the tool search: the
// categories as tabs with each category's tools and pull-to-refresh controller; the search's
// recent and hot words, its keyword and its pages of results.

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

#include "app/core/category_tabs.h"
#include "app/core/obs.h"
#include "app/state/tool_info.h"

class RefreshController;

struct ToolsListState {
  explicit ToolsListState(CategoryTabsHooks hooks) : tabs(std::move(hooks)) {}

  // The categories, the selected one, each category's tools; its flags say whether the tools
  // tab showed last and whether a re-selection refresh runs.
  CategoryTabs<ToolInfo> tabs;
  QHash<QString, std::shared_ptr<RefreshController>> refreshers;
};

// One hot search word; the page shows only `word`.
struct HotSearchWord {
  QString word;
  QString background_color;

  // A value that is not text raises JsonTypeError.
  static HotSearchWord fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const HotSearchWord&) const = default;
};

struct AiWriterSearchState {
  int page = 1;  // the result page last read
  QList<HotSearchWord> hotWords;
  QStringList searchWords;  // newest first, at most six
  Obs<QString> keyword;     // the search field's text
  Obs<bool> resultsShown{false};
  std::shared_ptr<RefreshController> refresher;  // the results' pull-up footer (the logic makes it)
  QList<ToolInfo> results;
};
