#pragma once
// State records of the prompt tools in a creation page's AI-writing sheet: one writing tool's
// tab (its form, the values entered, the streamed answer) and the switch page over the tabs.

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/cancel_token.h"
#include "app/core/category_tabs.h"
#include "app/core/obs.h"
#include "app/state/paint_detail_state.h"
#include "app/state/tool_info.h"
#include "app/state/tool_records.h"
#include "app/state/works_records.h"
#include "app/state/writer_state.h"

class WriterStream;

struct AiVideoTextPromptState {
  ToolInfo tool;  // only `tool_id` is used
  QList<ToolFormItem> form;
  // One value per shown field, in form order, by `item_id` (text fields and option fields);
  // values survive rebuilds and regenerate.
  QList<WriterFieldValue> fields;
  Obs<bool> submitEnabled{false};
  bool watermark = readPaintSaveWatermark();  // read once, when the state is made
  std::shared_ptr<WriterStream> writer;        // the answer view reads it
  Obs<bool> generating{false};
  Obs<bool> resultShown{false};
  ToolMessage answer;  // the last complete answer; fresh: none yet
  Obs<bool> streaming{true};
  std::optional<CancelToken> cancelToken;
  int formVersion = 0;  // counts the form answers taken, so the page knows when to rebuild
  bool formLoading = false;
  // Why the last form request gave no form (the service's message, else a generic one); empty
  // while the form is in or on its way. The tab then offers to ask again.
  QString formFailure;
};

struct AVPSwitchState {
  Obs<int> page{0};  // the pager's page
  std::shared_ptr<TabController> tabController;
  QList<CategoryItem> tabs;
  Obs<CategoryItem> selectedTab{CategoryItem{QStringLiteral("1"), QString(), 0}};
  QList<ModuleInfo> sourceList;
  QList<ModuleInfo> tools;  // the kept tools, in tab order
};
