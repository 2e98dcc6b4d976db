#pragma once
// The works records every creation flows into, the module descriptor every creation page
// receives as `module_info`, the examples and their load state.
//
// Reading: a missing or null key gives the reading default; a present value of the wrong
// kind raises JsonTypeError (fromJson never substitutes a default for it). toJson writes every
// field under its key. Records built in code start with the "built-in" defaults, which differ
// from the reading defaults for the size fields ("0" against "").

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

struct ApiResult;

// Status texts of all four works records.
namespace works_status {
inline constexpr const char* kWaiting = "0";
inline constexpr const char* kMaking = "1";
inline constexpr const char* kDone = "2";
inline constexpr const char* kFailed = "3";
inline constexpr const char* kRefused = "4";  // failed: the content broke the rules
// "0" and "1": not finished yet; cards count down and poll.
bool isUnfinished(const QString& status);
}  // namespace works_status

// One work of the AI image tools (/play/history, /play/works).
struct ToolWorksInfo {
  QString works_id;
  QString type;
  QString page;
  QString title;
  QString text;
  QString works_url;
  QString download_works_url;
  QString video_cover_url;
  QString video_url;
  QString video_width;
  QString video_height;
  QString video_size;
  QString video_duration;
  QString img_width = QStringLiteral("0");
  QString img_height = QStringLiteral("0");
  QString params;  // JSON text of the inputs
  QString tweet_title;
  QString create_time;
  QString status;
  QString status_desc;
  QString waiting_time;         // whole seconds as text
  double waiting_end_time = 0;  // local end time, seconds since the epoch

  static ToolWorksInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  static const QStringList& keys();  // table order
  bool operator==(const ToolWorksInfo&) const = default;
};

// One AI music work (/music/history, /music/works).
struct MusicWorksInfo {
  QString example_id;
  QString category;
  QString type;
  QString music_type;
  QString title;
  QString inspiration;
  QString lyrics;
  QString singer_gender;
  QString music_style;
  QString works_id;
  QString detail_id;  // sent with works_id when a music card polls
  QString desc;
  QString cover_url;
  QString music_url;
  QString music_duration;
  QString download_music_url;
  QString create_time;
  QString status;
  QString status_desc;
  QString waiting_time;
  double waiting_end_time = 0;

  static MusicWorksInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  static const QStringList& keys();
  bool operator==(const MusicWorksInfo&) const = default;
};

// One AI painting (/draw/works, /draw/worksInfo; route argument `artinfo`).
struct PaintWorksInfo {
  QString works_id;
  QString account_id;
  QString title;
  QString video_cover_url;
  QString works_url;
  QString works_original_url;
  QString download_works_url;
  QString prompt;
  QString width = QStringLiteral("0");
  QString height = QStringLiteral("0");
  QString tweet_title;
  QString create_time;
  QString status;
  QString status_desc;
  QString works_status;  // carried and written back
  QString waiting_time;
  double waiting_end_time = 0;

  static PaintWorksInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  static const QStringList& keys();
  bool operator==(const PaintWorksInfo&) const = default;
};

// One AI video work of any video feature (/tweet/works, /tweet/worksInfo).
struct VideoWorksInfo {
  QString works_id;
  QString xiaoshuo_id;
  QString title;
  QString text;
  QString video_cover_url;
  QString video_url;
  QString video_width;
  QString video_height;
  QString video_size;
  QString video_duration;
  QString download_video_url;
  QString img_width = QStringLiteral("0");
  QString img_height = QStringLiteral("0");
  QString type;
  QString module_title;
  QString create_time;
  QString status;
  QString status_desc;
  QString waiting_time;
  double waiting_end_time = 0;

  static VideoWorksInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  static const QStringList& keys();
  bool operator==(const VideoWorksInfo&) const = default;
};

// The header tip of a works list page (`tips` of the page answer).
struct ListTips {
  QString content;
  QString value;
  QString value_color;

  static ListTips fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const ListTips&) const = default;
};

// The descriptor of a creation module, passed between pages as `module_info`.
struct ModuleInfo {
  QString type;  // module key: selects page, configuration and cost
  QString page;  // page key where it differs from the type
  QString title;
  QString quick_button_title;
  QString desc;
  QString background_image;
  QString background_color_s;
  QString background_color_e;
  QString background_icon;
  QString from;
  QString tool_id = QStringLiteral("0");  // "0": no tool; left out of the tool sheets

  static ModuleInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  static const QStringList& keys();
  // A copy through JSON, changed without touching the source.
  ModuleInfo copy() const { return fromJson(toJson()); }
  bool operator==(const ModuleInfo&) const = default;
};

// Load state of an example's detail and of the inspiration feed.
struct ViewStateCode {
  qint64 code = 0;
  static constexpr qint64 kNone = 0;      // nothing loaded, nothing shown
  static constexpr qint64 kLoading = 2;   // a loading indicator is shown
  static constexpr qint64 kFinished = 3;  // content shown, not loaded again
  static ViewStateCode none() { return {kNone}; }
  static ViewStateCode loading() { return {kLoading}; }
  static ViewStateCode finished() { return {kFinished}; }
  bool operator==(const ViewStateCode&) const = default;
};

