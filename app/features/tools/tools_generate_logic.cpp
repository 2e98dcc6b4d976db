/*
 * Carries one tool answer from request to finished message. Once ready, the logic either posts the
 * form through the WriterStream or, when a log id is set, loads the stored record and writes it
 * into the same stream object, so a successful answer of either kind ends up in state.message for
 * the copy and video actions. The loading flag covers the wait for the whole answer, generating
 * the time from its first piece on. The state must be filled in before onReady() runs, since that
 * starts the work at once.
 */
#include "app/features/tools/tools_generate_logic.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/backend/writer_stream.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/markdown/markup_cleaner.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/shell/app_logic.h"
#include "app/state/tool_info.h"

// A missing part becomes "0": log id 57 without page info gives "#super-writer-g-l:57-t:0".
QString generateTagFor(const std::optional<QString>& logId, const std::optional<ToolHistoryItem>& pageInfo) {
  return QStringLiteral("#super-writer-g-l:") + (logId ? *logId : QStringLiteral("0")) + QStringLiteral("-t:") +
         (pageInfo ? pageInfo->tool_id : QStringLiteral("0"));
}

ToolsGenerateLogic::ToolsGenerateLogic() {
  state.writer = std::make_shared<WriterStream>();
  auto app = AppLogic::ensureRegistered();
  // The writer holds the callback, so a weak pointer keeps it from extending the life of the app
  // logic; once that is gone nothing is counted.
  std::weak_ptr<AppLogic> weakApp = app;
  state.writer->countForRating = [weakApp] {
    if (auto a = weakApp.lock()) a->countChatForRating();
  };
}

void ToolsGenerateLogic::onReady() { generate(); }

// The streaming test has to come first, because stopGeneration() cancels the token it looks at. A
// stored answer has no token and a page left by its back button has a cancelled one, so neither
// shows the toast.
void ToolsGenerateLogic::onClose() {
  // The back button and generate-again stop the answer themselves; a page closed from
  // elsewhere (the side bar) tells the user why the answer is not there to come back to.
  const bool streaming = state.cancelToken && !state.cancelToken->isCancelled() && state.loading.get();
  // The stop report still goes out; nothing else of the answer runs once the page is gone.
  state.writer->detach();
  stopGeneration();
  if (streaming) showToast(tr_("tool_generate_toast_left"));
}

// A log id takes precedence over page info. With neither there is nothing to ask for, and the page
// goes back at once.
void ToolsGenerateLogic::generate() {
  if (state.log_id) {
    loadStored();
    return;
  }
  log("ToolsGenerate logic generate ",
      state.page_info ? json::compactText(state.page_info->toJson()) : QStringLiteral("null"));
  if (!state.page_info) {
    router().back();
    return;
  }
  log("ToolsGenerate logic generate 2 ");
  state.loading.set(true);
  // Both callbacks hold the logic weakly, so a piece or a final message that arrives after it is
  // gone is dropped.
  std::weak_ptr<ToolsGenerateLogic> weak = std::static_pointer_cast<ToolsGenerateLogic>(shared_from_this());
  state.cancelToken = state.writer->postData(
      state.page_info->tool_id, state.form.value_or(QString()), state.image_original,
      [weak](const QString& piece) {
        if (auto self = weak.lock()) self->onGenerateText(piece);
      },
      [weak](const ToolMessage& m) {
        if (auto self = weak.lock()) self->genrateComplate(m);
      });
}

Task<> ToolsGenerateLogic::loadStored() {
  auto self = guard();
  log("ToolsGenerate logic history ", *state.log_id);
  state.loading.set(true);
  state.generating.set(false);
  // A failed fetch is caught and logged inside, so the next step runs either way and ends the
  // loading state.
  co_await fetchHistoryData();
  showHistoryAnswer();
}

