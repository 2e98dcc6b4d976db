/*
 * Serves a feed of generated items: its categories, pages, item details and the collect action.
 * Items are not stored: item() computes one from its category, its number k and the base address,
 * and an id such as "c1-5" names the category and k. explorePage() chooses the numbers by slot and
 * seed, while exploreInfo() and itemById() search for an id and rebuild the same item, so feed and
 * details agree. exploreInfo() then overwrites the fields that the feed leaves at placeholders.
 */
#include "tests/backend/explore_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <array>

#include "tests/backend/draw_studio.h"

namespace localbackend {

namespace {

constexpr const char* kCategoryPath = "/tweetExplore/category";
constexpr const char* kExplorePath = "/tweetExplore/explore";
constexpr const char* kExploreInfoPath = "/tweetExplore/exploreInfo";
constexpr const char* kDoCollectPath = "/tweetExplore/doCollect";

struct FeedCategory {
  const char* id;
  const char* name;
  int items;  // pages of kPageSize; 0: the first page is empty
};
// A count other than 0 needs two properties: no factor 5, so that the steps in explorePage() reach
// every item, and a multiple of 12, so that wrapping past the end keeps the remainders of k modulo
// 3 and 4, on which media and activity depend.
constexpr std::array<FeedCategory, 3> kCategories{{
    {"1", "推荐", 36},
    {"2", "视频", 24},
    {"3", "新上", 0},
}};

constexpr std::array<const char*, 8> kTitles{
    "山间晨雾里的小木屋", "赛博城市的雨夜霓虹", "海边日落与长发少女", "古风庭院中的红梅",
    "宇航员在花田里漫步", "水彩风格的猫咪午后", "沙漠驼队穿过星河", "童话森林里的蘑菇屋"};

// Picture sizes as the back end reports them; the picture is drawn smaller in the same ratio.
constexpr std::array<std::array<int, 2>, 6> kSizes{{
    {720, 1280}, {1280, 720}, {768, 1024}, {1024, 1024}, {900, 1200}, {600, 1100}}};

// The clips scripts/make-guide-media makes, by number: a video item's size is its clip's.
constexpr std::array<std::array<int, 2>, 3> kClipSizes{{{360, 640}, {640, 360}, {360, 480}}};

// The details of an item: the module it opens (every make-same kind in turn, songs their music
// kind), its settings and the flags the feed leaves out.
struct ExploreDetailRow {
  const char* page;
  const char* label2;
};
// An item takes row k % 22, so k = 23 is back at row 1; songs ignore their row. The last row is a
// kind that exploreDetailParams() has no branch for.
constexpr std::array<ExploreDetailRow, 22> kDetailRows{{
    {"sora", "图生视频"}, {"sora_image2frame", "首尾帧"}, {"sora_image2effect", "视频特效"},
    {"sora_text2video", "文生视频"}, {"sora_daihuo", "带货视频"}, {"sora_mendian", "门店引流"},
    {"lips_sync", "对口型"}, {"lips_video", "AI口播视频"}, {"lips_image", "照片口播"},
    {"videomix", "混剪成片"}, {"text2video", "一键成片"}, {"text2image", "AI绘画"},
    {"image2image", "图生图"}, {"video_dance", "舞蹈秀"}, {"sora_zhenrenduanju", "真人短剧"},
    {"sora_dongmanduanju", "动漫短剧"}, {"play_photo_enhance", "高清修复"}, {"play_remove_bg", "抠图"},
    {"audio2text_shipin", "视频提取文案"}, {"chat", "AI聊天"}, {"lips_sync", "对口型"},
    {"unknown_kind", "新功能"},
}};

QJsonObject item(const FeedCategory& c, int k, const std::string& base) {
  const QString id = QStringLiteral("c%1-%2").arg(QLatin1String(c.id)).arg(k);
  const bool videoFeed = QLatin1String(c.id) == QLatin1String("2");
  QString media = QStringLiteral("image");
  // In the video feed three of four items are videos, elsewhere those with k % 3 = 1. Only an item
  // that is not a video can become a song: in category "1" k = 5 is one, but k = 19 is a video,
  // although 19 % 7 = 5.
  if (videoFeed ? k % 4 != 3 : k % 3 == 1) media = QStringLiteral("video");
  else if (k % 7 == 5) media = QStringLiteral("audio");
  const bool video = media == QLatin1String("video");
  // For a video the index k % 3 is also the clip number in its video_url, so both must change
  // together or the size would belong to another clip.
  const auto& size = video ? kClipSizes[size_t(k) % kClipSizes.size()] : kSizes[size_t(k) % kSizes.size()];
  // The height follows from the width of 480, with the fraction dropped: 720 x 1280 gives 480 *
  // 1280 / 720 = 853.
  const int w = 480, h = 480 * size[1] / size[0];
  QString imageSize = QStringLiteral("[%1,%2]").arg(size[0]).arg(size[1]);
  // A few sizes the studio cannot read: it falls back to its default ratio.
  if (k == 4) imageSize = QString();
  if (k == 10) imageSize = QStringLiteral("x");
  if (k == 16) imageSize = QStringLiteral("[1.5,2]");
  // An item is of the module its details open (a song of its music kind), named alike in the
  // feed and in the details.
  const bool song = media == QLatin1String("audio");
  // exploreInfo() repeats this choice of row and kind to fill page; if the two drifted apart, one
  // item would carry different values in type and page.
  const ExploreDetailRow& row = kDetailRows[size_t(k) % kDetailRows.size()];
  const QString kind = song ? QStringLiteral("music_lyrics") : QLatin1String(row.page);
  const QString label = song ? QStringLiteral("AI音乐") : QString::fromUtf8(row.label2);
  const QString baseUrl = QString::fromStdString(base);
  // averageColor() needs the very name used in image_url, since the colours are derived from the
  // name.
  const std::string name = id.toStdString();
  // page, label2 and params are placeholders here, and the flags are the texts "0" and "1". For k
  // = 5, viewed is 1 + 185 % 9 = 6 and 65 % 10 = 5, so "6.5w".
  return QJsonObject{
      {"explore_id", id},
      {"type", kind},
      {"page", QString()},
      {"title", QString::fromUtf8(kTitles[size_t(k) % kTitles.size()])},
      {"label", label},
      {"label2", QString()},
      {"media", media},
      {"image_url", baseUrl + QStringLiteral("drawn/%1.png?w=%2&h=%3").arg(id).arg(w).arg(h)},
      {"image_size", imageSize},
      {"video_url", video   ? baseUrl + QStringLiteral("static/inspire/clip_%1.mp4").arg(k % 3)
                    : media == QLatin1String("audio") ? baseUrl + QStringLiteral("static/inspire/song_%1.m4a").arg(k % 2)
                                                      : QString()},
      {"avg_color", QString::fromStdString(DrawStudio::averageColor(name))},
      {"viewed", QStringLiteral("%1.%2w").arg(1 + (k * 37) % 9).arg((k * 13) % 10)},
      {"params", QStringLiteral("{}")},
      {"use_params", QStringLiteral("1")},
      {"is_collect", QStringLiteral("0")},
      {"unable", QStringLiteral("0")},
      {"activity", k % 4 == 2 ? QStringLiteral("1") : QStringLiteral("0")},
      {"desc", QStringLiteral("示例描述 ") + id},
  };
}

Reply explorePage(const Request& r, const std::string& base) {
  const QJsonObject body = r.bodyObject();
  // Both must be JSON numbers; the text "1" is refused, with the key named in the message.
  for (const char* key : {"page", "page_seed"})
    if (!body.value(QLatin1String(key)).isDouble()) return Reply::failure(10003, std::string("参数错误: ") + key);
  const QString id = body.value(QStringLiteral("category_id")).toString();
  const long long page = static_cast<long long>(body.value(QStringLiteral("page")).toDouble());
  const long long seed = static_cast<long long>(body.value(QStringLiteral("page_seed")).toDouble());
  QJsonArray list;
  for (const FeedCategory& c : kCategories) {
    // An unknown category, the empty one or a page below 1 gives success with an empty list, not a
    // failure. Without the last test, page 0 would start at a negative slot.
    if (id != QLatin1String(c.id) || c.items == 0 || page < 1) continue;
    // Four slots in a row hold k, k+5, k+10 and k+15: every residue modulo 3 and 4, so each
    // first row holds a video and an item from a Xingtu task, whatever the seed.
    for (long long slot = (page - 1) * ExploreStudio::kPageSize; slot < page * ExploreStudio::kPageSize && slot < c.items; ++slot) {
      // 5 shares no factor with the counts: each seed gives one whole order of the items.
      const int k = int((slot * 5 + seed) % c.items);
      // With seed 7 in category "1", slots 0 to 3 give k = 7, 12, 17 and 22, and slot 6 wraps to
      // 37 % 36 = 1. The seed must stay the same from page to page, or items would repeat and
      // others be missed.
      list.append(item(c, k, base));
    }
  }
  return Reply::ok(QJsonObject{{"explore", list}});
}

// Builds the settings an item of this kind carries. The plain comparisons match whole names, so
// "sora_text2video" falls into neither the "sora" nor the "text2video" branch and gets the last
// return.
QJsonObject exploreDetailParams(const QString& page, const QString& picture, int k) {
  const QString prompt = QStringLiteral("示例提示词 %1").arg(k);
  // The picture address already has a query with w and h, so "&last=1" adds one more parameter and
  // makes the second address differ from the first.
  if (page.startsWith(QLatin1String("sora_image2frame")))
    return {{"image_num", "2"}, {"image_url", picture}, {"image_url2", picture + "&last=1"}, {"prompt", prompt}};
  if (page == QLatin1String("sora") || page == QLatin1String("sora_image2effect"))
    return {{"image_num", "1"}, {"image_url", picture}, {"prompt", prompt}};
  if (page == QLatin1String("lips_sync"))
    return k % 2 ? QJsonObject{{"image_url", picture}, {"video_url", ""}, {"template_id", "ls1"}}
                 : QJsonObject{{"image_url", picture}, {"video_url", ""}, {"template_id", ""}};
  if (page == QLatin1String("lips_video") || page == QLatin1String("lips_image"))
    return {{"image_url", picture}, {"audio_url", "https://example.invalid/voice.mp3"}, {"text", "口播文案"}};
  if (page == QLatin1String("text2video") || page == QLatin1String("videomix"))
    return {{"title", "成片标题"}, {"text", QStringLiteral("成片文案 %1").arg(k)}};
  // The kinds with this prefix share their settings and differ by type. image_size is fixed and
  // does not follow the size of the picture.
  if (page.startsWith(QLatin1String("play_")))
    return {{"type", page}, {"image_url", picture}, {"image_size", "480,640"}};
  return {{"prompt", prompt}, {"image_url", picture}};
}

Reply exploreInfo(const Request& r, const std::string& base) {
  const QString id = r.bodyObject().value(QStringLiteral("explore_id")).toString();
  for (const FeedCategory& c : kCategories) {
    for (int k = 0; k < c.items; ++k) {
      QJsonObject e = item(c, k, base);
      // An id contains its category, so no two items share one and the first match is the right
      // one.
      if (e.value("explore_id").toString() != id) continue;
      const ExploreDetailRow& row = kDetailRows[size_t(k) % kDetailRows.size()];
      const bool song = e.value("media").toString() == QLatin1String("audio");
      const QString page = song ? QStringLiteral("music_lyrics") : QLatin1String(row.page);
      // The doubled backslash puts a backslash and an n into the lyrics, not a line break, and
      // they are still two characters once params has been parsed. inspiration is empty for odd k:
      // k = 5 has none, k = 12 has one.
      QJsonObject params = song ? QJsonObject{{"music_style", "流行, 轻快"},
                                              {"inspiration", k % 2 ? QString() : QStringLiteral("夏日海边的歌")},
                                              {"lyrics", "第一句歌词\\n第二句歌词"},
                                              {"title", e.value("title")}}
                                : exploreDetailParams(page, e.value("image_url").toString(), k);
      // Items with k % 4 = 2 have this flag, so k = 2 gets "x2". It has to be added before params
      // is turned into text below.
      if (e.value("activity").toString() == QLatin1String("1")) params.insert("xiaoshuo_id", QStringLiteral("x%1").arg(k));
      e.insert("page", page);
      e.insert("label2", song ? QStringLiteral("AI音乐") : QString::fromUtf8(row.label2));
      // params travels as JSON text inside the JSON, like the "{}" of the feed, so a reader has to
      // parse it separately.
      e.insert("params", QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
      // These flags can differ from the feed, which reports fixed values: use_params is "0" for k
      // = 5, 11 and so on, unable is "1" for k = 9, and is_collect is "1" for k = 1, 6, 11 and so
      // on.
      e.insert("use_params", k % 6 == 5 ? "0" : "1");
      e.insert("unable", k == 9 ? "1" : "0");
      e.insert("is_collect", k % 5 == 1 ? "1" : "0");
      return Reply::ok(QJsonObject{{"explore", e}});
    }
  }
  return Reply::failure(10004, "作品不存在");
}

// Nothing is stored: the status is echoed, and a later exploreInfo() still computes is_collect
// from k. The refusal matches "c1-6" and "c2-6" but not "c1-16", which ends in "-16".
Reply doCollect(const Request& r) {
  const QJsonObject body = r.bodyObject();
  const QString id = body.value(QStringLiteral("explore_id")).toString();
  // One item the back end refuses, so the studio's refusal shows.
  if (id.endsWith(QLatin1String("-6"))) return Reply::failure(10005, "该作品暂不支持收藏");
  return Reply::ok(QJsonObject{{"explore_id", id}, {"status", body.value(QStringLiteral("status"))}});
}

}  // namespace

// Compares the id before calling item(), so only the match has its picture drawn for the average
// colour. An unknown id gives nullopt.
std::optional<QJsonObject> ExploreStudio::itemById(const QString& exploreId, const std::string& baseUrl) {
  for (const FeedCategory& c : kCategories)
    for (int k = 0; k < c.items; ++k)
      if (QStringLiteral("c%1-%2").arg(QLatin1String(c.id)).arg(k) == exploreId) return item(c, k, baseUrl);
  return std::nullopt;
}

// Names the same four paths that answer() handles, so answer() returns a reply whenever this is
// true.
bool ExploreStudio::isFeedPath(const std::string& path) {
  return path == kCategoryPath || path == kExplorePath || path == kExploreInfoPath || path == kDoCollectPath;
}

std::optional<Reply> ExploreStudio::answer(const Request& r, const std::string& baseUrl) {
  if (r.path == kCategoryPath) {
    QJsonArray categories;
    // Category "3" is listed like the others, although its pages are empty.
    for (const FeedCategory& c : kCategories)
      categories.append(QJsonObject{{"category_id", QLatin1String(c.id)}, {"name", QString::fromUtf8(c.name)}});
    return Reply::ok(QJsonObject{{"category", categories}});
  }
  if (r.path == kExplorePath) return explorePage(r, baseUrl);
  if (r.path == kExploreInfoPath) return exploreInfo(r, baseUrl);
  if (r.path == kDoCollectPath) return doCollect(r);
  return std::nullopt;
}

}  // namespace localbackend
