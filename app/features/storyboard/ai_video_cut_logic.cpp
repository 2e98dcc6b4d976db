/*
 * Carries a cut's title and segments through editing, re-cut and submission. onInit takes them
 * from the route arguments and onReady schedules the first check for flagged words. A text lives
 * both in the cut data that is sent and in an editor record that the page watches, so a change to
 * the data has to be written to the record as well. checkData sends the edited texts, onRecutReply
 * replaces the segments with the answer and goes on to submitData when no words are flagged. One
 * busy hold travels along that chain.
 */
#include "app/features/storyboard/ai_video_cut_logic.h"

#include <QtCore/QJsonValue>
#include <limits>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/value_kind.h"
#include "app/features/storyboard/storyboard_submission.h"
#include "app/widgets/dialogs/replace_check_dialog.h"
#include "app/widgets/text/typed_limit.h"

namespace {

const QString kCutRecutPath = QStringLiteral("/tweetText2Video/textCutting");

// Occurrences of `src` in `text`, left to right without overlap (as QString::replace takes
// them; QString::count would also count overlapping ones).
int cutOccurrences(const QString& text, const QString& src) {
  // The search resumes behind each hit: "aa" in "aaa" is found at 0, the next search starts at 2,
  // and the result is 1. An empty src would never move on, so the caller has to rule it out.
  int n = 0;
  for (qsizetype at = text.indexOf(src); at >= 0; at = text.indexOf(src, at + src.size())) ++n;
  return n;
}

// The segments' characters together, against the creation page's text limit.
LengthCount cutTextCount(const AiVideoCutState& s) {
  int n = 0;
  for (const CutSegment& seg : s.segments->text) n += codePointCount(seg.text);
  // Without a text config the limit is the largest int, which in effect means none.
  return {n, s.textConfig ? int(s.textConfig->max_length) : std::numeric_limits<int>::max()};
}

QStringList cutNonEmptyWords(const QStringList& words) {
  QStringList out;
  for (const QString& w : words)
    if (!w.isEmpty()) out.append(w);
  return out;
}

}  // namespace

QList<TextSplitPart> AiVideoCutLogic::textSplite(const QString& text) const {
  // Without the leading :: the name would find this one-argument method and the call would not
  // compile.
  return ::textSplite(text, state.segments->words);
}

bool AiVideoCutLogic::checkForbiddenWords() {
  const CutSegments& cut = *state.segments;
  // An empty word is no word: it marks nothing, so it must not ask for a change either.
  const QStringList words = cutNonEmptyWords(cut.words);
  if (words.isEmpty()) return false;
  int count = 0;
  if (!state.titleSegment.text.isEmpty()) count += flaggedCount(textSplite(state.titleSegment.text));
  for (const CutSegment& s : cut.text) count += flaggedCount(textSplite(s.text));
  // The cut lists words but none was found in the texts, so the number of words stands in: two
  // listed words without a hit show 2, not 0.
  if (count == 0) count = static_cast<int>(words.size());
  showReplaceCheckDialog(count);
  log("forbiddenNums ", count);
  return true;
}

void AiVideoCutLogic::startForbiddenCheck() {
  appClock().after(kForbiddenCheckDelayMs, lifetime(), [this] { checkForbiddenWords(); });
}

SegmentEditor& AiVideoCutLogic::segmentEditor(int index) {
  // The map holds shared pointers, so the references handed out here stay valid when further
  // records are added. An index outside the segments gets a record too, but its text is not filled
  // in.
  SegmentEditorPtr& e = state.segmentEditors[index];
  if (!e) {
    e = std::make_shared<SegmentEditor>();
    if (index >= 0 && index < state.segments->text.size()) e->text.set(state.segments->text[index].text);
  }
  return *e;
}

SegmentEditor& AiVideoCutLogic::titleEditor() {
  if (!state.titleEditor) {
    state.titleEditor = std::make_shared<SegmentEditor>();
    state.titleEditor->text.set(state.titleSegment.text);
  }
  return *state.titleEditor;
}

