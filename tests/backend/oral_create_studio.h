#pragma once
// The talking-head creation paths of the local back end:
// - "/tweetLipsVideo/config" {from, type}: `image_config` with a "#EXT#" placeholder, jpg/png,
//   `pixel` min 512, three crop ratios and a size range; `from` "list" answers the config as a
//   list, "refuse" is refused (10010).
//   With type "lips_video": `video_config` with "#EXT#", "#MIN#" and "#MAX#" in the
//   placeholder, mp4/mov, duration 10..300 s, pixel max 1280, fps 15..60, bit max 2000000;
//   the same "list" and "refuse" variants.
// - "/credits/check" with credits_type "lips_image_credits": 40 credits; "lips_video_credits":
//   60 credits.
// - "/tweetLipsVideo/submitVideoTranslation" {video_url, video_size, video_duration,
//   audio_url, audio_id, type}: as the image submission with video_url.
// - "/tweetLipsVideo/submitImageTranslation" {image_url, image_size, audio_url, audio_id,
//   type}: an http(s) image_url and an audio_id are required; an audio_id "warn" is refused
//   with 11005, an image_url holding "noworks" answers without works_id; else the works
//   (works_studio.cpp) make a video work ("oral-N", "oral-video-N") that its polls finish.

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
