/*
 * Serves fixed JSON for a family of themed video generators and for text to video, which has a
 * separate configuration layout and price. The themed types come from one table, and its rows
 * drive the configuration, the example cases and the recognition of credits types. answer() takes
 * requests in a set order: credits first, then text to video, then the themed types looked up from
 * the body. Replies depend on the request and the base URL alone, so no call needs another before
 * it.
 */
#include "tests/backend/sora_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

// The first path belongs to the themed types alone. The other three are shared, and answer()
// claims them only when the body names a type it knows.
const std::string kSoraConfigPath = "/tweetSora/commonConfig";
const std::string kSoraModulePath = "/tweet/toolModule";
const std::string kSoraCasePath = "/tweet/hotCase";
const std::string kSoraCreditsPath = "/credits/check";

// One row describes one generator. type is both the exact key for requests and the prefix of its
// credits types, so a new row must not begin with another row's type if the two are to be priced
// apart.
struct SoraType {
  const char* type;
  const char* title;
  const char* placeholder;
  bool crop;
};

// The last row turns crop off, so the replies include a configuration without crop ratios.
const SoraType kSoraTypes[] = {
    {"sora_dongmanduanju", "AI动漫短剧", "描述你想要的动漫短剧画面", true},
    {"sora_zhenrenduanju", "AI真人短剧", "描述你想要的真人短剧情节", true},
    {"sora_daihuo", "AI带货视频", "描述你的商品卖点", true},
    {"sora_mendian", "AI门店引流", "描述你的门店特色", false},
};

// The pointer refers to the static table, so it stays valid and must not be freed. An unknown or
// missing type gives null, which answer() treats differently from path to path.
const SoraType* soraTypeOf(const QString& type) {
  for (const SoraType& t : kSoraTypes)
    if (type == QLatin1String(t.type)) return &t;
  return nullptr;
}

// The two models differ on purpose in what they offer: m1 lists four kinds of option, m2 a
// duration of 5 and nothing else. Their credits types are built from the row, for example
// "sora_daihuo_credits" and "sora_daihuo_lite_credits", and both keep the prefix that
// soraCredits() looks for.
QJsonObject soraConfig(const SoraType& t) {
  const QJsonObject full{{"aspect_ratio", QJsonArray{"9:16", "16:9"}},
                         {"duration", QJsonArray{5, 10}},
                         {"resolution", QJsonArray{"720p", "1080p"}},
                         {"sound", QJsonArray{1, 0}}};
  QJsonObject c{
      {"placeholder", t.placeholder},
      {"pixel", QJsonObject{{"min", 512}, {"max", 4096}}},
      {"prompt_length", QJsonObject{{"min", 5}, {"max", 500}}},
      {"prompt_example",
       QJsonArray{QJsonObject{{"title", "雨夜重逢"}, {"prompt", "雨夜的车站，两位老友撑伞重逢，镜头缓缓推近"}},
                  QJsonObject{{"title", "清晨集市"}, {"prompt", "清晨的集市热闹非凡，摊主吆喝，阳光洒在果蔬上"}}}},
      {"gen_models",
       QJsonArray{QJsonObject{{"model_id", "m1"}, {"name", "灵动 Pro"}, {"desc", "画面细腻，支持声音"},
                              {"tag", "推荐"}, {"credits_type", QString::fromLatin1(t.type) + "_credits"},
                              {"args", full}},
                  QJsonObject{{"model_id", "m2"}, {"name", "灵动 Lite"}, {"desc", "生成更快"}, {"tag", ""},
                              {"credits_type", QString::fromLatin1(t.type) + "_lite_credits"},
                              {"args", QJsonObject{{"duration", QJsonArray{5}}}}}}},
  };
  // Without crop the key is missing altogether, not an empty array, so a client has to handle its
  // absence.
  if (t.crop) c.insert("crop", QJsonArray{"9:16", "16:9", "1:1"});
  return c;
}

