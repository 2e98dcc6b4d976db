#pragma once
// The lip-sync paths of the local back end.
// - "/tweetLipsSync/templateInfo" {template_id}: the template of the ids "ls1" to "ls3" (a cover
//   the server draws and the made clip), "list" with `template` as a list, "nowidth" a template
//   without `width`, and any other id 12002 "模板不存在". A missing or non-text id is 10003.
// - "/tweetLipsSync/config" {from}: `custom.open` true and the crop ratios, or by `from`:
//   "custom-off" false, "custom-text" "false", "custom-number" 1, "custom-missing" no
//   `custom`, "config-list" a list as `config`, "no-crop" no `image_crop`. The custom page's
//   parts come too (`guide_video`, `example` clips and pictures, `pixel` {256, 1280},
//   `video_extension` mp4 and mov, `video_duration` {5, 600}, `fps` {15, 30}, `bit`), without
//   crop ratios for the `from` values that follow: "custom-bare" none of them, "custom-mov"
//   `video_extension` ["MOV"], "custom-long" `video_duration` {8, 600}.
// - "/tweetLipsSync/template" {page: decimal text}: pages 1 to 3 of eight templates (drawn
//   covers, the clips of `make-guide-media --lipsync`; t03, t12 and t21 have the sizes "0",
//   "" and "abc"), then empty pages. Another page text is 10003.
// - "/tweetLipsSync/submit": a template_id "warn" answers 11005, "deny" 10010, "list" a list as
//   data; a missing image_url is 10003. A body without template_id is the custom page's
//   (video_url, image_url, from): a missing video_url is 10003, `from` "warn" 11005, "deny"
//   10010, "list" a list as data. Others make a video work (works_studio.cpp).
// - "/credits/check" of "lips_sync_credits": 30 credits, a balance of "88".

#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class LipSyncStudio {
 public:
  static constexpr int kTemplatePages = 3;
  static constexpr int kTemplatesPerPage = 8;

  static bool isLipSyncPath(const std::string& path);
  // nullopt for every other path, and for a submission the works studio makes.
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl);
  // Template n (0-based) of the catalogue, as "/tweetLipsSync/template" lists it.
  static QJsonObject catalogueTemplate(int n, const std::string& baseUrl);
};

}  // namespace localbackend
