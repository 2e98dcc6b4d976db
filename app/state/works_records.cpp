/*
 * Reads the answers that carry works, feed examples and costs into records, and writes records
 * back to JSON. Macro field lists generate the conversions, so a record's reader, writer and key
 * list cannot drift apart. The two page parsers check the answer's envelope first, then read entry
 * by entry, catching type errors so that one bad entry costs only itself. For works, the parser
 * also moves the caller's cursor and turns each relative waiting time into a local end time. The
 * cost records at the end have no such catch: their type errors reach the caller.
 */
#include "app/state/works_records.h"

#include <QtCore/QJsonArray>
#include <atomic>

#include "app/backend/api_result.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"

namespace works_status {
// Any other text, including an empty or unknown status, counts as finished.
bool isUnfinished(const QString& status) {
  return status == QLatin1String(kWaiting) || status == QLatin1String(kMaking);
}
}  // namespace works_status

// Each record's fields, in table order; one list drives reading, writing and keys().
#define TAVRIN_KEY(f) QStringLiteral(#f),

// The order here is the order keys() returns. waiting_end_time stays out of the list because it is
// a double, and the list's macros handle texts.
#define TAVRIN_TOOL_FIELDS(X)                                                               \
  X(works_id) X(type) X(page) X(title) X(text) X(works_url) X(download_works_url)            \
  X(video_cover_url) X(video_url) X(video_width) X(video_height) X(video_size)               \
  X(video_duration) X(img_width) X(img_height) X(params) X(tweet_title) X(create_time)       \
  X(status) X(status_desc) X(waiting_time)

#define TAVRIN_MUSIC_FIELDS(X)                                                              \
  X(example_id) X(category) X(type) X(music_type) X(title) X(inspiration) X(lyrics)          \
  X(singer_gender) X(music_style) X(works_id) X(detail_id) X(desc) X(cover_url)              \
  X(music_url) X(music_duration) X(download_music_url) X(create_time) X(status)              \
  X(status_desc) X(waiting_time)

#define TAVRIN_PAINT_FIELDS(X)                                                              \
  X(works_id) X(account_id) X(title) X(video_cover_url) X(works_url) X(works_original_url)   \
  X(download_works_url) X(prompt) X(width) X(height) X(tweet_title) X(create_time)           \
  X(status) X(status_desc) X(works_status) X(waiting_time)

#define TAVRIN_VIDEO_FIELDS(X)                                                              \
  X(works_id) X(xiaoshuo_id) X(title) X(text) X(video_cover_url) X(video_url)                \
  X(video_width) X(video_height) X(video_size) X(video_duration) X(download_video_url)       \
  X(img_width) X(img_height) X(type) X(module_title) X(create_time) X(status)                \
  X(status_desc) X(waiting_time)

#define TAVRIN_MODULE_FIELDS(X)                                                             \
  X(type) X(page) X(title) X(quick_button_title) X(desc) X(background_image)                 \
  X(background_color_s) X(background_color_e) X(background_icon) X(from) X(tool_id)

#define TAVRIN_EXPLORE_FIELDS(X)                                                            \
  X(explore_id) X(type) X(page) X(title) X(label) X(label2) X(media) X(image_url)            \
  X(image_size) X(video_url) X(avg_color) X(viewed) X(params) X(use_params) X(is_collect)    \
  X(unable) X(activity) X(desc)

// Type needs a member for each listed name plus waiting_end_time. TAVRIN_KEY ends in a comma, so
// in keys() the last entry follows FIELDS directly, without a separator. The key list is built
// once, on first use, and the returned reference stays valid afterwards.
#define TAVRIN_WORKS_RECORD(Type, FIELDS)                                                   \
  Type Type::fromJson(const QJsonObject& o) {                                               \
    Type r;                                                                                 \
    FIELDS(TAVRIN_JSON_READ_TEXT)                                                           \
    r.waiting_end_time = json::number(o, QStringLiteral("waiting_end_time"));               \
    return r;                                                                               \
  }                                                                                         \
  QJsonObject Type::toJson() const {                                                        \
    QJsonObject o;                                                                          \
    FIELDS(TAVRIN_JSON_WRITE_TEXT)                                                          \
    o.insert(QStringLiteral("waiting_end_time"), waiting_end_time);                         \
    return o;                                                                               \
  }                                                                                         \
  const QStringList& Type::keys() {                                                         \
    static const QStringList k{FIELDS(TAVRIN_KEY) QStringLiteral("waiting_end_time")};      \
    return k;                                                                               \
  }

TAVRIN_WORKS_RECORD(ToolWorksInfo, TAVRIN_TOOL_FIELDS)
TAVRIN_WORKS_RECORD(MusicWorksInfo, TAVRIN_MUSIC_FIELDS)
TAVRIN_WORKS_RECORD(PaintWorksInfo, TAVRIN_PAINT_FIELDS)
TAVRIN_WORKS_RECORD(VideoWorksInfo, TAVRIN_VIDEO_FIELDS)

