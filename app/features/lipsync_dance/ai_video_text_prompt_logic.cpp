/*
 * Loads a tool's form, keeps one value per field and takes a submission through to its finished
 * answer. An answer from the form request goes through applyForm, which rebuilds the values and
 * raises formVersion so that the page remakes its controls. A submission asks for consent, takes a
 * copy of the values, waits briefly and then posts them; pieces come back through
 * scrollResultToEnd and the end through onAnswerComplete. The generating, streaming and
 * resultShown flags tell the page which part to show, so each path out of a run has to leave them
 * in step.
 */
#include "app/features/lipsync_dance/ai_video_text_prompt_logic.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <cmath>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/backend/writer_stream.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/shell/app_logic.h"
#include "app/widgets/forms/create_button.h"

namespace {

// Kinds are matched exactly, case included. An item of a kind in neither function gets no value,
// is not shown and is not sent.
bool promptIsTextKind(const QString& type) { return type == QLatin1String("input") || type == QLatin1String("text"); }
bool promptIsChoiceKind(const QString& type) { return type == QLatin1String("radio") || type == QLatin1String("select"); }

}  // namespace

QString promptToolTag(const QString& toolId) { return QStringLiteral("#super-video-text-p:") + toolId; }

AiVideoTextPromptLogic::AiVideoTextPromptLogic() {
  // Made here, not in onInit, so that a view can be built on the writer as soon as the controller
  // exists.
  state.writer = std::make_shared<WriterStream>();
  AppLogic::ensureRegistered();
}

void AiVideoTextPromptLogic::onInit() {
  startPage();
  Logic::onInit();
}

void AiVideoTextPromptLogic::onClose() {
  startPending_ = false;
  pendingStart_.release();
  // The stop report still goes out; nothing of the answer reaches the tab any more.
  state.writer->detach();
  if (state.cancelToken) state.cancelToken->cancel();
  // Emptied so that a late call does nothing; each use tests the callback first.
  closeSheet = {};
  scrollToEnd = {};
}

void AiVideoTextPromptLogic::startPage() {
  // Without a tool id there is nothing to ask for, so the sheet closes with an empty result.
  if (state.tool.tool_id.isEmpty()) {
    if (closeSheet) closeSheet(QVariant());
    return;
  }
  state.fields.clear();
  fetchToolInfo();
}

Task<> AiVideoTextPromptLogic::fetchToolInfo() {
  auto self = guard();
  const QString path = QStringLiteral("/toolCollection/info");
  const QJsonObject body{{QStringLiteral("tool_id"), state.tool.tool_id}};
  // Raised before the request so that retryForm turns away a second one; the old failure text goes
  // at the same time.
  state.formLoading = true;
  state.formFailure.clear();
  update();
  const ApiResult r = co_await DioApi::instance()->request(path, body);
  // The tab may have closed during the request; the answer is then dropped before any state is
  // touched.
  if (isClosed()) co_return;
  state.formLoading = false;
  applyForm(r);
}

void AiVideoTextPromptLogic::retryForm() {
  if (state.formLoading || state.tool.tool_id.isEmpty()) return;
  log("AiVideoTextPrompt logic fetchData again");
  fetchToolInfo();
}

