#include "app/core/text_cut.h"

#include <algorithm>

QString cutText(QString text, qsizetype limit, QStringView mark) {
  if (text.size() <= limit) return text;
  qsizetype end = std::max<qsizetype>(0, limit);
  if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
  text.truncate(end);
  text += mark;
  return text;
}

QString shownText(const QString& text) { return cutText(text, kMaxShownChars, u"…"); }