#define TAVRIN_TIPS_FIELDS(X) X(content) X(value) X(value_color)
TAVRIN_JSON_TEXT_RECORD(ListTips, TAVRIN_TIPS_FIELDS)

ModuleInfo ModuleInfo::fromJson(const QJsonObject& o) {
  ModuleInfo r;
  // An empty tool_id becomes "0" whether the key was missing or sent as "". copy() passes through
  // here too, so copying a module whose tool_id is "" yields "0", and the copy then compares
  // unequal to its source.
  TAVRIN_MODULE_FIELDS(TAVRIN_JSON_READ_TEXT)
  if (r.tool_id.isEmpty()) r.tool_id = QStringLiteral("0");
  return r;
}

QJsonObject ModuleInfo::toJson() const {
  QJsonObject o;
  TAVRIN_MODULE_FIELDS(TAVRIN_JSON_WRITE_TEXT)
  return o;
}

const QStringList& ModuleInfo::keys() {
  static const QStringList k{TAVRIN_MODULE_FIELDS(TAVRIN_KEY)};
  return k;
}

ExploreItem ExploreItem::fromJson(const QJsonObject& o) {
  // Constructing the item draws a fresh viewKey, so reading the same JSON twice gives two
  // different keys, while copying an item keeps its key.
  ExploreItem r;
  TAVRIN_EXPLORE_FIELDS(TAVRIN_JSON_READ_TEXT)
  // A missing flag keeps its "0" default rather than the empty text.
  if (!o.contains(QStringLiteral("unable")) || o.value(QStringLiteral("unable")).isNull())
    r.unable = QStringLiteral("0");
  if (!o.contains(QStringLiteral("activity")) || o.value(QStringLiteral("activity")).isNull())
    r.activity = QStringLiteral("0");
  return r;
}

QJsonObject ExploreItem::toJson() const {
  QJsonObject o;
  TAVRIN_EXPLORE_FIELDS(TAVRIN_JSON_WRITE_TEXT)
  return o;
}

const QStringList& ExploreItem::keys() {
  static const QStringList k{TAVRIN_EXPLORE_FIELDS(TAVRIN_KEY)};
  return k;
}

// fetch_add returns the value before the increment, so the first key is 1. The counter is atomic,
// so concurrent callers still get distinct keys.
quint64 ExploreItem::nextViewKey() {
  static std::atomic<quint64> next{1};
  return next.fetch_add(1);
}

// The caller tells a failed load from an empty feed by `received`, not by the item count: both
// have no items.
ExplorePage parseExplorePage(const ApiResult& answer, const QString& key, const QString& errorLog) {
  ExplorePage page;
  if (!answer.success) {
    log(errorLog, answer.message);
    return page;
  }
  // toObject() on anything but an object gives an empty one, so this lookup cannot fail; the next
  // check rejects the result.
  const QJsonValue list = answer.data.toObject().value(key);
  if (!answer.data.isObject() || !list.isArray()) {
    log(errorLog, key, " is not a list");
    return page;
  }
  // Set before the entries are read, so an empty list, or one whose entries are all malformed,
  // still counts as received.
  page.received = true;
  const QJsonArray entries = list.toArray();
  page.items.reserve(entries.size());
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const QJsonValue entry = entries.at(i);
    try {
      // Throwing here sends a non-object down the same path as a wrong-typed field, with the index
      // as its name. For [{...}, 5, {...}] with two valid objects, the page gets two items,
      // skipped is 1 and the log names entry 1.
      if (!entry.isObject()) throw JsonTypeError(QString::number(i), "object", entry);
      page.items.append(std::make_shared<ExploreItem>(ExploreItem::fromJson(entry.toObject())));
    } catch (const JsonTypeError& e) {
      ++page.skipped;
      log(errorLog, QString::fromUtf8(e.what()));
    }
  }
  return page;
}

// The division is done in double to keep the milliseconds: 1500 ms gives 1.5.
double worksNow() { return double(appClock().wallMs()) / 1000.0; }

template <class Record>
bool applyWaitingEnd(Record& r, double now) {
  // Checked before the waiting time, so a done record keeps its end time even if a waiting time
  // was sent. Any other status goes on to the checks below.
  if (r.status == QLatin1String(works_status::kDone)) return true;
  if (r.waiting_time.isEmpty()) return true;
  bool ok = false;
  // With now = 1000.5, " 30 " gives an end time of 1030.5. "12.5" does not parse as an integer, so
  // the function returns false before touching the record.
  const qint64 seconds = r.waiting_time.trimmed().toLongLong(&ok);
  if (!ok) return false;
  r.waiting_end_time = now + double(seconds);
  return true;
}

