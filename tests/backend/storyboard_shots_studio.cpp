/*
 * Plays the server for tests that edit a storyboard's shots: edits are kept in memory and laid
 * over canned JSON when a work's detail is asked for. Calls enter through answer, which passes
 * storyboard submissions to refusedContinuation, handles detail and delete itself and leaves the
 * other editing paths to answerEdit. There editOf builds a shot's record from the canned data on
 * first use, and from then on the record holds the candidates. A preview has to come before its
 * continuation, since the address it gave is looked up later. One mutex guards the maps and
 * counters.
 */
#include "tests/backend/storyboard_shots_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QStringList>
#include <QtCore/QJsonObject>

#include "tests/backend/storyboard_studio.h"

namespace localbackend {

namespace {

const std::string kShotsDetailPath = "/tweetText2Video/getDetail";
const std::string kShotsDeletePath = "/tweetText2Video/deleteDetail";
constexpr int kShotsHeldMs = 400;
const std::string kShotsRepaintListPath = "/tweetText2Video/getRepaintDetail";
const std::string kShotsUsePath = "/tweetText2Video/useRepaintDetail";
const std::string kShotsPromptPath = "/tweetText2Video/getDetailPrompt";
const std::string kShotsRepaintPath = "/tweetText2Video/submitRepaintDetail";
const std::string kShotsModifyPath = "/tweetText2Video/modifyDetail";
const std::string kShotsPreviewPath = "/tweetText2Video/submitPreview";
const QStringList kShotsFlaggedWords{QStringLiteral("最好"), QStringLiteral("第一"), QStringLiteral("国家级")};

bool shotsPainting(const QString& status) {
  return status == QLatin1String("0") || status == QLatin1String("1") || status == QLatin1String("4");
}

QJsonArray shotsWordsIn(const QString& text) {
  QJsonArray words;
  for (const QString& w : kShotsFlaggedWords)
    if (text.contains(w)) words.append(w);
  return words;
}

Reply shotsRefused(const QJsonArray& words) {
  Reply r = Reply::failure(11005, "内容含有敏感词，请修改后重试");
  r.data = QJsonObject{{"words", words}};
  return r;
}

// The server's own address, read off a canned picture address ("<base>drawn/...").
QString shotsBaseOf(const QJsonValue& canned) {
  // Searching the serialized text finds the address however deep it is nested, without knowing its
  // key. For a value "B/drawn/a.png" the cut runs from after the opening quote to before drawn/
  // and gives "B/".
  const QString any = QString::fromUtf8(QJsonDocument(canned.toObject()).toJson(QJsonDocument::Compact));
  const qsizetype at = any.indexOf(QStringLiteral("drawn/"));
  if (at < 0) return QString();
  const qsizetype from = any.lastIndexOf(QLatin1Char('"'), at) + 1;
  return any.mid(from, at - from);
}

}  // namespace

bool StoryboardShotsStudio::isShotsPath(const std::string& path) {
  return path == kShotsDetailPath || path == kShotsDeletePath || path == kShotsRepaintListPath ||
         path == kShotsUsePath || path == kShotsPromptPath || path == kShotsRepaintPath ||
         path == kShotsModifyPath || path == kShotsPreviewPath;
}

// The reference stays valid while other shots are added, because std::map does not move its nodes,
// but it may be used only while mutex_ is held.
StoryboardShotsStudio::ShotEdit& StoryboardShotsStudio::editOf(const QString& detailId, const Canned& canned) {
  auto it = edits_.find(detailId);
  if (it != edits_.end()) return it->second;
  ShotEdit e;
  const QJsonObject lists = canned(kShotsRepaintListPath).value_or(QJsonObject()).toObject();
  const int polls = lists.value("polls_to_paint").toInt(2);
  const QJsonValue own = lists.value("by_detail").toObject().value(detailId);
  // An array under by_detail wins even when it is empty; otherwise the works under by_id are
  // searched for the shot. A shot found nowhere still gets a record, with no candidates, so later
  // repaints can be added to it.
  if (own.isArray()) {
    e.candidates = own.toArray();
  } else {
    const QJsonObject all = canned(kShotsDetailPath).value_or(QJsonObject()).toObject();
    for (const QJsonValue& work : all.value("by_id").toObject())
      for (const QJsonValue& shot : work.toObject().value("detail").toArray())
        if (shot.toObject().value("detail_id").toString() == detailId)
          e.candidates = shot.toObject().value("paint_list").toArray();
  }
  for (const QJsonValue& c : e.candidates)
    if (shotsPainting(c.toObject().value("painting_status").toString()))
      e.pollsLeft[c.toObject().value("repaint_id").toString()] = polls;
  return edits_.emplace(detailId, std::move(e)).first->second;
}

std::optional<Reply> StoryboardShotsStudio::answerEdit(const Request& r, const Canned& canned) {
  const QJsonObject body = r.bodyObject();
  const QString id = body.value("detail_id").toString();
  // A preview needs no detail_id, so it has to be answered before the check that refuses an empty
  // one.
  if (r.path == kShotsPreviewPath) {
    const QString title = body.value("title").toString();
    if (title.contains(QStringLiteral("[fail]"))) return Reply::failure(10010, "预制作失败，请稍后重试");
    if (title.contains(QStringLiteral("[silent]"))) return Reply::ok(QJsonObject{{"audio_url", ""}});
    const QString base = shotsBaseOf(canned(kShotsRepaintListPath).value_or(QJsonObject()));
    std::lock_guard lock(mutex_);
    // The song, under an address of this preview's own.
    const QString audio = base + QStringLiteral("static/music/song.wav?preview=%1").arg(nextPreview_++);
    // The number in the query makes two previews of the same song distinct keys. The stored count
    // is the refusals still due: 1 for [busy], 0 for a preview that can be continued at once.
    previews_[audio] = title.contains(QStringLiteral("[busy]")) ? 1 : 0;
    return Reply::ok(QJsonObject{{"audio_url", audio}});
  }
  if (id.isEmpty()) return Reply::failure(10001, "参数错误");
  // The lock is held until the reply is built and canned is called under it. The mutex is not
  // recursive, so canned must not call back into this object.
  std::lock_guard lock(mutex_);
  ShotEdit& e = editOf(id, canned);
  if (r.path == kShotsRepaintListPath) {
    const QString base = shotsBaseOf(canned(kShotsRepaintListPath).value_or(QJsonObject()));
    for (qsizetype i = 0; i < e.candidates.size(); ++i) {
      QJsonObject c = e.candidates[i].toObject();
      const QString rid = c.value("repaint_id").toString();
      auto left = e.pollsLeft.find(rid);
      if (left == e.pollsLeft.end()) continue;
      // The old count is tested before it drops: with 2 polls the first two answers still show the
      // painting, leaving 1 and 0, and the third finds 0 and finishes it.
      if (left->second-- > 0) continue;
      c.insert("painting_status", "2");
      c.insert("painting_url", base + "drawn/repaint_" + rid + ".png");
      // c is a copy, so the change has to be written back into the array. Dropping the countdown
      // keeps later answers from touching the finished candidate.
      e.candidates[i] = c;
      e.pollsLeft.erase(left);
    }
    return Reply::ok(QJsonObject{{"list", e.candidates}});
  }
  if (r.path == kShotsUsePath) {
    const QString rid = body.value("repaint_id").toString();
    bool found = false;
    for (qsizetype i = 0; i < e.candidates.size(); ++i) {
      QJsonObject c = e.candidates[i].toObject();
      const bool chosen = c.value("repaint_id").toString() == rid;
      if (chosen) {
        found = true;
        e.paintingUrl = c.value("painting_url").toString();
      }
      c.insert("is_select", chosen ? "1" : "0");
      e.candidates[i] = c;
    }
    if (!found) return Reply::failure(10001, "候选画面不存在");
    return Reply::ok(QJsonObject());
  }
  if (r.path == kShotsPromptPath) {
    const QJsonObject prompts = canned(kShotsPromptPath).value_or(QJsonObject()).toObject();
    return Reply::ok(prompts.value(prompts.contains(id) ? id : QStringLiteral("other")).toObject());
  }
  if (r.path == kShotsRepaintPath) {
    const QString prompt = body.value("prompt_zh").toString();
    // Both refusals come before the candidate is added, so a refused repaint leaves the list and
    // the id counter as they were.
    if (const QJsonArray words = shotsWordsIn(prompt); !words.isEmpty()) return shotsRefused(words);
    if (prompt.trimmed().isEmpty()) return Reply::failure(10001, "请输入画面描述");
    const QString rid = QStringLiteral("n%1").arg(nextRepaint_++);
    // The id counter runs across all shots, giving n1, n2 and so on. The name takes the list's
    // size before the append: with 3 candidates present the new one is 重绘3.
    e.candidates.append(QJsonObject{{"detail_id", id}, {"repaint_id", rid}, {"painting_url", ""},
                                    {"painting_status", "1"}, {"is_select", "0"},
                                    {"repaint_name", QStringLiteral("重绘%1").arg(e.candidates.size())},
                                    {"width", "768"}, {"height", "1024"}});
    e.pollsLeft[rid] = canned(kShotsRepaintListPath).value_or(QJsonObject()).toObject().value("polls_to_paint").toInt(2);
    return Reply::ok(QJsonObject());
  }
  // modifyDetail
  const QString text = body.value("text").toString();
  if (const QJsonArray words = shotsWordsIn(text); !words.isEmpty()) return shotsRefused(words);
  e.text = text;
  return Reply::ok(QJsonObject());
}

std::optional<Reply> StoryboardShotsStudio::refusedContinuation(const Request& r) {
  const QJsonObject body = r.bodyObject();
  if (!body.contains("audio_url")) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = previews_.find(body.value("audio_url").toString());
  if (it == previews_.end()) return Reply::failure(10003, "参数错误: audio_url");
  if (it->second > 0) {
    // For a [busy] preview the count goes from 1 to 0 here, so sending the same address again
    // passes.
    --it->second;
    return Reply::failure(10010, "排队人数较多，请稍后重试");
  }
  return std::nullopt;
}

std::optional<Reply> StoryboardShotsStudio::answer(const Request& r, const Canned& canned) {
  if (StoryboardStudio::isSubmissionPath(r.path)) return refusedContinuation(r);
  if (!isShotsPath(r.path)) return std::nullopt;
  if (r.path != kShotsDetailPath && r.path != kShotsDeletePath) return answerEdit(r, canned);
  const QJsonObject body = r.bodyObject();
  if (r.path == kShotsDeletePath) {
    const QString id = body.value("detail_id").toString();
    const QString value = body.value("is_delete").toString();
    // toString gives an empty string for a JSON number, so is_delete has to be sent as the text 0
    // or 1.
    if (id.isEmpty() || (value != QLatin1String("0") && value != QLatin1String("1")))
      return Reply::failure(10001, "参数错误");
    {
      std::lock_guard lock(mutex_);
      deleted_[id] = value;
    }
    Reply reply = Reply::ok(QJsonObject());
    // The mark is already stored and the lock released, so the delay for d2 holds back the answer,
    // not the change.
    if (id == QLatin1String("d2")) reply.delayMs = kShotsHeldMs;
    return reply;
  }
  if (r.path != kShotsDetailPath) return std::nullopt;
  const QString worksId = body.value("works_id").toString();
  const QJsonObject all = canned(r.path).value_or(QJsonObject()).toObject();
  QJsonObject entry = all.value("by_id").toObject().value(worksId).toObject();
  if (entry.isEmpty()) {
    // Any other work (a new render among them) is the canned "other" under its own id.
    entry = all.value("other").toObject();
    if (entry.isEmpty()) return Reply::failure(12002, "作品不存在");
    QJsonObject works = entry.value("works").toObject();
    works.insert("works_id", worksId);
    entry.insert("works", works);
  }
  QJsonArray detail;
  std::lock_guard lock(mutex_);
  for (const QJsonValue& v : entry.value("detail").toArray()) {
    QJsonObject shot = v.toObject();
    if (auto it = deleted_.find(shot.value("detail_id").toString()); it != deleted_.end())
      shot.insert("is_delete", it->second);
    // find is used instead of editOf, so that reading a work does not create records; untouched
    // shots keep their canned fields.
    if (auto it = edits_.find(shot.value("detail_id").toString()); it != edits_.end()) {
      const ShotEdit& e = it->second;
      // paint_list is replaced whole. paint_selected is replaced only if a candidate has is_select
      // "1"; otherwise the canned one stays.
      shot.insert("paint_list", e.candidates);
      for (const QJsonValue& c : e.candidates)
        if (c.toObject().value("is_select").toString() == QLatin1String("1")) shot.insert("paint_selected", c);
      if (e.paintingUrl) {
        shot.insert("painting_url", *e.paintingUrl);
        shot.insert("is_modify", "1");
      }
      if (e.text) {
        shot.insert("text", *e.text);
        shot.insert("is_modify", "1");
      }
    }
    detail.append(shot);
  }
  entry.insert("detail", detail);
  return Reply::ok(entry);
}

}  // namespace localbackend
