/*
 * Asks ffprobe for a JSON description of a media file and picks out its first video stream.
 * runFfprobe() collects the whole output, probeStreams() checks its shape, and firstVideoStream()
 * selects by codec_type. Failures along the way give an empty optional, and ProbeStream's typed
 * getters do the same for absent or mistyped values.
 */
#include "app/media/ffprobe.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QStringList>
#include <cmath>

#include "app/media/media_programs.h"
#include "app/media/process_run.h"

namespace {

// A side in pixels, fraction dropped; a number past int's range is no side at all.
std::optional<int> probeSide(const std::optional<double>& v) {
  // 2147483648 is 2^31, one past the largest int. 1080.6 gives 1080; the negated comparison also
  // turns away NaN, which fails every less-than and has no defined conversion to int.
  if (!v || !(std::fabs(*v) < 2147483648.0)) return std::nullopt;
  return int(*v);
}

}  // namespace

std::optional<int> ProbeStream::width() const { return probeSide(numberValue(QStringLiteral("width"))); }

std::optional<int> ProbeStream::height() const { return probeSide(numberValue(QStringLiteral("height"))); }

std::optional<double> ProbeStream::numberValue(const QString& key) const {
  const QJsonValue v = map_.value(key);
  // Strict about kind: a number written as text, such as "30", gives nothing here and has to be
  // read with stringValue().
  if (!v.isDouble()) return std::nullopt;
  return v.toDouble();
}

std::optional<QString> ProbeStream::stringValue(const QString& key) const {
  const QJsonValue v = map_.value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

QJsonValue ProbeStream::valueOf(const QString& key) const { return map_.value(key); }

std::optional<QList<ProbeStream>> probeStreams(const QByteArray& answer) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonValue streams = doc.object().value(QStringLiteral("streams"));
  QList<ProbeStream> out;
  // An absent or null list is a valid answer with no streams, unlike a list of the wrong kind,
  // which fails the whole answer.
  if (streams.isUndefined() || streams.isNull()) return out;
  if (!streams.isArray()) return std::nullopt;
  for (const QJsonValue& s : streams.toArray()) {
    if (!s.isObject()) return std::nullopt;
    out.append(ProbeStream(s.toObject()));
  }
  return out;
}

std::optional<ProbeStream> firstVideoStream(const QByteArray& answer) {
  const auto streams = probeStreams(answer);
  if (!streams) return std::nullopt;
  for (const ProbeStream& s : *streams) {
    const QJsonValue type = s.valueOf(QStringLiteral("codec_type"));
    // An absent or null codec_type reads as empty text below and the stream is passed over; any
    // other non-text value ends the search.
    if (!type.isUndefined() && !type.isNull() && !type.isString()) return std::nullopt;
    if (type.toString() == QLatin1String("video")) return s;
  }
  return std::nullopt;
}

Task<std::optional<ProbeStream>> runFfprobe(QString path) {
  const QString program = mediaProgramPath(QStringLiteral("ffprobe"));
  if (program.isEmpty()) co_return std::nullopt;
  // Output may arrive in several pieces, and JSON can only be parsed whole, so the callback
  // gathers them here until the process has ended.
  auto out = std::make_shared<QByteArray>();
  ProcessOutput output;
  output.onStdout = [out](const QByteArray& bytes) { out->append(bytes); };
  const QStringList args{QStringLiteral("-v"),           QStringLiteral("quiet"),
                         QStringLiteral("-print_format"), QStringLiteral("json"),
                         QStringLiteral("-show_format"),  QStringLiteral("-show_streams"),
                         QStringLiteral("-show_chapters"), pathArgument(path)};
  const ProcessExit exit = co_await runProcess(program, args, output);
  if (!exit.ok() || out->trimmed().isEmpty()) co_return std::nullopt;
  co_return firstVideoStream(*out);
}
