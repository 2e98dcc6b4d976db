/*
 * Loads the repaint candidates of the selected shot, polls them while one is still being painted,
 * and sends the user's choice, repaint or text edit. onInit indexes the shots by detail_id,
 * onReady selects the first one to show, and selectFootage starts its fetch. Shots are changed
 * through pointers, so the list, the index and state.current all see an edit. What is previewed is
 * kept apart in previewById, so looking at a candidate does not choose it. Requests run as
 * coroutines that hold guard(), and pollStopped ends the polling when the controller closes.
 */
#include "app/features/storyboard/ai_video_modify_footage_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/busy_indicator_timer.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/features/works/credits_check.h"
#include "app/shell/app_logic.h"

namespace {

// With this code shotEditAnswer returns the refused words to the caller instead of showing the
// message.
constexpr qint64 kShotWordsRefused = 11005;

// These three statuses count as unfinished; a single candidate with one of them keeps the polling
// going.
bool shotCandidatePainting(const QString& status) {
  return status == QLatin1String("0") || status == QLatin1String("1") || status == QLatin1String("4");
}

void shotToastMessage(const ApiResult& r) {
  if (!r.message.isEmpty()) showToast(r.message);
}

// The words of a refusal; entries that are not texts are logged and left out.
QStringList shotRefusedWords(const QJsonValue& data) {
  QStringList words;
  const QJsonValue list = data.isObject() ? data.toObject().value(QStringLiteral("words")) : QJsonValue();
  if (!list.isArray()) {
    // Absent or null words are a normal empty answer and pass silently; any other type is logged.
    if (!list.isUndefined() && !list.isNull()) log("AiVideoModifyFootage words not a list ", QString::fromUtf8(json::compact(list)));
    return words;
  }
  for (const QJsonValue& w : list.toArray()) {
    // For example ["a", 3, "b"] gives "a" and "b", with the 3 logged.
    if (w.isString())
      words.append(w.toString());
    else
      log("AiVideoModifyFootage words entry skipped ", QString::fromUtf8(json::compact(w)));
  }
  return words;
}

// A repaint's or a text edit's answer: done, refused for its words, or a toast.
FootageEditResult shotEditAnswer(const ApiResult& r, bool closed) {
  // Success is tested first, then the refusal code. The words are returned even after closing,
  // while the toast is held back then.
  FootageEditResult out;
  if (r.success)
    out.success = true;
  else if (r.code == kShotWordsRefused)
    out.words = shotRefusedWords(r.data);
  else if (!closed)
    shotToastMessage(r);
  return out;
}

}  // namespace

// Stands in until the real candidates arrive: it carries only the shot's present picture, with no
// repaint_id to submit.
FootageRepaint AiVideoModifyFootageLogic::placeholderCandidate(const Footage& footage) {
  FootageRepaint r;
  r.painting_url = footage.painting_url;
  return r;
}

void AiVideoModifyFootageLogic::onInit() {
  try {
    if (!routeArgs().isEmpty()) {
      // A null pointer in the route is not taken over, because the list is dereferenced below.
      if (auto list = routeArg<FootageList>(QStringLiteral("footage_list")); list && *list) state.footageList = *list;
      state.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
      if (auto f = routeArg<FootagePtr>(QStringLiteral("footage")); f && *f) state.current = *f;
    }
  } catch (const std::exception& e) {
    log("AiVideoModifyFootage onInit error ", e.what());
  }
  state.footageById.clear();
  // Null entries are left out of the index. If two shots share a detail_id, the later one is the
  // one found by it.
  for (const FootagePtr& f : *state.footageList)
    if (f) state.footageById.insert(f->detail_id, f);
  Logic::onInit();
}

void AiVideoModifyFootageLogic::onReady() { selectFootage(state.current); }

// A request already under way may still finish, but it sets no further timer, and a timer that
// fires does nothing.
void AiVideoModifyFootageLogic::onClose() { pollStopped = true; }

void AiVideoModifyFootageLogic::selectFootage(const FootagePtr& footage) {
  if (!footage) return;
  state.current = footage;
  scrollToFootage(footage);
  update();
  // Only a shot without a selection gets the placeholder; one chosen earlier keeps its candidate
  // until the fetch brings a newer selection.
  if (!footage->paint_selected) {
    const FootageRepaint placeholder = placeholderCandidate(*footage);
    footage->paint_selected = placeholder;
    state.previewById.insert(footage->detail_id, placeholder);
  }
  fetchCandidates(footage, false);
}

