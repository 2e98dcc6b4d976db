// Hostile input from the store, the back end and the user's files, as one table: each row gets
// the reader's result or a logged failure, and nothing of the page changes.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <functional>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/features/works/lipsync_jumps.h"
#include "app/media/own_picture.h"
#include "app/media/picked_image.h"
#include "app/media/picked_video.h"
#include "app/state/lipsync_records.h"
#include "app/state/min_max_limit.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "tests/lipsync_records/lipsync_fixture.h"

using localbackend::Reply;
using localbackend::Request;
using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

namespace {

// Text that does not parse, or whose root is not an object, gives an empty object, so a typo in a
// row turns silently into {}.
QJsonObject parsed(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Compares whole objects: key order does not matter, but an extra or missing key fails. The
// message shows only what was read.
AssertionResult sameJson(const QJsonObject& got, const char* want) {
  if (got == parsed(want)) return AssertionSuccess();
  return AssertionFailure() << "got " << QJsonDocument(got).toJson(QJsonDocument::Compact).toStdString();
}

// Passes only if `read` throws JsonTypeError. A normal return is a failure, and an exception of
// another type is not caught here.
template <class F>
AssertionResult refused(F read) {
  try {
    read();
  } catch (const JsonTypeError&) {
    return AssertionSuccess();
  }
  return AssertionFailure() << "read without a JsonTypeError";
}

// Both helpers return an AssertionResult instead of asserting, so a failing row is reported under
// its name and the rows after it still run.
class LipSyncBadInputTest : public LipSyncFixture {
 protected:
  // The template lookup with the back end answering `data`: nothing, and with `log` logged.
  AssertionResult lookupGivesNothing(QJsonObject data, const char* logged = nullptr) {
    // `data` is copied into the handler, which answers later, while the task is being settled.
    backend.on("/tweetLipsSync/templateInfo", [data](const Request&) { return Reply::ok(data); });
    // Capturing starts before the lookup, so a line logged right at its start is caught as well.
    LogCapture logs;
    Task<std::optional<LipSyncTemplate>> t = fetchLipSyncTemplate("ls1");
    const bool done = settleUntil([&] { return t.isDone(); });
    // The handler is removed before any of the returns below, which is why `done` is kept in a
    // variable. A failed row would otherwise leave its answer in place for the next one.
    backend.off("/tweetLipsSync/templateInfo");
    if (!done) return AssertionFailure() << "the lookup did not finish";
    // The result is read only once the task is known to be done; an empty optional is the expected
    // outcome.
    if (t.result()) return AssertionFailure() << "a template came back";
    if (logged && !logs.contains(QString::fromUtf8(logged))) return AssertionFailure() << "not logged: " << logged;
    return AssertionSuccess();
  }
  // The picture sequence given `bytes`: nothing handed on, nothing written, the failure logged.
  AssertionResult acceptsNothing(QByteArray bytes) {
    bool handedOn = false;
    OwnPictureSettings s = ownPictureSettings(OwnPictureMember::customLipSync);
    // Replaces the step that would receive the picture. It only notes that it was reached, which
    // must not happen for bytes that cannot be read.
    s.handOn = [&handedOn](PickedImage) -> Task<> {
      handedOn = true;
      co_return;
    };
    LogCapture logs;
    // The folder may already hold pictures, so the list is compared with this one and not with an
    // empty list.
    const QStringList before = jpegsIn(cacheDir());
    Task<> t = ownpicture::acceptPicture(s, bytes);
    if (!settleUntil([&] { return t.isDone(); })) return AssertionFailure() << "did not finish";
    if (handedOn) return AssertionFailure() << "handed on";
    if (jpegsIn(cacheDir()) != before) return AssertionFailure() << "a file was written";
    if (!logs.contains(QString::fromUtf8("自定义口型 image error "))) return AssertionFailure() << "not logged";
    return AssertionSuccess();
  }
};

TEST_F(LipSyncBadInputTest, EachGetsItsResultOrALoggedFailure) {
  struct Row {
    const char* name;
    std::function<AssertionResult()> check;
  };
  // The rows run in order on one fixture, so warnings and requests left by one row are still there
  // for the next.
  const std::vector<Row> rows{
      {"stored video: sizes and duration as text, path as a number read as missing",
       [] {
         // The reader does not convert texts: "1080" gives width 0 just as "x" gives height 0. A
         // duration given as text becomes null, not 0, and absent fields come out as empty
         // strings.
         return sameJson(PickedVideo::fromJson(parsed(R"({"video_width":"1080","video_height":"x","duration":"5000","path":7})")).toJson(),
                         R"({"cover":"","video":"","video_width":0,"video_height":0,"path_cover":"","path":"","duration":null})");
       }},
      {"stored picture: size as text, path as a number, address a map",
       [] {
         // Wrong types fall back to defaults without throwing: the text "720" and the list [1]
         // both read 0, and the map reads as an empty address. The records in the rows below throw
         // instead.
         return sameJson(PickedImage::fromJson(parsed(R"({"image_width":"720","image_height":[1],"path":5,"image":{}})")).toJson(),
                         R"({"image":"","image_width":0,"image_height":0,"path":""})");
       }},
      {"range: text where a number belongs", [] { return refused([] { MinMaxLimit::fromJson(parsed(R"({"min":"5"})")); }); }},
      {"template record: a number for a text", [] { return refused([] { LipSyncTemplate::fromJson(parsed(R"({"template_id":7})")); }); }},
      {"dance template: width as a number", [] { return refused([] { DanceTemplate::fromJson(parsed(R"({"width":540})")); }); }},
      {"renew data: a list for image_url",
       [] { return refused([] { LipSyncSubmit::fromJson(parsed(R"({"image_url":["https://x/a.jpg"]})")); }); }},
      {"template answer with numbers for texts",
       [this] {
         // The type error has to stay inside the lookup and end as no template plus this log line.
         // The two rows after this one ask only for no template.
         return lookupGivesNothing(QJsonObject{{"template", QJsonObject{{"template_id", 7}, {"title", 1.5}}}},
                                   "AI对口型 fetchDemoInfo error ");
       }},
      {"template answer with template a list",
       [this] { return lookupGivesNothing(QJsonObject{{"template", QJsonArray{QJsonObject{{"template_id", "ls1"}}}}}); }},
      {"template answer with template a text", [this] { return lookupGivesNothing(QJsonObject{{"template", "ls1"}}); }},
      {"bytes that are no picture", [this] { return acceptsNothing("not a picture at all"); }},
      {"no bytes", [this] { return acceptsNothing(QByteArray()); }},
      {"stored picture naming a file outside the temporary folder is never uploaded",
       [this] {
         const QString outside = userPicture(300, 300);
         PickedImage p = PickedImage::fromJson(QJsonObject{{"path", outside}});
         // Emptied so that a warning found at the end comes from this upload and not from an
         // earlier row. The request list is cleared for the same reason.
         warningMessage().set(QString());
         backend.clearRequests();
         Task<QString> t = ownpicture::uploadPicture(ownPictureSettings(OwnPictureMember::customDance), p);
         if (!settleUntil([&] { return t.isDone(); })) return AssertionFailure() << "did not finish";
         // An empty address is how the upload reports that nothing was sent.
         if (!t.result().isEmpty()) return AssertionFailure() << "uploaded";
         // Pre-signing would be a request to the back end, so a count of 0 shows the path was
         // turned down before the server was asked for anything.
         if (backend.requestCount("/upload/preSign") != 0) return AssertionFailure() << "pre-signed";
         if (warningMessage().get().isEmpty()) return AssertionFailure() << "no warning";
         return AssertionSuccess();
       }},
  };
  // EXPECT rather than ASSERT, so one bad row does not hide the others.
  for (const Row& r : rows) EXPECT_TRUE(r.check()) << r.name;
}

}  // namespace
