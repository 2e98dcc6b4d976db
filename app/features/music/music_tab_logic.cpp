/*
 * Runs the work that the music forms have in common, against a form state that the subclass
 * supplies through tab(). Title edits are copied into the parameters and re-checked for
 * submission. Cost and random examples are fetched by coroutines that write into the same state.
 * Submitting sends the parameters as JSON and then either leaves the creation routes or shows the
 * refusal.
 */
#include "app/features/music/music_tab_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"
#include "app/widgets/dialogs/warning_dialog.h"

// With the separator "," the text "a,,b" gives "a", an empty piece and "b". An empty text gives
// one empty piece, not an empty list.
QStringList splitMusicStyles(const QString& text, const QString& separators) {
  return text.split(QRegularExpression(separators), Qt::KeepEmptyParts);
}

MusicTabLogic::MusicTabLogic(QString logPrefix, QString ownType, std::shared_ptr<AppLogic> app)
    : prefix_(std::move(logPrefix)),
      ownType_(std::move(ownType)),
      app_(app ? std::move(app) : AppLogic::ensureRegistered()),
      // Both tabs log their cost under the lyrics controller's name.
      credits_(QStringLiteral("AiMusicCreateLyrics")) {
  // The parameter may have been moved from by now, so the member is used here.
  std::weak_ptr<AppLogic> appRef = app_;
  credits_.onBalance([appRef](const QString& balance) {
    if (auto a = appRef.lock()) a->updateAccountInfo(balance);
  });
}

MusicTabLogic::~MusicTabLogic() = default;

void MusicTabLogic::setTitleText(const QString& text) {
  // forceSet() comes first, so onTitleChanged() finds the field's value equal to the text and does
  // not set it again; the count and the submit check still follow.
  tab().titleText.forceSet(text);
  onTitleChanged(text);
}

void MusicTabLogic::onTitleChanged(const QString& text) {
  MusicTabState& s = tab();
  s.params.title = text;
  if (s.titleText.get() != text) s.titleText.set(text);
  s.titleCount.set(int(text.size()));
  checkSubmit();
}

Task<> MusicTabLogic::fetchCost() {
  auto self = guard();
  std::optional<QString> type;
  if (tab().moduleInfo) type = tab().moduleInfo->type;
  const bool kept = co_await credits_.check(QStringLiteral("music_credits"), type);
  // A result that was not kept, or one that arrives after closing, leaves the previous cost in
  // place.
  if (!kept || isClosed()) co_return;
  tab().credits = credits_.current().config;
  tab().creditsKnown = credits_.current().known;
  update();
}

MusicCreateParams MusicTabLogic::exampleOf(const MusicWorksInfo& work) const {
  // The conversion goes through JSON, so a field carries over just when both records use the same
  // key for it.
  return MusicCreateParams::fromJson(work.toJson());
}

Task<> MusicTabLogic::randomExample() {
  auto self = guard();
  co_await fetchRandomExamples();
  const QList<MusicWorksInfo>& examples = tab().randomExamples;
  // The fetch can fail and leave the list empty, and bounded() needs a positive limit. With five
  // examples it yields 0 to 4.
  if (examples.isEmpty() || isClosed()) co_return;
  const int pick = int(QRandomGenerator::global()->bounded(qint64(examples.size())));
  tab().appliedExample = exampleOf(examples.at(pick));
  applyExample();
}

Task<> MusicTabLogic::fetchRandomExamples() {
  auto self = guard();
  if (!tab().randomExamples.isEmpty()) co_return;
  QJsonObject body;
  body.insert(QStringLiteral("type"), tab().params.type);
  ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/music/randomExample"), body);
  try {
    if (!answer.success) {
      log("AiMusicLogic _fetchRandomPrams error ", answer.message);
      co_return;
    }
    const QJsonValue list = answer.data.toObject().value(QStringLiteral("list"));
    if (!list.isArray()) co_return;
    // All or nothing: a malformed example leaves the list empty, so the next tap asks again.
    QList<MusicWorksInfo> read;
    for (const QJsonValue& v : list.toArray()) {
      // The throw lands in the catch below, before anything is appended to the state.
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("list"), "object", v);
      read.append(MusicWorksInfo::fromJson(v.toObject()));
    }
    tab().randomExamples.append(read);
  } catch (const std::exception& e) {
    log("AiMusicLogic _fetchRandomPrams error ", QString::fromUtf8(e.what()));
  }
}

Task<> MusicTabLogic::submit() {
  auto self = guard();
  if (!checkSubmit()) co_return;
  beforeSubmit();
  log(prefix_, " 提交数据 ", submitting_.isRunning());
  // The hold is a local of the coroutine, so it lasts across the request and is released on
  // whichever path the call ends.
  auto hold = submitting_.tryStart();
  if (!hold) co_return;
  showBusyIndicator();
  // The form is turned into JSON before the wait, so later edits do not alter what is sent or
  // logged.
  const QJsonObject form = tab().params.toJson();
  log(prefix_, " 提交数据 ", form);
  ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/music/submit"), form);
  dismissBusyIndicator();
  if (answer.success) {
    // The hold ends with this call, once the routes are closed.
    log(prefix_, " 数据提交 resp.data: ", answer.data);
    closeAllRoutes();
    jumpToMinePage(MineWorksTab::music);
    // Back once: closes a dialog that is open; the main frame itself is never popped.
    if (OverlayHost* host = overlayHost()) host->handleBackRequest();
    co_return;
  }
  // Code 11005 opens the dialog with the server's message. Any other code gives a toast, and an
  // empty message falls back to the general server error text.
  if (answer.code == kMusicWarningCode) {
    showWarningDialog(answer.message);
  } else {
    showToast(answer.message.isEmpty() ? tr_("global_server_error") : answer.message);
  }
}