// An example whose settings can be reused to make the same work again.
struct XingtuTask;

struct ExploreItem {
  QString explore_id;
  QString type;
  QString page;
  QString title;
  QString label;
  QString label2;
  QString media;
  QString image_url;
  QString image_size;  // JSON text of [width, height]
  QString video_url;
  QString avg_color;
  QString viewed;
  QString params;      // JSON text of the post data ("make the same")
  QString use_params;  // "1" when params may be reused
  QString is_collect;  // "1" when in the favourites
  QString unable = QStringLiteral("0");
  QString activity = QStringLiteral("0");
  QString desc;
  // Never serialised.
  QString heroTag;
  ViewStateCode loadState;
  // The Xingtu task of an activity item, once its details were fetched.
  std::shared_ptr<const XingtuTask> xingtuTask;
  quint64 viewKey = nextViewKey();  // identifies the item's view on screen

  static ExploreItem fromJson(const QJsonObject& o);
  QJsonObject toJson() const;  // the eighteen JSON keys only
  static const QStringList& keys();
  static quint64 nextViewKey();
};

// Feed lists hold their items by identity: the detail pager and the favourites edit the same
// items the grid shows.
using ExploreItemPtr = std::shared_ptr<ExploreItem>;

// One page of feed items as read from its answer.
struct ExplorePage {
  QList<ExploreItemPtr> items;
  bool received = false;  // a success whose data is an object holding a list under the key
  int skipped = 0;        // malformed elements left out (each one logged)
};

// Reads the list under `key` of a feed answer's data ("explore", "collect", "list"). A failed
// answer, data that is not an object, or a key that is absent or holds no list is not
// received. A malformed element (not an object, a wrong-typed value) is skipped and logged
// as `errorLog` + the error; the rest of the page stays.
ExplorePage parseExplorePage(const ApiResult& answer, const QString& key, const QString& errorLog);

// What one list page moves: the first-load flag, the page number and the tips.
struct WorksPageCursor {
  bool firstLoad = true;
  int page = 1;  // the page the next load asks for
  ListTips tips;
};

// One page of works as read from its answer.
template <class Record>
struct WorksPage {
  QList<Record> items;
  bool received = false;  // a success answer carrying an object was read
  int skipped = 0;        // malformed entries left out (each one logged)
};

// The seconds since the epoch with the milliseconds as fraction, from appClock().
double worksNow();

// Reads one page answer into records. Unfinished works with an integer `waiting_time` get
// waiting_end_time = now + waiting_time. The page number advances only when the answer was
// a success, so a failed or refused load asks for the same page again. A malformed entry
// (not an object, a wrong-typed value) is skipped and logged; the rest of the page stays.
// A `waiting_time` that is not a whole number is kept as text (end time left as sent) so
// the card can retry. `logPrefix` starts the log lines ("AiPaintListLogic" etc.).
template <class Record>
WorksPage<Record> parseWorksPage(WorksPageCursor& cursor, const ApiResult& answer,
                                 const QString& logPrefix, double now = worksNow());

extern template WorksPage<ToolWorksInfo> parseWorksPage(WorksPageCursor&, const ApiResult&,
                                                        const QString&, double);
extern template WorksPage<MusicWorksInfo> parseWorksPage(WorksPageCursor&, const ApiResult&,
                                                         const QString&, double);
extern template WorksPage<PaintWorksInfo> parseWorksPage(WorksPageCursor&, const ApiResult&,
                                                         const QString&, double);
extern template WorksPage<VideoWorksInfo> parseWorksPage(WorksPageCursor&, const ApiResult&,
                                                         const QString&, double);

// now + integer waiting_time for an unfinished record; false when waiting_time is not a
// whole number (the record is left unchanged). Done records and empty waiting times are
// left as they are and count as true.
template <class Record>
bool applyWaitingEnd(Record& r, double now);

extern template bool applyWaitingEnd(ToolWorksInfo&, double);
extern template bool applyWaitingEnd(MusicWorksInfo&, double);
extern template bool applyWaitingEnd(PaintWorksInfo&, double);
extern template bool applyWaitingEnd(VideoWorksInfo&, double);

// Records travel in route arguments as values (`module_info`, `artinfo`).
Q_DECLARE_METATYPE(ToolWorksInfo)
Q_DECLARE_METATYPE(MusicWorksInfo)
Q_DECLARE_METATYPE(PaintWorksInfo)
Q_DECLARE_METATYPE(VideoWorksInfo)
Q_DECLARE_METATYPE(std::shared_ptr<VideoWorksInfo>)
Q_DECLARE_METATYPE(ModuleInfo)
Q_DECLARE_METATYPE(ExploreItem)
Q_DECLARE_METATYPE(ExploreItemPtr)
Q_DECLARE_METATYPE(QList<ExploreItemPtr>)