// The piece itself is not used: the first one turns generating on, which brings up the stop
// button, and later ones only scroll. After a cancel the view stays where the user left it.
void ToolsGenerateLogic::onGenerateText(const QString&) {
  if (!state.generating.get()) state.generating.set(true);
  if (state.cancelToken && !state.cancelToken->isCancelled() && scrollToEnd) {
    try {
      scrollToEnd();
    } catch (const std::exception& e) {
      log("ToolsGenerate logic genrate error ", e.what());
    }
  }
}

void ToolsGenerateLogic::genrateComplate(const ToolMessage& message) {
  log("ToolsGenerate logic genrateComplate ", json::compactText(message.toMap()));
  state.message = message;
  state.loading.set(false);
  state.generating.set(false);
  update();
  // Nothing was written: back to the form, its values kept.
  if (message.msg.isEmpty()) router().back();
}

Task<> ToolsGenerateLogic::fetchHistoryData() {
  auto self = guard();
  try {
    const QString path = QStringLiteral("/toolCollection/historyInfo");
    const QJsonObject body{{QStringLiteral("log_id"), *state.log_id}};
    const ApiResult r = co_await DioApi::instance()->request(path, body);
    // A refusal is thrown so that it ends in the same handler as a malformed record. An object
    // absent from a good answer leaves the matching state as it was.
    if (!r.success || !r.data.isObject()) throw std::runtime_error(r.message.toStdString());
    const QJsonObject data = r.data.toObject();
    if (data.value(QStringLiteral("info")).isObject())
      state.page_info = ToolHistoryItem::fromJson(data.value(QStringLiteral("info")).toObject());
    if (data.value(QStringLiteral("tweet_module")).isObject())
      state.module_info = ModuleInfo::fromJson(data.value(QStringLiteral("tweet_module")).toObject());
    update();
  } catch (const std::exception& e) {
    log("ToolsGenerate logic _fetchHistoryData error ", e.what());
  }
}

void ToolsGenerateLogic::showHistoryAnswer() {
  state.loading.set(false);
  if (!state.page_info) {
    update();
    return;
  }
  // The writer is given the values of a finished stream, so the answer view needs no separate path
  // for stored text. Its fields are set before the notification that makes listeners read them.
  WriterStream& w = *state.writer;
  w.message.app_id = ToolMessage::appIdOf(state.page_info->tool_id);
  w.message.msg = state.page_info->answer;
  w.answer.set(state.page_info->answer);
  w.waiting.set(false);
  w.changed.notify();
  state.message = w.message;
  update();
}

void ToolsGenerateLogic::stopGeneration() {
  state.generating.set(false);
  // There is no token for a stored answer, nor before generate() has posted.
  if (state.cancelToken) state.cancelToken->cancel();
}

void ToolsGenerateLogic::copyAnswer() {
  // Works on the completed message, not on the running stream; tables are flattened before the
  // remaining HTML is stripped.
  const QString text = MarkupCleaner(MarkupCleaner(state.message.msg).flattenTables()).stripHtml();
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  showToast(tr_("global_action_success_copy"));
}

void ToolsGenerateLogic::generateAgain() {
  // A new answer was opened from its form, so going back is enough. A stored one has no form
  // beneath it, so the form page is opened with a tool rebuilt from the record, and the record
  // goes along when there is one.
  if (!state.log_id) {
    stopGeneration();
    router().back();
    return;
  }
  ToolInfo tool;
  tool.index = QStringLiteral("0");
  if (state.page_info) {
    tool.tool_id = state.page_info->tool_id;
    tool.title = state.page_info->title;
  }
  RouteArgs args{{QStringLiteral("tool_info"), QVariant::fromValue(tool)}};
  if (state.page_info) args.insert(QStringLiteral("page_info"), QVariant::fromValue(*state.page_info));
  router().toNamed(QStringLiteral("/toolEntry"), args);
}

void ToolsGenerateLogic::makeVideo() {
  if (!state.module_info) return;
  router().toNamed(QStringLiteral("/aiVideoTextCreate"),
                   RouteArgs{{QStringLiteral("module_info"), QVariant::fromValue(*state.module_info)},
                             {QStringLiteral("new_prompt"), state.message.msg}});
}
