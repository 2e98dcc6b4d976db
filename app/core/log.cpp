/*
 * Turns values into text, hides what a log must not show, and sends finished lines to standard
 * output or to a capture. Values pass through `piece` and `bounded` before they are joined, and
 * logLine then masks hex runs in the whole line. The address and secret helpers are separate:
 * callers apply them to a value before logging it.
 */
#include "app/core/log.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <utility>

#include "app/core/log_switch.h"
#include "app/core/text_cut.h"

namespace {
// The capture that receives lines now, or null to print them; not owned.
LogCapture* g_capture = nullptr;
constexpr qsizetype kLongSecretChars = 16;
constexpr int kMinHexRun = 32;
constexpr qsizetype kRefusedLogChars = 200;
}

// A living capture turns logging on by itself, so lines can be collected even where the switch is
// off.
bool logEnabled() { return g_capture || logSwitchOn(); }

namespace {
bool isHexChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// 32 hex digits are one AES block of a reply that did not decipher (a login's token, say)
// or a digest that signs: no line shows such a run, whatever step handed it over.
QString withoutHexRuns(const QString& line) {
  // `done` marks the end of the input already copied to `out`. "id " followed by 40 hex digits
  // becomes "id <hex(40)>", while a run of 31 stays as it is.
  QString out;
  qsizetype done = 0;
  for (qsizetype i = 0; i < line.size();) {
    if (!isHexChar(line[i])) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < line.size() && isHexChar(line[end])) ++end;
    if (end - i >= kMinHexRun) {
      out += QStringView(line).mid(done, i - done);
      out += QStringLiteral("<hex(%1)>").arg(end - i);
      done = end;
    }
    i = end;
  }
  if (done == 0) return line;
  out += QStringView(line).mid(done);
  return out;
}
}  // namespace

void logLine(const QString& raw) {
  // Masked before the branch, so a capture holds the same text that would be printed. Working on
  // the joined line also catches a run split between two pieces.
  const QString line = withoutHexRuns(raw);
  if (g_capture) {
    g_capture->lines_.append(line);
    return;
  }
  printLogLine(line);
}

QString addressForLog(const QString& address) {
  const QUrl parsed(address);
  if (!parsed.isValid()) return QStringLiteral("(unreadable)");
  const QString bare =
      parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
  return parsed.hasQuery() ? bare + QStringLiteral("?…") : bare;
}

// Cuts before parsing, so a query that begins past the limit leaves no "?…" mark.
QString refusedForLog(const QString& text) { return addressForLog(text.left(kRefusedLogChars)); }

QString addressesForLog(const QString& text) {
  // An address runs to the next white space or quote, as error texts set them off.
  static const QRegularExpression address(QStringLiteral(R"(https?://[^\s"'<>]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype done = 0;
  for (auto it = address.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(done, m.capturedStart() - done);
    out += addressForLog(m.captured());
    done = m.capturedEnd();
  }
  out += QStringView(text).mid(done);
  return out;
}

QString maskSecret(const QString& secret) {
  if (secret.isEmpty()) return QStringLiteral("<empty>");
  if (secret.size() >= kLongSecretChars) return QStringLiteral("<secret>");
  return QStringLiteral("<secret>(") + QString::number(secret.size()) + QLatin1Char(')');
}

// Captures nest: the newest takes the lines and its end gives them back to the one before. They
// must therefore end in the reverse order of their creation, or `g_capture` would be left pointing
// at a dead one.
LogCapture::LogCapture() : previous_(g_capture) { g_capture = this; }
LogCapture::~LogCapture() { g_capture = previous_; }

bool LogCapture::contains(const QString& fragment) const {
  for (const QString& l : lines_)
    if (l.contains(fragment)) return true;
  return false;
}

namespace logdetail {
// Maps and lists are written as JSON, because toString gives an empty text for them.
QString piece(const QVariant& v) {
  if (v.canConvert<QString>() && v.typeId() != QMetaType::QVariantMap &&
      v.typeId() != QMetaType::QVariantList)
    return v.toString();
  return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
}
QString bounded(QString piece) {
  if (piece.size() <= kMaxPieceChars) return piece;
  // Taken before the move below, which may empty `piece`; a text of 1000 characters is marked
  // "…(1000 chars)".
  const qsizetype length = piece.size();
  return cutText(std::move(piece), kMaxPieceChars, QStringLiteral("…(%1 chars)").arg(length));
}

QString piece(const QJsonObject& v) {
  return QString::fromUtf8(QJsonDocument(v).toJson(QJsonDocument::Compact));
}
QString piece(const QJsonArray& v) {
  return QString::fromUtf8(QJsonDocument(v).toJson(QJsonDocument::Compact));
}
// A text at the top is shown without quotes, but one inside a map or list keeps them. Null and
// undefined both show as "null".
QString piece(const QJsonValue& v) {
  if (v.isObject()) return piece(v.toObject());
  if (v.isArray()) return piece(v.toArray());
  if (v.isString()) return v.toString();
  if (v.isBool()) return piece(v.toBool());
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  return QStringLiteral("null");
}
}  // namespace logdetail
