#pragma once
// The text-to-video paths of the local back end. "/tweetText2Video/config" {type} answers the
// whole configuration for "text2video" and "videomix" (voices with samples, music with
// volumes, sizes "9:16", "16:9", "1:1" and "1080P", styles, ten fonts, presets, backgrounds
// with "blur" and hsb ranges, materials, xiaoshuo with banner "1" and a guide); a type
// ending in "[no:a,b]" leaves out the parts a and b. "/tweet/toolModule" {from, type}
// answers two writing modules. "/tweet/exampleWorksPopup" {from, type} answers one example
// for "text2video" and three for any other type, each with a clip and cover under
// static/examples/; a type ending in "[fail]" answers 10010. "/tweetImage2Video/config"
// answers three musics (one without a sound) and the switch times 3, 5 and 8.
// "/tweetText2Video/textCutting" {title, text, type} cuts the text into pieces of at most 150
// characters, flags "最好", "第一" and "国家级" found in title or text and signs the cut; a
// text holding "[refuse]" is refused (10010) with a message. A text that is a cut's JSON (the
// segment editor's re-cut) must carry the sign the cut came with, which covers the title and
// the pieces' limits; its pieces are joined, cut and flagged again under the request's title.
// "/tweetText2Video/submitText2Video" and "/tweetText2Video/submitVideoMix" refuse (10003) a
// body with the other type's keys (material_id or bgt_params; style_id) or without a signed
// cut under "text"; an accepted one makes a video work that may be modified (the works).
// The continuation of a preview (a submission with its audio_url) is checked by
// StoryboardShotsStudio, which made the preview.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class StoryboardStudio {
 public:
  static bool isStoryboardPath(const std::string& path);
  // "/tweetText2Video/submitText2Video" and "/tweetText2Video/submitVideoMix".
  static bool isSubmissionPath(const std::string& path);
  // The answer of a storyboard path; nullopt for every other path.
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl);

  // For tests, without a request: the cut of `text` as "/tweetText2Video/textCutting"
  // answers it (its `segments`, signed; empty when the cut is refused), and a body that the
  // submission of `type` ("text2video" or "videomix") accepts: the segment editor's keys for
  // that type with such a cut under "text".
  static QJsonObject signedCut(const QString& title, const QString& text);
  static QJsonObject acceptedSubmission(const QString& title, const QString& type);
};

}  // namespace localbackend
