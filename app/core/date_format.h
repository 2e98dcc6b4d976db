#pragma once
// Date and duration texts.

#include <QtCore/QString>
#include <optional>

class QDateTime;

// Fills a pattern such as "yyyy-MM-dd" or "mm:ss" from `date` (its own time zone): "yyyy" /
// "yy", "MM" / "M", "dd" / "d", "HH" / "H", "mm" / "m", "ss" / "s", "SSS" / "S". A long form
// pads to two digits ("SSS" too: 4 ms gives "04"); when a pattern holds only the short form
// of a field, the value goes in unpadded. No date (or an invalid one) gives "".
QString formatDatePattern(const std::optional<QDateTime>& date, const QString& pattern);

// A duration as minutes:seconds, both two digits at least; minutes keep counting past an
// hour (3900 s gives "65:00"). Negative durations show as "00:00".
QString formatMinSec(qint64 seconds);

// A duration as hours:minutes:seconds, the hours unpadded (3903 s gives "1:05:03", 59 s
// "0:00:59"). Negative durations show as "0:00:00".
QString formatHourMinSec(qint64 seconds);
