#pragma once
// The image-to-video chooser's paths of the local back end: "/tweetSora/image2videoConfig"
// (type "sora": top-level pixel {min 256}, prompt examples per count ("1" two, "2" one), crop
// per count ("1": 9:16, 16:9; "2": 9:16, 1:1) and one model) and "/tweetSora/image2frameConfig"
// (type "sora_image2frame": config {placeholder, text_length {1, 500}, pixel {min 256}}, a
// prompt list, crop {"2": 9:16, 16:9} and two models); "/tweet/hotCase" of both types, two
// cases each, whose params are the tab's post data; the cost of both credits types. The
// submits "/tweetSora/image2videoSubmit" and "/tweetSora/image2frameSubmit" are creation
// paths of the video works.

#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class SoraImageVideoStudio {
 public:
  static bool isImageVideoPath(const std::string& path);
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl);
};

}  // namespace localbackend