void AiVideoCutLogic::setSegmentText(int index, const QString& text) {
  // A re-cut can leave fewer segments than before, so an index past the end is dropped.
  if (index < 0 || index >= state.segments->text.size()) return;
  state.segments->text[index].text = text;
  segmentEditor(index).text.set(text);
}

void AiVideoCutLogic::setTitleText(const QString& text) {
  state.titleSegment.text = text;
  titleEditor().text.set(text);
}

int AiVideoCutLogic::replaceText(const QString& src, const QString& dst) {
  log("AiVideoCutLogic replaceText ", src, " ", dst, " ");
  // An empty search would match between every two characters.
  if (src.isEmpty()) return 0;
  // Places are counted before the cut to the limit. Replacing "a" by "bbb" in "aa" with a limit of
  // 4 counts 2, makes "bbbbbb" and keeps "bbbb".
  int count = 0;
  auto replaced = [&](QString text, qint64 max) {
    count += cutOccurrences(text, src);
    text.replace(src, dst);
    return leftWhole(text, max);
  };
  if (!state.titleSegment.text.isEmpty()) {
    state.titleSegment.text = replaced(state.titleSegment.text, state.titleConfig.max_length);
    if (state.titleEditor) state.titleEditor->text.set(state.titleSegment.text);
  }
  QList<CutSegment> changed = state.segments->text;
  for (int i = 0; i < changed.size(); ++i) {
    changed[i].text = replaced(changed[i].text, changed[i].max_length);
    log("AiVideoCutLogic replaceText ", src, " ", dst, " ", count, " ");
  }
  state.segments->text = changed;
  // Records first, then update(), so the page's render finds the data and the records alike.
  syncEditors();
  update();
  // Said now rather than when 下一步 is refused.
  refuseOverLimit(cutTextCount(state));
  return count;
}

void AiVideoCutLogic::syncEditors() {
  const QList<CutSegment>& texts = state.segments->text;
  for (const auto& [index, editor] : state.segmentEditors)
    if (editor && index >= 0 && index < texts.size()) editor->text.set(texts[index].text);
}

Task<> AiVideoCutLogic::checkData() {
  auto self = guard();
  // No path releases the run by hand; it ends when the hold goes out of scope, which covers the
  // early returns and the exceptions too.
  ActionGuard::Hold hold = busy_.tryStart();
  if (!hold) co_return;
  if (refuseOverLimit(cutTextCount(state))) co_return;
  // The re-cut needs the module's type; the creation page always gives the module.
  if (!state.moduleInfo) {
    log("AiVideoCutLogic _checkData without module_info");
    co_return;
  }
  log("AiVideoCutLogic _checkData ", state.postData->toJson());
  showLoading();
  try {
    const QJsonObject body{{QStringLiteral("title"), state.titleSegment.text},
                           {QStringLiteral("text"), state.segments->toText()},
                           {QStringLiteral("type"), state.moduleInfo->type}};
    const ApiResult r = co_await DioApi::instance()->request(kCutRecutPath, body);
    // The page may have closed during the request. The overlay still has to go, but the answer is
    // not used.
    if (isClosed()) {
      hideLoading();
      co_return;
    }
    // Moving the hold on keeps the run unbroken between the two requests, so a second tap cannot
    // start another one in the gap.
    onRecutReply(r, std::move(hold));
  } catch (const std::exception& e) {
    onSubmitError(QString::fromUtf8(e.what()));
  }
}

