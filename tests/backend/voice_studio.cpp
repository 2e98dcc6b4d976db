/*
 * Serves canned and lightly stateful replies for the "/tweetLipsVideo/" voice pages, plus the WAV
 * tones their sample links point at. answer() strips the prefix, reads the JSON body and walks a
 * chain of action names; the helpers above it only build JSON or check text. Submissions store a
 * Job under a fresh id, and the matching query counts how often it was asked, so progress depends
 * on the number of queries and not on time. Finished clones join the voice list and finished
 * dubbings go to audios_, where getAudioInfo and confirmAudio look them up. The history list is
 * fixed data, filtered by the ids deleted so far, and does not read audios_.
 */
#include "tests/backend/voice_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cmath>
#include <cstdint>
#include <functional>

namespace localbackend {

namespace {

const std::string kVoicePrefix = "/tweetLipsVideo/";

QString voiceBase(const std::string& baseUrl) { return QString::fromStdString(baseUrl); }

// Builds one voice entry. Both links are formed from the id, so id "sv_1" gives
// "drawn/voice_sv_1.png" and "voice/sample/sv_1.wav". They are appended straight to `base`, which
// therefore has to end with a slash. The speed is text, like the other fields.
QJsonObject voiceOf(const QString& base, const QString& id, const QString& name, const QString& sub,
                    const QString& gender, const QString& speed, const QString& created) {
  return QJsonObject{{"voice_id", id},
                     {"voice_name", name},
                     {"voice_sub_name", sub},
                     {"voice_gender", gender},
                     {"voice_avatar", base + "drawn/voice_" + id + ".png?w=160&h=160"},
                     {"audio_url", base + "voice/sample/" + id + ".wav"},
                     {"voice_speed", speed},
                     {"create_time", created}};
}

// With withDuration false the `duration` key is absent altogether, and maxSeconds is ignored; the
// stock-voice page passes 0 for it. The lower limits, 15 characters and 10 seconds, are the same
// for each page.
QJsonObject voiceConfig(bool withDuration, int maxSeconds, const QString& placeholder) {
  QJsonObject c{{"text_length", QJsonObject{{"min", 15}, {"max", 500}}}, {"placeholder", placeholder}};
  if (withDuration) c.insert("duration", QJsonObject{{"min", 10}, {"max", maxSeconds}});
  return c;
}

QJsonArray voiceExamples() {
  return QJsonArray{
      QJsonObject{{"title", "门店开业"},
                  {"content", "各位朋友大家好，我们的新店今天正式开业，进店就有惊喜好礼，欢迎大家来坐坐。"}},
      QJsonObject{{"title", "好物推荐"},
                  {"content", "这款保温杯我已经用了一整个冬天，早上装的热水到晚上还是温的，推荐给每天通勤的你。"}},
      QJsonObject{{"title", "课程介绍"},
                  {"content", "这节课我们用十分钟讲清楚时间管理的三个方法，听完就能用在明天的工作里。"}}};
}

bool voiceIsWebAddress(const QString& s) { return s.startsWith("http://") || s.startsWith("https://"); }

// Accepts text made of digits alone: "12" passes, while "", "1.5", "-3" and " 3" fail. The empty
// check is needed because the loop would otherwise let an empty text through. The value itself is
// not limited, so "0" passes.
bool voiceWholeText(const QString& s) {
  if (s.isEmpty()) return false;
  for (const QChar c : s)
    if (!c.isDigit()) return false;
  return true;
}

// Appends the lowest `bytes` bytes of v, least significant first, as WAV headers and samples need
// them. For example v = 16000 (0x3E80) with 2 bytes appends 0x80, then 0x3E. Higher bytes are
// dropped without notice, and `bytes` must not exceed 4, the width of v.
void appendLe(std::string& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
}


// One history audio: its sample is a tone served here, its avatar a drawn picture (or none).
QJsonObject historyAudio(const QString& base, const QString& id, const QString& type, const QString& name,
                         const QString& seconds, const QString& created, bool avatar) {
  // The status is fixed at 2, the value a finished dubbing has in the query replies. The length is
  // passed through as text, so it can be a fraction or empty.
  return QJsonObject{{"audio_id", id},
                     {"type", type},
                     {"status", 2},
                     {"audio_name", name},
                     {"audio_url", base + "voice/sample/" + id + ".wav"},
                     {"audio_path", ""},
                     {"voice_avatar", avatar ? base + "drawn/voice_" + id + ".png?w=160&h=160" : QString()},
                     {"audio_duration", seconds},
                     {"create_time", created},
                     {"error", ""}};
}

// Three pages of the dubbing history; page 1 also carries an audio without an id and one
// whose length is a number (unreadable).
QJsonArray historyPage(const QString& base, int page) {
  // Any page other than 1, 2 or 3, including 0, leaves this array empty, which ends the paging.
  QJsonArray a;
  if (page == 1) {
    a.append(historyAudio(base, "h1", "extract", "提取音频_202405011020", "12.6", "2024-05-01 10:20:30", false));
    a.append(historyAudio(base, "h2", "clone", "我的声音1·门店开业", "30", "2024-05-02 09:15:00", true));
    // Built by hand because historyAudio() can only write the length as text; this item also lacks
    // the status and link fields.
    a.append(QJsonObject{{"audio_id", "hx"}, {"type", "system"}, {"audio_name", "时长不是文字"}, {"audio_duration", 15}});
    a.append(historyAudio(base, "h3", "recording", "录音配音·课程介绍", "0.4", "2024-05-03 18:05:00", false));
    a.append(historyAudio(base, "", "system", "没有编号的配音", "8", "2024-05-03 19:00:00", true));
    // Has an empty length and a create_time that is a word, not a date.
    a.append(historyAudio(base, "h4", "system", "AI 配音·好物推荐", "", "昨天", true));
    // deleteAudio refuses this id by name, so renaming "h5" here means changing it there too.
    a.append(historyAudio(base, "h5", "recording", "正在使用的录音", "21", "2024-05-04 08:03:00", false));
  } else if (page == 2) {
    a.append(historyAudio(base, "h6", "system", "AI 配音·新闻播报", "45", "2024-04-20 12:00:00", true));
    a.append(historyAudio(base, "h7", "clone", "我的声音2·旅行日记", "18", "2024-04-18 21:30:00", true));
    a.append(historyAudio(base, "h8", "recording", "录音配音·开场白", "9", "2024-04-15 07:45:00", false));
    a.append(historyAudio(base, "h9", "extract", "提取音频_202404101200", "60", "2024-04-10 12:00:00", false));
  } else if (page == 3) {
    a.append(historyAudio(base, "h10", "extract", "提取音频_202403011111", "33", "2024-03-01 11:11:00", false));
    a.append(historyAudio(base, "h11", "system", "AI 配音·晚安故事", "120", "2024-02-14 22:00:00", true));
    a.append(historyAudio(base, "h12", "clone", "我的声音1·生日祝福", "15", "2024-01-01 00:00:00", true));
  }
  return a;
}

}  // namespace

// Matches whole paths only; a longer path that merely starts with a known one gives false.
// "getAudioInfo" is not in the list although answer() handles it: for an id it does not know,
// answer() gives nullopt there. A new action has to be added both here and in answer().
bool VoiceStudio::isVoicePath(const std::string& path) {
  static const char* const kPaths[] = {"recordingDubbing", "cloneDubbing", "systemDubbing", "getVoiceList",
                                       "checkAllowCloneVoice", "submitCloneVoice", "submitCloneVoiceQuery",
                                       "submitTextToAudio", "submitTextToAudioQuery", "confirmAudio",
                                       "submitCustomAudio", "getAudioList", "deleteAudio"};
  for (const char* p : kPaths)
    if (path == kVoicePrefix + p) return true;
  return false;
}

std::string VoiceStudio::sampleWav(const std::string& name) {
  // 1.5 seconds at 16000 samples a second gives 24000 samples, or 48000 bytes of data.
  const int rate = 16000;
  const int samples = rate * 3 / 2;
  // The remainder keeps the pitch between 220 and 439 Hz. The same name gives the same tone within
  // a run, but std::hash may differ between standard libraries, so exact bytes should not be
  // expected across platforms.
  const double pitch = 220.0 + double(std::hash<std::string>{}(name) % 220);
  std::string b = "RIFF";
  // The RIFF size counts what follows this field: 36 header bytes plus the data, here 48036. The
  // whole string is 8 bytes longer.
  appendLe(b, 36 + samples * 2, 4);
  b += "WAVEfmt ";
  // The format block is 16 bytes long: PCM (1), one channel, the sample rate, bytes per second
  // (32000), bytes per sample frame (2) and bits per sample. The order and widths are fixed by the
  // WAV format.
  appendLe(b, 16, 4);
  appendLe(b, 1, 2);
  appendLe(b, 1, 2);
  appendLe(b, rate, 4);
  appendLe(b, rate * 2, 4);
  appendLe(b, 2, 2);
  appendLe(b, 16, 2);
  b += "data";
  appendLe(b, samples * 2, 4);
  for (int i = 0; i < samples; ++i) {
    // Ramps the volume up over the first 800 samples (50 ms) and down over the last 800, so the
    // tone does not click at its ends. At i = 400 the factor is 0.5; in the middle std::min caps
    // it at 1.
    const double fade = std::min(1.0, std::min(i, samples - i) / 800.0);
    // The peak of 9000 stays well inside the 16-bit range, so the cast cannot overflow. The cast
    // to uint16_t on the next line keeps the bit pattern of negative samples.
    const auto v = int16_t(std::lround(9000 * fade * std::sin(2 * M_PI * pitch * i / rate)));
    appendLe(b, uint16_t(v), 2);
  }
  return b;
}

std::optional<Reply> VoiceStudio::answer(const Request& r, const std::string& baseUrl) {
  // rfind with position 0 can match only at the start, so this is a prefix test.
  if (r.path.rfind(kVoicePrefix, 0) != 0) return std::nullopt;
  const std::string action = r.path.substr(kVoicePrefix.size());
  const QString base = voiceBase(baseUrl);
  const QJsonObject body = r.bodyObject();
  // Held until the reply is built, because ids, job counters and the maps are shared by all
  // requests, and the branches keep references and iterators into those maps.
  std::lock_guard lock(mutex_);

  if (action == "recordingDubbing")
    return Reply::ok(QJsonObject{{"config", voiceConfig(true, 60, "请输入您需要录制的文案内容，方便稍后对照文案进行录音")},
                                 {"example", voiceExamples()}});
  if (action == "cloneDubbing")
    return Reply::ok(QJsonObject{{"config", voiceConfig(true, 30, "请输入您需要配音的文案，至少 #MIN# 个字，最多 #MAX# 个字。")},
                                 {"example", voiceExamples()}});
  if (action == "systemDubbing")
    return Reply::ok(QJsonObject{{"config", voiceConfig(false, 0, "请输入您需要配音的文案，至少 #MIN# 个字。")},
                                 {"example", voiceExamples()}});

  if (action == "getVoiceList") {
    QJsonArray list;
    // Any type other than "clone", a missing one included, gets the stock voices.
    if (body.value("type").toString() == "clone") {
      list.append(voiceOf(base, "cv_a", "我的声音1", "", "", "1.0", "2026-12-15 09:30"));
      list.append(voiceOf(base, "cv_b", "我的声音2", "", "", "1.2", "2026-12-16 18:05"));
      for (const QJsonObject& v : cloned_) list.append(v);
    } else {
      list.append(voiceOf(base, "sv_1", "知性女声", "温柔 · 讲解", "female", "1.0", ""));
      list.append(voiceOf(base, "sv_2", "沉稳男声", "新闻 · 旁白", "male", "1.0", ""));
      list.append(voiceOf(base, "sv_3", "活力少女", "带货 · 口播", "female", "1.2", ""));
      list.append(voiceOf(base, "sv_4", "磁性大叔", "故事 · 情感", "male", "0.8", ""));
    }
    return Reply::ok(QJsonObject{{"voice", list}});
  }

  if (action == "checkAllowCloneVoice")
    return Reply::ok(QJsonObject{{"allow", 1},
                                 {"text", QJsonArray{"春天来了，小草从地里探出头来，到处都是生机勃勃的样子。",
                                                     "今天的天气特别好，我们一起去公园散散步，看看湖边的风景吧。",
                                                     "认真对待每一件小事，时间会给你最好的答案。"}}});

  if (action == "submitCloneVoice") {
    for (const char* key : {"audio_text", "audio_url", "audio_name"})
      if (body.value(key).toString().isEmpty()) return Reply::failure(10010, std::string("缺少参数 ") + key);
    // The counter is shared by clones, text jobs and custom audios, so ids might run cv1, ta2,
    // ra3. It is raised only after the checks, so a refused request uses up no number.
    const QString id = QString("cv%1").arg(next_++);
    Job job;
    job.fail = body.value("audio_text").toString().contains("[fail]");
    // Numbering starts at 3 because the list already holds voices 1 and 2. The name is settled at
    // submission, from the clones finished by then.
    job.audio = voiceOf(base, id, QString("我的声音%1").arg(3 + int(cloned_.size())), "", "", "1.0", "2026-12-17 12:00");
    cloneJobs_[id.toStdString()] = job;
    return Reply::ok(QJsonObject{{"voice_id", id}, {"status", 1}});
  }
  if (action == "submitCloneVoiceQuery") {
    auto it = cloneJobs_.find(body.value("voice_id").toString().toStdString());
    if (it == cloneJobs_.end()) return Reply::failure(10010, "音色不存在");
    Job& job = it->second;
    const QString id = job.audio.value("voice_id").toString();
    // The first query raises the counter to 1 and still reports status 1; the outcome comes from
    // the second query on.
    if (++job.queries < 2) return Reply::ok(QJsonObject{{"voice_id", id}, {"status", 1}});
    if (job.fail) return Reply::ok(QJsonObject{{"voice_id", id}, {"status", 3}, {"error", "录音中人声不清晰，请重新录制"}});
    // The test for exactly 2 adds the voice once; later queries still answer status 2 but must not
    // add it again. A failing job has returned above and never gets here.
    if (job.queries == 2) cloned_.push_back(job.audio);
    return Reply::ok(QJsonObject{{"voice_id", id}, {"status", 2}});
  }

  if (action == "submitTextToAudio") {
    const QString text = body.value("audio_text").toString();
    // Tested before the missing-field check, so a refused text gets this message even when
    // voice_id is empty.
    if (text.contains("[refuse]")) return Reply::failure(10010, "文案含有不支持的内容");
    if (text.isEmpty() || body.value("voice_id").toString().isEmpty())
      return Reply::failure(10010, "缺少参数");
    const QString id = QString("ta%1").arg(next_++);
    Job job;
    job.fail = text.contains("[fail]");
    job.audio = QJsonObject{{"audio_id", id},
                            {"type", "system"},
                            {"status", 1},
                            {"audio_name", "AI 配音_202612171200"},
                            {"audio_url", base + "voice/sample/" + id + ".wav"},
                            {"audio_path", ""},
                            {"voice_avatar", ""},
                            {"audio_duration", "2"},
                            {"create_time", "2026-12-17 12:00"},
                            {"error", ""}};
    Reply reply;
    if (text.contains("[fast]")) {
      QJsonObject done = job.audio;
      done.insert("status", 2);
      // Stored at once, so getAudioInfo and confirmAudio find the id without any query.
      audios_[id.toStdString()] = done;
      reply = Reply::ok(done);
    } else if (text.contains("[zero]")) {
      // Only this reply says 0; the stored job keeps status 1 for its queries.
      QJsonObject zero = job.audio;
      zero.insert("status", 0);
      reply = Reply::ok(zero);
    } else {
      reply = Reply::ok(job.audio);
    }
    // Separate from the chain above, so "[slow]" can be combined with another marker such as
    // "[fast]".
    if (text.contains("[slow]")) reply.delayMs = 900;
    textJobs_[id.toStdString()] = job;
    return reply;
  }
  if (action == "submitTextToAudioQuery") {
    auto it = textJobs_.find(body.value("audio_id").toString().toStdString());
    if (it == textJobs_.end()) return Reply::failure(10010, "配音不存在");
    Job& job = it->second;
    // A copy, so the job itself keeps status 1 and each query derives its answer afresh.
    QJsonObject a = job.audio;
    if (++job.queries < 2) return Reply::ok(a);
    if (job.fail) {
      a.insert("status", 3);
      a.insert("error", "合成超时，请稍后再试");
      return Reply::ok(a);
    }
    a.insert("status", 2);
    audios_[a.value("audio_id").toString().toStdString()] = a;
    return Reply::ok(a);
  }
  if (action == "getAudioInfo") {
    auto it = audios_.find(body.value("audio_id").toString().toStdString());
    // nullopt, not a failure, leaves the answer for an unknown id to the caller.
    if (it == audios_.end()) return std::nullopt;
    return Reply::ok(QJsonObject{{"audio", it->second}});
  }
  if (action == "confirmAudio") {
    auto it = audios_.find(body.value("audio_id").toString().toStdString());
    if (it == audios_.end()) return Reply::failure(10010, "配音不存在");
    const QString name = body.value("audio_name").toString();
    if (name.isEmpty()) return Reply::failure(10010, "请输入音频文件名");
    it->second.insert("audio_name", name);
    return Reply::ok(QJsonObject());
  }
  if (action == "submitCustomAudio") {
    const QString url = body.value("audio_url").toString();
    const QString name = body.value("audio_name").toString();
    const QString seconds = body.value("audio_duration").toString();
    const QString type = body.value("type").toString();
    // Only the type is checked: an empty audio_text is accepted, a missing one is not.
    if (!body.value("audio_text").isString()) return Reply::failure(10010, "缺少参数 audio_text");
    if (!voiceIsWebAddress(url)) return Reply::failure(10010, "音频地址无效");
    if (name.isEmpty()) return Reply::failure(10010, "请输入音频文件名");
    if (!voiceWholeText(seconds)) return Reply::failure(10010, "音频时长无效");
    if (type != "recording" && type != "extract") return Reply::failure(10010, "音频类型无效");
    const QString id = QString("ra%1").arg(next_++);
    // Registered as finished straight away with the link that was sent; there is no job and no
    // query for it.
    audios_[id.toStdString()] = QJsonObject{{"audio_id", id},
                                            {"type", type},
                                            {"status", 2},
                                            {"audio_name", name},
                                            {"audio_url", url},
                                            {"audio_path", ""},
                                            {"voice_avatar", ""},
                                            {"audio_duration", seconds},
                                            {"create_time", "2026-12-17 12:00"},
                                            {"error", ""}};
    return Reply::ok(QJsonObject{{"audio_id", id}});
  }
  if (action == "getAudioList") {
    // The page is read as text: a JSON number turns into an empty string, then 0, and so gives an
    // empty list.
    const int page = body.value("page").toString().toInt();
    // The second page fails once, so asking it again shows it.
    if (page == 2 && !historyPageFailed_) {
      historyPageFailed_ = true;
      return Reply::failure(10500, "服务繁忙，请稍后再试");
    }
    QJsonArray list;
    // Deleted items are left out of their own page and nothing moves up from the next, so a page
    // just gets shorter. The item without an id always stays, since deleteAudio refuses an empty
    // id.
    for (const QJsonValue& v : historyPage(base, page))
      if (!historyDeleted_.count(v.toObject().value("audio_id").toString().toStdString())) list.append(v);
    return Reply::ok(QJsonObject{
        {"tips", QJsonObject{{"content", "配音记录保留#value#，请及时使用"}, {"value", "30天"}, {"value_color", "#FF5A36"}}},
        {"list", list}});
  }
  if (action == "deleteAudio") {
    const std::string id = body.value("audio_id").toString().toStdString();
    if (id == "h5") return Reply::failure(10010, "该配音正在使用中，无法删除");
    if (id.empty()) return Reply::failure(10010, "缺少参数 audio_id");
    // The id is not checked against the history, and deleting it twice succeeds both times.
    // audios_ is not touched.
    historyDeleted_.insert(id);
    return Reply::ok(QJsonObject());
  }
  return std::nullopt;
}

}  // namespace localbackend
