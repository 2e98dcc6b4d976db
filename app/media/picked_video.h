#pragma once
// A video the user picked for a creation (kept in page states, local histories and renew
// data).

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <chrono>
#include <optional>

struct PickedVideo {
  QString cover;       // address of an uploaded cover picture
  QString video;       // the uploaded video's submit address
  double video_width = 0;
  double video_height = 0;
  QString path_cover;  // local cover picture
  QString path;        // local video file
  std::optional<std::chrono::microseconds> duration;
  bool downloading = false;  // a renew data's video is being fetched; not stored
  bool expired = false;      // its upload is no longer trusted; not stored
  bool fromRepeat = false;   // taken from renew data; not stored

  // The seven keys in order; "duration" in whole microseconds, null without one.
  QJsonObject toJson() const;
  // Missing or null texts give "", missing sizes 0; "duration" only when present and a number.
  static PickedVideo fromJson(const QJsonObject& o);
  bool operator==(const PickedVideo&) const = default;
};
