#pragma once
// The request of one upload: which feature uploads (scene), what kind of file (type), and
// when the record was made (milliseconds since the epoch).

#include <QtCore/QJsonObject>
#include <QtCore/QString>

struct PreSignParams {
  QString scene;
  QString type;
  qint64 timestamp = 0;

  PreSignParams() = default;
  // Stamped with the current wall time.
  PreSignParams(QString scene, QString type);
  PreSignParams(QString scene, QString type, qint64 timestamp)
      : scene(std::move(scene)), type(std::move(type)), timestamp(timestamp) {}

  // {scene, type, timestamp}; the log lines print it.
  QJsonObject toJson() const;
  bool operator==(const PreSignParams&) const = default;
};
