/*
 * Loads, refreshes, pages and deletes the recordings that the history list shows. The first load,
 * a refresh and a load-more all go through fetchAudioList(), which posts the state's page number
 * and lets onListLoaded() turn the answer into items; the caller then puts them into state.list,
 * calls update() and settles the refresher. generation_ ties the loads together: a refresh raises
 * it, and a load-more that finds it changed after its wait drops its items. Each coroutine takes
 * guard() first, and the list is touched after a wait only when isClosed() is false.
 */
#include "app/features/talking_head/oral_history_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/list_bound.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

// Far beyond a page the service sends; a hostile answer adds no more tiles than this.
constexpr int kMaxAudiosPerAnswer = 200;

}  // namespace

OralHistoryLogic::OralHistoryLogic() { state.refresher = RefreshController::awaitingFirstLoad(); }

void OralHistoryLogic::onInit() {
  try {
    state.selected = routeArg<DubbingAudio>(QStringLiteral("audio_data"));
  } catch (const std::exception& e) {
    // Anything but an audio opens the history without a chosen one.
    log("OralHistory audio_data ", e.what());
    state.selected.reset();
  }
  Logic::onInit();
}

void OralHistoryLogic::onReady() { firstLoad(); }

Task<> OralHistoryLogic::firstLoad() {
  auto self = guard();
  // The list loads no page of its own before the first is in.
  state.refresher->beginLoad();
  const AudioPage page = co_await fetchAudioList();
  if (isClosed()) co_return;
  state.list = page.items;
  update();
  endFirstLoad(*state.refresher, page.answered);
}

Task<OralHistoryLogic::AudioPage> OralHistoryLogic::fetchAudioList() {
  auto self = guard();
  // Page and generation are read before the wait, because a refresh can change both while the
  // request runs.
  const int asked = state.page;
  const quint64 generation = generation_;
  const QJsonObject body{{QStringLiteral("page"), QString::number(asked)}};
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/getAudioList"), body);
  if (isClosed()) co_return AudioPage();
  // onListLoaded() sets state.page to asked + 1. Say page 3 was asked and a refresh has since put
  // the page back to 1: the late answer would make it 4, so the value from just before the call is
  // restored.
  const int current = state.page;
  AudioPage page = onListLoaded(answer, asked);
  // An answer that a refresh overtook must not move the new list's page number.
  if (generation != generation_) state.page = current;
  co_return page;
}

OralHistoryLogic::AudioPage OralHistoryLogic::onListLoaded(const ApiResult& answer, int askedPage) {
  ++answers_;
  state.loading = false;
  AudioPage page;
  if (!answer.success || !answer.data.isObject()) {
    log("AiVideoListLogic _fetchData error ", answer.code, " ", answer.message);
    return page;
  }
  page.answered = true;
  // Set from the asked page, not counted up, so the number depends only on which page was
  // answered.
  state.page = askedPage + 1;
  const QJsonObject data = answer.data.toObject();
  const QJsonValue tips = data.value(QStringLiteral("tips"));
  if (tips.isObject()) {
    try {
      state.tips = ListTips::fromJson(tips.toObject());
    } catch (const std::exception& e) {
      log("AiVideoListLogic _fetchData error tips ", e.what());
    }
  }
  const QString selectedId = state.selected ? state.selected->audio_id : QString();
  const QJsonValue list = data.value(QStringLiteral("list"));
  if (!list.isUndefined() && !list.isNull() && !list.isArray())
    log("AiVideoListLogic _fetchData error list is not a list");
  // toArray() gives an empty array for a missing, null or non-array value, so such an answer still
  // counts as an answered page, with no items.
  const QJsonArray items = list.toArray();
  // A tile per recording: one answer adds a bounded number.
  const int shown = shownEntries(items.size(), kMaxAudiosPerAnswer, "OralHistoryList");
  for (qsizetype index = 0; index < shown; ++index) {
    const QJsonValue v = items.at(index);
    try {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("list"), "map", v);
      const DubbingAudio audio = DubbingAudio::fromJson(v.toObject());
      // Also what leaves out id-less items when nothing is chosen.
      if (audio.audio_id == selectedId) continue;
      page.items.append(audio);
    } catch (const std::exception& e) {
      log("AiVideoListLogic _fetchData error item ", int(index), " ", e.what());
    }
  }
  // The loop above leaves the chosen recording out of each page, and it is put back here at the
  // head of page 1. So it stands first and once, even if the service sends it on page 3.
  if (askedPage == 1 && state.selected && !selectedId.isEmpty()) page.items.prepend(*state.selected);
  return page;
}

Task<> OralHistoryLogic::refreshList() {
  auto self = guard();
  // Both changes must come before fetchAudioList(), which reads page and generation as it starts.
  ++generation_;
  state.page = 1;
  state.refresher->resetNoMore();
  const AudioPage page = co_await fetchAudioList();
  if (isClosed()) co_return;
  // A failed refresh keeps what the list showed.
  if (page.answered) state.list = page.items;
  update();
  state.refresher->finishRefresh(page.answered);
}

Task<> OralHistoryLogic::loadMore() {
  auto self = guard();
  auto hold = loadingMore_.tryStart();
  if (!hold) co_return;  // the running load ends the footer
  const quint64 generation = generation_;
  const AudioPage page = co_await fetchAudioList();
  if (isClosed()) co_return;
  if (generation != generation_) {
    // A refresh began meanwhile: this page belongs to the old list.
    state.refresher->finishLoad(false);
    co_return;
  }
  state.list.append(page.items);
  update();
  if (page.answered)
    state.refresher->finishLoad(page.items.isEmpty());
  else
    state.refresher->failLoad();
}

// The audio is taken by value: the row it came from is rebuilt by update() while the request is
// still running.
Task<> OralHistoryLogic::deleteAudio(DubbingAudio audio) {
  auto self = guard();
  qsizetype index = -1;
  for (qsizetype i = 0; i < state.list.size(); ++i)
    if (state.list[i].audio_id == audio.audio_id) {
      index = i;
      break;
    }
  Task<bool> request = requestDeleteAudio(audio);
  if (index >= 0) state.list.removeAt(index);
  update();
  const bool ok = co_await request;
  ++deletes_;
  log("removeItem: ", ok ? "true" : "false");
  if (ok || isClosed() || index < 0) co_return;
  // The list may have shrunk during the wait. An audio removed from index 4 goes back at index 2
  // when only two entries are left.
  state.list.insert(std::min(index, state.list.size()), audio);
  update();
}

Task<bool> OralHistoryLogic::requestDeleteAudio(DubbingAudio audio) {
  auto self = guard();
  const QJsonObject body{{QStringLiteral("audio_id"), audio.audio_id}};
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/deleteAudio"), body);
  // Code -1 is only logged; other failures show the answer's message. Both return false, which
  // makes deleteAudio() put the audio back.
  if (answer.code == -1) {
    log("AiVideoListLogic deleteItem error ", answer.message);
    co_return false;
  }
  if (!answer.success) {
    showToast(answer.message);
    co_return false;
  }
  co_return true;
}
