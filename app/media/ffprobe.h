#pragma once
// ffprobe's facts about a video: the first video stream of its JSON answer.

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "app/core/task.h"

// One stream object of ffprobe's answer. Every accessor gives nothing for an absent key
// (and for a value of another kind).
class ProbeStream {
 public:
  explicit ProbeStream(QJsonObject map = {}) : map_(std::move(map)) {}
  std::optional<int> width() const;
  std::optional<int> height() const;
  std::optional<double> numberValue(const QString& key) const;
  std::optional<QString> stringValue(const QString& key) const;
  // The raw value ("side_data_list", "duration"); Undefined when absent.
  QJsonValue valueOf(const QString& key) const;
  std::optional<QString> bitRate() const { return stringValue(QStringLiteral("bit_rate")); }
  std::optional<QString> frameRateText() const { return stringValue(QStringLiteral("r_frame_rate")); }
  const QJsonObject& map() const { return map_; }

 private:
  QJsonObject map_;
};

// The streams of one answer in their order; nothing when the answer is not JSON or has a
// value of the wrong kind where a stream list or stream is expected.
std::optional<QList<ProbeStream>> probeStreams(const QByteArray& answer);
// The first stream whose codec_type is "video".
std::optional<ProbeStream> firstVideoStream(const QByteArray& answer);

// Runs ffprobe on `path`; the first video stream, or nothing when the program is missing,
// fails or lists none. Never raises and logs nothing.
Task<std::optional<ProbeStream>> runFfprobe(QString path);
inline Task<std::optional<ProbeStream>> probeVideoStream(QString path) { return runFfprobe(std::move(path)); }
