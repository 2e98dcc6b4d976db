#pragma once
// The video-effects generator's paths of the local back end (type "sora_image2effect"):
// "/tweetSora/image2videoEffect" answers 20 effects (ids "e1".."e20", image_num cycling
// "1", "2", "1,2", "2,1", with previews the server draws) and a 21st, "e0", with an empty
// image_num; "/tweetSora/image2effectConfig" pixel {min 256, max 4096} and crop {"1": 9:16,
// 16:9, 1:1; "2": 9:16, 1:1}; "/tweet/hotCase" {type} three cases whose `params` are
// effect post data (one picture, a pair, an effect no longer offered); "/credits/check" of
// "sora_image2effect_credits" costs 20. "/tweetSora/image2effectSubmit" is a creation path
// of the video works.

#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class SoraEffectStudio {
 public:
  static bool isEffectPath(const std::string& path);
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl);
};

}  // namespace localbackend