void AiVideoTextPromptLogic::applyForm(const ApiResult& r) {
  state.fields.clear();
  state.formFailure.clear();
  // A refused answer has no form (its success flag is not read otherwise); the message the
  // service sent says why.
  const QString refused = r.success ? QString() : r.message.trimmed();
  // Turns true once `list` is an array, even an empty one. Such a form shows no failure, but with
  // no values the submit button stays off.
  bool read = false;
  try {
    const QJsonObject data = r.data.toObject();
    if (data.contains(QStringLiteral("list"))) {
      const QJsonValue list = data.value(QStringLiteral("list"));
      // Thrown to the outer catch, so `read` stays false and the form counts as failed.
      if (!list.isArray()) throw JsonTypeError(QStringLiteral("list"), "list", list);
      QList<ToolFormItem> items;
      for (const QJsonValue& v : list.toArray()) {
        // Each item has its own try: with three items of which one is unreadable, the other two
        // still make the form.
        try {
          if (!v.isObject()) throw JsonTypeError(QStringLiteral("list item"), "map", v);
          ToolFormItem item = ToolFormItem::fromJson(v.toObject());
          log("AiVideoTextPrompt logic fetchData ", item.item_id);
          items.append(item);
        } catch (const std::exception& e) {
          log("AiVideoTextPrompt logic fetchData error ", e.what());
        }
      }
      state.form = items;
      read = true;
    } else {
      log("AiVideoTextPrompt logic fetchData error no list: ", r.message);
    }
  } catch (const std::exception& e) {
    log("AiVideoTextPrompt logic fetchData error ", e.what());
  }
  if (!read) {
    state.form.clear();
    state.formFailure = refused.isEmpty() ? tr_("global_server_error") : refused;
  }
  // Raised on failure too, so that the page takes down the controls of an earlier form. The values
  // come next because the submit check reads them, and update() comes last.
  ++state.formVersion;
  ensureFields();
  checkSubmitEnabled();
  update();
}

void AiVideoTextPromptLogic::ensureFields() {
  for (const ToolFormItem& item : state.form) {
    const bool text = promptIsTextKind(item.type);
    if (!text && !promptIsChoiceKind(item.type)) continue;
    // An item that already has a value keeps it, so calling this again loses nothing the user
    // entered. Items with the same id share one value.
    if (field(item.item_id)) continue;
    WriterFieldValue f{item.item_id, text};
    // Only choices start at their default; for text fields the page offers it behind a button as
    // an example.
    if (!text) f.value->set(item.default_value);
    state.fields.append(f);
  }
}

// The pointer leads into state.fields and is good only until that list grows or is cleared, so it
// must not be kept.
WriterFieldValue* AiVideoTextPromptLogic::field(const QString& itemId) {
  for (WriterFieldValue& f : state.fields)
    if (f.item_id == itemId) return &f;
  return nullptr;
}

// All or nothing: with three fields and one of them empty the result is an empty array, the same
// as for a form without fields. A value of spaces counts as filled.
QJsonArray AiVideoTextPromptLogic::formValues() const {
  QJsonArray list;
  bool complete = true;
  for (const WriterFieldValue& f : state.fields) {
    const QString value = f.value->get();
    log(f.isText ? "AiVideoTextPrompt logic post input " : "AiVideoTextPrompt logic post radio ", f.item_id, " ", value);
    if (value.isEmpty()) complete = false;
    list.append(QJsonObject{{QStringLiteral("item_id"), f.item_id}, {QStringLiteral("value"), value}});
  }
  return complete ? list : QJsonArray();
}

bool AiVideoTextPromptLogic::checkSubmitEnabled() {
  const bool on = !formValues().isEmpty();
  state.submitEnabled.set(on);
  return on;
}

// The field values are left alone, so the form comes back as it was filled in.
void AiVideoTextPromptLogic::resetResult() {
  state.generating.set(false);
  state.streaming.set(false);
  state.resultShown.set(false);
  state.answer = ToolMessage();
  update();
}

Task<> AiVideoTextPromptLogic::submit() {
  auto self = guard();
  // A second tap while the consent question is open gets no hold and ends here.
  ActionGuard::Hold hold = submitting_.tryStart();
  if (!hold) co_return;
  auto app = AppLogic::ensureRegistered();
  const bool agreed = co_await ensureAiPrivacyConsent(app->state.isAudit);
  // From here the generating flag keeps a second run out.
  hold.release();
  if (!agreed || isClosed()) co_return;
  if (state.generating.get()) co_return;
  try {
    if (scrollToEnd) scrollToEnd();
  } catch (const std::exception& e) {
    log("AiVideoTextPrompt logic submit scroll error ", e.what());
  }
  // Read after the consent question and copied into the timer below, so edits made during the wait
  // do not change what is sent.
  const QJsonArray values = formValues();
  // A form with a value missing is never sent (the button is off then too).
  if (values.isEmpty()) co_return;
  // Stops the stream of an earlier run, so that two answers are never written at once.
  if (state.cancelToken) state.cancelToken->cancel();
  state.cancelToken.reset();
  state.streaming.set(false);  // the stop button waits for the first text
  state.generating.set(true);
  state.resultShown.set(true);
  update();
  std::weak_ptr<AiVideoTextPromptLogic> weak = std::static_pointer_cast<AiVideoTextPromptLogic>(shared_from_this());
  // Releasing first drops a timer left from an earlier submission.
  pendingStart_.release();
  startPending_ = true;
  appClock().after(kStartDelayMs, pendingStart_, [weak, values] {
    auto l = weak.lock();
    if (!l || l->isClosed()) return;
    // Cleared before the request starts; from here cancelPendingStart does nothing and stopping
    // goes through the cancel token.
    l->startPending_ = false;
    l->startGeneration(values);
  });
}

