#pragma once
// The dance show's template paths of the local back end.
// - "/tweetVideoDance/config" {type}: for "video_dance" the crop ratios "1:1", "3:4", "9:16" and
//   three example pictures the server draws (540 x 960, no size in the address's name); for
//   "video_dance_pro" two example dance clips (360 x 640, with covers) and two photos (540 x 960)
//   under static/dance/, pixel {256, 640}, the crop ratios "9:16", "3:4", video_extension
//   ["mp4", "MOV"], video_duration {3, 30}, video_size, fps {15, 24} and bit {0, 300000}; any
//   other type 10003.
// - "/tweetVideoDance/submitVideoDancePro": a missing video_url, video_size, image_url or
//   image_size, or a type other than "video_dance_pro", is 10003; a video_url holding
//   "case=warn", "case=deny" or "case=list" answers 11005, 10010 or a list as data. Others make
//   a video work.
// - "/tweetVideoDance/template" {page: decimal text}: pages 1 to 6 of ten templates (d00 to
//   d59: drawn covers, the lip-sync clips; d03 has the width "0", d05 no height, d07 the width
//   "abc"), page 7 holds a template whose `width` is a number, later pages have no `list`.
//   Another page text is 10003.
// - "/tweetVideoDance/submitVideoDance": a template_id "warn" answers 11005, "deny" 10010,
//   "list" a list as data; a missing image_url or image_size is 10003. Others make a video work
//   (works_studio.cpp).
// - "/credits/check" of "video_dance_credits": 20 credits, a balance of "66"; of
//   "video_dance_pro_credits" 40 credits (50 before the discount), a balance of "77".

#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class DanceStudio {
 public:
  static constexpr int kTemplatePages = 6;
  static constexpr int kTemplatesPerPage = 10;

  static bool isDancePath(const std::string& path);
  // nullopt for every other path, and for a submission the works studio makes.
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl);
  // Template n (0-based) of the catalogue, as "/tweetVideoDance/template" lists it.
  static QJsonObject catalogueTemplate(int n, const std::string& baseUrl);
  // Example picture n (0 to 2) of the configuration.
  static QString examplePicture(int n, const std::string& baseUrl);
};

}  // namespace localbackend
