#pragma once
// The model-argument video generators' paths of the local back end, for the types
// "sora_dongmanduanju", "sora_zhenrenduanju", "sora_daihuo" and "sora_mendian":
// "/tweetSora/commonConfig" {type} answers a placeholder, pixel {min 512, max 4096},
// prompt_length {min 5, max 500}, two prompt examples, crop ratios "9:16", "16:9", "1:1" and
// two models (the first with every argument, the second with duration 5 only); shop traffic
// offers no crop. "/tweet/toolModule" answers one writing module per type, "/tweet/hotCase"
// three cases whose `params` are post data of that type, with covers the server draws. Other
// types fall through to the other paths' answers. "/credits/check" prices a credits type that
// begins with one of these types (the fallback "sora_zhenrenduanju_credits" included): 10, plus 2 a second of "duration", plus 10 for resolution "1080p", plus 5 with sound
// "1". "/tweetSora/commonSubmit" is a creation path of the video works.

#include <QtCore/QJsonObject>
#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class SoraStudio {
 public:
  static bool isSoraPath(const std::string& path);
  // The answer for a generator type; nullopt for any other path or type.
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl);
  // The text-to-video configuration with 0 ("gen_models" absent), 1 or 2 models.
  static QJsonObject textToVideoConfig(int models);
};

}  // namespace localbackend
