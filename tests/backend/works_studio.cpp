/*
 * Plays the life of generated works: creation, waiting, result and deletion, for paintings,
 * videos, songs and tool pictures. Two tables drive it: one gives each kind its list, detail and
 * delete paths, the other maps each creation path to a kind. answer() sends creation paths to
 * submit(), which records a Work, and serves the other paths by kind, merging recorded works with
 * those in the canned answers. A work's state is not stored but worked out by current() from the
 * number of detail requests in polls_, so only asking for the detail moves it on. Deletion just
 * notes a key in deleted_, which the detail and list branches check.
 */
#include "tests/backend/works_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <algorithm>

#include "tests/backend/draw_studio.h"
#include "tests/backend/image_tools_studio.h"
#include "tests/backend/xingtu_studio.h"

namespace localbackend {

// What a finished work of a kind carries.
enum class WorkResult { Painting, Clip, Music, ToolPicture };

// The paths and default title of one kind of work. Code below tells kinds apart by address, not by
// content, so a WorkKind must be passed by reference or pointer; a copy would match nothing.
struct WorkKind {
  const char* listPath;
  const char* infoPath;
  const char* deletePath;  // nullptr: its works stay
  const char* title;       // of a submission that sends none
  WorkResult result;
};

namespace {

const WorkKind kPaintingWorks{"/draw/works", "/draw/worksInfo", "/draw/delWorks", "AI绘画",
                              WorkResult::Painting};
const WorkKind kVideoWorks{"/tweet/works", "/tweet/worksInfo", "/tweet/delWorks", "AI视频", WorkResult::Clip};
const WorkKind kMusicWorks{"/music/history", "/music/works", "/music/delete", "AI音乐", WorkResult::Music};
const WorkKind kToolWorks{"/play/history", "/play/works", "/play/delete", "AI工具",
                          WorkResult::ToolPicture};
// Both isWorksPath() and answer() loop over this table, so a new kind has to be added here to be
// served.
const WorkKind* const kWorkKinds[] = {&kPaintingWorks, &kVideoWorks, &kMusicWorks, &kToolWorks};

// Every creation path the server serves and the kind of work it makes.
struct CreationPath {
  const char* path;
  const WorkKind* kind;
  const char* moduleTitle = nullptr;  // the module a video work names on its card
  bool modifiable = false;            // its detail offers "/aiVideoModify" (allow_modify 1)
  const char* idPrefix = "w";         // of the fresh ids after the canned one
};
// Entries that leave out the last fields get no module title, no modify offer and the prefix "w".
// Paths must be unique, as creationPathOf() returns the first match.
const CreationPath kCreationPaths[] = {
    {"/draw/text2imageSubmit", &kPaintingWorks},
    {"/draw/image2imageSubmit", &kPaintingWorks},
    {"/music/submit", &kMusicWorks},
    {"/play/submit", &kToolWorks},
    {"/playSpecial/outpaintSubmit", &kToolWorks},
    {"/playSpecial/inpaintSubmit", &kToolWorks},
    {"/tweetImage2Video/submit", &kVideoWorks},
    {"/tweetSora/commonSubmit", &kVideoWorks},
    {"/tweetSora/image2effectSubmit", &kVideoWorks},
    {"/tweetSora/text2videoSubmit", &kVideoWorks},
    {"/tweetSora/image2videoSubmit", &kVideoWorks},
    {"/tweetSora/image2frameSubmit", &kVideoWorks},
    {"/tweetLipsSync/submit", &kVideoWorks, "对口型"},
    {"/tweetText2Video/submitRepaintText2video", &kVideoWorks},
    {"/tweetVideoDance/submitVideoDance", &kVideoWorks, "视频舞蹈秀"},
    // The segment editor's submissions (checked first in storyboard_studio.cpp).
    {"/tweetText2Video/submitText2Video", &kVideoWorks, "AI文字成片", true},
    {"/tweetText2Video/submitVideoMix", &kVideoWorks, "AI图文混剪", true},
    {"/tweetVideoDance/submitVideoDancePro", &kVideoWorks, "视频舞蹈秀"},
    // The talking-head entry's two tabs (checked first in oral_create_studio.cpp).
    {"/tweetLipsVideo/submitImageTranslation", &kVideoWorks, "图片数字人", false, "oral-"},
    {"/tweetLipsVideo/submitVideoTranslation", &kVideoWorks, "AI口播视频", false, "oral-video-"},
};

// The name a tool's module carries: its settings' title, as its page shows it.
QString toolTitleOf(const QString& type) {
  // A type without a title of its own falls back to the general tool title, so the result is not
  // empty.
  const QString title = ImageToolsStudio::toolTitle(type);
  return title.isEmpty() ? QString::fromUtf8(kToolWorks.title) : title;
}

// Exact comparison over the table; nullptr means the path creates nothing.
const CreationPath* creationPathOf(const std::string& path) {
  for (const CreationPath& c : kCreationPaths)
    if (path == c.path) return &c;
  return nullptr;
}

const WorkKind* creationKindOf(const std::string& path) {
  const CreationPath* c = creationPathOf(path);
  return c ? c->kind : nullptr;
}

// A storyboard's `text` is its cut as JSON: the work keeps the text the cut holds.
QJsonValue plainText(const QJsonValue& text) {
  // For example {"text":[{"text":"a"},{"text":"b"}]} becomes "ab". Ordinary text does not parse as
  // a JSON object and comes back unchanged, as does an object whose `text` is not an array.
  const QJsonDocument doc = QJsonDocument::fromJson(text.toString().toUtf8());
  if (!doc.isObject() || !doc.object().value("text").isArray()) return text;
  QString plain;
  for (const QJsonValue& piece : doc.object().value("text").toArray()) plain += piece.toObject().value("text").toString();
  return plain;
}

constexpr const char* kDrawnSize[] = {"768", "1024"};  // DrawStudio::drawPng's default
constexpr const char* kClipSize[] = {"160", "284"};    // scripts/make-backend-media

// The fields a submission cannot set: the server owns them.
bool isServerField(const QString& key) {
  // Without this filter, a body holding status "2" would make the new work look finished before
  // its first poll.
  return key == QLatin1String("works_id") || key == QLatin1String("status") ||
         key == QLatin1String("status_desc") || key == QLatin1String("waiting_time") ||
         key == QLatin1String("create_time");
}

// "3" or "4" when a submitted text asks for a failed or refused work, else "2".
QString endingAskedBy(const QJsonObject& body) {
  // "[refuse]" settles the ending at once, while "[fail]" lets the loop go on, since a later field
  // may still ask for a refusal. Only top-level text fields are seen; other values read as empty
  // text.
  QString ending = QStringLiteral("2");
  for (auto it = body.begin(); it != body.end(); ++it) {
    const QString text = it.value().toString();
    if (text.contains(QLatin1String("[refuse]"))) return QStringLiteral("4");
    if (text.contains(QLatin1String("[fail]"))) ending = QStringLiteral("3");
  }
  return ending;
}

// A missing canned answer, or one without a `list`, yields an empty array, so callers can loop
// without checking.
QJsonArray cannedWorksOf(const WorkKind& kind, const WorksStudio::Canned& canned) {
  return canned(kind.listPath).value_or(QJsonObject()).toObject().value("list").toArray();
}

// Writes the result fields of a finished work into *w, replacing any of the same name. The picture
// is named after the id, while clips and songs share one file each. Sizes and lengths are written
// as text.
void addResults(const WorkKind& kind, const QString& id, const std::string& baseUrl, QJsonObject* w) {
  const QString base = QString::fromStdString(baseUrl);
  const QString drawn = base + "drawn/" + id + ".png";
  switch (kind.result) {
    case WorkResult::Painting:
      w->insert("works_url", drawn + "?sign=wm");
      w->insert("works_original_url", drawn);
      w->insert("download_works_url", drawn + "?sign=dl");
      w->insert("width", kDrawnSize[0]);
      w->insert("height", kDrawnSize[1]);
      break;
    case WorkResult::ToolPicture:
      w->insert("works_url", drawn);
      w->insert("download_works_url", drawn + "?sign=dl");
      w->insert("img_width", kDrawnSize[0]);
      w->insert("img_height", kDrawnSize[1]);
      break;
    case WorkResult::Clip:
      w->insert("video_url", base + "made/work.mp4");
      w->insert("download_video_url", base + "made/work.mp4?sign=dl");
      w->insert("video_cover_url", drawn);
      w->insert("video_width", kClipSize[0]);
      w->insert("video_height", kClipSize[1]);
      w->insert("video_duration", "1");
      break;
    case WorkResult::Music:
      w->insert("music_url", base + "made/work.m4a");
      w->insert("download_music_url", base + "made/work.m4a?sign=dl");
      w->insert("cover_url", drawn);
      w->insert("music_duration", "1");
      break;
  }
}

}  // namespace

bool WorksStudio::isCreationPath(const std::string& path) { return creationKindOf(path) != nullptr; }

// Tells whether answer() has a branch for the path. It may still return nullopt, for instance for
// the detail of an unknown work.
bool WorksStudio::isWorksPath(const std::string& path) {
  if (isCreationPath(path) || path == "/tweetXiaoShuo/taskDetail") return true;
  // The null check has to come first: comparing a std::string with a null pointer is undefined
  // behaviour.
  for (const WorkKind* kind : kWorkKinds)
    if (path == kind->listPath || path == kind->infoPath || (kind->deletePath && path == kind->deletePath)) return true;
  return false;
}

// Gives one entry per creation path, so the list, detail and delete paths of a kind repeat, as
// with the many video entries.
std::vector<WorksStudio::Route> WorksStudio::creationRoutes() {
  std::vector<Route> out;
  for (const CreationPath& c : kCreationPaths) out.push_back({c.path, c.kind->listPath, c.kind->infoPath, c.kind->deletePath});
  return out;
}

// The list path keeps equal ids of different kinds apart: id "5" gives "/draw/works 5" for a
// painting and "/tweet/works 5" for a video. polls_ and deleted_ both use this key.
std::string WorksStudio::key(const WorkKind& kind, const std::string& id) const {
  return std::string(kind.listPath) + " " + id;
}

// Looks among the submitted works first, then in the canned list, and returns a copy, so changes
// to it are not kept. A canned work is given the ending "2". Deletion is not considered here;
// callers check deleted_ themselves. Callers hold mutex_, as submitted_ is shared.
std::optional<WorksStudio::Work> WorksStudio::find(const WorkKind& kind, const std::string& id,
                                                   const Canned& canned) const {
  for (const Work& w : submitted_)
    if (w.kind == &kind && w.id == id) return w;
  for (const QJsonValue& item : cannedWorksOf(kind, canned)) {
    if (item.toObject().value("works_id").toString().toStdString() != id) continue;
    Work w;
    w.kind = &kind;
    w.id = id;
    w.listed = item.toObject();
    w.ending = QStringLiteral("2");
    return w;
  }
  return std::nullopt;
}

// Gives the fields a work shows now, without changing any state. With "0" and a wait of "8"
// listed, it stays so through the first poll, turns to "1" with "4" at the second, and reaches its
// ending from the third on.
QJsonObject WorksStudio::current(const Work& w, const std::string& baseUrl) const {
  QJsonObject out = w.listed;
  // These two are instructions for this server and must not go out, so they are removed before the
  // early return; further down they are read from w.listed, which still has them.
  out.remove("done_video_url");
  out.remove("done_cover_url");
  const QString status = out.value("status").toString();
  // A work listed with any other status is already settled and is returned as it is, however often
  // it was polled.
  if (status != "0" && status != "1") return out;
  const auto p = polls_.find(key(*w.kind, w.id));
  const int polls = p == polls_.end() ? 0 : p->second;
  // Uses >=, since detail requests keep counting after the work has ended.
  if (polls >= 3) {
    out.insert("status", w.ending);
    out.insert("waiting_time", "");
    if (w.ending == "2") {
      addResults(*w.kind, QString::fromStdString(w.id), baseUrl, &out);
      // A canned video may name its own result (a clip whose frames a test can tell).
      const QString clip = w.listed.value("done_video_url").toString();
      const QString cover = w.listed.value("done_cover_url").toString();
      if (!clip.isEmpty()) {
        out.insert("video_url", clip);
        out.insert("download_video_url", clip);
      }
      if (!cover.isEmpty()) out.insert("video_cover_url", cover);
    }
    else
      out.insert("status_desc", w.ending == "3" ? "生成失败，请稍后重试" : "内容涉嫌违规");
  } else if (polls == 2) {
    out.insert("status", "1");
    // Halves the listed wait but never goes below 1. A missing or unreadable wait reads as 0 and
    // so also shows "1".
    out.insert("waiting_time",
               QString::number(std::max(1, out.value("waiting_time").toString().toInt() / 2)));
  }
  return out;
}

// Records a new work and answers with its id. The path must be in kCreationPaths, because the
// prefix lookup uses the entry without a null check; answer() calls this only after such a match.
Reply WorksStudio::submit(const Request& r, const WorkKind& kind, const Canned& canned) {
  QJsonObject body = r.bodyObject();
  // Done before anything reads the body, so the ending markers, the listed fields and the kept
  // params all see the joined text of a storyboard.
  if (body.value("text").isString()) body.insert("text", plainText(body.value("text")));
  QJsonObject answer = canned(r.path).value_or(QJsonObject()).toObject();
  const std::string prefix = creationPathOf(r.path)->idPrefix;
  std::lock_guard lock(mutex_);
  ++made_;
  // The canned id for the first submission (tests know it), a fresh one after.
  std::string id = answer.value("works_id").toString().toStdString();
  // Takes a fresh id when the canned one is empty or already in use. If the second submission
  // finds it used, it tries "w2", then "w3" and so on. find() also sees deleted works, so their
  // ids are not given out again; a reused one would stay hidden by its entry in deleted_.
  for (int n = made_; id.empty() || find(kind, id, canned); ++n) id = prefix + std::to_string(n);

  Work w;
  w.kind = &kind;
  w.id = id;
  w.params = body;
  w.submitted = true;
  w.ending = endingAskedBy(body);
  // Each work starts waiting, with status "0" and a wait of "8", which current() later moves on.
  w.listed = QJsonObject{{"works_id", QString::fromStdString(id)},
                         {"title", kind.result == WorkResult::ToolPicture ? toolTitleOf(body.value("type").toString())
                                                                          : QString::fromUtf8(kind.title)},
                         {"create_time", "2026-12-17 09:30"},
                         {"status", "0"},
                         {"status_desc", ""},
                         {"waiting_time", "8"}};
  // Looks up the path's own entry again, since module title and modify flag belong to the path and
  // not to the kind.
  for (const CreationPath& c : kCreationPaths) {
    if (r.path == c.path && c.moduleTitle) w.listed.insert("module_title", QString::fromUtf8(c.moduleTitle));
    if (r.path == c.path) w.modifiable = c.modifiable;
  }
  // Set before the body is copied in, so a width or height sent as text replaces the drawn size.
  if (kind.result == WorkResult::Painting) {
    w.listed.insert("width", kDrawnSize[0]);
    w.listed.insert("height", kDrawnSize[1]);
  }
  // What it sent, as far as it is text: the records read text fields only.
  for (auto it = body.begin(); it != body.end(); ++it)
    if (it.value().isString() && !isServerField(it.key())) w.listed.insert(it.key(), it.value());
  // Fills the title only when the body did not bring one as text.
  if (kind.result == WorkResult::ToolPicture && !w.listed.contains("tweet_title"))
    w.listed.insert("tweet_title", toolTitleOf(body.value("type").toString()));
  // Comes after the copying of the body, so this compact JSON of the whole body replaces a text
  // field named `params`.
  if (kind.result == WorkResult::ToolPicture)
    w.listed.insert("params", QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
  // w is moved from here; the code below uses the separate id.
  submitted_.push_back(std::move(w));

  // Other fields of the canned answer stay as they are; only the id is replaced by the one really
  // recorded.
  answer.insert("works_id", QString::fromStdString(id));
  return Reply::ok(answer);
}

// The Xingtu tasks a canned video was made for: a running one (no labels of its own, dates
// with times), an ended one, one whose link is a local file, and one whose id is a number.
std::optional<Reply> xingtuTaskDetail(const Request& r, const std::string& baseUrl) {
  const QString id = r.bodyObject().value("xiaoshuo_id").toString();
  const QString picture = QString::fromStdString(baseUrl) + "static/works/work_2.jpg?sign=t";
  // The full task as x1 gets it; the other fixed ids change only the fields they differ in.
  QJsonObject task{{"xiaoshuo_id", id},
                   {"xiaoshuo_name", "新品咖啡探店推广：拍一条15秒短视频，展示门店与招牌饮品"},
                   {"demand_icon", picture},
                   {"expiration_time", "2026-12-01 00:00:00"},
                   {"expiration_time_end", "2026-12-31T23:59:59"},
                   {"labels", QJsonArray()},
                   {"brand", "星图品牌"},
                   {"pay_type_text", "按播放量付费"},
                   {"commission_rate_text", "30%"},
                   {"account_divide_day_text", "T+7"},
                   {"xiaoshuo_content", "走进门店，点一杯招牌咖啡。"},
                   {"xiaoshuo_status", "1"},
                   {"task_url", "https://www.example.com/xingtu/task/" + id}};
  if (id == "x1") return Reply::ok(QJsonObject{{"detail", task}});
  if (id == "x2") {
    task.insert("xiaoshuo_status", "2");
    task.insert("labels", QJsonArray{"美食", "探店", "同城"});
    return Reply::ok(QJsonObject{{"detail", task}});
  }
  if (id == "x3") {
    task.insert("task_url", "file:///etc/passwd");
    return Reply::ok(QJsonObject{{"detail", task}});
  }
  if (id == "x4") {
    task.insert("xiaoshuo_id", 4);
    return Reply::ok(QJsonObject{{"detail", task}});
  }
  // Reached only by ids other than x1 to x4, so those four take precedence over a listed task with
  // the same id.
  if (std::optional<QJsonObject> listed = XingtuStudio::listedTask(id, baseUrl)) return Reply::ok(QJsonObject{{"detail", *listed}});
  return Reply::failure(12002, "任务不存在");
}

std::optional<Reply> WorksStudio::answer(const Request& r, const Canned& canned,
                                         const std::string& baseUrl) {
  // Checked before the kind loop, so a path in the creation table goes to submit() whatever else
  // it may match.
  if (const WorkKind* kind = creationKindOf(r.path)) return submit(r, *kind, canned);
  if (r.path == "/tweetXiaoShuo/taskDetail") return xingtuTaskDetail(r, baseUrl);

  const QJsonObject body = r.bodyObject();
  for (const WorkKind* kind : kWorkKinds) {
    if (kind->deletePath && r.path == kind->deletePath) {
      // Paintings go by a list of ids, a song by its own works_id.
      const QString ids = body.contains("works_ids") ? body.value("works_ids").toString()
                                                     : body.value("works_id").toString();
      // An empty id list is refused, while an id that names no work is accepted and merely noted.
      if (ids.isEmpty()) return Reply::failure(10003, "参数错误: works_ids");
      std::lock_guard lock(mutex_);
      // Skipping empty parts makes "a,,b" delete just a and b. The works themselves stay in
      // submitted_; only their keys are noted as deleted.
      for (const QString& id : ids.split(',', Qt::SkipEmptyParts))
        deleted_.insert(key(*kind, id.toStdString()));
      return Reply::ok(QJsonObject());
    }

    if (r.path == kind->infoPath) {
      const std::string id = body.value("works_id").toString().toStdString();
      std::lock_guard lock(mutex_);
      // Has to come before the lookup, because find() still returns deleted works.
      if (deleted_.count(key(*kind, id))) return Reply::failure(12002, "作品不存在");
      const std::optional<Work> w = find(*kind, id, canned);
      // A work that is neither submitted nor in the canned list is left to the caller.
      if (!w) return std::nullopt;
      // Counted before current() runs, so the first detail request already sees a count of 1.
      // Unknown and deleted works have returned above and are not counted.
      ++polls_[key(*kind, id)];
      QJsonObject data = canned(r.path).value_or(QJsonObject()).toObject();
      data.insert("info", current(*w, baseUrl));
      if (kind == &kPaintingWorks) {
        // The detail page offers "again" with the inputs the work was made from.
        data.insert("allow_again_submit", 1);
        // A submitted work shows its own body, a canned one the params of the canned answer. If
        // that is empty, the prompt alone is offered, as empty text when the work has none.
        QJsonObject params = w->submitted ? w->params : data.value("params").toObject();
        if (params.isEmpty()) params.insert("prompt", w->listed.value("prompt").toString());
        data.insert("params", params);
      }
      if (kind == &kToolWorks) {
        // The page's flags and follow-up modules: per canned work, or the submitted works' own
        // (their tool as `tweet`).
        const QJsonObject byId = data.take("by_id").toObject();
        // take() removes both helper entries from data, so they do not reach the reply. A canned
        // work without an entry in by_id adds nothing.
        QJsonObject extras = data.take("submitted").toObject();
        if (w->submitted) {
          const QString type = w->params.value("type").toString();
          extras.insert("tweet", QJsonObject{{"type", type}, {"page", ""}, {"title", toolTitleOf(type)}});
        } else {
          extras = byId.value(QString::fromStdString(id)).toObject();
        }
        // Copied last, so an extra replaces a canned field of the same name.
        for (auto it = extras.begin(); it != extras.end(); ++it) data.insert(it.key(), it.value());
      }
      if (kind == &kVideoWorks) {
        // The page's flags, inputs and module: per canned work (one refuses to answer), or a
        // submitted work's own (its body as `params`, its type as `tweet_module`).
        const QJsonObject byId = data.take("by_id").toObject();
        QJsonObject extras;
        if (w->submitted) {
          const QString type = w->params.value("type").toString();
          extras = QJsonObject{{"allow_again_submit", 1},
                               {"params", w->params},
                               {"tweet_module", QJsonObject{{"type", type}, {"page", ""}, {"title", kind->title}}}};
          // For other submitted works the field is left out of the extras, not set to 0.
          if (w->modifiable) extras.insert("allow_modify", 1);
        } else {
          extras = byId.value(QString::fromStdString(id)).toObject();
        }
        // The poll has been counted by now, so even a refused request moves the work on.
        if (extras.value("fail").toBool()) return Reply::failure(10001, "服务繁忙，请稍后再试");
        for (auto it = extras.begin(); it != extras.end(); ++it) data.insert(it.key(), it.value());
      }
      if (kind == &kMusicWorks) {
        // A canned song says whether it may be made again (1, 0 or the text "1"); a
        // submitted one may.
        const QJsonValue again = w->listed.value("allow_again_submit");
        data.insert("allow_again_submit", w->submitted ? QJsonValue(1) : again);
        // A canned song that says nothing leaves the field out of the reply, even if the canned
        // detail answer holds one.
        if (again.isUndefined() && !w->submitted) data.remove("allow_again_submit");
      }
      return Reply::ok(data);
    }

    if (r.path == kind->listPath) {
      // Going through QVariant accepts both 2 and "2"; a missing page reads as 0 and counts as the
      // first.
      const int page = body.value("page").toVariant().toInt();
      QJsonObject data = canned(r.path).value_or(QJsonObject()).toObject();
      QJsonArray list;
      if (page <= 1) {
        std::lock_guard lock(mutex_);
        // Leaves out deleted works and shows the rest as they stand now. It does not count a poll,
        // so reading the list never moves a work on.
        auto add = [&](const Work& w) {
          if (!deleted_.count(key(*kind, w.id))) list.append(current(w, baseUrl));
        };
        // Walks backwards so the newest submission comes first, ahead of the canned works.
        for (auto it = submitted_.rbegin(); it != submitted_.rend(); ++it)
          if (it->kind == kind) add(*it);
        // Going through find() turns the canned item into a Work, so its poll count shows in the
        // list as it does for a submitted one.
        for (const QJsonValue& item : cannedWorksOf(*kind, canned))
          if (auto w = find(*kind, item.toObject().value("works_id").toString().toStdString(), canned))
            add(*w);
      }
      // Replaces the empty list of a later page with drawn paintings when paintingPages_ is set;
      // the first page is not affected.
      if (kind == &kPaintingWorks && paintingPages_ && page >= 2)
        list = DrawStudio::paintingsPage(page, QString::fromStdString(baseUrl));
      // A painting's works_status is its status.
      if (kind == &kPaintingWorks)
        for (QJsonValueRef item : list) {
          QJsonObject o = item.toObject();
          // A works_status that is already there is kept.
          if (!o.contains("works_status")) o.insert("works_status", o.value("status"));
          // Writes the changed copy back into the list; without this line the added field would be
          // lost.
          item = o;
        }
      // One page of works: every later page is empty.
      data.insert("list", list);
      return Reply::ok(data);
    }
  }
  // Reached when no creation, task or kind path matched.
  return std::nullopt;
}

}  // namespace localbackend
