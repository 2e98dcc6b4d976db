#pragma once
// State records of the writer's screens: the generation page, the tool form and the history.

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/cancel_token.h"
#include "app/core/obs.h"
#include "app/state/tool_info.h"
#include "app/state/tool_records.h"
#include "app/state/works_records.h"

class RefreshController;
class WriterStream;

struct ToolsGenerateState {
  std::shared_ptr<WriterStream> writer;
  std::optional<QString> log_id;
  std::optional<ModuleInfo> module_info;
  std::optional<ToolHistoryItem> page_info;
  std::optional<QString> form;
  int image_original = 0;
  Obs<bool> loading{true};
  Obs<bool> generating{true};
  ToolMessage message;
  std::optional<CancelToken> cancelToken;
};


// One field's value on the tool form ("input"/"text" fields keep their text, "radio"/"select"
// their chosen value); kept by `item_id` so values survive rebuilds.
struct WriterFieldValue {
  QString item_id;
  bool isText = false;
  std::shared_ptr<Obs<QString>> value = std::make_shared<Obs<QString>>();
};

struct AiWriterEntryState {
  std::optional<ModuleInfo> module_info;
  std::optional<ToolInfo> tool_info;
  std::optional<ToolHistoryItem> page_info;
  QList<ToolFormItem> formItems;
  QList<WriterFieldValue> fields;  // in the order they were first built
  QString title;
  Obs<bool> submitEnabled{true};
  bool watermark = true;  // PAINT_SAVE_WATERMARK, read when the state is made
  bool formLoaded = false;
};

struct ToolsHistoryState {
  std::shared_ptr<RefreshController> refresher;
  bool notYetAnswered = true;
  int page = 1;
  QList<ToolHistoryItem> records;
};
