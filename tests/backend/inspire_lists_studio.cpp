/*
 * Keeps the list of collected items and serves it page by page, along with generated examples for
 * each module. Collecting and item details are passed to ExploreStudio first where it owns the
 * item, and its replies are then used to update the list or are given the current collected mark.
 * The list holds ids only, newest first; items are rebuilt from their ids when asked for. Requests
 * may overlap, so every access to the list in answer is made under the mutex.
 */
#include "tests/backend/inspire_lists_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <algorithm>

#include "tests/backend/draw_studio.h"
#include "tests/backend/explore_studio.h"

namespace localbackend {

namespace {

constexpr const char* kCollectListPath = "/tweetExplore/collect";
constexpr const char* kExampleListPath = "/tweet/explore";
constexpr const char* kCollectItemPath = "/tweetExplore/doCollect";
constexpr const char* kItemInfoPath = "/tweetExplore/exploreInfo";
constexpr int kListsOk = 10000;

// The items collected before the first request: two pages.
constexpr const char* kFirstCollected[] = {"c1-1", "c1-2", "c1-3", "c1-5", "c1-7", "c1-8", "c1-10",
                                           "c1-11", "c1-13", "c1-14", "c2-1", "c2-3", "c2-5", "c2-7"};

constexpr const char* kExampleTitles[] = {"晨光里的咖啡馆", "雪山下的湖泊", "霓虹街角的猫", "秋日银杏大道",
                                          "星空下的帐篷", "雨后的青石巷"};

// What the module's page can apply as its renew data.
QJsonObject exampleParams(const QString& type, const QString& picture, int k) {
  const QString prompt = QStringLiteral("示例提示词 %1 %2").arg(type).arg(k + 1);
  if (type == QLatin1String("text2image"))
    return {{"prompt", prompt}, {"style_id", ""}, {"size_id", ""}, {"model", ""}};
  if (type == QLatin1String("image2image"))
    return {{"prompt", prompt}, {"size_id", ""}, {"model", ""}, {"image_url", picture},
            {"image_size", QJsonArray{480, 640}}};
  if (type == QLatin1String("text2video") || type == QLatin1String("videomix"))
    return {{"title", QStringLiteral("示例成片 %1").arg(k + 1)}, {"text", prompt}};
  return {{"image_num", "1"}, {"image_url", picture}, {"prompt", prompt}};
}

QJsonObject example(const QString& type, int k, const QString& base) {
  const QString id = QStringLiteral("ex-%1-%2").arg(type).arg(k);
  // Odd examples are 480x640 and even ones 480x600, so a list mixes two heights.
  const int w = 480, h = k % 2 ? 640 : 600;
  const QString picture = base + QStringLiteral("drawn/%1.png?w=%2&h=%3").arg(id).arg(w).arg(h);
  const QJsonObject params = exampleParams(type, picture, k);
  // Everything follows from type, k and base, which lets exampleById rebuild the same item later
  // without storing it. With k = 12 the title is the first of the six (12 % 6 = 0) and the views
  // read "6.2w" (1 + 12 % 7, then 12 % 10). Both image_size and params are JSON as text.
  return QJsonObject{
      {"explore_id", id},
      {"type", type},
      {"page", ""},
      {"title", QString::fromUtf8(kExampleTitles[size_t(k) % std::size(kExampleTitles)])},
      {"label", type},
      {"label2", ""},
      {"media", "image"},
      {"image_url", picture},
      {"image_size", QStringLiteral("[%1,%2]").arg(w).arg(h)},
      {"video_url", ""},
      {"avg_color", QString::fromStdString(DrawStudio::averageColor(id.toStdString()))},
      {"viewed", QStringLiteral("%1.%2w").arg(1 + k % 7).arg(k % 10)},
      {"params", QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))},
      {"use_params", "1"},
      {"is_collect", "0"},
      {"unable", "0"},
      {"activity", "0"},
      {"desc", params.value("prompt")},
  };
}

// An example by its id "ex-<type>-<k>".
std::optional<QJsonObject> exampleById(const QString& id, const QString& base) {
  if (!id.startsWith(QLatin1String("ex-"))) return std::nullopt;
  // The last dash splits off the number, so a type may hold dashes itself. In "ex-text2image-12"
  // it is at 13, giving k = 12 and the ten characters from 3 as the type.
  const int dash = int(id.lastIndexOf(QLatin1Char('-')));
  bool ok = false;
  const int k = id.mid(dash + 1).toInt(&ok);
  // A dash at 3 or before means an empty or absent type, as in "ex--5" or "ex-5".
  if (!ok || dash <= 3 || k < 0) return std::nullopt;
  return example(id.mid(3, dash - 3), k, base);
}

// The page must be sent as text: the number 2 gives nullopt, "2" gives 2. Zero and negative pages
// pass, so callers check the range.
std::optional<int> textPage(const Request& r) {
  const QJsonValue page = r.bodyObject().value(QStringLiteral("page"));
  bool ok = false;
  const int n = page.toString().toInt(&ok);
  if (!page.isString() || !ok) return std::nullopt;
  return n;
}

