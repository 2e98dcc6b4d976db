#pragma once
// Controller of "/toolGenerate": runs a new tool answer through its WriterStream, or shows a
// stored one ("/toolCollection/historyInfo"), and the page's actions (stop, copy, generate
// again, make a video). Registered under the page's tag (generateTagFor).

#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/writer_state.h"

// "#super-writer-g-l:" + (log id or "0") + "-t:" + (page_info's tool id or "0").
QString generateTagFor(const std::optional<QString>& logId, const std::optional<ToolHistoryItem>& pageInfo);

class ToolsGenerateLogic : public Logic {
 public:
  ToolsGenerateState state;
  // Keeps the newest text in view while it streams (the page's scroll area).
  std::function<void()> scrollToEnd;

  ToolsGenerateLogic();
  void onReady() override;
  void onClose() override;

  void generate();
  void onGenerateText(const QString& piece);
  void genrateComplate(const ToolMessage& message);
  Task<> fetchHistoryData();
  void showHistoryAnswer();
  void stopGeneration();

  // The finished answer as plain text (tables flattened, HTML gone) on the clipboard.
  void copyAnswer();
  void generateAgain();
  void makeVideo();

 private:
  Task<> loadStored();
};