void AiVideoCutLogic::onRecutReply(const ApiResult& r, ActionGuard::Hold hold) {
  if (!r.success) {
    showToast(r.message);
    hideLoading();
    return;
  }
  log("resp.data: ", r.data);
  const QJsonValue segments = r.data.isObject() ? r.data.toObject().value(QStringLiteral("segments")) : QJsonValue();
  // A successful answer without segments ends the run quietly: no toast and no submission.
  if (segments.isUndefined() || segments.isNull()) {
    hideLoading();
    return;
  }
  // Caught in checkData, which hides the overlay and logs the error.
  if (!segments.isObject()) throw JsonTypeError(QStringLiteral("segments"), "Map<String, dynamic>", segments);
  // The new cut is complete before it is assigned, so an exception while parsing leaves the old
  // segments in place.
  state.segments = std::make_shared<CutSegments>(CutSegments::fromJson(segments.toObject()));
  syncEditors();
  if (checkForbiddenWords()) {
    update();
    hideLoading();
    return;
  }
  // The loading overlay stays up for the submission, whose handlers close it.
  submitData(std::move(hold));
  update();
}

Task<> AiVideoCutLogic::submitData(ActionGuard::Hold hold) {
  auto self = guard();
  if (!hold) hold = busy_.tryStart();
  if (!hold) co_return;
  try {
    const QJsonObject body = buildSubmitBody();
    const ApiResult r = co_await DioApi::instance()->request(storyboardSubmitPath(state.moduleInfo), body);
    if (isClosed()) {
      hideLoading();
      co_return;
    }
    onSubmitReply(r);
  } catch (const std::exception& e) {
    onSubmitError(QString::fromUtf8(e.what()));
  }
}

QJsonObject AiVideoCutLogic::buildSubmitBody() const {
  // Text and title are inserted after this, so the edited ones replace whatever came from the
  // creation page under the same keys.
  QJsonObject body = state.postData->toJson();
  // The cut goes back in the writer's own text: the back end signed it.
  body.insert(QStringLiteral("text"), state.segments->toText());
  body.insert(QStringLiteral("title"), state.titleSegment.text);
  if (state.postData->type == QLatin1String("videomix")) {
    body.remove(QStringLiteral("style_id"));
  } else {
    body.remove(QStringLiteral("material_id"));
    body.remove(QStringLiteral("bgt_params"));
  }
  log("AiVideoCutLogic _sbumitData ", json::compactText(body));
  for (auto it = body.begin(); it != body.end(); ++it) log("AiVideoCutLogic _sbumitData key ", it.key());
  return body;
}

void AiVideoCutLogic::onSubmitReply(const ApiResult& r) {
  // Closed before the checks, so the early returns below leave no overlay behind.
  hideLoading();
  if (!r.success) {
    showToast(r.message);
    return;
  }
  log("resp.data: ", r.data);
  const std::optional<VideoWorksInfo> work =
      submittedStoryboardWork(r.data, *state.localWork, state.postData->xiaoshuo_id);
  if (!work) return;
  openSubmittedStoryboardWork(*work, state.moduleInfo, QStringLiteral("AiVideoCutLogic back from AiVideoCutPage "));
}

void AiVideoCutLogic::onSubmitError(const QString& error) {
  hideLoading();
  log("AiVideoCutLogic submitData error ", error);
}

void AiVideoCutLogic::onInit() {
  // Pointers are taken over only when not null, because the later steps dereference postData,
  // segments and localWork without a check.
  if (const auto post = routeArg<AVTCPostDataPtr>(QStringLiteral("postData")); post && *post) state.postData = *post;
  if (const auto cut = routeArg<CutSegmentsPtr>(QStringLiteral("segments")); cut && *cut) {
    state.segments = *cut;
    state.titleSegment.text = state.segments->title;
    state.titleSegment.cur_length = state.segments->title.size();
  }
  if (const auto title = routeArg<TextConfig>(QStringLiteral("titleModel"))) {
    state.titleConfig = *title;
    state.titleSegment.max_length = title->max_length;
  }
  state.textConfig = routeArg<TextConfig>(QStringLiteral("textModel"));
  if (const auto work = routeArg<std::shared_ptr<VideoWorksInfo>>(QStringLiteral("local_artInfo")); work && *work)
    state.localWork = *work;
  state.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
  Logic::onInit();
}

void AiVideoCutLogic::onReady() { startForbiddenCheck(); }
