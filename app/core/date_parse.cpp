/*
 * Matches the trimmed text against one pattern, then relies on QDate and QTime to reject
 * impossible values such as month 13. Without an offset the result is in local time; "Z" gives UTC
 * and a numeric offset gives a fixed-offset zone.
 */
#include "app/core/date_parse.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

std::optional<QDateTime> tryParseDate(const QString& text) {
  // Date, then optionally a time (T or one blank) with seconds, fraction and offset.
  static const QRegularExpression form(QStringLiteral(
      R"(^([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
  const QRegularExpressionMatch m = form.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  QTime time(0, 0);
  if (m.hasCaptured(4)) {
    int ms = 0;
    // The fraction is cut or padded to three digits: "5" becomes 500 ms and "123456" becomes 123
    // ms.
    if (m.hasCaptured(7)) ms = m.captured(7).left(3).leftJustified(3, u'0').toInt();
    time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                 m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms);
    if (!time.isValid()) return std::nullopt;
  }
  const QString zone = m.captured(8);
  if (zone.isEmpty()) return QDateTime(date, time);
  if (zone == QLatin1String("Z")) return QDateTime(date, time, QTimeZone::utc());
  // "-05:30" and "-0530" both become "-0530", giving -(5 * 3600 + 30 * 60) = -19800 seconds. "+05"
  // has three characters, so its minutes stay 0.
  const QString digits = QString(zone).remove(u':');
  const int sign = digits.startsWith(u'-') ? -1 : 1;
  const int hours = digits.mid(1, 2).toInt();
  const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
  if (hours > 23 || minutes > 59) return std::nullopt;
  return QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
}
