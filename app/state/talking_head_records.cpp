/*
 * Turns talking-head records into JSON objects and back. The two voice-flow text records get their
 * conversions from field lists, while DubbingAudio is handled key by key because its status is a
 * number among texts. The submission records read one key more than they write, so a written body
 * read back has lost its audio_title.
 */
#include "app/state/talking_head_records.h"

#include <cmath>
#include <limits>

#include "app/core/json.h"

// DubbingAudio::type carries one of these texts, so a respelled key would no longer match audio
// records read from JSON.
const DubbingType DubbingType::recording{QStringLiteral("recording")};
const DubbingType DubbingType::clone{QStringLiteral("clone")};
const DubbingType DubbingType::system{QStringLiteral("system")};
const DubbingType DubbingType::extract{QStringLiteral("extract")};

// A field added to VoiceInfo needs an entry here too, or its conversions pass over it.
#define TAVRIN_VOICE_FIELDS(X) \
  X(voice_id) X(voice_name) X(voice_sub_name) X(voice_gender) X(voice_avatar) X(audio_url) X(voice_speed) X(create_time)
#define TAVRIN_SAMPLE_FIELDS(X) X(id) X(text)

TAVRIN_JSON_TEXT_RECORD(VoiceInfo, TAVRIN_VOICE_FIELDS)
TAVRIN_JSON_TEXT_RECORD(SampleText, TAVRIN_SAMPLE_FIELDS)

namespace {

// A number cut toward zero and held inside int; a non-number raises JsonTypeError.
int talkingHeadWhole(const QJsonObject& o, const QString& key) {
  const double d = json::number(o, key, 0);
  // The order matters: NaN and infinities become 0 first, then the limits are tested before the
  // cast, because converting a double outside int's range is undefined. So 2.9 gives 2, -2.9 gives
  // -2 and 3e9 gives 2147483647.
  if (!std::isfinite(d)) return 0;
  const double t = std::trunc(d);
  if (t >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (t <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(t);
}

}  // namespace

DubbingAudio DubbingAudio::fromJson(const QJsonObject& o) {
  DubbingAudio r;
  r.audio_id = json::text(o, QStringLiteral("audio_id"));
  r.type = json::text(o, QStringLiteral("type"));
  r.status = talkingHeadWhole(o, QStringLiteral("status"));
  r.audio_name = json::text(o, QStringLiteral("audio_name"));
  r.audio_url = json::text(o, QStringLiteral("audio_url"));
  r.audio_path = json::text(o, QStringLiteral("audio_path"));
  r.voice_avatar = json::text(o, QStringLiteral("voice_avatar"));
  r.audio_duration = json::text(o, QStringLiteral("audio_duration"));
  r.create_time = json::text(o, QStringLiteral("create_time"));
  r.error = json::text(o, QStringLiteral("error"));
  return r;
}

QJsonObject DubbingAudio::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("audio_id"), audio_id);
  o.insert(QStringLiteral("type"), type);
  // Written as a JSON number, which is what talkingHeadWhole expects when the record is read
  // again.
  o.insert(QStringLiteral("status"), status);
  o.insert(QStringLiteral("audio_name"), audio_name);
  o.insert(QStringLiteral("audio_url"), audio_url);
  o.insert(QStringLiteral("audio_path"), audio_path);
  o.insert(QStringLiteral("voice_avatar"), voice_avatar);
  o.insert(QStringLiteral("audio_duration"), audio_duration);
  o.insert(QStringLiteral("create_time"), create_time);
  o.insert(QStringLiteral("error"), error);
  return o;
}

// Each list serves both directions, so a key added here is read and sent. audio_title stays out
// and is read separately to keep it from the body.
#define TAVRIN_ORAL_IMAGE_SENT(X) X(image_url) X(image_size) X(audio_url) X(audio_id) X(type)
#define TAVRIN_ORAL_VIDEO_SENT(X) X(video_url) X(video_size) X(video_duration) X(audio_url) X(audio_id) X(type)

OralImageSubmit OralImageSubmit::fromJson(const QJsonObject& o) {
  OralImageSubmit r;
  TAVRIN_ORAL_IMAGE_SENT(TAVRIN_JSON_READ_TEXT)
  r.audio_title = json::text(o, QStringLiteral("audio_title"));
  return r;
}

QJsonObject OralImageSubmit::toJson() const {
  QJsonObject o;
  TAVRIN_ORAL_IMAGE_SENT(TAVRIN_JSON_WRITE_TEXT)
  return o;
}

OralVideoSubmit OralVideoSubmit::fromJson(const QJsonObject& o) {
  OralVideoSubmit r;
  TAVRIN_ORAL_VIDEO_SENT(TAVRIN_JSON_READ_TEXT)
  r.audio_title = json::text(o, QStringLiteral("audio_title"));
  return r;
}

QJsonObject OralVideoSubmit::toJson() const {
  QJsonObject o;
  TAVRIN_ORAL_VIDEO_SENT(TAVRIN_JSON_WRITE_TEXT)
  return o;
}