// A quiet call is a poll: it refreshes the candidates and the selection but leaves previewById
// alone, so the picture the user is looking at does not jump back. The call from selectFootage is
// not quiet and shows the selected candidate.
Task<> AiVideoModifyFootageLogic::fetchCandidates(FootagePtr footage, bool quiet) {
  auto self = guard();
  if (!footage) co_return;
  try {
    const QJsonObject body{{QStringLiteral("detail_id"), footage->detail_id}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/getRepaintDetail"), body);
    const QJsonValue list = r.data.isObject() ? r.data.toObject().value(QStringLiteral("list")) : QJsonValue();
    // The shot keeps its candidates and status, and no new timer is set, so a poll that gets such
    // an answer ends the chain.
    if (!list.isArray()) {
      if (!isClosed()) shotToastMessage(r);
      log("AiVideoModifyFootage repaintList no list ", r.message);
      co_return;
    }
    // Read whole before anything changes, so a bad entry leaves the shot as it was.
    QList<FootageRepaint> candidates;
    bool painting = false;
    std::optional<FootageRepaint> selected;
    for (const QJsonValue& v : list.toArray()) {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("list"), "map", v);
      FootageRepaint c = FootageRepaint::fromJson(v.toObject());
      if (shotCandidatePainting(c.painting_status)) painting = true;
      // If several entries are marked, the last one wins; if none is, the shot's earlier selection
      // stays.
      if (c.is_select == QLatin1String("1")) selected = c;
      candidates.append(c);
    }
    footage->paint_list = candidates;
    if (selected) {
      footage->paint_selected = *selected;
      if (!quiet) state.previewById.insert(footage->detail_id, *selected);
    }
    if (painting && !pollStopped) {
      setFootageStatus(footage->detail_id, QStringLiteral("1"));
      // The waiting timer holds the controller weakly, so it does not keep a closed one alive. It
      // does hold the shot, and polling goes on for that shot after another is selected.
      std::weak_ptr<Logic> weak = self;
      appClock().after(kPollMs, lifetime(), [weak, footage] {
        if (auto l = std::static_pointer_cast<AiVideoModifyFootageLogic>(weak.lock()))
          if (!l->pollStopped) l->fetchCandidates(footage, true);
      });
    } else {
      setFootageStatus(footage->detail_id, QStringLiteral("2"));
    }
    if (!isClosed()) update();
  } catch (const std::exception& e) {
    log("AiVideoModifyFootage repaintList error ", e.what());
  }
}

void AiVideoModifyFootageLogic::setFootageStatus(const QString& detailId, const QString& status) {
  if (const FootagePtr f = state.footageById.value(detailId)) f->status = status;
}

// Centres the shot's tile in the strip as far as the content allows, and returns the offset, or
// nothing when no scroll is needed or the shot is not in the list. With 10 tiles of 100, gaps of
// 10, paddings of 20 and a strip of 300, tile 5 has its centre at 620 and gives 470.
std::optional<double> AiVideoModifyFootageLogic::scrollToFootage(const FootagePtr& footage) {
  if (!footage) return std::nullopt;
  const QList<FootagePtr>& list = *state.footageList;
  qsizetype i = -1;
  for (qsizetype k = 0; k < list.size(); ++k)
    if (list[k] && list[k]->detail_id == footage->detail_id) {
      i = k;
      break;
    }
  if (i < 0) return std::nullopt;
  const double w = state.tileWidth, g = state.tileGap, s = state.stripWidth;
  const double n = double(list.size());
  double centre = double(i) * (w + g) + state.stripPaddingLeft + w / 2;
  // The content left over to the right once the tile is centred. With the same numbers tile 9 has
  // its centre at 1060, which leaves 1140 - 1060 - 150 = -70; moving the centre back by 70 gives
  // the offset 840, exactly the content's end.
  const double room = n * (w + g) + state.stripPaddingLeft + state.stripPaddingRight - centre - s / 2;
  if (room < 0) centre += room;
  const double offset = centre - s / 2;
  // Tile 0 would give 70 - 150 = -80, so no request is made. Written as a negation, the test also
  // turns away a result that is not a number.
  if (!(offset > 0)) return std::nullopt;
  state.scrollTarget = offset;
  // Counting up changes the value even when the target is the same as before, so a repeated
  // request can still be noticed.
  state.scrollRequests.set(state.scrollRequests.get() + 1);
  return offset;
}

// Changes only what is shown, under the candidate's own detail_id; the back end hears of it
// through useCandidate.
void AiVideoModifyFootageLogic::previewCandidate(const FootageRepaint& candidate) {
  state.previewById.insert(candidate.detail_id, candidate);
  update();
}

std::optional<FootageRepaint> AiVideoModifyFootageLogic::currentPreview() const {
  // state.current must be set here, as it is read without a check.
  auto it = state.previewById.constFind(state.current->detail_id);
  if (it == state.previewById.constEnd()) return std::nullopt;
  return *it;
}