// `now` is one value for the whole page, so entries with equal waiting times get equal end times
// however long the parsing takes.
template <class Record>
WorksPage<Record> parseWorksPage(WorksPageCursor& cursor, const ApiResult& answer,
                                 const QString& logPrefix, double now) {
  WorksPage<Record> page;
  // Cleared before the answer is examined, so a failed first load also ends the first-load state.
  cursor.firstLoad = false;
  if (!answer.success || !answer.data.isObject()) {
    // A failed or refused load keeps the page number: the next load asks for it again.
    if (!answer.success && !answer.data.isObject())
      log(logPrefix, " _fetchData error ", answer.message);
    return page;
  }
  page.received = true;
  // Advances before the list is examined: once page 1 arrives as an object, the next load asks for
  // page 2, even if the list is missing or entries get skipped.
  cursor.page += 1;
  const QJsonObject data = answer.data.toObject();

  const QJsonValue tips = data.value(QStringLiteral("tips"));
  if (tips.isObject()) {
    try {
      // fromJson throws before the assignment happens, so malformed tips leave the previous ones
      // in the cursor. The works below are read either way.
      cursor.tips = ListTips::fromJson(tips.toObject());
    } catch (const JsonTypeError& e) {
      log(logPrefix, " tips skipped ", QString::fromUtf8(e.what()));
    }
  }

  const QJsonValue list = data.value(QStringLiteral("list"));
  // No list is a valid empty page and is not logged. A list of another type is logged below, but
  // `received` stays true in both cases.
  if (list.isUndefined() || list.isNull()) return page;
  if (!list.isArray()) {
    log(logPrefix, " _fetchData error list is not a list");
    return page;
  }
  const QJsonArray entries = list.toArray();
  page.items.reserve(entries.size());
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const QJsonValue entry = entries.at(i);
    if (!entry.isObject()) {
      ++page.skipped;
      log(logPrefix, " entry ", QString::number(i), " skipped: not an object");
      continue;
    }
    try {
      // A type error leaves before the append, so no half-read record enters the page.
      Record r = Record::fromJson(entry.toObject());
      if (!applyWaitingEnd(r, now)) {
        // Kept readable: the card sees the text and retries later.
        log(logPrefix, " entry ", QString::number(i), " waiting_time not whole: ", r.waiting_time);
      }
      // Moved only after the log line above has used r.waiting_time.
      page.items.append(std::move(r));
    } catch (const JsonTypeError& e) {
      ++page.skipped;
      log(logPrefix, " entry ", QString::number(i), " skipped: ", QString::fromUtf8(e.what()));
    }
  }
  return page;
}

// The template bodies live in this file, so other files can link only against the types
// instantiated here. A new record type needs a line below and matching extern declarations in the
// header.
#define TAVRIN_INSTANTIATE(Record)                                                          \
  template WorksPage<Record> parseWorksPage(WorksPageCursor&, const ApiResult&,             \
                                            const QString&, double);                        \
  template bool applyWaitingEnd(Record&, double);

TAVRIN_INSTANTIATE(ToolWorksInfo)
TAVRIN_INSTANTIATE(MusicWorksInfo)
TAVRIN_INSTANTIATE(PaintWorksInfo)
TAVRIN_INSTANTIATE(VideoWorksInfo)

// ---- cost records (credits_config.h) ----
#include "app/state/credits_config.h"

namespace {
// Any JSON number, fraction dropped toward zero; missing or null gives 0.
qint64 truncatedOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QString::fromLatin1(key));
  if (v.isUndefined() || v.isNull()) return 0;
  // A number sent as text, such as "5", is an error here and is not converted.
  if (!v.isDouble()) throw JsonTypeError(QString::fromLatin1(key), "number", v);
  // The cut is toward zero, so 2.7 gives 2 and -1.9 gives -1.
  return json::truncatedTo<qint64>(v.toDouble());
}
}  // namespace

CreditsFreeTimes CreditsFreeTimes::fromJson(const QJsonObject& o) {
  CreditsFreeTimes r;
  r.free_times = truncatedOf(o, "free_times");
  r.left_times = truncatedOf(o, "left_times");
  return r;
}

QJsonObject CreditsFreeTimes::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("free_times"), free_times);
  o.insert(QStringLiteral("left_times"), left_times);
  return o;
}

CreditsConfig CreditsConfig::fromJson(const QJsonObject& o) {
  CreditsConfig r;
  r.credits = truncatedOf(o, "credits");
  r.orig_credits = truncatedOf(o, "orig_credits");
  // Kept as text, unlike the two amounts above, so a JSON number under this key is not truncated
  // to an integer here.
  r.total_credits = json::text(o, QStringLiteral("total_credits"), QStringLiteral("0"));
  const QJsonValue free = o.value(QStringLiteral("credits_free"));
  // Missing or null leaves credits_free unset, which differs from an object holding zero counts.
  // toJson writes the unset state as null, so it reads back as unset.
  if (!free.isUndefined() && !free.isNull()) {
    if (!free.isObject()) throw JsonTypeError(QStringLiteral("credits_free"), "object", free);
    r.credits_free = CreditsFreeTimes::fromJson(free.toObject());
  }
  return r;
}

QJsonObject CreditsConfig::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("credits"), credits);
  o.insert(QStringLiteral("orig_credits"), orig_credits);
  o.insert(QStringLiteral("total_credits"), total_credits);
  o.insert(QStringLiteral("credits_free"),
           credits_free ? QJsonValue(credits_free->toJson()) : QJsonValue(QJsonValue::Null));
  return o;
}