std::optional<QJsonObject> listedItem(const QString& id, const QString& base) {
  if (std::optional<QJsonObject> e = exampleById(id, base)) return e;
  return ExploreStudio::itemById(id, base.toStdString());
}

}  // namespace

// Each instance starts from the same collected items, so changes do not carry over to another one.
InspireListsStudio::InspireListsStudio() : collected_(std::begin(kFirstCollected), std::end(kFirstCollected)) {}

bool InspireListsStudio::isListsPath(const std::string& path) {
  return path == kCollectListPath || path == kExampleListPath;
}

std::optional<Reply> InspireListsStudio::answer(const Request& r, const std::string& baseUrl) {
  const QString base = QString::fromStdString(baseUrl);
  if (r.path == kCollectItemPath) {
    std::optional<Reply> reply = ExploreStudio::answer(r, baseUrl);
    // A refused request returns before the list is touched.
    if (!reply || reply->code != kListsOk) return reply;
    const QJsonObject body = r.bodyObject();
    const std::string id = body.value(QStringLiteral("explore_id")).toString().toStdString();
    const bool collect = body.value(QStringLiteral("status")).toString() == QLatin1String("1");
    std::lock_guard lock(mutex_);
    // Removing first keeps each id in the list once, so collecting an item again moves it to the
    // front. A status other than "1" stops after the removal.
    collected_.erase(std::remove(collected_.begin(), collected_.end(), id), collected_.end());
    if (collect) collected_.insert(collected_.begin(), id);
    return reply;
  }
  if (r.path == kItemInfoPath) {
    const QString wanted = r.bodyObject().value(QStringLiteral("explore_id")).toString();
    // Example ids are answered here, before the feed is asked.
    if (std::optional<QJsonObject> e = exampleById(wanted, base)) {
      // An example's details: itself, opening its own module.
      const QString type = e->value(QStringLiteral("type")).toString();
      // The list leaves `page` empty; the details fill it with the type.
      e->insert(QStringLiteral("page"), type);
      e->insert(QStringLiteral("label2"), type);
      std::lock_guard lock(mutex_);
      const bool on = std::find(collected_.begin(), collected_.end(), wanted.toStdString()) != collected_.end();
      e->insert(QStringLiteral("is_collect"), on ? "1" : "0");
      return Reply::ok(QJsonObject{{"explore", *e}});
    }
    std::optional<Reply> reply = ExploreStudio::answer(r, baseUrl);
    if (!reply || reply->code != kListsOk || !reply->data.isObject()) return reply;
    QJsonObject data = reply->data.toObject();
    QJsonObject item = data.value(QStringLiteral("explore")).toObject();
    const std::string id = item.value(QStringLiteral("explore_id")).toString().toStdString();
    {
      std::lock_guard lock(mutex_);
      const bool on = std::find(collected_.begin(), collected_.end(), id) != collected_.end();
      // Replaces whatever mark the feed gave, since the list kept here decides.
      item.insert(QStringLiteral("is_collect"), on ? "1" : "0");
    }
    data.insert(QStringLiteral("explore"), item);
    // The JSON objects taken out above are values, so the changed item has to be put back into
    // data, and data into the reply.
    reply->data = data;
    return reply;
  }
  if (r.path == kCollectListPath) {
    const std::optional<int> page = textPage(r);
    if (!page) return Reply::failure(10003, "参数错误: page");
    std::vector<std::string> ids;
    {
      std::lock_guard lock(mutex_);
      // Copying under the lock gives one consistent page and leaves the mutex free while the items
      // are built.
      ids = collected_;
    }
    QJsonArray list;
    // The test for page 1 or more comes before the id is read, so a page of 0 or less never
    // indexes below the start. Such a page, like one past the end, gives an empty list. An id that
    // no longer resolves is skipped, without another item taking its place.
    for (int i = (*page - 1) * kCollectPageSize; *page >= 1 && i < *page * kCollectPageSize && i < int(ids.size()); ++i)
      if (std::optional<QJsonObject> item = listedItem(QString::fromStdString(ids[size_t(i)]), base)) {
        // A rebuilt example says "0" here, so the mark is set for everything in this list.
        item->insert(QStringLiteral("is_collect"), "1");
        list.append(*item);
      }
    return Reply::ok(QJsonObject{{"collect", list}});
  }
  if (r.path == kExampleListPath) {
    const std::optional<int> page = textPage(r);
    if (!page) return Reply::failure(10003, "参数错误: page");
    const QString type = r.bodyObject().value(QStringLiteral("type")).toString();
    QJsonArray list;
    // k counts on across pages, so ids do not repeat from one page to the next. An empty type, the
    // type excluded here or a page out of range still succeeds, with an empty list.
    if (type != QLatin1String("sora_image2effect") && !type.isEmpty() && *page >= 1 && *page <= kExamplePages)
      for (int k = (*page - 1) * kExamplePageSize; k < *page * kExamplePageSize; ++k) list.append(example(type, k, base));
    return Reply::ok(QJsonObject{{"example", list}});
  }
  return std::nullopt;
}

}  // namespace localbackend