// Nothing local changes until the back end accepts the choice, so a refusal or an error leaves the
// earlier selection in place. The candidate is passed by value because it must outlive the wait.
Task<bool> AiVideoModifyFootageLogic::useCandidate(FootageRepaint candidate) {
  auto self = guard();
  busyIndicatorTimer().start();
  try {
    const QJsonObject body{{QStringLiteral("detail_id"), candidate.detail_id},
                           {QStringLiteral("repaint_id"), candidate.repaint_id},
                           {QStringLiteral("is_select"), QStringLiteral("1")}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/useRepaintDetail"), body);
    busyIndicatorTimer().finish();
    if (!r.success) {
      if (!isClosed()) shotToastMessage(r);
      co_return false;
    }
    state.current->painting_url = candidate.painting_url;
    if (const FootagePtr shot = state.footageById.value(candidate.detail_id)) {
      shot->paint_selected = candidate;
      // Exactly the matching repaint_id ends with "1": with candidates 7 and 8 and 8 chosen, the
      // marks become "0" and "1".
      for (FootageRepaint& c : shot->paint_list)
        c.is_select = c.repaint_id == candidate.repaint_id ? QStringLiteral("1") : QStringLiteral("0");
      // The copy stored above may still carry the mark it had before it was chosen.
      shot->paint_selected->is_select = QStringLiteral("1");
    }
    if (!isClosed()) update();
    co_return true;
  } catch (const std::exception& e) {
    busyIndicatorTimer().finish();
    log("AiVideoModifyFootage repaintUse error ", e.what());
  }
  co_return false;
}

// Makes two requests in turn, the prompt and then the credits, and sets success only after both
// have been read. The busy indicator covers just the first.
Task<FootagePromptResult> AiVideoModifyFootageLogic::fetchRepaintPrompt(FootageRepaint candidate) {
  auto self = guard();
  FootagePromptResult out;
  busyIndicatorTimer().start();
  try {
    const QJsonObject body{{QStringLiteral("detail_id"), candidate.detail_id},
                           {QStringLiteral("repaint_id"), candidate.repaint_id}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/getDetailPrompt"), body);
    busyIndicatorTimer().finish();
    if (!r.success) {
      if (!isClosed()) shotToastMessage(r);
      co_return out;
    }
    QJsonObject data;
    // An answer without a map goes on with an empty object, so the fields below are read as
    // missing rather than ending the call.
    if (r.data.isObject())
      data = r.data.toObject();
    else
      log("AiVideoModifyFootage repaint prompt without data ", QString::fromUtf8(json::compact(r.data)));
    out.max_length = int(json::integer(data, QStringLiteral("max_length"), 300));
    out.prompt = json::text(data, QStringLiteral("prompt_zh"));
    std::optional<QString> type;
    if (state.moduleInfo) type = state.moduleInfo->type;
    const CreditsCheck check = co_await fetchCreditsConfig(QStringLiteral("repaint_painting_credits"), type);
    out.credits = check.config;
    // A failed check knows no balance: the account keeps the one it has.
    if (check.known) {
      const QString total = check.config.total_credits;
      AppLogic::ensureRegistered()->state.accountInfo.mutateQuietly([&total](AccountInfo& a) { a.credits = total; });
    }
    out.success = true;
  } catch (const std::exception& e) {
    busyIndicatorTimer().finish();
    log("AiVideoModifyFootage repaintList error ", e.what());
    // An error may come after some fields were filled; starting over keeps a half-read result from
    // reaching the caller.
    out = FootagePromptResult();
  }
  co_return out;
}

Task<FootageEditResult> AiVideoModifyFootageLogic::submitRepaint(FootageRepaint candidate, QString prompt) {
  auto self = guard();
  FootageEditResult out;
  busyIndicatorTimer().start();
  try {
    const QJsonObject body{{QStringLiteral("detail_id"), candidate.detail_id},
                           {QStringLiteral("repaint_id"), candidate.repaint_id},
                           {QStringLiteral("prompt_zh"), prompt},
                           {QStringLiteral("type"), QStringLiteral("repaint_painting")}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/submitRepaintDetail"), body);
    busyIndicatorTimer().finish();
    out = shotEditAnswer(r, isClosed());
    // An accepted repaint only marks the shot as being painted. The new candidate comes in with a
    // later fetchCandidates.
    if (out.success) setFootageStatus(candidate.detail_id, QStringLiteral("1"));
  } catch (const std::exception& e) {
    busyIndicatorTimer().finish();
    log("AiVideoModifyFootage repaint error ", e.what());
  }
  co_return out;
}

// The shot's text changes only after the back end accepts it. The edit goes to the shot passed in,
// even if another one is selected during the wait.
Task<FootageEditResult> AiVideoModifyFootageLogic::modifyText(FootagePtr footage, QString text) {
  auto self = guard();
  FootageEditResult out;
  if (!footage) co_return out;
  busyIndicatorTimer().start();
  try {
    const QJsonObject body{{QStringLiteral("detail_id"), footage->detail_id}, {QStringLiteral("text"), text}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/modifyDetail"), body);
    busyIndicatorTimer().finish();
    out = shotEditAnswer(r, isClosed());
    if (out.success) {
      footage->text = text;
      if (!isClosed()) update();
    }
  } catch (const std::exception& e) {
    busyIndicatorTimer().finish();
    log("AiVideoModifyFootage modifyText error ", e.what());
  }
  co_return out;
}
