/*
 * Holds the state behind the tool search and fills it from the settings and the back end, while
 * the page only draws it. onReady() reads the stored words at once and fetches the hot words
 * afterwards; update() then tells the page to render. search() serves a new keyword and, through
 * loadMore(), the next page, with searching_ letting one of the two run at a time. The coroutines
 * hold guard() so that the object lives until they end.
 */
#include "app/features/tools/ai_writer_search_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "app/backend/api_result.h"
#include "app/backend/busy_indicator_timer.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

const QString kSearchWordsKey = QStringLiteral("TOOLS_SEARCH_WORDS");

}  // namespace

AiWriterSearchLogic::AiWriterSearchLogic() { state.refresher = std::make_shared<RefreshController>(); }

// The lambda takes the guard and the pointer as parameters, not as captures: parameters are copied
// into the coroutine's frame, while captures would sit in the temporary closure, which is gone
// when the request returns.
void AiWriterSearchLogic::onReady() {
  loadSearchWords();
  update();
  [](std::shared_ptr<Logic> self, AiWriterSearchLogic* logic) -> Task<> {
    co_await logic->fetchHotWords();
    if (!self->isClosed()) logic->update();
  }(guard(), this);
}

void AiWriterSearchLogic::loadSearchWords() {
  try {
    state.searchWords = prefs().getTextList(kSearchWordsKey);
  } catch (const JsonTypeError& e) {
    // A stored value we cannot read starts an empty history.
    log("AiWriterSearch logic loadSearchWords error ", e.what());
    state.searchWords.clear();
  }
  while (state.searchWords.size() > kMaxSearchWords) state.searchWords.removeLast();
}

// All or nothing: the list is emptied first and set only after the last word was read, so a failed
// request or one bad word leaves no hot words. Calling update() is left to the caller.
Task<> AiWriterSearchLogic::fetchHotWords() {
  auto self = guard();
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/toolCollection/hotSearch"));
  state.hotWords.clear();
  try {
    if (!r.success) throw JsonTypeError(r.message);
    const QJsonValue words = r.data.toObject().value(QStringLiteral("words"));
    if (!words.isArray()) throw JsonTypeError(QStringLiteral("words"), "list", words);
    QList<HotSearchWord> hot;
    for (const QJsonValue& v : words.toArray()) {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("word"), "object", v);
      hot.append(HotSearchWord::fromJson(v.toObject()));
    }
    state.hotWords = hot;
    log("AiWriterSearch logic _fetchData ", hot.size(), " ");
  } catch (const JsonTypeError& e) {
    log("AiWriterSearch logic _fetchData error ", e.what());
  }
}

Task<> AiWriterSearchLogic::search(QString word, int type) {
  auto self = guard();
  const std::shared_ptr<RefreshController> footer = state.refresher;
  auto hold = searching_.tryStart();
  if (!hold) {
    // Dropped, not queued; a pull-up dropped behind a new search must not leave its footer
    // spinning.
    // As a failed page: the list asks again once the new results changed it, not in a loop.
    if (type != newSearch && runningType_ == newSearch && footer->isLoading()) footer->failLoad();
    co_return;
  }
  // Calls dropped meanwhile read this to tell whether a new search or a next page holds them off.
  runningType_ = type;
  log("AiWriterSearch logic search ", type, " ");
  int page = state.page + 1;
  if (type == newSearch) {
    page = 1;
    state.page = 1;
    state.results.clear();
    // A new search may page again, whatever the last one reached.
    if (footer->footerState() != LoadFooterState::idle) footer->finishLoad(false);
  }
  state.keyword.set(word);
  saveSearchWord(word);
  busyIndicatorTimer().start();
  const QJsonObject body{{QStringLiteral("search"), word}, {QStringLiteral("page"), page}};
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/toolCollection/search"), body);
  // Both end before the early returns below, so a closed page or a failed request leaves neither
  // the indicator running nor the guard taken.
  busyIndicatorTimer().finish();
  hold.release();
  state.resultsShown.set(true);
  if (isClosed()) co_return;
  if (!r.success) {
    log("AiWriterSearch logic search error ", r.message);
    if (type != newSearch) footer->failLoad();
    update();
    co_return;
  }
  QList<ToolInfo> records;
  const QJsonValue list = r.data.toObject().value(QStringLiteral("list"));
  if (list.isArray()) {
    for (const QJsonValue& v : list.toArray()) {
      // One record that cannot be read is left out; the page's others still count.
      try {
        if (!v.isObject()) throw JsonTypeError(QStringLiteral("tool"), "object", v);
        records.append(ToolInfo::fromJson(v.toObject()));
      } catch (const JsonTypeError& e) {
        log("AiWriterSearch logic search skip ", e.what());
      }
    }
    log("AiWriterSearch logic search ", type, " ");
  }
  // Only a page that was read moves on.
  state.page = page;
  state.results.append(records);
  // The raw list decides, not the records: a page whose tools were all unreadable lets the paging
  // go on, while a reply without a list counts as empty and ends it.
  if (type != newSearch) footer->finishLoad(list.toArray().isEmpty());
  update();
}

Task<> AiWriterSearchLogic::loadMore() {
  if (state.refresher->footerState() == LoadFooterState::noMore) {
    return Task<>();
  }
  return search(state.keyword.get(), nextPage);
}

void AiWriterSearchLogic::saveSearchWord(const QString& word) {
  if (word.isEmpty()) return;
  // Removing before prepending moves a repeated word to the front: a, b, c with c searched again
  // gives c, a, b. A seventh word pushes out the last one.
  state.searchWords.removeAll(word);
  state.searchWords.prepend(word);
  while (state.searchWords.size() > kMaxSearchWords) state.searchWords.removeLast();
  prefs().setTextList(kSearchWordsKey, state.searchWords);
  update();
}

void AiWriterSearchLogic::clearSearch() {
  state.keyword.set(QString());
  state.resultsShown.set(false);
  update();
}

void AiWriterSearchLogic::clearSearchWords() {
  state.searchWords.clear();
  prefs().setTextList(kSearchWordsKey, state.searchWords);
  update();
}

bool AiWriterSearchLogic::onBack() {
  if (state.keyword.get().isEmpty()) return true;
  clearSearch();
  return false;
}

// Outside the wide layout the width plays no part. Inside it 1009 gives 4 columns, 1010 gives 5
// and 1200 gives 6.
int AiWriterSearchLogic::columnsFor(double windowWidth, bool wideLayout) {
  if (!wideLayout) return 2;
  if (windowWidth < 1010) return 4;
  if (windowWidth < 1200) return 5;
  return 6;
}