void AiVideoTextPromptLogic::cancelPendingStart() {
  if (!startPending_) return;
  log("AiVideoTextPrompt logic submit cancelled");
  startPending_ = false;
  pendingStart_.release();
  resetResult();
}

void AiVideoTextPromptLogic::startGeneration(const QJsonArray& values) {
  log("AiVideoTextPrompt logic submit 1 ");
  std::weak_ptr<AiVideoTextPromptLogic> weak = std::static_pointer_cast<AiVideoTextPromptLogic>(shared_from_this());
  // The values travel as compact JSON text, such as [{"item_id":"a","value":"x"}]. The third
  // argument is inverted: 0 with the watermark on, 1 with it off.
  state.cancelToken = state.writer->postData(
      state.tool.tool_id, QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)),
      state.watermark ? 0 : 1,
      [weak](const QString& piece) {
        if (auto l = weak.lock()) l->scrollResultToEnd(piece);
      },
      [weak](const ToolMessage& m) {
        if (auto l = weak.lock()) l->onAnswerComplete(m);
      });
}

// The piece itself is not used here, as the answer view is built on the writer. The first piece
// turns streaming on, which brings up the stop button.
void AiVideoTextPromptLogic::scrollResultToEnd(const QString&) {
  try {
    if (!state.streaming.get()) state.streaming.set(true);
    if (!state.cancelToken || state.cancelToken->isCancelled()) return;
    if (scrollToEnd) scrollToEnd();
  } catch (const std::exception& e) {
    log("AiVideoTextPrompt logic genrate error ", e.what());
  }
}

void AiVideoTextPromptLogic::onAnswerComplete(const ToolMessage& message) {
  log("AiVideoTextPrompt logic genrateComplate ", json::compactText(message.toMap()));
  state.generating.set(false);
  state.streaming.set(false);
  state.answer = message;
  // Nothing written: the form comes back with its values.
  if (message.msg.isEmpty()) state.resultShown.set(false);
  // The page does not observe `answer` as it does the flags, so it learns of the new text through
  // this call.
  update();
}

// generating is left as it is; it falls in onAnswerComplete, and until then the page shows no
// button.
void AiVideoTextPromptLogic::stopAnswer() {
  state.streaming.set(false);
  if (state.cancelToken) state.cancelToken->cancel();
}

void AiVideoTextPromptLogic::useAnswer() {
  if (closeSheet) closeSheet(QVariantMap{{QStringLiteral("ai_prompt"), state.answer.msg}});
}

// With units equal to pixels, a narrow window of 750 gives (750 - 80 - 30) / 4 = 160 a chip, and a
// wide one of 1500 with side widths of 300 gives (1500 - 300 - 80 - 100) / 6 = 170. Rounding down
// keeps a full row within the form, and the floor of 1 covers windows smaller than their insets.
PromptChipLayout AiVideoTextPromptLogic::chipLayout(double windowWidth, bool wideLayout,
                                                    std::optional<double> sideWidths) {
  const double inset = 2 * su(kSideInset);
  if (wideLayout && sideWidths) {
    const int w = int(std::floor((windowWidth - *sideWidths - inset - 5 * su(20)) / 6));
    return {std::max(1, w), suRounded(20)};
  }
  const int narrow = std::max(1, int(std::floor((windowWidth - inset - 3 * su(10)) / 4)));
  if (wideLayout) {
    log("_buildRadio error main frame not registered");
    return {narrow, suRounded(20)};
  }
  return {narrow, suRounded(10)};
}
