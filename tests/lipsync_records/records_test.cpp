// The stored and sent JSON forms of the lip-sync and dance records, the picked media and the
// configuration range, compared as parsed JSON.

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <functional>

#include "app/core/json.h"
#include "app/media/picked_image.h"
#include "app/media/picked_video.h"
#include "app/state/lipsync_records.h"
#include "app/state/min_max_limit.h"
#include "tests/paint_shared/qt_print.h"

namespace {

// Text that is not a JSON object records a failure and still returns an empty object, so the
// caller's comparison runs on and the bad literal is printed beside it.
QJsonObject obj(const char* text) {
  const QJsonDocument d = QJsonDocument::fromJson(QByteArray(text));
  EXPECT_TRUE(d.isObject()) << text;
  return d.object();
}

// Reads `in` and writes it back: a JSON record's round trip.
struct RoundTrip {
  const char* name;
  // The std::function lets lambdas over different record types share one table: each hides its own
  // fromJson and toJson behind the same object-to-object signature.
  std::function<QJsonObject(const QJsonObject&)> readWrite;
  const char* in;
  const char* out;
};

// Each lambda reads an object into its record and writes it straight back, so a row shows both
// halves at once: what reading fills in for missing, null or fractional values, and which keys
// writing puts out.
TEST(LipSyncRecordsJson, ReadAndWrittenBack) {
  auto video = [](const QJsonObject& o) { return PickedVideo::fromJson(o).toJson(); };
  auto image = [](const QJsonObject& o) { return PickedImage::fromJson(o).toJson(); };
  auto range = [](const QJsonObject& o) { return MinMaxLimit::fromJson(o).toJson(); };
  auto lipTemplate = [](const QJsonObject& o) { return LipSyncTemplate::fromJson(o).toJson(); };
  auto danceTemplate = [](const QJsonObject& o) { return DanceTemplate::fromJson(o).toJson(); };
  auto lipSubmit = [](const QJsonObject& o) { return LipSyncSubmit::fromJson(o).toJson(); };
  auto customLip = [](const QJsonObject& o) { return CustomLipSyncSubmit::fromJson(o).toJson(); };
  auto customDance = [](const QJsonObject& o) { return CustomDanceSubmit::fromJson(o).toJson(); };
  auto danceSubmit = [](const QJsonObject& o) { return DanceTemplateSubmit::fromJson(o).toJson(); };
  // Each row lists the full expected object, so an extra key in the output fails as surely as a
  // missing one. Unknown input keys such as "uploading" or "extra" must therefore be gone after
  // the round trip. Fractions are cut, not rounded: 2.9 gives 2 and -2.9 gives -2, where rounding
  // down would give -3.
  const RoundTrip rows[] = {
      {"video: null duration stays null, missing width 0, 2.9 cut to 2", video,
       R"({"cover":"","video":"https://x/v.mp4","video_height":2.9,"path_cover":null,"path":"/t/v.mp4","duration":null})",
       R"({"cover":"","video":"https://x/v.mp4","video_width":0,"video_height":2,"path_cover":"","path":"/t/v.mp4","duration":null})"},
      {"video: a duration in whole microseconds", video, R"({"duration":5500000.7,"video_width":1080,"video_height":1920})",
       R"({"cover":"","video":"","video_width":1080,"video_height":1920,"path_cover":"","path":"","duration":5500000})"},
      {"image: extra keys dropped, sizes cut", image,
       R"({"image":"https://x/a.jpg","image_width":720.9,"path":"/t/a.jpg","uploading":true,"message":"m"})",
       R"({"image":"https://x/a.jpg","image_width":720,"image_height":0,"path":"/t/a.jpg"})"},
      {"range: a fraction cut toward zero", range, R"({"min":2.9})", R"({"min":2,"max":0})"},
      {"range: empty", range, R"({})", R"({"min":0,"max":0})"},
      {"range: negative and null", range, R"({"min":-2.9,"max":null})", R"({"min":-2,"max":0})"},
      {"lip-sync template without width reads \"\"", lipTemplate,
       R"({"template_id":"7","title":"t","cover_url":"https://x/c.png","video_url":"https://x/v.mp4","height":"960","extra":1})",
       R"({"template_id":"7","title":"t","cover_url":"https://x/c.png","video_url":"https://x/v.mp4","width":"","height":"960"})"},
      {"dance template: the same six keys", danceTemplate, R"({"template_id":"d1","width":null})",
       R"({"template_id":"d1","title":"","cover_url":"","video_url":"","width":"","height":""})"},
      {"lip-sync submit: four keys", lipSubmit, R"({"image_url":"https://x/a.jpg","from":"home"})",
       R"({"video_url":"","image_url":"https://x/a.jpg","template_id":"","from":"home"})"},
      {"custom lip sync ignores template_id", customLip, R"({"template_id":"7","video_url":"https://x/v.mp4"})",
       R"({"video_url":"https://x/v.mp4","image_url":"","from":""})"},
      {"custom dance: five keys", customDance, R"({"type":"video_dance_pro","video_size":"1080,1920"})",
       R"({"type":"video_dance_pro","video_url":"","video_size":"1080,1920","image_url":"","image_size":""})"},
      {"dance template submit: four keys", danceSubmit, R"({"template_id":"d1","image_size":null})",
       R"({"type":"","template_id":"d1","image_url":"","image_size":""})"},
  };
  for (const RoundTrip& r : rows) {
    // Without the row's name in the trace, a failure would show two objects but not which record
    // they came from.
    SCOPED_TRACE(r.name);
    // Both sides are parsed objects, so key order and spacing in the literals do not matter, while
    // a null value and an absent key still count as different.
    EXPECT_EQ(r.readWrite(obj(r.in)), obj(r.out));
  }
}

// These records come from constructors rather than from fromJson, and the two can differ: a
// template's missing width reads as "", but a template made here starts with "0".
TEST(LipSyncRecordsJson, DefaultsOfRecordsMadeHere) {
  // A template a caller builds from an id alone carries "0" sizes; one read from an answer "".
  LipSyncTemplate byId;
  byId.template_id = "7";
  EXPECT_EQ(byId.toJson(), obj(R"({"template_id":"7","title":"","cover_url":"","video_url":"","width":"0","height":"0"})"));
  // Comparing the two default records ties the dance template to the same six keys and the same
  // "0" sizes without a second literal.
  EXPECT_EQ(DanceTemplate().toJson(), LipSyncTemplate().toJson());
  // The tag is the id behind a fixed prefix, so "d9" gives "show-template-d9". It is checked on
  // the field because the JSON form does not carry it.
  EXPECT_EQ(DanceTemplate::fromPageItem(obj(R"({"template_id":"d9"})")).heroTag, "show-template-d9");
  EXPECT_EQ(MinMaxLimit(5, 500).toJson(), obj(R"({"min":5,"max":500})"));
  // value() on a missing key gives Undefined, which is not equal to Null, so this also proves that
  // the key is written when there is no duration.
  EXPECT_EQ(PickedVideo().toJson().value("duration"), QJsonValue(QJsonValue::Null));
  EXPECT_EQ(PickedImage().toJson(), obj(R"({"image":"","image_width":0,"image_height":0,"path":""})"));
}

}  // namespace
