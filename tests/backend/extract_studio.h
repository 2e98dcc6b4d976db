#pragma once
// The speech-text extraction paths of the local back end. "/tweetAudio2Text/config" {from,
// type} answers a placeholder and 60-minute / 50 MB limits for "shipin" and "lianjie".
// "/tweetAudio2Text/videoAnalysis" {text} answers the server's own clip
// ({{base}}extract/clip.mp4, served by GET only with that address as `referer`); a text
// holding "[file]" gets a "file:" video_url, "[fail]" 10010 and "[11005]" 11005.
// "/tweetAudio2Text/submit" {audio_url, audio_md5, from, type} checks that audio_url names an
// object uploaded here whose MD5 is audio_md5 (10003 otherwise) and answers its `text` after
// kSubmitDelayMs; a type ending in "[11005]" answers 11005.

#include <functional>
#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class ExtractStudio {
 public:
  static constexpr int kSubmitDelayMs = 600;
  static constexpr const char* kClipPath = "/extract/clip.mp4";
  static constexpr const char* kText = "大家好，欢迎来到今天的节目。今天我们聊一聊如何用三分钟做一道家常菜。";

  // The bytes of an uploaded object by its key after "/cos/", nullopt when none.
  using ObjectBytes = std::function<std::optional<std::string>(const std::string& key)>;

  static bool isExtractPath(const std::string& path);
  // The answer of an extraction path; nullopt for every other path.
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl, const ObjectBytes& objects);
};

}  // namespace localbackend
