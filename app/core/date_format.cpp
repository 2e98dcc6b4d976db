#include "app/core/date_format.h"

#include <QtCore/QDateTime>

namespace {

// One field with its short and long letter forms. Only the long form is replaced when both
// occur, so a pattern like "M/MM" keeps its lone "M".
void fillField(QString& text, const QString& shortForm, const QString& longForm, int value) {
  if (!text.contains(shortForm)) return;
  if (!text.contains(longForm)) {
    text.replace(shortForm, QString::number(value));
    return;
  }
  const QString padded = value < 10 ? QStringLiteral("0") + QString::number(value)
                                    : QString::number(value);
  text.replace(longForm, padded);
}

}  // namespace

QString formatDatePattern(const std::optional<QDateTime>& date, const QString& pattern) {
  if (!date || !date->isValid()) return QString();
  const QDate day = date->date();
  const QTime time = date->time();
  QString text = pattern;
  if (text.contains(QLatin1String("yy"))) {
    const QString year = QString::number(day.year());
    if (text.contains(QLatin1String("yyyy")))
      text.replace(QLatin1String("yyyy"), year);
    else
      text.replace(QLatin1String("yy"), year.right(2));
  }
  fillField(text, QStringLiteral("M"), QStringLiteral("MM"), day.month());
  fillField(text, QStringLiteral("d"), QStringLiteral("dd"), day.day());
  fillField(text, QStringLiteral("H"), QStringLiteral("HH"), time.hour());
  fillField(text, QStringLiteral("m"), QStringLiteral("mm"), time.minute());
  fillField(text, QStringLiteral("s"), QStringLiteral("ss"), time.second());
  // "SSS" pads to two digits, not three, as the lists have always shown it.
  fillField(text, QStringLiteral("S"), QStringLiteral("SSS"), time.msec());
  return text;
}

QString formatMinSec(qint64 seconds) {
  if (seconds < 0) seconds = 0;
  return QStringLiteral("%1:%2")
      .arg(seconds / 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString formatHourMinSec(qint64 seconds) {
  if (seconds < 0) seconds = 0;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
