/*
 * Cuts long texts; the mark comes on top of the limit.
 */
#include "app/core/text_cut.h"

#include <algorithm>

// With length 3 and a surrogate pair at indexes 2 and 3, the end becomes 2.
qsizetype wholeCharacterEnd(const QString& text, qsizetype length) {
  const qsizetype end = std::clamp<qsizetype>(length, 0, text.size());
  return end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate() ? end - 1 : end;
}

QString cutText(QString text, qsizetype limit, QStringView mark) {
  if (text.size() <= limit) return text;
  text.truncate(wholeCharacterEnd(text, limit));
  text += mark;
  return text;
}

QString shownText(const QString& text) { return cutText(text, kMaxShownChars, u"…"); }