// The three cases vary one thing at a time: 1 has no picture, 2 adds an input picture of 720 by
// 1280, and 3 switches to m2 with 5 seconds. Numbers such as the duration are strings here,
// although the configuration lists them as JSON numbers.
QJsonObject soraCase(const QString& base, const SoraType& t, int i) {
  const QString id = QStringLiteral("%1-%2").arg(QString::fromLatin1(t.type)).arg(i);
  QJsonObject params{{"type", t.type},
                     {"image_url", i == 2 ? base + QStringLiteral("drawn/%1-input.png?w=720&h=1280").arg(id) : QString()},
                     {"image_size", i == 2 ? QJsonArray{720, 1280} : QJsonArray{}},
                     {"prompt", QStringLiteral("示例%1：镜头跟随主角穿过热闹的街道").arg(i)},
                     {"model_id", i == 3 ? "m2" : "m1"},
                     {"duration", i == 3 ? "5" : "10"}};
  // Case 3 uses m2, whose args in soraConfig() list a duration alone, so the other options are
  // left out to agree with that.
  if (i != 3) {
    params.insert("sound", "1");
    params.insert("aspect_ratio", "9:16");
    params.insert("resolution", "720p");
  }
  // The explore_id runs from 801 to 803 for every themed type, so it tells cases apart within one
  // reply only.
  return QJsonObject{{"explore_id", QStringLiteral("%1").arg(800 + i)},
                     {"type", t.type},
                     {"page", ""},
                     {"title", QStringLiteral("%1示例%2").arg(QString::fromUtf8(t.title)).arg(i)},
                     {"label", t.title},
                     {"label2", ""},
                     {"media", "video"},
                     {"image_url", base + QStringLiteral("drawn/%1.png?w=540&h=960").arg(id)},
                     {"image_size", "[540, 960]"},
                     {"video_url", base + QStringLiteral("made/work.mp4")},
                     {"avg_color", "#6E7F99"},
                     {"viewed", "3.4k"},
                     {"params", QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))},
                     {"use_params", "1"},
                     {"is_collect", "0"},
                     {"unable", "0"},
                     {"activity", "0"},
                     {"desc", ""}};
}

// Prices a themed request from its chosen options. Ten seconds at 1080p with sound cost 10 + 20 +
// 10 + 5 = 45, and five seconds at 720p without sound cost 10 + 10 = 20.
std::optional<Reply> soraCredits(const QJsonObject& body) {
  const QString creditsType = body.value("credits_type").toString();
  bool family = false;
  // Matching by prefix lets the plain and the "_lite" credits types of a row through alike, and
  // both are then priced by the same formula.
  for (const SoraType& t : kSoraTypes) family = family || creditsType.startsWith(QLatin1String(t.type));
  if (!family) return std::nullopt;
  const QJsonObject args = body.value("args").toObject();
  // The options are read as strings. A missing duration, or one sent as a JSON number, turns into
  // an empty string and then 0, which leaves the base price of 10.
  int price = 10 + 2 * args.value("duration").toString().toInt();
  if (args.value("resolution").toString() == QLatin1String("1080p")) price += 10;
  if (args.value("sound").toString() == QLatin1String("1")) price += 5;
  return Reply::ok(QJsonObject{
      {"check", QJsonObject{{"credits", price}, {"orig_credits", price}, {"total_credits", "150"}, {"credits_free", QJsonValue()}}},
      {"credits", "150"}});
}

// Text to video ("sora_text2video"): its own configuration layout, examples without a
// picture, a cost of 8 plus 2 a second.
const std::string kTextToVideoConfigPath = "/tweetSora/text2videoConfig";
// Serves as the exact type of a case request and as the prefix of both models' credits types.
const char kTextToVideoType[] = "sora_text2video";

// Case 1 names model t1 and case 2 names t2, the ids that textToVideoConfig(2) offers; the two
// have to change together. No picture key goes into params, since this generator starts from text
// alone.
QJsonObject textToVideoCase(const QString& base, int i) {
  const QString id = QStringLiteral("sora_text2video-%1").arg(i);
  QJsonObject params{{"prompt", QStringLiteral("示例%1：海边日落，一只白鸟掠过金色的浪花").arg(i)},
                     {"model_id", i == 2 ? "t2" : "t1"},
                     {"duration", "5"},
                     {"aspect_ratio", "16:9"}};
  return QJsonObject{{"explore_id", QStringLiteral("%1").arg(900 + i)},
                     {"type", kTextToVideoType},
                     {"page", ""},
                     {"title", QStringLiteral("文生视频示例%1").arg(i)},
                     {"label", "AI文生视频"},
                     {"label2", ""},
                     {"media", "video"},
                     {"image_url", base + QStringLiteral("drawn/%1.png?w=960&h=540").arg(id)},
                     {"image_size", "[960, 540]"},
                     {"video_url", base + QStringLiteral("made/work.mp4")},
                     {"avg_color", "#4A6A99"},
                     {"viewed", "1.2k"},
                     {"params", QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))},
                     {"use_params", "1"},
                     {"is_collect", "0"},
                     {"unable", "0"},
                     {"activity", "0"},
                     {"desc", ""}};
}

