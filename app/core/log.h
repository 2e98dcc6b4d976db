#pragma once
// Plain log lines: "<Prefix> <step> <value>". Debug builds print them; release builds only
// when TAVRIN_LOG=1. Never pass a secret (token, key, salt, imei, pre-signed address).

#include <QtCore/QString>
#include <QtCore/QStringList>

bool logEnabled();
// Prints the line, with every run of 32 or more hex digits shown as "<hex(N)>".
void logLine(const QString& line);

namespace logdetail {
inline QString piece(const QString& s) { return s; }
inline QString piece(const char* s) { return QString::fromUtf8(s); }
inline QString piece(QStringView s) { return s.toString(); }
inline QString piece(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
QString piece(const class QVariant& v);
QString piece(const class QJsonValue& v);
QString piece(const class QJsonObject& v);
QString piece(const class QJsonArray& v);
template <typename T>
  requires std::is_arithmetic_v<T>
QString piece(T v) { return QString::number(v); }

// A piece longer than this is cut and marked with its length: a server's text can run to
// megabytes, and the log is no place for it.
inline constexpr qsizetype kMaxPieceChars = 300;
QString bounded(QString piece);
}  // namespace logdetail

// log("SplashLogic offNamed ", route): pieces are joined as they stand, each cut at
// logdetail::kMaxPieceChars.
template <typename... Args>
void log(const Args&... args) {
  if (!logEnabled()) return;
  QString line;
  ((line += logdetail::bounded(logdetail::piece(args))), ...);
  logLine(line);
}

// An address as log lines show it: without its query (marked "?…"), fragment and user part,
// which may sign or identify; "(unreadable)" when it is no address.
QString addressForLog(const QString& address);
// A text the program refused to use as media (an address of another scheme, a path, anything a
// record held) as log lines show it: its first 200 characters, enough to tell what it was,
// shown as addressForLog shows an address.
QString refusedForLog(const QString& text);
// A text (a network layer's error, say) with every http(s) address in it shown as
// addressForLog shows it.
QString addressesForLog(const QString& text);

// Masks a secret for log lines that must mention it: none of its characters, and its length
// only when it is shorter than 16 characters (a token that short is itself a finding).
QString maskSecret(const QString& secret);

// Collects log lines instead of printing them while alive (tests).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const QStringList& lines() const { return lines_; }
  bool contains(const QString& fragment) const;
  void clear() { lines_.clear(); }

 private:
  friend void logLine(const QString&);
  QStringList lines_;
  LogCapture* previous_;
};
