#pragma once
// Controller of "/toolEntry": the tool's form ("/toolCollection/info"), filled from a stored
// answer of the same tool when one is given, its values by field, and the submit that opens
// "/toolGenerate". Submit is computed once the form and its values are in, so an empty form
// is never sent.

#include <QtCore/QJsonArray>
#include <QtCore/QString>

#include "app/backend/api_result.h"
#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/writer_state.h"

class AiWriterEntryLogic : public Logic {
 public:
  static constexpr double kSideInset = 40;  // design units, each side of the form
  static constexpr double kChipGap = 10;
  // Fields of one form kept (shown, filled and sent); a tool's form has a handful.
  static constexpr int kMaxFormItems = 100;

  AiWriterEntryState state;

  AiWriterEntryLogic();
  void onInit() override;

  Task<> fetchData();
  void applyForm(const ApiResult& reply);
  // The value of the field `itemId`, made on first use.
  WriterFieldValue& field(const QString& itemId, bool isText);
  // {item_id, value} per field in order; empty when any value is empty.
  QJsonArray collectFormValues() const;
  void checkSubmitEnabled();
  // Clearing a field also empties its default so that a rebuild does not fill it again.
  void clearField(const QString& itemId);
  // Opens "/toolGenerate" once; a press meanwhile (a double click, the consent question open,
  // the answer page showing) does nothing.
  Task<> submit();
  bool isSubmitting() const { return submitting_.isRunning(); }
  QString shownTitle() const;

  // Chip width in pixels for a window `windowWidth` wide; `sideWidths` the frame's side bar
  // and divider.
  static int chipWidth(double windowWidth, bool wideLayout, double sideWidths);

 private:
  ActionGuard submitting_;
};
