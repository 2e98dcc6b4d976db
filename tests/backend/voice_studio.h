#pragma once
// The voice-source paths of the local back end (the talking-head recording, clone and stock
// pages), all under "/tweetLipsVideo/":
// - "recordingDubbing", "cloneDubbing", "systemDubbing": the dubbing configuration
//   (`text_length` 15..500, `placeholder`, `duration` 10..60 or 10..30) and three examples.
// - "getVoiceList" {type "clone" | "system"}: four stock voices; the clone list starts with
//   two voices and gains one per finished clone. Avatars are drawn pictures, samples short
//   tones made here (GET /voice/sample/<id>.wav).
// - "checkAllowCloneVoice": `allow` 1 with three texts to read.
// - "submitCloneVoice" {audio_text, audio_url, audio_name}: status 1; its query answers 1,
//   then 2 (the voice joins the clone list). A text holding "[fail]" ends with 3 and an
//   `error`.
// - "submitTextToAudio" {audio_text, voice_id, voice_speed}: status 1, then 1 and 2 on its
//   queries. A text holding "[fast]" is done at once, "[fail]" ends with 3 and an `error`,
//   "[zero]" answers status 0, "[refuse]" is refused (10010), "[slow]" answers after 900 ms.
// - "getAudioInfo" {audio_id}: the audios made here (else the canned one); "confirmAudio"
//   {audio_id, audio_name} renames one; "submitCustomAudio" checks every field (an http(s)
//   `audio_url`, a name, whole seconds, type "recording" or "extract") and registers the take.
// - "getAudioList" {page}: the dubbing history, three pages of the four kinds (tones served
//   here, drawn avatars), a tip with "#value#", on page 1 an id-less and an unreadable item;
//   page 2 fails on its first ask. "deleteAudio" {audio_id} removes one; "h5" is refused.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <QtCore/QJsonObject>

#include "tests/backend/local_backend.h"

namespace localbackend {

class VoiceStudio {
 public:
  static bool isVoicePath(const std::string& path);
  // A short mono tone as a 16-bit WAV, its pitch drawn from `name`.
  static std::string sampleWav(const std::string& name);
  // The answer of a voice path; nullopt for every other path (and an unknown audio id).
  std::optional<Reply> answer(const Request& r, const std::string& baseUrl);

 private:
  struct Job {
    QJsonObject audio;
    int queries = 0;
    bool fail = false;
  };
  std::mutex mutex_;
  std::map<std::string, Job> textJobs_;
  std::map<std::string, Job> cloneJobs_;
  std::map<std::string, QJsonObject> audios_;
  std::vector<QJsonObject> cloned_;
  int next_ = 1;
  bool historyPageFailed_ = false;
  std::set<std::string> historyDeleted_;
};

}  // namespace localbackend