// The prefix test accepts the credits types of t1 and t2 and prices them alike: 5 seconds cost 8 +
// 10 = 18, 10 seconds cost 28. Any other type gives nullopt, so that answer() can try the themed
// types.
std::optional<Reply> textToVideoCredits(const QJsonObject& body) {
  if (!body.value("credits_type").toString().startsWith(QLatin1String(kTextToVideoType))) return std::nullopt;
  const int price = 8 + 2 * body.value("args").toObject().value("duration").toString().toInt();
  return Reply::ok(QJsonObject{
      {"check", QJsonObject{{"credits", price}, {"orig_credits", price}, {"total_credits", "150"}, {"credits_free", QJsonValue()}}},
      {"credits", "150"}});
}

}  // namespace

// The argument sets how many models are offered: 1 gives t1, 2 or more gives t1 and t2. The themed
// layout keeps its placeholder at the top level, while this one nests it under config with the
// text limits.
QJsonObject SoraStudio::textToVideoConfig(int models) {
  const QJsonObject full{{"aspect_ratio", QJsonArray{"16:9", "9:16"}},
                         {"duration", QJsonArray{5, 10}},
                         {"resolution", QJsonArray{"720p"}},
                         {"sound", QJsonArray{0, 1}}};
  QJsonObject c{{"config", QJsonObject{{"placeholder", "描述你想看到的画面"}, {"text_length", QJsonObject{{"min", 5}, {"max", 500}}}}},
                {"prompt", QJsonArray{QJsonObject{{"title", "海边日落"}, {"prompt", "海边日落，一只白鸟掠过金色的浪花"}},
                                      QJsonObject{{"title", "雪夜小镇"}, {"prompt", "雪夜的小镇，窗口透出暖黄的灯光"}}}}};
  QJsonArray list;
  if (models >= 1)
    list.append(QJsonObject{{"model_id", "t1"}, {"name", "灵动 文生"}, {"desc", "画面细腻"}, {"tag", "推荐"},
                            {"credits_type", "sora_text2video_t1_credits"}, {"args", full}});
  if (models >= 2)
    list.append(QJsonObject{{"model_id", "t2"}, {"name", "灵动 极速"}, {"desc", "生成更快"}, {"tag", ""},
                            {"credits_type", "sora_text2video_t2_credits"},
                            {"args", QJsonObject{{"duration", QJsonArray{5}}}}});
  // With zero or a negative count the key itself is left out, which is a different case for a
  // client than an empty list.
  if (models > 0) c.insert("gen_models", list);
  return c;
}

// Names the two configuration paths, which get a reply whatever the body holds; for the themed
// path that may be a failure.
bool SoraStudio::isSoraPath(const std::string& path) {
  return path == kSoraConfigPath || path == kTextToVideoConfigPath;
}

std::optional<Reply> SoraStudio::answer(const Request& r, const std::string& baseUrl) {
  const QJsonObject body = r.bodyObject();
  // Credits requests are settled here because they are recognised by credits_type, not by the type
  // that the lookup further down reads. The two price functions accept different prefixes, so at
  // most one of them answers.
  if (r.path == kSoraCreditsPath) {
    if (auto text = textToVideoCredits(body)) return text;
    return soraCredits(body);
  }
  if (r.path == kTextToVideoConfigPath) return Reply::ok(textToVideoConfig(2));
  // This has to come before the table lookup: the text to video type has no row in kSoraTypes, so
  // the lookup would give null and the request would end as not handled.
  if (r.path == kSoraCasePath && body.value("type").toString() == QLatin1String(kTextToVideoType)) {
    const QString base = QString::fromStdString(baseUrl);
    return Reply::ok(QJsonObject{{"case", QJsonArray{textToVideoCase(base, 1), textToVideoCase(base, 2)}}});
  }
  const SoraType* t = soraTypeOf(body.value("type").toString());
  if (r.path == kSoraConfigPath) {
    // This path has no other claimant in the shown order, so an unknown type gets an error reply
    // in place of nullopt.
    if (!t) return Reply::failure(10003, "参数错误: type");
    return Reply::ok(soraConfig(*t));
  }
  // On the remaining paths an unknown type may belong to another feature, so it is passed on.
  // Below this point t is never null and can be dereferenced.
  if (!t) return std::nullopt;
  // The from value of the request is echoed into the link, so a test can check that it was sent;
  // if it is missing, the reply holds an empty string.
  if (r.path == kSoraModulePath)
    return Reply::ok(QJsonObject{{"list", QJsonArray{QJsonObject{
                                              {"type", "writing"}, {"title", "AI写作"}, {"tool_id", "11"},
                                              {"from", body.value("from").toString()}}}}});
  if (r.path == kSoraCasePath) {
    const QString base = QString::fromStdString(baseUrl);
    QJsonArray cases;
    for (int i = 1; i <= 3; ++i) cases.append(soraCase(base, *t, i));
    return Reply::ok(QJsonObject{{"case", cases}});
  }
  return std::nullopt;
}

}  // namespace localbackend
