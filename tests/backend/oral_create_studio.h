#pragma once
// The talking-head creation paths of the local back end:
// - "/tweetLipsVideo/config" {from, type}: `image_config` with a "#EXT#" placeholder, jpg/png,
//   `pixel` min 512, three crop ratios and a size range; `from` "list" answers the config as a
//   list, "refuse" is refused (10010).
// - "/credits/check" with credits_type "lips_image_credits": 40 credits.
// - "/tweetLipsVideo/submitImageTranslation" {image_url, image_size, audio_url, audio_id,
//   type}: an http(s) image_url and an audio_id are required; an audio_id "warn" is refused
//   with 11005, an image_url holding "noworks" answers without works_id; else a works_id.

#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class OralCreateStudio {
 public:
  static bool isOralCreatePath(const std::string& path);
  static std::optional<Reply> answer(const Request& r);
};

}  // namespace localbackend
